// Every page of every plug-in as a person opens it in the main window at its
// default size, in each shipped skin, on a site that had alarms on the days
// before. First the pages that show what the site reports, once it has raised
// alarms of several kinds and one is handled: the alarm centre's list and
// statistics (with the trend of the days before), the scheme editor before
// and with a source picked (each category's list and linkage tab) and what a
// choice opens in its tabs (an output, a bound channel, a door, a period),
// and the log search's logs with the alarm log searched; then the module
// tabs and the pages inside them, each device of the site on the
// device-configuration page with the operation panels it offers, the
// settings dialog and the alarm handling dialog. Each page is read as shown,
// scrolled through, with the list of each of its combo boxes dropped down,
// with each of its switches and check boxes turned and with each choice of
// its combo boxes made. Readability::Sweep names each text that is cut or
// too faint.
//
// The pages read the local date (today's alarms and counts, the trend of the
// days before, the real-time list that empties when the day turns): the run
// takes place in a zone where it is midday, so that it reads the same pages
// whenever it runs, however long a busy machine takes over it; the test
// checks the local hour it runs at.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBSimpleTextItem.h"
#include "KBGui/KBSwitchButton.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/AlarmRecords.h"
#include "Keystone/Testing.h"
#include "PageTours.h"
#include "Readability.h"
#include "kbqttest/HostRun.h"
#include "kbtest/QtWait.h"
#include "kbtest/ZoneGuard.h"

namespace {

using namespace Tours;

// With KB_READABLE_SHOTS set to a folder (under a real display such as
// Xvfb), the screen as a person sees it on the named pages is saved there.
QString g_skin;
void Shot(const QString& name) {
    const QString folder = qEnvironmentVariable("KB_READABLE_SHOTS");
    if (folder.isEmpty() || QGuiApplication::primaryScreen() == nullptr) return;
    const QString file = QStringLiteral("%1/read-%2-%3.png").arg(folder, name, g_skin);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
}

class PageTour {
public:
    explicit PageTour(Readability::Sweep& sweep) : m_sweep(sweep) {}

    // The page as shown, each stretch of its scroll areas, the lists of its
    // combo boxes, what each of its switches and choices opens, then each
    // page of the stacks and tab widgets inside it.
    // The texts of a window as shown, and nothing turned or chosen in it.
    void Check(const QString& name, QWidget* window) { m_sweep.Check(name, window); }

