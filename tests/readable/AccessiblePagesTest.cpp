// Every page and dialog a person reaches in the main window, in each shipped
// skin, as a person who works by keyboard or with a screen reader meets it
// (kbqttest::Access::Walk), reached by keys alone (kbqttest::Keys): the main
// window with its menus, the device chooser, the client's message boxes, the
// settings dialog and Qt's own Save as... dialog under the client's style
// sheets; the alarm centre with alarms, its handling dialog, its live view
// hidden, its settings pop-up, its batch handling, the unhandled events of
// its statistics and the device tree of a live-view pane; the scheme editor
// with a channel chosen, each category and tab, its Copy to pop-up and the
// day dialog of its arming plan; the device list beside the device
// configuration, each device's page (the web page's window too) with each
// operation panel it offers and the firewall turned on with its Add dialog;
// the log search with each log type searched, its export and an alarm row's
// links. Each page group of each skin is a case of its own, on a display
// and an accessibility bus of its own (kbqttest/VirtualDisplay.h): the focus
// signs are looked at on the screen's pixels too, and the events a reader
// is sent are counted.
//
// Every step a person takes (a tab, a row chosen, a panel or dialog opened)
// is taken by keys; where no key takes it, that is a finding, and the step
// is taken the mouse's way so that the sweep reads on. Opening a page or
// dialog may send a reader so many events at most (kOpeningEvents).
//
// The sweep prints its table (page or dialog, controls shown, without a
// name, jobs done by keys / jobs, reached by Tab / focusable, focus sign
// yes / no, the same on the screen, events on opening, Enter, Escape) and
// the steps no key takes; with KB_ACCESSIBLE_TABLES set to a folder it also
// writes them there, one file per case, with the problems found. Any
// problem fails the case. The controls a form keeps without focus are known
// by form and name with the key route that does their job (kRoutes), each
// for the page groups that show it; one that none of them needs fails too.
//
// Each page group of each skin is toured once more by a person who uses
// only the mouse (the tours' mouse steps, tabs and device-list rows chosen by
// clicks, no key pressed): no control that a click gives the focus shows a
// focus sign, and the row a click chooses in each view reads at 4.5:1
// (kbqttest::Access::Walk::mouse).
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsView>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "Keystone/Testing.h"
#include "PageTours.h"
#include "kbqttest/AccessWalk.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/HostRun.h"
#include "kbqttest/Keys.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/QtWait.h"

namespace {

using namespace Tours;
using kbqttest::Access::EventCount;
using kbqttest::Access::Fault;
namespace Keys = kbqttest::Keys;

// The accessibility events a page or dialog may send as it opens. Qt's own
// Save as... dialog sends some 160 (each part shown, the focus), the
// settings some 180, a device's time settings about 520 (its lists filled);
// a reader that is sent more falls behind.
constexpr int kOpeningEvents = 700;

// The controls the forms keep without focus, by form and name (as the
// findings name them), each with the key route that does its job, for the
// page groups whose tours show them. An entry no control of its groups
// needs (the control takes Tab now, or is no longer shown) is a finding.
struct Route {
    const char* groups;  // space-separated
    const char* control;
    const char* route;
};
const Route kRoutes[] = {
    // The title bar's close control of the client's dialogs and panels, a
    // window manager's close in a frame of the client's own: Escape.
    {"MainWindow", "KBDialog/btnClose", "Escape"},
    {"AlarmCentre", "HandleAlarmEventDlg/btnClose", "Escape"},
    {"AlarmCentre", "BatchHandleAlarmEventDlg/btnClose", "Escape"},
    {"AlarmCentre", "QAlarmEventMainWnd/btnClose", "Escape (the unhandled events)"},
    {"AlarmCentre", "QRealPlayEventInfo/btnClose", "Escape (a live-view pane's device tree)"},
    {"DeviceConfig", "CDeviceResourceList/btnClose", "Escape (an operation panel)"},
    {"DeviceConfig", "CDevCfgConfigFile/btnClose", "Escape"},
    {"DeviceConfig", "CDeviceUpgradeDlg/btnClose", "Escape"},
    {"DeviceConfig", "CDevCfgNetConfig/btnClose", "Escape"},
    {"EventConfig", "QAlarmCopyToPopup/btnClose", "Escape"},
    {"EventConfig", "QAlarmDayDetailEditor/btnClose", "Escape"},
    // A live-view pane's tools: the live view is one Tab stop, the arrows
    // go from pane to pane and along a pane's tools, Space uses one.
    {"AlarmCentre", "QRealPlayEventInfo/btnTool0", "the live view's arrows to the tool, then Space"},
    {"AlarmCentre", "QRealPlayEventInfo/btnTool1", "the live view's arrows to the tool, then Space"},
    {"AlarmCentre", "QRealPlayEventInfo/btnTool3", "the live view's arrows to the tool, then Space"},
    {"AlarmCentre", "QRealPlayEventInfo/btnTool4", "the live view's arrows to the tool, then Space"},
    {"AlarmCentre", "QRealPlayEventInfo/btnTool5", "the live view's arrows to the tool, then Space"},
    {"AlarmCentre", "QRealPlayEventInfo/btnTool6", "the live view's arrows to the tool, then Space"},
    {"AlarmCentre", "QRealPlayEventInfo/btnTool29", "the live view's arrows to the tool, then Space"},
    {"AlarmCentre", "HandleAlarmEventDlg/btnTool6", "the pane's arrows to the tool, then Space"},
    {"AlarmCentre", "HandleAlarmEventDlg/btnTool29", "the pane's arrows to the tool, then Space"},
    // Event Config: the IVS header of the alarm types is reached by the
    // list's arrows, Space, Right and Left open and close it; a linked
    // window's delete button is Delete on its row.
    {"EventConfig", "QAlarmListItemView/btnSubControll", "the type list's arrows, then Space, Right or Left"},
    {"EventConfig", "QAlarmVideoEditor/btnDel", "Delete on the linked window's row"},
    // The log search's alarm log: a row's link buttons (its picture, its
    // recording) are the entries of the menu Enter on the row opens.
    {"LogSearch", "QLogSearchMainDlg/btnPic", "Enter on the alarm's row, then the link"},
    {"LogSearch", "QLogSearchMainDlg/btnRecord", "Enter on the alarm's row, then the link"},
    // The device web page embedded in Device Config: its button "Open in
    // Its Own Window" (Tab reaches it) opens the page where the keyboard
    // works in it.
    {"DeviceConfig", "DeviceLinkWeb/wgtWeb/QWindowContainer:0", "Open in Its Own Window (Tab, then Space)"},
};

// The reports of a page group's pages and dialogs, in the order read, and
// the steps of the tour that no key took.
class Sweep {
public:
    // By mouse: the same tours by a person who uses only the mouse (the
    // steps the mouse takes, no key pressed), each page and dialog read as
    // Walk::mouse reads them.
    explicit Sweep(const char* group, bool byMouse = false) {
        m_walk.mouse = byMouse;
        for (const Route& route : kRoutes) {
            if (QString::fromLatin1(route.groups).split(QLatin1Char(' ')).contains(QLatin1String(group)))
                m_walk.routes.insert(QString::fromLatin1(route.control), QString::fromLatin1(route.route));
        }
    }

