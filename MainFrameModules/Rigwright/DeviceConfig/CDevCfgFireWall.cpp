#include "DeviceConfig/CDevCfgFireWall.h"

namespace Rigwright {

CDevCfgFireWall::CDevCfgFireWall(QWidget* parent) : CDevCfgPlaceholderPage(parent, tr("Firewall")) {}

CDevCfgFireWall::~CDevCfgFireWall() = default;

}  // namespace Rigwright
