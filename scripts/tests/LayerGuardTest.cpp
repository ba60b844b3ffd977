// The configure step's layer guard (cmake/KbLayers.cmake): a target under
// Platform/ that links one under MainFrameModules/, in any form a link can
// take, directly or through other targets (imported ones included), fails
// the configuration and is named; links that stay below pass.
// Each case configures a small project of its own with the guard.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <iterator>
#include <string>
#include <vector>

namespace {

struct Form {
    const char* name;  // the Platform target is low_<name>
    // Its lines in Platform/CMakeLists.txt (and in the root's, after every
    // folder), "@T@" standing for the target.
    const char* platform;
    const char* root;
    const char* linked;  // what the guard says it links: the MainFrameModules target, and how
};

const Form kLinksUp[] = {
    {"Plain", "target_link_libraries(@T@ PRIVATE up)", "", "up"},
    {"Public", "target_link_libraries(@T@ PUBLIC up)", "", "up"},
    {"AnAlias", "target_link_libraries(@T@ PRIVATE Up::up)", "", "up"},
    {"FromAnotherFolder", "", "target_link_libraries(@T@ PRIVATE up)", "up"},
    {"BuildInterface", "target_link_libraries(@T@ PUBLIC $<BUILD_INTERFACE:up>)", "", "up"},
    {"InstallInterface", "target_link_libraries(@T@ PUBLIC $<INSTALL_INTERFACE:up>)", "", "up"},
    {"TargetFile", "target_link_libraries(@T@ PRIVATE $<TARGET_FILE:up>)", "", "up"},
    {"TargetLinkerFile", "target_link_libraries(@T@ PUBLIC $<TARGET_LINKER_FILE:Up::up>)", "", "up"},
    {"LinkOnly", "target_link_libraries(@T@ INTERFACE $<LINK_ONLY:up>)", "", "up"},
    {"UnderAConfiguration", "target_link_libraries(@T@ PRIVATE $<$<CONFIG:Debug>:up>)", "", "up"},
    {"InAnIf", "target_link_libraries(@T@ PRIVATE $<IF:$<CONFIG:Release>,Up::up,base>)", "", "up"},
    {"Nested", "target_link_libraries(@T@ PUBLIC $<BUILD_INTERFACE:$<$<BOOL:ON>:$<TARGET_FILE:up>>>)", "",
     "up"},
    {"InAListUnderACondition", "target_link_libraries(@T@ PRIVATE \"$<$<CONFIG:Debug>:base;up>\")", "", "up"},
    {"WithALinkFeature", "target_link_libraries(@T@ PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,up>)", "", "up"},
    {"InALinkGroup", "target_link_libraries(@T@ PRIVATE $<LINK_GROUP:RESCAN,base,up>)", "", "up"},
    {"Direct", "set_property(TARGET @T@ APPEND PROPERTY INTERFACE_LINK_LIBRARIES_DIRECT up)", "", "up"},
    {"ALinkOption", "target_link_options(@T@ PRIVATE -Wl,$<TARGET_FILE:up>)", "", "up"},
    {"ObjectsAmongTheSources", "target_sources(@T@ PRIVATE $<TARGET_OBJECTS:up_objects>)", "", "up_objects"},
    {"ObjectsAmongTheInterfaceSources", "target_sources(@T@ INTERFACE $<TARGET_OBJECTS:up_objects>)", "",
     "up_objects"},
    // Through other targets, in any folder, imported ones included.
    {"ThroughATargetOfBase", "target_link_libraries(@T@ PRIVATE base_up)", "", "up (through base_up)"},
    {"ThroughTheTestsSupport", "target_link_libraries(@T@ PRIVATE Test::support)", "",
     "up (through test_support)"},
    {"ThroughInterfaceSourcesOfBase", "target_link_libraries(@T@ PRIVATE base_up_objects)", "",
     "up_objects (through base_up_objects)"},
    {"ThroughAnImportedInterfaceTarget",
     "add_library(@T@_ext INTERFACE IMPORTED)\n"
     "set_property(TARGET @T@_ext PROPERTY INTERFACE_LINK_LIBRARIES $<BUILD_INTERFACE:Up::up>)\n"
     "target_link_libraries(@T@ PRIVATE @T@_ext)",
     "", "up (through low_ThroughAnImportedInterfaceTarget_ext of Platform/)"},
    {"AnImportedLibraryAtItsFile",
     "add_library(@T@_ext STATIC IMPORTED)\n"
     "set_property(TARGET @T@_ext PROPERTY IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/lib/libup.a)\n"
     "target_link_libraries(@T@ PRIVATE @T@_ext)",
     "", "up (by its file libup.a) (through low_AnImportedLibraryAtItsFile_ext of Platform/)"},
    {"ItsFile", "target_link_libraries(@T@ PRIVATE ${CMAKE_BINARY_DIR}/libupso.so.1)", "",
     "up_shared (by its file libupso.so.1)"},
    {"ByName", "target_link_libraries(@T@ PRIVATE -L${CMAKE_BINARY_DIR}/lib -lup)", "", "up (by -lup)"},
    {"ByNameInALinkOption", "target_link_options(@T@ PRIVATE LINKER:-lupso)", "", "up_shared (by -lupso)"},
    {"ANameSplitByAnExpression", "target_link_libraries(@T@ PRIVATE \"$<1:u>p\")", "", "up"},
    // After the guard was called.
    {"Deferred", "", "cmake_language(DEFER CALL target_link_libraries @T@ PRIVATE up)", "up"},
    {"DeferredByADeferredCall", "",
     "cmake_language(DEFER CALL cmake_language DEFER CALL target_link_libraries @T@ PRIVATE up)", "up"},
};

// Links that stay below, or leave the tree: none is named.
const char kStaysBelow[] =
    "add_library(Ext::lib INTERFACE IMPORTED)\n"
    "set_property(TARGET Ext::lib PROPERTY INTERFACE_LINK_LIBRARIES base m)\n"
    "add_library(Ext::file STATIC IMPORTED)\n"
    "set_property(TARGET Ext::file PROPERTY IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/lib/libbase.a)\n"
    "add_library(low_fine STATIC ../src.c)\n"
    "target_link_libraries(low_fine PRIVATE base Base::base $<BUILD_INTERFACE:base> $<TARGET_FILE:base> "
    "Ext::lib Ext::file\n"
    "  m -Wl,--as-needed \"$<$<CONFIG:Debug>:base;Ext::lib>\" $<LINK_ONLY:base> \"$<1:ba>se\" -lbase\n"
    "  -L${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/lib/libbase.a Test::fine)\n"
    "target_link_options(low_fine PRIVATE -Wl,--no-undefined LINKER:-lm)\n"
    "target_sources(low_fine PRIVATE $<TARGET_OBJECTS:base_objects>)\n"
    "target_sources(low_fine INTERFACE $<TARGET_OBJECTS:base_objects>)\n";

const char kHeader[] =
    "cmake_minimum_required(VERSION 3.21)\n"
    "project(LayerGuardCase C)\n"
    "include(%1/cmake/KbLayers.cmake)\n"
    "add_subdirectory(Base)\n"
    "add_subdirectory(MainFrameModules)\n"
    "add_subdirectory(tests)\n"
    "add_subdirectory(Platform)\n";

// The upper layer may link the lower one.
const char kUpper[] =
    "add_library(up STATIC ../src.c)\n"
    "add_library(Up::up ALIAS up)\n"
    "add_library(up_objects OBJECT ../src.c)\n"
    "add_library(up_shared SHARED ../src.c)\n"
    "set_target_properties(up_shared PROPERTIES OUTPUT_NAME upso VERSION 1.2 SOVERSION 1)\n"
    "target_link_libraries(up PRIVATE low_fine)\n";

// A third folder: what links up there is no fault of its own, but a
// Platform target that links it reaches up.
const char kBase[] =
    "add_library(base STATIC ../src.c)\n"
    "add_library(Base::base ALIAS base)\n"
    "add_library(base_objects OBJECT ../src.c)\n"
    "add_library(base_up STATIC ../src.c)\n"
    "target_link_libraries(base_up PRIVATE up)\n"
    "add_library(base_up_objects INTERFACE)\n"
    "target_sources(base_up_objects INTERFACE $<TARGET_OBJECTS:up_objects>)\n";

const char kTests[] =
    "add_library(test_support STATIC ../src.c)\n"
    "add_library(Test::support ALIAS test_support)\n"
    "target_link_libraries(test_support PUBLIC up)\n"
    "add_library(test_fine STATIC ../src.c)\n"
    "add_library(Test::fine ALIAS test_fine)\n"
    "target_link_libraries(test_fine PUBLIC base)\n";

// What cmake says once the configuration has passed.
const char kGenerated[] = "-- Generating done";

class LayerGuard : public ::testing::Test {
protected:
    // Writes the project with these forms (and the links that stay below)
    // and configures it; the exit code, -1 when cmake did not end in time.
    int Configure(const std::vector<Form>& forms) {
        QString platform = kStaysBelow;
        QString root = QString(kHeader).arg(KB_SOURCE_ROOT);
        for (const Form& f : forms) {
            const QString target = QStringLiteral("low_%1").arg(f.name);
            platform += QStringLiteral("add_library(%1 STATIC ../src.c)\n").arg(target);
            platform += QString(f.platform).replace("@T@", target) + "\n";
            root += QString(f.root).replace("@T@", target) + "\n";
        }
        root += "kb_forbid_links(Platform MainFrameModules)\n";
        if (!Write("CMakeLists.txt", root) || !Write("src.c", "int layer_case;\n") ||
            !Write("Base/CMakeLists.txt", kBase) || !Write("MainFrameModules/CMakeLists.txt", kUpper) ||
            !Write("tests/CMakeLists.txt", kTests) || !Write("Platform/CMakeLists.txt", platform))
            return -2;
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start("cmake", {"-S", m_dir.path(), "-B", m_dir.filePath("build")});
        const bool ended = cmake.waitForFinished(120000);
        m_output = QString::fromUtf8(cmake.readAll()).toStdString();
        return ended && cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1;
    }

