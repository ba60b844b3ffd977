#pragma once
// The device manager's events for the objects of one thread, gathered by
// turn of that thread's event loop. An observer meets them on "KWDXLogic",
// one call per device, and a network outage reports a whole site at once: a
// queued call per device would leave the thread a hundred thousand calls to
// work through, each paying for its own delivery and look-ups. Here the
// events that came before the thread takes them wait together, in order,
// and the handler takes them in runs. The gatherers of a thread take their
// runs in turn in one posted call, which stops once the runs have spent a
// budget of time and posts itself again: the thread answers in between,
// however large the backlog (events that come meanwhile wait behind it).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel_export.h"

namespace KWDXModel {

// What a page reads of a device manager event, kept past the call. An
// outage keeps one per device in every gatherer: 16 bytes (the device
// manager's event ids are below 2^15).
struct DeviceEvent {
    int64_t deviceId = 0;
    int32_t result = 0;
    int16_t eventId = 0;
    bool online = false;
};
static_assert(sizeof(DeviceEvent) == 16, "an outage's events take 16 bytes a device");

class DeviceEventTurns;

class KWDXMODEL_EXPORT DeviceEventGatherer {
public:
    // Takes the events [first, last), in the order they came. It does not
    // destroy its own gatherer.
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
    friend class DeviceEventTurns;

    // One run of what waits; false when nothing did (the gatherer then
    // waits for its next event to be queued again).
    bool TakeRun();
    bool TakeWaiting();

    Handler m_handler;
    DeviceEventTurns* m_turns;
    std::mutex m_mutex;
    std::vector<DeviceEvent> m_waiting;
    // Whether it is among its thread's gatherers with events (under m_mutex).
    bool m_queued = false;
    // The events taken by the thread, handled up to m_next.
    std::vector<DeviceEvent> m_taken;
    size_t m_next = 0;
};

}  // namespace KWDXModel
