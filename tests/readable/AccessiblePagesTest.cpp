// Every page and dialog a person reaches in the main window, in each shipped
// skin, as a person who works by keyboard or with a screen reader meets it
// (kbqttest::Access::Walk): the main window with its menus, the device
// chooser, the client's message boxes, the settings dialog and Qt's own
// Save as... dialog under the client's style sheets; the alarm centre with
// alarms, its handling dialog and the device tree of a live-view pane; the
// scheme editor with a channel chosen, each of its tabs, its Copy to popup
// and the day dialog of its arming plan; each device's configuration page
// with each operation panel it offers; the log search with each log type
// searched. Each page group of each skin is a case of its own.
//
// The sweep prints its table (page or dialog, controls shown, without a
// name, reached by Tab / focusable, focus sign yes / no, Enter, Escape);
// with KB_ACCESSIBLE_TABLES set to a folder it also writes it there, one file
// per case, with the problems found. Any problem fails the case; the
// controls a form sets to take no focus are known by name (kKnownNoFocus).
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTabWidget>
#include <QTimer>

#include <iostream>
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
#include "kbqttest/HostRun.h"

namespace {

using namespace Tours;

// The controls that the forms set to take no keyboard focus, kept so (a
// mouse-only path that the keyboard reaches otherwise or not at all): the
// live-view panes' and statistics' buttons, the alarm list's Setting, Handle
// In Batch, All, Handle and Cancel, the scheme editor's categories and tabs,
// the log search's Search, Export, Confirm and page buttons, the device
// panels' switches and check boxes, the settings' navigation, check boxes
// and buttons, and the rows' own buttons of tables.
const char* const kKnownNoFocus[] = {
    // Alarm centre: the live-view panes' tool buttons, the list's bar, the
    // statistics' arrows.
    "btnTool*", "btnSetting", "btnBatchHandle", "chkAll", "btnHandle", "btnCancel", "btnPre", "btnNext",
    "chkShrinkBar", "chkStopRefresh", "chkDisableLinkVideo", "btnRecord", "btnPic",
    // Scheme editor: categories, tabs, list items, the arming plan's lock
    // buttons, the day dialog's check boxes.
    "btnChnnel", "btnAlarmHost", "btnAlarmIn", "btnDevError", "btnAlarm", "btnAbnormal", "btnNormal",
    "btnNotify", "btnVideo", "btnLinkDoor", "btnAlarmOut", "btnDefTime", "btnDetail", "btnDel", "btnDoor",
    "btnSubControll", "QAlarmListItem", "btnAll", "btn0", "btn1", "btn2", "btn3", "btn4", "btn5", "btn6",
    "chkSunday", "chkMonday", "chkTuesday", "chkWednesday", "chkThursday", "chkFriday", "chkSaturday",
    // Log search.
    "m_pushBtnSearch", "m_pushBtnExport", "m_pushBtnLogOK", "m_pushBtnDevOK", "dateTimesClient",
    "dateTimesDev", "btnFirst", "btnLast",
    // Device configuration panels.
    "btnEnable", "radioAllow", "radioForbid", "m_AttendanceRecord", "btnAdd", "btnDelete", "m_pBtnListDelete",
    "btnAllPort", "btnDHCPEnable", "btnAutoDNS", "chkDSTEnable", "chkNTPEnable", "checkBoxDate",
    "checkBoxWeek", "chkAlarmOutput", "chkDoorLink", "rdoBtnAlwaysOpen", "rdoBtnAlwaysClose", "downPicCbx",
    // Settings: the navigation, and the check boxes of its pages.
    "btnBasicSettings", "btnPreviewAndRecord", "btnDeviceConfig", "btnEvent", "btnFilePath",
    "btnDataManagement", "btnAttendenceConfig", "btnTalkgate", "btnRestoreBackup", "btnEmail", "tableHotkeys",
    "chkAutoCheckTime", "chkFloatWindow", "chkResumeLast", "chkShowIVSRule", "chkAutoSave", "chkAutoFill",
    "chkAutoRegister", "chkAutoBack", "chkAutoBack_2", "chkLoop", "chkGlobalWav", "btnWav",
    // The title bar's close control of the client's dialogs, a window
    // manager's close in a frame of the client's own: Escape does what it does.
    "btnClose"};

QSet<QString> KnownNoFocus() {
    QSet<QString> known;
    for (const char* name : kKnownNoFocus) known.insert(QString::fromLatin1(name));
    return known;
}

// The reports of a page group's pages and dialogs, in the order read.
class Sweep {
public:
    Sweep() { m_walk.knownNoFocus = KnownNoFocus(); }

