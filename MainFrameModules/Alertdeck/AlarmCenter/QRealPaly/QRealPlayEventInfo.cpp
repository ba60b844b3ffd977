#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"

#include "AlarmCenter/AreaTitle.h"

namespace Alertdeck {

QRealPlayEventInfo::QRealPlayEventInfo(QWidget* parent) : QWidget(parent) {
    ShowAreaTitle(this, QStringLiteral("QRealPlayEventInfo"), tr("Alarm Linked Video"));
}

QRealPlayEventInfo::~QRealPlayEventInfo() = default;

}  // namespace Alertdeck
