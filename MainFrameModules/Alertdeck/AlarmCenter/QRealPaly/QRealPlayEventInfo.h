// The alarm-linked live view of the alarm centre. This build shows the
// area's title only.
#pragma once

#include <QWidget>

namespace Alertdeck {

class QRealPlayEventInfo : public QWidget {
    Q_OBJECT
public:
    explicit QRealPlayEventInfo(QWidget* parent = nullptr);
    ~QRealPlayEventInfo() override;
};

}  // namespace Alertdeck
