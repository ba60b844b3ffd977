// The device time page: the device's date and time formats, its clock, its
// time zone, its daylight-saving rule (by date or by week) and its NTP
// synchronisation, read with one time request (config type 59), edited and
// written back with the same record; "SynPC" sets the device clock to the
// PC's (operator 4). The page widget stays hidden: its form runs modally in a
// floating panel.
//
// Replies reach the page through its DealCBMessage overloads and
// DealCBSetCurrentTime, which only emit the page's own signals; a reply is
// matched by comparing its record pointer with the page's current request and
// is dropped, never followed, when it is another one.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class QComboBox;
class QTimer;
namespace Ui {
class CDeviceTimeSetup;
}
class WaitingWidget_DevCfgCtrl;

namespace Bellkit {
class CFloatDialog;
}
namespace Quelt {
class DevConfigEx_Base;
class DevConfigEx_SettingTime;
struct DevGetConfigExMsg;
struct DevSetConfigExMsg;
}  // namespace Quelt

namespace Rigwright {

class CDevCfgBackground;

class CDeviceTimeSetup : public QWidget {
    Q_OBJECT

public:
    explicit CDeviceTimeSetup(QWidget* parent = nullptr);
    ~CDeviceTimeSetup() override;

    // Opens the page for the device, asks the device for its settings and
    // runs the page modally.
    void RefreshData(int64_t iDevID);
    // Show or hide the daylight-saving controls (devices of class "QKWZ4M"
    // have none); loading and saving are the same either way.
    void OpenDTSCfg();
    void CloseDTSCfg();

    // Replies: a time request read or written, the device clock set.
    void DealCBMessage(Quelt::DevGetConfigExMsg* msg);
    void DealCBMessage(Quelt::DevSetConfigExMsg* msg);
    void DealCBSetCurrentTime(int nResult, Quelt::DevConfigEx_Base* pConfig);

    // Week-number, weekday and day combos: week-mode controls shown or the
    // day combos instead.
    void ShowWeek(bool show);
    // The date and time format rows.
    void SetItemsVisible(bool visible);
    // Writes a date's week-mode form (week of the month's calendar, -1 for
    // the fifth or sixth; weekday 0 Sunday) into the current request, as the
    // begin or the end of daylight saving.
    void translateDate(int year, int month, int day, bool begin);

    Bellkit::CFloatDialog* GetFloatDialog() const { return m_pFloatDlg; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sgnGetInfo(int nResult, Quelt::DevConfigEx_SettingTime*);
    void sgnSetInfo(int nResult, Quelt::DevConfigEx_Base*);
    void sgnSetCurDateTime(int ret, QString strDateTime);
    // false when the panel opens, true when it closes.
    void sgnEnableParentWgt(bool);

public slots:
    void OnBtnCancelClicked();

protected slots:
    void OnTimeOut();
    void OnSelchangeCmbDataFormat(int nIndex);
    void OnSelchangeCmbTimeFormat(int nIndex);
    void OnSelchangeCmbMonth(int nIndex);
    void OnBtnClickedRadio();
    void OnBtnOKClicked();
    void OnBtnClickedSynpc();
    void onGetInfo(int nResult, Quelt::DevConfigEx_SettingTime* pConfig);
    void onSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig);
    void OnSetCurDateTime(int ret, QString strDateTime);
    void OnAnimationFinished();
    void OnDateChanged(bool);
    void OnTimeChanged(bool);
    void OnGetDevTimeTimeOut();
    void OnCurrentTimeZoneIndexChanged(int);
    void OnCurrentTimeZoneDescIndexChanged(int);
    void OnBtnDateClicked();
    void OnBtnWeekClicked();

private:
    void InitDialog();
    void InitTimeZone();
    void FillRuleCombos();
    void ConnectControls();
    void InitInfo();
    void EnableDlg(bool bEnable);
    bool CheckDataValid();
    void SaveSettings();
    void RefreshTimeWeek();
    void RefreshTimeDate();
    void SetDSTEnable(bool bEnable);
    void SetDSTCfgVisible(bool visible);
    void SetPeriodRule(bool bMinutes);
    void ShowRuleMode(bool bDate);
    void ShowDeviceClock(const QDateTime& clock);
    void StartClock();
    void StopClock();
    void ClosePage();
    bool ShowDeviceSettings(Quelt::DevConfigEx_SettingTime& config);
    void ShowDaylightSaving(const Quelt::DevConfigEx_SettingTime& config);
    void ReadDaylightSaving(Quelt::DevConfigEx_SettingTime& config) const;

    ::Ui::CDeviceTimeSetup* ui;
    QTimer* m_pClockTimer;
    Quelt::DevConfigEx_SettingTime* m_pTimeConfig;
    bool m_bCanRequest;
    Bellkit::CFloatDialog* m_pFloatDlg;
    CDevCfgBackground* m_pBackground;
    // What the end of the panel's slide means: -1 nothing (it slid in), 0
    // reject the panel, 1 accept it (it slid out).
    int m_nCloseAction;
    int64_t m_nDeviceId;
    WaitingWidget_DevCfgCtrl* m_pWaiting;
    // The request awaited: 0 none, 1 read, 2 save.
    int m_nPendingRequest;
    // Zone code to the location keys of its rows, in row order.
    std::map<int, std::vector<QString>> m_mapZoneKeys;
    // The zone code the shown device clock refers to; outside 0 to 39 it is
    // unknown and a zone change does not move the clock.
    int m_nCurZoneCode;
    // The user touched the device's date or time since the last load.
    bool m_bTimeEdited;
    // The clock ticks whenever the panel shows.
    bool m_bClockWanted = false;
    // The location key of each time-zone row.
    QList<QString> m_listZoneKeys;
    int m_nCurZoneDescIndex;
};

}  // namespace Rigwright
