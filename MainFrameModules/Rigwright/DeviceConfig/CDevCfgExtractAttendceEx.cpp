#include "DeviceConfig/CDevCfgExtractAttendceEx.h"

namespace Rigwright {

CDevCfgExtractAttendceEx::CDevCfgExtractAttendceEx(QWidget* parent)
    : CDevCfgPlaceholderPage(parent, tr("Extract Attendance Record")), m_pInterfaceSetManager(nullptr) {}

CDevCfgExtractAttendceEx::~CDevCfgExtractAttendceEx() = default;

void CDevCfgExtractAttendceEx::InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager) {
    if (m_pInterfaceSetManager == nullptr) {
        m_pInterfaceSetManager = pInterfaceSetManager;
    }
}

void CDevCfgExtractAttendceEx::RefreshWindow(int64_t iDevID) { RefreshData(iDevID); }

}  // namespace Rigwright