    bool Write(const QString& name, const QString& text) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
               file.write(text.toUtf8()) == text.toUtf8().size();
    }

    QTemporaryDir m_dir;
    std::string m_output;
};

}  // namespace

TEST_F(LayerGuard, EveryFormOfALinkUpFailsTheConfigurationAndIsNamed) {
    ASSERT_TRUE(m_dir.isValid());
    const std::vector<Form> forms(std::begin(kLinksUp), std::end(kLinksUp));
    EXPECT_GT(Configure(forms), 0) << m_output;
    EXPECT_NE(m_output.find("A target under Platform/ links one under MainFrameModules/"), std::string::npos)
        << m_output;
    for (const Form& f : forms) {
        const std::string line = std::string("  low_") + f.name + " links " + f.linked + "\n";
        EXPECT_NE(m_output.find(line), std::string::npos) << f.name << "\n" << m_output;
    }
    EXPECT_EQ(m_output.find("low_fine links"), std::string::npos) << m_output;
    EXPECT_EQ(m_output.find(kGenerated), std::string::npos) << m_output;
}

TEST_F(LayerGuard, LinksThatStayBelowPass) {
    ASSERT_TRUE(m_dir.isValid());
    EXPECT_EQ(Configure({}), 0) << m_output;
    EXPECT_NE(m_output.find(kGenerated), std::string::npos) << m_output;
}
