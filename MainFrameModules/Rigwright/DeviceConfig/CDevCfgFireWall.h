// The firewall page: a device's network access filter (config type 121),
// an allow list and a forbid list of source hosts (an IPv4 address, an IPv4
// range or a MAC address), each rule limited to a range of device ports or
// not, with the switch that turns the filter on and the choice of the list in
// force. The page shows the list of the chosen kind in a table (the device's
// first rule at the bottom), adds rules through the rule dialog, deletes
// rules and saves the table back bottom-up, so that the device keeps the
// order of its rules and added rules come last.
//
// The page is a hidden child of the header; its floating panel and waiting
// overlay are the header's.
//
// The header routes the replies to DealCBMessage on the GUI thread; the
// reply signals are also safe from another thread (queued, matched by the
// page's own request record).
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace Bellkit {
class CFloatDialog;
}
namespace KBGUI {
class KBStandardItemModel;
}
namespace Quelt {
class DevConfigEx_Base;
class DevConfigEx_FireWallFilterRule;
struct DevGetConfigExMsg;
struct DevSetConfigExMsg;
struct NetFilterAddrInfo_t;
}  // namespace Quelt
class WaitingWidget_DevCfgCtrl;

namespace Rigwright {

namespace Ui {
class CDevCfgFireWall;
}

class CDevCfgBackground;

class CDevCfgFireWall : public QWidget {
    Q_OBJECT

public:
    explicit CDevCfgFireWall(QWidget* parent = nullptr);
    ~CDevCfgFireWall() override;

    // Opens the page for the device and runs it modally.
    void RefreshData(qint64 nDevId);
    void ResetInfo();
    // Replies of config type 121.
    void DealCBMessage(Quelt::DevGetConfigExMsg* msg);
    void DealCBMessage(Quelt::DevSetConfigExMsg* msg);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void InitView();
    void InitTable();
    void ClearTable();
    void GetFireWallCfg();
    void AddOperatorWidgetToList();
    void InsertItem(const Quelt::NetFilterAddrInfo_t& info);
    void ShowAllowList();
    void ShowForbidList();
    // The table's rules, bottom row first: the order the device keeps.
    void GetCurFilterInfo(std::vector<Quelt::NetFilterAddrInfo_t>& infos);

    Bellkit::CFloatDialog* GetFloatDialog() const { return m_pFloatDlg; }

    static const QString strAllowTip;
    static const QString strForbidTip;

signals:
    void sgnEnableParentWgt(bool);
    void sgnSetInfo(int nResult, Quelt::DevConfigEx_Base*);
    void sgnGetInfo(int nResult, Quelt::DevConfigEx_Base*);

public slots:
    void OnBtnCancelClicked();

private slots:
    void OnBtnOKClicked();
    void OnGetDevTimeTimeOut();
    void OnSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig);
    void OnGetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig);
    void OnAnimationFinished();
    void OnBtnClickListDelete();
    void OnBtnDeleteClicked();
    void OnBtnAddClicked();
    void OnRadioGroupClicked(int nId);
    void OnBtnEnableClicked();

private:
    // Takes the row's delete widget out of the view, then the row.
    void RemoveRow(int nRow);
    void SetDeleteWidget(int nRow);
    void ShowMode(bool bEnable, bool bForbid);
    void Notify(const QString& text);

    Ui::CDevCfgFireWall* m_pUi;
    qint64 m_nDevId;
    Quelt::DevConfigEx_FireWallFilterRule* m_pFireWallCfg;
    KBGUI::KBStandardItemModel* m_pModel;
    Bellkit::CFloatDialog* m_pFloatDlg;
    CDevCfgBackground* m_pBackground;
    WaitingWidget_DevCfgCtrl* m_pWaitingWidget;
    int m_nCloseFlag;
};

}  // namespace Rigwright
