// The site file as the SDK reads it: files it refuses, with the reason in the
// log, and what it makes of files that are odd but taken (keys in any order
// or given twice, values of another type, names beyond ASCII, numbers at
// the limits of their types, and the forms beyond strict JSON that the site
// reader has always taken).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "kbl/DPrintLog.h"
#include "kbtest/TempDir.h"

using namespace Quelt;

namespace {

const char kLenientLine[] = "read by the lenient reader";

// Loads the text as the site file; the log lines written meanwhile in log.
bool LoadText(const kbtest::TempDir& dir, const std::string& text, std::string& path, std::string& log) {
    path = dir / "site.json";
    const std::string logPath = dir / "debug.log";
    if (!kbtest::WriteFile(path, text) || !kbl::DPrintLog::instance()->SetLogFile(logPath)) return false;
    const bool loaded = Testing::LoadSite(path);
    kbl::DPrintLog::instance()->CloseLogFile();
    log = kbtest::ReadFile(logPath);
    return loaded;
}

Sim::Device DeviceOf(int64_t id) {
    Sim::Device device;
    EXPECT_TRUE(Sim::GetDevice(id, device)) << id;
    return device;
}

Sim::Unit UnitOf(int64_t id) {
    Sim::Unit unit;
    EXPECT_TRUE(Sim::GetUnit(id, unit)) << id;
    return unit;
}

struct Refused {
    const char* name;
    std::string text;
    const char* reason;  // Qt's words for it
};

std::string Nested(int levels) {
    return "{\"x\":" + std::string(static_cast<size_t>(levels - 1), '[') +
           std::string(static_cast<size_t>(levels - 1), ']') + "}";
}

const Refused kRefused[] = {
    {"CutInAName", R"({"devices":[{"id":1,"name":"Rec)", "unterminated string"},
    {"CutAfterANumber", R"({"devices":[{"id":1,"name":"Recorder-1"},{"id":2)",
     "invalid termination by number"},
    {"AZeroByteAfterTheEnd", std::string("{\"devices\":[]}\0", 15), "garbage at the end of the document"},
    {"ASecondObjectAfterTheEnd", R"({"devices":[]} {"devices":[]})", "garbage at the end of the document"},
    {"ABrokenUtf8Sequence", "{\"devices\":[{\"id\":1,\"name\":\"Rec\xC3(order\"}]}", "invalid UTF8 string"},
    {"ANumberBelowADouble", R"({"devices":[{"id":1,"streams":1e-400}]})", "illegal number"},
    {"ANumberBeyondADouble", R"({"devices":[{"id":1e400}]})", "illegal number"},
    {"NestingDeeperThan1024", Nested(1025), "too deeply nested document"},
    {"AListAtTheRoot", R"([{"id":1}])", "no error occurred"},
    {"AnEmptyFile", "", "illegal value"},
    {"AMissingComma", R"({"devices":[{"id":1} {"id":2}]})", "missing value separator"},
    {"ACommaBeforeTheEnd", R"({"devices":[{"id":1},]})", "object is missing after a comma"},
    {"ALeadingZero", R"({"devices":[{"id":01}]})", "unterminated object"},
};

class RefusedSiteFile : public ::testing::TestWithParam<Refused> {};

}  // namespace

