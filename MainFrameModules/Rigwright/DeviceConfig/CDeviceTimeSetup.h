// The device time page (date, time, time zone, daylight saving, time
// synchronisation). Until that page is built it is a placeholder that opens
// and closes like it and takes the same replies.
#pragma once

#include "DeviceConfig/CDevCfgPlaceholderPage.h"

namespace Rigwright {

class CDeviceTimeSetup : public CDevCfgPlaceholderPage {
    Q_OBJECT

public:
    explicit CDeviceTimeSetup(QWidget* parent = nullptr);
    ~CDeviceTimeSetup() override;

    // Show or hide the daylight-saving controls (devices of class "QKWZ4M"
    // have none).
    void OpenDTSCfg();
    void CloseDTSCfg();
    // The reply to the page's set-the-clock request (operator 4).
    void DealCBSetCurrentTime(int nResult, Quelt::DevConfigEx_Base* pConfig);

signals:
    void sgnSetCurrentTime(int nResult, Quelt::DevConfigEx_Base* pConfig);
};

}  // namespace Rigwright
