// What the tests of the plug-in inside the main window share: a temporary
// application folder, bounded waits that turn the event loop, the main
// window, and a device shown from the Simulation menu with the notifications
// the main window raises.
#pragma once

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QThread>

#include <functional>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "kbqttest/HostRun.h"
#include "kbtest/QtWait.h"

namespace HearthTest {

using AppFolder = kbqttest::HostAppFolder;

inline bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
    return kbtest::WaitTurningEventLoop(condition, ms);
}

// Collects the window's notification texts from now on, then posts the
// Simulation menu's message for the device and waits until the header shows
// the name. The header, or null when the device-configuration page is
// missing or the device did not show.
inline QWidget* ShowDevice(QSingleMainDlg* window, int device, const QString& name,
                           QStringList& notifications) {
    QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                     &KBGUI::KBMessageNotify::SignalNotification, window,
                     [&notifications](int, const QString&, const QString& text) { notifications << text; });
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG);
    QWidget* header = page != nullptr ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
    if (header == nullptr) {
        return nullptr;
    }
    if (!kbqttest::ShowDeviceFromChooser(window, device)) return nullptr;
    auto* shown = header->findChild<QLabel*>("m_pDevName");
    return WaitFor([&] { return shown->text() == name; }) ? header : nullptr;
}

}  // namespace HearthTest
