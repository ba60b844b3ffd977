#pragma once
// The alarm event source. Device alarms reach it from the platform SDK; its
// thread "AlarmEventMgr" turns each into an AlarmEvent, stores it (so that
// eventId is the row id) and then hands it to every listener of its kind, in
// the order the listeners were added. Access-control events (from access
// controllers, or of a type of the access-control module) go to the
// IACSAlarmEventListener listeners, every other event to the
// IAlarmEventListener ones.
//
// Removing a listener returns only when no call to it is running or will
// start; called from inside a call to that listener it only marks it.

#include <QSharedPointer>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork_export.h"

class AlarmEventDBManager;
class AlarmEventStatusManager;
class AlarmSchemeManager;

class GROUNDWORK_EXPORT IAlarmEventListener {
public:
    // On "AlarmEventMgr"; the event is valid during the call only.
    virtual void OnEventOccur(const AlarmEvent& event) = 0;
    virtual void OnEventDisappear(const AlarmEvent& event) = 0;

protected:
    virtual ~IAlarmEventListener();
};

class GROUNDWORK_EXPORT IACSAlarmEventListener {
public:
    virtual void OnACSEventOccur(const AlarmEvent& event) = 0;
    virtual void OnACSEventDisappear(const AlarmEvent& event) = 0;

protected:
    virtual ~IACSAlarmEventListener();
};

class GROUNDWORK_EXPORT AlarmEventManager {
public:
    // The process's one manager, never null. The first call starts the
    // thread "AlarmEventMgr" and attaches to the platform SDK's alarms.
    static QSharedPointer<AlarmEventManager> Instance();
    // Detaches from the SDK and ends the thread; events not yet delivered are
    // dropped. A later Instance() starts again.
    static void Shutdown();

    virtual ~AlarmEventManager();

    QSharedPointer<AlarmSchemeManager> GetAlarmSchemeManagerPtr();

    virtual void AddAlarmEventListener(IAlarmEventListener* listener);
    virtual void RemoveAlarmEventListener(IAlarmEventListener* listener);
    virtual void AddACSAlarmEventListener(IACSAlarmEventListener* listener);
    virtual void RemoveACSAlarmEventListener(IACSAlarmEventListener* listener);

    // The event store and the alarm centre's switches; owned by the manager.
    AlarmEventDBManager* dbManager;
    AlarmEventStatusManager* statusManager;

    class Private;

private:
    friend struct AlarmEventManagerAccess;
    AlarmEventManager();
    Private* d;
};
