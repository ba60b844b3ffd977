// The layer guard (cmake/KbLayers.cmake): the first step of a build reads
// the link line of each target under Platform/ (and Base/) in build.ninja.
// One that is linked with a target under MainFrameModules/, whatever form
// the link took on its way there, fails the build before anything is
// compiled and is named; links that stay below pass; the step runs again
// when build.ninja changes. Each case builds a small project of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <iterator>
#include <string>
#include <vector>

namespace {

struct Form {
    const char* name;  // the Platform target is low_<name>, a shared library
    // Its lines in Platform/CMakeLists.txt (and in the root's, after every
    // folder), "@T@" standing for the target.
    const char* platform;
    const char* root;
    const char* linked;         // the MainFrameModules target its link line names
    const char* who = nullptr;  // the target named, when not low_<name>
};

const Form kLinksUp[] = {
    {"Plain", "target_link_libraries(@T@ PRIVATE up)", "", "up"},
    {"Public", "target_link_libraries(@T@ PUBLIC up)", "", "up"},
    {"AnAlias", "target_link_libraries(@T@ PRIVATE Up::up)", "", "up"},
    {"FromAnotherFolder", "", "target_link_libraries(@T@ PRIVATE up)", "up"},
    {"BuildInterface", "target_link_libraries(@T@ PUBLIC $<BUILD_INTERFACE:up>)", "", "up"},
    {"TargetFile", "target_link_libraries(@T@ PRIVATE $<TARGET_FILE:up>)", "", "up"},
    {"TargetLinkerFile", "target_link_libraries(@T@ PUBLIC $<TARGET_LINKER_FILE:Up::up>)", "", "up"},
    {"LinkOnly", "target_link_libraries(@T@ PRIVATE $<LINK_ONLY:up>)", "", "up"},
    {"UnderAConfiguration", "target_link_libraries(@T@ PRIVATE $<$<CONFIG:Debug>:up>)", "", "up"},
    {"InAnIf", "target_link_libraries(@T@ PRIVATE $<IF:$<CONFIG:Debug>,Up::up,base>)", "", "up"},
    {"Nested", "target_link_libraries(@T@ PUBLIC $<BUILD_INTERFACE:$<$<BOOL:ON>:$<TARGET_FILE:up>>>)", "",
     "up"},
    {"InAListUnderACondition", "target_link_libraries(@T@ PRIVATE \"$<$<CONFIG:Debug>:base;up>\")", "", "up"},
    {"WithALinkFeature", "target_link_libraries(@T@ PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,up>)", "", "up"},
    {"InALinkGroup", "target_link_libraries(@T@ PRIVATE $<LINK_GROUP:RESCAN,base,up>)", "", "up"},
    {"ANameSplitByAnExpression", "target_link_libraries(@T@ PRIVATE \"$<1:u>p\")", "", "up"},
    {"ALinkOption", "target_link_options(@T@ PRIVATE -Wl,$<TARGET_FILE:up>)", "", "up"},
    {"ALinkOptionWithASplitName", "target_link_options(@T@ PRIVATE -Wl,$<TARGET_FILE:u$<1:p>>)", "", "up"},
    {"ObjectsAmongTheSources", "target_sources(@T@ PRIVATE $<TARGET_OBJECTS:up_objects>)", "", "up_objects"},
    {"ObjectsWithASplitName", "target_sources(@T@ PRIVATE $<TARGET_OBJECTS:up_obj$<1:ects>>)", "",
     "up_objects"},
    {"ObjectsAmongAnInterfaceLibrarysSources",
     "add_library(@T@_objects INTERFACE)\n"
     "target_sources(@T@_objects INTERFACE $<TARGET_OBJECTS:up_obj$<1:ects>>)\n"
     "target_link_libraries(@T@ PRIVATE @T@_objects)",
     "", "up_objects"},
    {"ObjectsInAStaticLibrary", "add_library(@T@_static STATIC $<TARGET_OBJECTS:up_objects>)", "",
     "up_objects", "low_ObjectsInAStaticLibrary_static"},
    {"ItsFile", "target_link_libraries(@T@ PRIVATE ${CMAKE_BINARY_DIR}/libupso.so.1)", "", "up_shared"},
    {"ByName", "target_link_libraries(@T@ PRIVATE -L${CMAKE_BINARY_DIR}/lib -lup)", "", "up"},
    {"ByNameInALinkOption", "target_link_options(@T@ PRIVATE LINKER:-lupso)", "", "up_shared"},
    {"ByNameAsTwoOptions", "target_link_options(@T@ PRIVATE -l up)", "", "up"},
    {"ByLongNameAsTwoOptions", "target_link_options(@T@ PRIVATE --library up)", "", "up"},
    {"ByLongNameWithItsValue", "target_link_options(@T@ PRIVATE --library=up)", "", "up"},
    {"ByTheFileNameOfAnLColon", "target_link_options(@T@ PRIVATE LINKER:-l:libupso.so.1)", "", "up_shared"},
    {"AFileGivenWithItsOption", "target_link_options(@T@ PRIVATE LINKER:--just-symbols=libupso.so.1)", "",
     "up_shared"},
    // Through other targets, in any folder, imported ones included.
    {"ThroughAStaticLibraryOfItsFolder",
     "add_library(@T@_static STATIC ../src.c)\n"
     "target_link_libraries(@T@_static PRIVATE up)\n"
     "target_link_libraries(@T@ PRIVATE @T@_static)",
     "", "up"},
    {"ThroughTheDirectLinksOfAnInterfaceLibrary",
     "add_library(@T@_iface INTERFACE)\n"
     "set_property(TARGET @T@_iface PROPERTY INTERFACE_LINK_LIBRARIES_DIRECT up)\n"
     "target_link_libraries(@T@ PRIVATE @T@_iface)",
     "", "up"},
    {"ThroughATargetOfAnotherFolder", "target_link_libraries(@T@ PRIVATE launch_up)", "", "up"},
    {"ThroughTheTestsSupport", "target_link_libraries(@T@ PRIVATE Test::support)", "", "up"},
    {"ThroughInterfaceSourcesOfAnotherFolder", "target_link_libraries(@T@ PRIVATE launch_up_objects)", "",
     "up_objects"},
    {"ThroughAnImportedInterfaceTarget",
     "add_library(@T@_ext INTERFACE IMPORTED)\n"
     "set_property(TARGET @T@_ext PROPERTY INTERFACE_LINK_LIBRARIES $<BUILD_INTERFACE:Up::up>)\n"
     "target_link_libraries(@T@ PRIVATE @T@_ext)",
     "", "up"},
    {"ThroughTheLibnameOfAnImportedInterfaceTarget",
     "add_library(@T@_ext INTERFACE IMPORTED)\n"
     "set_property(TARGET @T@_ext PROPERTY IMPORTED_LIBNAME up)\n"
     "target_link_libraries(@T@ PRIVATE @T@_ext)",
     "", "up"},
    {"ThroughAnImportedLibraryAtItsFile",
     "add_library(@T@_ext STATIC IMPORTED)\n"
     "set_property(TARGET @T@_ext PROPERTY IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/lib/libup.a)\n"
     "target_link_libraries(@T@ PRIVATE @T@_ext)",
     "", "up"},
    {"AProgram",
     "add_executable(@T@_program ../main.c)\n"
     "target_link_libraries(@T@_program PRIVATE Test::support)",
     "", "up", "low_AProgram_program"},
    // A static library that nothing below links: its link alone names it.
    {"AStaticLibraryThatNothingBelowLinks",
     "add_library(@T@_static STATIC ../src.c)\n"
     "target_link_libraries(@T@_static PRIVATE up)",
     "", "up", "low_AStaticLibraryThatNothingBelowLinks_static"},
    // Words the compiler or the linker reads from a file the link line names.
    {"AResponseFileOfItsOwn", "target_link_options(@T@ PRIVATE @${CMAKE_SOURCE_DIR}/up.rsp)", "", "up"},
    {"AResponseFileOfItsOwnForTheLinker", "target_link_options(@T@ PRIVATE -Wl,@${CMAKE_SOURCE_DIR}/up.rsp)",
     "", "up"},
    {"AResponseFileInAResponseFile", "target_link_options(@T@ PRIVATE @${CMAKE_SOURCE_DIR}/outer.rsp)", "",
     "up"},
    // After the guard was called.
    {"Deferred", "", "cmake_language(DEFER CALL target_link_libraries @T@ PRIVATE up)", "up"},
    {"DeferredByADeferredCall", "",
     "cmake_language(DEFER CALL cmake_language DEFER CALL target_link_libraries @T@ PRIVATE up)", "up"},
};

// Links that stay below, or that nothing here links: none is named.
const char kStaysBelow[] =
    "add_library(Ext::lib INTERFACE IMPORTED)\n"
    "set_property(TARGET Ext::lib PROPERTY INTERFACE_LINK_LIBRARIES base m)\n"
    "add_library(Ext::file STATIC IMPORTED)\n"
    "set_property(TARGET Ext::file PROPERTY IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/lib/libbase.a)\n"
    "add_library(low_base_objects INTERFACE)\n"
    "target_sources(low_base_objects INTERFACE $<TARGET_OBJECTS:base_objects>)\n"
    "add_library(low_fine SHARED ../src.c)\n"
    "target_link_libraries(low_fine PRIVATE base Base::base $<BUILD_INTERFACE:base> $<TARGET_FILE:base> "
    "Ext::lib Ext::file\n"
    "  m -Wl,--as-needed \"$<$<CONFIG:Debug>:base;Ext::lib>\" $<LINK_ONLY:base> \"$<1:ba>se\" -lbase\n"
    "  -L${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/lib/libbase.a Test::fine low_base_objects\n"
    // What only an installed export of low_fine would link.
    "  $<INSTALL_INTERFACE:up>)\n"
    "target_link_options(low_fine PRIVATE -Wl,--no-undefined LINKER:-lm @${CMAKE_SOURCE_DIR}/below.rsp)\n"
    "target_sources(low_fine PRIVATE $<TARGET_OBJECTS:base_objects>)\n"
    // A static library below linked by nothing, and a weak reference that
    // nothing above fills.
    "add_library(low_static_unlinked STATIC ../src.c ../weak_below.c)\n"
    "target_link_libraries(low_static_unlinked PRIVATE base)\n"
    // Steps that run beside a link and only name an upper file link nothing.
    "add_library(low_post_build SHARED ../src.c)\n"
    "add_custom_command(TARGET low_post_build POST_BUILD COMMAND ${CMAKE_COMMAND} -E echo "
    "${CMAKE_BINARY_DIR}/lib/libup.a)\n"
    "add_library(low_pre_link SHARED ../src.c)\n"
    "add_custom_command(TARGET low_pre_link PRE_LINK COMMAND ${CMAKE_COMMAND} -E echo $<TARGET_FILE:up> "
    "$<TARGET_OBJECTS:up_objects>)\n";

// The names of the targets of kStaysBelow.
const char* const kBelow[] = {"low_fine", "low_static_unlinked", "low_post_build", "low_pre_link"};

const char kHeader[] =
    "cmake_minimum_required(VERSION 3.21)\n"
    "project(LayerGuardCase C)\n"
    "include(%1/cmake/KbLayers.cmake)\n"
    // Where the file names below find the libraries.
    "set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)\n"
    "set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})\n"
    "add_subdirectory(Base)\n"
    "add_subdirectory(MainFrameModules)\n"
    "add_subdirectory(Launcher)\n"
    "add_subdirectory(tests)\n"
    "add_subdirectory(Platform)\n";

const char kRules[] =
    "kb_forbid_links(Platform MainFrameModules)\n"
    "kb_forbid_links(Base MainFrameModules)\n";

// The upper layer may link the lower one.
const char kUpper[] =
    "add_library(up STATIC ../src.c ../up_call.c)\n"
    "add_library(Up::up ALIAS up)\n"
    "add_library(up_objects OBJECT ../src.c)\n"
    "add_library(up_shared SHARED ../src.c)\n"
    "set_target_properties(up_shared PROPERTIES OUTPUT_NAME upso VERSION 1.2 SOVERSION 1)\n"
    "target_link_libraries(up_shared PRIVATE low_fine)\n";

// The second rule: the lowest folder links nothing above it either.
const char kBase[] =
    "add_library(base STATIC ../src.c)\n"
    "add_library(Base::base ALIAS base)\n"
    "add_library(base_objects OBJECT ../src.c)\n";
const char kBaseUp[] =
    "add_library(base_up_shared SHARED ../src.c)\n"
    "target_link_libraries(base_up_shared PRIVATE up)\n";
const char kBaseLinksUp[] = "  base_up_shared links up (";

// A folder outside both rules: what links up there is no fault of its own,
// but a Platform target that links it reaches up.
const char kLauncher[] =
    "add_library(launch_up STATIC ../src.c)\n"
    "target_link_libraries(launch_up PRIVATE up)\n"
    "add_library(launch_up_objects INTERFACE)\n"
    "target_sources(launch_up_objects INTERFACE $<TARGET_OBJECTS:up_objects>)\n";

const char kTests[] =
    "add_library(test_support STATIC ../src.c)\n"
    "add_library(Test::support ALIAS test_support)\n"
    "target_link_libraries(test_support PUBLIC up)\n"
    "add_library(test_fine STATIC ../src.c)\n"
    "add_library(Test::fine ALIAS test_fine)\n"
    "target_link_libraries(test_fine PUBLIC base)\n";

const char kFailed[] = "A target under Platform/ links one under MainFrameModules/";

class LayerGuard : public ::testing::Test {
protected:
    // Writes the project with these forms (and the links that stay below,
    // and these lines in Base/) and configures it; false when cmake failed.
    bool Configure(const std::vector<Form>& forms, const QString& base = QString(),
                   const QStringList& cmakeArgs = {}) {
        QString platform = kStaysBelow;
        QString root = QString(kHeader).arg(KB_SOURCE_ROOT);
        for (const Form& f : forms) {
            const QString target = QStringLiteral("low_%1").arg(f.name);
            platform += QStringLiteral("add_library(%1 SHARED ../src.c)\n").arg(target);
            platform += QString(f.platform).replace("@T@", target) + "\n";
            root += QString(f.root).replace("@T@", target) + "\n";
        }
        root += kRules;
        const bool written =
            Write("CMakeLists.txt", root) && Write("src.c", "int layer_case __attribute__((weak));\n") &&
            Write("main.c", "int main(void) { return 0; }\n") &&
            Write("MainFrameModules/up_call.h", "int up_call(void);\n") &&
            Write("up_call.c", "int up_call(void) { return 7; }\n") &&
            // What a lower library calling up by a header's path looks like.
            Write(
                "calls_up.c",
                "#include \"MainFrameModules/up_call.h\"\nint low_calls_up(void) { return up_call(); }\n") &&
            // And by a weak reference, which --no-undefined lets pass.
            Write("weak_up.c",
                  "int up_call(void) __attribute__((weak));\n"
                  "int low_weak_up(void) { return up_call ? up_call() : 0; }\n") &&
            Write("weak_below.c",
                  "int low_hook(void) __attribute__((weak));\n"
                  "int low_weak_hook(void) { return low_hook ? low_hook() : 0; }\n") &&
            // Response files of a link line's own (relative to the build folder).
            Write("up.rsp", "lib/libup.a\n") && Write("outer.rsp", "@" + m_dir.filePath("up.rsp") + "\n") &&
            Write("below.rsp", "-Llib -lbase\n") && Write("Base/CMakeLists.txt", QString(kBase) + base) &&
            Write("MainFrameModules/CMakeLists.txt", kUpper) && Write("Launcher/CMakeLists.txt", kLauncher) &&
            Write("tests/CMakeLists.txt", kTests) && Write("Platform/CMakeLists.txt", platform);
        return written &&
               Run(QStringList{"-S", m_dir.path(), "-B", Build(), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug"} +
                   cmakeArgs) == 0;
    }

    // Builds the project (only the target when one is given; with
    // keepGoing, all that can be built); cmake's exit code.
    int BuildIt(const QString& target = QString(), bool keepGoing = false) {
        QStringList args{"--build", Build()};
        if (!target.isEmpty()) args << "--target" << target;
        if (keepGoing)
            args << "--"
                 << "-k"
                 << "0";
        return Run(args);
    }

    int Run(const QStringList& args) {
        QProcess cmake;
        cmake.setProcessEnvironment(m_env);
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start("cmake", args);
        const bool ended = cmake.waitForFinished(100000);
        m_output = QString::fromUtf8(cmake.readAll()).toStdString();
        return ended && cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1;
    }

    QString Build() const { return m_dir.filePath("build"); }

    bool Write(const QString& name, const QString& text, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(mode) &&
               file.write(text.toUtf8()) == text.toUtf8().size();
    }

    bool Names(const std::string& line) const { return m_output.find(line) != std::string::npos; }

    // A check that the targets of kStaysBelow are not named.
    void ExpectNoneBelowNamed() const {
        for (const std::string below : kBelow) {
            EXPECT_FALSE(Names("  " + below + " ") || Names("  " + below + ":")) << m_output;
        }
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
    std::string m_output;
};

}  // namespace

TEST_F(LayerGuard, EveryFormOfALinkUpFailsTheFirstBuildStepAndIsNamed) {
    ASSERT_TRUE(m_dir.isValid());
    const std::vector<Form> forms(std::begin(kLinksUp), std::end(kLinksUp));
    ASSERT_TRUE(Configure(forms, kBaseUp)) << m_output;
    EXPECT_GT(BuildIt(), 0) << m_output;
    EXPECT_TRUE(Names(kFailed)) << m_output;
    for (const Form& f : forms) {
        const std::string who = f.who ? f.who : std::string("low_") + f.name;
        EXPECT_TRUE(Names("  " + who + " links " + f.linked + " (")) << f.name << "\n" << m_output;
    }
    EXPECT_TRUE(Names(kBaseLinksUp)) << m_output;
    ExpectNoneBelowNamed();
    EXPECT_FALSE(Names("Building C object")) << "the guard's step comes first\n" << m_output;
}

TEST_F(LayerGuard, LinksThatStayBelowPassAndALinkUpAddedLaterFailsTheNextBuild) {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(Configure({})) << m_output;
    EXPECT_EQ(BuildIt(), 0) << m_output;
    EXPECT_FALSE(Names(kFailed)) << m_output;

    // Only build.ninja tells the step of the new link.
    ASSERT_TRUE(
        Write("Platform/CMakeLists.txt", "target_link_libraries(low_fine PRIVATE up)\n", QIODevice::Append));
    EXPECT_GT(BuildIt("kb_layers"), 0) << m_output;
    EXPECT_TRUE(Names("  low_fine links up (")) << m_output;
}

// With response files on (the cache variable, or the environment variable
// at configure time), each link line of build.ninja ends in
// @CMakeFiles/<target>.rsp, a file ninja writes only while it links: what
// it will hold is read all the same.
struct ResponseFiles {
    const char* name;
    bool byEnvironment;
};

class LayerGuardWithResponseFiles : public LayerGuard, public ::testing::WithParamInterface<ResponseFiles> {};

TEST_P(LayerGuardWithResponseFiles, ALinkUpFailsTheFirstBuildStepAndIsNamed) {
    ASSERT_TRUE(m_dir.isValid());
    QStringList args;
    if (GetParam().byEnvironment)
        m_env.insert("CMAKE_NINJA_FORCE_RESPONSE_FILE", "1");
    else
        args << "-DCMAKE_NINJA_FORCE_RESPONSE_FILE=ON";
    std::vector<Form> forms;
    for (const Form& f : kLinksUp) {
        const std::string name = f.name;
        if (name == "Plain" || name == "ObjectsAmongTheSources") forms.push_back(f);
    }
    ASSERT_EQ(forms.size(), 2u);
    ASSERT_TRUE(Configure(forms, QString(), args)) << m_output;
    QFile ninja(QDir(Build()).filePath("build.ninja"));
    ASSERT_TRUE(ninja.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ninja.readAll().contains("CMakeFiles/low_Plain.rsp")) << "no response file in use";
    EXPECT_GT(BuildIt("kb_layers"), 0) << m_output;
    for (const Form& f : forms) {
        EXPECT_TRUE(Names(std::string("  low_") + f.name + " links " + f.linked + " (")) << f.name << "\n"
                                                                                         << m_output;
    }
    ExpectNoneBelowNamed();
}

INSTANTIATE_TEST_SUITE_P(Ways, LayerGuardWithResponseFiles,
                         ::testing::Values(ResponseFiles{"CacheVariable", false},
                                           ResponseFiles{"EnvironmentVariable", true}),
                         [](const ::testing::TestParamInfo<ResponseFiles>& info) { return info.param.name; });

// A shared library under Platform/ that calls up without linking it (the
// upper header included by its path: nothing in its link line names the
// upper library) fails its own link: the lower folders' shared libraries
// link with --no-undefined. Without it the link passes, and a program that
// links both runs the call.
TEST_F(LayerGuard, ACallUpThatNoLinkNamesFailsTheLowerLibrarysLink) {
    ASSERT_TRUE(m_dir.isValid());
    const Form callsUp{"CallsUp", "target_sources(@T@ PRIVATE ../calls_up.c)", "", ""};
    ASSERT_TRUE(Configure({callsUp})) << m_output;
    EXPECT_GT(BuildIt("low_CallsUp"), 0) << m_output;
    EXPECT_FALSE(Names(kFailed)) << "the link line names nothing upper\n" << m_output;
    EXPECT_TRUE(Names("undefined reference to `up_call'")) << m_output;
    EXPECT_TRUE(Names("liblow_CallsUp.so")) << m_output;
}

// A file of its own that the link line names (@FILE) and that cannot be read
// when the build begins (made later, or never) fails the first build step:
// what the link would read from it cannot be checked.
TEST_F(LayerGuard, AResponseFileOfItsOwnThatCannotBeReadFailsTheFirstBuildStep) {
    ASSERT_TRUE(m_dir.isValid());
    const Form unreadable{"Unreadable",
                          "target_link_options(@T@ PRIVATE @${CMAKE_BINARY_DIR}/made_later.rsp)", "", ""};
    ASSERT_TRUE(Configure({unreadable})) << m_output;
    EXPECT_GT(BuildIt("kb_layers"), 0) << m_output;
    EXPECT_TRUE(Names("  low_Unreadable: its link line reads words from " + Build().toStdString() +
                      "/made_later.rsp, which cannot be read before the build"))
        << m_output;
    ExpectNoneBelowNamed();
}

// A static library below that calls up by a header's path names nothing upper
// in any link line, and a program outside the rules that links it with the
// upper library links cleanly: its link alone (all of its objects, with
// --no-undefined) fails, under Base/ as under Platform/.
TEST_F(LayerGuard, AStaticLibraryBelowThatCallsUpFailsItsLinkAlone) {
    ASSERT_TRUE(m_dir.isValid());
    const Form callsUp{
        "StaticCallsUp", "add_library(@T@_static STATIC ../calls_up.c)",
        "add_executable(launch_program main.c)\n"
        "target_link_libraries(launch_program PRIVATE low_StaticCallsUp_static base_calls_up up)",
        ""};
    ASSERT_TRUE(Configure({callsUp}, "add_library(base_calls_up STATIC ../calls_up.c)\n")) << m_output;
    EXPECT_EQ(BuildIt("launch_program"), 0) << "the program alone links\n" << m_output;
    EXPECT_GT(BuildIt(QString(), true), 0) << m_output;
    EXPECT_FALSE(Names(kFailed)) << "the link lines name nothing upper\n" << m_output;
    EXPECT_TRUE(Names("undefined reference to `up_call'")) << m_output;
    for (const std::string alone : {"low_StaticCallsUp_static", "base_calls_up"})
        EXPECT_TRUE(Names("FAILED: CMakeFiles/kb_layers/lib" + alone + "_linked_alone.so")) << m_output;
}

// A library below that declares an upper function weak links with
// --no-undefined and calls it wherever the upper definition is loaded or
// linked beside it: once everything is built, a weak reference of a file
// below (a shared library, a static one) that a file above defines fails the
// build and is named; one that nothing above defines passes.
TEST_F(LayerGuard, AWeakReferenceBelowThatAnUpperTargetDefinesFailsTheBuild) {
    ASSERT_TRUE(m_dir.isValid());
    const Form weakUp{"WeakUp", "target_sources(@T@ PRIVATE ../weak_up.c)", "", ""};
    const Form weakBelow{"WeakBelow", "target_sources(@T@ PRIVATE ../weak_below.c)", "", ""};
    ASSERT_TRUE(Configure({weakUp, weakBelow}, "add_library(base_weak_up STATIC ../weak_up.c)\n"))
        << m_output;
    EXPECT_EQ(BuildIt("kb_layers"), 0) << "the link lines name nothing upper\n" << m_output;
    EXPECT_GT(BuildIt(), 0) << m_output;
    for (const char* rule : {"Platform/", "Base/"}) {
        EXPECT_TRUE(Names(std::string("A target under ") + rule +
                          " calls one under MainFrameModules/ by a weak reference"))
            << m_output;
    }
    EXPECT_TRUE(Names("  low_WeakUp: up_call, which up defines\n")) << m_output;
    EXPECT_TRUE(Names("  base_weak_up: up_call, which up defines\n")) << m_output;
    EXPECT_FALSE(Names("low_WeakBelow:")) << m_output;
    ExpectNoneBelowNamed();
}
