// The firewall page's add-rule dialog: how the source host is given (one
// IPv4 address, an IPv4 range, a MAC address, or every address), the address
// or MAC, and the device ports the rule covers. OK closes it only when the
// entries are valid; the page then takes the rule with GetNetFilterInfo.
#pragma once

#include <QString>

#include "KBGui/KBCustomDialog.h"

namespace Quelt {
struct NetFilterAddrInfo_t;
}

namespace Rigwright {

namespace Ui {
class CDevCfgNetConfig;
}

enum NetConfigMode_e { NetConfig_IP = 0, NetConfig_IPSegment = 1, NetConfig_MAC = 2, NetConfig_AllIP = 3 };

class CDevCfgNetConfig : public KBGUI::KBCustomDialog {
    Q_OBJECT

public:
    explicit CDevCfgNetConfig(QWidget* parent = nullptr);
    ~CDevCfgNetConfig() override;

    // The rule of the current entries.
    void GetNetFilterInfo(Quelt::NetFilterAddrInfo_t& info);

    void SetMode(NetConfigMode_e mode);
    void ShowAllItem();
    void ClearAllEdit();

    // Each shows the message of its first failed check.
    bool CheckParam();
    bool CheckIpModeParam();
    bool CheckIpSegmentModeParam();
    bool CheckMacModeParam();
    bool CheckAllIpModeParam();
    bool CheckIPValidate(QString strIp, bool bShowMsg);
    bool CheckMacValidate(QString strMac, bool bShowMsg);
    bool CheckIpSegmentValid(QString strStartIp, QString strEndIp);

public slots:
    void OnBtnCancelClicked();

private slots:
    void OnAddModeComboChanged(int nIndex);
    void OnBtnOkClicked();
    void OnAllPortClicked();

private:
    void InitView();
    NetConfigMode_e CurrentMode() const;
    // Both port boxes filled, the end not below the start.
    bool CheckPorts();
    void ShowPortRows(bool bShow);
    void Notify(const QString& text);

    Ui::CDevCfgNetConfig* m_pUi;
};

}  // namespace Rigwright
