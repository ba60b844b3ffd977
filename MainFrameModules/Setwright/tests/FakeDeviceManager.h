// A device manager whose answers a test decides: its devices, whether and
// when a device-information save is answered, and what an add-device
// request carried.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"

namespace PageTest {

// Stands in for the device layer with canned data: FakeDevice holds four values set at
// construction and answers the rest with constants, while FakeDeviceManager looks devices up in a
// public vector that a test fills. Save requests go through Save, which hands out a request id and
// may start a thread that delivers the matching event to the registered observers. Respond
// delivers an event the test builds itself. One mutex guards the observer list and is held during
// delivery, so an observer must not add or remove observers from inside ResponseEvent.
class FakeDevice : public KWDXLogic::IDevice {
public:
    FakeDevice(int64_t id, int type, std::string ip, bool online)
        : m_id(id), m_type(type), m_ip(std::move(ip)), m_online(online) {}
    ~FakeDevice() override = default;
    int GetType() const override { return m_type; }
    const char* GetName() const override { return "Recorder"; }
    const char* GetIP() const override { return m_ip.c_str(); }
    int GetPort() const override { return 37777; }
    const char* GetLoginUser() const override { return "admin"; }
    const char* GetLoginPassword() const override { return "device-key"; }
    const char* GetSoftwareVersion() const override { return ""; }
    const char* GetSerialNumber() const override { return ""; }
    const char* GetModelText() const override { return ""; }
    int GetGeneration() const override { return 0; }
    int64_t GetSDKKey() const override { return m_id; }
    bool IsOnline() const override { return m_online; }
    int GetChannelCount(int) const override { return 0; }
    KWDXLogic::IChannel* GetChannel(int, int) override { return nullptr; }
    bool IsAvailable() const override { return true; }
    bool IsSupportMultiPlay() const override { return false; }
    int Prepare() override { return 0; }
    int GetStreamCount(int) const override { return 0; }
    void Release() override {}

private:
    int64_t m_id;
    int m_type;
    std::string m_ip;
    bool m_online;
};

class FakeDeviceManager : public KWDXLogic::IDeviceManager {
public:
    // How a device-information save is answered.
    enum class Answer { Never, BeforeTheIdIsReturned };

    // Joins the answer threads before the members are destroyed, since each thread still uses the
    // mutex and the observer list. A std::thread destroyed while joinable would also end the
    // program.
    ~FakeDeviceManager() override {
        for (std::thread& t : m_threads) t.join();
    }

