// The site file as the SDK reads it: files it refuses, with the reason in the
// log, and what it makes of files that are odd but taken (keys in any order
// or given twice, values of another type, names beyond ASCII, numbers at
// the limits of their types, and the forms beyond strict JSON that the site
// reader has always taken).
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "kbl/DPrintLog.h"
#include "kbtest/TempDir.h"

using namespace Quelt;

namespace {

// The log text that tells which of the two readers took a file. The tests search for it as a plain
// part of the log, so it must match what the reader logs word for word: with another wording, the
// checks that it is absent would pass without proving anything.
const char kLenientLine[] = "read by the lenient reader";

// Loads the text as the site file; the log lines written meanwhile in log.
bool LoadText(const kbtest::TempDir& dir, const std::string& text, std::string& path, std::string& log) {
    // The path goes back to the caller because the expected log lines quote it. The two names are
    // fixed, so a second load into the same directory uses the same files again.
    path = dir / "site.json";
    const std::string logPath = dir / "debug.log";
    // False also comes back when the site file cannot be written or the log cannot be opened, and
    // log is then left as it was. The return value alone therefore does not prove a refusal; the
    // tests of refused files look for the reason in the log as well.
    if (!kbtest::WriteFile(path, text) || !kbl::DPrintLog::instance()->SetLogFile(logPath)) return false;
    const bool loaded = Testing::LoadSite(path);
    // The log is closed before it is read back, and on a failed load too, so that the reason of a
    // refusal is at hand.
    kbl::DPrintLog::instance()->CloseLogFile();
    log = kbtest::ReadFile(logPath);
    return loaded;
}

// EXPECT rather than ASSERT, since an ASSERT can only stand in a function that returns void. A
// missing id is recorded as a failure, and the caller goes on with a device as its constructor
// left it.
Sim::Device DeviceOf(int64_t id) {
    Sim::Device device;
    EXPECT_TRUE(Sim::GetDevice(id, device)) << id;
    return device;
}

// As DeviceOf, for units: the lookup is by the unit's id alone, without its device, so the unit
// must be known to the whole site and not just be listed in a device.
Sim::Unit UnitOf(int64_t id) {
    Sim::Unit unit;
    EXPECT_TRUE(Sim::GetUnit(id, unit)) << id;
    return unit;
}

// One file that must not load. The name becomes the end of the test's name, so it has to be unique
// in its table and made of letters, digits and underscores.
struct Refused {
    const char* name;
    // A std::string rather than a C string, because a text may hold a zero byte or be empty.
    std::string text;
    const char* reason;  // Qt's words for it
};

// The outer object counts as one level, so levels - 1 lists go inside it: Nested(3) gives
// {"x":[[]]}. levels must be at least 1. Nested(1024) is the deepest text taken, and Nested(1025)
// is refused.
std::string Nested(int levels) {
    return "{\"x\":" + std::string(static_cast<size_t>(levels - 1), '[') +
           std::string(static_cast<size_t>(levels - 1), ']') + "}";
}

// Some texts are less plain than they look. The one with a zero byte states its length of 15, as a
// C string would end before the zero and leave a valid file. A list at the root is valid JSON, so
// Qt has no error to report and the reason reads "no error occurred"; it is refused because the
// root is no object. In 01 the number ends after the 0, so the fault is reported for the object
// around it.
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
    // The site is reached through free functions without a site object, so it is state of the
    // whole process. That is why the tests end with ShutdownQUELT before another one loads its own
    // file.
    const Refused& c = GetParam();
    kbtest::TempDir dir("keystone-site-file");
    std::string path, log;
    EXPECT_FALSE(LoadText(dir, c.text, path, log));
    EXPECT_FALSE(Sim::IsLoaded());
    EXPECT_TRUE(Sim::Devices().empty());
    // The newline belongs to the search: it shows that the reason ends there and is not just the
    // start of a longer one.
    EXPECT_NE(log.find("site file " + path + " is malformed: " + c.reason + "\n"), std::string::npos) << log;
    ShutdownQUELT();
}

// The last argument names each case after its table entry instead of its index, so that a failing
// case can be found in the table and run alone.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedSiteFile, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