    void Page(const QString& page, QWidget* root) { Add(m_walk.Page(page, root)); }
    void Dialog(const QString& page, QWidget* dialog, const QString& expectedEnter) {
        Add(m_walk.Dialog(page, dialog, expectedEnter));
    }
    // With the events its opening sent (counted up to now).
    void Page(const QString& page, QWidget* root, const EventCount& opening) {
        const Opening counted{opening.Total(), opening.Most()};
        Add(m_walk.Page(page, root), counted);
    }
    void Dialog(const QString& page, QWidget* dialog, const QString& expectedEnter,
                const EventCount& opening) {
        const Opening counted{opening.Total(), opening.Most()};
        Add(m_walk.Dialog(page, dialog, expectedEnter), counted);
    }
    void MenuBar(const QString& page, QMenuBar* bar) {
        if (!m_walk.mouse) Add(m_walk.MenuBar(page, bar));
    }

    // A step a person takes on a page: by keys, else (a finding) the
    // mouse's way where there is one; by mouse, the mouse's way only (a
    // step without one is passed over). Whether it was taken.
    bool Step(const QString& page, const QString& what, const std::function<bool()>& keys,
              const std::function<void()>& mouse = {}) {
        if (m_walk.mouse) {
            if (!mouse) m_noMouse << page + QStringLiteral(" | ") + what;
            if (mouse) mouse();
            return static_cast<bool>(mouse);
        }
        ++m_steps;
        if (keys()) {
            ++m_stepsByKeys;
            return true;
        }
        m_noKey << page + QStringLiteral(" | ") + what;
        if (!mouse) return false;
        mouse();
        return true;
    }

    // A window a person opens from a page (a dialog, a panel, a pop-up): by
    // keys, else the mouse's way, as Step; inside gets the window and the
    // accessibility events its opening sent, and it is closed after.
    void Open(const QString& page, const QString& what, const std::function<bool()>& keys,
              const std::function<void()>& mouse,
              const std::function<void(QWidget*, const EventCount&)>& inside) {
        const EventCount count;
        const bool opened = WithWindowOpenedBy(
            page + QStringLiteral(" | ") + what, [&] { return Step(page, what, keys, mouse); },
            [&](QWidget* window) { inside(window, count); });
        if (!opened && !(m_walk.mouse && !mouse))
            m_noKey << page + QStringLiteral(" | ") + what + QStringLiteral(": nothing opened");
    }

    const QList<kbqttest::Access::Report>& Reports() const { return m_reports; }
    const QStringList& NoKey() const { return m_noKey; }
    QString Table() const {
        QString table = kbqttest::Access::TableHeading() + QLatin1Char('\n');
        for (const auto& report : m_reports) table += report.Row() + QLatin1Char('\n');
        table += QStringLiteral("steps taken by keys: %1 / %2\n").arg(m_stepsByKeys).arg(m_steps);
        for (const QString& step : m_noMouse)
            table += QStringLiteral("no mouse way: ") + step + QLatin1Char('\n');
        for (const QString& step : m_noKey) table += QStringLiteral("no key: ") + step + QLatin1Char('\n');
        QStringList routed;
        for (const auto& report : m_reports)
            for (const QString& control : report.routed)
                if (!routed.contains(control)) routed << control;
        routed.sort();
        for (const QString& control : routed)
            table += QStringLiteral("without focus: ") + control + QStringLiteral(" | ") +
                     m_walk.routes.value(control) + QLatin1Char('\n');
        return table;
    }
    // The routes given that no control shown needed.
    QStringList StaleRoutes() const {
        if (m_walk.mouse) return {};
        QStringList stale = m_walk.routes.keys();
        for (const auto& report : m_reports)
            for (const QString& used : report.routed) stale.removeAll(used);
        stale.sort();
        return stale;
    }
    int Checked() const {
        int shown = 0;
        for (const auto& report : m_reports) shown += report.shown;
        return shown;
    }

private:
    struct Opening {
        int events;
        QString most;
    };
    void Add(kbqttest::Access::Report report) { Add(std::move(report), Opening{-1, QString()}); }
    void Add(kbqttest::Access::Report report, const Opening& opening) {
        report.events = opening.events;
        if (opening.events > kOpeningEvents)
            report.Add(QString(), Fault::Flood,
                       QStringLiteral("%1 events (%2)").arg(opening.events).arg(opening.most));
        m_reports << report;
    }

