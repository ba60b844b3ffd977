// The device firewall page (allow and forbid lists). Until that page is built
// it is a placeholder that opens and closes like it and takes the same
// replies.
#pragma once

#include "DeviceConfig/CDevCfgPlaceholderPage.h"

namespace Rigwright {

class CDevCfgFireWall : public CDevCfgPlaceholderPage {
    Q_OBJECT

public:
    explicit CDevCfgFireWall(QWidget* parent = nullptr);
    ~CDevCfgFireWall() override;
};

}  // namespace Rigwright