namespace {

// One file that must load, with what must then hold.
struct Taken {
    const char* name;
    std::string text;
    bool lenient;  // beyond strict JSON: read by the lenient reader
    // Runs while the site is still loaded. A failed ASSERT in it leaves only this function, not
    // the test that calls it, so the shutdown after it still takes place.
    std::function<void()> check;
};

// The entries fall into two groups: those the strict reader must take, with lenient false, and the
// forms beyond strict JSON at the end, with lenient true. A new entry must say which reader is to
// take it, since the test checks that as well as the values.
const Taken kTaken[] = {
    {"EveryKeyMissing", R"({"devices":[{"id":3}]})", false,
     [] {
         // The defaults of a device given by its id alone. They are not simply zero: version,
         // streams, online and doorStationView have values of their own, and the cases below that
         // refuse a value expect to see these again.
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
         // The file gives this time in seconds, as rebootSeconds, while the timing keeps
         // milliseconds: the default of 10 becomes 10000.
         EXPECT_EQ(t.rebootMs, 10000);
         EXPECT_EQ(t.upgradeStepMs, 200);
         // -1 stands for no user logged in; an id of 0 would be a possible user.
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
         // The device has both a login and a list of accounts. The login decides; the first
         // account, u1, is used only when the login names no user.
         EXPECT_EQ(d.loginUser, "u2");
         EXPECT_EQ(d.loginPassword, "p2");
         EXPECT_EQ(d.ip, "10.1.2.3");
         EXPECT_EQ(d.port, 8000);
         // In the text the units stand before the id of their device. A reader that handed the id
         // on while reading the units would not have the 7 yet, so deviceId can only be settled
         // once the device object has been read.
         EXPECT_EQ(UnitOf(71).deviceId, 7);
         EXPECT_EQ(UnitOf(72).deviceId, 7);
         Sim::DoorReaders readers;
         // The same holds one level down: the readers of door 71 stand before its type and its id,
         // and must still be found under that id.
         ASSERT_TRUE(Sim::GetDoorReaders(71, readers));
         EXPECT_EQ(readers.doorId, 71);
         EXPECT_EQ(readers.entry, "In");
         EXPECT_EQ(Sim::LoggedInUser(), 4);
         ASSERT_EQ(Sim::ClientUsers().size(), 1u);
         // Rights may be given as text in hexadecimal: "0x10" is 16.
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
         // The last list replaces the earlier one as a whole; the two are not joined. Units 11 and
         // 12 are gone from the device and, as the lookup below shows, from the site.
         ASSERT_EQ(first.units.size(), 1u);
         EXPECT_EQ(first.units[0].id, 13);
         Sim::Unit unit;
         EXPECT_FALSE(Sim::GetUnit(11, unit));
         // The last value counts even when it is of no use: 5 is no list, so the device has no
         // units, and the proper list before it does not come back.
         EXPECT_TRUE(DeviceOf(2).units.empty());
         Sim::DoorReaders readers;
         // Door 21 went with its list. Door 31 is there, but its last readers value is an empty
         // object, which counts as having no readers at all, so "In" must not be left over.
         EXPECT_FALSE(Sim::GetDoorReaders(21, readers));
         EXPECT_FALSE(Sim::GetDoorReaders(31, readers));
         // The empty login given last wipes out the user "u", so the first account supplies the
         // login instead.
         EXPECT_EQ(DeviceOf(3).loginUser, "a");
         const Testing::Timing t = Testing::GetTiming();
         // Whole objects are replaced, not merged key by key. The second timing has only
         // offlineTimeoutMs, so the 8 and the 2 seconds of the first are lost and the defaults of
         // 50 and 10000 are back.
         EXPECT_EQ(t.replyDelayMs, 50);
         EXPECT_EQ(t.offlineTimeoutMs, 9);
         EXPECT_EQ(t.rebootMs, 10000);
     }},
    {"ADeviceListGivenTwiceCountsWithItsLast",
     R"({"devices":[{"id":2,"units":[{"id":12},{"id":11}]},{"id":1}],
        "devices":[{"id":1,"name":"Again","units":[{"id":11}]},{"id":2}]})",
     false,
     [] {
         // The first list must leave no trace. Its ids must not count as already given, or devices
         // 1 and 2 of the second list would be left out as repeats.
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{1, 2}));
         EXPECT_EQ(DeviceOf(1).name, "Again");
         // Unit 11 moves: the first list has it in device 2, the second in device 1.
         EXPECT_EQ(UnitOf(11).deviceId, 1);
         EXPECT_TRUE(DeviceOf(2).units.empty());
     }},
    {"ValuesOfAnotherTypeCountAsMissing",
     R"({"client":[1],"devices":[{"id":1,"name":null,"type":"2","online":"no","version":2,"streams":1.5,
        "timeZone":13.0,"accounts":{"name":"a"},"units":{"id":5},"address":17,"gate":1,
        "login":["u"]},{"id":"7"}]})",
     false,
     [] {
         const Sim::Device d = DeviceOf(1);
         EXPECT_EQ(d.name, "");
         // Nothing is converted from one type to another: "2" is no number, "no" is no bool, and
         // the 1 given for gate is not true. Such a key acts as if it were not there, so the
         // defaults of EveryKeyMissing apply.
         EXPECT_EQ(d.type, 0);
         EXPECT_TRUE(d.online);
         EXPECT_EQ(d.version, "V1.0.0");
         // 1.5 is a number, but not a whole one, which counts as another type here.
         EXPECT_EQ(d.streams, 1);
         // An object where a list is due is not taken for a list of one.
         EXPECT_TRUE(d.units.empty());
         EXPECT_EQ(d.ip, "");
         EXPECT_FALSE(d.gate);
         EXPECT_EQ(d.loginUser, "");
         // The id "7" is a text, so the second device gets id 0. It stands last in the file but
         // first here, because the ids come out in ascending order.
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{0, 1}));
         EXPECT_EQ(Sim::LoggedInUser(), -1);
     }},
    {"ListElementsThatAreNoObjectsAreRecordsWithTheirDefaults",
     R"({"solutions":[3,"4",5.5,[6],7],"persons":[1,{"id":2,"name":"P"}],
        "devices":[7,{"id":2,"units":[1,{"id":5,"type":6,"readers":{"users":[1,"2",null,[3],4.5,-6]}}]}]})",
     false,
     [] {
         // Five elements give three solutions. The text, the fraction and the inner list each turn
         // into 0, and a solution found twice is kept once, at its first place: 3, 0, 7.
         EXPECT_EQ(Sim::Solutions(), (std::vector<int>{3, 0, 7}));
         ASSERT_EQ(Sim::Persons().size(), 2u);
         // The bare 1 is not read as an id. It stands for a person with no keys, whose id is the
         // default 0.
         EXPECT_EQ(Sim::Persons()[0].id, 0);
         EXPECT_EQ(Sim::Persons()[1].name, "P");
         // Likewise the bare 7 becomes a device with id 0 and the usual defaults.
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{0, 2}));
         EXPECT_EQ(DeviceOf(0).version, "V1.0.0");
         const Sim::Device d = DeviceOf(2);
         ASSERT_EQ(d.units.size(), 2u);
         EXPECT_EQ(d.units[0].id, 0);
         // Even a unit made of defaults belongs to the device whose list it stands in.
         EXPECT_EQ(d.units[0].deviceId, 2);
         Sim::DoorReaders readers;
         ASSERT_TRUE(Sim::GetDoorReaders(5, readers));
         // In contrast to the solutions, this list keeps its repeats: six elements give six users,
         // with 0 for each one that is no whole number.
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
         // The literal is cut after \xBC because the d that follows is a hexadecimal digit and
         // would be read as part of the escape.
         EXPECT_EQ(DeviceOf(1).name,
                   "Kamera S\xC3\xBC"
                   "d");
         EXPECT_EQ(UnitOf(11).name, "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA");
         EXPECT_EQ(UnitOf(12).name, "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA");
         EXPECT_EQ(UnitOf(13).name, "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80");
         // The length of 5 is needed for the zero byte: a, NUL, b, slash, quote. It also shows
         // that an escaped zero does not end a name.
         EXPECT_EQ(UnitOf(14).name, std::string("a\0b/\"", 5));
         // A byte order mark at the end of a name is part of the name. Only one at its very start
         // is dropped, as the lenient cases below show.
         EXPECT_EQ(UnitOf(16).name, "x\xEF\xBB\xBF");
     }},
    {"TextsWithAZeroKeptWholeThroughChangesOfTheDevice",
     R"({"devices":[
        {"id":4,"address":"10.0.0.4\u0000a:37777","version":"V2\u0000.4",
         "login":{"user":"ad\u0000min","password":"pa\u0000ss"}},
        {"id":5,"address":"10.0.0.5\u0000b:37777","version":"V2\u0000.5",
         "login":{"user":"ad\u0000min","password":"pa\u0000ss"}}]})",
     false,
     [] {
         // a, a NUL, b.
         const auto z = [](const char* a, const char* b) { return a + std::string(1, '\0') + b; };
         // Checks the four texts together, since a change to one of them must not shorten or mix
         // up the others. Code that measured a text as a C string would lose what follows the
         // zero.
         const auto holds = [](int64_t id, const std::string& ip, const std::string& user,
                               const std::string& password, const std::string& version) {
             const Sim::Device d = DeviceOf(id);
             EXPECT_EQ(d.ip, ip) << id;
             EXPECT_EQ(d.loginUser, user) << id;
             EXPECT_EQ(d.loginPassword, password) << id;
             EXPECT_EQ(d.version, version) << id;
         };
         // One record serves both calls below; only its ip is changed in between.
         tagNetInterfaceInfo net;
         net.mask = "255.255.255.0";
         net.gateway = "10.0.0.1";
         net.dhcpEnable = false;
         IQUELTDeviceManager* devices = GetQUELTEntity()->GetQUELTDeviceManager();
         // The address changed first, then the login; the other way round.
         net.ip = "10.0.0.40";
         // The new address replaces the old one including the part behind its zero byte, while
         // login and version stay as the file gave them.
         ASSERT_EQ(devices->SetDeviceNetInterface(4, "", net), QUELT_OK);
         holds(4, "10.0.0.40", z("ad", "min"), z("pa", "ss"), z("V2", ".4"));
         ASSERT_TRUE(Sim::SetDeviceLogin(4, z("op", "er"), z("se", "cret")));
         holds(4, "10.0.0.40", z("op", "er"), z("se", "cret"), z("V2", ".4"));
         // Device 5 takes the same two changes in the other order, so here the file's own address,
         // zero byte included, has to outlive a change of the login.
         ASSERT_TRUE(Sim::SetDeviceLogin(5, z("op", "er"), z("se", "cret")));
         holds(5, z("10.0.0.5", "b"), z("op", "er"), z("se", "cret"), z("V2", ".5"));
         net.ip = "10.0.0.50";
         ASSERT_EQ(devices->SetDeviceNetInterface(5, "", net), QUELT_OK);
         holds(5, "10.0.0.50", z("op", "er"), z("se", "cret"), z("V2", ".5"));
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
         // 1e2 is a whole number in spite of its exponent, so it is taken as 100.
         EXPECT_EQ(t.replyDelayMs, 100);
         EXPECT_EQ(t.offlineTimeoutMs, INT_MAX);
         // 2147483648 is one more than an int holds. It is not cut to INT_MAX or wrapped round to
         // a negative number; the default of 200 is taken.
         EXPECT_EQ(t.upgradeStepMs, 200);
         EXPECT_EQ(Sim::LoggedInUser(), INT_MIN);
         const std::vector<Sim::ClientUser> users = Sim::ClientUsers();
         ASSERT_EQ(users.size(), 3u);
         // All 64 bits set can only be given as text: a JSON number is read as a double, which has
         // no room for so many digits.
         EXPECT_EQ(users[0].menuRights, UINT64_MAX);
         // 4294967296 is 2 to the power of 32, the first value that would turn into 0 if the
         // rights passed through 32 bits.
         EXPECT_EQ(users[1].menuRights, 4294967296u);
         EXPECT_EQ(users[2].menuRights, 0u);
         const Sim::Device d = DeviceOf(INT64_MIN);
         // -2147483649 is one below INT_MIN, so the default is taken, while the id at exactly
         // INT64_MIN is accepted.
         EXPECT_EQ(d.type, 0);
         ASSERT_EQ(d.units.size(), 2u);
         // 9007199254740993 is 2 to the power of 53, plus 1, which no double can hold. Ids beyond
         // that power may come out as a neighbour of what the file says.
         EXPECT_EQ(d.units[0].id, 9007199254740992);  // the double nearest the text
         EXPECT_EQ(d.units[0].number, INT_MAX);
         // The greatest double below 2 to the power of 63, and so the greatest id or camera that
         // is taken; the next double would no longer fit into 64 bits.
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
         // The 2. sends the whole file to the lenient reader. That reader drops a raw mark at the
         // start of a name's value, but must not do so for a key: a marked "name" is still an
         // unknown key, just as in the strict case above.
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
    // ASSERT, because the checks of a case would only report a string of missing devices if the
    // site had not been loaded.
    ASSERT_TRUE(LoadText(dir, c.text, path, log)) << log;
    // Compares both ways: a strict file that went to the lenient reader fails just as a lenient
    // form does that the strict reader took.
    EXPECT_EQ(log.find(kLenientLine) != std::string::npos, c.lenient) << log;
    c.check();
    ShutdownQUELT();
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenSiteFile, ::testing::ValuesIn(kTaken),
                         [](const ::testing::TestParamInfo<Taken>& info) { return info.param.name; });

