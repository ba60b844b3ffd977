/*
 * Makes changes to simulated devices and waits for them in two stages: until the device manager's
 * observers are told, then until the GUI thread has no device events waiting. ReportTogether does
 * the first stage alone, so events can pile up; ReportOneByOne runs both for each report.
 */
#include "kbqttest/DeviceReports.h"

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/Testing.h"
#include "Keystone/Testing.h"
#include "kbtest/QtWait.h"

namespace kbqttest {

namespace {

// Added last, it hears a delivery after every observer before it.
class Delivered : public KWDXLogic::IKWDXLogicObserver {
public:
    // Removals are logged here and presence changes in NotifyEvent; one log takes both, so its
    // size counts deliveries of either kind.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) log.Add(event->deviceId);
        return 0;
    }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) log.Add(event->deviceId);
        return 0;
    }
    mutable kbtest::EventLog<int64_t> log;
};

bool Report(const DeviceReport& report) {
    if (report.kind == DeviceReport::Removed) return KWDXLogic::Testing::RemoveDevice(report.deviceId);
    return Quelt::Testing::SetOnline(report.deviceId, report.kind == DeviceReport::Online);
}

}  // namespace

bool ReportTogether(const std::vector<DeviceReport>& reports) {
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    Delivered delivered;
    devices->AddObserver(&delivered);
    // Each delivered before the next is made: a removal is told on the
    // caller's thread, presence through the SDK's.
    bool all = true;
    // The log starts empty, so report i is in once the size reaches i + 1. A failure ends the loop
    // but still reaches RemoveObserver, which must run before delivered leaves the stack.
    for (size_t i = 0; i < reports.size() && all; ++i)
        all = Report(reports[i]) && delivered.log.WaitSize(i + 1);
    devices->RemoveObserver(&delivered);
    return all;
}

bool WaitTaken(int ms) {
    return kbtest::WaitTurningEventLoop([] { return KWDXModel::Testing::DeviceEventsWaiting() == 0; }, ms);
}

bool ReportOneByOne(const std::vector<DeviceReport>& reports) {
    // Stops at the first report that fails or times out; an empty list succeeds.
    for (const DeviceReport& report : reports)
        if (!ReportTogether({report}) || !WaitTaken()) return false;
    return true;
}

}  // namespace kbqttest
