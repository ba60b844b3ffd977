// The time page inside the main window, against the fixture site: Recorder-1
// is shown from the Simulation menu, its time page is opened, the zone and
// NTP are changed and saved, and the simulated device holds them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/Testing.h"
#include "HearthTestSupport.h"

namespace {

using HearthTest::MainWindow;
using HearthTest::WaitFor;

// The floating panel of the time page, once it is open.
QWidget* TimePanel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("Bellkit::CFloatDialog") && widget->isVisible() &&
            widget->findChild<QComboBox*>("cmbTimeZone") != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

TEST(TimePageInHearth, ZoneAndNtpSavedOnTheTimePageReachTheDevice) {
    HearthTest::AppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    qputenv("WDX_SIM_ALARMS", "0");
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QString shownName;
    bool loaded = false;
    bool closed = false;
    QStringList notifications;
    bool stateRead = false;
    Quelt::Testing::DeviceStateView state;
    QTimer::singleShot(0, [&] {
        QSingleMainDlg* window = MainWindow();
        ASSERT_NE(window, nullptr);
        QWidget* header = HearthTest::ShowDevice(window, 1, "Recorder-1", notifications);
        if (header == nullptr) {
            window->close();
            return;
        }
        shownName = header->findChild<QLabel*>("m_pDevName")->text();

        QTimer::singleShot(0, [&] {
            QWidget* panel = TimePanel();
            if (panel == nullptr) return;
            auto* save = panel->findChild<QPushButton*>("btnOK");
            loaded = WaitFor([&] { return save->isEnabled(); });
            panel->findChild<QComboBox*>("cmbTimeZone")->setCurrentIndex(45);  // Amsterdam, code 1
            panel->findChild<QCheckBox*>("chkNTPEnable")->setChecked(true);
            panel->findChild<QLineEdit*>("lineNTPServer")->setText("127.0.0.5");
            panel->findChild<QLineEdit*>("lineNTPPort")->setText("1234");
            save->click();
            closed = WaitFor([&] { return !panel->isVisible(); });
            // Never hang: a panel still open is closed.
            if (!closed) QMetaObject::invokeMethod(panel, "reject");
        });
        header->findChild<QPushButton*>("btnTimeSetup")->click();  // returns when the panel closed
        stateRead = Quelt::Testing::DeviceState(1, state);
        window->close();
    });
    EXPECT_EQ(hearth->Run("Wardex-Lite"), 0);
    EXPECT_EQ(shownName, "Recorder-1");
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(notifications.contains("Save data&time info successful!"))
        << notifications.join("|").toStdString();
    ASSERT_TRUE(stateRead);
    EXPECT_EQ(state.timeZone, 1);
    EXPECT_TRUE(state.ntpEnable);
    EXPECT_EQ(state.ntpPort, 1234);
    loader.unload();
}

}  // namespace

int main(int argc, char** argv) {
    // The page's clock and zone arithmetic go through the PC's local time.
    qputenv("TZ", "UTC");
    tzset();
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
