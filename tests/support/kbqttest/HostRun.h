// Tests of the plug-ins inside the main-window plug-in ("the host"): a fresh
// application folder that borrows the built plug-ins, skins and site; the
// host's run with a test body inside it; a top-level window by class; a step
// repeated on a timer.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

#include "KBPluginAPI/KBPluginAPI.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/TestAppFolder.h"

class QWidget;

namespace kbqttest {

QWidget* TopLevel(const char* className);

// Runs the event loop until done() holds or ms have passed; done()'s last
// answer.
bool WaitFor(const std::function<bool()>& done, int ms);

// Opens the main window's Simulation > Devices... chooser as a user does;
// the chooser, or null.
QWidget* OpenDeviceChooser(QWidget* window);
// The chooser's devices as it lists them: (id, name); the chooser closes
// after.
QList<QPair<qint64, QString>> ChooserDevices(QWidget* window);
// Chooses the device in the chooser, clicks its "Show in Device Config" and
// closes it; false when there is no chooser or it does not list the device.
bool ShowDeviceFromChooser(QWidget* window, qint64 deviceId);

// Calls step every 50 ms, at most limit times, until it answers true.
void Repeat(int limit, const std::function<bool()>& step);

// The host plug-in of the application folder named by KB_APP_DIR, loaded;
// null, with the loader's words in error, when it cannot be.
KBPluginAPI::IWidget* LoadHost(QString* error);

// Runs the host's main window; once its event loop runs, `inside` gets the
// window and must end the run. Without a window the case fails and the run
// ends. The run's exit code.
int RunHost(KBPluginAPI::IWidget* host, std::function<void(QWidget*)> inside);

// The same with the window as its own class (the host's QSingleMainDlg).
template <class Window>
int RunHostWith(KBPluginAPI::IWidget* host, std::function<void(Window*)> inside) {
    return RunHost(host, [inside](QWidget* window) { inside(qobject_cast<Window*>(window)); });
}

// A temporary application folder, made current, with the build's programs,
// plug-ins, skins and simulated site linked in (TestAppFolder::BuiltParts):
// the host and its pages write settings, stores, the operation log and
// folders into the current folder.
class HostAppFolder : public TestAppFolder {
public:
    HostAppFolder();
};

// Main hooks that keep the whole program, to its last exit handler, in a
// HostAppFolder of its own. kb_add_test's APP_FOLDER adds them to a program.
MainHooks InHostAppFolder();

// A case with the host plug-in's file from a fresh application folder that
// borrows the built plug-ins and skins; it fails on a message box that no one
// planned an answer for.
class HostPluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TestAppFolder m_folder;
    QString m_hearthPath;
};

}  // namespace kbqttest
