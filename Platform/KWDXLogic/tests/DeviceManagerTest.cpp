// The device manager over the fixture site: queries, observer events on
// "KWDXLogic" (reboot, removal, saves) and observer removal; and over a
// generated site, every lookup by id against the site file.
#include <gtest/gtest.h>

#include <pthread.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/Sim.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "kbtest/Child.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

using namespace KWDXLogic;

namespace {

std::string DeviceFixtureSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

// One callback as the observer saw it; response tells ResponseEvent from NotifyEvent, since both
// go into the same list.
struct DeviceEvent {
    bool response;
    int id;
    int result;
    int requestId;
    int64_t deviceId;
    int online;
    std::string thread;
};

class Observer : public IKWDXLogicObserver {
public:
    int ResponseEvent(const KWDXLogicEvent* e) const override { return Record(true, e); }
    int NotifyEvent(const KWDXLogicEvent* e) const override { return Record(false, e); }

    // Gives a copy made under the lock, so a test can index it while the logic thread goes on
    // adding events.
    std::vector<DeviceEvent> Events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Polls until at least n events are there. More may have come, so a test that needs an exact
    // number checks the size itself.
    bool WaitFor(size_t n) const {
        return kbtest::WaitUntil([&] { return Events().size() >= n; });
    }

private:
    int Record(bool response, const KWDXLogicEvent* e) const {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(
            DeviceEvent{response, e->eventId, e->result, e->requestId, e->deviceId, e->online, name});
        return 0;
    }
    mutable std::mutex m_mutex;
    mutable std::vector<DeviceEvent> m_events;
};

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Testing::LoadSite(DeviceFixtureSite()));
        manager = GetDeviceManager();
        ASSERT_EQ(manager->AddObserver(&observer), 0);
    }
    void TearDown() override {
        // RemoveObserver waits for a call in progress and lets none follow, so the observer member
        // can be destroyed after this.
        manager->RemoveObserver(&observer);
        Quelt::ShutdownQUELT();
        ShutdownDeviceManager();
    }
    IDeviceManager* manager = nullptr;
    Observer observer;
};

}  // namespace

TEST_F(DeviceManagerTest, AnswersTheSitesDevicesAndUnits) {
    std::vector<int64_t> ids;
    ASSERT_EQ(manager->GetAllDeviceId(ids), 0);
    EXPECT_EQ(ids.size(), 11u);
    EXPECT_TRUE(manager->IsDeviceValid(1));
    EXPECT_FALSE(manager->IsDeviceValid(99));
    EXPECT_EQ(manager->GetDeviceType(5), 23);
    // An unknown id is answered with 0, not with an error, so a caller must not take 0 for a real
    // type.
    EXPECT_EQ(manager->GetDeviceType(99), 0);
    EXPECT_EQ(manager->GetDeviceClass(10), "QKWZ4M-Sim");
    EXPECT_EQ(manager->GetChannelCount(1, 3), 2);
    EXPECT_EQ(manager->GetChannelCount(2, 6), 2);
    EXPECT_FALSE(manager->IsDeviceOnline(12));
    // 2 is the answer for a channel of an online device; number 7 gets 1, the same answer an
    // offline or unknown device gives.
    EXPECT_EQ(manager->GetChannelState(1, 1), 2);
    EXPECT_EQ(manager->GetChannelState(1, 7), 1);

    tagOrgDevice org;
    ASSERT_EQ(manager->GetOrgDevice(2, org), 0);
    EXPECT_EQ(org.strName, "Access-1");
    // The set holds the ids of the device's units of different types together, in ascending order;
    // 2302 is the door looked up below.
    EXPECT_EQ(std::vector<int64_t>(org.setChannelIds.begin(), org.setChannelIds.end()),
              (std::vector<int64_t>{2101, 2201, 2301, 2302}));
    EXPECT_EQ(manager->GetOrgDevice(99, org), -1);

    tagOrgNode node;
    ASSERT_EQ(manager->GetNodeInfo(2302, node), 0);
    EXPECT_EQ(node.nDeviceId, 2);
    EXPECT_EQ(node.nUnitType, 6);
    // Numbers count from 0 within a unit type, so number 1 is the second door, as its name says.
    EXPECT_EQ(node.nNumber, 1);
    EXPECT_STREQ(node.szName, "Door 2");
    EXPECT_EQ(manager->GetNodeInfo(424242, node), -1);

    IDevice* device = manager->GetDevice(2);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetName(), "Access-1");
    EXPECT_STREQ(device->GetModelText(), "QKT-SimACS");
    EXPECT_STREQ(device->GetLoginUser(), "admin");
    EXPECT_EQ(device->GetGeneration(), 2);
    EXPECT_EQ(device->GetSDKKey(), 2);
    EXPECT_TRUE(device->IsOnline());
    EXPECT_EQ(device->GetChannelCount(6), 2);
    ASSERT_NE(device->GetChannel(6, 1), nullptr);
    EXPECT_STREQ(device->GetChannel(6, 1)->GetName(), "Door 2");
    // The cast tells the kinds of device apart: the access controller does not offer the
    // IDeviceIPC interface, while the recorder below does.
    EXPECT_EQ(dynamic_cast<IDeviceIPC*>(device), nullptr);
    // GetDevice hands out a reference that the caller must give back with Release; for an unknown
    // id it is null and there is nothing to release.
    device->Release();
    IDevice* recorder = manager->GetDevice(1);
    ASSERT_NE(dynamic_cast<IDeviceIPC*>(recorder), nullptr);
    EXPECT_EQ(dynamic_cast<IDeviceIPC*>(recorder)->GetStreamCount(), 2);
    recorder->Release();
    EXPECT_EQ(manager->GetDevice(99), nullptr);
}