namespace {

// Everything the SDK gives of the site it read, as one text: two readings
// of a file are the same when their texts are.
std::string Reading() {
    // Texts stand in brackets so that an empty one still shows and spaces within one cannot be
    // mistaken for the next field. Tests further down search for the start of a device's line, so
    // its order of fields must not change without them.
    std::ostringstream out;
    const Testing::Timing t = Testing::GetTiming();
    out << "timing " << t.replyDelayMs << ' ' << t.offlineTimeoutMs << ' ' << t.rebootMs << ' '
        << t.upgradeStepMs << "\ngenerator " << Sim::IsAlarmGeneratorOn() << "\nuser " << Sim::LoggedInUser()
        << '\n';
    for (const Sim::ClientUser& u : Sim::ClientUsers())
        out << "client user " << u.id << " [" << u.name << "] " << u.roleId << ' ' << u.menuRights << '\n';
    for (const Sim::Person& p : Sim::Persons())
        out << "person " << p.id << " [" << p.card << "] [" << p.userId << "] [" << p.name << "]\n";
    for (int s : Sim::Solutions()) out << "solution " << s << '\n';
    for (const Sim::Device& d : Sim::Devices()) {
        out << "device " << d.id << " [" << d.name << "] " << d.type << " [" << d.classText << "] ["
            << d.model << "] [" << d.ip << "] " << d.port << " [" << d.loginUser << "] [" << d.loginPassword
            << "] [" << d.serial << "] [" << d.version << "] " << d.generation << ' ' << d.streams << ' '
            << d.subKind << ' ' << d.doorStationView << ' ' << d.gate << " [" << d.sipNumber << "] "
            << d.newestFirst << ' ' << d.online << ' ' << d.utcOffsetSec << '\n';
        for (const auto& sub : d.subControllers)
            out << "  sub-controller " << sub.first << " [" << sub.second << "]\n";
        for (const Sim::Unit& u : d.units) {
            out << "  unit " << u.id << ' ' << u.deviceId << ' ' << u.type << ' ' << u.number << " ["
                << u.name << "] " << u.linkedCamera << '\n';
            Sim::DoorReaders r;
            // Units without readers get no line, so readers that are lost or wrongly added show up
            // as a difference between two readings.
            if (Sim::GetDoorReaders(u.id, r)) {
                out << "    readers [" << r.entry << "] [" << r.exit << "]";
                for (int user : r.users) out << ' ' << user;
                out << '\n';
            }
        }
        // The state of a device is asked for apart from its record. The online flag is therefore
        // written twice, once from each source, and a reader that set only one of them would be
        // noticed.
        Testing::DeviceStateView view;
        if (Testing::DeviceState(d.id, view)) {
            out << "  state " << view.online << ' ' << view.timeZone << ' ' << view.logTypes.size();
            for (const auto& account : view.users)
                out << " [" << account.first << "] [" << account.second << "]";
            out << '\n';
        }
        // The records are fetched with the login the site itself gave and over the whole range of
        // times. The result code is written as well, so a call that fails shows in the text too.
        std::vector<Sim::CardRecord> records;
        const int got = Sim::GetCardRecords(d.id, d.loginUser, d.loginPassword, 0, INT64_MAX, records);
        out << "  card records " << got << ' ' << records.size();
        // Only the gap between the first two records is written, not their times, so that the text
        // does not depend on the moment a file was loaded.
        if (records.size() > 1) out << ' ' << records[1].timeMs - records[0].timeMs;
        out << '\n';
    }
    return out.str();
}

// The site the text gives, as Reading() tells it; log: what the load logged.
std::string ReadingOf(const std::string& text, std::string& log) {
    kbtest::TempDir dir("keystone-site-file");
    std::string path;
    // "refused" cannot be confused with a reading, since Reading() starts its text with "timing".
    if (!LoadText(dir, text, path, log)) return "refused";
    std::string reading = Reading();
    ShutdownQUELT();
    return reading;
}

// The environment variable KB_SOURCE_DIR must be set to the root of the source tree.
std::string Fixture() {
    return kbtest::ReadFile(std::string(std::getenv("KB_SOURCE_DIR")) +
                            "/Platform/Keystone/tests/data/site-fixture.json");
}

// The text with a member added to the first object after at, or else to
// the first one (an unknown key, which the site does not read).
std::string WithMember(const std::string& text, size_t at, const std::string& member) {
    // Looks for a bare brace, without regard to strings, so the text must have no brace inside a
    // name. It must have at least one object. When no brace follows at, the first object of the
    // text is used, so a random position near the end works too.
    size_t brace = text.find('{', at);
    if (brace == std::string::npos) brace = text.find('{');
    // An empty object gets no comma, because a comma before the closing brace would make the text
    // malformed: {} becomes {"note":1.}, while {"a":1} becomes {"note":1.,"a":1}. Only the very
    // next character is looked at, so an empty object must be written without a space inside.
    const bool empty = text.compare(brace + 1, 1, "}") == 0;
    return text.substr(0, brace + 1) + member + (empty ? "" : ",") + text.substr(brace + 1);
}

}  // namespace

