// The device manager over the fixture site: queries, observer events on
// "KWDXLogic" (reboot, removal, saves) and observer removal.
#include <gtest/gtest.h>

#include <pthread.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "kbtest/Wait.h"

using namespace KWDXLogic;

namespace {

std::string FixtureSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

struct Event {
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

    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    bool WaitFor(size_t n) const {
        return kbtest::WaitUntil([&] { return Events().size() >= n; });
    }

private:
    int Record(bool response, const KWDXLogicEvent* e) const {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(
            Event{response, e->eventId, e->result, e->requestId, e->deviceId, e->online, name});
        return 0;
    }
    mutable std::mutex m_mutex;
    mutable std::vector<Event> m_events;
};

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Testing::LoadSite(FixtureSite()));
        manager = GetDeviceManager();
        ASSERT_EQ(manager->AddObserver(&observer), 0);
    }
    void TearDown() override {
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
    EXPECT_EQ(manager->GetDeviceType(99), 0);
    EXPECT_EQ(manager->GetDeviceClass(10), "QKWZ4M-Sim");
    EXPECT_EQ(manager->GetChannelCount(1, 3), 2);
    EXPECT_EQ(manager->GetChannelCount(2, 6), 2);
    EXPECT_FALSE(manager->IsDeviceOnline(12));
    EXPECT_EQ(manager->GetChannelState(1, 1), 2);
    EXPECT_EQ(manager->GetChannelState(1, 7), 1);

    tagOrgDevice org;
    ASSERT_EQ(manager->GetOrgDevice(2, org), 0);
    EXPECT_EQ(org.strName, "Access-1");
    EXPECT_EQ(std::vector<int64_t>(org.setChannelIds.begin(), org.setChannelIds.end()),
              (std::vector<int64_t>{2101, 2201, 2301, 2302}));
    EXPECT_EQ(manager->GetOrgDevice(99, org), -1);

    tagOrgNode node;
    ASSERT_EQ(manager->GetNodeInfo(2302, node), 0);
    EXPECT_EQ(node.nDeviceId, 2);
    EXPECT_EQ(node.nUnitType, 6);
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
    EXPECT_EQ(dynamic_cast<IDeviceIPC*>(device), nullptr);
    device->Release();
    IDevice* recorder = manager->GetDevice(1);
    ASSERT_NE(dynamic_cast<IDeviceIPC*>(recorder), nullptr);
    EXPECT_EQ(dynamic_cast<IDeviceIPC*>(recorder)->GetStreamCount(), 2);
    recorder->Release();
    EXPECT_EQ(manager->GetDevice(99), nullptr);
}

TEST_F(DeviceManagerTest, RebootGivesOfflineThenOnline) {
    Quelt::Testing::Timing timing = Quelt::Testing::GetTiming();
    timing.rebootMs = 100;
    Quelt::Testing::SetTiming(timing);
    Quelt::DevLogin_Info login;
    login.nDeviceId = 1;
    login.strUser = "admin";
    login.strPassword = "fixture-pass-1";
    auto* reboot = Quelt::ConfigExFactory<Quelt::DevConfigEx_Operator_RestartDev>(login, false);
    ASSERT_GT(Quelt::GetQUELTEntity()->GetXSDKDevConfigEx()->SendOperatorEx(reboot), 0);
    reboot->Release();
    ASSERT_TRUE(observer.WaitFor(1));
    EXPECT_FALSE(manager->IsDeviceOnline(1));
    ASSERT_TRUE(observer.WaitFor(2));
    const std::vector<Event> events = observer.Events();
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

TEST_F(DeviceManagerTest, RemovalAndSavesAreAnsweredInOrder) {
    EXPECT_TRUE(Testing::RemoveDevice(2));
    EXPECT_FALSE(manager->IsDeviceValid(2));
    EXPECT_EQ(manager->GetDevice(2), nullptr);
    std::vector<int64_t> ids;
    manager->GetAllDeviceId(ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2), 0);
    Testing::SetDeviceInfoChanged(1);

    QTemporaryDir dir;
    const QString good = dir.filePath("Organization.xml");
    const int saved = manager->SaveDeviceInfo(good.toUtf8().constData());
    const int failed =
        manager->SavePlatConfigDeviceInfo(dir.filePath("missing/dir/x.xml").toUtf8().constData());
    ASSERT_TRUE(observer.WaitFor(5));
    const std::vector<Event> e = observer.Events();
    EXPECT_TRUE(e[0].response && e[0].id == EVENT_DEVICE_REMOVED && e[0].deviceId == 2);
    EXPECT_TRUE(e[1].response && e[1].id == EVENT_DEVICE_LIST_CHANGED && e[1].result == 0);
    EXPECT_TRUE(!e[2].response && e[2].id == EVENT_DEVICE_INFO_UPDATED && e[2].deviceId == 1);
    EXPECT_TRUE(e[3].id == EVENT_SAVE_DEVICE_INFO && e[3].requestId == saved && e[3].result == 0);
    EXPECT_TRUE(e[4].id == EVENT_SAVE_PLAT_CONFIG && e[4].requestId == failed && e[4].result != 0);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains("Recorder-1"));
    EXPECT_FALSE(xml.contains("Access-1"));
}

// The site's device list is fixed: a request to add one is answered on the
// logic thread, with its request id, as failed; the list stays as it was.
TEST_F(DeviceManagerTest, AddingADeviceIsAnsweredAsFailed) {
    std::vector<int64_t> before;
    manager->GetAllDeviceId(before);
    const int request = manager->AddDevice(1, "127.0.0.1", "127.0.0.1", 37777, "admin", "", 1, 0, "", {1});
    ASSERT_TRUE(observer.WaitFor(1));
    const Event e = observer.Events()[0];
    EXPECT_TRUE(e.response);
    EXPECT_EQ(e.id, EVENT_DEVICE_ADDED);
    EXPECT_EQ(e.requestId, request);
    EXPECT_NE(e.result, 0);
    EXPECT_EQ(e.thread, "KWDXLogic");
    std::vector<int64_t> after;
    manager->GetAllDeviceId(after);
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
    EXPECT_EQ(state.users["admin"], "fixture-pass-5");

    EXPECT_EQ(manager->ModifyDeviceLogin(999, "admin", "x"), -1);
    EXPECT_EQ(manager->ModifyDeviceLogin(5, nullptr, "x"), -1);
    EXPECT_EQ(manager->ModifyDeviceLogin(5, "admin", nullptr), -1);
}

TEST_F(DeviceManagerTest, RemoveObserverWaitsAndNoCallFollows) {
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
        ASSERT_TRUE(blocking.cond.wait_for(lock, std::chrono::seconds(5), [&] { return blocking.entered; }));
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        manager->RemoveObserver(&blocking);
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "RemoveObserver returned while the observer ran";
    {
        std::lock_guard<std::mutex> lock(blocking.mutex);
        blocking.open = true;
    }
    blocking.cond.notify_all();
    remover.join();
    Testing::SetDeviceInfoChanged(1);
    ASSERT_TRUE(observer.WaitFor(2));
    EXPECT_EQ(blocking.calls, 1);
}
