/*
 * Keeps no state of its own: both switches live in the QSystem singleton, and a setter that really
 * changes one also calls WriteAlarmConfig.
 */
#include "Groundwork/AlarmEventStatusManager.h"

#include "Groundwork/QSystem.h"

AlarmEventStatusManager::AlarmEventStatusManager(QObject* parent) : QObject(parent) {}

AlarmEventStatusManager::~AlarmEventStatusManager() = default;

bool AlarmEventStatusManager::IsDisplayRefreshStoped() const {
    return QSystem::GetInstance()->m_bAlarmStopRefresh;
}

void AlarmEventStatusManager::StopRefreshDisplay(bool stop) {
    QSystem* store = QSystem::GetInstance();
    // An unchanged value returns here, so it causes neither a write nor a signal.
    if (store->m_bAlarmStopRefresh == stop) return;
    store->m_bAlarmStopRefresh = stop;
    store->WriteAlarmConfig();
    emit SignalDisplayStoped(stop);
}

bool AlarmEventStatusManager::IsLinkVideoDisabled() const {
    return QSystem::GetInstance()->m_bAlarmDisableLinkVideo;
}

// Unlike StopRefreshDisplay, this emits no signal after a change.
void AlarmEventStatusManager::DisableLinkVideo(bool disable) {
    QSystem* store = QSystem::GetInstance();
    if (store->m_bAlarmDisableLinkVideo == disable) return;
    store->m_bAlarmDisableLinkVideo = disable;
    store->WriteAlarmConfig();
}