// A form beyond strict JSON in one place changes nothing elsewhere: the
// lenient reading of a text is its strict reading, keys given twice included.
TEST(SiteFileReadings, ALenientFormElsewhereChangesNoDevice) {
    struct Pair {
        const char* name;
        std::string strict;
    };
    // Each text is strict JSON in which the choice between two values matters, since that is where
    // two readers could part. In the first one, for example, the class follows a null and the
    // address ends as an object instead of a text.
    const Pair pairs[] = {
        {"AClassGivenAfterNull",
         R"({"devices":[{"id":1,"class":null,"class":"SimNVR","address":"127.0.0.11:37777","address":{"ip":"x"}}]})"},
        {"ATimingGivenTwice",
         R"({"timing":{"replyDelayMs":8},"timing":{"offlineTimeoutMs":9},"devices":[]})"},
        {"UnitsGivenTwice",
         R"({"devices":[{"id":1,"units":[{"id":11,"type":6,"readers":{"entry":"A"}}],"units":[{"id":12}]}]})"},
        {"BoolsGivenTwice",
         R"({"devices":[{"id":1,"online":true,"online":false,"gate":false,"gate":true}]})"},
        {"TheFixture", Fixture()},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        std::string log;
        const std::string strict = ReadingOf(p.strict, log);
        // Without this check the test could compare the lenient reader with itself.
        EXPECT_EQ(log.find(kLenientLine), std::string::npos) << log;
        // Two refused texts would both read "refused" and so be equal; a refusal has to fail here
        // instead.
        ASSERT_NE(strict, "refused") << log;
        // The added key is unknown to the site, so its one effect is that the number "1." forces
        // the whole text through the lenient reader. log now holds the lines of this second load
        // only.
        const std::string lenient = ReadingOf(WithMember(p.strict, 0, R"("note":1.)"), log);
        EXPECT_NE(log.find(kLenientLine), std::string::npos) << log;
        EXPECT_EQ(lenient, strict);
    }
}

// Variants of the fixture with keys given twice (before or after the real
// one, of any type) and one lenient token in a random object: the strict and
// the lenient readings of each are the same.
TEST(SiteFileReadings, GeneratedVariantsOfTheFixtureReadAlikeBothWays) {
    QJsonParseError error{};
    const QJsonDocument fixture = QJsonDocument::fromJson(QByteArray::fromStdString(Fixture()), &error);
    ASSERT_TRUE(fixture.isObject()) << error.errorString().toStdString();
    // One or more values of each JSON kind, so that a repeated key may bring a value of the right
    // type as well as of a wrong one.
    const char* const kOthers[] = {"null",  "0",  "-1", "true",        "false", "\"\"",
                                   "\"x\"", "{}", "[]", "{\"id\":99}", "[1,2]"};
    // Each member holds one form beyond strict JSON: a number without digits after or before its
    // point, an unknown escape, a raw tab, half a surrogate pair, and such a number inside a list.
    const char* const kLenient[] = {R"("note":1.)",      R"("note":.5)",       R"("note":"a\qb")",
                                    "\"note\":\"a\tb\"", R"("note":"\ud800")", R"("note":[-.25e1])"};
    int differing = 0;
    // The seeds are fixed and each starts its own generator, so a variant does not depend on how
    // many came before it.
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        // Writes the value with, now and then, a key of an object given twice.
        std::function<void(const QJsonValue&, std::string&)> write = [&](const QJsonValue& value,
                                                                         std::string& out) {
            if (value.isObject()) {
                out += '{';
                bool first = true;
                // The copy is kept in a variable because begin() and end() must belong to one and
                // the same object. The keys come out in Qt's sorted order, not in that of the
                // fixture.
                const QJsonObject object = value.toObject();
                for (auto it = object.begin(); it != object.end(); ++it) {
                    // The key is written without escaping, so the fixture's keys must not contain
                    // quotes, backslashes or control characters.
                    const std::string key = "\"" + it.key().toStdString() + "\":";
                    // Drawn even when it is not used, so that every member takes the same number
                    // of draws before its own value is written.
                    const std::string other = kOthers[random() % std::size(kOthers)];
                    const unsigned roll = random() % 12;
                    if (!first) out += ',';
                    first = false;
                    // About one member in twelve gets the other value first: the real one comes
                    // last and must win.
                    if (roll == 0) out += key + other + ',';
                    out += key;
                    write(it.value(), out);
                    // Here the other value comes last, so it must win over the real one, even if
                    // it is a null in place of a whole list of devices.
                    if (roll == 1) out += ',' + key + other;
                }
                out += '}';
            } else if (value.isArray()) {
                out += '[';
                const QJsonArray array = value.toArray();
                for (int i = 0; i < array.size(); ++i) {
                    if (i) out += ',';
                    write(array[i], out);
                }
                out += ']';
            } else {
                // A QJsonDocument holds only an object or a list at its root, so a plain value is
                // wrapped in a list and the brackets are cut off again: [5] becomes 5. Qt thereby
                // does the escaping of texts.
                out += QJsonDocument(QJsonArray{value})
                           .toJson(QJsonDocument::Compact)
                           .mid(1)
                           .chopped(1)
                           .toStdString();
            }
        };
        std::string strict;
        write(fixture.object(), strict);
        // A random position decides which object gets the lenient member. If it lies behind the
        // last opening brace, WithMember falls back to the first object.
        const std::string lenient =
            WithMember(strict, random() % strict.size(), kLenient[random() % std::size(kLenient)]);
        // The trace carries the whole text, so that a failing variant can be loaded again without
        // generating it.
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + lenient);
        std::string log;
        const std::string strictReading = ReadingOf(strict, log);
        // Stops the test if the generated text was not strict after all, since the comparison
        // would then prove nothing.
        ASSERT_EQ(log.find(kLenientLine), std::string::npos) << log;
        const std::string lenientReading = ReadingOf(lenient, log);
        ASSERT_NE(log.find(kLenientLine), std::string::npos) << log;
        EXPECT_EQ(lenientReading, strictReading);
        differing += lenientReading != strictReading;
    }
    EXPECT_EQ(differing, 0);
}

