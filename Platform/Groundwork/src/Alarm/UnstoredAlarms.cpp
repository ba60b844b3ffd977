/*
 * Queues the alarm events the store refused, hands them back in order to be tried again, and tells
 * the user about failures, losses and recovery. Keep puts an event into m_events and into the file
 * on disk under a provisional number. A retry holds Lock from Front, which moves events into
 * m_try, to TakeStored, which records the rows of those stored and puts the others back.
 * UnstoredHandlings reaches the same queue through g_live when a kept alarm is handled. g_mutex
 * guards all of this, and the methods named Locked need it held by the caller.
 */
#include "UnstoredAlarms.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <atomic>

#include "AlarmSpace.h"
#include "Common/KeptNotices.h"
#include "Groundwork/Testing.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

// About eight minutes of a storm of 20 alarms a second, each starting and
// ending: some 15 MB.
constexpr size_t kDefaultLimit = 20000;
// How many events may wait in memory at once; the room on disk can fill up sooner.
std::atomic<size_t> g_limit{kDefaultLimit};

// A store that still cannot be written is told again this often.
constexpr qint64 kFailingTellMs = 10 * 60 * 1000;

// The kept events of the process's manager, and the lock of their tries.
std::mutex g_mutex;
// Set by the constructor, cleared by the destructor, and read only under g_mutex.
UnstoredAlarms* g_live = nullptr;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/UnstoredAlarms", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

QString Tr(const char* text) { return QCoreApplication::translate("Groundwork", text); }

QString TimeText(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString Store() { return AlarmEventDBManager::DatabasePath(); }

// The number goes in first by itself; the texts follow in one call, so a percent sign in the cause
// is not taken for a place marker.
QString LostText(int64_t count, int64_t from, int64_t to, const QString& cause) {
    return Tr("Alarms lost: %1, from %2 to %3. %4; the log lists them.")
        .arg(count)
        .arg(TimeText(from), TimeText(to), cause);
}

// Whether this account may not write the store (or its folder, where SQLite
// keeps its journal).
bool ReadOnly(const QString& databasePath) {
    const QFileInfo file(databasePath);
    const std::string folder = QFile::encodeName(file.absolutePath()).toStdString();
    // A folder or store that does not exist yet is not read-only, so ENOENT does not count.
    if (access(folder.c_str(), W_OK) != 0 && errno != ENOENT) return true;
    const std::string name = QFile::encodeName(file.absoluteFilePath()).toStdString();
    return access(name.c_str(), W_OK) != 0 && errno != ENOENT;
}

}  // namespace

// Turns the reason into advice the user can act on. Permission is looked at first, on disk as well
// as in the text; then the text is searched for a full disk, so SQLite's "database or disk is
// full" leads to the advice to free space. Anything else is passed on as it came.
QString StoreFailureText(const QString& databasePath, const QString& why) {
    if (ReadOnly(databasePath) || why.contains(QLatin1String("readonly")) ||
        why.contains(QLatin1String("read-only")))
        return Tr("%1 is read-only for this account (%2): give it, and its folder, write permission")
            .arg(databasePath, why);
    if (why.contains(QLatin1String("disk is full")) || why.contains(QLatin1String("No space")))
        return Tr("the disk of %1 is full (%2): free some space there").arg(databasePath, why);
    return Tr("%1 cannot be written (%2)").arg(databasePath, why);
}

// The clock must run before anything is kept, as the intervals between messages are measured on
// it.
UnstoredAlarms::UnstoredAlarms() {
    m_clock.start();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live = this;
}

UnstoredAlarms::~UnstoredAlarms() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A newer object may have taken the place meanwhile, and it must stay reachable.
    if (g_live == this) g_live = nullptr;
}

// Front and TakeStored ask for this lock as an argument to show that it is held. It must be kept
// across both: events in m_try are not in m_events, where Find looks.
std::unique_lock<std::mutex> UnstoredAlarms::Lock() { return std::unique_lock<std::mutex>(g_mutex); }