    void Page(const QString& name, QWidget* page) {
        Settle();
        m_sweep.Check(name, page);
        ScrollThrough(name, page);
        DropDown(name, page);
        TurnSwitches(name, page);
        ChooseEach(name, page);
        for (QStackedWidget* stack : OuterStacks(page)) {
            auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
            const int current = stack->currentIndex();
            for (int i = 0; i < stack->count(); ++i) {
                const QString sub = tabs ? tabs->tabText(i) : stack->widget(i)->objectName();
                if (tabs) {
                    tabs->setCurrentIndex(i);
                } else {
                    stack->setCurrentIndex(i);
                }
                Page(name + QStringLiteral(" / ") + (sub.isEmpty() ? QString::number(i) : sub),
                     stack->widget(i));
            }
            if (tabs) {
                tabs->setCurrentIndex(current);
            } else {
                stack->setCurrentIndex(current);
            }
        }
    }

private:
    // The widgets of the page a person sees and can use.
    static QSet<QWidget*> Usable(QWidget* page) {
        QSet<QWidget*> usable;
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->isEnabled()) usable.insert(widget);
        }
        return usable;
    }

    // Each switch and check box of the page turned over as a click turns it,
    // once: what that shows or enables is read (a panel, the fields of an
    // option), then the switch is turned back.
    void TurnSwitches(const QString& name, QWidget* page) {
        // (A turn may rebuild part of the page: the switches are followed.)
        QList<QPointer<QWidget>> switches;
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (qobject_cast<KBGUI::KBSwitchButton*>(widget) || qobject_cast<QCheckBox*>(widget))
                switches << widget;
        }
        for (const QPointer<QWidget>& turned : switches) {
            if (turned.isNull() || !turned->isVisible() || !turned->isEnabled() ||
                turned->window() != page->window() || m_turned.contains(turned.data()))
                continue;
            m_turned.insert(turned.data());
            const QSet<QWidget*> before = Usable(page);
            const auto turn = [&turned] {
                if (auto* box = qobject_cast<QCheckBox*>(turned.data())) {
                    box->click();
                } else {
                    QTest::mouseClick(turned.data(), Qt::LeftButton);
                }
                Settle();
            };
            turn();
            if (turned.isNull()) continue;
            if (Usable(page) != before) {
                const QString sub =
                    name + QStringLiteral(" / ") + turned->objectName() + QStringLiteral(" turned");
                m_sweep.Check(sub, page);
                ScrollThrough(sub, page);
                DropDown(sub, page);
            }
            if (!turned.isNull() && turned->isVisible() && turned->isEnabled()) turn();
        }
    }

    // Each choice of each combo box of the page, once: what a choice shows
    // or enables is read, then the first choice is made again.
    void ChooseEach(const QString& name, QWidget* page) {
        QList<QPointer<QComboBox>> combos;
        for (QComboBox* combo : page->findChildren<QComboBox*>()) combos << combo;
        for (const QPointer<QComboBox>& combo : combos) {
            if (combo.isNull() || !combo->isVisible() || !combo->isEnabled() ||
                combo->window() != page->window() || m_chosen.contains(combo.data()))
                continue;
            m_chosen.insert(combo.data());
            const int first = combo->currentIndex();
            const QSet<QWidget*> before = Usable(page);
            for (int choice = 0; choice < combo->count() && !combo.isNull(); ++choice) {
                if (choice == first) continue;
                combo->setCurrentIndex(choice);
                Settle();
                if (combo.isNull() || Usable(page) == before) continue;
                const QString sub = name + QStringLiteral(" / ") + combo->objectName() +
                                    QStringLiteral(": ") + combo->itemText(choice);
                m_sweep.Check(sub, page);
                ScrollThrough(sub, page);
                DropDown(sub, page);
            }
            if (!combo.isNull()) combo->setCurrentIndex(first);
            Settle();
        }
    }

    // Each combo box's drop-down list as it opens, the same list once.
    void DropDown(const QString& name, QWidget* page) {
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || combo->window() != page->window()) continue;
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            const QString key = QString::number(quintptr(combo), 16) + items.join(QLatin1Char('\n'));
            if (m_opened.contains(key)) continue;
            m_opened.insert(key);
            combo->showPopup();
            Settle();
            QWidget* list = QApplication::activePopupWidget();
            if (list != nullptr && list->isVisible()) {
                m_sweep.Check(name + QStringLiteral(" / list of ") + combo->objectName(), list);
            }
            combo->hidePopup();
            if (list != nullptr && list->isVisible()) list->hide();
            Settle();
        }
    }

    // Each stretch of the page's scroll areas and event lists, as scrolled in.
    void ScrollThrough(const QString& name, QWidget* page) {
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
            auto* scroll = qobject_cast<QScrollArea*>(area);
            QWidget* inside = scroll ? scroll->widget() : area;
            if (!scroll && !qobject_cast<QGraphicsView*>(area)) continue;
            QScrollBar* bar = area->verticalScrollBar();
            if (!area->isVisible() || inside == nullptr || bar->maximum() == 0) continue;
            while (bar->value() < bar->maximum()) {
                bar->setValue(bar->value() + bar->pageStep());
                Settle();
                m_sweep.Check(name, scroll ? inside : page);
            }
            bar->setValue(0);
        }
    }

    // The visible stacks of the page that no other stack below the page holds.
    static QList<QStackedWidget*> OuterStacks(QWidget* page) {
        QList<QStackedWidget*> outer;
        for (QStackedWidget* stack : page->findChildren<QStackedWidget*>()) {
            if (!stack->isVisible()) continue;
            bool nested = false;
            for (QWidget* up = stack->parentWidget(); up && up != page; up = up->parentWidget()) {
                nested = nested || qobject_cast<QStackedWidget*>(up) != nullptr;
            }
            if (!nested) outer << stack;
        }
        return outer;
    }

    Readability::Sweep& m_sweep;
    QSet<QString> m_opened;
    QSet<QWidget*> m_turned;
    QSet<QComboBox*> m_chosen;
};

