#pragma once
// Access-control extensions of the device tree: gates and sub-controllers.
// The site has neither sub-controllers nor offline-log syncing, so the two
// signals are never emitted here.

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
    bool IsFirstChipQkd(int64_t deviceId) const;
    // false: no device of the site has sub-controllers.
    bool GetSubControlInfo(int64_t deviceId, int subId, tagACSSubControlInfo& info) const;

signals:
    void SignalStopSyncSubOfflineLog(int64_t deviceId, int subId, bool stop);
    void SignalSyncSubOfflineLogFinshed(int64_t deviceId);
};

}  // namespace KWDXModel
