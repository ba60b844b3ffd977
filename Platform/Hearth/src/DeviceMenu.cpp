#include "DeviceMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <vector>

#include "DeviceConfigPage.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/Sim.h"

namespace Hearth {

namespace {

// A menu per device: to show it in device configuration, and to take it off
// the network or back.
void AddDevicesOf(QSingleMainDlg* window, QMenu* deviceMenu, KWDXLogic::IDeviceManager* devices) {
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
        QAction* offline = one->addAction(QSingleMainDlg::tr("Take Offline"), window,
                                          [deviceId] { Quelt::Sim::SetDeviceOnline(deviceId, false); });
        offline->setObjectName(QStringLiteral("actTakeOffline%1").arg(deviceId));
        QAction* online = one->addAction(QSingleMainDlg::tr("Bring Online"), window,
                                         [deviceId] { Quelt::Sim::SetDeviceOnline(deviceId, true); });
        online->setObjectName(QStringLiteral("actBringOnline%1").arg(deviceId));
        // Only the change that applies is offered: the state is read as the
        // device's menu opens, so a device that went away or came back since
        // (a reboot, say) shows its present state.
        const auto offerTheChange = [deviceId, offline, online] {
            Quelt::Sim::DeviceEntry state;
            const bool known = Quelt::Sim::GetDeviceEntry(deviceId, state);
            offline->setEnabled(known && state.online);
            online->setEnabled(known && !state.online);
        };
        offerTheChange();
        QObject::connect(one, &QMenu::aboutToShow, one, offerTheChange);
    }
}

}  // namespace

// The devices' menus are made when "Devices" first opens: a big site has
// thousands of devices, and a menu each made at start would cost the
// client's start and memory whether anyone opens them or not.
void AddDeviceMenu(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices) {
    if (!window || !window->SimulationMenu() || !devices) return;
    QMenu* menu = window->SimulationMenu();
    menu->insertSeparator(menu->actions().value(0));
    QMenu* deviceMenu = new QMenu(QSingleMainDlg::tr("Devices"), menu);
    deviceMenu->setObjectName(QStringLiteral("menuDevices"));
    menu->insertMenu(menu->actions().value(0), deviceMenu);
    QObject::connect(deviceMenu, &QMenu::aboutToShow, deviceMenu, [window, deviceMenu, devices] {
        if (deviceMenu->isEmpty()) AddDevicesOf(window, deviceMenu, devices);
    });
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
