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
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"

namespace {

// The online changes the device manager reports.
class PresenceProbe : public KWDXLogic::IKWDXLogicObserver {
public:
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent*) const override { return 0; }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_changes.push_back({event->deviceId, event->online != 0});
        }
        return 0;
    }
    std::vector<std::pair<int64_t, bool>> Changes(int64_t deviceId) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::pair<int64_t, bool>> of;
        for (const auto& change : m_changes) {
            if (change.first == deviceId) of.push_back(change);
        }
        return of;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::pair<int64_t, bool>> m_changes;
};

QSingleMainDlg* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QSingleMainDlg*>(widget)) return window;
    }
    return nullptr;
}

TEST(RigwrightInHearth, Message112SelectsTheDeviceAndARebootRunsToTheDeviceComingBack) {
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
        QObject::connect(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                         &KBGUI::KBMessageNotify::SignalNotification, window,
                         [&](int, const QString&, const QString& text) { notifications << text; });
        QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG);
        QWidget* header = page != nullptr ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
        if (header == nullptr) {
            window->close();
            return;
        }
        // The Simulation menu's entry posts message 112 with the device id.
        window->findChild<QAction*>("actShowDevice5")->trigger();
        if (QTest::qWaitFor(
                [&] { return header->findChild<QLabel*>("m_pDevName")->text() == "Controller-1"; })) {
            shownName = header->findChild<QLabel*>("m_pDevName")->text();
        }

        QDialog* overlay = nullptr;
        for (QDialog* dialog : header->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (QByteArray(dialog->metaObject()->className()) == "WaitingWidget_DevCfgCtrl") overlay = dialog;
        }
        KBGUI::Testing::QueueMessageBoxAnswers({0x400});
        header->findChild<QPushButton*>("btnRestart")->click();
        overlayShown = overlay != nullptr && overlay->isVisible();
        overlayGone = QTest::qWaitFor([&] { return !overlay->isVisible(); }, 5000);
        const bool backOnline = QTest::qWaitFor([&] { return presence.Changes(5).size() >= 2; }, 10000);
        QWidget* system = header->findChild<QWidget*>("wgtSystem");
        operationsBack = backOnline && QTest::qWaitFor([&] { return !system->isHidden(); }, 5000);
        window->close();
    });
    EXPECT_EQ(hearth->Run("Wardex-Lite"), 0);
    KWDXLogic::GetDeviceManager()->RemoveObserver(&presence);
    EXPECT_EQ(shownName, "Controller-1");
    EXPECT_TRUE(overlayShown);
    EXPECT_TRUE(overlayGone);
    EXPECT_TRUE(notifications.contains("Reboot device successful!")) << notifications.join("|").toStdString();
    const std::vector<std::pair<int64_t, bool>> expected = {{5, false}, {5, true}};
    EXPECT_EQ(presence.Changes(5), expected);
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