// The device-configuration page for each device of the site, with the
// operation panels its header offers.
void TourDevices(QSingleMainDlg* window, PageTour& tour) {
    // The chooser's texts as shown (its outage switch is not turned: it would
    // take the site off the network under the pages toured after).
    if (QWidget* chooser = kbqttest::OpenDeviceChooser(window)) {
        Settle();
        tour.Check(QStringLiteral("Simulated Devices"), chooser);
        chooser->close();
    } else {
        ADD_FAILURE() << "no device chooser";
    }
    ForEachDevicePage(window, [&](const QString& pageName, QWidget* page, QWidget* header) {
        tour.Page(pageName, page);
        if (pageName.endsWith(QLatin1String(": Access-1"))) Shot("device-page");
        ForEachPanel(
            header, [&](const char* button, QWidget* panel) { tour.Page(pageName + " / " + button, panel); });
    });
}

// The settings dialog, framed in the main window.
void TourSettings(QSingleMainDlg* window, PageTour& tour) {
    QWidget* dialog = OpenSettings(window);
    if (dialog == nullptr) return;
    tour.Page("Settings", dialog);
    window->CloseDialogPage(dialog);
}

// The alarm centre's handling dialog, for an alarm the site raises.
void TourHandlingDialog(QSingleMainDlg* window, PageTour& tour) {
    const AlarmCentre centre = ShowAlarmCentre(window);
    ASSERT_TRUE(centre.view && centre.list);
    const int before = centre.view->GetGraphicsItems().size();
    Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
    // Shown at a tick of the list's paging clock once it has come through
    // the SDK's and the alarm manager's threads; the dialog below is the
    // newest item's, this alarm's.
    ASSERT_TRUE(WaitFor([&] { return centre.view->GetGraphicsItems().size() > before; }));
    tour.Page("Alarm centre with an alarm", centre.page);
    const QVariant item = centre.view->GetVariantItem(centre.view->GetGraphicsItems().first());
    WithOpenedWindow(
        QStringLiteral("Alarm centre / handling dialog (a double click on the newest alarm)"),
        [&] { QMetaObject::invokeMethod(centre.list, "OnDoubleClick", Q_ARG(QVariant, item)); },
        [&](QWidget* dialog) {
            tour.Page("Alarm centre / handling dialog", dialog);
            Shot("handling-dialog");
        });
    // The device tree a click on an empty video pane opens.
    QObject* live = centre.page->findChild<QObject*>("RealPlayWin");
    ASSERT_NE(live, nullptr);
    WithOpenedWindow(
        QStringLiteral("Alarm centre / device tree (a click on an empty video pane)"),
        [&] { QMetaObject::invokeMethod(live, "OnSgnClick", Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(int, 0)); },
        [&](QWidget* panel) { tour.Page("Alarm centre / device tree", panel); });
}

// The scheme editor's period dialog, opened from a day of the arming plan.
void TourDefenceTimeDialog(QSingleMainDlg* window, PageTour& tour) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_ALARMCONFIG);
    QObject* day = page ? page->findChild<QObject*>("editor0") : nullptr;
    ASSERT_NE(day, nullptr);
    WithOpenedWindow(
        QStringLiteral("Event Config / Defence Time dialog (a day's details)"),
        [&] { QMetaObject::invokeMethod(day, "OnDetail"); },
        [&](QWidget* dialog) { tour.Page("Event Config / Defence Time dialog", dialog); });
}

