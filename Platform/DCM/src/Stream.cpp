/*
 * Simulates live camera streams on one timed thread. Opening a stream enters it in m_streams with
 * a due time; Deliver then walks the open handles, reports first data for record streams and hands
 * each due frame to the sink and to the recordings. One repeating Tick serves all streams and ends
 * when none is left. State is read and changed under m_mutex, which is released before a sink, a
 * listener or the recording code is called, so these may call back into the component.
 */
#include "DCM/Stream.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "DCM/Testing.h"
#include "Keystone/Sim.h"
#include "StreamRecords.h"
#include "kbl/DListenerSet.h"
#include "kbl/DPrintLog.h"
#include "kbl/DTaskThread.h"

namespace DCM {

namespace {

// How often due times are checked, so a frame can come about this much late.
constexpr int64_t kTickMs = 20;
constexpr int kVideoUnit = 1;

// The two delays are read when a stream opens and so affect later opens only; the frame interval
// is read at each frame and also reaches streams already open.
std::atomic<int> g_firstFrameMs{300};
std::atomic<int> g_offlineMs{1000};
std::atomic<int> g_frameMs{1000};

void Log(const char* function, const QString& text) {
    kbl::DPrintLog::instance()->Log("DCM/Stream", 0, function, "", 6, "%s", text.toUtf8().constData());
}

struct CameraInfo {
    std::string name;
    bool online = false;
};

// The camera a video-unit id names; false for another form, an unknown
// device or an unknown channel.
bool FindCamera(const char* cameraId, CameraInfo& camera) {
    // Null becomes an empty text, which splits into one part and fails the size check. "7$1$0$2"
    // asks for device 7, unit type 1, channel 2; the third part is not looked at.
    const QStringList parts = QString::fromLatin1(cameraId ? cameraId : "").split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(1).toInt() != kVideoUnit) return false;
    bool ok = false;
    const int64_t deviceId = parts.at(0).toLongLong(&ok);
    Quelt::Sim::DeviceEntry device;
    if (!ok || !Quelt::Sim::GetDeviceEntry(deviceId, device)) return false;
    const int number = parts.at(3).toInt();
    for (const Quelt::Sim::UnitRow& unit : device.info->units) {
        if (unit.unitType != kVideoUnit || unit.number != number) continue;
        camera.name = unit.name;
        camera.online = device.online;
        return true;
    }
    return false;
}

// The device part of "device$1$unit$channel"; false for another form.
bool IsCameraIdForm(const char* cameraId) {
    const QStringList parts = QString::fromLatin1(cameraId ? cameraId : "").split(QLatin1Char('$'));
    bool ok = false;
    // Checks only the form and a device number above 0: "7$1$0$2" passes, "0$1$0$2" and "x$1$0$2"
    // do not. Whether the device exists is left to FindCamera.
    return parts.size() == 4 && parts.first().toLongLong(&ok) > 0 && ok;
}

class CStreamComponent final : public IRealStreamComponent {
public:
    int64_t OpenLiveStream(const char* cameraId, int streamType, IFrameSink* sink) override {
        CameraInfo camera;
        if (!sink || !FindCamera(cameraId, camera) || !camera.online) return -1;
        return Open(cameraId, camera, streamType, sink, false);
    }

    int OpenRecordStream(const char* cameraId, int streamType, void* /*recordSink*/,
                         IRecordAccessComponent* /*recordAccess*/, void* /*user*/, int /*reserved1*/,
                         int /*reserved2*/) override {
        if (!IsCameraIdForm(cameraId)) return -1;
        CameraInfo camera;
        FindCamera(cameraId, camera);  // unknown: offline, its first data fails
        const int64_t handle = Open(cameraId, camera, streamType, nullptr, true);
        Log("OpenRecordStream", QStringLiteral("stream %1 for %2").arg(handle).arg(cameraId));
        return static_cast<int>(handle);
    }

    int CloseStream(int64_t handle) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Erased first, so a Deliver pass that still holds the handle finds no stream and
            // skips it. Of two closes of one handle, the second gets -1.
            if (m_streams.erase(handle) == 0) return -1;
        }
        // Must run without m_mutex: Deliver locks it inside m_open.ForEach, so waiting for a
        // running call with the mutex held would deadlock.
        m_open.Remove(handle);
        Internal::RecordStreamClosed(handle);
        return 0;
    }

    int AddListener(IRealStreamListener* listener, void* user) override {
        if (!listener) return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_listeners.Add(listener)) return -1;
        m_listenerUser[listener] = user;
        return 0;
    }

    int RemoveListener(IRealStreamListener* listener) override {
        // Outside m_mutex for the same reason as in CloseStream, since FirstData locks it inside
        // ForEach. The user value goes second, so a callback still under way can look it up.
        m_listeners.Remove(listener);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listenerUser.erase(listener);
        return 0;
    }

    bool IsOpen(int64_t handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_streams.count(handle) != 0;
    }

    void Shutdown() {
        // The handles are copied because CloseStream locks m_mutex itself and erases from the map
        // being walked.
        std::vector<int64_t> handles;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& entry : m_streams) handles.push_back(entry.first);
        }
        for (int64_t handle : handles) CloseStream(handle);
        m_thread.Stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Left true, the flag would keep a later Open from posting a Tick.
        m_bTicking = false;
    }

