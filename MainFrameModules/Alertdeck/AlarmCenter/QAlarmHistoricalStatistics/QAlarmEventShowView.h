// The statistics area of the alarm centre (today's counts per type and the
// seven-day trend). This build shows the area's title only.
#pragma once

#include <QWidget>

namespace Alertdeck {

class QAlarmEventShowView : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmEventShowView(QWidget* parent = nullptr);
    ~QAlarmEventShowView() override;
};

}  // namespace Alertdeck
