// The local alarm page ("External Alarm"): for one alarm input of the device
// at a time, whether it drives the device's alarm outputs and which, the
// output delay, whether it links the doors and what each door does, and to
// which other alarm inputs the configuration is copied. One input travels as
// one record of config type 69, read with a get request and written with a
// set request; a copy run writes the inputs one after the other, each send
// waiting for the reply to the one before.
//
// The page is a hidden child of the header; its floating panel and waiting
// overlay are the header's.
//
// A copy run reads each target input first and writes it with its own name:
// only the configuration is copied. Every send of the run shows the waiting
// overlay with a 20-second time-out.
//
// The header routes the replies to DealCBMessage on the GUI thread; the
// reply signals are also safe from another thread (queued, matched by the
// page's own request record).
#pragma once

#include <QList>
#include <QMap>
#include <QWidget>

#include <cstdint>

namespace Bellkit {
class CFloatDialog;
}
namespace Quelt {
class DevConfigEx_Base;
class DevConfigEx_LocalAlarm;
class IXSDKDevConfigEx;
struct DevGetConfigExMsg;
struct DevSetConfigExMsg;
}  // namespace Quelt
namespace Rigwright {
class CDevCfgBackground;
}
namespace Ui {
class QLocalAlarm;
}
class WaitingWidget_DevCfgCtrl;

namespace DCM {

class QLocalAlarm : public QWidget {
    Q_OBJECT

public:
    explicit QLocalAlarm(QWidget* parent = nullptr);
    ~QLocalAlarm() override;

    // Opens the page for the device on alarm input 0 and runs it modally.
    void RefreshData(int64_t iDevID);
    // Replies of config type 69.
    void DealCBMessage(Quelt::DevGetConfigExMsg* msg);
    void DealCBMessage(Quelt::DevSetConfigExMsg* msg);

    Bellkit::CFloatDialog* GetFloatDialog() const { return m_pFloatDlg; }

signals:
    void sgnGetInfo(int, int, Quelt::DevConfigEx_Base*);
    void sgnSetInfo(int, int, Quelt::DevConfigEx_Base*);
    void sgnClose();
    void sgnEnableParentWgt(bool);

public slots:
    void OnBtnDefenceTimeSectionClicked();
    void OnCbxAlarmNumIndexChanged(int index);
    void OnCbxDoorIndexChanged(int index);
    void OnBtnclickedRadio();
    void OnReadyToStopWaiting();
    void OnBtnCancelClicked();
    void OnBtnApplyClicked();
    void OnBtnOKClicked();
    void OnGetInfo(int cmd, int ret, Quelt::DevConfigEx_Base* pConfig);
    void OnSetInfo(int cmd, int ret, Quelt::DevConfigEx_Base* pConfig);
    void OnAnimationFinished();

private:
    void InitCtrl();
    void InitInfo(int nAlarmIndex);
    void EnableUI(QObject* pObject, bool bEnable);
    void InitEventHandlerLimitCaps();
    bool GetInfo(Quelt::DevConfigEx_LocalAlarm* pConfig);
    bool CheckDataValid();
    void SaveSettings();

    // The loaded input's configuration shown on the controls.
    void ShowConfig(int nInputs);
    void ShowDoorAction(int nAction);
    void FillDoorActions(Quelt::DevConfigEx_LocalAlarm* pConfig);
    // A new record for the device's alarm input, with the output count.
    Quelt::DevConfigEx_LocalAlarm* MakeRecord(int nAlarmIndex);
    void StartRunWait();
    // The copy run: read the next target, then write it.
    void ReadNextTarget();
    void WriteTarget();
    void EndRun();
    void FinishRun(int ret, Quelt::DevConfigEx_Base* pConfig);
    void OnTargetRead(int ret);
    void Notify(const QString& text);

    Ui::QLocalAlarm* ui;
    Quelt::IXSDKDevConfigEx* m_pDevConfigEx;
    Quelt::DevConfigEx_LocalAlarm* m_pAlarmConfig;
    bool m_bCanRequest;
    bool m_bCloseAfterSave;
    QList<int> m_listSaveChannels;
    WaitingWidget_DevCfgCtrl* m_pWaiting;
    bool m_bStopRequested;
    Bellkit::CFloatDialog* m_pFloatDlg;
    Rigwright::CDevCfgBackground* m_pBackground;
    int m_nCloseAction;
    int64_t m_nDeviceId;
    // Door index (the door channel's item data) to its action: 0 none, 3
    // stays open, 4 stays closed.
    QMap<int, int> m_mapDoorAction;
    // The target input of the copy run being read, then written.
    Quelt::DevConfigEx_LocalAlarm* m_pTargetConfig;
};

}  // namespace DCM
