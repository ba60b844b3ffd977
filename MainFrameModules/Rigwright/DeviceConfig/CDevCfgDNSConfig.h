// The device IP and DNS page. Until that page is built it is a placeholder
// that opens and closes like it.
#pragma once

#include "DeviceConfig/CDevCfgPlaceholderPage.h"

namespace Rigwright {

class CDevCfgDNSConfig : public CDevCfgPlaceholderPage {
    Q_OBJECT

public:
    explicit CDevCfgDNSConfig(QWidget* parent = nullptr);
    ~CDevCfgDNSConfig() override;
};

}  // namespace Rigwright
