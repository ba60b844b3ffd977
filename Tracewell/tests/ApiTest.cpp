// Plays the outside playback code: loads a copy of the library from a
// folder of the test's own (so "PlayConfig.ini" beside it is the test's) and
// reaches it only through the exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "kbtest/Child.h"
#include "kbtest/TempDir.h"

using kbtest::TempDir;

namespace {

// Passed by value where the library expects Tracewell_LogPrintOptions. The functions are reached
// through casts, so the compiler cannot notice if the two layouts drift apart.
struct Options {
    const char* pFilePath;
    int nFileSize;
};
using SetOptionsFn = int (*)(const char*, Options);
using SetIntFn = int (*)(const char*, int);
using LogFn = int (*)(const char*, const char*, int, const char*, ...);

// Owns a private copy of the library under test and its dlopen handle. Function pointers taken
// from it are valid only while it is loaded, so look them up again after Close and Open.
class Library {
public:
    explicit Library(const std::string& dir) {
        path_ = dir + "/libTracewell.so";
        // TRACEWELL_SO must name the built library; the command cannot be put together without it.
        std::string cmd = std::string("cp '") + std::getenv("TRACEWELL_SO") + "' '" + path_ + "'";
        // RTLD_NOW makes an unresolved symbol fail the load, where ok() shows it, rather than a
        // later call. RTLD_LOCAL keeps the copy's names from serving other libraries.
        if (std::system(cmd.c_str()) == 0) handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library() { Close(); }
    void Close() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    void Open() {
        if (!handle_) handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    bool ok() const { return handle_ != nullptr; }
    template <typename F>
    F fn(const char* name) const {
        // The caller supplies the signature unchecked; a name that is not exported yields null.
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* sym(const char* name) const { return dlsym(handle_, name); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
};

// Gives each test its own folder and a freshly loaded library, so settings and writers from one
// test do not reach the next.
class TracewellApi : public ::testing::Test {
protected:
    void SetUp() override {
        lib = std::make_unique<Library>(dir.path());
        ASSERT_TRUE(lib->ok()) << dlerror();
        setOptions = lib->fn<SetOptionsFn>("TRACEWELL_SetPrintOptions");
        setLevel = lib->fn<SetIntFn>("TRACEWELL_SetLogLevel");
        setPort = lib->fn<SetIntFn>("TRACEWELL_SetPrintPort");
        ASSERT_TRUE(setOptions && setLevel && setPort);
    }
    LogFn log(const char* name) { return lib->fn<LogFn>(name); }

    // Declared before lib because members are destroyed in reverse order: the library is unloaded
    // while its folder still exists.
    TempDir dir;
    std::unique_ptr<Library> lib;
    SetOptionsFn setOptions = nullptr;
    SetIntFn setLevel = nullptr;
    SetIntFn setPort = nullptr;
};

// Compares whole sets, so a missing export and an accidental extra one both fail.
TEST_F(TracewellApi, ExportsExactlyTheInterface) {
    std::set<std::string> expected = {"TRACEWELL_SetPrintOptions",
                                      "TRACEWELL_SetPrintPort",
                                      "TRACEWELL_SetLogLevel",
                                      "TRACEWELL_LogHidden",
                                      "TRACEWELL_LogDebug",
                                      "TRACEWELL_LogTrace",
                                      "TRACEWELL_LogInfo",
                                      "TRACEWELL_LogWarn",
                                      "TRACEWELL_LogError",
                                      "TRACEWELL_LogFatal",
                                      "TRACEWELL_SendStatisticMessage",
                                      "TRACEWELL_SetDiagHwnd",
                                      "TRACEWELL_OpenDiag",
                                      "TRACEWELL_CloseDiag",
                                      "TRACEWELL_OverlayCurve",
                                      "TRACEWELL_ExportReport",
                                      "TRACEWELL_SetParam",
                                      "TRACEWELL_SetFileNameEncodeType",
                                      "_ZN9Tracewell20g_FileNameEncodeTypeE"};
    const std::vector<kbtest::DynamicSymbol> symbols = kbtest::DefinedDynamicSymbols(lib->path());
    ASSERT_FALSE(symbols.empty());
    std::set<std::string> found;
    for (const kbtest::DynamicSymbol& symbol : symbols) {
        const std::string& name = symbol.name;
        // T, D and B are nm's letters for code, initialised data and zeroed data; symbols of other
        // types, such as weak ones, are ignored.
        const char type = symbol.type;
        // Names with two leading underscores are the toolchain's (sanitizers).
        if ((type == 'T' || type == 'D' || type == 'B') && name.rfind("__", 0) != 0) found.insert(name);
    }
    EXPECT_EQ(found, expected);
}

TEST_F(TracewellApi, ArgumentChecksAndUnsupportedFunctions) {
    EXPECT_EQ(setOptions(nullptr, Options{(dir / "x").c_str(), 4}), 1);
    EXPECT_EQ(log("TRACEWELL_LogError")("M", "f.cpp", 1, nullptr), 1);
    EXPECT_EQ(log("TRACEWELL_LogError")(nullptr, "f.cpp", 1, "x"), 1);
    EXPECT_EQ(lib->fn<int (*)(int, int, void*, void*, void*)>("TRACEWELL_SendStatisticMessage")(
                  1, 2, nullptr, nullptr, this),
              -2);
    EXPECT_EQ(lib->fn<int (*)(int, void*)>("TRACEWELL_SetDiagHwnd")(-5, this), -2);
    EXPECT_EQ(lib->fn<int (*)(int)>("TRACEWELL_OpenDiag")(0), -2);
    EXPECT_EQ(lib->fn<int (*)(int)>("TRACEWELL_CloseDiag")(99), -2);
    EXPECT_EQ(lib->fn<int (*)(int, int)>("TRACEWELL_OverlayCurve")(1, 1), -2);
    EXPECT_EQ(lib->fn<int (*)(int, void*)>("TRACEWELL_ExportReport")(3, nullptr), -2);
    EXPECT_EQ(lib->fn<int (*)(int, int, void*, int)>("TRACEWELL_SetParam")(1, 2, nullptr, 3), -2);
    // The mangled form of Tracewell::g_FileNameEncodeType: 9 and 20 are the lengths of the two
    // names.
    auto* encode = static_cast<int*>(lib->sym("_ZN9Tracewell20g_FileNameEncodeTypeE"));
    ASSERT_NE(encode, nullptr);
    EXPECT_EQ(*encode, 1);
    EXPECT_EQ(lib->fn<int (*)(int)>("TRACEWELL_SetFileNameEncodeType")(3), 0);
    EXPECT_EQ(*encode, 3);
}

TEST_F(TracewellApi, NewModulesStartSilentAndNullModuleSettingsReachOnlyExistingOnes) {
    // Never configured: the writer is made, nothing is written.
    EXPECT_EQ(log("TRACEWELL_LogInfo")("FRESH", "f.cpp", 1, "hello\n"), 0);
    // A null format makes no writer, so the level below does not reach "LATE".
    EXPECT_EQ(log("TRACEWELL_LogError")("LATE", "f.cpp", 1, nullptr), 1);
    // FRESH has a writer by now and LATE has not; setOptions then creates LATE's, which starts
    // silent, so even the fatal message leaves no file.
    EXPECT_EQ(setLevel(nullptr, 6), 0);
    EXPECT_EQ(setOptions("LATE", Options{(dir / "late").c_str(), 4}), 0);
    EXPECT_EQ(log("TRACEWELL_LogFatal")("LATE", "f.cpp", 1, "silent\n"), 0);
    EXPECT_FALSE(kbtest::Exists(dir / "late.log"));

    // Level 4 admits info at 4 and holds back trace at 5.
    EXPECT_EQ(setLevel("LATE", 4), 0);
    log("TRACEWELL_LogInfo")("LATE", "Main.cpp", 12, "value %d\n", 5);
    log("TRACEWELL_LogTrace")("LATE", "Main.cpp", 13, "too verbose\n");
    std::string text = kbtest::ReadFile(dir / "late.log");
    EXPECT_NE(text.find("info  LATE Main.cpp:12] tid:"), std::string::npos) << text;
    EXPECT_NE(text.find("value 5\n"), std::string::npos);
    EXPECT_EQ(text.find("too verbose"), std::string::npos);
}

TEST_F(TracewellApi, ReelkitProbeFiltersByPort) {
    // The test does not make the logs folder, so reading the file later also shows that the
    // library created it.
    ASSERT_EQ(setOptions("REELKIT", Options{(dir / "logs/reelkit").c_str(), 64}), 0);
    setLevel("REELKIT", 6);
    // With port 554 set, the line containing Port:554 is written and the one with 555 is not. The
    // null-module call with -1 then lifts the filter, and the line with no port gets through.
    setPort("REELKIT", 554);
    auto debug = log("TRACEWELL_LogDebug");
    debug("REELKIT", "rtsp.c", 1, "session Port:554 play\n");
    debug("REELKIT", "rtsp.c", 2, "session Port:555 play\n");
    setPort(nullptr, -1);
    debug("REELKIT", "rtsp.c", 3, "no port here\n");
    std::string text = kbtest::ReadFile(dir / "logs/reelkit.log");
    EXPECT_NE(text.find("Port:554"), std::string::npos);
    EXPECT_EQ(text.find("Port:555"), std::string::npos);
    EXPECT_NE(text.find("no port here"), std::string::npos);
    EXPECT_EQ(setOptions("BLOCKED", Options{"/proc/self/nope/x", 4}), 0)
        << "an unmakeable path still answers 0";
}

TEST_F(TracewellApi, UnloadingWhileThePassRunsIsClean) {
    // The watcher's first pass starts right at load; unloading at once, again
    // and again, meets it at every point of that pass.
    kbtest::WriteFile(dir / "PlayConfig.ini", "loglevel=6 printlogport=-1\n");
    // SetUp has already loaded the library, so Open does nothing in round 0; later rounds load the
    // same copy again, now with PlayConfig.ini beside it.
    for (int round = 0; round < 40; ++round) {
        lib->Open();
        ASSERT_TRUE(lib->ok());
        // Looked up in each round because a reload may place the library at another address.
        auto opts = lib->fn<SetOptionsFn>("TRACEWELL_SetPrintOptions");
        auto level = lib->fn<SetIntFn>("TRACEWELL_SetLogLevel");
        auto info = lib->fn<LogFn>("TRACEWELL_LogInfo");
        // One file per round, so a lost message can be traced to the unload that lost it.
        opts("UNLOAD", Options{(dir / ("unload" + std::to_string(round))).c_str(), 4});
        level("UNLOAD", 4);
        info("UNLOAD", "f.cpp", round, "round %d\n", round);
        // Rounds 1, 5 and so on up to 37 wait 100 to 3700 microseconds before unloading; the
        // others unload at once, which varies where the watcher is met.
        if (round % 4 == 1) std::this_thread::sleep_for(std::chrono::microseconds(100 * round));
        lib->Close();
    }
    // Read only after the last unload: each line must have reached its file although the library
    // is gone.
    for (int round = 0; round < 40; ++round) {
        std::string text = kbtest::ReadFile(dir / ("unload" + std::to_string(round) + ".log"));
        EXPECT_NE(text.find("round " + std::to_string(round) + "\n"), std::string::npos) << round;
    }
}

}  // namespace