// Alarms of the kinds whose names run long, from several devices, a card
// swipe whose remark names the card's holder, and two that begin and end;
// the one with the longest type name is then handled with a remark in its
// handling dialog.
void TourAlarmCentreWithAlarms(QSingleMainDlg* window, PageTour& tour) {
    const AlarmCentre centre = ShowAlarmCentre(window);
    ASSERT_TRUE(centre.view && centre.list);
    const int before = centre.view->GetGraphicsItems().size();
    const Quelt::QUELT_ACSCardEventInfo temperature{36.6f, 0};
    const char* raw = reinterpret_cast<const char*>(&temperature);
    Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
    Quelt::Testing::RaiseAlarm(2, 2301, 184, true, std::string(),
                               std::vector<char>(raw, raw + sizeof(temperature)));
    Quelt::Testing::RaiseAlarm(1, 1001, 1, true);
    Quelt::Testing::RaiseAlarm(2, 2301, 15, true, "10001|1001|Alice Brown");
    Quelt::Testing::RaiseAlarm(7, 7301, 1800, true);
    Quelt::Testing::RaiseAlarm(5, 5101, 1080, true);
    Quelt::Testing::RaiseAlarm(1, 1101, 2, false);
    Quelt::Testing::RaiseAlarm(2, 2301, 184, false, std::string(),
                               std::vector<char>(raw, raw + sizeof(temperature)));
    // Each start and each end is an item of its own. The list takes in what
    // has come at each tick of its paging clock, and the alarms come through
    // the SDK's thread and the alarm manager's: on a busy machine a tick may
    // fall among them, so the page is read once all eight are shown.
    ASSERT_TRUE(WaitFor([&] { return centre.view->GetGraphicsItems().size() >= before + 8; }));
    // The event with the longest type name is handled.
    QGraphicsItem* longest = centre.view->GetGraphicsItems().first();
    for (QGraphicsItem* shown : centre.view->GetGraphicsItems()) {
        const KBGUI::KBSimpleTextItem* type = centre.view->GetTextItem(shown, 1);
        if (type && type->toolTip().size() > centre.view->GetTextItem(longest, 1)->toolTip().size())
            longest = shown;
    }
    const QVariant item = centre.view->GetVariantItem(longest);
    WithOpenedWindow(
        QStringLiteral("Alarm centre / handling dialog (a double click on the longest alarm)"),
        [&] { QMetaObject::invokeMethod(centre.list, "OnDoubleClick", Q_ARG(QVariant, item)); },
        [&](QWidget* dialog) {
            auto* handled = dialog->findChild<QAbstractButton*>("radioHandled");
            auto* remark = dialog->findChild<QLineEdit*>("edtRemark");
            ASSERT_TRUE(handled && remark);
            handled->click();
            remark->setText(QStringLiteral("checked"));
            tour.Page("Alarm centre / handling dialog, handled", dialog);
            QMetaObject::invokeMethod(dialog, "OnBtnOkClicked");
        });
    tour.Page("Alarm centre with alarms", centre.page);
    Shot("alarm-centre");
    // The statistics' pages after the totals: a ring for each type.
    auto* next = centre.page->findChild<QAbstractButton*>("btnNext");
    ASSERT_NE(next, nullptr);
    for (int shown = 2; next->isEnabled() && shown < 20; ++shown) {
        next->click();
        tour.Page(QStringLiteral("Alarm centre with alarms / statistics page %1").arg(shown), centre.page);
    }
    auto* previous = centre.page->findChild<QAbstractButton*>("btnPre");
    for (int back = 0; back < 20 && previous->isEnabled(); ++back) previous->click();
}

