// The alarm centre's page: the statistics on top, below them the alarm-linked
// live view, a narrow bar with the collapse toggle, and the real-time list.
#pragma once

#include <QList>
#include <QSet>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"
#include "KWDXLogic/KWDXLogic.h"

namespace Ui {
class QAlarmEventMainWnd;
}

namespace Alertdeck {

class AlarmListDetailDlg;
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
    // A ring was clicked: the unhandled-event list of its type, run modally.
    void OnAlarmShow(int iAlarmType, QList<AlarmEventHandleInfo_t>& vecAlarmInfo, int ialarmNum);
    // The list saw the day change: an open unhandled-event list is emptied.
    void OnClearDate();

protected:
    void InitUI();
    // The live view's width: the window less the bar and 624 pixels from
    // 1280 x 800 on, else 660.
    void ApplyWidthRule();
    // The collapse toggle's tool tip names what a click on it does now.
    void ShowShrinkBarTip();

    // The open unhandled-event list goes; one whose exec still runs is closed
    // and deleted once its exec has returned.
    void ReleaseAlarmListDlg();

    Ui::QAlarmEventMainWnd* ui;
    AlarmListDetailDlg* m_pAlarmListDlg = nullptr;
    QAlarmEventDataManage* m_pDataManage = nullptr;
    // The unhandled-event lists whose exec runs.
    QSet<AlarmListDetailDlg*> m_setRunningDlg;
};

}  // namespace Alertdeck
