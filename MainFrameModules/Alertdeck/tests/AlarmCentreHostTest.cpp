// The alarm-centre plug-in as the host drives it. End to end: the main
// window stand-in runs the client with the alarm centre over a fixture site
// (generator off); an alarm raised through the platform SDK reaches the
// real-time list at the next paging tick and is counted, and the sqlite3 tool
// finds its row, whose id is the event's id, in UserData/Alarm.db.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPluginLoader>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

#include "AlertdeckFixture.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBSkin.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "Keystone/Testing.h"

namespace {

QSingleMainDlg* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = qobject_cast<QSingleMainDlg*>(w)) return dlg;
    return nullptr;
}

// Calls step every 50 ms, at most limit times, until it answers true.
void Repeat(int limit, const std::function<bool()>& step) {
    auto* timer = new QTimer;
    auto count = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, count, limit, step] {
        if (step() || ++*count >= limit) timer->deleteLater();
    });
    timer->start(50);
}

using Counts = QMap<int, QPair<int, int>>;

TEST(AlarmCentreHost, ARaisedAlarmIsListedCountedAndStored) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(AlertdeckTest::CopySkinTree());
    const QString app = QString::fromLocal8Bit(qgetenv("KB_APP_DIR"));
    ASSERT_TRUE(QFile::link(app + "/Solutions", "Solutions"));
    QPluginLoader loader(app + "/Solutions/libHearth.so");
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    int items = 0, eventId = 0, type = 0;
    Counts counted;
    bool published = false;
    QTimer::singleShot(0, [&] {
        QSingleMainDlg* window = MainWindow();
        QWidget* page = nullptr;
        if (!window || window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCENTER, &page,
                                                             QString(), false) != 0) {
            ADD_FAILURE() << "no alarm centre page";
            QCoreApplication::quit();
            return;
        }
        QObject* list = page->findChild<QObject*>("wgtAlarmList");
        auto* view = page->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
        if (!list || !view) {
            ADD_FAILURE() << "no list";
            window->close();
            return;
        }
        // The counts the list publishes: the statistics view's feed.
        auto* spy =
            new QSignalSpy(list, SIGNAL(SignalAlarmNumberChanged(QMap<int, QPair<int, int>>, bool, bool)));
        Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
        Repeat(200, [&, window, view, spy] {
            items = view->GetGraphicsItems().size();
            if (items == 0) return false;
            const auto info =
                view->GetVariantItem(view->GetGraphicsItems().first()).value<AlarmEventHandleInfo>();
            eventId = info.event.eventId;
            type = info.event.typeInfo.alarmType;
            if (!spy->isEmpty()) {
                published = true;
                counted = spy->last().at(0).value<Counts>();
            }
            delete spy;
            window->close();
            return true;
        });
    });
    EXPECT_EQ(hearth->Run("Wardex-Lite"), 0);
    loader.unload();

    ASSERT_EQ(items, 1);
    EXPECT_EQ(type, 2);
    EXPECT_TRUE(published);
    EXPECT_EQ(counted.value(2), qMakePair(1, 0));
    QProcess sqlite;
    sqlite.start("sqlite3",
                 {"UserData/Alarm.db", "SELECT id, alarm_type, source_id, deal_state FROM events;"});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(),
              QString("%1|2|1$3$0$1101|16").arg(eventId));
}

// The module widget makes its page once, on demand, and never deletes it;
// the menu icon's pictures follow the skin in effect.
TEST(AlarmCentreModule, ThePageIsMadeOnceOnDemandAndTheMenuIconFollowsTheSkin) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(AlertdeckTest::CopySkinTree());
    QPluginLoader loader(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions/libAlertdeck.so");
    auto* root = qobject_cast<KBPluginAPI::IClientUIPluginAPI*>(loader.instance());
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    root->InitUI();
    KBPluginAPI::IAbstractWidget* widget = root->GetAbstractUI()->CreateAbstractWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->OnMsg(1, QVariant(), QVariant()));
    QPointer<QWidget> page = widget->GetWidget();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(widget->GetWidget(), page.data());
    EXPECT_TRUE(widget->OnMsg(1, QVariant(), QVariant()));
    EXPECT_EQ(page->objectName(), "QAlarmEventMainWnd");
    // The page was set up (InitLogic) once: one device tree.
    EXPECT_EQ(page->findChildren<QWidget*>("QAlarmEventSearchTree").size(), 1);
    EXPECT_FALSE(widget->GetValue(7).isValid());

    for (const QString skin : {"White", "DustyBlue"}) {
        KBGUI::SetSkinVersion(skin);
        const QIcon icon = widget->GetMenuIcon();
        const QString folderOfSkin = "Skin/" + skin + "/Alertdeck/";
        const std::pair<QIcon::Mode, const char*> pictures[] = {{QIcon::Normal, "tab-eventreal-n.png"},
                                                                {QIcon::Selected, "tab-eventreal-h.png"},
                                                                {QIcon::Active, "tab-eventreal-p.png"}};
        for (const auto& picture : pictures) {
            const QImage expected =
                QPixmap(folderOfSkin + picture.second).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(
                icon.pixmap(expected.size(), picture.first).toImage().convertToFormat(QImage::Format_ARGB32),
                expected)
                << skin.toStdString() << " " << picture.second;
        }
    }

    delete page.data();
    EXPECT_FALSE(widget->OnMsg(1, QVariant(), QVariant()));
    page = widget->GetWidget();
    EXPECT_FALSE(page.isNull());
    root->UninitUI();
    EXPECT_FALSE(page.isNull()) << "the page is its host's";
    delete page.data();
    delete dynamic_cast<QObject*>(root);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