    int AddObserver(KWDXLogic::IKWDXLogicObserver* observer) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observers.push_back(observer);
        return 0;
    }
    // Waits for a delivery in progress, because the sending thread holds the same mutex. Once this
    // returns, the observer gets no further events and may be destroyed.
    int RemoveObserver(KWDXLogic::IKWDXLogicObserver* observer) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
        return 0;
    }
    // Returns a pointer into the devices vector, or null for an unknown id. Adding devices later
    // can move the elements and leave earlier pointers dangling, so fill the vector before handing
    // the manager to code that keeps them.
    KWDXLogic::IDevice* GetDevice(int64_t id) override {
        for (FakeDevice& d : devices)
            if (d.GetSDKKey() == id) return &d;
        return nullptr;
    }
    int GetDeviceType(int64_t id) override { return GetDevice(id) ? GetDevice(id)->GetType() : 0; }
    bool IsDeviceOnline(int64_t id) override { return GetDevice(id) && GetDevice(id)->IsOnline(); }
    bool IsDeviceValid(int64_t id) override { return GetDevice(id) != nullptr; }
    std::string GetDeviceClass(int64_t) override { return {}; }
    // Appends to the caller's vector without clearing it first.
    int GetAllDeviceId(std::vector<int64_t>& ids) override {
        for (FakeDevice& d : devices) ids.push_back(d.GetSDKKey());
        return 0;
    }
    int GetOrgDevice(int64_t, KWDXLogic::tagOrgDevice&) override { return -1; }
    int GetNodeInfo(int64_t, KWDXLogic::tagOrgNode&) override { return -1; }
    int GetChannelIds(int64_t, std::vector<int64_t>&) override { return -1; }
    int GetAllNodeInfo(std::vector<KWDXLogic::tagOrgNode>&) override { return -1; }
    int GetChannelCount(int64_t, int) override { return 0; }
    int GetChannelState(int64_t, int) override { return 1; }
    int GetOrgEmap(int64_t, KWDXLogic::tagOrgEmap&) override { return -1; }
    int OperateDeviceAlarm(int64_t, int, int, int, bool) override { return -1; }
    int SaveDeviceInfo(const char*) override { return Save(KWDXLogic::EVENT_SAVE_DEVICE_INFO); }
    int SavePlatConfigDeviceInfo(const char*) override { return Save(KWDXLogic::EVENT_SAVE_PLAT_CONFIG); }
    int AddDevice(int, const char*, const char* ip, int port, const char* user, const char* password, int,
                  int, const char*, const std::set<int64_t>& roles) override {
        // The strings are copied, so a test can check them after the caller's buffers are gone;
        // ip, user and password must therefore not be null. No device is added to the list, and
        // the returned id 41 is unknown to GetDevice unless the test adds it.
        addedIp = ip;
        addedPort = port;
        addedUser = user;
        addedPassword = password;
        addedRoles = roles;
        return 41;
    }
    int LoginDevice(int64_t id) override {
        // Only records the id, in order of request; no login event follows unless the test sends
        // one with Respond.
        loginRequests.push_back(id);
        return 0;
    }
    int ModifyDeviceLogin(int64_t, const char*, const char*) override { return -1; }

    // Sends an event to every observer from a thread of the fake's own.
    void Respond(KWDXLogic::KWDXLogicEvent event) {
        // Delivery runs on another thread but is joined below, so every observer has been called
        // by the time Respond returns. An observer that waits for the calling thread inside
        // ResponseEvent would therefore deadlock.
        std::thread sender([this, event] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (KWDXLogic::IKWDXLogicObserver* o : m_observers) o->ResponseEvent(&event);
        });
        sender.join();
    }

    std::vector<FakeDevice> devices;
    Answer answer = Answer::Never;
    int nextRequestId = 77;
    std::string addedIp, addedUser, addedPassword;
    int addedPort = 0;
    std::set<int64_t> addedRoles;
    std::vector<int64_t> loginRequests;
    // Set after the last observer has been called; atomic because a test may read it while the
    // answer thread writes it.
    std::atomic<bool> answerSent{false};

private:
    int Save(int eventId) {
        // Each save takes the next number, so with the default start the first returns 77 and the
        // second 78. The event carries the same number, which lets the caller match answer to
        // request.
        const int id = nextRequestId++;
        if (answer == Answer::BeforeTheIdIsReturned) {
            // The answer is on its way before the caller has the id in hand.
            std::promise<void> started;
            std::future<void> running = started.get_future();
            m_threads.emplace_back([this, id, eventId, started = std::move(started)]() mutable {
                started.set_value();
                KWDXLogic::KWDXLogicEvent event;
                event.eventId = eventId;
                event.requestId = id;
                std::lock_guard<std::mutex> lock(m_mutex);
                for (KWDXLogic::IKWDXLogicObserver* o : m_observers) o->ResponseEvent(&event);
                answerSent = true;
            });
            // Waiting for the promise ensures the thread is running; the short sleep then gives it
            // time to reach the observers before the id is returned. The sleep is a head start,
            // not a guarantee: delivery can still be under way if an observer blocks.
            running.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return id;
    }

    std::mutex m_mutex;
    std::vector<KWDXLogic::IKWDXLogicObserver*> m_observers;
    std::vector<std::thread> m_threads;
};

}  // namespace PageTest
