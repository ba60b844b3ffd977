#pragma once
// Test seams of the platform SDK. No deliverable includes this header.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone_export.h"

namespace Quelt {
namespace Testing {

struct Timing {
    int replyDelayMs = 50;
    int offlineTimeoutMs = 3000;
    int rebootMs = 10000;
    int upgradeStepMs = 200;
    // A generated alarm disappears between alarmHoldMs and twice that later.
    int alarmHoldMs = 10000;
};

// Reads another site file (stopping the SDK thread first: pending replies are
// dropped) and resets every device to it. The timing comes from the file.
KEYSTONE_EXPORT bool LoadSite(const std::string& path);
// The next site file read is taken to be this many bytes long, whatever its
// own size: the reader's limit on a file's size without a file that big.
KEYSTONE_EXPORT void TakeNextSiteFileSizeAs(int64_t bytes);
KEYSTONE_EXPORT void SetTiming(const Timing& timing);
KEYSTONE_EXPORT Timing GetTiming();
KEYSTONE_EXPORT void SetReplyDelay(int ms);

// Replies that become due while held are kept; ReleaseReplies delivers them
// newest first (out of order).
KEYSTONE_EXPORT void HoldReplies();
KEYSTONE_EXPORT void ReleaseReplies();
// The next reply is not delivered (its record is released).
KEYSTONE_EXPORT void DropNextReply();
// The next reply is delivered twice.
KEYSTONE_EXPORT void DuplicateNextReply();

KEYSTONE_EXPORT bool SetOnline(int64_t deviceId, bool online);

// The simulated state of a device, for assertions.
struct DeviceStateView {
    bool online = false;
    bool rebooting = false;
    bool upgrading = false;
    std::string ip;
    std::string version;
    int64_t clockOffsetSec = 0;
    int timeZone = 0;
    bool ntpEnable = false;
    int ntpPort = 0;
    int firewallMode = 0;
    std::map<std::string, std::string> users;  // name -> password
    std::vector<std::string> logTypes;         // newest first
    int activeAlarmInputs = 0;
};
KEYSTONE_EXPORT bool DeviceState(int64_t deviceId, DeviceStateView& state);

// The next device-log search (config 57, nSearchState 0) on the device
// answers exactly these rows, texts as given, in batches of at most 100,
// whatever the range and the type filter; later searches read the device's
// log again. false for an unknown device.
KEYSTONE_EXPORT bool ScriptLogSearch(int64_t deviceId, const std::vector<LogDetail>& rows);
// What the last device-log search started on the device asked for.
struct LogSearchView {
    std::string startTime;
    std::string endTime;
    std::string logType;
    int searches = 0;  // searches started since the site was loaded
};
KEYSTONE_EXPORT bool LastLogSearch(int64_t deviceId, LogSearchView& view);

// Raises a device alarm through the SDK thread, as a device would.
KEYSTONE_EXPORT void RaiseAlarm(int64_t deviceId, int64_t unitId, int type, bool occur,
                                const std::string& objectText = std::string(),
                                const std::vector<char>& raw = std::vector<char>());
// Replaces the card records the device holds (kept in time order); false
// for an unknown device.
KEYSTONE_EXPORT bool SetCardRecords(int64_t deviceId, const std::vector<Sim::CardRecord>& records);
// Fires n alarm-generator events at once (deterministic for the site's seed).
KEYSTONE_EXPORT void StepGenerator(int n);

// Delivers a made-up message to a module's callbacks on the SDK thread. A
// config record in it is kept alive until the callbacks have returned.
enum class Module { General, DevConfigEx, DevControl };
KEYSTONE_EXPORT void InjectMessage(Module module, std::shared_ptr<QUELTCBMessage> message);

// A record of any config type, for made-up messages.
class TypedRecord : public DevConfigEx_Base {
public:
    explicit TypedRecord(int type, DevLogin_Info login = DevLogin_Info()) : DevConfigEx_Base(login, false) {
        m_nType = type;
        m_nCode = 2;
    }
};

// true on the SDK's thread.
KEYSTONE_EXPORT bool IsSdkThread();
// true once every task of the SDK's thread that is due at the call has run
// (the delivery of an alarm raised before, say); false after timeoutMs or on
// the SDK's thread itself.
KEYSTONE_EXPORT bool WaitForSdkThread(int timeoutMs = 5000);

}  // namespace Testing
}  // namespace Quelt
