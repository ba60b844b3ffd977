#pragma once
// The alarm centre's two switches: "stop refresh" (new events are no longer
// added to the real-time list) and "stop link video popup". Kept with the
// settings store's alarm group. GUI thread only.

#include <QObject>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT AlarmEventStatusManager : public QObject {
    Q_OBJECT
public:
    explicit AlarmEventStatusManager(QObject* parent = nullptr);
    ~AlarmEventStatusManager() override;

    bool IsDisplayRefreshStoped() const;
    // Stores the switch and emits SignalDisplayStoped when it changed.
    void StopRefreshDisplay(bool stop);
    bool IsLinkVideoDisabled() const;
    void DisableLinkVideo(bool disable);

signals:
    void SignalDisplayStoped(bool stop);
};
