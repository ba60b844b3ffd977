// The device IP and DNS page: DHCP on or off, the IPv4 address, mask and
// gateway, and automatic or given DNS servers, read and written with the
// platform SDK's two synchronous network calls. The page widget stays hidden:
// its form runs modally in a floating panel.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

namespace Ui {
class CDevCfgDNSConfig;
}

namespace Bellkit {
class CFloatDialog;
}

namespace Rigwright {

class CDevCfgBackground;

class CDevCfgDNSConfig : public QWidget {
    Q_OBJECT

public:
    explicit CDevCfgDNSConfig(QWidget* parent = nullptr);
    ~CDevCfgDNSConfig() override;

    // Opens the page for the device with what the device reports, and runs
    // it modally.
    void RefreshData(int64_t iDevID);
    // Whether strIp (dotted, an empty part for an empty field) is an IPv4
    // address; with bShowMsg the fault is raised as a notification.
    bool CheckIPValidate(const QString& strIp, bool bShowMsg);

    Bellkit::CFloatDialog* GetFloatDialog() const { return m_pFloatDlg; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // false when the panel opens, true when it closes.
    void sgnEnableParentWgt(bool);

public slots:
    void OnBtnCancelClicked();

private slots:
    void OnBtnOKClicked();
    void OnAnimationFinished();
    void OnBtnClicked();

private:
    void InitView();
    void ResetInfo();
    void UpdateConfigInfo();
    bool CheckParamValid();
    void SaveNetConfig();
    void DealDHCPCheckedState();
    void DealDNSCheckedState();
    void ClearManualIpInfo();
    void ClearManualDNSInfo();
    void HidePanel();

    ::Ui::CDevCfgDNSConfig* ui;
    int64_t m_nDeviceId;
    Bellkit::CFloatDialog* m_pFloatDlg;
    CDevCfgBackground* m_pBackground;
    // What the end of the panel's slide means: -1 nothing (it slid in), 0
    // reject the panel (it slid out).
    int m_nCloseAction;
    // What the device reported at the last successful read.
    std::string m_strIp;
    std::string m_strMask;
    std::string m_strGateway;
    std::string m_strFirstDns;
    std::string m_strStandbyDns;
};

}  // namespace Rigwright