// The lenient reader takes what Qt's reader takes, and reads a text as Qt's
// reader does; it refuses what Qt's reader refuses.
TEST(SiteFileReadings, TheLenientReaderTakesWhatQtsReaderTakes) {
    // Forms on both sides of what counts as a number. The list does not say which of them are
    // good: Qt's own parser is asked for each, so the expectation follows the Qt in use.
    const std::string kNumbers[] = {"1.",     ".5",    "-.5",  "1e",  "1e+",      "1.e",  "1.e5",
                                    ".e1",    ".",     "-",    "-.",  "0.",       "-0.",  "00",
                                    "+1",     "e1",    "-1e",  ".5e", "1.5.",     "0x10", "2.5",
                                    "1e-310", "20e-1", ".2e1", "2.0", "Infinity", "-0"};
    for (const std::string& number : kNumbers) {
        SCOPED_TRACE("number " + number);
        const std::string text = R"({"devices":[{"id":1,"generation":)" + number + "}]}";
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        std::string log;
        const std::string reading = ReadingOf(text, log);
        // Checks both directions: a text must be taken if Qt takes it and refused if Qt refuses
        // it.
        ASSERT_EQ(reading != "refused", doc.isObject()) << log;
        if (!doc.isObject()) continue;
        // toInt(0) gives 0 for a number that is not whole, which agrees with the site's default:
        // 2.5 counts as 0, while 20e-1 is 2.
        const int generation = doc.object()["devices"].toArray()[0].toObject()["generation"].toInt(0);
        // The fields before the generation are the defaults of a device in the order Reading()
        // writes them. The space at the end matters: without it, an expected 2 would also be found
        // in 20.
        EXPECT_NE(
            reading.find("device 1 [] 0 [] [] [] 0 [] [] [] [V1.0.0] " + std::to_string(generation) + ' '),
            std::string::npos)
            << reading;
    }
    // The quotes are part of each entry, so that an unfinished string can be listed too. Entries
    // with a raw zero byte state their length. Where an A or a B follows a hexadecimal escape, the
    // literal is cut in two, since the letter would otherwise count as one of its digits.
    const std::string kStrings[] = {R"("a\qb")",
                                    R"("a\'b")",
                                    "\"a\\\x01b\"",
                                    std::string("\"a\\\0b\"", 6),
                                    std::string("\"a\0b\"", 5),
                                    "\"a\x01\x1f\tb\"",
                                    "\"a\\\x7f\"",
                                    R"("x\ud800")",
                                    R"("\ud800\ud83d\ude00")",
                                    R"("\udc00")",
                                    "\"\\ud83d\xF0\x9F\x98\x80\"",
                                    R"("\u12x4")",
                                    R"("\u00E9")",
                                    "\"\xEF\xBB\xBF"
                                    "A\"",
                                    "\"\xEF\xBB\xBF\xEF\xBB\xBF"
                                    "A\"",
                                    "\"\xEF\xBB\xBF"
                                    "A\\n\"",
                                    "\"A\xEF\xBB\xBF"
                                    "B\"",
                                    "\"\xEF\xBF\xBF\"",
                                    "\"\xED\xA0\x80\"",
                                    "\"\xC0\xAF\"",
                                    "\"\xF4\x8F\xBF\xBF\"",
                                    "\"\xF4\x90\x80\x80\"",
                                    "\"\\ud800\x01\"",
                                    "\"\xEF\xBB\xBF\"",
                                    R"("\ufeff")",
                                    "\"a\\\xC3\xA9\"",
                                    R"("cut\)",
                                    "\"a\nb\"",
                                    R"("a\/b\"c\\")"};
    // Each strictly and beside a lenient form.
    for (const std::string& name : kStrings)
        for (const std::string type : {"1", "1."}) {
            SCOPED_TRACE("name " + name + " type " + type);
            // With type 1 the name alone decides which reader is used; with "1." the lenient
            // reader gets the same name in any case. Both give type 1, so one expected text serves
            // for the two.
            const std::string text = R"({"devices":[{"id":1,"type":)" + type + R"(,"name":)" + name + "}]}";
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
            std::string log;
            const std::string reading = ReadingOf(text, log);
            ASSERT_EQ(reading != "refused", doc.isObject()) << log;
            if (!doc.isObject()) continue;
            // The name as Qt decodes it, in UTF-8. The closing bracket in the search below keeps a
            // name that was read with more at its end from passing.
            const std::string qtName =
                doc.object()["devices"].toArray()[0].toObject()["name"].toString().toStdString();
            EXPECT_NE(reading.find("device 1 [" + qtName + "] 1 ["), std::string::npos) << reading;
        }
    // Ways to write a key that is "name" or only looks like it. If Qt finds "name" after decoding,
    // qtName is "Named" and the site must have that name; if not, both must be empty.
    const std::string kKeys[] = {"\"\xEF\xBB\xBFname\"", R"("n\u0061me")", R"("n\ame")",
                                 R"("\ufeffname")",      "\"na\\\x01me\"", R"("na\udc00me")"};
    for (const std::string& key : kKeys) {
        SCOPED_TRACE("key " + key);
        // The number "1." stands in each of these texts, so the keys are tested in the lenient
        // reader even where the key itself is strict.
        const std::string text = R"({"devices":[{"id":1,"type":1.,)" + key + R"(:"Named"}]})";
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        ASSERT_TRUE(doc.isObject());
        std::string log;
        const std::string reading = ReadingOf(text, log);
        const std::string qtName =
            doc.object()["devices"].toArray()[0].toObject()["name"].toString().toStdString();
        EXPECT_NE(reading.find("device 1 [" + qtName + "] 1 ["), std::string::npos) << reading;
    }
}

// Read through the lenient reader, true and false stay as the file gives
// them: an offline device stays offline.
TEST(SiteFileReadings, TrueAndFalseHoldThroughTheLenientReader) {
    kbtest::TempDir dir("keystone-site-file");
    std::string path, log;
    ASSERT_TRUE(LoadText(dir, WithMember(Fixture(), 0, R"("note":1.)"), path, log)) << log;
    EXPECT_NE(log.find(kLenientLine), std::string::npos) << log;
    EXPECT_FALSE(DeviceOf(12).online);
    Testing::DeviceStateView view;
    // The state kept for the device has its own online flag, which must agree with the record.
    ASSERT_TRUE(Testing::DeviceState(12, view));
    EXPECT_FALSE(view.online);
    // A device that is online and one that is a gate show that the reader does not simply give the
    // same bool for all.
    EXPECT_TRUE(DeviceOf(1).online);
    EXPECT_TRUE(DeviceOf(9).gate);
    ShutdownQUELT();

    // The second load needs the first site shut down. Here .5e1, which is 5, is the lenient form.
    ASSERT_TRUE(LoadText(dir,
                         R"({"generator":{"enabled":true,"seed":.5e1},"devices":[{"id":4,"online":false,
                             "doorStationView":false,"gate":true,"newestFirst":true},{"id":5,"online":true}]})",
                         path, log))
        << log;
    EXPECT_NE(log.find(kLenientLine), std::string::npos) << log;
    const Sim::Device d = DeviceOf(4);
    // Without the key, online and doorStationView would be true and gate false, so these values
    // can only come from the file.
    EXPECT_FALSE(d.online);
    EXPECT_FALSE(d.doorStationView);
    EXPECT_TRUE(d.gate);
    EXPECT_TRUE(d.newestFirst);
    EXPECT_TRUE(DeviceOf(5).online);
    // The generator is checked unless the environment has WDX_SIM_ALARMS at "0"; the flag would
    // then not tell what the file says.
    if (qgetenv("WDX_SIM_ALARMS") != "0") {
        EXPECT_TRUE(Sim::IsAlarmGeneratorOn());
    }
    ShutdownQUELT();
}

