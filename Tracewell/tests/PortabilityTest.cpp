/*
 * Pins down the behaviour of the platform wrappers for modules, threads, files, text conversion
 * and events, including their answers to null, closed or repeated use. Each test drives one
 * wrapper through its life in order, such as create, wait and wait again, and checks the return
 * value at each stage. Results follow mixed conventions: the event and thread waits return 0 or
 * -1, while most file calls return a truth value.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <thread>

#include "SFEvent.h"
#include "SFFile.h"
#include "SFStreamConvert.h"
#include "SFSystem.h"
#include "SFThread.h"
#include "kbtest/TempDir.h"

using namespace Tracewell;
using kbtest::TempDir;

namespace {

TEST(Portability, ModulePathEndsWithSeparatorAndLoadingRefusesOtherSuffixes) {
    char buf[1024];
    CSFSystem::GetModulePath(nullptr, buf, sizeof buf);
    ASSERT_GT(strlen(buf), 0u);
    EXPECT_EQ(buf[strlen(buf) - 1], '/');
    // Four bytes are too few for a usual module path; the result must still be terminated inside
    // the buffer.
    char tiny[4];
    CSFSystem::GetModulePath(nullptr, tiny, sizeof tiny);
    EXPECT_LT(strlen(tiny), sizeof tiny);

    EXPECT_EQ(CSFSystem::SFLoadLibrary("libTracewell.dylib"), nullptr);
    EXPECT_EQ(CSFSystem::SFLoadLibrary(nullptr), nullptr);
    EXPECT_EQ(CSFSystem::DuplicateString("abc", 0), nullptr);
    // The copy is limited to three characters and belongs to the caller, who frees it with
    // delete[].
    char* dup = CSFSystem::DuplicateString("abcdef", 3);
    EXPECT_STREQ(dup, "abc");
    delete[] dup;
    EXPECT_EQ(CSFSystem::GetCPUCount(1), 1);
    __SF_FILE_TIME ft{};
    CSFSystem::GetFILETIME(&ft);
    EXPECT_NE(ft.dwHighDateTime, 0u);
}

void* CountUp(void* arg) {
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
    return nullptr;
}

TEST(Portability, SecondCreateThreadStartsNothing) {
    std::atomic<int> runs{0};
    CSFThread thread;
    void* id = nullptr;
    ASSERT_TRUE(thread.CreateThread(0, &CountUp, &runs, 0, &id, "t"));
    // CountUp may have returned by now, so this holds only if a thread counts as running until it
    // has been waited for.
    EXPECT_TRUE(thread.IsRunning());
    // The repeated call reports success yet starts nothing, which the count of 1 below confirms.
    EXPECT_TRUE(thread.CreateThread(0, &CountUp, &runs, 0, nullptr, "t"));
    EXPECT_EQ(thread.WaitThreadExit(0), 0);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(thread.IsRunning());
    // The first wait used up the thread, so a second wait and a terminate both report failure.
    EXPECT_EQ(thread.WaitThreadExit(0), -1);
    EXPECT_FALSE(thread.TerminateThread(0));
}

TEST(Portability, DirectoryCallsTakeAnyNameLiterallyAndNeverFollowLinks) {
    TempDir dir;
    // Names that a shell would treat as syntax.
    std::string odd = dir / "we\"ird $(touch pwned) ;x'";
    ASSERT_TRUE(CSFFile::SFCreateDirectory(&odd[0]));
    EXPECT_TRUE(kbtest::Exists(odd));
    // A file of this name, here or in the working directory, would mean that a shell had run the
    // text inside the directory name.
    EXPECT_FALSE(kbtest::Exists(dir / "pwned"));
    EXPECT_FALSE(kbtest::Exists("pwned"));

    std::string keep = dir / "keep";
    ASSERT_TRUE(CSFFile::SFCreateDirectory(&keep[0]));
    kbtest::WriteFile(keep + "/precious", "data");
    kbtest::WriteFile(odd + "/inner", "x");
    // The doomed directory holds a link to keep. Destroying it must remove the link itself and
    // leave the file behind it alone.
    ASSERT_EQ(symlink(keep.c_str(), (odd + "/link").c_str()), 0);
    ASSERT_TRUE(CSFFile::DestroyDirectory(&odd[0]));
    EXPECT_FALSE(kbtest::Exists(odd));
    EXPECT_EQ(kbtest::ReadFile(keep + "/precious"), "data");

    // Each part is within the usual 255-byte limit for one name, but the whole path exceeds 400
    // characters, so a short fixed path buffer would not do.
    std::string longName = dir / (std::string(200, 'a') + "/" + std::string(200, 'b') + "/");
    EXPECT_TRUE(CDirectoryHelper::CreateAllDirectory(longName.c_str()));
    EXPECT_TRUE(kbtest::Exists(longName));
    std::string file = keep + "/precious";
    EXPECT_TRUE(CSFFile::SFDeleteFile(&file[0]));
    EXPECT_FALSE(CSFFile::SFDeleteFile(&file[0]));
    EXPECT_FALSE(CDirectoryHelper::CreateAllDirectory(nullptr));
}

TEST(Portability, FileReadWriteSeekAndSize) {
    TempDir dir;
    std::string path = dir / "f.bin";
    CSFFile f;
    // No file is open yet, so a true status here does not mean that there is one.
    EXPECT_TRUE(f.GetFileStatus());
    ASSERT_TRUE(f.SFCreateFile(&path[0], CSFFile::kGenericWrite, 0, 0, 0));
    unsigned char data[] = "0123456789";
    EXPECT_EQ(f.WriteFile(data, 10), 10u);
    f.CloseFile();
    ASSERT_TRUE(f.SFCreateFile(&path[0], CSFFile::kGenericRead, 0, 0, 0));
    unsigned long long size = 0;
    ASSERT_TRUE(f.SFGetFileSize(nullptr, &size));
    EXPECT_EQ(size, 10u);
    // Origin 2 counts back from the end by a positive distance: 10 - 3 = 7, so the next read
    // starts at the digit 7.
    ASSERT_TRUE(f.SeekFile(3, 2));
    unsigned char back[4] = {0};
    EXPECT_EQ(f.ReadFile(back, 3), 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(back), "789");
    unsigned long long freeBytes = 0;
    EXPECT_TRUE(CSFFile::SFGetDiskFreeSpace(&path[0], freeBytes));
}

TEST(Portability, TextConversionRoundTripsWithoutTouchingTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    std::string before = setlocale(LC_ALL, nullptr);
    const char* narrow = "通道 7 \xF0\x9F\x8E\xA5 ok";
    CSFStreamConvert conv(narrow, 0);
    std::wstring wide = conv;
    EXPECT_EQ(wide, L"通道 7 \U0001F3A5 ok");
    CSFStreamConvert back(wide.c_str(), 0);
    EXPECT_STREQ(back.c_str(), narrow);
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);

    // The literal is split because a hex escape takes as many hex digits as follow, and b is one
    // of them.
    CSFStreamConvert bad(
        "a\xFF"
        "b",
        0);
    EXPECT_EQ(std::wstring(bad), L"a\uFFFDb");
    CSFStreamConvert none;
    EXPECT_EQ(none.c_str(), nullptr);
    // c_str gives null here, which std::string must not be built from, so the conversion has to
    // handle the empty object itself.
    EXPECT_EQ(std::string(none), "");
}

TEST(Portability, EventsAutoAndManualReset) {
    CSFEvent uncreated;
    EXPECT_EQ(uncreated.WaitForEvent(0), -1);

    CSFEvent autoEvent;
    // The first argument is the initial state and the second selects manual reset: this event
    // starts set and is cleared by the wait that takes it.
    ASSERT_TRUE(autoEvent.SFCreateEvent(1, 0));
    EXPECT_EQ(autoEvent.WaitForEvent(0), 0);
    EXPECT_EQ(autoEvent.WaitForEvent(0), -1) << "an auto-reset event is taken by one wait";
    EXPECT_EQ(autoEvent.WaitForEvent(10), -1);
    // The order of set and wait does not matter, since an event set early stays set until a wait
    // takes it.
    std::thread setter([&] { autoEvent.SetEvent(); });
    EXPECT_EQ(autoEvent.WaitForEvent(CSFEvent::kInfinite), 0);
    setter.join();

    CSFEvent manual;
    ASSERT_TRUE(manual.SFCreateEvent(0, 1));
    manual.SetEvent();
    EXPECT_EQ(manual.WaitForEvent(0), 0);
    EXPECT_EQ(manual.WaitForEvent(0), 0) << "a manual-reset event stays set";
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitForEvent(0), -1);
    manual.CloseEvent();
    EXPECT_EQ(manual.WaitForEvent(0), -1);
}

}  // namespace
