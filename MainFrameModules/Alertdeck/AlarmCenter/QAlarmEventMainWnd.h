// The alarm centre's page: the statistics on top, below them the alarm-linked
// live view, a narrow bar with the collapse toggle, and the real-time list.
#pragma once

#include <QWidget>

#include "Groundwork/AlarmRecords.h"
#include "KWDXLogic/KWDXLogic.h"

namespace Ui {
class QAlarmEventMainWnd;
}

namespace Alertdeck {

class CInterfaceSetManager;
class QAlarmEventDataManage;

class QAlarmEventMainWnd : public QWidget, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    explicit QAlarmEventMainWnd(QWidget* parent = nullptr);
    ~QAlarmEventMainWnd() override;

    // Hands the plug-in's registry to the list; called once after construction.
    void InitLogic(CInterfaceSetManager* pInterfaceSetManager);
    void GetAllDevice(AlarmQueryCondition& cond) const;

    // The window never registers as an observer: both do nothing.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void OnBtnShrinkBarClicked(bool bCheck);
    void OnAlarmEventOccur(const AlarmEvent_t& aAlarmEvent);
    void OnAlarmEventStopRefresh(const AlarmEvent_t& aAlarmEvent);
    void OnfreshStatusChanged(bool bStop);

protected:
    void InitUI();
    // The live view's width: the window less the bar and 624 pixels from
    // 1280 x 800 on, else 660.
    void ApplyWidthRule();

    Ui::QAlarmEventMainWnd* ui;
    QAlarmEventDataManage* m_pDataManage = nullptr;
};

}  // namespace Alertdeck