    kbqttest::Access::Walk m_walk;
    QList<kbqttest::Access::Report> m_reports;
    QStringList m_noKey;
    QStringList m_noMouse;
    int m_steps = 0;
    int m_stepsByKeys = 0;
};

// The name a dialog's button has in the sweep's lines.
QString NameOf(QWidget* widget) { return widget ? kbqttest::Access::ControlName(widget) : QString(); }

template <class T>
T* Find(QWidget* in, const char* name) {
    return in->findChild<T*>(QString::fromLatin1(name));
}

// A tab chosen by a click on it (where its bar shows it).
void ClickTab(QTabBar* bar, int index) {
    const QRect tab = bar->tabRect(index);
    if (!bar->isVisible() || !bar->rect().contains(tab.center())) {
        bar->setCurrentIndex(index);
        return;
    }
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, tab.center());
    Settle();
}

// A row chosen by a click on its first cell.
void ClickRow(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    Settle();
}

// A button pressed by keys, else clicked.
bool Press(Sweep& sweep, const QString& page, QAbstractButton* button) {
    if (button == nullptr) return false;
    return sweep.Step(
        page, QStringLiteral("press ") + kbqttest::Access::FormName(button),
        [button] { return Keys::PressButton(button); }, [button] { button->click(); });
}

// A module's page brought to the front by its tab, and read, with the events
// its showing sent, once ready (where given) holds.
QWidget* ShowModule(Sweep& sweep, QSingleMainDlg* window, eModuleIndex module, const QString& name,
                    const std::function<bool()>& ready = {}) {
    QContainManager* tabs = window->GetContainManager();
    QWidget* page = tabs->ModulePage(module);
    if (page == nullptr) return nullptr;
    const EventCount count;
    sweep.Step(
        name, QStringLiteral("bring its tab to the front"),
        [&] { return Keys::ChooseTab(tabs->tabBar(), tabs->indexOf(page)); },
        [&] { ClickTab(tabs->tabBar(), tabs->indexOf(page)); });
    Settle();
    if (ready) {
        EXPECT_TRUE(WaitFor(ready)) << name.toStdString() << " is not ready";
    }
    sweep.Page(name, page, count);
    return page;
}

// The tab widgets of a page, each tab chosen by keys and read.
void CheckTabs(Sweep& sweep, const QString& name, QWidget* page) {
    for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == current) continue;
            const QString tabPage = name + QStringLiteral(" / ") + tabs->tabText(i);
            sweep.Step(
                tabPage, QStringLiteral("choose the tab"), [&] { return Keys::ChooseTab(tabs->tabBar(), i); },
                [&] { ClickTab(tabs->tabBar(), i); });
            sweep.Page(tabPage, tabs->widget(i));
        }
        sweep.Step(
            name, QStringLiteral("choose the first tab again"),
            [&] { return Keys::ChooseTab(tabs->tabBar(), current); },
            [&] { ClickTab(tabs->tabBar(), current); });
    }
}

// The main window with its menus, the home page, the device chooser, the
// client's message boxes (an acknowledgement and a question), the settings
// dialog, and Qt's Save as... dialog under the main window's style sheet.
void TourMainWindow(QSingleMainDlg* window, Sweep& sweep) {
    QTabWidget* tabs = window->GetContainManager();
    const QString home = QStringLiteral("Main window: ") + tabs->tabText(0);
    sweep.Step(
        home, QStringLiteral("bring the first tab to the front"),
        [&] { return Keys::ChooseTab(tabs->tabBar(), 0); }, [&] { ClickTab(tabs->tabBar(), 0); });
    sweep.Page(home, window);
    sweep.MenuBar(QStringLiteral("Main window menus"), window->menuBar());

    sweep.Open(
        QStringLiteral("Simulation > Devices..."), QStringLiteral("open it from the menu"),
        [&] {
            return Keys::Trigger(window->menuBar(), QStringLiteral("Simulation"),
                                 QStringLiteral("Devices..."));
        },
        [&] { kbqttest::OpenDeviceChooser(window); },
        [&](QWidget* chooser, const EventCount& events) {
            auto* close = chooser->findChild<QDialogButtonBox*>("buttonBox");
            sweep.Dialog(QStringLiteral("Simulation > Devices..."), chooser,
                         NameOf(close ? close->button(QDialogButtonBox::Close) : nullptr), events);
        });

    // The client opens its message boxes itself.
    KBGUI::Testing::SetHeadless(false);
    for (const int buttons : {0x400, 0x400 | 0x2000}) {
        const EventCount count;
        WithOpenedWindow(
            QStringLiteral("Message box %1").arg(buttons),
            [&] {
                KBGUI::KBMessageBox::ShowInformation(window, "Title", "A message of the client.", buttons);
            },
            [&](QWidget* box) {
                sweep.Dialog(QStringLiteral("Message box %1").arg(buttons), box,
                             QStringLiteral("btnAnswer1024"), count);
            });
    }
    KBGUI::Testing::SetHeadless(true);

    // The settings, framed in the main window: Tab goes through its
    // sections, the navigation following.
    QWidget* settings = window->findChild<QWidget*>("Setwright");
    ASSERT_NE(settings, nullptr);
    {
        const EventCount count;
        sweep.Step(
            QStringLiteral("System Config"), QStringLiteral("open it from the Settings menu"),
            [&] {
                return Keys::Trigger(window->menuBar(), QStringLiteral("Settings"),
                                     QStringLiteral("System Config"));
            },
            [&] { OpenSettings(window); });
        Settle();
        // Enter in a field applies, as the bar's Apply does; the dialog stays.
        sweep.Dialog(QStringLiteral("System Config"), settings, QStringLiteral("btnApply"), count);
    }
    if (settings->isVisible()) window->CloseDialogPage(settings);

    // The client opens Qt's file dialog itself (an export's, say).
    const EventCount count;
    WithOpenedWindow(
        QStringLiteral("Save as... (main window)"),
        [&] {
            QFileDialog::getSaveFileName(window, QStringLiteral("Save as..."), QStringLiteral("export.xml"));
        },
        [&](QWidget* dialog) {
            // Qt's file dialog takes Enter in its name field as its Save.
            sweep.Dialog(QStringLiteral("Save as... (main window)"), dialog, QStringLiteral("accepts"),
                         count);
        });
}

