// The device-configuration plug-in inside the main window: the main window's
// message 112 selects Controller-1, and a reboot of it shows the waiting
// overlay, reports success, and the device goes offline and comes back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPluginLoader>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <vector>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "HearthTestSupport.h"
#include "kbtest/Wait.h"

namespace {

// The online changes the device manager reports, as (device, online).
class PresenceProbe : public KWDXLogic::IKWDXLogicObserver {
public:
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent*) const override { return 0; }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) {
            changes.Add({event->deviceId, event->online != 0});
        }
        return 0;
    }
    mutable kbtest::EventLog<std::pair<int64_t, bool>> changes;
};

using HearthTest::MainWindow;
using HearthTest::WaitFor;

TEST(RigwrightInHearth, Message112SelectsTheDeviceAndARebootRunsToTheDeviceComingBack) {
    HearthTest::AppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    qputenv("WDX_SIM_ALARMS", "0");
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    PresenceProbe presence;
    KWDXLogic::GetDeviceManager()->AddObserver(&presence);
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QString shownName;
    bool overlayShown = false;
    bool overlayGone = false;
    bool operationsBack = false;
    QStringList notifications;
    QTimer::singleShot(0, [&] {
        QSingleMainDlg* window = MainWindow();
        ASSERT_NE(window, nullptr);
        // The Simulation menu's entry posts message 112 with the device id.
        QWidget* header = HearthTest::ShowDevice(window, 5, "Controller-1", notifications);
        if (header == nullptr) {
            window->close();
            return;
        }
        shownName = header->findChild<QLabel*>("m_pDevName")->text();

        // The header's own overlay is its first; its pages add theirs.
        QDialog* overlay = nullptr;
        for (QDialog* dialog : header->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (overlay == nullptr &&
                QByteArray(dialog->metaObject()->className()) == "WaitingWidget_DevCfgCtrl") {
                overlay = dialog;
            }
        }
        KBGUI::Testing::QueueMessageBoxAnswers({0x400});
        header->findChild<QPushButton*>("btnRestart")->click();
        overlayShown = overlay != nullptr && overlay->isVisible();
        overlayGone = WaitFor([&] { return !overlay->isVisible(); }, 5000);
        const bool backOnline = WaitFor(
            [&] { return presence.changes.CountIf([](const auto& c) { return c.first == 5; }) >= 2; }, 10000);
        QWidget* system = header->findChild<QWidget*>("wgtSystem");
        operationsBack = backOnline && WaitFor([&] { return !system->isHidden(); }, 5000);
        window->close();
    });
    EXPECT_EQ(hearth->Run("Wardex-Lite"), 0);
    KWDXLogic::GetDeviceManager()->RemoveObserver(&presence);
    EXPECT_EQ(shownName, "Controller-1");
    EXPECT_TRUE(overlayShown);
    EXPECT_TRUE(overlayGone);
    EXPECT_TRUE(notifications.contains("Reboot device successful!")) << notifications.join("|").toStdString();
    std::vector<std::pair<int64_t, bool>> ofDevice5;
    for (const auto& change : presence.changes.All()) {
        if (change.first == 5) ofDevice5.push_back(change);
    }
    const std::vector<std::pair<int64_t, bool>> expected = {{5, false}, {5, true}};
    EXPECT_EQ(ofDevice5, expected);
    EXPECT_TRUE(operationsBack);
    loader.unload();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
