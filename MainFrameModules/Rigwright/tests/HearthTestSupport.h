// What the tests of the plug-in inside the main window share: a temporary
// application folder, the fixture site and the plug-in loaded, bounded waits that turn the event loop, the
// main window, and a device shown from the Simulation menu with the notifications the main window raises.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPluginLoader>
#include <QStringList>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <string>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/Testing.h"
#include "kbqttest/HostRun.h"
#include "kbtest/QtWait.h"

namespace HearthTest {

using AppFolder = kbqttest::HostAppFolder;

inline bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
    return kbtest::WaitTurningEventLoop(condition, ms);
}

inline std::string FixtureSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

// The fixture site loaded with its alarm generator off, and the main
// window's plug-in loaded by loader into hearth. Skips the case without the
// device-configuration plug-in and fails it when either does not load; in
// both hearth stays null. Call it under ASSERT_NO_FATAL_FAILURE and return
// when the case is skipped.
inline void LoadOnFixtureSite(QPluginLoader& loader, KBPluginAPI::IWidget*& hearth) {
    hearth = nullptr;
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    qputenv("WDX_SIM_ALARMS", "0");
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(FixtureSite()));
    loader.setFileName(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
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
