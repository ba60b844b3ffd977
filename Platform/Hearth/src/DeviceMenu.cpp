#include "DeviceMenu.h"

#include <QMenu>

#include <algorithm>
#include <vector>

#include "DeviceConfigPage.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/Sim.h"

namespace Hearth {

void AddDeviceMenu(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices) {
    if (!window || !window->SimulationMenu() || !devices) return;
    QMenu* menu = window->SimulationMenu();
    menu->insertSeparator(menu->actions().value(0));
    QMenu* deviceMenu = new QMenu(QSingleMainDlg::tr("Devices"), menu);
    deviceMenu->setObjectName(QStringLiteral("menuDevices"));
    menu->insertMenu(menu->actions().value(0), deviceMenu);
    std::vector<int64_t> ids;
    devices->GetAllDeviceId(ids);
    std::sort(ids.begin(), ids.end());
    for (int64_t id : ids) {
        KWDXLogic::IDevice* device = devices->GetDevice(id);
        if (!device) continue;
        QMenu* one = deviceMenu->addMenu(QString::fromUtf8(device->GetName()));
        device->Release();
        const qint64 deviceId = id;
        one->addAction(QSingleMainDlg::tr("Show in Device Config"), window,
                       [window, deviceId] { ShowDeviceInDeviceConfig(window, deviceId); })
            ->setObjectName(QStringLiteral("actShowDevice%1").arg(deviceId));
        one->addAction(QSingleMainDlg::tr("Take Offline"), window,
                       [deviceId] { Quelt::Sim::SetDeviceOnline(deviceId, false); });
        one->addAction(QSingleMainDlg::tr("Bring Online"), window,
                       [deviceId] { Quelt::Sim::SetDeviceOnline(deviceId, true); });
    }
}

void AddAlarmMenu(QSingleMainDlg* window) {
    if (!window || !window->SimulationMenu()) return;
    QMenu* menu = window->SimulationMenu();
    QMenu* alarmMenu = new QMenu(QSingleMainDlg::tr("Alarms"), menu);
    alarmMenu->setObjectName(QStringLiteral("menuAlarms"));
    menu->insertMenu(menu->actions().value(0), alarmMenu);
    alarmMenu
        ->addAction(QSingleMainDlg::tr("Raise an Alarm Now"), window,
                    [] { Quelt::Sim::FireGeneratedAlarm(); })
        ->setObjectName(QStringLiteral("actRaiseAlarm"));
    QAction* generator = alarmMenu->addAction(QSingleMainDlg::tr("Alarm Generator"));
    generator->setObjectName(QStringLiteral("actAlarmGenerator"));
    generator->setCheckable(true);
    generator->setChecked(Quelt::Sim::IsAlarmGeneratorOn());
    QObject::connect(generator, &QAction::toggled, window,
                     [](bool on) { Quelt::Sim::SetAlarmGenerator(on); });
}

}  // namespace Hearth