// Without a room the client goes on keeping events in memory alone, and m_roomWhy serves the later
// messages. Events found in the file go into the queue in their old order.
void UnstoredAlarms::OpenRoom() {
    std::vector<Kept> left;
    KeptAlarmFile::Lost lost;
    int64_t ended = 0;
    if (!m_file.Open(left, lost, ended, m_roomWhy)) {
        LogLine(6, "OpenRoom",
                QStringLiteral("no room for alarms the store cannot take: %1 (%2)")
                    .arg(KeptAlarmFile::Path(), m_roomWhy));
        return;
    }
    if (lost.count > 0) {
        const QString text = LostText(lost.count, lost.from, lost.to, lost.cause);
        LogLine(4, "OpenRoom", text);
        // Told until a notice keeps it.
        if (KeepNotice(text)) m_file.SetLost({});
        TellNotice(text);
    }
    if (left.empty()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Kept& kept : left) {
        // The file holds no eventId, so events from the last run get provisional numbers of this
        // run.
        kept.provisional = kept.event.eventId = m_nextProvisional--;
        kept.fromLastRun = true;
        m_events.push_back(std::move(kept));
    }
    // Both counts start equal; TakeStored uses this to tell whether only events of the last run
    // were waiting.
    m_kept = m_fromLastRun = static_cast<int64_t>(m_events.size());
    m_lastRunEnded = ended;
    LogLine(4, "OpenRoom",
            QStringLiteral("%1 alarms kept in %2 by the last run are stored first")
                .arg(m_fromLastRun)
                .arg(KeptAlarmFile::Path()));
}

bool UnstoredAlarms::empty() const { return m_events.empty(); }

void UnstoredAlarms::Keep(AlarmEvent& event, const QString& why) {
    std::lock_guard<std::mutex> lock(g_mutex);
    KeepLocked(event, why);
}

// Changes the caller's event: its eventId becomes the provisional number, except when the queue is
// full and the event is counted as lost.
void UnstoredAlarms::KeepLocked(AlarmEvent& event, const QString& why) {
    if (!m_failing) TellCannotStore(why.isEmpty() ? m_why : why);
    // The first message resets m_toldFailingMs, so a new failure is not told twice here.
    if (m_clock.elapsed() - m_toldFailingMs >= kFailingTellMs) TellCannotStore(m_why);
    // With the default limit, the event that comes while 20000 wait is lost; those already waiting
    // stay.
    if (m_events.size() >= g_limit.load()) {
        Lose(event, Tr("More came than the client keeps while %1 cannot be written").arg(Store()));
        return;
    }
    event.eventId = m_nextProvisional--;
    Kept kept;
    kept.event = event;
    kept.provisional = event.eventId;
    // A seq of 0 means the file had no place. The event still waits in memory, but GiveUp will
    // count it as lost.
    kept.seq = m_file.Add(event);
    m_events.push_back(std::move(kept));
    ++m_kept;
}

void UnstoredAlarms::TellNews() {
    std::lock_guard<std::mutex> lock(g_mutex);
    TellNewsLocked();
    // Puts on disk what Keep and TakeStored have written since the last sync.
    m_file.Sync();
}

void UnstoredAlarms::TellNewsLocked() {
    // Losses are gathered and told together at intervals, so a storm does not bring a message for
    // each alarm.
    if (m_lostUntold > 0 && m_clock.elapsed() - m_toldLostMs >= kLostTellMs) TellLost();
}

// Hands out up to count of the oldest events, fewer when fewer wait. The caller gives each stored
// event its row as a positive eventId and then calls TakeStored; a second Front without it would
// drop what is in m_try.
std::vector<UnstoredAlarms::Kept>& UnstoredAlarms::Front(const std::unique_lock<std::mutex>&, size_t count) {
    m_try.clear();
    while (m_try.size() < count && !m_events.empty()) {
        m_try.push_back(std::move(m_events.front()));
        m_events.pop_front();
    }
    return m_try;
}

