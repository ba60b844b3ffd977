#include "DeviceConfig/CDevCfgDNSConfig.h"

namespace Rigwright {

CDevCfgDNSConfig::CDevCfgDNSConfig(QWidget* parent) : CDevCfgPlaceholderPage(parent, tr("IP Config")) {}

CDevCfgDNSConfig::~CDevCfgDNSConfig() = default;

}  // namespace Rigwright