// The alarm centre with alarms of several kinds; an alarm's handling dialog
// (Enter on its row); the live view hidden and the list's settings pop-up;
// batch handling with every alarm ticked and its dialog; the unhandled
// events of the statistics' ring; the device tree of an empty live-view
// pane.
void TourAlarmCentre(QSingleMainDlg* window, Sweep& sweep) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_ALARMCENTER);
    ASSERT_NE(page, nullptr);
    auto* view = Find<Groundwork::CustomItemViewWidget>(page, "wgtAlarmEventView");
    ASSERT_NE(view, nullptr);
    const int before = view->GetGraphicsItems().size();
    Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
    Quelt::Testing::RaiseAlarm(1, 1001, 1, true);
    Quelt::Testing::RaiseAlarm(2, 2301, 15, true, "10001|1001|Alice Brown");
    const QString name = QStringLiteral("Alarm centre with alarms");
    // The page is read once its list shows the alarms.
    auto* rows = view->findChild<QGraphicsView*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(ShowModule(sweep, window, MODULE_INDEX_ALARMCENTER, name,
                         [&] {
                             return view->GetGraphicsItems().size() >= before + 3 &&
                                    !rows->items(rows->viewport()->rect()).isEmpty();
                         }),
              nullptr);
    CheckTabs(sweep, name, page);

    QObject* list = page->findChild<QObject*>("wgtAlarmList");
    const QVariant first = view->GetVariantItem(view->GetGraphicsItems().first());
    sweep.Open(
        name, QStringLiteral("open the first alarm's handling (Enter on its row)"),
        [&] {
            if (!Keys::TabTo(view)) return false;
            Keys::Press(Qt::Key_Home);
            Keys::Press(Qt::Key_Return);
            return true;
        },
        [&] { QMetaObject::invokeMethod(list, "OnDoubleClick", Q_ARG(QVariant, first)); },
        [&](QWidget* dialog, const EventCount& events) {
            sweep.Dialog(QStringLiteral("Alarm centre / handling dialog"), dialog, QStringLiteral("btnOk"),
                         events);
        });

    // The settings pop-up, from the live view's Setting and, with the live
    // view hidden, from the list's.
    auto openSettings = [&](QAbstractButton* settings, const QString& from) {
        sweep.Open(
            name, QStringLiteral("open the settings from ") + from,
            [&] { return settings && Keys::PressButton(settings); }, [&] { settings->click(); },
            [&](QWidget* popup, const EventCount& events) {
                sweep.Dialog(QStringLiteral("Alarm centre / settings pop-up"), popup, QString(), events);
            });
    };
    openSettings(Find<QAbstractButton>(Find<QWidget>(page, "RealPlayWin"), "btnSetting"),
                 QStringLiteral("the live view"));
    auto* hide = Find<QAbstractButton>(page, "chkShrinkBar");
    ASSERT_NE(hide, nullptr);
    if (Press(sweep, name, hide)) {
        sweep.Page(QStringLiteral("Alarm centre, live view hidden"), page);
        openSettings(Find<QAbstractButton>(Find<QWidget>(page, "wgtAlarmList"), "btnSetting"),
                     QStringLiteral("the list"));
        Press(sweep, name, hide);
    }

    // Batch handling: every alarm ticked, then handled together.
    if (Press(sweep, name, Find<QAbstractButton>(page, "btnBatchHandle"))) {
        auto* all = Find<QAbstractButton>(Find<QWidget>(page, "wgtBatchHandle"), "chkAll");
        sweep.Page(QStringLiteral("Alarm centre, batch handling"), page);
        Press(sweep, name, all);
        auto* handle = Find<QAbstractButton>(Find<QWidget>(page, "wgtBatchHandle"), "btnHandle");
        sweep.Open(
            name, QStringLiteral("handle the ticked alarms"),
            [&] { return handle && Keys::PressButton(handle); }, [&] { handle->click(); },
            [&](QWidget* dialog, const EventCount& events) {
                sweep.Dialog(QStringLiteral("Alarm centre / batch handling dialog"), dialog,
                             QStringLiteral("btnOk"), events);
            });
        if (all != nullptr && all->isChecked()) Press(sweep, name, all);
        Press(sweep, name, Find<QAbstractButton>(Find<QWidget>(page, "wgtBatchHandle"), "btnCancel"));
    }

    // The statistics' ring opens the day's unhandled events (its list
    // handles a row on Enter: it is read, not pressed).
    auto* ring = Find<QWidget>(page, "wgtRingBar");
    sweep.Open(
        name, QStringLiteral("open the unhandled events from the ring"),
        [&] {
            if (ring == nullptr || !Keys::TabTo(ring)) return false;
            Keys::Press(Qt::Key_Space);
            return true;
        },
        {},
        [&](QWidget* panel, const EventCount& events) {
            sweep.Page(QStringLiteral("Alarm centre / unhandled events"), panel, events);
        });

    QObject* live = page->findChild<QObject*>("RealPlayWin");
    ASSERT_NE(live, nullptr);
    auto* pane = Find<QWidget>(page, "PlayWindow0");
    sweep.Open(
        name, QStringLiteral("open the device tree of an empty live-view pane"),
        [&] {
            if (pane == nullptr || !Keys::TabTo(pane)) return false;
            Keys::Press(Qt::Key_Return);
            return true;
        },
        [&] { QMetaObject::invokeMethod(live, "OnSgnClick", Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(int, 0)); },
        [&](QWidget* panel, const EventCount& events) {
            // A channel is chosen in the tree itself (Enter on it); the
            // panel has no button of its own.
            sweep.Dialog(QStringLiteral("Alarm centre / device tree"), panel, QString(), events);
        });
}