TEST_F(DeviceManagerTest, RebootGivesOfflineThenOnline) {
    Quelt::Testing::Timing timing = Quelt::Testing::GetTiming();
    // Keeps the test short, but must stay longer than the time from the offline event to the
    // IsDeviceOnline check after it, or the device would be back already.
    timing.rebootMs = 100;
    Quelt::Testing::SetTiming(timing);
    Quelt::DevLogin_Info login;
    login.nDeviceId = 1;
    login.strUser = "admin";
    login.strPassword = "fixture-pass-1";
    auto* reboot = Quelt::ConfigExFactory<Quelt::DevConfigEx_Operator_RestartDev>(login, false);
    ASSERT_GT(Quelt::GetQUELTEntity()->GetXSDKDevConfigEx()->SendOperatorEx(reboot), 0);
    // Gives up the test's own reference once the request is sent; the outcome is then followed
    // through the observer alone.
    reboot->Release();
    ASSERT_TRUE(observer.WaitFor(1));
    EXPECT_FALSE(manager->IsDeviceOnline(1));
    ASSERT_TRUE(observer.WaitFor(2));
    const std::vector<DeviceEvent> events = observer.Events();
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(events[i].response);
        EXPECT_EQ(events[i].id, EVENT_DEVICE_STATUS);
        EXPECT_EQ(events[i].deviceId, 1);
        EXPECT_EQ(events[i].online, static_cast<int>(i));  // offline first, then online
        EXPECT_EQ(events[i].thread, "KWDXLogic");
    }
    EXPECT_TRUE(manager->IsDeviceOnline(1));
}

// Devices off the network together (an outage, its end) are told one event
// each, in the site's order, with their presence; a removed device is not.
TEST_F(DeviceManagerTest, DevicesOffTogetherAreToldOneByOneButNotTheRemoved) {
    std::vector<int64_t> ids;
    manager->GetAllDeviceId(ids);
    // The second device is removed and at least two must be left, as the order of events could not
    // be seen with fewer.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_TRUE(Testing::RemoveDevice(ids[1]));
    ASSERT_TRUE(observer.WaitFor(2));  // the removal and the new list
    for (const bool online : {false, true}) {
        // Counted before the change: its events may come before the call returns.
        const size_t from = observer.Events().size();
        // Gives the ids whose presence really changed: a device that was offline already is not
        // among them in the first round. These ids, less the removed device, are the events to
        // expect, in this order.
        const std::vector<int64_t> changed = Quelt::Sim::SetDevicesOnline(ids, online);
        std::vector<int64_t> told;
        for (int64_t id : changed)
            if (id != ids[1]) told.push_back(id);
        ASSERT_GE(told.size(), 2u);
        ASSERT_TRUE(observer.WaitFor(from + told.size()));
        const std::vector<DeviceEvent> events = observer.Events();
        // An exact count, as an event for the removed device would show here as one too many.
        ASSERT_EQ(events.size(), from + told.size());
        for (size_t i = 0; i < told.size(); ++i) {
            const DeviceEvent& e = events[from + i];
            EXPECT_FALSE(e.response);
            EXPECT_EQ(e.id, EVENT_DEVICE_STATUS);
            EXPECT_EQ(e.deviceId, told[i]);
            EXPECT_EQ(e.online, online ? 1 : 0);
        }
        EXPECT_EQ(manager->IsDeviceOnline(told.front()), online);
    }
}

