/*
 * Checks a print log from the text of a single line up to several threads and writers sharing one
 * file. A test gives the log a module, a path prefix and a size limit, raises the level, prints,
 * and then reads the files back: the current one is the prefix plus ".log", and a backup adds "_",
 * a date and a number. A call must pass the level and the port filter before the log touches the
 * disk. The file is then opened or rolled over as needed, and the line goes into whichever file is
 * current afterwards. Where the date or the order of backups matters, the tests replace the clock
 * or the file times instead of waiting.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <thread>
#include <vector>

#include "PrintLog.h"
#include "kbtest/TempDir.h"

using kbtest::TempDir;
using Tracewell::CPrintLog;

namespace {

// Packs the arguments into the va_list that printValist expects. Unlike the level and the text, a
// null module or file is also allowed and prints as nothing.
int Print(CPrintLog& log, int level, const char* module, const char* file, int line, const char* format,
          ...) {
    va_list args;
    va_start(args, format);
    int rc = log.printValist(level, file, line, "Unknown", module, "Unknown", format, args);
    va_end(args);
    return rc;
}

// Sets the level as well, because a new log is at level 0 and would write nothing. The size is in
// KB: 0 keeps the present limit, and a negative value replaces the limit with a daily roll-over.
void Configure(CPrintLog& log, const char* module, const std::string& prefix, int sizeKb, int level = 6) {
    log.setPrintOptions(module, Tracewell_LogPrintOptions{prefix.c_str(), sizeKb});
    log.setLogLevel(level);
}

// Gives the local date in the form used in backup names. The default argument is evaluated at each
// call, so it means the time of that call.
std::string Today(std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) {
    time_t t = std::chrono::system_clock::to_time_t(when);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[16];
    strftime(buf, sizeof buf, "%Y-%m-%d", &tmv);
    return buf;
}

TEST(PrintLogFormat, LineCarriesDateTimeLevelModuleBaseNameLineAndThread) {
    TempDir dir;
    CPrintLog log;
    Configure(log, "PLAYER", dir / "play", 1024);
    Print(log, 4, "PLAYER", "/src/deep/Player.cpp", 42, "opened %s at %d\n", "cam", 7);
    // The file name is cut at a backslash as well as at a slash, so only Win.cpp remains.
    Print(log, 3, "PLAYER", "C:\\src\\Win.cpp", 9, "warned\n");
    Print(log, 1, nullptr, nullptr, 0, "bare\n");
    std::string text = kbtest::ReadFile(dir / "play.log");
    // "[YYYY-MM-DDTHH:MM:SS:mmm info  PLAYER Player.cpp:42] tid:N, opened cam at 7\n"
    const std::string shape = "[####-##-##T##:##:##:### info  PLAYER Player.cpp:42] tid:";
    // Stops the test here if the text is too short, since the loop below indexes it up to the
    // length of the shape.
    ASSERT_GT(text.size(), shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '#') {
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(text[i]))) << i << " in " << text;
        } else {
            EXPECT_EQ(text[i], shape[i]) << i << " in " << text;
        }
    }
    size_t comma = text.find(", ", shape.size());
    ASSERT_NE(comma, std::string::npos);
    EXPECT_GT(std::stoi(text.substr(shape.size(), comma - shape.size())), 0);
    // The 19 characters run through the line's own newline to the bracket that opens the next
    // line, so nothing may be added between two lines.
    EXPECT_EQ(text.substr(comma, 19), ", opened cam at 7\n[");
    EXPECT_NE(text.find("warn  PLAYER Win.cpp:9] tid:"), std::string::npos) << text;
    EXPECT_NE(text.find("fatal  :0] tid:"), std::string::npos) << text;
    EXPECT_EQ(kbtest::CountLines(text), 3);
}

TEST(PrintLogFormat, OverlongMessageIsCutToTheLineBuffer) {
    TempDir dir;
    CPrintLog log;
    Configure(log, "M", dir / "long", 1024);
    std::string big(10000, 'x');
    Print(log, 1, "M", "f.cpp", 1, "%s", big.c_str());
    // The limit applies to the whole line, prefix included. One byte of the buffer goes to the
    // terminator, which is not written.
    EXPECT_EQ(kbtest::ReadFile(dir / "long.log").size(), static_cast<size_t>(CPrintLog::kLineBufferSize - 1));
}

TEST(PrintLogLevels, ACallIsWrittenWhenItsLevelIsAtMostTheConfiguredOne) {
    for (int configured = 0; configured <= 7; ++configured) {
        TempDir dir;
        CPrintLog log;
        Configure(log, "M", dir / "lv", 1024, configured);
        for (int level = 1; level <= 7; ++level) Print(log, level, "M", "f.cpp", level, "level %d\n", level);
        std::string text = kbtest::ReadFile(dir / "lv.log");
        for (int level = 1; level <= 7; ++level) {
            // The newline belongs to the search text, so the number has to end the line. With 3
            // configured, for example, calls 1 to 3 must be found and 4 to 7 must not.
            bool written = text.find("level " + std::to_string(level) + "\n") != std::string::npos;
            EXPECT_EQ(written, level <= configured) << "configured " << configured << " call " << level;
        }
    }
}

TEST(PrintLogLevels, NewWriterWritesNothingAndNamesAllLevels) {
    TempDir dir;
    CPrintLog log;
    log.setPrintOptions("M", Tracewell_LogPrintOptions{(dir / "n").c_str(), 4});
    Print(log, 1, "M", "f.cpp", 1, "fatal but level 0\n");
    // A refused call does not even create the file.
    EXPECT_FALSE(kbtest::Exists(dir / "n.log"));
    log.setLogLevel(7);
    const char* names[] = {"fatal", "error", "warn ", "info ", "trace", "debug", "hidden"};
    for (int level = 1; level <= 7; ++level) Print(log, level, "M", "f.cpp", level, "x\n");
    std::string text = kbtest::ReadFile(dir / "n.log");
    for (const char* name : names)
        EXPECT_NE(text.find(std::string(name) + " M f.cpp"), std::string::npos) << name;
}

struct PortCase {
    const char* module;
    int port;
    const char* message;
    bool written;
};

TEST(PrintLogPortFilter, ReelkitLinesPassOnlyForTheirPort) {
    // The last port named in a line decides, so "Port:7 then Port:8000" passes and the reverse
    // does not. The number is compared as text and in full: 08000 and 80001 both fail against
    // 8000. Port 0 is a filter like any other, while -1 switches filtering off. Modules other than
    // REELKIT are not filtered.
    const PortCase cases[] = {
        {"REELKIT", 8000, "stream Port:8000 up\n", true},
        {"REELKIT", 8000, "stream port:8000 up\n", true},
        {"REELKIT", 8000, "stream Port:8001 up\n", false},
        {"REELKIT", 8000, "no port named\n", false},
        {"REELKIT", 8000, "Port:08000\n", false},
        {"REELKIT", 8000, "Port:\n", false},
        {"REELKIT", 8000, "Port:7 then Port:8000\n", true},
        {"REELKIT", 8000, "Port:8000 then Port:7\n", false},
        {"REELKIT", 8000, "Port:80001\n", false},
        {"REELKIT", 0, "Port:0\n", true},
        {"REELKIT", -1, "no port named\n", true},
        {"OTHER", 8000, "no port named\n", true},
        {"OTHER", 8000, "Port:8001\n", true},
    };
    for (const PortCase& c : cases) {
        TempDir dir;
        CPrintLog log;
        Configure(log, c.module, dir / "p", 1024);
        log.setPrintPort(c.port);
        // Level 4 is below the configured 6, so the port alone decides whether the line is
        // written.
        Print(log, 4, c.module, "f.cpp", 1, "%s", c.message);
        bool written = kbtest::ReadFile(dir / "p.log").find(c.message) != std::string::npos;
        EXPECT_EQ(written, c.written) << c.module << " " << c.port << " " << c.message;
        if (!c.written) {
            EXPECT_FALSE(kbtest::Exists(dir / "p.log")) << "a dropped line opens no file";
        }
    }
}

TEST(PrintLogPortFilter, ModuleNameIsKeptAfterTheCallersTextIsGone) {
    TempDir dir;
    CPrintLog log;
    {
        std::string module = "REELKIT";
        log.setPrintOptions(module.c_str(), Tracewell_LogPrintOptions{(dir / "k").c_str(), 1024});
        // The new text has the same length and so lands in the same buffer. A log that had kept
        // only the pointer would now see another module name and stop filtering.
        module.assign("XXXXXXX");
    }
    log.setLogLevel(6);
    log.setPrintPort(8000);
    Print(log, 4, "REELKIT", "f.cpp", 1, "Port:9\n");
    Print(log, 4, "REELKIT", "f.cpp", 1, "Port:8000\n");
    std::string text = kbtest::ReadFile(dir / "k.log");
    EXPECT_EQ(text.find("Port:9\n"), std::string::npos);
    EXPECT_NE(text.find("Port:8000\n"), std::string::npos);
}

TEST(PrintLogOptions, SizeZeroKeepsTheLimitAndNegativeRollsOverDaily) {
    TempDir dir;
    CPrintLog log;
    // The limit is held in bytes: the default is 20 KB, and the 5 set below becomes 5120.
    EXPECT_EQ(log.maxFileSize(), 20480);
    log.setPrintOptions("M", Tracewell_LogPrintOptions{(dir / "a").c_str(), 0});
    EXPECT_EQ(log.maxFileSize(), 20480);
    log.setPrintOptions("M", Tracewell_LogPrintOptions{(dir / "a").c_str(), 5});
    EXPECT_EQ(log.maxFileSize(), 5 * 1024);
    log.setPrintOptions("M", Tracewell_LogPrintOptions{nullptr, 9});
    EXPECT_EQ(log.maxFileSize(), 5 * 1024) << "a null path changes nothing but the module";
    // 3,000,000 KB is 3,072,000,000 bytes, more than the 2,147,483,647 a 32-bit int can hold.
    log.setPrintOptions("M", Tracewell_LogPrintOptions{(dir / "a").c_str(), 3000000});
    EXPECT_GT(log.maxFileSize(), 0) << "a huge size does not wrap around";
    log.setPrintOptions("M", Tracewell_LogPrintOptions{(dir / "a").c_str(), -1});
    EXPECT_EQ(log.maxFileSize(), 0);
}

TEST(PrintLogOptions, DirectoriesOfThePrefixAreMadeAndAnImpossiblePrefixWritesNowhere) {
    TempDir dir;
    CPrintLog log;
    Configure(log, "M", dir / "a/b/c/log", 16);
    Print(log, 1, "M", "f.cpp", 1, "deep\n");
    EXPECT_NE(kbtest::ReadFile(dir / "a/b/c/log.log").find("deep"), std::string::npos);

    // A regular file stands where the prefix needs a directory, so the path cannot be made. The
    // prefix is then left empty, and a print reports 0 although its line goes nowhere.
    kbtest::WriteFile(dir / "plainfile", "x");
    CPrintLog blocked;
    Configure(blocked, "M", dir / "plainfile/sub/log", 16);
    EXPECT_EQ(blocked.filePrefix(), "");
    EXPECT_EQ(Print(blocked, 1, "M", "f.cpp", 1, "lost\n"), 0);
    EXPECT_FALSE(kbtest::Exists(dir / "plainfile/sub"));
}

// Dates every backup so that the oldest is known even within one second.
void AgeBackups(const std::string& dir, const std::vector<std::string>& before, time_t stamp) {
    // Only names that are new since the last look get the stamp. A backup that reuses an earlier
    // number keeps its real, recent time and therefore counts as newer than the stamped ones.
    for (const std::string& name : kbtest::List(dir, "r.log_")) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
        utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0);
    }
}

TEST(PrintLogRollOver, SizeRollOverKeepsFiveDatedBackupsReusingTheOldestNumber) {
    TempDir dir;
    CPrintLog log;
    // With a prefix of some 50 characters, a line takes about 355 bytes. Three lines pass the
    // limit of 1024, the fourth call rolls the file over, and the seventh roll-over comes at about
    // the 22nd of the 60 calls.
    Configure(log, "M", dir / "r", 1);
    std::string line(300, 'a');
    const std::string today = Today();
    // The stamps lie in early 1970 and grow by one second at each roll-over, so they give the
    // backups a definite order well before the present.
    time_t stamp = 1000000;
    std::vector<std::string> seen;
    size_t previousSize = 0;
    int rollOvers = 0;
    for (int i = 0; i < 60 && rollOvers < 7; ++i) {
        Print(log, 1, "M", "f.cpp", i, "%s %d\n", line.c_str(), i);
        size_t size = kbtest::ReadFile(dir / "r.log").size();
        // The current file shrinks only when it has been replaced, which is how a roll-over is
        // noticed from outside.
        if (size < previousSize) {
            AgeBackups(dir.path(), seen, stamp++);
            ++rollOvers;
            seen = kbtest::List(dir.path(), "r.log_");
            if (rollOvers == 1) {
                EXPECT_EQ(seen, std::vector<std::string>{"r.log_" + today + "_0"});
                EXPECT_EQ(kbtest::CountLines(kbtest::ReadFile(dir / "r.log")), 1)
                    << "the line that found the file full opens the new one";
                EXPECT_GT(kbtest::ReadFile(dir / ("r.log_" + today + "_0")).size(), 1024u);
            }
        }
        previousSize = size;
    }
    ASSERT_EQ(rollOvers, 7);
    std::vector<std::string> expected;
    for (int n = 0; n < 5; ++n) expected.push_back("r.log_" + today + "_" + std::to_string(n));
    EXPECT_EQ(seen, expected) << "five backups; the sixth and seventh took the numbers of the oldest";
    // The oldest backups (numbers 0 and 1) were replaced, so their content is
    // now newer than that of number 2.
    struct stat s0, s2;
    // Number 0 was taken again by the sixth roll-over and kept its real time, while number 2 still
    // carries its stamp of 1000002.
    ASSERT_EQ(stat((dir / ("r.log_" + today + "_0")).c_str(), &s0), 0);
    ASSERT_EQ(stat((dir / ("r.log_" + today + "_2")).c_str(), &s2), 0);
    EXPECT_GT(s0.st_mtime, s2.st_mtime);
}

TEST(PrintLogRollOver, LogLeftByAnEarlierRunBecomesABackupWhenTheFirstLineOpensTheFile) {
    TempDir dir;
    kbtest::WriteFile(dir / "r.log", "earlier run\n");
    CPrintLog log;
    // The limit is 1 MB, so the old text is moved aside because the log opens the file, not
    // because the file is full.
    Configure(log, "M", dir / "r", 1024);
    EXPECT_TRUE(kbtest::Exists(dir / "r.log")) << "nothing happens before the first line";
    Print(log, 1, "M", "f.cpp", 1, "this run\n");
    EXPECT_EQ(kbtest::ReadFile(dir / ("r.log_" + Today() + "_0")), "earlier run\n");
    EXPECT_EQ(kbtest::ReadFile(dir / "r.log").find("earlier"), std::string::npos);
}

TEST(PrintLogRollOver, BackupNameInUseIsNeverOverwritten) {
    TempDir dir;
    const std::string today = Today();
    // Backup 0 was removed by hand: one backup is counted, so number 1 is
    // next, and that name is taken.
    kbtest::WriteFile(dir / ("r.log_" + today + "_1"), "keep me\n");
    CPrintLog log;
    Configure(log, "M", dir / "r", 1);
    // 1100 characters put the file over 1024 bytes with its first line, so the second line rolls
    // it over. Number 1 is tried, found taken and passed over for 2.
    std::string line(1100, 'b');
    Print(log, 1, "M", "f.cpp", 1, "%s\n", line.c_str());
    Print(log, 1, "M", "f.cpp", 2, "next\n");
    EXPECT_EQ(kbtest::ReadFile(dir / ("r.log_" + today + "_1")), "keep me\n");
    EXPECT_TRUE(kbtest::Exists(dir / ("r.log_" + today + "_2")));
}

// FakeNow is a plain function without state of its own, so the time it returns, in seconds, is
// kept here.
std::atomic<long long> g_fakeNow{0};
std::chrono::system_clock::time_point FakeNow() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(g_fakeNow.load()));
}

TEST(PrintLogRollOver, DailyFileRollsOverOnANewDayNamedWithTheNewDate) {
    TempDir dir;
    CPrintLog log;
    struct tm noon = {};
    // mktime counts years from 1900 and months from 0, so this is noon on 1 March 2026. An hour's
    // clock change cannot move a noon into another date when whole days of 86400 seconds are
    // added.
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 2;
    noon.tm_mday = 1;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const long long start = mktime(&noon);
    g_fakeNow = start;
    // The clock has to be in place before the first line, or the file would be opened under the
    // real date.
    log.setClock(&FakeNow);
    Configure(log, "M", dir / "r", -1);
    std::string big(3000, 'd');
    time_t stamp = 1000000;
    std::vector<std::string> seen;
    for (int day = 0; day < 8; ++day) {
        g_fakeNow = start + day * 86400LL;
        // Two lines a day, the first over 3000 bytes, show that size plays no part. Eight days
        // give seven roll-overs, of which five backups remain.
        Print(log, 1, "M", "f.cpp", day, "day %d %s\n", day, big.c_str());
        Print(log, 1, "M", "f.cpp", day, "day %d again\n", day);
        AgeBackups(dir.path(), seen, stamp++);
        seen = kbtest::List(dir.path(), "r.log_");
        if (day == 1) {
            // The backup holds the lines of day 0 but is named after day 1, the day on which it
            // was made.
            auto second = std::chrono::system_clock::time_point(std::chrono::seconds(start + 86400));
            EXPECT_EQ(seen, std::vector<std::string>{"r.log_" + Today(second) + "_0"});
        }
    }
    EXPECT_EQ(seen.size(), 5u);
    std::string current = kbtest::ReadFile(dir / "r.log");
    EXPECT_EQ(kbtest::CountLines(current), 2) << "no size limit within a day";
    EXPECT_NE(current.find("day 7 again"), std::string::npos);
}

// A clock that moves on by a millisecond at every reading, so that every line
// falls in a millisecond of its own.
std::atomic<long long> g_tickMillis{0};
std::chrono::system_clock::time_point TickingNow() {
    // The increment is atomic, so two logs that share this clock do not get the same reading.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(++g_tickMillis));
}

TEST(PrintLogRollOver, BytesOfAnotherWriterCountTowardsTheLimit) {
    TempDir dir;
    g_tickMillis = 1700000000000LL;
    CPrintLog log;
    log.setClock(&TickingNow);
    Configure(log, "M", dir / "r", 1);
    Print(log, 1, "M", "f.cpp", 1, "first %s\n", std::string(200, 'a').c_str());
    // Another process appends to the same file.
    kbtest::AppendFile(dir / "r.log", std::string(900, 'x') + "\n");
    Print(log, 1, "M", "f.cpp", 2, "second\n");
    const std::vector<std::string> backups = kbtest::List(dir.path(), "r.log_");
    ASSERT_EQ(backups.size(), 1u) << "the file is over the limit with the other writer's bytes";
    EXPECT_NE(kbtest::ReadFile(dir / backups[0]).find("xxx\n"), std::string::npos);
    const std::string current = kbtest::ReadFile(dir / "r.log");
    EXPECT_EQ(kbtest::CountLines(current), 1);
    EXPECT_NE(current.find("second"), std::string::npos);
}

TEST(PrintLogRollOver, TwoWritersOfOneFileRollItOverAtTheLimitAndLoseNoLine) {
    TempDir dir;
    g_tickMillis = 1700000000000LL;
    // Both logs use the same prefix, and b opens the file when a has already written to it. It has
    // to join that file: setting it aside would leave a one-line backup, which the size check
    // below rejects.
    CPrintLog a, b;
    for (CPrintLog* log : {&a, &b}) {
        log->setClock(&TickingNow);
        Configure(*log, "M", dir / "r", 1);
    }
    const std::string payload(300, 'p');
    // At about 360 bytes a line, a file is full after three, so 16 lines should make five backups
    // and leave one line in the current file. More lines could push out a backup and lose its
    // text.
    constexpr int kLines = 16;
    for (int i = 0; i < kLines; ++i)
        Print(i % 2 ? b : a, 1, "M", "f.cpp", i, "line %02d %s\n", i, payload.c_str());

    std::string all = kbtest::ReadFile(dir / "r.log");
    const std::vector<std::string> backups = kbtest::List(dir.path(), "r.log_");
    ASSERT_GE(backups.size(), 3u);
    ASSERT_LE(backups.size(), 5u) << "no backup dropped yet";
    // The current file holds the last lines, whose two-digit line numbers make them the longest,
    // so this length serves as an upper bound for the others.
    const size_t lineSize = all.find('\n') + 1;
    for (const std::string& name : backups) {
        const std::string text = kbtest::ReadFile(dir / name);
        all += text;
        // Rolled once it was over the limit, and not later: no file is cut
        // short by the other writer, none grows beyond one line too many.
        EXPECT_GT(text.size(), 1024u) << name;
        EXPECT_LE(text.size(), 1024u + lineSize) << name;
    }
    for (int i = 0; i < kLines; ++i) {
        char tag[24];
        snprintf(tag, sizeof tag, "line %02d ", i);
        EXPECT_NE(all.find(tag), std::string::npos) << tag;
    }
    // Together with the search above, the exact count also rules out a line written twice.
    EXPECT_EQ(kbtest::CountLines(all), kLines);
}

TEST(PrintLogThreads, ConcurrentWritersAndSettingsLoseNoLine) {
    TempDir dir;
    CPrintLog log;
    // 64 MB is far more than 1600 short lines need, so no roll-over interferes with the count.
    Configure(log, "REELKIT", dir / "t", 64 * 1024);
    log.setPrintPort(-1);
    constexpr int kThreads = 4, kLines = 400;
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) {
            // The level alternates between 6 and 7 and the port stays at -1. Neither setting holds
            // back a line of level 4, so a missing line is a lost one.
            log.setLogLevel(6 + (i & 1));
            log.setPrintPort(-1);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                Print(log, 4, "REELKIT", "f.cpp", t, "thread %d line %d\n", t, i);
        });
    }
    for (auto& w : writers) w.join();
    // The writers are joined first so that the settings keep changing for as long as lines are
    // written.
    stop = true;
    changer.join();
    EXPECT_EQ(kbtest::CountLines(kbtest::ReadFile(dir / "t.log")), kThreads * kLines);
}

TEST(PrintLogThreads, LinesOfManyThreadsStayWholeAcrossRollOvers) {
    TempDir dir;
    CPrintLog log;
    // 1600 lines of about 75 bytes make some 120,000 bytes. Against 32,768 per file that is three
    // roll-overs, well within the five backups that are kept.
    Configure(log, "M", dir / "c", 32);
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                Print(log, 4, "M", "f.cpp", t, "thread %d line %03d end\n", t, i);
        });
    }
    for (auto& w : writers) w.join();
    const std::vector<std::string> backups = kbtest::List(dir.path(), "c.log_");
    ASSERT_GE(backups.size(), 2u);
    ASSERT_LE(backups.size(), 5u) << "no backup dropped yet";
    std::string all = kbtest::ReadFile(dir / "c.log");
    for (const std::string& name : backups) {
        std::string text = kbtest::ReadFile(dir / name);
        // The allowance is 100 bytes per thread, somewhat more than one line.
        EXPECT_LE(text.size(), 32u * 1024 + kThreads * 100)
            << "rolled over by at most a line per thread late";
        all += text;
    }
    EXPECT_EQ(kbtest::CountLines(all), kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            char tail[48];
            // The text starts with the comma that ends the prefix and stops at the newline, so a
            // message broken up by another thread would not match.
            snprintf(tail, sizeof tail, ", thread %d line %03d end\n", t, i);
            ASSERT_NE(all.find(tail), std::string::npos) << tail;
        }
    }
}

}  // namespace
