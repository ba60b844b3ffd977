/*
 * Runs due backups one at a time on the object's own thread. A timer drives Check, which queues
 * each due kind in m_due; StartNext takes the front entry and asks the device manager to save its
 * information. The answer comes in through ResponseEvent and is handed over by a queued signal to
 * OnSaveAnswered, which starts the backup job on a worker thread. Refusal, failed save, timeout
 * and job end all meet in Finish, which removes the entry and starts the next. m_requestId,
 * guarded by m_requestMutex, decides which answer still counts.
 */
#include "BackupSchedule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

// Compared with the stored period number; any other value matches no day, so such a schedule never
// falls due.
enum Period { kEveryDay = 0, kEveryWeek = 1, kEveryMonth = 2 };
// A monthly schedule repeats within two months.
constexpr int kDaysLookedBack = 62;

// The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Hearth/BackupSchedule", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

QString Tr(const char* text) { return QCoreApplication::translate("Hearth", text); }

void Tell(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

struct Schedule {
    bool on;
    QString folder;
    int period;
    int weekDay;  // 0 Sunday ... 6 Saturday
    int monthDay;
    QTime time;
};

// Maps the separate stored fields of either kind to one form. A month day that is not a number
// becomes 0, which no date matches, and an unreadable time becomes an invalid QTime, which
// LastMoment rejects.
Schedule Stored(const QSystemData& store, bool platformConfig) {
    if (platformConfig)
        return {store.m_bAutoBackupPlatConfig,
                store.m_strPlatConfigBackupPath,
                store.m_nPlatConfigBackupPeriod,
                store.m_nPlatConfigBackupWeekDay,
                store.m_strPlatConfigBackupMonthDay.toInt(),
                QTime::fromString(store.m_strPlatConfigBackupTime, QStringLiteral("hh:mm:ss"))};
    return {store.m_bAutoBackup,
            store.m_strBackupPath,
            store.m_nBackupPeriod,
            store.m_nBackupWeekDay,
            store.m_strBackupMonthDay.toInt(),
            QTime::fromString(store.m_strBackupTime, QStringLiteral("hh:mm:ss"))};
}

// A day of month beyond the month's end stands for its last day.
bool IsScheduledDay(const Schedule& s, const QDate& date) {
    switch (s.period) {
        case kEveryDay:
            return true;
        case kEveryWeek:
            // Qt counts Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the
            // other days as they are.
            return date.dayOfWeek() % 7 == s.weekDay;
        case kEveryMonth:
            // With 31 stored, April gives min(31, 30) = 30, so the backup falls on the 30th.
            return date.day() == qMin(s.monthDay, date.daysInMonth());
        default:
            return false;
    }
}

QByteArray OrganizationFile() {
    return QFile::encodeName(QGetUserConfDirPath() + QStringLiteral("/Organization/Organization.xml"));
}

}  // namespace

BackupSchedule::BackupSchedule(KWDXLogic::IDeviceManager* devices, Clock clock, int checkMs, int answerWaitMs,
                               QObject* parent)
    : QObject(parent), m_devices(devices), m_clock(std::move(clock)) {
    m_checkTimer.setInterval(checkMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &BackupSchedule::Check);
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerWaitMs);
    connect(&m_answerTimer, &QTimer::timeout, this, &BackupSchedule::OnAnswerTimeout);
    // The device manager answers on its own thread.
    connect(this, &BackupSchedule::SignalSaveAnswered, this, &BackupSchedule::OnSaveAnswered,
            Qt::QueuedConnection);
    connect(&m_job, &QFutureWatcher<int>::finished, this, &BackupSchedule::OnJobFinished);
    // Registered last, when the connections that carry an answer onwards are in place.
    if (m_devices) m_devices->AddObserver(this);
}

BackupSchedule::~BackupSchedule() { Stop(); }

// Blocks until a running job has ended. A second call, as from the destructor, finds m_devices
// null and does no harm.
void BackupSchedule::Stop() {
    m_checkTimer.stop();
    m_answerTimer.stop();
    if (m_devices) m_devices->RemoveObserver(this);
    m_devices = nullptr;
    // A backup being written ends on its own; the file is written whole or
    // not at all.
    m_job.waitForFinished();
    // With the queue empty and m_running false, an answer or job end still waiting in the event
    // loop is ignored, and BackupFinished is not emitted for it.
    m_due.clear();
    m_running = false;
}

QDateTime BackupSchedule::Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

void BackupSchedule::Start() {
    m_lastCheck = Now();
    m_checkTimer.start();
}

QDateTime BackupSchedule::LastMoment(const QSystemData& store, bool platformConfig, const QDateTime& now) {
    const Schedule s = Stored(store, platformConfig);
    if (!s.time.isValid()) return {};
    // Walks back from today. For a daily 02:00 schedule looked at by 01:00, today's moment is
    // still ahead, so yesterday's 02:00 is returned.
    for (int back = 0; back <= kDaysLookedBack; ++back) {
        const QDate day = now.date().addDays(-back);
        const QDateTime moment(day, s.time, now.timeSpec());
        if (moment <= now && IsScheduledDay(s, day)) return moment;
    }
    return {};
}

