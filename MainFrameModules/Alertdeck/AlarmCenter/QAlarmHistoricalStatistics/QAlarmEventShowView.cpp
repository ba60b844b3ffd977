#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView.h"

#include "AlarmCenter/AreaTitle.h"

namespace Alertdeck {

QAlarmEventShowView::QAlarmEventShowView(QWidget* parent) : QWidget(parent) {
    ShowAreaTitle(this, QStringLiteral("QAlarmEventShowView"), tr("Alarm Statistics"));
}

QAlarmEventShowView::~QAlarmEventShowView() = default;

}  // namespace Alertdeck