TEST_F(DeviceManagerTest, RemovalAndSavesAreAnsweredInOrder) {
    EXPECT_TRUE(Testing::RemoveDevice(2));
    // The removal is in the lookups as soon as RemoveDevice returns; the observer is told of it by
    // events that are waited for further down.
    EXPECT_FALSE(manager->IsDeviceValid(2));
    EXPECT_EQ(manager->GetDevice(2), nullptr);
    std::vector<int64_t> ids;
    manager->GetAllDeviceId(ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2), 0);
    Testing::SetDeviceInfoChanged(1);

    QTemporaryDir dir;
    const QString good = dir.filePath("Organization.xml");
    // The call returns a request id; whether the file was written is told by the event that
    // carries the same id.
    const int saved = manager->SaveDeviceInfo(good.toUtf8().constData());
    // The folder missing/dir does not exist, so the file cannot be written. The call still gives a
    // request id, and the failure comes as that event's result.
    const int failed =
        manager->SavePlatConfigDeviceInfo(dir.filePath("missing/dir/x.xml").toUtf8().constData());
    // Two events for the removal, one for the changed device and one for each save. Their fixed
    // places below hold because one thread delivers them in the order of the calls.
    ASSERT_TRUE(observer.WaitFor(5));
    const std::vector<DeviceEvent> e = observer.Events();
    EXPECT_TRUE(e[0].response && e[0].id == EVENT_DEVICE_REMOVED && e[0].deviceId == 2);
    EXPECT_TRUE(e[1].response && e[1].id == EVENT_DEVICE_LIST_CHANGED && e[1].result == 0);
    EXPECT_TRUE(!e[2].response && e[2].id == EVENT_DEVICE_INFO_UPDATED && e[2].deviceId == 1);
    EXPECT_TRUE(e[3].id == EVENT_SAVE_DEVICE_INFO && e[3].requestId == saved && e[3].result == 0);
    EXPECT_TRUE(e[4].id == EVENT_SAVE_PLAT_CONFIG && e[4].requestId == failed && e[4].result != 0);
    // Read only after the save's event has come, since the file need not be there when
    // SaveDeviceInfo returns.
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains("Recorder-1"));
    // Device 2 was removed before the save was asked for, so its name must not be in the file.
    EXPECT_FALSE(xml.contains("Access-1"));
}

// The site's device list is fixed: a request to add one is answered on the
// logic thread, with its request id, as failed; the list stays as it was.
TEST_F(DeviceManagerTest, AddingADeviceIsAnsweredAsFailed) {
    std::vector<int64_t> before;
    manager->GetAllDeviceId(before);
    // The returned id must be the one in the event, which is how a caller matches the answer to
    // its request.
    const int request = manager->AddDevice(1, "127.0.0.1", "127.0.0.1", 37777, "admin", "", 1, 0, "", {1});
    ASSERT_TRUE(observer.WaitFor(1));
    const DeviceEvent e = observer.Events()[0];
    EXPECT_TRUE(e.response);
    EXPECT_EQ(e.id, EVENT_DEVICE_ADDED);
    EXPECT_EQ(e.requestId, request);
    EXPECT_NE(e.result, 0);
    EXPECT_EQ(e.thread, "KWDXLogic");
    std::vector<int64_t> after;
    manager->GetAllDeviceId(after);
    // Compares the order as well as the ids.
    EXPECT_EQ(after, before);
}

// A changed login is what every later lookup gives; the device's own
// accounts are the device's business.
TEST_F(DeviceManagerTest, AModifiedLoginIsTheDevicesLoginFromThenOn) {
    EXPECT_EQ(manager->ModifyDeviceLogin(5, "admin", "Changed-pass-5"), 0);
    IDevice* device = manager->GetDevice(5);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetLoginUser(), "admin");
    EXPECT_STREQ(device->GetLoginPassword(), "Changed-pass-5");
    device->Release();
    tagOrgDevice org;
    ASSERT_EQ(manager->GetOrgDevice(5, org), 0);
    EXPECT_EQ(org.strPassword, "Changed-pass-5");
    Quelt::Testing::DeviceStateView state;
    ASSERT_TRUE(Quelt::Testing::DeviceState(5, state));
    // ModifyDeviceLogin changes only the login the manager uses; the simulated device keeps its
    // account with the old password.
    EXPECT_EQ(state.users["admin"], "fixture-pass-5");

    // An unknown device, a null user and a null password are each refused with -1.
    EXPECT_EQ(manager->ModifyDeviceLogin(999, "admin", "x"), -1);
    EXPECT_EQ(manager->ModifyDeviceLogin(5, nullptr, "x"), -1);
    EXPECT_EQ(manager->ModifyDeviceLogin(5, "admin", nullptr), -1);
}

