#include "DeviceConfig/CDeviceTimeSetup.h"

#include "ui_CDevCfgPlaceholderPage.h"

namespace Rigwright {

CDeviceTimeSetup::CDeviceTimeSetup(QWidget* parent) : CDevCfgPlaceholderPage(parent, tr("Time Settings")) {}

CDeviceTimeSetup::~CDeviceTimeSetup() = default;

void CDeviceTimeSetup::OpenDTSCfg() { ui->wgtDSTCfg->show(); }

void CDeviceTimeSetup::CloseDTSCfg() { ui->wgtDSTCfg->hide(); }

void CDeviceTimeSetup::DealCBSetCurrentTime(int nResult, Quelt::DevConfigEx_Base* pConfig) {
    emit sgnSetCurrentTime(nResult, pConfig);
}

}  // namespace Rigwright