// The scheme editor before a source is picked, then with a source of each
// kind picked: each category's list and each linkage tab.
void TourSchemeEditor(QSingleMainDlg* window, PageTour& tour) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_ALARMCONFIG);
    window->GetContainManager()->setCurrentWidget(page);
    KWDXComponent::GroupTreeCtrl* tree = TreeIn(page ? page->findChild<QWidget*>("wndDevTree") : nullptr);
    ASSERT_NE(tree, nullptr);
    const char* const categories[] = {"btnChnnel", "btnAlarmHost", "btnAlarmIn", "btnDevError",
                                      "btnAlarm",  "btnAbnormal",  "btnNormal"};
    const char* const tabs[] = {"btnNotify", "btnVideo", "btnLinkDoor", "btnAlarmOut", "btnDefTime"};
    // Before a source is picked the lists hold every type.
    tour.Page("Event Config", page);
    for (const char* source : {"Camera 1", "Alarm Input 1", "Door 1"}) {
        QStandardItem* node = ShownNode(tree, QString::fromLatin1(source));
        ASSERT_NE(node, nullptr) << source;
        ClickNode(tree, node);
        for (const char* category : categories) {
            auto* button = page->findChild<QAbstractButton*>(category);
            if (button == nullptr || !button->isVisible() || !button->isEnabled()) continue;
            button->click();
            for (const char* tab : tabs) {
                auto* shown = page->findChild<QAbstractButton*>(tab);
                if (shown == nullptr || !shown->isVisible() || !shown->isEnabled()) continue;
                shown->click();
                tour.Page(QStringLiteral("Event Config: %1 / %2 / %3").arg(source, category, tab), page);
            }
        }
    }
    Shot("scheme-editor");
}

// What a choice opens in the scheme editor's tabs, for a camera's motion
// detection (its stored scheme links the TV wall: the link time shows) and
// for an access controller's alarm input: an output ticked and chosen in the
// output tab, a channel bound in the video tab with each of its cells being
// edited, a door ticked in the door tab with its command being chosen, and a
// period drawn in the arming plan.
void TourSchemePanels(QSingleMainDlg* window, PageTour& tour) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_ALARMCONFIG);
    window->GetContainManager()->setCurrentWidget(page);
    KWDXComponent::GroupTreeCtrl* sources = TreeIn(page->findChild<QWidget*>("wndDevTree"));
    ASSERT_NE(sources, nullptr);
    const auto show = [page](const char* button) {
        auto* shown = page->findChild<QAbstractButton*>(button);
        ASSERT_TRUE(shown && shown->isVisible()) << button;
        shown->click();
        Settle();
    };
    ClickNode(sources, ShownNode(sources, "Camera 1"));
    show("btnChnnel");

    show("btnAlarmOut");
    KWDXComponent::GroupTreeCtrl* outputs = TreeIn(page->findChild<QWidget*>("QAlarmOutEditor"));
    QStandardItem* output = outputs ? ShownNode(outputs, "Alarm Output 1") : nullptr;
    ASSERT_NE(output, nullptr);
    ClickNode(outputs, output, true);
    tour.Page("Event Config: Camera 1 / Alarm Output / an output ticked and chosen", page);
    Shot("alarm-output");

    show("btnVideo");
    auto* channels = page->findChild<KWDXComponent::GroupTreeCtrl*>("treeVideo");
    QStandardItem* camera = channels ? ShownNode(channels, "Camera 2") : nullptr;
    auto* table = page->findChild<QAbstractItemView*>("tableView");
    ASSERT_TRUE(camera && table);
    channels->SelectItem(camera);
    emit channels->SignalDblClicked(camera->index());
    Settle();
    ASSERT_GT(table->model()->rowCount(), 0);
    tour.Page("Event Config: Camera 1 / Link Video / a channel bound", page);
    Shot("link-video");
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        const QModelIndex cell = table->model()->index(0, column);
        if (!(cell.flags() & Qt::ItemIsEditable)) continue;
        table->openPersistentEditor(cell);
        tour.Page(QStringLiteral("Event Config: Camera 1 / Link Video / column %1 edited").arg(column), page);
        table->closePersistentEditor(cell);
    }

    ClickNode(sources, ShownNode(sources, "Access-1"));
    show("btnAlarmIn");
    show("btnLinkDoor");
    KWDXComponent::GroupTreeCtrl* doors = TreeIn(page->findChild<QWidget*>("QAlarmDoorEditor"));
    QStandardItem* door = doors ? ShownNode(doors, "Door 1") : nullptr;
    auto* doorTable = page->findChild<QAbstractItemView*>("tableDoor");
    ASSERT_TRUE(door && doorTable);
    ClickNode(doors, door, true);
    ASSERT_GT(doorTable->model()->rowCount(), 0);
    tour.Page("Event Config: Access-1 / Link Door / a door ticked", page);
    const QModelIndex command = doorTable->model()->index(0, 2);
    QTest::mouseClick(doorTable->viewport(), Qt::LeftButton, Qt::NoModifier,
                      doorTable->visualRect(command).center());
    tour.Page("Event Config: Access-1 / Link Door / a door's command chosen", page);

    show("btnDefTime");
    QWidget* day = page->findChild<QWidget*>("editor0");
    QWidget* bar = day ? day->findChild<QWidget*>("wndDisplay") : nullptr;
    ASSERT_NE(bar, nullptr);
    const QPoint from(bar->width() / 4, bar->height() / 2);
    const QPoint to(bar->width() / 2, bar->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    for (QMouseEvent* event : {&press, &move, &release}) QApplication::sendEvent(bar, event);
    tour.Page("Event Config: Access-1 / Defence Time / a period drawn", page);
}