TEST_F(DeviceManagerTest, RemoveObserverWaitsAndNoCallFollows) {
    // Parks the logic thread inside NotifyEvent until the test sets open, so that the observer is
    // in the middle of a call when it is removed. The members are mutable because the callbacks
    // are const.
    struct Blocking : IKWDXLogicObserver {
        mutable std::mutex mutex;
        mutable std::condition_variable cond;
        mutable bool entered = false;
        mutable bool open = false;
        mutable int calls = 0;
        int ResponseEvent(const KWDXLogicEvent*) const override { return 0; }
        int NotifyEvent(const KWDXLogicEvent*) const override {
            std::unique_lock<std::mutex> lock(mutex);
            ++calls;
            entered = true;
            cond.notify_all();
            cond.wait(lock, [this] { return open; });
            return 0;
        }
    } blocking;
    ASSERT_EQ(manager->AddObserver(&blocking), 0);
    Testing::SetDeviceInfoChanged(1);
    {
        std::unique_lock<std::mutex> lock(blocking.mutex);
        // The predicate covers the case where the logic thread has entered, and notified, before
        // this wait begins.
        ASSERT_TRUE(blocking.cond.wait_for(lock, std::chrono::seconds(5), [&] { return blocking.entered; }));
    }
    std::atomic<bool> removed{false};
    // Needs a thread of its own: RemoveObserver blocks until the callback ends, and it is this
    // test's thread that lets the callback end.
    std::thread remover([&] {
        manager->RemoveObserver(&blocking);
        removed = true;
    });
    // Gives RemoveObserver time to return too early. A slow machine can only hide such a return;
    // it cannot make the check below fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "RemoveObserver returned while the observer ran";
    {
        std::lock_guard<std::mutex> lock(blocking.mutex);
        // Set under the mutex that the waiting callback checks it with, so the wake-up cannot be
        // lost.
        blocking.open = true;
    }
    blocking.cond.notify_all();
    remover.join();
    // A second change after the removal: the fixture's own observer sees both, while the removed
    // one must stay at a single call.
    Testing::SetDeviceInfoChanged(1);
    ASSERT_TRUE(observer.WaitFor(2));
    EXPECT_EQ(blocking.calls, 1);
}