// The scheme editor before a source is picked and with a channel chosen,
// each of its categories and tabs, its Copy to pop-up and the day dialog of
// the arming plan.
void TourEventConfig(QSingleMainDlg* window, Sweep& sweep) {
    const QString name = QStringLiteral("Event Config");
    QWidget* page = ShowModule(sweep, window, MODULE_INDEX_ALARMCONFIG, name);
    ASSERT_NE(page, nullptr);
    KWDXComponent::GroupTreeCtrl* sources = TreeIn(page->findChild<QWidget*>("wndDevTree"));
    ASSERT_NE(sources, nullptr);
    auto* settings = Find<QWidget>(page, "wndSettings");
    ASSERT_NE(settings, nullptr);
    const QString channel = QStringLiteral("Event Config: Camera 1");
    sweep.Step(
        name, QStringLiteral("choose Camera 1 in the device tree (Enter)"),
        [&] {
            if (!Keys::MoveTo(sources->GetTreeView(), QStringLiteral("Camera 1"))) return false;
            Keys::Press(Qt::Key_Return);
            return settings->isEnabled();
        },
        [&] { ClickNode(sources, ShownNode(sources, QStringLiteral("Camera 1"))); });
    for (const char* category : {"btnChnnel"}) {
        auto* button = Find<QAbstractButton>(page, category);
        if (button != nullptr && button->isVisible()) Press(sweep, channel, button);
    }
    Settle();
    for (const char* tab : {"btnNotify", "btnVideo", "btnLinkDoor", "btnAlarmOut", "btnDefTime"}) {
        auto* shown = Find<QAbstractButton>(page, tab);
        if (shown == nullptr || !shown->isVisible() || !shown->isEnabled()) continue;
        Press(sweep, channel, shown);
        Settle();
        sweep.Page(channel + QStringLiteral(" / ") + shown->text(), page);
    }
    auto* copyTo = Find<QAbstractButton>(page, "btnCopyTo");
    ASSERT_NE(copyTo, nullptr);
    sweep.Open(
        channel, QStringLiteral("open Copy to"), [&] { return Keys::PressButton(copyTo); },
        [&] { copyTo->click(); },
        [&](QWidget* popup, const EventCount& events) {
            sweep.Dialog(QStringLiteral("Event Config / Copy to"), popup, QStringLiteral("btnOk"), events);
        });
    QWidget* day = page->findChild<QWidget*>("editor0");
    ASSERT_NE(day, nullptr);
    auto* detail = Find<QAbstractButton>(day, "btnDetail");
    sweep.Open(
        channel, QStringLiteral("open the first day's periods"),
        [&] { return detail && Keys::PressButton(detail); },
        [&] { QMetaObject::invokeMethod(day, "OnDetail"); },
        [&](QWidget* dialog, const EventCount& events) {
            sweep.Dialog(QStringLiteral("Event Config / day dialog"), dialog, QStringLiteral("btnOk"),
                         events);
        });
}

// The button Enter presses in each operation panel: its Save, never an
// action that changes the device. The upgrade's takes Cancel, the
// configuration file's the import it opens on (which asks before it goes
// on, No its default), the attendance pages' the extraction, which only
// reads.
QString PanelDefault(const char* panelButton) {
    const QString button = QString::fromLatin1(panelButton);
    if (button == "btnUpgrade") return QStringLiteral("btnCancel");
    if (button == "btnConfigFile") return QStringLiteral("btnImport");
    if (button == "btnExtractAttendance") return QStringLiteral("btnExtract");
    return QStringLiteral("btnOK");
}

