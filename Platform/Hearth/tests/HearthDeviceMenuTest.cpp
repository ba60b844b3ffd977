// The Simulation menu's device entries select the device on the
// device-configuration page with module message 112, and the host lends the
// platform stand-ins to the pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPluginLoader>
#include <QTimer>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "TestAppFolder.h"

namespace {

class MessageFilter : public QObject {
public:
    QList<QPair<qint64, qint64>> seen;  // code, value
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == ModuleMessageEvent::EventType) {
            const auto* msg = static_cast<ModuleMessageEvent*>(event);
            seen.append({msg->code, msg->arg1});
        }
        return QObject::eventFilter(watched, event);
    }
};

QSingleMainDlg* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = qobject_cast<QSingleMainDlg*>(w)) return dlg;
    return nullptr;
}

}  // namespace

TEST(HearthDeviceMenu, ChoosingADevicePostsMessage112ToTheDeviceConfigPage) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    qputenv("WDX_SIM_ALARMS", "0");
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    MessageFilter filter;
    bool pageShown = false;
    QTimer::singleShot(0, [&] {
        QSingleMainDlg* window = MainWindow();
        ASSERT_NE(window, nullptr);
        QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG);
        if (page) page->installEventFilter(&filter);
        auto* show = window->findChild<QAction*>("actShowDevice5");
        if (show) show->trigger();
        QCoreApplication::processEvents();
        pageShown = page && window->GetContainManager()->currentWidget() == page;
        window->close();
    });
    EXPECT_EQ(hearth->Run("Wardex-Lite"), 0);
    EXPECT_TRUE(pageShown);
    ASSERT_EQ(filter.seen.size(), 1);
    EXPECT_EQ(filter.seen[0].first, 112);
    EXPECT_EQ(filter.seen[0].second, 5);
    loader.unload();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The main window and its pages write settings, stores and folders into
    // the current folder: a temporary one with the plug-ins, skins and site.
    TestAppFolder folder;
    for (const char* entry : {"Solutions", "Skin", "Sim"}) folder.LinkFromAppDir(entry);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
