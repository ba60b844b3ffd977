// The alarm generator's pick: exactly the sources that may alarm, on
// devices that can be reached, whatever changed since the site was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

using namespace Quelt;

namespace {

// Every kind of source: a recorder's cameras (its first camera also detects
// people and vehicles) and inputs, an alarm host (its power, its inputs
// twice), a door station (its call) with a camera, an access controller's
// doors (three events each) and input, a controller's input; and devices
// that cannot be reached (one off the network in the file, one taken off,
// one rebooting).
const char kSite[] = R"({"generator":{"enabled":false,"seed":11},"timing":{"replyDelayMs":1},"devices":[
  {"id":1,"type":2,"accounts":[{"name":"admin","password":"pw"}],"units":[
    {"id":11,"type":1,"number":0},{"id":12,"type":1,"number":1},{"id":13,"type":3,"number":0},
    {"id":14,"type":3,"number":1},{"id":15,"type":3,"number":2},{"id":16,"type":4,"number":0}]},
  {"id":2,"type":16,"units":[{"id":21,"type":3,"number":0},{"id":22,"type":3,"number":1}]},
  {"id":3,"type":10,"units":[{"id":31,"type":1,"number":0}]},
  {"id":4,"type":13,"units":[{"id":41,"type":6,"number":0},{"id":42,"type":6,"number":1},
    {"id":43,"type":3,"number":0}]},
  {"id":5,"type":1,"units":[{"id":51,"type":1,"number":0}]},
  {"id":6,"type":2,"online":false,"units":[{"id":61,"type":1,"number":0}]},
  {"id":7,"type":2,"accounts":[{"name":"admin","password":"pw"}],"units":[
    {"id":71,"type":1,"number":0},{"id":72,"type":3,"number":0}]},
  {"id":8,"type":23,"units":[{"id":81,"type":3,"number":0}]}]})";

using Source = std::tuple<int64_t, int64_t, int>;  // device, unit, alarm type

struct Alarms {
    std::mutex mutex;
    std::vector<QUELT_ALARM_INFO> seen;
    static int Callback(const QUELT_ALARM_INFO* alarm, void* user) {
        auto* self = static_cast<Alarms*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.push_back(*alarm);
        return 0;
    }
    std::vector<QUELT_ALARM_INFO> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<QUELT_ALARM_INFO> all;
        all.swap(seen);
        return all;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

}  // namespace

