// A one-line title strip of the device-configuration module: the title on
// the left, empty stretchable space to its right.
#pragma once

#include <QString>
#include <QWidget>

namespace Rigwright {

namespace Ui {
class CDeviceTitle;
}

class CDeviceTitle : public QWidget {
    Q_OBJECT
public:
    explicit CDeviceTitle(QWidget* parent = nullptr);
    ~CDeviceTitle() override;

    // Shows the text as it is (neither translated nor elided).
    void SetTitle(QString strTitle);

private:
    Ui::CDeviceTitle* ui;
};

}  // namespace Rigwright
