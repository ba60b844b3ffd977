// The log search end to end inside the main-window plug-in, on a fixture
// site: a client search, a device search on Recorder-1 with a page turn, and
// an alarm search whose row's record link opens the replay, and the alarm log
// exported to a workbook that the main window announces.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPluginLoader>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QAbstractItemView>

#include <functional>

#include "Groundwork/QAlarmEventPlayer.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBDateTimeCalendar.h"
#include "Keystone/Testing.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/HostRun.h"

namespace {

QWidget* LogPage(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("QLogSearchMainDlg")) return w;
    return nullptr;
}

bool WaitFor(const std::function<bool()>& done) { return kbqttest::WaitFor(done, 5000); }

QTableView* ShownTable(QWidget* page) {
    for (QTableView* table : page->findChildren<QTableView*>())
        if (table->isVisibleTo(page)) return table;
    return nullptr;
}

QString Cell(QTableView* table, int row, int column) {
    return table->model()->index(row, column).data().toString();
}

using kbqttest::RunHost;
using QuarryPluginTest = kbqttest::HostPluginTest;

TEST_F(QuarryPluginTest, ClientDeviceAndAlarmSearchesWithAPageTurnAndALink) {
    QPluginLoader loader(m_hearthPath);
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QString clientEvent;
    int deviceRows = 0;
    QStringList secondPage;
    QString alarmType;
    QString replayed;
    const QString exported = m_folder.File("alarms.xlsx");
    QString notified;
    auto inside = [&](QWidget* window) {
        QWidget* page = LogPage(window);
        if (!page) {
            ADD_FAILURE() << "no log page";
            return;
        }
        // The log page is the main window's current tab.
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i) == page || tabs->widget(i)->isAncestorOf(page)) tabs->setCurrentIndex(i);
        if (!WaitFor([page] { return page->isVisible(); })) {
            ADD_FAILURE() << "the log page is not shown";
            return;
        }
        auto* search = page->findChild<QPushButton*>("m_pushBtnSearch");
        // Client: the main window logged the user in as it started.
        QTest::mouseClick(search, Qt::LeftButton);
        QTableView* client = ShownTable(page);
        if (client && client->model()->rowCount() > 0) clientEvent = Cell(client, 0, 3);

        // Device: the device logs, Recorder-1 in the tree, the last 23 hours.
        QTest::mouseClick(page->findChild<QPushButton*>("navItem1"), Qt::LeftButton);
        auto* tree = page->findChild<QAbstractItemView*>("treeView");
        const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                           "Recorder-1", 1, Qt::MatchRecursive);
        if (found.isEmpty()) {
            ADD_FAILURE() << "Recorder-1 not in the tree";
            return;
        }
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(found.first()).center());
        auto* range = page->findChild<KBGUI::KBDateTimeCalendar*>("dateTimesDev");
        const QDateTime now = QDateTime::currentDateTime();
        range->SetSelDate(now.addSecs(-23 * 3600), now);
        page->findChild<QComboBox*>("comboBox")->setCurrentIndex(0);  // 20 per page
        QTest::mouseClick(search, Qt::LeftButton);
        if (!WaitFor([&] { return search->isEnabled(); })) {
            ADD_FAILURE() << "the device search did not end";
            return;
        }
        QTableView* device = ShownTable(page);

        deviceRows = device ? device->model()->rowCount() : 0;
        QTest::mouseClick(page->findChild<QPushButton*>("btnNext"), Qt::LeftButton);
        for (int row = 0; device && row < device->model()->rowCount(); ++row)
            secondPage << Cell(device, row, 0);

        // Alarm: an input of Recorder-1 raises an alarm; the alarm log of every
        // device finds it, and its record link opens the replay.
        Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
        if (!Groundwork::Testing::WaitForAlarmEvents()) {
            ADD_FAILURE() << "the alarm was not stored";
            return;
        }
        QTest::mouseClick(page->findChild<QPushButton*>("navItem0"), Qt::LeftButton);
        page->findChild<QComboBox*>("m_cmLogType")->setCurrentIndex(2);
        QWidget* devices = page->findChild<QWidget*>("comboClientDevName");
        QMetaObject::invokeMethod(devices, "OnChecked", Q_ARG(int, 0), Q_ARG(bool, true));
        QTest::mouseClick(search, Qt::LeftButton);
        QTableView* alarms = ShownTable(page);
        if (!alarms || alarms->model()->rowCount() == 0) {
            ADD_FAILURE() << "no alarm row";
            return;
        }
        alarmType = Cell(alarms, 0, 2);
        auto* record =
            alarms->indexWidget(alarms->model()->index(0, 7))->findChild<QPushButton*>("btnRecord");
        kbqttest::WhenShown(
            [] { return qobject_cast<QAlarmEventPlayer*>(QApplication::activeModalWidget()); },
            [&replayed](QAlarmEventPlayer* player) {
                replayed = player->ShownText();
                player->reject();
            });
        record->click();

        // Export: the save dialog takes a workbook name; the main window
        // shows the file notification.
        kbqttest::AnswerNextFileDialog(exported);
        page->findChild<QPushButton*>("m_pushBtnExport")->click();
        auto* strip = window->findChild<QLabel*>("NotificationStrip");
        WaitFor([&] { return strip && strip->text().startsWith(QStringLiteral("Export")); });
        if (strip) notified = strip->text();
    };
    const int code = RunHost(hearth, [&inside](QWidget* window) {
        inside(window);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(clientEvent, QStringLiteral("User Login"));
    EXPECT_EQ(deviceRows, 20);
    ASSERT_FALSE(secondPage.isEmpty());
    EXPECT_EQ(secondPage.first(), QStringLiteral("21"));
    EXPECT_EQ(alarmType, QStringLiteral("External Alarm"));
    EXPECT_EQ(replayed, QStringLiteral("No record"));
    EXPECT_EQ(notified, QStringLiteral("Export successfully!: ") + exported);
    EXPECT_TRUE(QFile::exists(exported));
    loader.unload();
}

}  // namespace