namespace {

// A site of the shipped devices plus 50 recorders and one of each other kind
// per 10, written by the site generator; its devices as the file says.
class GeneratedSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir / "site.json";
        kbtest::Child make("python3", {kbtest::SourcePath("Platform/Keystone/site/MakeSite.py"),
                                       "--recorders", "50", "--share", "10", "--out", path});
        // The generator gets 90 seconds; its log is printed if it fails.
        ASSERT_EQ(make.Wait(90000), 0) << make.Log();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The test reads the file itself with Qt's JSON classes, so what it expects does not come
        // from the manager it checks. The map sorts the devices by id, which is the order the
        // manager lists them in.
        for (const QJsonValue& v :
             QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray())
            devices[v.toObject().value("id").toInt()] = v.toObject();
        ASSERT_GT(devices.size(), 50u);
        ASSERT_TRUE(Testing::LoadSite(path));
        manager = GetDeviceManager();
    }
    void TearDown() override {
        Quelt::ShutdownQUELT();
        ShutdownDeviceManager();
    }

    // A missing key or a value that is not text gives an empty string.
    static std::string Text(const QJsonObject& o, const char* key) {
        return o.value(key).toString().toStdString();
    }
    // Keeps the order of the file, which GetChannelIds is expected to keep too.
    static std::vector<int64_t> UnitIds(const QJsonObject& device) {
        std::vector<int64_t> ids;
        for (const QJsonValue& u : device.value("units").toArray())
            ids.push_back(u.toObject().value("id").toInt());
        return ids;
    }
    // Every lookup answers the device, and each of the units, as absent.
    void ExpectAbsent(int64_t id, const std::vector<int64_t>& units) {
        EXPECT_EQ(manager->GetDevice(id), nullptr) << id;
        EXPECT_EQ(manager->GetDeviceType(id), 0) << id;
        EXPECT_FALSE(manager->IsDeviceOnline(id)) << id;
        EXPECT_FALSE(manager->IsDeviceValid(id)) << id;
        EXPECT_EQ(manager->GetDeviceClass(id), "") << id;
        tagOrgDevice org;
        EXPECT_EQ(manager->GetOrgDevice(id, org), -1) << id;
        // Starts with an element in it, to show that a failed call empties the list and does not
        // leave the caller's old ids there.
        std::vector<int64_t> ids{7};
        EXPECT_EQ(manager->GetChannelIds(id, ids), -1) << id;
        EXPECT_TRUE(ids.empty()) << id;
        for (int type : {1, 3, 4, 6}) EXPECT_EQ(manager->GetChannelCount(id, type), 0) << id;
        // An unknown device has the same channel state as an offline one, so 1 alone does not tell
        // whether the device exists.
        EXPECT_EQ(manager->GetChannelState(id, 0), 1) << id;
        EXPECT_EQ(manager->OperateDeviceAlarm(id, 0, 0, 0, false), -1) << id;
        EXPECT_EQ(manager->ModifyDeviceLogin(id, "admin", "Another-pass"), -1) << id;
        manager->GetAllDeviceId(ids);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
        std::vector<tagOrgNode> nodes;
        manager->GetAllNodeInfo(nodes);
        // Holding the pointer keeps the table alive through the searches below, as the manager
        // does not hold it.
        const std::shared_ptr<const UnitTable> table = manager->GetUnitTable();
        EXPECT_TRUE(std::none_of(table->devices.begin(), table->devices.end(), [id](const DeviceUnits& d) {
            return d.deviceId == id;
        })) << id;
        for (int64_t unit : units) {
            tagOrgNode node;
            EXPECT_EQ(manager->GetNodeInfo(unit, node), -1) << unit;
            EXPECT_TRUE(std::none_of(nodes.begin(), nodes.end(), [unit](const tagOrgNode& n) {
                return n.nId == unit;
            })) << unit;
            EXPECT_TRUE(std::none_of(table->units.begin(), table->units.end(), [unit](const UnitRow& u) {
                return u.id == unit;
            })) << unit;
        }
    }

    kbtest::TempDir dir{"kwdxlogic-site"};
    std::map<int64_t, QJsonObject> devices;  // by id
    IDeviceManager* manager = nullptr;
};

}  // namespace