    void Page(const QString& page, QWidget* root) { m_reports << m_walk.Page(page, root); }
    void Dialog(const QString& page, QWidget* dialog, const QString& expectedEnter) {
        m_reports << m_walk.Dialog(page, dialog, expectedEnter);
    }
    void MenuBar(const QString& page, QMenuBar* bar) { m_reports << m_walk.MenuBar(page, bar); }

    const QList<kbqttest::Access::Report>& Reports() const { return m_reports; }
    QString Table() const {
        QString table = kbqttest::Access::TableHeading() + QLatin1Char('\n');
        for (const auto& report : m_reports) table += report.Row() + QLatin1Char('\n');
        return table;
    }
    int Checked() const {
        int shown = 0;
        for (const auto& report : m_reports) shown += report.shown;
        return shown;
    }

private:
    kbqttest::Access::Walk m_walk;
    QList<kbqttest::Access::Report> m_reports;
};

// The name a dialog's button has in the sweep's lines.
QString NameOf(QWidget* widget) { return widget ? kbqttest::Access::ControlName(widget) : QString(); }

// A window that open shows without waiting for it to close (a pop-up, a
// dialog opened with show()); null when none comes.
QWidget* Opened(const std::function<void()>& open) {
    const QSet<QWidget*> before = ShownWindows();
    open();
    QWidget* opened = nullptr;
    WaitFor([&] {
        for (QWidget* widget : ShownWindows()) {
            if (!before.contains(widget) && !widget->inherits("QMenu") && !widget->inherits("QTipLabel"))
                opened = widget;
        }
        return opened != nullptr;
    });
    Settle();
    return opened;
}

// The stacks and tab widgets of a page, each page of them checked.
void CheckPageAndTabs(Sweep& sweep, const QString& name, QWidget* page) {
    sweep.Page(name, page);
    for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == current) continue;
            tabs->setCurrentIndex(i);
            sweep.Page(name + QStringLiteral(" / ") + tabs->tabText(i), tabs->widget(i));
        }
        tabs->setCurrentIndex(current);
    }
}

// The main window with its menus, the home page, the device chooser, the
// client's message boxes (an acknowledgement and a question), the settings
// dialog, and Qt's Save as... dialog under the main window's style sheet.
void TourMainWindow(QSingleMainDlg* window, Sweep& sweep) {
    QTabWidget* tabs = window->GetContainManager();
    tabs->setCurrentIndex(0);
    sweep.Page(QStringLiteral("Main window: ") + tabs->tabText(0), window);
    sweep.MenuBar(QStringLiteral("Main window menus"), window->menuBar());

    QWidget* chooser = kbqttest::OpenDeviceChooser(window);
    ASSERT_NE(chooser, nullptr);
    Settle();
    auto* close = chooser->findChild<QDialogButtonBox*>("buttonBox");
    sweep.Dialog(QStringLiteral("Simulation > Devices..."), chooser,
                 NameOf(close ? close->button(QDialogButtonBox::Close) : nullptr));

    KBGUI::Testing::SetHeadless(false);
    for (const int buttons : {0x400, 0x400 | 0x2000}) {
        WithOpenedWindow(
            [&] {
                KBGUI::KBMessageBox::ShowInformation(window, "Title", "A message of the client.", buttons);
            },
            [&](QWidget* box) {
                sweep.Dialog(QStringLiteral("Message box %1").arg(buttons), box,
                             QStringLiteral("btnAnswer1024"));
            });
    }
    KBGUI::Testing::SetHeadless(true);

    QWidget* settings = OpenSettings(window);
    if (settings == nullptr) return;
    for (QAbstractButton* section : settings->findChildren<QAbstractButton*>()) {
        if (!section->objectName().startsWith("btn") || !section->isCheckable() || !section->isVisible())
            continue;
        section->click();
        sweep.Page(QStringLiteral("System Config / ") + section->text(), settings);
    }
    // Enter in a field applies, as the bar's Apply does; the dialog stays.
    sweep.Dialog(QStringLiteral("System Config"), settings, QStringLiteral("btnApply"));
    if (settings->isVisible()) window->CloseDialogPage(settings);

    WithOpenedWindow(
        [&] {
            QFileDialog::getSaveFileName(window, QStringLiteral("Save as..."), QStringLiteral("export.xml"));
        },
        [&](QWidget* dialog) {
            // Qt's file dialog takes Enter in its name field as its Save.
            sweep.Dialog(QStringLiteral("Save as... (main window)"), dialog, QStringLiteral("accepts"));
        });
}

