// A host that lends the pages the simulated site's device manager and the
// login component, and, when a test sets them, the access-control user data,
// the live streams and the record access.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <map>
#include <set>
#include <vector>

#include "Controller/CInterfaceSetManager.h"
#include "Controller/HostServices.h"
#include "Controller/WDXMoudleManager.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Kickoff/KickoffComponent.h"

namespace AlertdeckTest {

// The site's device manager, recording the device alarm operations asked of
// it; a test may give a device another type.
class RecordingDevices final : public KWDXLogic::IDeviceManager {
public:
    // One OperateDeviceAlarm call with its arguments in order, so a test can compare the whole
    // record with a braced list such as {{1, 0, 0, 2, true}}.
    struct Operation {
        int64_t device;
        int channel;
        int operation;
        int value;
        bool clear;
        // Compares all five fields; comparing two vectors of operations relies on it.
        bool operator==(const Operation& o) const {
            return device == o.device && channel == o.channel && operation == o.operation &&
                   value == o.value && clear == o.clear;
        }
    };
    // In call order. Nothing here empties it, so a test that runs several cases on one object
    // clears it between them.
    std::vector<Operation> operations;
    // Type by device id. It changes GetDeviceType only: GetDeviceClass and GetOrgDevice still
    // answer from the site's own data.
    std::map<int64_t, int> types;

    // Observers register with the real manager, so the notifications they get come from there and
    // not from this wrapper.
    int AddObserver(KWDXLogic::IKWDXLogicObserver* o) override { return real->AddObserver(o); }
    int RemoveObserver(KWDXLogic::IKWDXLogicObserver* o) override { return real->RemoveObserver(o); }
    KWDXLogic::IDevice* GetDevice(int64_t id) override { return real->GetDevice(id); }
    int GetDeviceType(int64_t id) override {
        // Looked up with find, as operator[] would add an entry of 0 for the device and hide its
        // real type from then on.
        const auto it = types.find(id);
        return it != types.end() ? it->second : real->GetDeviceType(id);
    }
    bool IsDeviceOnline(int64_t id) override { return real->IsDeviceOnline(id); }
    bool IsDeviceValid(int64_t id) override { return real->IsDeviceValid(id); }
    std::string GetDeviceClass(int64_t id) override { return real->GetDeviceClass(id); }
    int GetAllDeviceId(std::vector<int64_t>& ids) override { return real->GetAllDeviceId(ids); }
    int GetOrgDevice(int64_t id, KWDXLogic::tagOrgDevice& d) override { return real->GetOrgDevice(id, d); }
    int GetNodeInfo(int64_t id, KWDXLogic::tagOrgNode& n) override { return real->GetNodeInfo(id, n); }
    int GetChannelIds(int64_t id, std::vector<int64_t>& ids) override { return real->GetChannelIds(id, ids); }
    int GetAllNodeInfo(std::vector<KWDXLogic::tagOrgNode>& n) override { return real->GetAllNodeInfo(n); }
    int GetChannelCount(int64_t id, int unitType) override { return real->GetChannelCount(id, unitType); }
    int GetChannelState(int64_t id, int channel) override { return real->GetChannelState(id, channel); }
    int GetOrgEmap(int64_t id, KWDXLogic::tagOrgEmap& e) override { return real->GetOrgEmap(id, e); }
    int OperateDeviceAlarm(int64_t device, int channel, int operation, int value, bool clear) override {
        // Recorded before the call is passed on, so a call the real manager refuses is listed too;
        // the caller still gets the real result.
        operations.push_back({device, channel, operation, value, clear});
        return real->OperateDeviceAlarm(device, channel, operation, value, clear);
    }
    int SaveDeviceInfo(const char* path) override { return real->SaveDeviceInfo(path); }
    int SavePlatConfigDeviceInfo(const char* path) override { return real->SavePlatConfigDeviceInfo(path); }
    int AddDevice(int kind, const char* name, const char* ip, int port, const char* user,
                  const char* password, int flag1, int flag2, const char* note,
                  const std::set<int64_t>& roleIds) override {
        return real->AddDevice(kind, name, ip, port, user, password, flag1, flag2, note, roleIds);
    }
    int LoginDevice(int64_t id) override { return real->LoginDevice(id); }
    int ModifyDeviceLogin(int64_t id, const char* user, const char* password) override {
        return real->ModifyDeviceLogin(id, user, password);
    }

private:
    // Fetched once, when the object is built, and not deleted here.
    KWDXLogic::IDeviceManager* real = KWDXLogic::GetDeviceManager();
};

// The service getters are generated from the KB_HOST_SERVICES list, and each asks Pick for its
// slot number. A service that Pick does not know, or that no test has set, comes back as null.
class TestHost final : public KBPluginAPI::IWDXManager {
public:
    std::string GetName() const override { return "WDXPluginManager"; }
    int GetVersion() const override { return 1; }
    void* Reserved20() override { return nullptr; }
    void* Reserved21() override { return nullptr; }
// The pointer passes through void*, so the cast back adjusts nothing: a field lent for a slot must
// have exactly the type that the slot's getter returns.
#define KB_TEST_HOST_GETTER(slot, type, getter) \
    type getter() override { return static_cast<type>(Pick(slot)); }
// The list passes a fourth argument, member, for some services. It is dropped here, so both kinds
// of entry become the same getter.
#define KB_TEST_HOST_RECORDED(slot, type, getter, member) KB_TEST_HOST_GETTER(slot, type, getter)
    KB_HOST_SERVICES(KB_TEST_HOST_RECORDED, KB_TEST_HOST_GETTER)
#undef KB_TEST_HOST_RECORDED
#undef KB_TEST_HOST_GETTER

    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    Kickoff::IKickoffComponent* kickoff = Kickoff::GetKickoffComponent();
    void* userData = nullptr;
    DCM::IRealStreamComponent* streams = nullptr;
    void* records = nullptr;
    // The capture service (a QPicAccessCtrl*), none unless a test lends one.
    void* picAccessCtrl = nullptr;

private:
    // The fields are read at each call. A test that changes one after theApp was filled calls
    // registry.GetMoudleManager(theApp) again, as UnhandledRemoveTest does.
    void* Pick(int slot) const {
        if (slot == 10) return devices;
        if (slot == 17) return userData;
        if (slot == 24) return streams;
        if (slot == 28 || slot == 29) return kickoff;
        if (slot == 31) return records;
        if (slot == 50) return picAccessCtrl;
        return nullptr;
    }
};

// The plug-in's registry with the host bound, and theApp filled from it
// while the object lives (emptied again after).
class BoundHost {
public:
    // With false the registry gets no host, and theApp is filled from a registry that has nothing
    // to lend.
    explicit BoundHost(bool withHost = true) {
        if (withHost) registry.AddAbstractLarder(&host);
        registry.GetMoudleManager(theApp);
    }
    // Runs before the members are destroyed, so theApp has let go of the host's services while the
    // host still exists.
    ~BoundHost() {
        Alertdeck::CInterfaceSetManager empty;
        empty.GetMoudleManager(theApp);
    }
    // Declared before the registry, which is given its address, and therefore destroyed after it.
    TestHost host;
    Alertdeck::CInterfaceSetManager registry;
};

}  // namespace AlertdeckTest
