#include "DCM/Stream.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>

#include "Keystone/Sim.h"
#include "kbl/DListenerSet.h"
#include "kbl/DTaskThread.h"

namespace DCM {

namespace {

constexpr int64_t kFirstFrameUs = 300 * 1000;
constexpr int64_t kFrameUs = 1000 * 1000;
constexpr int64_t kTickMs = 50;
constexpr int kVideoUnit = 1;

// The camera's name when the id names a video unit of a reachable device.
bool FindCamera(const char* cameraId, std::string& name) {
    const QStringList parts = QString::fromLatin1(cameraId ? cameraId : "").split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(1).toInt() != kVideoUnit) return false;
    bool ok = false;
    const int64_t deviceId = parts.at(0).toLongLong(&ok);
    Quelt::Sim::Device device;
    if (!ok || !Quelt::Sim::GetDevice(deviceId, device) || !device.online) return false;
    const int number = parts.at(3).toInt();
    for (const Quelt::Sim::Unit& unit : device.units) {
        if (unit.type != kVideoUnit || unit.number != number) continue;
        name = unit.name;
        return true;
    }
    return false;
}

class CStreamComponent final : public IRealStreamComponent {
public:
    int64_t OpenLiveStream(const char* cameraId, int streamType, IFrameSink* sink) override {
        std::string name;
        if (!sink || !FindCamera(cameraId, name)) return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        const int64_t handle = ++m_nLastHandle;
        Stream& stream = m_streams[handle];
        stream.frame.cameraId = cameraId;
        stream.frame.cameraName = name;
        stream.frame.streamType = streamType;
        stream.sink = sink;
        stream.dueUs = kbl::DTaskThread::NowUs() + kFirstFrameUs;
        m_open.Add(handle);
        if (!m_bTicking) {
            m_bTicking = true;
            m_thread.Post([this] { Tick(); }, kTickMs);
        }
        return handle;
    }

    int CloseStream(int64_t handle) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_streams.erase(handle) == 0) return -1;
        }
        m_open.Remove(handle);
        return 0;
    }

    void Shutdown() {
        std::vector<int64_t> handles;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& entry : m_streams) handles.push_back(entry.first);
        }
        for (int64_t handle : handles) CloseStream(handle);
        m_thread.Stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bTicking = false;
    }

private:
    struct Stream {
        SimFrame frame;
        IFrameSink* sink = nullptr;
        int64_t dueUs = 0;
    };

    // Delivers the frames that are due, then comes back while streams are open.
    void Tick() {
        const int64_t now = kbl::DTaskThread::NowUs();
        m_open.ForEach([this, now](const int64_t& handle) {
            SimFrame frame;
            IFrameSink* sink = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_streams.find(handle);
                if (it == m_streams.end() || it->second.dueUs > now) return;
                Stream& stream = it->second;
                stream.dueUs += kFrameUs;
                ++stream.frame.sequence;
                stream.frame.time = QDateTime::currentSecsSinceEpoch();
                frame = stream.frame;
                sink = stream.sink;
            }
            sink->OnFrame(frame);
        });
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bTicking = !m_streams.empty();
        if (m_bTicking) m_thread.Post([this] { Tick(); }, kTickMs);
    }

    std::mutex m_mutex;
    std::map<int64_t, Stream> m_streams;
    kbl::DListenerSet<int64_t> m_open;
    int64_t m_nLastHandle = 0;
    bool m_bTicking = false;
    kbl::DTaskThread m_thread{"DcmStream"};
};

CStreamComponent& Streams() {
    static CStreamComponent component;
    return component;
}

}  // namespace

IFrameSink::~IFrameSink() = default;
IRealStreamComponent::~IRealStreamComponent() = default;

IRealStreamComponent* GetRealStreamComponent() { return &Streams(); }

void ShutdownStreams() { Streams().Shutdown(); }

}  // namespace DCM
