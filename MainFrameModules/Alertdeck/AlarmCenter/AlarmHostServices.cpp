#include "AlarmCenter/AlarmHostServices.h"

#include <QStringList>

namespace Alertdeck {

// This build's host lends no device manager and no login component.
bool GetAllDeviceIds(std::vector<int64_t>& ids) {
    ids.clear();
    return false;
}

int GetDeviceType(int64_t /*deviceId*/) { return 0; }

bool IsDeviceOnline(int64_t /*deviceId*/) { return false; }

bool GetOrgDeviceName(int64_t /*deviceId*/, QString& /*name*/) { return false; }

bool GetNodeChannel(int64_t /*nodeId*/, int64_t& /*deviceId*/, int& /*channel*/) { return false; }

QString GetLoginUserName() { return QString(); }

}  // namespace Alertdeck

namespace Alertdeck {

int CurrentDisplayState() { return 0; }

void GetAllDevice(AlarmQueryCondition& cond) {
    std::vector<int64_t> ids;
    if (!GetAllDeviceIds(ids) || ids.empty()) return;
    QStringList texts;
    for (int64_t id : ids) texts << QString::number(id);
    cond.deviceIds = (QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')')).toStdString();
}

}  // namespace Alertdeck