namespace {

// A file that loads in spite of its faults: the log lines that must name them, and what the site
// must look like afterwards.
struct Hostile {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // in the log; "line N: ..." after "site file <path> "
    std::function<void()> check;
};

// Puts each device on a line of its own below the opening line, so device N stands on line N + 1
// and the expected line numbers can be worked out. extra is added after the id and must start with
// a comma.
std::string Devices(int count, const std::string& extra) {
    std::string text = "{\"devices\":[";
    for (int id = 1; id <= count; ++id)
        text += (id > 1 ? ",\n" : "\n") + ("{\"id\":" + std::to_string(id) + extra + "}");
    return text + "]}";
}

const Hostile kHostile[] = {
    {"ADeviceIdGivenTwice",
     "{\"devices\":[\n"
     "{\"id\":7,\"name\":\"First\",\"online\":false,\"units\":[{\"id\":71}]},\n"
     "{\"id\":8,\"name\":\"Other\"},\n"
     "{\"name\":\"Second\",\"units\":[{\"id\":72}],\n"
     " \"id\":7}]}",
     {"line 5: device id 7 is given a second time: this device (\"Second\") is left out"},
     [] {
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{7, 8}));
         const Sim::Device d = DeviceOf(7);
         // For two objects with the same id the first one stays, while for a key given twice in
         // one object the last value counts. Both rules hold at the same time and must not be
         // mixed up.
         EXPECT_EQ(d.name, "First");
         EXPECT_FALSE(d.online);
         EXPECT_EQ(UnitOf(71).deviceId, 7);
         Sim::Unit unit;
         // Unit 72 has an id of its own that nobody else uses, yet it goes with the device it
         // stood in.
         EXPECT_FALSE(Sim::GetUnit(72, unit));
     }},
    {"AUnitIdGivenTwice",
     "{\"devices\":[\n"
     "{\"id\":1,\"units\":[{\"id\":11,\"name\":\"A\"},{\"id\":13,\"type\":6,\"readers\":{\"entry\":\"Out\"}}]"
     "},\n"
     "{\"id\":2,\"units\":[{\"id\":12},\n"
     "  {\"id\":11,\"name\":\"C\"}]},\n"
     "{\"id\":3,\"units\":[{\"id\":31,\"type\":6,\"readers\":{\"entry\":\"In\"}},\n"
     "  {\"id\":31,\"name\":\"B\",\"type\":6,\"readers\":{\"entry\":\"Other\"}},{\"id\":32}]}]}",
     {"line 4: unit id 11 is given a second time: this unit (\"C\" of device 2) is left out",
      "line 6: unit id 31 is given a second time: this unit (\"B\" of device 3) is left out"},
     [] {
         EXPECT_EQ(UnitOf(11).name, "A");
         EXPECT_EQ(UnitOf(11).deviceId, 1);
         // Only the repeated unit is left out. Its device and the unit beside it are kept, and
         // unit 32, which follows a repeat, is still read.
         ASSERT_EQ(DeviceOf(2).units.size(), 1u);
         EXPECT_EQ(DeviceOf(2).units[0].id, 12);
         const Sim::Device third = DeviceOf(3);
         ASSERT_EQ(third.units.size(), 2u);
         EXPECT_EQ(third.units[0].id, 31);
         EXPECT_EQ(third.units[1].id, 32);
         Sim::DoorReaders readers;
         ASSERT_TRUE(Sim::GetDoorReaders(31, readers));
         // The readers of the unit left out must not replace those of the first unit 31, and the
         // readers of door 13 in another device must stay where they are.
         EXPECT_EQ(readers.entry, "In");
         ASSERT_TRUE(Sim::GetDoorReaders(13, readers));
         EXPECT_EQ(readers.entry, "Out");
     }},
    // Ids in the order of the devices and units out of it, so that a unit
    // is looked up by an index of the site's table of units.
    {"ADeviceLeftOutTakesItsUnitsAlong",
     "{\"devices\":[\n"
     "{\"id\":1,\"units\":[{\"id\":20}]},\n"
     "{\"id\":1,\"name\":\"Again\",\"units\":[{\"id\":30},{\"id\":31}]},\n"
     "{\"id\":2,\"units\":[{\"id\":15}]}]}",
     {"line 3: device id 1 is given a second time: this device (\"Again\") is left out"},
     [] {
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{1, 2}));
         Sim::Unit unit;
         EXPECT_FALSE(Sim::GetUnit(30, unit));
         EXPECT_FALSE(Sim::GetUnit(31, unit));
         EXPECT_EQ(UnitOf(20).deviceId, 1);
         EXPECT_EQ(UnitOf(15).deviceId, 2);
         // Only units 20 and 15 may have a row. Rows left behind by the second device 1 would
         // shift the indexes through which units are found.
         EXPECT_EQ(Sim::Tables()->units.size(), 2u);
     }},
    {"ARebootThatOverflowsItsMilliseconds",
     R"({"timing":{"rebootSeconds":2147483647,"replyDelayMs":-5}})",
     {"line 1: \"rebootSeconds\" of the timing is 2147483647, not a whole number from 0 to 2147483: 10 is "
      "taken",
      "line 1: \"replyDelayMs\" of the timing is -5, not a whole number from 0 to 2147483647: 50 is taken"},
     [] {
         // 2147483 seconds is the most whose milliseconds still fit into an int. A greater value
         // is replaced by the default of 10 seconds and not by the limit.
         EXPECT_EQ(Testing::GetTiming().rebootMs, 10000);
         EXPECT_EQ(Testing::GetTiming().replyDelayMs, 50);
     }},
    {"IdsBeyond64Bits",
     "{\"devices\":[{\"id\":9223372036854775807},\n{\"id\":1e300,\"name\":\"B\"},\n"
     "{\"id\":5,\"units\":[{\"id\":-1e19,\"camera\":1.5}]}]}",
     {"line 1: \"id\" of a device is 9223372036854775807, not a whole number from -9223372036854775808 to "
      "9223372036854774784: 0 is taken",
      "line 2: \"id\" of a device is 1e300, not a whole number from -9223372036854775808 to "
      "9223372036854774784: 0 is taken",
      "line 2: device id 0 is given a second time: this device (\"B\") is left out",
      "line 3: \"id\" of a unit is -1e19, not a whole number",
      "line 3: \"camera\" of a unit is 1.5, not a whole number"},
     [] {
         // 9223372036854775807 is read as a double, which rounds it up to 2 to the power of 63,
         // just too big. It becomes id 0, and so does 1e300, which makes the second device a
         // repeat of the first. One bad value can thus cause two lines in the log.
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{0, 5}));
         EXPECT_EQ(DeviceOf(0).name, "");
         ASSERT_EQ(DeviceOf(5).units.size(), 1u);
         EXPECT_EQ(DeviceOf(5).units[0].id, 0);
         EXPECT_EQ(DeviceOf(5).units[0].linkedCamera, 0);
     }},
    {"AGeneratorBeyondItsRanges",
     R"({"generator":{"seed":-5e20,"meanIntervalSec":1e300},"devices":[]})",
     {"line 1: \"seed\" of the generator is -5e20, not a whole number from 0 to 4294967295: 1 is taken",
      "line 1: \"meanIntervalSec\" of the generator is 1e300, not a number from 0.001 to 86400: 30 is taken"},
     [] { EXPECT_TRUE(Sim::Devices().empty()); }},
    {"DeviceCountsBeyondWhatADeviceKeeps",
     R"({"devices":[{"id":1,"logRows":1e9,"cardRecords":2147483647,"cardRecordSpacingSec":-1,"streams":0,
        "timeZone":99,"address":"10.0.0.1:99999"},{"id":2,"logRows":3,"streams":1.5,"address":"10.0.0.2:x"}]})",
     {"line 1: \"logRows\" of a device is 1e9, not a whole number from 0 to 2000: 0 is taken",
      "line 1: \"cardRecords\" of a device is 2147483647, not a whole number from 0 to 1000000: 0 is taken",
      "line 1: \"cardRecordSpacingSec\" of a device is -1, not a whole number from 0 to 86400: 2700 is taken",
      "line 1: \"streams\" of a device is 0, not a whole number from 1 to 16: 1 is taken",
      "line 2: \"timeZone\" of a device is 99, not a whole number from 0 to ",
      "line 2: \"address\" of a device has the port \"99999\", not a whole number from 0 to 65535: 0 is "
      "taken",
      "line 2: \"streams\" of a device is 1.5, not a whole number from 1 to 16: 1 is taken",
      "line 2: \"address\" of a device has the port \"x\", not a whole number from 0 to 65535: 0 is taken"},
     [] {
         const Sim::Device d = DeviceOf(1);
         EXPECT_EQ(d.streams, 1);
         EXPECT_EQ(d.ip, "10.0.0.1");
         // A bad port costs only the port: the ip in front of the colon is kept.
         EXPECT_EQ(d.port, 0);
         Testing::DeviceStateView view;
         ASSERT_TRUE(Testing::DeviceState(1, view));
         // The billion rows asked for are refused outright, giving 0 and not the limit of 2000.
         // Device 2 shows the normal case, where 3 rows give 3 entries.
         EXPECT_TRUE(view.logTypes.empty());
         ASSERT_TRUE(Testing::DeviceState(2, view));
         EXPECT_EQ(view.logTypes.size(), 3u);
     }},
    {"RightsAndListsBeyondTheirTypes",
     R"({"client":{"users":[{"id":1,"menuRights":-1},{"id":2,"menuRights":"12x"},{"id":3,"menuRights":1e20}]},
        "solutions":[5.5,2]})",
     {"line 1: \"menuRights\" of a user is -1, not a whole number from 0 to 18446744073709551615: 0 is taken",
      "line 1: \"menuRights\" of a user is \"12x\", not a whole number from 0 to 18446744073709551615: 0 is "
      "taken",
      "line 1: \"menuRights\" of a user is 1e20, not a whole number",
      "line 2: an element of \"solutions\" of the site is 5.5, not a whole number from -2147483648 to "
      "2147483647: 0 is taken"},
     [] {
         for (const Sim::ClientUser& u : Sim::ClientUsers()) EXPECT_EQ(u.menuRights, 0u) << u.id;
         // A refused element keeps its place as a 0 instead of being dropped.
         EXPECT_EQ(Sim::Solutions(), (std::vector<int>{0, 2}));
     }},
    {"ANameOfAMebibyteBesideALenientForm",
     "{\"devices\":[{\"id\":4,\"type\":2.,\n\"name\":\"" + std::string(1 << 20, 'n') + "\",\"version\":\"" +
         std::string(1025, 'v') + "\",\"model\":\"" + std::string(1024, 'm') + "\"}]}",
     {"line 2: \"name\" of a device is 1048576 bytes long, more than 1024: \"\" is taken",
      "line 2: \"version\" of a device is 1025 bytes long, more than 1024: \"V1.0.0\" is taken",
      "read by the lenient reader"},
     [] {
         const Sim::Device d = DeviceOf(4);
         // The limit is 1024 bytes: the model with exactly that many is kept, while the version
         // with 1025 falls back to its default. The type of 2 shows that the rest of the file went
         // through the lenient reader all the same.
         EXPECT_EQ(d.name, "");
         EXPECT_EQ(d.version, "V1.0.0");
         EXPECT_EQ(d.model, std::string(1024, 'm'));
         EXPECT_EQ(d.type, 2);
     }},
    {"MoreRefusedValuesThanTheLogNames",
     Devices(60, ",\"streams\":0"),
     {"line 2: \"streams\" of a device is 0", "line 51: \"streams\" of a device is 0",
      ": 10 more values refused as above"},
     [] {
         EXPECT_EQ(Sim::DeviceIds().size(), 60u);
         EXPECT_EQ(DeviceOf(60).streams, 1);
     }},
};