// The alarm centre with alarms of several kinds, an alarm's handling dialog,
// and the device tree that a click on an empty live-view pane opens.
void TourAlarmCentre(QSingleMainDlg* window, Sweep& sweep) {
    const AlarmCentre centre = ShowAlarmCentre(window);
    ASSERT_TRUE(centre.view && centre.list);
    const int before = centre.view->GetGraphicsItems().size();
    Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
    Quelt::Testing::RaiseAlarm(1, 1001, 1, true);
    Quelt::Testing::RaiseAlarm(2, 2301, 15, true, "10001|1001|Alice Brown");
    ASSERT_TRUE(WaitFor([&] { return centre.view->GetGraphicsItems().size() >= before + 3; }));
    CheckPageAndTabs(sweep, QStringLiteral("Alarm centre with alarms"), centre.page);
    const QVariant item = centre.view->GetVariantItem(centre.view->GetGraphicsItems().first());
    WithOpenedWindow([&] { QMetaObject::invokeMethod(centre.list, "OnDoubleClick", Q_ARG(QVariant, item)); },
                     [&](QWidget* dialog) {
                         sweep.Dialog(QStringLiteral("Alarm centre / handling dialog"), dialog,
                                      QStringLiteral("btnOk"));
                     });
    QObject* live = centre.page->findChild<QObject*>("RealPlayWin");
    ASSERT_NE(live, nullptr);
    WithOpenedWindow(
        [&] { QMetaObject::invokeMethod(live, "OnSgnClick", Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(int, 0)); },
        [&](QWidget* panel) {
            // A channel is chosen in the tree itself (Enter on it); the
            // panel has no button of its own.
            sweep.Dialog(QStringLiteral("Alarm centre / device tree"), panel, QString());
        });
}

// The scheme editor before a source is picked and with a channel chosen,
// each of its tabs, its Copy to popup and the day dialog of the arming plan.
void TourEventConfig(QSingleMainDlg* window, Sweep& sweep) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_ALARMCONFIG);
    ASSERT_NE(page, nullptr);
    window->GetContainManager()->setCurrentWidget(page);
    sweep.Page(QStringLiteral("Event Config"), page);
    KWDXComponent::GroupTreeCtrl* sources = TreeIn(page->findChild<QWidget*>("wndDevTree"));
    ASSERT_NE(sources, nullptr);
    QStandardItem* camera = ShownNode(sources, "Camera 1");
    ASSERT_NE(camera, nullptr);
    ClickNode(sources, camera);
    auto* channel = page->findChild<QAbstractButton*>("btnChnnel");
    ASSERT_NE(channel, nullptr);
    channel->click();
    Settle();
    for (const char* tab : {"btnNotify", "btnVideo", "btnAlarmOut", "btnDefTime"}) {
        auto* shown = page->findChild<QAbstractButton*>(tab);
        if (shown == nullptr || !shown->isVisible() || !shown->isEnabled()) continue;
        shown->click();
        Settle();
        sweep.Page(QStringLiteral("Event Config: Camera 1 / ") + tab, page);
    }
    auto* copyTo = page->findChild<QAbstractButton*>("btnCopyTo");
    ASSERT_NE(copyTo, nullptr);
    QWidget* popup = Opened([copyTo] { copyTo->click(); });
    if (popup == nullptr) {
        ADD_FAILURE() << "Copy to opens nothing";
    } else {
        sweep.Dialog(QStringLiteral("Event Config / Copy to"), popup, QStringLiteral("btnOk"));
        CloseWindow(popup);
    }
    QObject* day = page->findChild<QObject*>("editor0");
    ASSERT_NE(day, nullptr);
    WithOpenedWindow([&] { QMetaObject::invokeMethod(day, "OnDetail"); },
                     [&](QWidget* dialog) {
                         sweep.Dialog(QStringLiteral("Event Config / day dialog"), dialog,
                                      QStringLiteral("btnOk"));
                     });
}

