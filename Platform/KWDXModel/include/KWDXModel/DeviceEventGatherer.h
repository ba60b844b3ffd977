#pragma once
// The device manager's events for the objects of one thread, gathered by
// turn of that thread's event loop. An observer meets them on "KWDXLogic",
// one call per device, and a network outage reports a whole site at once: a
// queued call per device would leave the thread a hundred thousand calls to
// work through, each paying for its own delivery and look-ups. Here the
// events that came before the thread takes them wait together, in order,
// and its handler takes them in runs: one posted call takes what waits,
// and where that is more than a turn should hold, it stops after the run
// that spent its time and posts itself again, so that the thread answers
// in between (events that came meanwhile wait behind the rest).

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel_export.h"

namespace KWDXModel {

// What a page reads of a device manager event, kept past the call.
struct DeviceEvent {
    int32_t eventId = 0;
    int32_t result = 0;
    int64_t deviceId = 0;
    bool online = false;
};

class KWDXMODEL_EXPORT DeviceEventGatherer {
public:
    // Takes the events [first, last), in the order they came.
    using Handler = std::function<void(const DeviceEvent* first, const DeviceEvent* last)>;

    // The handler runs on the thread that makes the gatherer.
    explicit DeviceEventGatherer(Handler handler);
    // What still waits is dropped. The owner's observer is removed before:
    // nothing may be added meanwhile.
    ~DeviceEventGatherer();
    DeviceEventGatherer(const DeviceEventGatherer&) = delete;
    DeviceEventGatherer& operator=(const DeviceEventGatherer&) = delete;

    // Any thread; the observer's callbacks add what they take.
    void Add(const KWDXLogic::KWDXLogicEvent& event);

private:
    void Post();
    void Turn();
    bool TakeWaiting();

    Handler m_handler;
    // Lives on the handler's thread; the posted calls die with it.
    std::unique_ptr<QObject> m_context;
    std::mutex m_mutex;
    std::vector<DeviceEvent> m_waiting;
    // Whether a call is posted or running (under m_mutex).
    bool m_posted = false;
    // The events taken by the thread, handled up to m_next.
    std::vector<DeviceEvent> m_taken;
    size_t m_next = 0;
    bool m_running = false;
};

}  // namespace KWDXModel
