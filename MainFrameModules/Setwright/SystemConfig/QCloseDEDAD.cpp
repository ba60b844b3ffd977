/*
 * Finds a recorder among the known devices by this machine's IPv4 addresses, or adds one at the
 * loopback address, then reads its version and can ask it to power off. OnGetInfo() begins the
 * search; when the device is not ready yet, a timer repeats the version query through OnTimer(),
 * and ResponseEvent() supplies the id of an added device. The findings in m_info, the add request
 * id and the failure flag are shared under m_mutex. CloseDEDAD() works from these findings, so the
 * version has to be read before it.
 */
#include "SystemConfig/QCloseDEDAD.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTimer>

#include <set>

#include "WDXMoudleManager.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "Keystone/DevConfigEx.h"
#include "Keystone/QueltSdk.h"
#include "kbl/DPrintLog.h"
#include "kbl/DStr.h"

namespace {

// Milliseconds between two OnTimer() calls while a login or an added device is awaited.
constexpr int kPollMs = 300;
constexpr int kRecorderType = 15;
// The last version for which CloseDEDAD() sends no request: 29 returns early, 30 goes on to the
// power-off.
constexpr int kLastOldVersion = 29;
const char kLocalHost[] = "127.0.0.1";
constexpr int kRecorderPort = 37777;

}  // namespace

QCloseDEDAD::QCloseDEDAD(QObject* parent) : QThread(parent), m_pTimer(new QTimer(this)) {
    // The manager is remembered so that the destructor unregisters from the same one, whatever
    // theApp holds by then.
    m_pObserved = theApp.pDeviceManager;
    if (m_pObserved) m_pObserved->AddObserver(this);
    // Put in by hand, so loopback counts as local whatever the interfaces report. A second copy
    // from the loop does no harm, as the list is only searched.
    m_lstLocalIp.append(QLatin1String(kLocalHost));
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isNull())
            m_lstLocalIp.append(address.toString());
    connect(this, &QCloseDEDAD::SignalLogStr, this, &QCloseDEDAD::OnLog);
    connect(this, &QCloseDEDAD::SignalGetInfo, this, &QCloseDEDAD::OnGetInfo);
    connect(m_pTimer, &QTimer::timeout, this, &QCloseDEDAD::OnTimer);
}

QCloseDEDAD::~QCloseDEDAD() {
    // Unregistering comes first, so that the manager has no observer left here while Stop() clears
    // the state.
    if (m_pObserved) m_pObserved->RemoveObserver(this);
    Stop();
}

void QCloseDEDAD::run() { emit SignalLogStr(QStringLiteral("Is not running."), 1); }

// Ends more than the thread: it also stops the polling and clears the findings, so Info()
// afterwards returns a default DEDADInfo. If the thread is running, the caller blocks until run()
// has returned.
void QCloseDEDAD::Stop() {
    if (isRunning()) {
        m_bStop = true;
        m_semaphore.release();
        wait();
    }
    m_pTimer->stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_info = DEDADInfo();
        // -1 means that no add request is awaited; ResponseEvent() tests for it.
        m_nAddRequestId = -1;
        m_bAddFailed = false;
    }
    m_bStop = false;
}

void QCloseDEDAD::OnLog(QString text, int level) {
    // Only level 0 reaches the log file. Of the messages in this class that is the failed
    // power-off; the level 1 messages go no further than the signal.
    if (level != 0) return;
    kbl::DPrintLog::instance()->Log("Setwright/QCloseDEDAD", __LINE__, "OnLog", "", 6, "%s",
                                    text.toUtf8().constData());
}

void QCloseDEDAD::Log(const QString& text, int level) { emit SignalLogStr(text, level); }

int QCloseDEDAD::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (!event || event->eventId != KWDXLogic::EVENT_DEVICE_ADDED) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (event->result != 0) {
        m_bAddFailed = true;
        return 0;
    }
    // A success counts only if it answers the request that AddRecorder() stored; devices added by
    // others carry other ids.
    if (m_nAddRequestId != -1 && m_nAddRequestId == event->requestId)
        const_cast<QCloseDEDAD*>(this)->m_info.nDeviceId = event->deviceId;
    return 0;
}

int QCloseDEDAD::NotifyEvent(const KWDXLogic::KWDXLogicEvent* /*event*/) const { return 0; }

QCloseDEDAD::DEDADInfo QCloseDEDAD::Info() const {
    // The copy is made under the lock, so callers can read it afterwards without holding the
    // mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info;
}

int QCloseDEDAD::AddRequestId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nAddRequestId;
}

bool QCloseDEDAD::AddFailed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bAddFailed;
}

bool QCloseDEDAD::IsPolling() const { return m_pTimer->isActive(); }

void QCloseDEDAD::SetDeviceId(int64_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info.nDeviceId = id;
}

int64_t QCloseDEDAD::DeviceId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.nDeviceId;
}

// ---- The procedure nothing starts: find the recorder and read its version.

