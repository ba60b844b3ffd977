#include "UnstoredAlarms.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>

#include "AlarmSpace.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/Testing.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

// About eight minutes of a storm of 20 alarms a second, each starting and
// ending: some 15 MB.
constexpr size_t kDefaultLimit = 20000;
std::atomic<size_t> g_limit{kDefaultLimit};

// A store that still cannot be written is told again this often.
constexpr qint64 kFailingTellMs = 10 * 60 * 1000;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/UnstoredAlarms", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

QString Tr(const char* text) { return QCoreApplication::translate("Groundwork", text); }

QString TimeText(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

UnstoredAlarms::UnstoredAlarms() { m_clock.start(); }

void UnstoredAlarms::Keep(const AlarmEvent& event, const QString& why) {
    if (!m_failing) TellCannotStore(why.isEmpty() ? m_why : why);
    if (m_clock.elapsed() - m_toldFailingMs >= kFailingTellMs) TellCannotStore(m_why);
    if (m_events.size() >= g_limit.load()) {
        Lose(event);
    } else {
        m_events.push_back(event);
        ++m_kept;
    }
}

void UnstoredAlarms::TellNews() {
    if (m_lostUntold > 0 && m_clock.elapsed() - m_toldLostMs >= kLostTellMs) TellLost();
}

std::vector<AlarmEvent>& UnstoredAlarms::Front(size_t count) {
    m_try.clear();
    while (m_try.size() < count && !m_events.empty()) {
        m_try.push_back(std::move(m_events.front()));
        m_events.pop_front();
    }
    return m_try;
}

bool UnstoredAlarms::TakeStored(const QString& why) {
    bool all = true;
    for (auto it = m_try.rbegin(); it != m_try.rend(); ++it) {
        if (it->eventId != 0) continue;
        all = false;
        m_events.push_front(std::move(*it));
    }
    m_try.clear();
    if (!why.isEmpty()) m_why = why;
    if (!m_events.empty() || !m_failing) {
        TellNews();
        return all;
    }
    if (m_lostUntold > 0) TellLost();
    const QString stored = Tr("Alarms kept while %1 could not be written are stored now: %2.")
                               .arg(AlarmEventDBManager::DatabasePath())
                               .arg(m_kept);
    if (m_lost > 0) {
        TellAlarmStorage(stored + ' ' + Tr("Lost: %1.").arg(m_lost), true);
    } else {
        TellAlarmStorage(stored);
    }
    m_failing = false;
    m_kept = m_lost = 0;
    return all;
}

void UnstoredAlarms::Forget(int64_t deviceId) {
    const size_t before = m_events.size();
    for (auto it = m_events.begin(); it != m_events.end();)
        it = it->typeInfo.deviceId == deviceId ? m_events.erase(it) : it + 1;
    m_kept -= static_cast<int64_t>(before - m_events.size());
    if (!m_events.empty() || !m_failing) return;
    // Nothing kept is left to be told stored: the next failure is told anew.
    if (m_lostUntold > 0) TellLost();
    m_failing = false;
    m_kept = m_lost = 0;
}

void UnstoredAlarms::GiveUp() {
    for (const AlarmEvent& event : m_events) Lose(event);
    m_events.clear();
    if (m_lostUntold > 0) TellLost();
}

void UnstoredAlarms::Lose(const AlarmEvent& event) {
    LogLine(6, "Lose",
            QStringLiteral("alarm not stored: type %1, device %2, channel %3, state %4, time %5, source %6")
                .arg(event.typeInfo.alarmType)
                .arg(event.typeInfo.deviceId)
                .arg(event.typeInfo.channel)
                .arg(event.eventState)
                .arg(TimeText(event.eventTime))
                .arg(event.typeInfo.sourceId));
    if (m_lostUntold == 0 || event.eventTime < m_lostFrom) m_lostFrom = event.eventTime;
    if (m_lostUntold == 0 || event.eventTime > m_lostTo) m_lostTo = event.eventTime;
    ++m_lostUntold;
    ++m_lost;
}

void UnstoredAlarms::TellLost() {
    TellAlarmStorage(
        Tr("Alarms lost: %1, from %2 to %3. More came than the client keeps while %4 cannot be written; the "
           "log lists them.")
            .arg(m_lostUntold)
            .arg(TimeText(m_lostFrom), TimeText(m_lostTo), AlarmEventDBManager::DatabasePath()),
        true);
    m_lostUntold = 0;
    m_toldLostMs = m_clock.elapsed();
}

void UnstoredAlarms::TellCannotStore(const QString& why) {
    m_failing = true;
    m_why = why;
    m_toldFailingMs = m_clock.elapsed();
    TellAlarmStorage(
        Tr("Alarms cannot be stored in %1 (%2). The client keeps them, up to %3, and stores them as soon as "
           "it "
           "can; free some space there if the disk is full.")
            .arg(AlarmEventDBManager::DatabasePath(), why)
            .arg(g_limit.load()));
}

namespace Testing {

void SetUnstoredAlarmLimit(size_t limit) { g_limit.store(limit == 0 ? kDefaultLimit : limit); }

}  // namespace Testing

}  // namespace Groundwork
