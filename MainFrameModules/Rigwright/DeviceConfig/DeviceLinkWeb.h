// The device's own web page, shown on the device-configuration page for
// devices without built-in pages. Until the web helper is built in, the page
// only names the device whose web page would show here.
#pragma once

#include <QWidget>

#include <cstdint>

namespace Rigwright {

namespace Ui {
class DeviceLinkWeb;
}

class DeviceLinkWeb : public QWidget {
    Q_OBJECT

public:
    explicit DeviceLinkWeb(QWidget* parent = nullptr);
    ~DeviceLinkWeb() override;

    // Opens the web page of the device.
    void OpenPagelet(int64_t iDevID);

signals:
    // The web page closed; the next click on its device opens it again.
    void SignalCloseDeviceLinkWeb();

private:
    Ui::DeviceLinkWeb* ui;
};

}  // namespace Rigwright