void QCloseDEDAD::OnGetInfo() {
    KWDXLogic::IDeviceManager* manager = theApp.pDeviceManager;
    std::vector<int64_t> ids;
    if (!manager || manager->GetAllDeviceId(ids) != 0) {
        Stop();
        return;
    }
    for (int64_t id : ids) {
        KWDXLogic::IDevice* device = manager->GetDevice(id);
        if (!device) continue;
        if (!m_lstLocalIp.contains(QString::fromUtf8(device->GetIP()))) {
            // A device taken from the manager has to be released on each path: here when its
            // address is not local, otherwise after TakeRecorder().
            device->Release();
            continue;
        }
        // Copies the device's fields into m_info, so nothing below needs the device after its
        // release.
        TakeRecorder(device, id);
        device->Release();
        const DEDADInfo info = Info();
        if (info.bOnline) {
            if (GetVersion() == 0) {
                Log(QStringLiteral("Device is exist and online.And version is acquired."), 1);
                m_semaphore.release();
            } else {
                Log(QStringLiteral("Device is exist and online.But version is not acquired."), 1);
                Stop();
            }
            return;
        }
        Log(QStringLiteral("Device is exist but is not online."), 1);
        // The id is already in m_info, so the timer's ticks go straight to the version query and
        // repeat it until the login makes it succeed.
        manager->LoginDevice(id);
        m_pTimer->start(kPollMs);
        return;
    }
    // Reached only when no known device has a local address; the first one that has ends the loop
    // above with a return.
    Log(QStringLiteral("Device is not exist."), 1);
    AddRecorder(manager);
}

void QCloseDEDAD::TakeRecorder(KWDXLogic::IDevice* device, int64_t id) {
    {
        // The inner block ends the lock before the Log() calls, whose signal may run connected
        // slots at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_info.nDeviceId = id;
        m_info.nPort = device->GetPort();
        m_info.strIp = QString::fromUtf8(device->GetIP());
        m_info.strUser = QString::fromUtf8(device->GetLoginUser());
        m_info.strPassword = QString::fromUtf8(device->GetLoginPassword());
        m_info.bOnline = device->IsOnline();
    }
    if (device->GetType() != kRecorderType)
        Log(QStringLiteral("Local device ip: %1 is not de-dad. Type: %2.")
                .arg(QString::fromUtf8(device->GetIP()))
                .arg(device->GetType()),
            1);
    Log(QStringLiteral("Local device ip: %1:%2.")
            .arg(QString::fromUtf8(device->GetIP()))
            .arg(device->GetPort()),
        1);
}

void QCloseDEDAD::AddRecorder(KWDXLogic::IDeviceManager* manager) {
    // The recorder's login is a setting (with the recorder's factory login
    // as default); it is never written to the log.
    const QSystem* store = QSystem::GetInstance();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_info.nPort = kRecorderPort;
        m_info.strIp = QLatin1String(kLocalHost);
        m_info.strUser = store->m_strLocalRecorderUser;
        m_info.strPassword = store->m_strLocalRecorderKey;
    }
    std::set<int64_t> roles;
    int user = 0, role = 0;
    // Without a logged-in user's role the set stays empty, and the device is added with no roles.
    if (QCommon::GetLoginUserRoleID(user, role)) roles.insert(role);
    // Named variables keep the UTF-8 bytes alive while AddDevice() reads the pointers into them.
    const QByteArray userBytes = store->m_strLocalRecorderUser.toUtf8();
    const QByteArray keyBytes = store->m_strLocalRecorderKey.toUtf8();
    const int request = manager->AddDevice(1, kLocalHost, kLocalHost, kRecorderPort, userBytes.constData(),
                                           keyBytes.constData(), 1, 0, "", roles);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nAddRequestId = request;
    }
    m_pTimer->start(kPollMs);
}

void QCloseDEDAD::OnTimer() {
    if (AddFailed()) {
        Log(QStringLiteral("Add device failed."), 1);
        m_pTimer->stop();
        Stop();
        return;
    }
    // The add has not been answered yet; the next tick looks again.
    if (DeviceId() == -1) return;
    // A failed query is no reason to stop: the timer keeps running and the next tick asks once
    // more.
    if (GetVersion() != 0) return;
    m_pTimer->stop();
    m_semaphore.release();
}

// Returns 0 with nVersion stored, -1 without a config module, or the SDK's own error code. The
// mutex is taken only to store the result: DeviceId() locks it too, and a std::mutex must not be
// locked twice by one thread.
int QCloseDEDAD::GetVersion() {
    auto* module = static_cast<Quelt::IQUELTDevConfig*>(theApp.pQUELTDevConfig);
    if (!module) return -1;
    Quelt::DevConfig_Device config;
    // The SDK takes the id as decimal text, so 42 is passed as "42", copied with the size of the
    // target field as limit.
    const QByteArray id = QByteArray::number(static_cast<qlonglong>(DeviceId()));
    kbl::DStr::strcpy_x(config.szDeviceId, id.constData(), sizeof(config.szDeviceId));
    const int result = module->GetDevConfig(&config);
    if (result != 0) {
        Log(QStringLiteral("Get version failed."), 1);
        return result;
    }
    Log(QStringLiteral("Get version successed."), 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info.nVersion = config.nVersion;
    return 0;
}

int QCloseDEDAD::CloseDEDAD() {
    const DEDADInfo info = Info();
    if (info.nVersion <= kLastOldVersion) {
        Log(QStringLiteral("Oleder version closed."), 1);
        return 0;
    }
    auto* module = static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
    Quelt::DevLogin_Info login;
    login.nDeviceId = info.nDeviceId;
    login.strIp = info.strIp.toUtf8().constData();
    login.nPort = info.nPort;
    login.strUser = info.strUser.toUtf8().constData();
    login.strPassword = info.strPassword.toUtf8().constData();
    auto* request = Quelt::ConfigExFactory<Quelt::DevConfigEx_DEDADPowerOff>(login, true);
    // A missing module counts as a failure, so both cases end in the same log line.
    const int result = module ? module->SetConfig(request) : -1;
    if (result != 0)
        Log(QStringLiteral("ERR Close DE-DAD service failed!"), 0);
    else
        Log(QStringLiteral("New version closed."), 1);
    // Released after success and failure alike, since the request was created here.
    request->Release();
    return 0;
}

bool QCloseDEDAD::IsDEDADRunning() { return false; }

int QCloseDEDAD::ShutUpDEDAD() { return 0; }