// Returns true when every event of the try was stored. An empty why keeps the reason known before.
bool UnstoredAlarms::TakeStored(const std::unique_lock<std::mutex>&, const QString& why) {
    bool all = true;
    std::vector<uint64_t> done;
    // Backwards, because each event goes to the front: if A of A, B and C was stored, C goes back
    // first and then B, and the queue again begins B, C.
    for (auto it = m_try.rbegin(); it != m_try.rend(); ++it) {
        if (it->event.eventId > 0) {
            done.push_back(it->seq);
            // The number the pages hold names the row from here on.
            m_rows[it->provisional] = it->event.eventId;
            continue;
        }
        all = false;
        // Whatever the failed try left in eventId is replaced by the number the event was known
        // by.
        it->event.eventId = it->provisional;
        m_events.push_front(std::move(*it));
    }
    m_file.Done(done);
    m_try.clear();
    if (!why.isEmpty()) m_why = why;
    // Reached when events of the last run fail at once in this run, before any new event was kept.
    if (!all && !m_failing) TellCannotStore(m_why);
    // Goes on only when the queue has just run empty after a failure or after a last run, as only
    // then is there a recovery to tell.
    if (!m_events.empty() || (!m_failing && m_kept == 0)) {
        TellNewsLocked();
        return all;
    }
    if (m_lostUntold > 0) TellLost();
    QString stored;
    // With 5 events from the last run and 2 new ones m_kept is 7, so the general text is used and
    // counts all 7.
    if (m_fromLastRun == m_kept) {
        stored = m_lastRunEnded > 0 ? Tr("Alarms kept when the client ended at %1 are stored in %2 now: %3.")
                                          .arg(TimeText(m_lastRunEnded), Store())
                                          .arg(m_kept)
                                    : Tr("Alarms kept when the client last ended are stored in %1 now: %2.")
                                          .arg(Store())
                                          .arg(m_kept);
    } else {
        stored = Tr("Alarms kept while %1 could not be written are stored now: %2.").arg(Store()).arg(m_kept);
    }
    // m_lost counts all losses of this failure, told or not, while m_lostUntold holds only those
    // waiting for a message.
    if (m_lost > 0) {
        TellAlarmStorage(stored + ' ' + Tr("Lost: %1.").arg(m_lost), true);
    } else {
        TellAlarmStorage(stored);
    }
    AfterEmptied();
    return all;
}

// Ends a failure: the file starts again at its front, and the next failure is told at once. m_rows
// stays, since a page may still hold a provisional number of an event stored long before.
void UnstoredAlarms::AfterEmptied() {
    m_file.Empty();
    m_failing = false;
    m_kept = m_lost = m_fromLastRun = 0;
}

void UnstoredAlarms::Forget(int64_t deviceId) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ForgetLocked(deviceId);
}

// Drops the waiting events of one device and marks them done in the file, or the next start would
// bring them back. The counts shrink too, so the recovery message leaves them out: of 7 kept, with
// 3 forgotten, it tells of 4.
void UnstoredAlarms::ForgetLocked(int64_t deviceId) {
    std::vector<uint64_t> gone;
    int64_t fromLastRun = 0;
    for (auto it = m_events.begin(); it != m_events.end();) {
        if (it->event.typeInfo.deviceId != deviceId) {
            ++it;
            continue;
        }
        gone.push_back(it->seq);
        if (it->fromLastRun) ++fromLastRun;
        it = m_events.erase(it);
    }
    m_file.Done(gone);
    m_kept -= static_cast<int64_t>(gone.size());
    m_fromLastRun -= fromLastRun;
    if (!m_events.empty()) return;
    // Nothing kept is left to be told stored: the next failure is told anew.
    if (m_lostUntold > 0) TellLost();
    AfterEmptied();
}

// Sorts the waiting events at the end of the run: those in the file are left there, not marked
// done, for the next start; those only in memory are lost, each with a line in the log.
void UnstoredAlarms::GiveUp() {
    std::lock_guard<std::mutex> lock(g_mutex);
    int64_t inRoom = 0;
    for (const Kept& kept : m_events) {
        if (kept.seq != 0) {
            ++inRoom;
            continue;
        }
        // An empty m_roomWhy means that the file was opened but had no place for this event.
        Lose(kept.event, m_roomWhy.isEmpty()
                             ? Tr("The client ended while %1 could not be written, with no room left on disk "
                                  "to keep them")
                                   .arg(Store())
                             : Tr("The client ended while %1 could not be written, with no room on disk to "
                                  "keep them (%2: %3)")
                                   .arg(Store(), KeptAlarmFile::Path(), m_roomWhy));
    }
    m_events.clear();
    if (m_lostUntold > 0) TellLost();
    if (inRoom == 0) return;
    // The next start reads this time from the file's head and names it when the events are stored.
    m_file.SetEnded(QDateTime::currentSecsSinceEpoch());
    m_file.Sync();
    TellAlarmStorage(Tr("The client ends while %1 alarms wait to be stored in %2: they are kept in %3 and "
                        "stored at the next start.")
                         .arg(inRoom)
                         .arg(Store(), KeptAlarmFile::Path()));
}