// Instantiated twice: with the table above and with the one of ascending ids further down.
class HostileSiteFile : public ::testing::TestWithParam<Hostile> {};

}  // namespace

// A hostile file is read but for its faults, each of which the log names
// with the line of the file it is on.
TEST_P(HostileSiteFile, IsReadButForItsFaultsWhichTheLogNames) {
    const Hostile& c = GetParam();
    kbtest::TempDir dir("keystone-site-file");
    std::string path, log;
    // Only the start of the log is printed, since a file of this table may fill it with long
    // lines.
    ASSERT_TRUE(LoadText(dir, c.text, path, log)) << log.substr(0, 4000);
    for (const std::string& line : c.lines) {
        // An expected line that starts with "line " is completed with the path of the file, which
        // is not known until the test runs. Others, such as the line of the lenient reader, are
        // searched for as they stand. An entry may stop short of the full message.
        const std::string whole = line.rfind("line ", 0) == 0 ? "site file " + path + " " + line : line;
        EXPECT_NE(log.find(whole), std::string::npos) << whole << "\n" << log.substr(0, 4000);
    }
    c.check();
    ShutdownQUELT();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSiteFile, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; });

// A file bigger than a site file may be is refused unread, and says so.
TEST(HostileSiteFiles, AFileBeyondTheSizeOfASiteIsRefusedUnread) {
    kbtest::TempDir dir("keystone-site-file");
    const std::string path = dir / "site.json";
    // Written directly and not through LoadText, which would need the gibibyte of text in memory.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray start("{\"devices\":[{\"id\":1,\"name\":\"");
    ASSERT_EQ(file.write(start), start.size());
    ASSERT_TRUE(file.resize((qint64(1) << 30) + 1));  // sparse: nothing written past the name's start
    file.close();
    const std::string logPath = dir / "debug.log";
    ASSERT_TRUE(kbl::DPrintLog::instance()->SetLogFile(logPath));
    EXPECT_FALSE(Testing::LoadSite(path));
    kbl::DPrintLog::instance()->CloseLogFile();
    EXPECT_TRUE(Sim::Devices().empty());
    const std::string log = kbtest::ReadFile(logPath);
    // The content is malformed as well, since the name never ends. That the log speaks of the size
    // shows that it is checked before anything is parsed.
    EXPECT_NE(
        log.find("site file " + path + " is malformed: more than the 1073741824 bytes a site file may have"),
        std::string::npos)
        << log;
    ShutdownQUELT();
}

// The one form Qt's reader took into garbage is refused in words of its own.
TEST(HostileSiteFiles, ABackslashBeforeAByteBeyondAsciiIsRefused) {
    kbtest::TempDir dir("keystone-site-file");
    std::string path, log;
    EXPECT_FALSE(LoadText(dir, "{\"devices\":[{\"id\":1,\"name\":\"a\\\xC3x\"}]}", path, log));
    EXPECT_TRUE(Sim::Devices().empty());
    // Counted from 1, the 31st byte is the one after the backslash: 27 bytes up to the colon
    // behind "name", then the quote, the a and the backslash.
    EXPECT_NE(
        log.find("site file " + path + " is malformed: a backslash before a byte beyond ASCII at byte 31"),
        std::string::npos)
        << log;
    ShutdownQUELT();
}