// The button Enter presses in each operation panel: its Save, never an
// action that changes the device. The upgrade's takes Cancel, the
// configuration file's the export (the import overwrites the device's
// settings), the attendance pages' the extraction, which only reads.
QString PanelDefault(const char* panelButton) {
    const QString button = QString::fromLatin1(panelButton);
    if (button == "btnUpgrade") return QStringLiteral("btnCancel");
    if (button == "btnConfigFile") return QStringLiteral("btnExport");
    if (button == "btnExtractAttendance") return QStringLiteral("btnExtract");
    return QStringLiteral("btnOK");
}

// Each device of the site on the device-configuration page, with each
// operation panel its header offers.
void TourDeviceConfig(QSingleMainDlg* window, Sweep& sweep) {
    ForEachDevicePage(window, [&](const QString& pageName, QWidget* page, QWidget* header) {
        CheckPageAndTabs(sweep, pageName, page);
        ForEachPanel(header, [&](const char* button, QWidget* panel) {
            sweep.Dialog(pageName + " / " + button, panel, PanelDefault(button));
        });
    });
}

// The log search with each log type searched, the device logs, and the
// Save as... dialog of its export.
void TourLogSearch(QSingleMainDlg* window, Sweep& sweep) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_LOGSEARCH);
    ASSERT_NE(page, nullptr);
    window->GetContainManager()->setCurrentWidget(page);
    auto* types = page->findChild<QComboBox*>("m_cmLogType");
    QObject* devices = page->findChild<QObject*>("comboClientDevName");
    auto* search = page->findChild<QAbstractButton*>("m_pushBtnSearch");
    ASSERT_TRUE(types && devices && search);
    auto* exportButton = page->findChild<QAbstractButton*>("m_pushBtnExport");
    ASSERT_NE(exportButton, nullptr);
    bool exported = false;
    for (int type = 0; type < types->count(); ++type) {
        types->setCurrentIndex(type);
        if (devices->property("visible").toBool())
            QMetaObject::invokeMethod(devices, "OnChecked", Q_ARG(int, 0), Q_ARG(bool, true));
        search->click();
        Settle();
        sweep.Page(QStringLiteral("LOG-MODULE / ") + types->itemText(type), page);
        if (exported) continue;
        // The first log with rows is exported.
        WithOpenedWindow([&] { exportButton->click(); },
                         [&](QWidget* dialog) {
                             if (!qobject_cast<QFileDialog*>(dialog)) return;
                             exported = true;
                             sweep.Dialog(QStringLiteral("LOG-MODULE / Export: Save as..."), dialog,
                                          QStringLiteral("accepts"));
                         });
    }
    EXPECT_TRUE(exported) << "no log was exported";
    auto* device = page->findChild<QAbstractButton*>("navItem1");
    ASSERT_NE(device, nullptr);
    device->click();
    Settle();
    sweep.Page(QStringLiteral("LOG-MODULE / Device"), page);
    page->findChild<QAbstractButton*>("navItem0")->click();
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

class AccessiblePagesTest : public ::testing::TestWithParam<std::tuple<const char*, Group>> {};

TEST_P(AccessiblePagesTest, EveryControlIsNamedReachedAndShowsItsFocus) {
    const char* skin = std::get<0>(GetParam());
    const Group group = std::get<1>(GetParam());
    Sweep sweep;
    RunPages(skin, [&](QSingleMainDlg* window, int /*hour*/) {
        group.tour(window, sweep);
        window->close();
    });
    const QString table = sweep.Table();
    std::cout << table.toStdString();
    SaveTable(table, QStringLiteral("table-%1-%2.txt").arg(group.name, skin));
    EXPECT_GT(sweep.Checked(), 10);

    QStringList problems;
    for (const kbqttest::Access::Report& report : sweep.Reports()) {
        for (const kbqttest::Access::Finding& finding : report.findings) {
            QString line = report.page + QStringLiteral(" | ") + finding.control + QStringLiteral(" | ") +
                           kbqttest::Access::FaultText(finding.fault);
            if (!finding.detail.isEmpty()) line += QStringLiteral(" | ") + finding.detail;
            problems << line;
        }
    }
    SaveTable(problems.join(QLatin1Char('\n')), QStringLiteral("problems-%1-%2.txt").arg(group.name, skin));
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems in skin " << skin << ":\n"
                                    << problems.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, AccessiblePagesTest,
                         ::testing::Combine(::testing::Values("DustyBlue", "White"),
                                            ::testing::ValuesIn(kGroups)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, Group>>& info) {
                             return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param);
                         });

}  // namespace
