// The device password page: changes the password of the device's built-in
// account. The user gives the old password (checked against the one the
// client logs in with), the new one and its confirmation; the page checks
// characters, length, strength and match locally and sends one user request
// (config type 60, operation 3). The page widget stays hidden: its form runs
// modally in a floating panel.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

namespace Ui {
class CDevCfgModifyPwd;
}
class WaitingWidget_DevCfgCtrl;

namespace Bellkit {
class CFloatDialog;
}
namespace Quelt {
class DevConfigEx_Base;
class DevConfigEx_UserMgr;
struct DevSetConfigExMsg;
}  // namespace Quelt

namespace Rigwright {

class CDevCfgBackground;

class CDevCfgModifyPwd : public QWidget {
    Q_OBJECT

public:
    explicit CDevCfgModifyPwd(QWidget* parent = nullptr);
    ~CDevCfgModifyPwd() override;

    // The client's login of the device; the password is what the old
    // password must equal.
    void SetUserNameAndPwd(QString strUserName, QString strPassword);
    // Opens the page for the device, empty, and runs it modally.
    void RefreshData(int64_t iDevID);
    // The reply to a user request.
    void DealCBMessage(Quelt::DevSetConfigExMsg* msg);

    Bellkit::CFloatDialog* GetFloatDialog() const { return m_pFloatDlg; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // false when the panel opens, true when it closes.
    void sgnEnableParentWgt(bool);
    void sgnSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig);

public slots:
    void OnBtnCancelClicked();

private slots:
    void OnBtnOKClicked();
    void OnPasswordChanged(const QString& strPsw);
    void OnConfirPSWChanged(const QString& strConfirmPsw);
    void OnGetDevTimeTimeOut();
    void OnSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig);
    void OnAnimationFinished();

private:
    void InitView();
    void ResetInfo();
    void ApplyFieldStyles();
    void UpdateMatchMarks();
    // true when the fields may be sent; otherwise the first fault is shown
    // at its field.
    bool CheckInput();
    void SendRequest();
    void StoreChangedLogin();
    void HidePanel();

    ::Ui::CDevCfgModifyPwd* ui;
    Quelt::DevConfigEx_UserMgr* m_pUserMgr;
    int64_t m_nDeviceId;
    QString m_strUserName;
    QString m_strPassword;
    Bellkit::CFloatDialog* m_pFloatDlg;
    CDevCfgBackground* m_pBackground;
    WaitingWidget_DevCfgCtrl* m_pWaiting;
    // What the end of the panel's slide means: -1 nothing (it slid in), 0
    // reject the panel (it slid out).
    int m_nCloseAction;
};

}  // namespace Rigwright
