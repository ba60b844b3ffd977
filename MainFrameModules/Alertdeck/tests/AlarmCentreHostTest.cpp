// End to end: the main window stand-in runs the client with the alarm centre
// over a fixture site (generator off); an alarm raised through the platform
// SDK reaches the real-time list at the next paging tick and is counted, and
// the sqlite3 tool finds its row, whose id is the event's id, in
// UserData/Alarm.db.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPluginLoader>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

#include "AlertdeckFixture.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
