#include "DeviceConfig/DeviceLinkWeb.h"

#include "Controller/WDXMoudleManager.h"
#include "KWDXLogic/KWDXLogic.h"
#include "ui_DeviceLinkWeb.h"

namespace Rigwright {

DeviceLinkWeb::DeviceLinkWeb(QWidget* parent) : QWidget(parent), ui(new Ui::DeviceLinkWeb) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("DeviceLinkWeb"));
}

DeviceLinkWeb::~DeviceLinkWeb() { delete ui; }

void DeviceLinkWeb::OpenPagelet(int64_t iDevID) {
    QString address;
    if (KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager) {
        if (KWDXLogic::IDevice* device = devices->GetDevice(iDevID)) {
            address = QStringLiteral("%1:%2").arg(QString::fromUtf8(device->GetIP())).arg(device->GetPort());
            device->Release();
        }
    }
    ui->labPagelet->setText(
        tr("The web page of the device at %1 is not shown in this version of the client.").arg(address));
}

}  // namespace Rigwright