// A refused file leaves the site empty and says why, in the reader's words.
TEST_P(RefusedSiteFile, LeavesTheSiteEmptyAndLogsWhy) {
    const Refused& c = GetParam();
    kbtest::TempDir dir("keystone-site-file");
    std::string path, log;
    EXPECT_FALSE(LoadText(dir, c.text, path, log));
    EXPECT_FALSE(Sim::IsLoaded());
    EXPECT_TRUE(Sim::Devices().empty());
    EXPECT_NE(log.find("site file " + path + " is malformed: " + c.reason + "\n"), std::string::npos) << log;
    ShutdownQUELT();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSiteFile, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

namespace {

struct Taken {
    const char* name;
    std::string text;
    bool lenient;  // beyond strict JSON: read by the lenient reader
    std::function<void()> check;
};

const Taken kTaken[] = {
    {"EveryKeyMissing", R"({"devices":[{"id":3}]})", false,
     [] {
         const Sim::Device d = DeviceOf(3);
         EXPECT_EQ(d.version, "V1.0.0");
         EXPECT_EQ(d.streams, 1);
         EXPECT_TRUE(d.online);
         EXPECT_TRUE(d.doorStationView);
         EXPECT_FALSE(d.gate);
         EXPECT_EQ(d.type, 0);
         EXPECT_EQ(d.ip, "");
         EXPECT_EQ(d.port, 0);
         EXPECT_EQ(d.loginUser, "");
         EXPECT_TRUE(d.units.empty());
         const Testing::Timing t = Testing::GetTiming();
         EXPECT_EQ(t.replyDelayMs, 50);
         EXPECT_EQ(t.offlineTimeoutMs, 3000);
         EXPECT_EQ(t.rebootMs, 10000);
         EXPECT_EQ(t.upgradeStepMs, 200);
         EXPECT_EQ(Sim::LoggedInUser(), -1);
         EXPECT_TRUE(Sim::ClientUsers().empty());
         EXPECT_TRUE(Sim::Persons().empty());
         EXPECT_TRUE(Sim::Solutions().empty());
     }},
    {"KeysInAnyOrder",
     R"({"devices":[{"units":[{"readers":{"entry":"In"},"name":"Door","type":6,"id":71},{"id":72,"type":1}],
        "login":{"password":"p2","user":"u2"},"accounts":[{"password":"p1","name":"u1"}],"id":7,
        "address":"10.1.2.3:8000"}],"client":{"users":[{"menuRights":"0x10","id":4}],"user":4},
        "timing":{"upgradeStepMs":7,"replyDelayMs":8}})",
     false,
     [] {
         const Sim::Device d = DeviceOf(7);
         EXPECT_EQ(d.loginUser, "u2");
         EXPECT_EQ(d.loginPassword, "p2");
         EXPECT_EQ(d.ip, "10.1.2.3");
         EXPECT_EQ(d.port, 8000);
         EXPECT_EQ(UnitOf(71).deviceId, 7);
         EXPECT_EQ(UnitOf(72).deviceId, 7);
         Sim::DoorReaders readers;
         ASSERT_TRUE(Sim::GetDoorReaders(71, readers));
         EXPECT_EQ(readers.doorId, 71);
         EXPECT_EQ(readers.entry, "In");
         EXPECT_EQ(Sim::LoggedInUser(), 4);
         ASSERT_EQ(Sim::ClientUsers().size(), 1u);
         EXPECT_EQ(Sim::ClientUsers()[0].menuRights, 0x10u);
         EXPECT_EQ(Testing::GetTiming().upgradeStepMs, 7);
         EXPECT_EQ(Testing::GetTiming().replyDelayMs, 8);
     }},
    {"AKeyGivenTwiceCountsWithItsLastValue",
     R"({"timing":{"replyDelayMs":8,"rebootSeconds":2},"timing":{"offlineTimeoutMs":9},
        "devices":[{"id":1,"name":"First","units":[{"id":11},{"id":12}],"name":"Second","units":[{"id":13}]},
                   {"id":2,"units":[{"id":21,"type":6,"readers":{"entry":"In"}}],"units":5},
                   {"id":3,"units":[{"id":31,"type":6,"readers":{"entry":"In"},"readers":{}}],
                    "login":{"user":"u"},"login":{},"accounts":[{"name":"a","password":"b"}]}]})",
     false,
     [] {
         const Sim::Device first = DeviceOf(1);
         EXPECT_EQ(first.name, "Second");
         ASSERT_EQ(first.units.size(), 1u);
         EXPECT_EQ(first.units[0].id, 13);
         Sim::Unit unit;
         EXPECT_FALSE(Sim::GetUnit(11, unit));
         EXPECT_TRUE(DeviceOf(2).units.empty());
         Sim::DoorReaders readers;
         EXPECT_FALSE(Sim::GetDoorReaders(21, readers));
         EXPECT_FALSE(Sim::GetDoorReaders(31, readers));
         EXPECT_EQ(DeviceOf(3).loginUser, "a");
         const Testing::Timing t = Testing::GetTiming();
         EXPECT_EQ(t.replyDelayMs, 50);
         EXPECT_EQ(t.offlineTimeoutMs, 9);
         EXPECT_EQ(t.rebootMs, 10000);
     }},
    {"ValuesOfAnotherTypeCountAsMissing",
     R"({"client":[1],"devices":[{"id":1,"name":null,"type":"2","online":"no","version":2,"streams":1.5,
        "timeZone":13.0,"accounts":{"name":"a"},"units":{"id":5},"address":17,"gate":1,
        "login":["u"]},{"id":"7"}]})",
     false,
     [] {
         const Sim::Device d = DeviceOf(1);
         EXPECT_EQ(d.name, "");
         EXPECT_EQ(d.type, 0);
         EXPECT_TRUE(d.online);
         EXPECT_EQ(d.version, "V1.0.0");
         EXPECT_EQ(d.streams, 1);
         EXPECT_TRUE(d.units.empty());
         EXPECT_EQ(d.ip, "");
         EXPECT_FALSE(d.gate);
         EXPECT_EQ(d.loginUser, "");
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{0, 1}));
         EXPECT_EQ(Sim::LoggedInUser(), -1);
     }},
    {"ListElementsThatAreNoObjectsAreRecordsWithTheirDefaults",
     R"({"solutions":[3,"4",5.5,[6],7],"persons":[1,{"id":2,"name":"P"}],
        "devices":[7,{"id":2,"units":[1,{"id":5,"type":6,"readers":{"users":[1,"2",null,[3],4.5,-6]}}]}]})",
     false,
     [] {
         EXPECT_EQ(Sim::Solutions(), (std::vector<int>{3, 0, 7}));
         ASSERT_EQ(Sim::Persons().size(), 2u);
         EXPECT_EQ(Sim::Persons()[0].id, 0);
         EXPECT_EQ(Sim::Persons()[1].name, "P");
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{0, 2}));
         EXPECT_EQ(DeviceOf(0).version, "V1.0.0");
         const Sim::Device d = DeviceOf(2);
         ASSERT_EQ(d.units.size(), 2u);
         EXPECT_EQ(d.units[0].id, 0);
         EXPECT_EQ(d.units[0].deviceId, 2);
         Sim::DoorReaders readers;
         ASSERT_TRUE(Sim::GetDoorReaders(5, readers));
         EXPECT_EQ(readers.users, (std::vector<int>{1, 0, 0, 0, 0, -6}));
     }},
    {"NamesBeyondAscii",
     "{\"devices\":[{\"id\":1,\"name\":\"Kamera S\xC3\xBC"
     "d\",\"units\":["
     "{\"id\":11,\"name\":\"\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA\"},"
     "{\"id\":12,\"name\":\"\\u6444\\u50cf\\u673a\"},{\"id\":13,\"name\":\"\\ud83d\\ude00 "
     "\xF0\x9F\x98\x80\"},"
     "{\"id\":14,\"name\":\"a\\u0000b\\/\\\"\"},"
     "{\"id\":16,\"name\":\"x\xEF\xBB\xBF\"}]}]}",
     false,
     [] {
         EXPECT_EQ(DeviceOf(1).name,
                   "Kamera S\xC3\xBC"
                   "d");
         EXPECT_EQ(UnitOf(11).name, "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA");
         EXPECT_EQ(UnitOf(12).name, "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA");
         EXPECT_EQ(UnitOf(13).name, "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80");
         EXPECT_EQ(UnitOf(14).name, std::string("a\0b/\"", 5));
         EXPECT_EQ(UnitOf(16).name, "x\xEF\xBB\xBF");
     }},
    {"NumbersAtTheLimitsOfTheirTypes",
     R"({"timing":{"replyDelayMs":1e2,"offlineTimeoutMs":2147483647,"upgradeStepMs":2147483648},
        "client":{"user":-2147483648,"users":[{"id":1,"menuRights":"0xFFFFFFFFFFFFFFFF"},
                                             {"id":2,"menuRights":4294967296},{"id":3,"menuRights":"12x"}]},
        "devices":[{"id":-9223372036854775808,"type":-2147483649,"units":[
          {"id":9007199254740993,"number":2147483647,"camera":9223372036854774784},
          {"id":-0,"number":-0.0}]}]})",
     false,
     [] {
         const Testing::Timing t = Testing::GetTiming();
         EXPECT_EQ(t.replyDelayMs, 100);
         EXPECT_EQ(t.offlineTimeoutMs, INT_MAX);
         EXPECT_EQ(t.upgradeStepMs, 200);
         EXPECT_EQ(Sim::LoggedInUser(), INT_MIN);
         const std::vector<Sim::ClientUser> users = Sim::ClientUsers();
         ASSERT_EQ(users.size(), 3u);
         EXPECT_EQ(users[0].menuRights, UINT64_MAX);
         EXPECT_EQ(users[1].menuRights, 4294967296u);
         EXPECT_EQ(users[2].menuRights, 0u);
         const Sim::Device d = DeviceOf(INT64_MIN);
         EXPECT_EQ(d.type, 0);
         ASSERT_EQ(d.units.size(), 2u);
         EXPECT_EQ(d.units[0].id, 9007199254740992);  // the double nearest the text
         EXPECT_EQ(d.units[0].number, INT_MAX);
         EXPECT_EQ(d.units[0].linkedCamera, 9223372036854774784);
         EXPECT_EQ(d.units[1].id, 0);
         EXPECT_EQ(d.units[1].number, 0);
     }},
    {"NestingAsDeepAsTaken", Nested(1024), false, [] { EXPECT_TRUE(Sim::Devices().empty()); }},
    {"AByteOrderMarkAtTheStart", "\xEF\xBB\xBF{\"devices\":[{\"id\":4}]}", false,
     [] { EXPECT_EQ(Sim::DeviceIds(), std::vector<int64_t>{4}); }},
    {"AKeyThatStartsWithAByteOrderMarkIsNoneOfTheSites",
     "{\"devices\":[{\"id\":4,\"\xEF\xBB\xBFname\":\"Marked\"}]}", false,
     [] { EXPECT_EQ(DeviceOf(4).name, ""); }},
    // Forms beyond strict JSON, each read as it always was.
    {"ANumberWithoutFractionDigits", R"({"devices":[{"id":4,"type":2.}]})", true,
     [] { EXPECT_EQ(DeviceOf(4).type, 2); }},
    {"ANumberWithoutIntegerDigits", R"({"devices":[{"id":4,"generation":.3e1}]})", true,
     [] { EXPECT_EQ(DeviceOf(4).generation, 3); }},
    {"AControlCharacterInAName", "{\"devices\":[{\"id\":4,\"name\":\"A\tB\x01\"}]}", true,
     [] { EXPECT_EQ(DeviceOf(4).name, "A\tB\x01"); }},
    {"AnUnknownEscape", R"({"devices":[{"id":4,"name":"a\qb"}]})", true,
     [] { EXPECT_EQ(DeviceOf(4).name, "aqb"); }},
    {"ALoneLowSurrogateEscape", R"({"devices":[{"id":4,"name":"a\udc00b"}]})", true,
     [] { EXPECT_EQ(DeviceOf(4).name, "a?b"); }},
    {"ALoneHighSurrogateEscape", R"({"devices":[{"id":4,"name":"\ud800x"}]})", true,
     [] { EXPECT_EQ(DeviceOf(4).name, "?x"); }},
    {"ANameThatStartsWithAByteOrderMark", "{\"devices\":[{\"id\":4,\"name\":\"\xEF\xBB\xBFName\"}]}", true,
     [] { EXPECT_EQ(DeviceOf(4).name, "Name"); }},
    {"ANameThatStartsWithAnEscapedByteOrderMark", R"({"devices":[{"id":4,"name":"\ufeffName"}]})", true,
     [] { EXPECT_EQ(DeviceOf(4).name, "\xEF\xBB\xBFName"); }},
    {"AMarkedKeyBesideALenientForm", "{\"devices\":[{\"id\":4,\"type\":2.,\"\xEF\xBB\xBFname\":\"Marked\"}]}",
     true,
     [] {
         EXPECT_EQ(DeviceOf(4).type, 2);
         EXPECT_EQ(DeviceOf(4).name, "");
     }},
};

class TakenSiteFile : public ::testing::TestWithParam<Taken> {};

}  // namespace

TEST_P(TakenSiteFile, GivesWhatTheFileSays) {
    const Taken& c = GetParam();
    kbtest::TempDir dir("keystone-site-file");
    std::string path, log;
    ASSERT_TRUE(LoadText(dir, c.text, path, log)) << log;
    EXPECT_EQ(log.find(kLenientLine) != std::string::npos, c.lenient) << log;
    c.check();
    ShutdownQUELT();
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenSiteFile, ::testing::ValuesIn(kTaken),
                         [](const ::testing::TestParamInfo<Taken>& info) { return info.param.name; });