// Each device and unit is answered by its id as the file gives it, and the
// whole-site calls list them all, devices by id and units as their devices give them.
TEST_F(GeneratedSiteTest, EveryDeviceAndUnitIsAnsweredAsTheSiteFileSays) {
    // Filled in the order of the walk, ascending device ids and each device's units as in the
    // file, then compared with the whole-site lists at the end.
    std::vector<int64_t> allIds;
    std::vector<int64_t> allUnits;
    for (const auto& entry : devices) {
        const int64_t id = entry.first;
        const QJsonObject& o = entry.second;
        const QJsonArray units = o.value("units").toArray();
        const QJsonObject login = o.value("login").toObject();
        const QJsonObject account = o.value("accounts").toArray().at(0).toObject();
        // A device without a login of its own in the file is expected to use its first account.
        const std::string user = login.isEmpty() ? Text(account, "name") : Text(login, "user");
        const std::string password = login.isEmpty() ? Text(account, "password") : Text(login, "password");
        // A device whose entry does not say is taken as online.
        const bool online = o.value("online").toBool(true);
        allIds.push_back(id);
        EXPECT_TRUE(manager->IsDeviceValid(id)) << id;
        EXPECT_EQ(manager->GetDeviceType(id), o.value("type").toInt()) << id;
        EXPECT_EQ(manager->GetDeviceClass(id), Text(o, "class")) << id;
        EXPECT_EQ(manager->IsDeviceOnline(id), online) << id;

        tagOrgDevice org;
        ASSERT_EQ(manager->GetOrgDevice(id, org), 0) << id;
        EXPECT_EQ(org.nDeviceId, id);
        EXPECT_EQ(org.strName, Text(o, "name"));
        EXPECT_EQ(org.strIp + ":" + std::to_string(org.nPort), Text(o, "address"));
        EXPECT_EQ(org.strUser, user) << id;
        EXPECT_EQ(org.strPassword, password) << id;
        const std::vector<int64_t> unitIds = UnitIds(o);
        // Compared as a set, since the record sorts its ids; GetChannelIds below must also give
        // them in the file's order.
        EXPECT_EQ(org.setChannelIds, std::set<int64_t>(unitIds.begin(), unitIds.end())) << id;
        std::vector<int64_t> channelIds;
        ASSERT_EQ(manager->GetChannelIds(id, channelIds), 0) << id;
        EXPECT_EQ(channelIds, unitIds) << id;

        IDevice* device = manager->GetDevice(id);
        ASSERT_NE(device, nullptr) << id;
        EXPECT_EQ(device->GetSDKKey(), id);
        EXPECT_EQ(device->GetType(), o.value("type").toInt());
        EXPECT_STREQ(device->GetName(), Text(o, "name").c_str());
        EXPECT_STREQ(device->GetModelText(), Text(o, "model").c_str());
        EXPECT_STREQ(device->GetSerialNumber(), Text(o, "serial").c_str());
        // V1.0.0 is the expected version where the file gives none, just as the stream count below
        // falls back to 1.
        EXPECT_STREQ(device->GetSoftwareVersion(),
                     o.value("version").toString("V1.0.0").toUtf8().constData());
        EXPECT_EQ(device->GetGeneration(), o.value("generation").toInt());
        EXPECT_EQ(device->GetStreamCount(0), o.value("streams").toInt(1));
        EXPECT_STREQ(device->GetLoginUser(), user.c_str());
        EXPECT_STREQ(device->GetLoginPassword(), password.c_str());
        EXPECT_EQ(device->IsOnline(), online);
        // Counts the units by type during the loop, so the checks that use it must come after. A
        // type the device lacks reads as 0.
        std::map<int, int> perType;
        for (const QJsonValue& v : units) {
            const QJsonObject u = v.toObject();
            const int64_t unitId = u.value("id").toInt();
            const int type = u.value("type").toInt();
            ++perType[type];
            allUnits.push_back(unitId);
            tagOrgNode node;
            ASSERT_EQ(manager->GetNodeInfo(unitId, node), 0) << unitId;
            EXPECT_EQ(node.nId, unitId);
            EXPECT_EQ(node.nDeviceId, id) << unitId;
            EXPECT_EQ(node.nUnitType, type) << unitId;
            EXPECT_EQ(node.nNumber, u.value("number").toInt()) << unitId;
            // Only units of type 6 carry a door index, equal to their number; for the others it
            // stays 0 whatever the number is.
            EXPECT_EQ(node.nDoorIndex, type == 6 ? node.nNumber : 0) << unitId;
            EXPECT_STREQ(node.szName, Text(u, "name").c_str()) << unitId;
            EXPECT_EQ(node.bValid, 1);
            // The channel comes from the device and has no Release of its own here, so it is used
            // before the device is released.
            IChannel* channel = device->GetChannel(type, node.nNumber);
            ASSERT_NE(channel, nullptr) << unitId;
            EXPECT_STREQ(channel->GetName(), node.szName) << unitId;
            EXPECT_EQ(channel->IsAvailable(), online) << unitId;
        }
        for (int type : {1, 3, 4, 6}) {
            EXPECT_EQ(manager->GetChannelCount(id, type), perType[type]) << id << " type " << type;
            EXPECT_EQ(device->GetChannelCount(type), perType[type]) << id << " type " << type;
        }
        // Channel 0 gives 2 only if the device is online and has a unit of type 1. An online
        // device with none gives 1, just like an offline one.
        EXPECT_EQ(manager->GetChannelState(id, 0), online && perType[1] > 0 ? 2 : 1) << id;
        // Numbers count from 0, so the count is the first number past the end: with 4 channels, 0
        // to 3 exist and 4 must give null.
        EXPECT_EQ(device->GetChannel(1, perType[1]), nullptr) << id;
        device->Release();
    }
    // Guards against a generated site so small that the checks above would have little to look at.
    EXPECT_GT(allUnits.size(), 900u);
    std::vector<int64_t> ids;
    ASSERT_EQ(manager->GetAllDeviceId(ids), 0);
    EXPECT_EQ(ids, allIds);
    std::vector<tagOrgNode> nodes;
    ASSERT_EQ(manager->GetAllNodeInfo(nodes), 0);
    ASSERT_EQ(nodes.size(), allUnits.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        // GetNodeInfo was checked against the file above, so it serves here as the measure for the
        // list, row by row.
        tagOrgNode node;
        ASSERT_EQ(manager->GetNodeInfo(allUnits[i], node), 0);
        EXPECT_EQ(nodes[i].nId, node.nId);
        EXPECT_EQ(nodes[i].nDeviceId, node.nDeviceId) << node.nId;
        EXPECT_EQ(nodes[i].nNumber, node.nNumber) << node.nId;
        EXPECT_STREQ(nodes[i].szName, node.szName) << node.nId;
        EXPECT_EQ(nodes[i].nUnitType, node.nUnitType) << node.nId;
        EXPECT_EQ(nodes[i].nDoorIndex, node.nDoorIndex) << node.nId;
        EXPECT_EQ(nodes[i].bValid, 1);
    }
    // The unit table lists the same, by device: the manager's own and the
    // one any device manager makes from the calls above.
    for (const std::shared_ptr<const UnitTable>& table :
         {manager->GetUnitTable(), manager->IDeviceManager::GetUnitTable()}) {
        ASSERT_EQ(table->units.size(), nodes.size());
        ASSERT_EQ(table->devices.size(), allIds.size());
        // Each device row names a run of unit rows by first and count, and the runs must follow
        // each other without gap or overlap. With counts 4 and 2, first is 0 and then 4, and next
        // ends at 6, the number of units.
        size_t next = 0;
        for (size_t d = 0; d < table->devices.size(); ++d) {
            EXPECT_EQ(table->devices[d].deviceId, allIds[d]);
            EXPECT_EQ(table->devices[d].first, next);
            next += table->devices[d].count;
        }
        EXPECT_EQ(next, nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const UnitRow& unit = table->units[i];
            EXPECT_EQ(unit.id, nodes[i].nId);
            EXPECT_EQ(unit.deviceId, nodes[i].nDeviceId) << unit.id;
            EXPECT_EQ(unit.unitType, nodes[i].nUnitType) << unit.id;
            EXPECT_EQ(unit.number, nodes[i].nNumber) << unit.id;
            EXPECT_STREQ(unit.name, nodes[i].szName) << unit.id;
        }
    }
}