private:
    struct Stream {
        SimFrame frame;
        IFrameSink* sink = nullptr;
        bool record = false;
        bool online = false;
        bool firstDone = false;
        // Time of the next delivery in microseconds, on the clock of DTaskThread::NowUs.
        int64_t dueUs = 0;
    };

    int64_t Open(const char* cameraId, const CameraInfo& camera, int streamType, IFrameSink* sink,
                 bool record) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int64_t handle = ++m_nLastHandle;
        Stream& stream = m_streams[handle];
        stream.frame.cameraId = cameraId;
        stream.frame.cameraName = camera.name;
        stream.frame.streamType = streamType;
        stream.sink = sink;
        stream.record = record;
        stream.online = camera.online;
        // Live streams get no first-data notice, so theirs counts as done from the start.
        stream.firstDone = !record;
        const int delayMs = camera.online ? g_firstFrameMs.load() : g_offlineMs.load();
        stream.dueUs = kbl::DTaskThread::NowUs() + int64_t(delayMs) * 1000;
        m_open.Add(handle);
        // Keeps a single Tick chain running however many streams are opened.
        if (!m_bTicking) {
            m_bTicking = true;
            m_thread.Post([this] { Tick(); }, kTickMs);
        }
        // First data comes when due, not at the next tick.
        m_thread.Post([this] { Deliver(); }, delayMs);
        return handle;
    }

    // A record stream's first data, or its failure, to every listener.
    void FirstData(int64_t handle, int error) {
        m_listeners.ForEach([this, handle, error](IRealStreamListener* const& listener) {
            void* user = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Checked anew for each listener: when one closes the stream in its callback, the
                // remaining ones are not told about it.
                if (m_streams.count(handle) == 0) return;
                user = m_listenerUser[listener];
            }
            listener->OnFirstStreamOccur(error, static_cast<int>(handle), user);
        });
    }

    // Delivers the first data and frames that are due, then comes back
    // while streams are open.
    void Tick() {
        Deliver();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Decided under the lock that Open holds while adding a stream: either this sees the new
        // stream and goes on, or Open sees false and posts a new Tick.
        m_bTicking = !m_streams.empty();
        if (m_bTicking) m_thread.Post([this] { Tick(); }, kTickMs);
    }

    void Deliver() {
        const int64_t now = kbl::DTaskThread::NowUs();
        // Runs from Tick and from the extra post in Open. The due time is moved on under the lock
        // before anything is delivered, so a second pass right after finds nothing due.
        m_open.ForEach([this, now](const int64_t& handle) {
            SimFrame frame;
            IFrameSink* sink = nullptr;
            int first = 1;  // 1: none, else the first-data error
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_streams.find(handle);
                if (it == m_streams.end() || it->second.dueUs > now) return;
                Stream& stream = it->second;
                if (!stream.firstDone) {
                    stream.firstDone = true;
                    first = stream.online ? 0 : -1;
                }
                if (!stream.online) {
                    // Parks the stream: it stays open until closed, but its failure is reported
                    // once and no frame follows.
                    stream.dueUs = INT64_MAX;
                } else {
                    // Counted from now, not from the old due time, so delays are not made up in a
                    // burst. With a 1000 ms interval, a frame due at 1000 and handled at 1015 is
                    // followed by one due at 2015.
                    stream.dueUs = now + int64_t(g_frameMs.load()) * 1000;
                    ++stream.frame.sequence;
                    stream.frame.time = QDateTime::currentSecsSinceEpoch();
                    frame = stream.frame;
                    sink = stream.sink;
                }
            }
            // Comes before the frame, so a recording started inside the callback also gets this
            // first frame.
            if (first != 1) FirstData(handle, first);
            // Sequences start at 1, so 0 means no frame was copied above, as for an offline
            // device.
            if (frame.sequence == 0) return;
            if (sink) sink->OnFrame(frame);
            Internal::RecordFrame(handle, frame);
        });
    }

    std::mutex m_mutex;
    std::map<int64_t, Stream> m_streams;
    kbl::DListenerSet<int64_t> m_open;
    kbl::DListenerSet<IRealStreamListener*> m_listeners;
    std::map<IRealStreamListener*, void*> m_listenerUser;
    int64_t m_nLastHandle = 0;
    bool m_bTicking = false;
    // Declared last and so destroyed first, before the members its tasks use.
    kbl::DTaskThread m_thread{"DcmStream"};
};

CStreamComponent& Streams() {
    static CStreamComponent component;
    return component;
}

class Monitor final : public IMonitor {
public:
    void SetMonitorStream(int64_t deviceId, int channel, int streamType) override {
        Log("SetMonitorStream",
            QStringLiteral("device %1 channel %2 stream %3").arg(deviceId).arg(channel).arg(streamType));
    }
};

}  // namespace

IFrameSink::~IFrameSink() = default;
IRealStreamListener::~IRealStreamListener() = default;
IRealStreamComponent::~IRealStreamComponent() = default;
IMonitor::~IMonitor() = default;

IRealStreamComponent* GetRealStreamComponent() { return &Streams(); }

void ShutdownStreams() { Streams().Shutdown(); }

IMonitor* GetMonitor() {
    static Monitor monitor;
    return &monitor;
}

namespace Internal {
bool IsStreamOpen(int64_t handle) { return Streams().IsOpen(handle); }
}  // namespace Internal

namespace Testing {
void SetFirstFrameDelay(int ms) { g_firstFrameMs.store(ms); }
void SetOfflineTimeout(int ms) { g_offlineMs.store(ms); }
void SetTickInterval(int ms) { g_frameMs.store(ms); }
}  // namespace Testing

}  // namespace DCM