// The device list beside the device-configuration page, each device chosen
// there by keys, with each operation panel its header offers, and the
// firewall turned on with its Add dialog.
void TourDeviceConfig(QSingleMainDlg* window, Sweep& sweep) {
    QWidget* page = ShowModule(sweep, window, MODULE_INDEX_DEVICECONFIG, QStringLiteral("Device Config"));
    ASSERT_NE(page, nullptr);
    auto* dock = window->findChild<QDockWidget*>("DeviceListPanel");
    ASSERT_NE(dock, nullptr);
    sweep.Page(QStringLiteral("Device List"), dock);
    auto* list = dock->findChild<QAbstractItemView*>();
    QWidget* header = page->findChild<QWidget*>("m_pResourceList");
    ASSERT_TRUE(list && header);
    auto* title = header->findChild<QLabel*>("m_pDevName");
    QWidget* web = page->findChild<QWidget*>("m_pPagelet");
    bool webRead = false;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QString device = list->model()->index(row, 0).data().toString();
        const QString pageName = QStringLiteral("Device Config: ") + device;
        sweep.Step(
            pageName, QStringLiteral("choose the device in the device list (Enter)"),
            [&] {
                if (!Keys::MoveTo(list, device)) return false;
                Keys::Press(Qt::Key_Return);
                return true;
            },
            [&] { ClickRow(list, list->model()->index(row, 0)); });
        Settle();
        if (!WaitFor([&] { return title->text() == device || (web && web->isVisible()); })) {
            ADD_FAILURE() << "device " << device.toStdString() << " not shown";
            continue;
        }
        // The first device web page is read once the page program's window
        // is shown in it (the program starts its browser engine first, and
        // the page takes its place once loaded).
        if (web && web->isVisible() && !webRead) {
            webRead = true;
            if (!kbtest::WaitTurningEventLoop(
                    [web] {
                        for (QWidget* child : web->findChildren<QWidget*>())
                            if (child->inherits("QWindowContainer") && child->isVisible()) return true;
                        return false;
                    },
                    60000))
                ADD_FAILURE() << "the web page of " << device.toStdString()
                              << " shows no page program's window";
        }
        sweep.Page(pageName, page);
        CheckTabs(sweep, pageName, page);
        ForEachPanelButton(header, [&](const char* buttonName, QAbstractButton* button) {
            const QString panelName = pageName + QStringLiteral(" / ") + QString::fromLatin1(buttonName);
            auto openPanel = [&](const QString& what,
                                 const std::function<void(QWidget*, const EventCount&)>& inside) {
                sweep.Open(
                    pageName, what, [&] { return Keys::PressButton(button); }, [&] { button->click(); },
                    inside);
            };
            openPanel(QStringLiteral("open ") + QString::fromLatin1(buttonName),
                      [&](QWidget* panel, const EventCount& events) {
                          sweep.Dialog(panelName, panel, PanelDefault(buttonName), events);
                      });
            if (QString::fromLatin1(buttonName) != QLatin1String("btnFireWall")) return;
            // The firewall turned on by keys: its lists, rules and their
            // buttons come on, and Add opens its dialog.
            openPanel(QStringLiteral("open the firewall again"), [&](QWidget* panel, const EventCount&) {
                auto* enable = Find<QAbstractButton>(panel, "btnEnable");
                if (enable != nullptr && !enable->isChecked()) Press(sweep, panelName, enable);
                sweep.Page(panelName + QStringLiteral(", on"), panel);
                auto* add = Find<QAbstractButton>(panel, "btnAdd");
                if (add == nullptr || !add->isEnabled()) return;
                sweep.Open(
                    panelName, QStringLiteral("open Add"), [&] { return Keys::PressButton(add); },
                    [&] { add->click(); },
                    [&](QWidget* dialog, const EventCount& events) {
                        sweep.Dialog(panelName + QStringLiteral(" / Add"), dialog, QStringLiteral("btnOk"),
                                     events);
                    });
            });
        });
    }
}