TEST(KeystoneAlarmGenerator, PicksExactlyTheSourcesThatMayAlarm) {
    kbtest::TempDir dir("keystone-generator");
    const std::string path = dir / "site.json";
    ASSERT_TRUE(kbtest::WriteFile(path, kSite));
    // Read twice: a site read again counts its sources afresh, not on top of
    // the last read's.
    ASSERT_TRUE(Testing::LoadSite(path));
    ASSERT_TRUE(Testing::LoadSite(path));
    // No alarm ends, and no reboot, while the test runs.
    Testing::Timing timing = Testing::GetTiming();
    timing.alarmHoldMs = 3600 * 1000;
    timing.rebootMs = 3600 * 1000;
    Testing::SetTiming(timing);
    IQUELTEntity* entity = GetQUELTEntity();
    Alarms alarms;
    ASSERT_EQ(entity->GetQUELTAlarm()->RegisterCallBack(&Alarms::Callback, &alarms), 0);

    ASSERT_TRUE(Testing::SetOnline(5, false));
    DevLogin_Info login;
    login.nDeviceId = 7;
    login.strUser = "admin";
    login.strPassword = "pw";
    auto* reboot = ConfigExFactory<DevConfigEx_Operator_RestartDev>(login, false);
    ASSERT_GT(entity->GetXSDKDevConfigEx()->SendOperatorEx(reboot), 0);
    reboot->Release();
    ASSERT_TRUE(kbtest::WaitUntil([] {
        Testing::DeviceStateView view;
        return Testing::DeviceState(7, view) && view.rebooting;
    }));
    EXPECT_EQ(Sim::OperateDeviceAlarm(1, 2, 0, 0, true), 0);   // input 15 cleared
    EXPECT_EQ(Sim::OperateDeviceAlarm(4, 0, 0, 0, true), 0);   // input 43 cleared,
    EXPECT_EQ(Sim::OperateDeviceAlarm(4, 0, 0, 0, false), 0);  // and armed again
    Testing::RaiseAlarm(2, 21, 2, true);                       // input 21 in alarm
    Testing::RaiseAlarm(1, 14, 2, true);                       // input 14 in alarm,
    Testing::RaiseAlarm(1, 14, 2, false);                      // and over
    ASSERT_TRUE(Testing::WaitForSdkThread());
    alarms.Take();

    const std::set<Source> mayAlarm = {{1, 11, 1},   {1, 11, 302}, {1, 12, 1},    {1, 13, 2},   {1, 14, 2},
                                       {2, 0, 42},   {2, 22, 2},   {2, 22, 1080}, {3, 0, 1800}, {3, 31, 1},
                                       {4, 41, 15},  {4, 41, 198}, {4, 41, 184},  {4, 42, 15},  {4, 42, 198},
                                       {4, 42, 184}, {4, 43, 2},   {8, 81, 2}};
    const std::set<int64_t> inputs = {13, 14, 22, 43, 81};
    const int events = 600;
    Testing::StepGenerator(events);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return alarms.Count() >= static_cast<size_t>(events); }));
    ASSERT_TRUE(Testing::WaitForSdkThread());
    entity->GetQUELTAlarm()->RemoveCallBack(&Alarms::Callback, &alarms);

    // Every source that may alarm does, and no other; an input in alarm
    // may not alarm again, so each input's alarm comes once.
    std::map<Source, int> picked;
    std::map<int64_t, int> inputAlarms;
    for (const QUELT_ALARM_INFO& a : alarms.Take()) {
        ASSERT_EQ(a.state, 1);
        const Source s{a.deviceId, a.unitId, a.alarmType};
        EXPECT_TRUE(mayAlarm.count(s)) << a.deviceId << "/" << a.unitId << "/" << a.alarmType;
        ++picked[s];
        if (inputs.count(a.unitId)) ++inputAlarms[a.unitId];
    }
    for (const Source& s : mayAlarm)
        EXPECT_TRUE(picked.count(s) || inputs.count(std::get<1>(s)))
            << std::get<0>(s) << "/" << std::get<1>(s) << "/" << std::get<2>(s);
    for (int64_t input : inputs) EXPECT_EQ(inputAlarms[input], 1) << input;
    ShutdownQUELT();
}

namespace {

// Four cameras, one on each device: every event of the generator raises
// an alarm of a camera on a device that can be reached.
const char kCameras[] = R"({"generator":{"enabled":false,"seed":5},"timing":{"replyDelayMs":1},"devices":[
  {"id":1,"type":1,"units":[{"id":11,"type":1,"number":0}]},
  {"id":2,"type":1,"units":[{"id":21,"type":1,"number":0}]},
  {"id":3,"type":1,"units":[{"id":31,"type":1,"number":0}]},
  {"id":4,"type":1,"units":[{"id":41,"type":1,"number":0}]}]})";
// The same devices out of their ids' order in the file (an order that is not
// its own inverse): the generator's counts by place in the file stay with
// their devices.
const char kCamerasOutOfOrder[] =
    R"({"generator":{"enabled":false,"seed":5},"timing":{"replyDelayMs":1},"devices":[
  {"id":2,"type":1,"units":[{"id":21,"type":1,"number":0}]},
  {"id":3,"type":1,"units":[{"id":31,"type":1,"number":0}]},
  {"id":4,"type":1,"units":[{"id":41,"type":1,"number":0}]},
  {"id":1,"type":1,"units":[{"id":11,"type":1,"number":0}]}]})";

// The devices whose alarms n events of the generator raise.
std::set<int64_t> AlarmingDevices(Alarms& alarms, int n) {
    alarms.Take();
    Testing::StepGenerator(n);
    EXPECT_TRUE(kbtest::WaitUntil([&] { return alarms.Count() >= static_cast<size_t>(n); }));
    EXPECT_TRUE(Testing::WaitForSdkThread());
    std::set<int64_t> devices;
    for (const QUELT_ALARM_INFO& a : alarms.Take()) devices.insert(a.deviceId);
    return devices;
}

