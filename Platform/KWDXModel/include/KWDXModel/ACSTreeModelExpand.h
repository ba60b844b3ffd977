#pragma once
// Access-control extensions of the device tree: gates, the order in which a
// controller keeps its card records, and sub-controllers, all from the site.
// The site syncs no offline logs of sub-controllers, so nothing here emits
// the two signals; whoever syncs them emits them (they carry the device id
// under the meta-type name "int64_t").

#include <QObject>
#include <QString>

#include <cstdint>

#include "KWDXModel_export.h"

namespace KWDXModel {

class KWDXMODEL_EXPORT ACSTreeModelExpand : public QObject {
    Q_OBJECT
public:
    struct tagACSSubControlInfo {
        int nId = 0;
        QString strName;
    };

    explicit ACSTreeModelExpand(QObject* parent = nullptr);
    ~ACSTreeModelExpand() override;

    // true for a gate device (a site device marked "gate").
    bool IsAsg(int64_t deviceId) const;
    // true for a controller that keeps its card records newest first (a
    // site device marked "newestFirst").
    bool IsFirstChipQkd(int64_t deviceId) const;
    // The sub-controller of the device with the id (the site device's
    // "subControllers"); false when it has none such.
    bool GetSubControlInfo(int64_t deviceId, int subId, tagACSSubControlInfo& info) const;

signals:
    // ok false: the sub-controller's offline log could not be synced.
    void SignalStopSyncSubOfflineLog(int64_t deviceId, int subId, bool ok);
    void SignalSyncSubOfflineLogFinshed(int64_t deviceId);
};

}  // namespace KWDXModel