// Logs the event and adds it to the losses waiting to be told. Needs g_mutex held.
void UnstoredAlarms::Lose(const AlarmEvent& event, const QString& cause) {
    LogLine(6, "Lose",
            QStringLiteral("alarm not stored: type %1, device %2, channel %3, state %4, time %5, source %6")
                .arg(event.typeInfo.alarmType)
                .arg(event.typeInfo.deviceId)
                .arg(event.typeInfo.channel)
                .arg(event.eventState)
                .arg(TimeText(event.eventTime))
                .arg(event.typeInfo.sourceId));
    // Each cause is told of its own.
    if (m_lostUntold > 0 && cause != m_lostCause) TellLost();
    m_lostCause = cause;
    // Events need not come in order of time, so both ends are compared: times 100, 90 and 120 give
    // a span from 90 to 120. The first loss after a message starts a new span.
    if (m_lostUntold == 0 || event.eventTime < m_lostFrom) m_lostFrom = event.eventTime;
    if (m_lostUntold == 0 || event.eventTime > m_lostTo) m_lostTo = event.eventTime;
    ++m_lostUntold;
    ++m_lost;
}

void UnstoredAlarms::TellLost() {
    const QString text = LostText(m_lostUntold, m_lostFrom, m_lostTo, m_lostCause);
    TellAlarmStorage(text, true);
    // Kept until the user has seen it; where no notice can be kept (the
    // disk is full), the room keeps it for the next start.
    if (!KeepNotice(text)) {
        // Added to what the file already holds: 3 lost from 100 to 200 and 2 more from 90 to 150
        // become 5 from 90 to 200. A cause already in the text is not repeated.
        KeptAlarmFile::Lost lost = m_file.GetLost();
        if (lost.count == 0) {
            lost = {m_lostUntold, m_lostFrom, m_lostTo, m_lostCause};
        } else {
            lost.from = std::min(lost.from, m_lostFrom);
            lost.to = std::max(lost.to, m_lostTo);
            lost.count += m_lostUntold;
            if (!lost.cause.contains(m_lostCause)) lost.cause += QStringLiteral("; ") + m_lostCause;
        }
        m_file.SetLost(lost);
    }
    m_lostUntold = 0;
    m_toldLostMs = m_clock.elapsed();
}

// While m_failing is set, further failures bring no message until the interval has passed. The
// argument may be m_why itself, which the assignment below allows.
void UnstoredAlarms::TellCannotStore(const QString& why) {
    m_failing = true;
    m_why = why;
    m_toldFailingMs = m_clock.elapsed();
    const QString keeping =
        m_file.IsOpen()
            ? Tr("The client keeps them, up to %1, in %2 and stores them as soon as it can, also after a new "
                 "start.")
                  .arg(g_limit.load())
                  .arg(KeptAlarmFile::Path())
            : Tr("The client keeps them, up to %1, and stores them as soon as it can; it has no room on disk "
                 "for them (%2): those still kept when it ends are lost.")
                  .arg(g_limit.load())
                  .arg(m_roomWhy);
    TellAlarmStorage(Tr("Alarms cannot be stored: %1. %2").arg(StoreFailureText(Store(), why), keeping));
}

// Looks through the waiting events one by one. The pointer holds only while g_mutex is held and
// the queue is unchanged.
UnstoredAlarms::Kept* UnstoredAlarms::Find(int32_t provisional) {
    for (Kept& kept : m_events)
        if (kept.provisional == provisional) return &kept;
    return nullptr;
}

// Holds the lock from here on, so what RowOf answers is still true when Keep is called. The mutex
// is not recursive: the same thread must not call UnstoredAlarms methods that lock it meanwhile.
UnstoredHandlings::UnstoredHandlings() : m_lock(g_mutex) {}

// The row's id when the event has been stored, 0 while it still waits, -1 when the number is not
// provisional or not known. An event -3 stored as row 812 gives 812.
int32_t UnstoredHandlings::RowOf(int32_t provisional) const {
    if (provisional >= 0 || g_live == nullptr) return -1;
    const auto it = g_live->m_rows.find(provisional);
    if (it != g_live->m_rows.end()) return it->second;
    return g_live->Find(provisional) != nullptr ? 0 : -1;
}

void UnstoredHandlings::Keep(int32_t provisional, const AlarmHandling& handling) {
    UnstoredAlarms::Kept* kept = g_live != nullptr ? g_live->Find(provisional) : nullptr;
    if (kept == nullptr) return;
    kept->handled = true;
    kept->handling = handling;
    // The object text is replaced only when the handling says that it carries one.
    if (handling.notesText) SetAlarmObjectText(kept->event, handling.objectText);
    // Goes into the file as a record of its own after the event, whose record is not rewritten.
    if (kept->seq != 0) g_live->m_file.AddHandling(kept->seq, handling);
}

namespace Testing {

// A limit of 0 brings back the default.
void SetUnstoredAlarmLimit(size_t limit) { g_limit.store(limit == 0 ? kDefaultLimit : limit); }

}  // namespace Testing

}  // namespace Groundwork