// Loads the site from path, its alarms held: none ends while a test runs.
void LoadSiteHoldingAlarms(const std::string& path, const std::string& site) {
    ASSERT_TRUE(kbtest::WriteFile(path, site));
    ASSERT_TRUE(Testing::LoadSite(path));
    Testing::Timing timing = Testing::GetTiming();
    timing.alarmHoldMs = 3600 * 1000;
    Testing::SetTiming(timing);
}

// An outage of devices 2 and 3 on the site, then its end.
void RaiseNoAlarmDuringAnOutage(const char* site) {
    kbtest::TempDir dir("keystone-generator");
    ASSERT_NO_FATAL_FAILURE(LoadSiteHoldingAlarms(dir / "site.json", site));
    IQUELTEntity* entity = GetQUELTEntity();
    Alarms alarms;
    ASSERT_EQ(entity->GetQUELTAlarm()->RegisterCallBack(&Alarms::Callback, &alarms), 0);
    const int events = 200;

    EXPECT_EQ(Sim::SetDevicesOnline({2, 3, 99}, false), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(AlarmingDevices(alarms, events), (std::set<int64_t>{1, 4}));
    EXPECT_EQ(Sim::SetDevicesOnline({2, 3}, true), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(AlarmingDevices(alarms, events), (std::set<int64_t>{1, 2, 3, 4}));

    entity->GetQUELTAlarm()->RemoveCallBack(&Alarms::Callback, &alarms);
    ShutdownQUELT();
}

}  // namespace

// An outage taken at once (as the Simulation menu's outage takes it) quiets
// its devices' sources; its end lets them alarm again.
TEST(KeystoneAlarmGenerator, DevicesOfAnOutageRaiseNoAlarmUntilItEnds) {
    for (const char* site : {kCameras, kCamerasOutOfOrder}) {
        SCOPED_TRACE(site == kCameras ? "devices in order" : "devices out of order");
        RaiseNoAlarmDuringAnOutage(site);
    }
}

// A storm on a site of many devices: the devices' logs keep the site's
// newest 20,000 alarm rows together, the oldest going first, so that a
// storm does not grow the process by a row an alarm until every device
// holds its log's capacity.
TEST(KeystoneAlarmGenerator, TheSitesLogsKeepTheNewestAlarmRows) {
    kbtest::TempDir dir("keystone-generator");
    const int devices = 40;
    std::string site = R"({"generator":{"enabled":false,"seed":3},"timing":{"replyDelayMs":1},"devices":[)";
    for (int id = 1; id <= devices; ++id)
        site += (id > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(id) +
                R"(,"type":1,"units":[{"id":)" + std::to_string(id * 10) + R"(,"type":1,"number":0}]})";
    ASSERT_NO_FATAL_FAILURE(LoadSiteHoldingAlarms(dir / "site.json", site + "]}"));
    IQUELTEntity* entity = GetQUELTEntity();
    Alarms alarms;
    ASSERT_EQ(entity->GetQUELTAlarm()->RegisterCallBack(&Alarms::Callback, &alarms), 0);
    const auto alarmRows = [&] {
        size_t rows = 0;
        for (int64_t id = 1; id <= devices; ++id) {
            Testing::DeviceStateView view;
            EXPECT_TRUE(Testing::DeviceState(id, view));
            rows += static_cast<size_t>(
                std::count(view.logTypes.begin(), view.logTypes.end(), "Event.AlarmLocal"));
        }
        return rows;
    };
    const size_t before = alarmRows();
    for (int n : {15000, 15000}) {
        Testing::StepGenerator(n);
        EXPECT_TRUE(kbtest::WaitUntil([&] { return alarms.Count() >= static_cast<size_t>(n); }, 60000));
        EXPECT_TRUE(Testing::WaitForSdkThread());
        alarms.Take();
    }
    EXPECT_EQ(alarmRows(), before + 20000);
    entity->GetQUELTAlarm()->RemoveCallBack(&Alarms::Callback, &alarms);
    ShutdownQUELT();
}
