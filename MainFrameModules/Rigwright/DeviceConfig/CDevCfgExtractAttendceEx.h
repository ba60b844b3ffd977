// The attendance-record extraction page. Until that page is built it is a
// placeholder that opens and closes like it.
#pragma once

#include "DeviceConfig/CDevCfgPlaceholderPage.h"

namespace Rigwright {

class CInterfaceSetManager;

class CDevCfgExtractAttendceEx : public CDevCfgPlaceholderPage {
    Q_OBJECT

public:
    explicit CDevCfgExtractAttendceEx(QWidget* parent = nullptr);
    ~CDevCfgExtractAttendceEx() override;

    // The registry the extraction worker will read; kept, not owned.
    void InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager);
    void RefreshWindow(int64_t iDevID);

private:
    CInterfaceSetManager* m_pInterfaceSetManager;
};

}  // namespace Rigwright
