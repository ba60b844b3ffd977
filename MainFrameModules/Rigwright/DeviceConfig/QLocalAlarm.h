// The local alarm page (alarm inputs, their defence schedules and linkage).
// Until that page is built it is a placeholder that opens and closes like it
// and takes the same replies.
#pragma once

#include "DeviceConfig/CDevCfgPlaceholderPage.h"

namespace DCM {

class QLocalAlarm : public Rigwright::CDevCfgPlaceholderPage {
    Q_OBJECT

public:
    explicit QLocalAlarm(QWidget* parent = nullptr);
    ~QLocalAlarm() override;
};

}  // namespace DCM