void BackupSchedule::Check() {
    const QDateTime now = Now();
    const QDateTime last = m_lastCheck;
    // Moved on before the kinds are looked at, so each moment falls into one interval only. With
    // looks at 01:59:50, 02:00:05 and 02:00:20, a 02:00:00 schedule is due at the second and
    // skipped at the third. After a long gap only the latest moment of a kind runs, not each one
    // missed.
    m_lastCheck = now;
    if (!last.isValid()) return;
    const QSystem* store = QSystem::GetInstance();
    for (bool platformConfig : {false, true}) {
        if (!Stored(*store, platformConfig).on) continue;
        const QDateTime moment = LastMoment(*store, platformConfig, now);
        if (!moment.isValid() || moment <= last) continue;
        LogLine(4, "Check", QStringLiteral("scheduled backup due (%1)").arg(moment.toString(Qt::ISODate)));
        m_due.push_back(platformConfig);
    }
    StartNext();
}

void BackupSchedule::StartNext() {
    if (m_running || m_due.empty()) return;
    // Set before the first possible Finish, which does nothing unless a backup is running.
    m_running = true;
    const bool platformConfig = m_due.front();
    const Schedule s = Stored(*QSystem::GetInstance(), platformConfig);
    QDir().mkpath(s.folder);
    m_file = QDir(s.folder).filePath(
        QStringLiteral("WardexLite_%1.dedata").arg(Now().toString(QStringLiteral("yyyyMMdd_hhmmss"))));
    int request = -1;
    if (m_devices) {
        // Held across the save call, so an answer arriving on the device manager's thread waits
        // until m_requestId is stored and is not dropped as unknown.
        std::lock_guard<std::mutex> lock(m_requestMutex);
        const QByteArray organization = OrganizationFile();
        request = platformConfig ? m_devices->SavePlatConfigDeviceInfo(organization.constData())
                                 : m_devices->SaveDeviceInfo(organization.constData());
        m_requestId = request;
    }
    if (request < 0) {
        LogLine(6, "StartNext", QStringLiteral("the device information cannot be saved"));
        Finish(-1);
        return;
    }
    m_answerTimer.start();
}

int BackupSchedule::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (!event || (event->eventId != KWDXLogic::EVENT_SAVE_DEVICE_INFO &&
                   event->eventId != KWDXLogic::EVENT_SAVE_PLAT_CONFIG))
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        if (event->requestId != m_requestId) return 0;
    }
    emit const_cast<BackupSchedule*>(this)->SignalSaveAnswered(event->requestId, event->result == 0);
    return 0;
}

int BackupSchedule::NotifyEvent(const KWDXLogic::KWDXLogicEvent* /*event*/) const { return 0; }

void BackupSchedule::OnSaveAnswered(int requestId, bool ok) {
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        if (!m_running || requestId != m_requestId) return;
        // Marks the request as answered, so a repeated answer or a late timeout finds nothing to
        // act on.
        m_requestId = -1;
    }
    m_answerTimer.stop();
    if (!ok) {
        LogLine(6, "OnSaveAnswered", QStringLiteral("the device information was not saved"));
        Finish(-1);
        return;
    }
    const bool platformConfig = m_due.front();
    const QString file = m_file;
    // The worker uses this member directly: one job runs at a time and Stop waits for it, so the
    // vector is not shared between jobs and outlives them.
    std::vector<stuFileDetil>* files = &m_files;
    m_job.setFuture(QtConcurrent::run(
        [platformConfig, file, files] { return Groundwork::BackupAndRotate(platformConfig, file, *files); }));
}

void BackupSchedule::OnAnswerTimeout() {
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        if (!m_running || m_requestId < 0) return;
        // An answer arriving after this no longer matches and is dropped, so the backup is not
        // also run after being reported as failed.
        m_requestId = -1;
    }
    LogLine(6, "OnAnswerTimeout", QStringLiteral("no answer to the device-information save"));
    Finish(-1);
}

void BackupSchedule::OnJobFinished() { Finish(m_job.result()); }

void BackupSchedule::Finish(int rc) {
    if (!m_running || m_due.empty()) return;
    const bool platformConfig = m_due.front();
    // The entry goes and m_running is cleared before the signal, so a slot that calls Check can
    // already start the next backup. The messages use m_file first, since StartNext overwrites it.
    m_due.erase(m_due.begin());
    m_running = false;
    if (rc == 0)
        Tell(platformConfig ? Tr("Scheduled backup of the platform configuration written: %1").arg(m_file)
                            : Tr("Scheduled data backup written: %1").arg(m_file));
    else
        Tell(platformConfig ? Tr("Scheduled backup of the platform configuration failed.")
                            : Tr("Scheduled data backup failed."));
    emit BackupFinished(platformConfig, rc, m_file);
    StartNext();
}

}  // namespace Hearth