// The log search with each log type searched (Enter in Keyword where the
// log has one, else Search), the Save as... dialog of its export, the links
// of an alarm row (Enter on the row) and the device logs.
void TourLogSearch(QSingleMainDlg* window, Sweep& sweep) {
    const QString name = QStringLiteral("LOG-MODULE");
    QWidget* page = ShowModule(sweep, window, MODULE_INDEX_LOGSEARCH, name);
    ASSERT_NE(page, nullptr);
    auto* types = Find<QComboBox>(page, "m_cmLogType");
    auto* devices = Find<QComboBox>(page, "comboClientDevName");
    auto* eventTypes = Find<QComboBox>(page, "comboDecr");
    auto* keyword = Find<QLineEdit>(page, "m_EditKeyword");
    auto* search = Find<QAbstractButton>(page, "m_pushBtnSearch");
    auto* exportButton = Find<QAbstractButton>(page, "m_pushBtnExport");
    ASSERT_TRUE(types && devices && eventTypes && keyword && search && exportButton);
    auto searchByKeys = [&] {
        if (!keyword->isVisible()) return Keys::PressButton(search);
        if (!Keys::TabTo(keyword)) return false;
        Keys::Press(Qt::Key_Return);
        return true;
    };
    // Alt+Down opens a check list, Space ticks its first row, Escape closes it.
    auto tickFirstRow = [](QComboBox* combo) {
        if (!Keys::TabTo(combo)) return false;
        Keys::Press(Qt::Key_Down, Qt::AltModifier);
        Keys::Press(Qt::Key_Home);
        Keys::Press(Qt::Key_Space);
        Keys::Press(Qt::Key_Escape);
        return true;
    };
    bool exported = false;
    for (int type = 0; type < types->count(); ++type) {
        const QString typePage = name + QStringLiteral(" / ") + types->itemText(type);
        sweep.Step(
            typePage, QStringLiteral("choose the log type"), [&] { return Keys::ChooseEntry(types, type); },
            [&] { types->setCurrentIndex(type); });
        // Every device ticked, and every event type where the log asks for
        // them: the first row of each list, "All".
        const auto noDevice = [&] {
            return devices->currentText().isEmpty() || devices->currentText() == QStringLiteral("None");
        };
        const auto noType = [&] { return eventTypes->currentText().isEmpty(); };
        if (devices->isVisible() && noDevice()) {
            sweep.Step(
                typePage, QStringLiteral("tick all devices in the device list"),
                [&] { return tickFirstRow(devices) && !noDevice(); },
                [&] { QMetaObject::invokeMethod(devices, "OnChecked", Q_ARG(int, 0), Q_ARG(bool, true)); });
        }
        if (eventTypes->isVisible() && noType()) {
            sweep.Step(typePage, QStringLiteral("tick all event types"),
                       [&] { return tickFirstRow(eventTypes) && !noType(); });
        }
        sweep.Step(typePage, QStringLiteral("search"), searchByKeys, [&] { search->click(); });
        Settle();
        sweep.Page(typePage, page);
        if (exported || !exportButton->isVisible()) continue;
        // The first log with rows is exported.
        sweep.Open(
            typePage, QStringLiteral("export"), [&] { return Keys::PressButton(exportButton); },
            [&] { exportButton->click(); },
            [&](QWidget* dialog, const EventCount& events) {
                if (!qobject_cast<QFileDialog*>(dialog)) return;
                exported = true;
                sweep.Dialog(QStringLiteral("LOG-MODULE / Export: Save as..."), dialog,
                             QStringLiteral("accepts"), events);
            });
    }
    EXPECT_TRUE(exported) << "no log was exported";

    // The alarm log, searched last: its first row's links, which a mouse
    // reaches by the row's buttons. Its headers are views over its model too.
    QAbstractItemView* alarms = nullptr;
    for (QAbstractItemView* table : page->findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QHeaderView*>(table) != nullptr) continue;
        if (table->isVisible() && table->model() && table->model()->columnCount() == 9) alarms = table;
    }
    if (alarms != nullptr && alarms->model()->rowCount() > 0) {
        auto links = std::make_shared<QStringList>();
        sweep.Step(name, QStringLiteral("open the first alarm's links (Enter on its row)"), [&] {
            if (!Keys::TabTo(alarms)) return false;
            Keys::Press(Qt::Key_Home, Qt::ControlModifier);
            kbqttest::WhenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                                [links](QMenu* menu) {
                                    for (QAction* link : menu->actions()) *links << link->text();
                                    QTest::keyClick(menu, Qt::Key_Escape);
                                });
            Keys::Press(Qt::Key_Return);
            return links->contains(QStringLiteral("Alarm Record"));
        });
    } else {
        ADD_FAILURE() << "the alarm log shows no rows";
    }

    auto* device = Find<QAbstractButton>(page, "navItem1");
    ASSERT_NE(device, nullptr);
    Press(sweep, name, device);
    Settle();
    sweep.Page(QStringLiteral("LOG-MODULE / Device"), page);
    Press(sweep, name, Find<QAbstractButton>(page, "navItem0"));
}

// Access-1 with a second alarm input: its local alarm offers to copy its
// settings to the other.
void SecondAlarmInput(QJsonObject& site) {
    QJsonArray devices = site.value(QStringLiteral("devices")).toArray();
    for (int i = 0; i < devices.size(); ++i) {
        QJsonObject device = devices.at(i).toObject();
        if (device.value(QStringLiteral("name")).toString() != QLatin1String("Access-1")) continue;
        QJsonArray units = device.value(QStringLiteral("units")).toArray();
        units.append(QJsonObject{{QStringLiteral("id"), 2102},
                                 {QStringLiteral("type"), 3},
                                 {QStringLiteral("number"), 1},
                                 {QStringLiteral("name"), QStringLiteral("Alarm Input 2")}});
        device.insert(QStringLiteral("units"), units);
        devices.replace(i, device);
    }
    site.insert(QStringLiteral("devices"), devices);
}

struct Group {
    const char* name;
    void (*tour)(QSingleMainDlg*, Sweep&);
};
const Group kGroups[] = {{"MainWindow", TourMainWindow},
                         {"AlarmCentre", TourAlarmCentre},
                         {"EventConfig", TourEventConfig},
                         {"DeviceConfig", TourDeviceConfig},
                         {"LogSearch", TourLogSearch}};

void SaveTable(const QString& text, const QString& name) {
    const QString folder = qEnvironmentVariable("KB_ACCESSIBLE_TABLES");
    if (folder.isEmpty()) return;
    QFile file(QDir(folder).absoluteFilePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0)
        << file.fileName().toStdString();
}

