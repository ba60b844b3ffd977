/*
 * Registers with Qt's meta-type system the argument types that queued signals carry, once per
 * process however often it is called.
 */
#include "AlarmCenter/AlarmMetaTypes.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QSet>

#include <cstdint>
#include <mutex>

#include "AlarmCenter/QAlarmEventShowView/DeviceChoice.h"
#include "Groundwork/AlarmRecords.h"

namespace Alertdeck {

void RegisterAlarmCenterMetaTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt finds a queued argument's type by the name written in the signal's signature, so
        // these texts must match that spelling, including the names that differ from the C++ type.
        qRegisterMetaType<AlarmEvent>("AlarmEvent_t");
        qRegisterMetaType<AlarmEventHandleInfo>("AlarmEventHandleInfo_t");
        qRegisterMetaType<QList<AlarmEventHandleInfo>>("QList<AlarmEventHandleInfo_t>");
        qRegisterMetaType<QMap<int, QPair<int, int>>>("QMap<int, QPair<int, int>>");
        qRegisterMetaType<QSet<QPair<int64_t, int>>>("QSet<QPair<int64_t,int>>");
        qRegisterMetaType<DeviceChoice>("Alertdeck::DeviceChoice");
        qRegisterMetaType<int64_t>("int64_t");
    });
}

}  // namespace Alertdeck