// The log search's pages: the client's logs of each type, before and after
// a search (the alarm log searched over every device), and the device logs.
void TourLogSearch(QSingleMainDlg* window, PageTour& tour) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_LOGSEARCH);
    window->GetContainManager()->setCurrentWidget(page);
    auto* types = page ? page->findChild<QComboBox*>("m_cmLogType") : nullptr;
    QObject* devices = page ? page->findChild<QObject*>("comboClientDevName") : nullptr;
    auto* search = page ? page->findChild<QAbstractButton*>("m_pushBtnSearch") : nullptr;
    ASSERT_TRUE(types && devices && search);
    for (int type = 0; type < types->count(); ++type) {
        types->setCurrentIndex(type);
        // As a type shows before its first search: the titles alone size
        // its columns.
        if (type > 0)
            tour.Page(QStringLiteral("LOG-MODULE / ") + types->itemText(type) + " unsearched", page);
        if (devices->property("visible").toBool())
            QMetaObject::invokeMethod(devices, "OnChecked", Q_ARG(int, 0), Q_ARG(bool, true));
        search->click();
        tour.Page(QStringLiteral("LOG-MODULE / ") + types->itemText(type), page);
    }
    Shot("log-search");
    auto* device = page->findChild<QAbstractButton*>("navItem1");
    ASSERT_NE(device, nullptr);
    device->click();
    tour.Page("LOG-MODULE / Device", page);
    Shot("log-search-device");
    page->findChild<QAbstractButton*>("navItem0")->click();
}

class ReadablePagesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadablePagesTest, EveryTextOfEveryPageIsWholeAndStandsOut) {
    g_skin = GetParam();
    Readability::Sweep sweep;
    PageTour tour(sweep);
    RunPages(GetParam(), [&](QSingleMainDlg* window, int hour) {
        EXPECT_EQ(LocalHour(), hour);
        EXPECT_EQ(window->size(), QSize(1280, 800));
        QTabWidget* tabs = window->GetContainManager();
        sweep.Check("Main window", window);
        TourAlarmCentreWithAlarms(window, tour);
        TourSchemeEditor(window, tour);
        TourSchemePanels(window, tour);
        TourLogSearch(window, tour);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            tour.Page(tabs->tabText(i), tabs->widget(i));
        }
        TourDevices(window, tour);
        TourHandlingDialog(window, tour);
        TourDefenceTimeDialog(window, tour);
        TourSettings(window, tour);
        // The tours leave edits unsaved: the client's question before it
        // quits is answered Yes (quit without saving).
        KBGUI::Testing::QueueMessageBoxAnswers({KBGUI::KBMessageBox::kYes});
        window->close();
        KBGUI::Testing::TakeUnexpectedMessageBoxes();
    });
    EXPECT_GT(sweep.Checked(), 200);
    const QStringList problems = sweep.Problems();
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " texts in skin " << GetParam() << ":\n"
                                    << problems.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Skins, ReadablePagesTest, ::testing::Values("DustyBlue", "White"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