// The trees built at any time share one table: the same while it is held
// and what it lists stays (a stored login changes the device's record, not
// the table); a removal makes a new one, and a table nobody holds goes. The
// site's version stays through both, and a new site gives a new one.
TEST_F(GeneratedSiteTest, TheUnitTableIsSharedWhileWhatItListsStays) {
    // Held by the test until the reset below. That is what keeps the later calls on this same
    // table, as the manager itself holds none.
    std::shared_ptr<const UnitTable> first = manager->GetUnitTable();
    const uint64_t version = manager->GetSiteVersion();
    EXPECT_EQ(manager->GetUnitTable(), first);
    EXPECT_EQ(first->units.data(), Quelt::Sim::Tables()->units.data()) << "the SDK's own rows, not a copy";
    // The last device, so its units are the last rows and units.back() belongs to the device whose
    // login is changed.
    const int64_t device = first->devices.back().deviceId;
    // A copy of the text, so the later comparison would notice if the table's own name were
    // changed or overwritten.
    const std::string name = first->units.back().name;
    for (const char* password : {"Another-pass", "A-third-pass"}) {
        ASSERT_EQ(manager->ModifyDeviceLogin(device, "admin", password), 0);
        EXPECT_EQ(manager->GetUnitTable(), first) << password;
        EXPECT_EQ(manager->GetSiteVersion(), version) << password;
    }
    IDevice* changed = manager->GetDevice(device);
    ASSERT_NE(changed, nullptr);
    EXPECT_STREQ(changed->GetLoginPassword(), "A-third-pass");
    changed->Release();
    EXPECT_EQ(first->units.back().name, name) << "the table keeps its names";
    // Watches the old table without keeping it alive, to show later that nobody else does.
    const std::weak_ptr<const UnitTable> unheld = first;
    ASSERT_TRUE(Testing::RemoveDevice(device));
    const std::shared_ptr<const UnitTable> second = manager->GetUnitTable();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->devices.size(), first->devices.size() - 1);
    // The old table is still held and unchanged after the removal, so the removed device's unit
    // count can be read from it.
    EXPECT_EQ(second->units.size(), first->units.size() - first->devices.back().count);
    EXPECT_EQ(manager->GetUnitTable(), second) << "the same while no other device goes";
    EXPECT_EQ(manager->GetSiteVersion(), version) << "a removal leaves the site";
    // Drops the last reference in the test; a cached one inside the manager would keep the weak
    // pointer from expiring.
    first.reset();
    EXPECT_TRUE(unheld.expired()) << "the manager does not hold a table";
    // The very same file is loaded, so the new version comes from the loading and not from a
    // difference in content.
    ASSERT_TRUE(Testing::LoadSite(dir / "site.json"));
    EXPECT_NE(manager->GetSiteVersion(), version) << "a site loaded again lists its devices again";
}