namespace {

// Ids in ascending order, as a big site numbers them: the reader takes them
// the fast way, which must still find an id given a second time.
const Hostile kRepeatsAmongAscendingIds[] = {
    {"AUnitIdEqualToTheGreatestSoFar",
     "{\"devices\":[\n"
     "{\"id\":1,\"units\":[{\"id\":11,\"name\":\"A\"},{\"id\":12,\"name\":\"B\"}]},\n"
     "{\"id\":2,\"units\":[{\"id\":12,\"name\":\"C\"},{\"id\":13,\"name\":\"D\"}]}]}",
     {"line 3: unit id 12 is given a second time: this unit (\"C\" of device 2) is left out"},
     [] {
         // The repeat is equal to the greatest id so far, not smaller. A shortcut that accepts ids
         // in ascending order must ask for a strictly greater one, or the second unit 12 would
         // slip through.
         EXPECT_EQ(UnitOf(12).name, "B");
         EXPECT_EQ(UnitOf(12).deviceId, 1);
         const Sim::Device second = DeviceOf(2);
         ASSERT_EQ(second.units.size(), 1u);
         EXPECT_EQ(second.units[0].id, 13);
     }},
    {"AUnitIdRepeatedInTheFirstDevice",
     "{\"devices\":[\n"
     "{\"id\":1,\"units\":[{\"id\":5,\"name\":\"A\"},\n"
     "  {\"id\":5,\"name\":\"B\"}]},\n"
     "{\"id\":2,\"units\":[{\"id\":6}]}]}",
     {"line 3: unit id 5 is given a second time: this unit (\"B\" of device 1) is left out"},
     [] {
         // The repeat comes in the very first device, when there are no units of earlier devices
         // to compare with.
         EXPECT_EQ(UnitOf(5).name, "A");
         EXPECT_EQ(DeviceOf(1).units.size(), 1u);
         EXPECT_EQ(UnitOf(6).deviceId, 2);
     }},
    {"AUnitIdRepeatedInALaterDevice",
     "{\"devices\":[\n"
     "{\"id\":1,\"units\":[{\"id\":11}]},\n"
     "{\"id\":2,\"units\":[{\"id\":21,\"name\":\"A\"},{\"id\":22,\"name\":\"B\"},\n"
     "  {\"id\":22,\"name\":\"C\"}]},\n"
     "{\"id\":3,\"units\":[{\"id\":31}]}]}",
     {"line 4: unit id 22 is given a second time: this unit (\"C\" of device 2) is left out"},
     [] {
         // Here both units 22 stand in a device that is itself in ascending order after the one
         // before it, so the ids inside a device have to be compared too.
         EXPECT_EQ(UnitOf(22).name, "B");
         const Sim::Device second = DeviceOf(2);
         ASSERT_EQ(second.units.size(), 2u);
         EXPECT_EQ(second.units[0].id, 21);
         EXPECT_EQ(second.units[1].id, 22);
         EXPECT_EQ(UnitOf(31).deviceId, 3);
     }},
    {"AUnitIdRepeatedOutOfOrderInOneDevice",
     "{\"devices\":[\n"
     "{\"id\":1,\"units\":[{\"id\":11}]},\n"
     "{\"id\":2,\"units\":[{\"id\":23,\"name\":\"A\"},{\"id\":21},\n"
     "  {\"id\":23,\"name\":\"B\"}]}]}",
     {"line 4: unit id 23 is given a second time: this unit (\"B\" of device 2) is left out"},
     [] {
         // The ids run 23, 21, 23: the order is broken before the repeat comes, so comparing with
         // the previous id alone would not find it.
         EXPECT_EQ(UnitOf(23).name, "A");
         EXPECT_EQ(DeviceOf(2).units.size(), 2u);
     }},
    {"ALeftOutUnitTakesItsCameraAlong",
     "{\"devices\":[\n"
     "{\"id\":1,\"units\":[{\"id\":11}]},\n"
     "{\"id\":2,\"units\":[{\"id\":21,\"camera\":11},{\"id\":22,\"name\":\"A\"},\n"
     "  {\"id\":22,\"name\":\"B\",\"camera\":11}]}]}",
     {"line 4: unit id 22 is given a second time: this unit (\"B\" of device 2) is left out"},
     [] {
         EXPECT_EQ(UnitOf(22).name, "A");
         // The unit left out had camera 11. That link must not end up on the first unit 22, which
         // has none, nor be lost from unit 21, which has the same camera.
         EXPECT_EQ(UnitOf(22).linkedCamera, 0);
         EXPECT_EQ(UnitOf(21).linkedCamera, 11);
     }},
    {"ADeviceIdEqualToTheGreatestSoFar",
     "{\"devices\":[\n"
     "{\"id\":7,\"name\":\"First\"},\n"
     "{\"id\":8,\"name\":\"Second\",\"units\":[{\"id\":81}]},\n"
     "{\"id\":8,\"name\":\"Third\",\"units\":[{\"id\":82}]}]}",
     {"line 4: device id 8 is given a second time: this device (\"Third\") is left out"},
     [] {
         EXPECT_EQ(Sim::DeviceIds(), (std::vector<int64_t>{7, 8}));
         // The rule for units holds for devices too: an id equal to the greatest so far is a
         // repeat, and unit 82 goes with the device left out.
         EXPECT_EQ(DeviceOf(8).name, "Second");
         Sim::Unit unit;
         EXPECT_FALSE(Sim::GetUnit(82, unit));
     }},
};

}  // namespace

// The prefix has to differ from "Cases", since both tables feed the same test and the prefix tells
// their tests apart.
INSTANTIATE_TEST_SUITE_P(AscendingIds, HostileSiteFile, ::testing::ValuesIn(kRepeatsAmongAscendingIds),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; });

namespace {

// A size the reader is told instead of the real one, and whether a file of that size must load.
struct FileSize {
    const char* name;
    qint64 bytes;
    bool taken;
};

const FileSize kFileSizes[] = {
    {"ExactlyOneGibibyteIsRead", qint64(1) << 30, true},
    {"OneByteMoreIsRefused", (qint64(1) << 30) + 1, false},
};

class SiteFileOfSize : public ::testing::TestWithParam<FileSize> {};

}  // namespace

// The limit is on a file over a gibibyte: one of exactly that size is read.
// (The reader is told the size: a file that big would take long to read.)
TEST_P(SiteFileOfSize, IsRefusedOnlyOverOneGibibyte) {
    const FileSize& c = GetParam();
    kbtest::TempDir dir("keystone-site-file");
    std::string path, log;
    // Has to come before the load, as it is meant for the next site file that is read.
    Testing::TakeNextSiteFileSizeAs(c.bytes);
    // The text itself is small and valid, so a refusal can only come from the size given above.
    EXPECT_EQ(LoadText(dir, R"({"devices":[{"id":1}]})", path, log), c.taken) << log;
    EXPECT_EQ(Sim::DeviceIds().size(), c.taken ? 1u : 0u);
    const std::string refusal =
        "site file " + path + " is malformed: more than the 1073741824 bytes a site file may have";
    // Compares both ways: the refusal must be logged for the file that is too big and must be
    // absent for the one at the limit.
    EXPECT_EQ(log.find(refusal) != std::string::npos, !c.taken) << log;
    ShutdownQUELT();
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteFileOfSize, ::testing::ValuesIn(kFileSizes),
                         [](const ::testing::TestParamInfo<FileSize>& info) { return info.param.name; });
