/*
 * Puts the device and alarm entries at the top of the window's Simulation menu, above what it
 * already holds. Each function inserts before the menu's current first action, so the one called
 * later ends up higher. Without a window or that menu, neither adds anything.
 */
#include "DeviceMenu.h"

#include <QAction>
#include <QMenu>

#include "DeviceChooser.h"
#include "Hearth/QSingleMainDlg.h"
#include "Keystone/Sim.h"

namespace Hearth {

// The devices are listed when the chooser first opens, and a big site's
// tens of thousands are rows of one list, not a menu each.
void AddDeviceMenu(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices) {
    if (!window || !window->SimulationMenu() || !devices) return;
    QMenu* menu = window->SimulationMenu();
    // On an empty menu value(0) is null, and Qt then appends. Otherwise the separator becomes the
    // first action, and the entry inserted next lands above it.
    menu->insertSeparator(menu->actions().value(0));
    auto* open = new QAction(QSingleMainDlg::tr("Devices..."), menu);
    open->setObjectName(QStringLiteral("actDeviceChooser"));
    menu->insertAction(menu->actions().value(0), open);
    QObject::connect(open, &QAction::triggered, window, [window, devices] {
        // Looked up at each trigger, not held in a pointer, so a chooser deleted meanwhile is made
        // anew.
        auto* chooser = window->findChild<DeviceChooser*>(QString(), Qt::FindDirectChildrenOnly);
        if (chooser == nullptr) chooser = new DeviceChooser(window, devices);
        chooser->show();
        chooser->raise();
        chooser->activateWindow();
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
    // Set before toggled is connected, so showing the generator's present state does not call
    // SetAlarmGenerator.
    generator->setChecked(Quelt::Sim::IsAlarmGeneratorOn());
    QObject::connect(generator, &QAction::toggled, window,
                     [](bool on) { Quelt::Sim::SetAlarmGenerator(on); });
}

}  // namespace Hearth
