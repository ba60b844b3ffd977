// The configure step's layer guard (cmake/KbLayers.cmake): a target under
// Platform/ that links one under MainFrameModules/, in any form a link can
// take, fails the configuration and is named; links that stay below pass.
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
    const char* linked;  // the MainFrameModules target named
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
};

// Links that stay below, or leave the tree: none is named.
const char kStaysBelow[] =
    "add_library(Ext::lib INTERFACE IMPORTED)\n"
    "add_library(low_fine STATIC ../src.c)\n"
    "target_link_libraries(low_fine PRIVATE base Base::base $<BUILD_INTERFACE:base> $<TARGET_FILE:base> "
    "Ext::lib\n"
    "  m -Wl,--as-needed \"$<$<CONFIG:Debug>:base;Ext::lib>\" $<LINK_ONLY:base>)\n"
    "target_link_options(low_fine PRIVATE -Wl,--no-undefined)\n"
    "target_sources(low_fine PRIVATE $<TARGET_OBJECTS:base_objects>)\n";

const char kHeader[] =
    "cmake_minimum_required(VERSION 3.21)\n"
    "project(LayerGuardCase C)\n"
    "include(%1/cmake/KbLayers.cmake)\n"
    "add_subdirectory(Base)\n"
    "add_subdirectory(MainFrameModules)\n"
    "add_subdirectory(Platform)\n";

// The upper layer may link the lower one.
const char kUpper[] =
    "add_library(up STATIC ../src.c)\n"
    "add_library(Up::up ALIAS up)\n"
    "add_library(up_objects OBJECT ../src.c)\n"
    "target_link_libraries(up PRIVATE low_fine)\n";

const char kBase[] =
    "add_library(base STATIC ../src.c)\n"
    "add_library(Base::base ALIAS base)\n"
    "add_library(base_objects OBJECT ../src.c)\n";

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
        root += "kb_forbid_links(Platform MainFrameModules)\nmessage(STATUS \"layers checked\")\n";
        if (!Write("CMakeLists.txt", root) || !Write("src.c", "int layer_case;\n") ||
            !Write("Base/CMakeLists.txt", kBase) || !Write("MainFrameModules/CMakeLists.txt", kUpper) ||
            !Write("Platform/CMakeLists.txt", platform))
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
    EXPECT_EQ(m_output.find("layers checked"), std::string::npos) << m_output;
}

TEST_F(LayerGuard, LinksThatStayBelowPass) {
    ASSERT_TRUE(m_dir.isValid());
    EXPECT_EQ(Configure({}), 0) << m_output;
    EXPECT_NE(m_output.find("layers checked"), std::string::npos) << m_output;
}