// A removed device answers as absent everywhere, exactly as an id the site
// never had; a device whose test fails stays listed with its units.
TEST_F(GeneratedSiteTest, RemovedAndUnknownDevicesAnswerAsAbsentEverywhere) {
    // Searches from the back of the map and so finds the recorder with the highest id.
    const auto recorder = std::find_if(
        devices.rbegin(), devices.rend(),
        [](const std::pair<const int64_t, QJsonObject>& d) { return d.second.value("type").toInt() == 2; });
    ASSERT_NE(recorder, devices.rend());
    const int64_t removed = recorder->first;
    // Taken from the file, since the manager no longer answers for these units once the device is
    // gone.
    const std::vector<int64_t> units = UnitIds(recorder->second);
    std::vector<tagOrgNode> before;
    manager->GetAllNodeInfo(before);
    ASSERT_TRUE(Testing::RemoveDevice(removed));
    ExpectAbsent(removed, units);
    std::vector<tagOrgNode> after;
    manager->GetAllNodeInfo(after);
    EXPECT_EQ(after.size(), before.size() - units.size());
    std::vector<int64_t> ids;
    manager->GetAllDeviceId(ids);
    EXPECT_EQ(ids.size(), devices.size() - 1);

    int64_t lastUnit = 0;
    for (const tagOrgNode& n : before) lastUnit = std::max(lastUnit, n.nId);
    // One past the highest device id is an id the site never had. The unit ids are one past the
    // highest unit, counted before the removal so that removed units are included, and the values
    // -1 and 0.
    ExpectAbsent(devices.rbegin()->first + 1, {lastUnit + 1, -1, 0});

    const int64_t failing = devices.begin()->first;
    // A failed test changes only what IsDeviceValid says: type, units and the place in the list
    // stay. Code that wants to know whether a device is listed must not ask IsDeviceValid.
    Testing::SetDeviceTest(failing, false);
    EXPECT_FALSE(manager->IsDeviceValid(failing));
    EXPECT_EQ(manager->GetDeviceType(failing), devices.begin()->second.value("type").toInt());
    tagOrgNode node;
    EXPECT_EQ(manager->GetNodeInfo(UnitIds(devices.begin()->second).front(), node), 0);
    manager->GetAllDeviceId(ids);
    // The failing device has the lowest id, so it must still be the first in the list.
    EXPECT_EQ(ids.front(), failing);
}

// A change the client makes (a login, the device leaving the network) is in
// every later lookup; a device looked up before stays the snapshot it was.
TEST_F(DeviceManagerTest, AChangeShowsInLaterLookupsButNotInASnapshotTakenBefore) {
    // Held across both changes and released at the very end, so that the old and the new snapshot
    // exist side by side.
    IDevice* before = manager->GetDevice(1);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(manager->ModifyDeviceLogin(1, "operator", "Changed-pass-1"), 0);
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));

    IDevice* after = manager->GetDevice(1);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->GetLoginUser(), "operator");
    EXPECT_STREQ(after->GetLoginPassword(), "Changed-pass-1");
    EXPECT_FALSE(after->IsOnline());
    ASSERT_NE(after->GetChannel(1, 0), nullptr);
    // Going offline makes the channels unavailable too, but they stay listed and can still be
    // looked up.
    EXPECT_FALSE(after->GetChannel(1, 0)->IsAvailable());
    after->Release();
    tagOrgDevice org;
    // The changed login must show in the organisation record as well as in the device object.
    ASSERT_EQ(manager->GetOrgDevice(1, org), 0);
    EXPECT_EQ(org.strUser, "operator");
    EXPECT_EQ(org.strPassword, "Changed-pass-1");
    EXPECT_FALSE(manager->IsDeviceOnline(1));
    EXPECT_EQ(manager->GetChannelState(1, 0), 1);

    // The old snapshot keeps its login, its presence and its channels' state. Whoever holds a
    // device for long must look it up again to see changes.
    EXPECT_STREQ(before->GetLoginUser(), "admin");
    EXPECT_STREQ(before->GetLoginPassword(), "fixture-pass-1");
    EXPECT_TRUE(before->IsOnline());
    EXPECT_TRUE(before->IsAvailable());
    ASSERT_NE(before->GetChannel(1, 0), nullptr);
    EXPECT_STREQ(before->GetChannel(1, 0)->GetName(), "Camera 1");
    EXPECT_TRUE(before->GetChannel(1, 0)->IsAvailable());
    before->Release();
}