class AccessiblePagesTest : public ::testing::TestWithParam<std::tuple<const char*, Group>> {
protected:
    // The group's tour in the case's skin, by keys or by mouse alone; its
    // table printed (and saved), every problem found a failure.
    void Tour(bool byMouse) {
        const char* skin = std::get<0>(GetParam());
        const Group group = std::get<1>(GetParam());
        Sweep sweep(group.name, byMouse);
        QStringList keysUsed;
        RunPages(
            skin,
            [&](QSingleMainDlg* window, int /*hour*/) {
                EXPECT_TRUE(WaitFor([] { return QAccessible::isActive(); }))
                    << "no reader's bus: no events are counted";
                group.tour(window, sweep);
                if (byMouse && window->testAttribute(Qt::WA_KeyboardFocusChange))
                    keysUsed << QStringLiteral("the main window had keyboard use");
                window->close();
            },
            PageRun{SecondAlarmInput, true});
        const QString how = byMouse ? QStringLiteral("mouse-") : QString();
        const QString table = sweep.Table();
        std::cout << table.toStdString();
        SaveTable(table, QStringLiteral("table-%1%2-%3.txt").arg(how, group.name, skin));
        EXPECT_GT(sweep.Checked(), 10);

        QStringList problems = keysUsed;
        for (const kbqttest::Access::Report& report : sweep.Reports()) {
            for (const kbqttest::Access::Finding& finding : report.findings) {
                QString line = report.page + QStringLiteral(" | ") + finding.control + QStringLiteral(" | ") +
                               kbqttest::Access::FaultText(finding.fault);
                if (!finding.detail.isEmpty()) line += QStringLiteral(" | ") + finding.detail;
                problems << line;
            }
        }
        for (const QString& step : sweep.NoKey())
            problems << step + QStringLiteral(" | ") + kbqttest::Access::FaultText(Fault::NoKeyDoesIt);
        for (const QString& route : sweep.StaleRoutes())
            problems << route + QStringLiteral(" | excused without focus, yet no control shown needs it");
        SaveTable(problems.join(QLatin1Char('\n')),
                  QStringLiteral("problems-%1%2-%3.txt").arg(how, group.name, skin));
        EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems in skin " << skin << ":\n"
                                        << problems.join("\n").toStdString();
    }
};

TEST_P(AccessiblePagesTest, EveryJobIsDoneByKeysNamedAndShowsItsFocus) { Tour(false); }

// The same pages by a person who uses only the mouse: no control shows a
// focus sign after a click, and each view's chosen row reads.
TEST_P(AccessiblePagesTest, ByMouseAloneNoControlShowsAFocusSignAndChosenRowsRead) { Tour(true); }

INSTANTIATE_TEST_SUITE_P(Pages, AccessiblePagesTest,
                         ::testing::Combine(::testing::Values("DustyBlue", "White"),
                                            ::testing::ValuesIn(kGroups)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, Group>>& info) {
                             return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param);
                         });

// A person who uses only the mouse clicks Event Config's tab, a device in
// its tree, then the alarm centre's tab: the focus those clicks leave (the
// tree's, moved on as its page hides, to a control of the alarm centre)
// shows no sign on the screen, in each skin. Tab and Shift+Tab back to the
// same control then show one.
class MouseRouteTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MouseRouteTest, EventConfigADeviceThenTheAlarmCentreLeaveNoFocusSign) {
    QString focused;
    bool keysUsed = true, signByMouse = true, signByKeys = false, backByKeys = false;
    RunPages(GetParam(), [&](QSingleMainDlg* window, int /*hour*/) {
        QContainManager* tabs = window->GetContainManager();
        QWidget* config = tabs->ModulePage(MODULE_INDEX_ALARMCONFIG);
        QWidget* centre = tabs->ModulePage(MODULE_INDEX_ALARMCENTER);
        if (config == nullptr || centre == nullptr) {
            ADD_FAILURE() << "no Event Config or alarm centre";
            window->close();
            return;
        }
        EXPECT_TRUE(Keys::Activate(window));
        ClickTab(tabs->tabBar(), tabs->indexOf(config));
        KWDXComponent::GroupTreeCtrl* sources = TreeIn(config->findChild<QWidget*>("wndDevTree"));
        QAbstractItemView* tree = sources != nullptr ? sources->GetTreeView() : nullptr;
        if (tree != nullptr && tree->model()->rowCount() > 0) {
            ClickRow(tree, tree->model()->index(0, 0));
            EXPECT_TRUE(tree->hasFocus()) << "the click on a device";
        } else {
            ADD_FAILURE() << "no device in Event Config's tree";
        }
        ClickTab(tabs->tabBar(), tabs->indexOf(centre));
        keysUsed = window->testAttribute(Qt::WA_KeyboardFocusChange);
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus->window() != window) {
            ADD_FAILURE() << "the clicks left no control of the window focused";
            window->close();
            return;
        }
        focused = kbqttest::Access::FormName(focus);
        signByMouse = kbqttest::Access::ShowsItsFocusNow(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
        Settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        Settle();
        backByKeys = QApplication::focusWidget() == focus;
        if (backByKeys) signByKeys = kbqttest::Access::ShowsItsFocusNow(focus);
        window->close();
    });
    std::cout << GetParam() << ": the clicks left the focus on " << focused.toStdString() << "\n";
    EXPECT_FALSE(keysUsed) << "the clicks made a keyboard focus change";
    EXPECT_FALSE(signByMouse) << focused.toStdString() << " shows a focus sign after clicks alone";
    ASSERT_TRUE(backByKeys) << "Tab and Shift+Tab do not come back to " << focused.toStdString();
    EXPECT_TRUE(signByKeys) << focused.toStdString() << " shows no focus sign after Tab";
}

INSTANTIATE_TEST_SUITE_P(Skins, MouseRouteTest, ::testing::Values("DustyBlue", "White"));

// The pages are looked at on a real display, and heard on a reader's bus.
const kbqttest::AddMainHooks onDisplay(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
