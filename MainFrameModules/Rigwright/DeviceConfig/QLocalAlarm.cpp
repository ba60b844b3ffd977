#include "DeviceConfig/QLocalAlarm.h"

namespace DCM {

QLocalAlarm::QLocalAlarm(QWidget* parent)
    : Rigwright::CDevCfgPlaceholderPage(parent, tr("Local Alarm Link")) {}

QLocalAlarm::~QLocalAlarm() = default;

}  // namespace DCM
