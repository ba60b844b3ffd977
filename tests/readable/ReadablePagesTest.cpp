// Every page of every plug-in as a person opens it in the main window at its
// default size, in each shipped skin: the module tabs and the pages inside
// them, each device of the site on the device-configuration page with the
// operation panels it offers, the settings dialog and the alarm handling
// dialog. Readability::Sweep names each text that is cut or too faint.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPluginLoader>
#include <QScreen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <functional>

#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "Keystone/Testing.h"
#include "Readability.h"
#include "TestAppFolder.h"
#include "kbtest/QtWait.h"

namespace {

// The device-header buttons that open an operation panel (the others act
// on the device at once).
const char* const kPanelButtons[] = {"btnTimeSetup",         "btnLocalAlarm", "btnModifyPwd",
                                     "btnFireWall",          "btnDNSConfig",  "btnUpgrade",
                                     "btnExtractAttendance", "btnConfigFile"};

// With KB_READABLE_SHOTS set to a folder (under a real display such as
// Xvfb), the screen as a person sees it on the named pages is saved there.
QString g_skin;
void Shot(const QString& name) {
    const QString folder = qEnvironmentVariable("KB_READABLE_SHOTS");
    if (folder.isEmpty() || QGuiApplication::primaryScreen() == nullptr) return;
    const QString file = QStringLiteral("%1/read-%2-%3.png").arg(folder, name, g_skin);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
}

void Settle() {
    for (int i = 0; i < 5; ++i) kbtest::TurnEventLoop();
}

bool WaitFor(const std::function<bool()>& condition) {
    return kbtest::WaitTurningEventLoop(condition, 15000);
}

QSingleMainDlg* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QSingleMainDlg*>(widget)) return window;
    }
    return nullptr;
}

QSet<QWidget*> ShownWindows() {
    QSet<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) shown.insert(widget);
    }
    return shown;
}

// Closes the window as its close control would (a panel then gives its page
// back its buttons), else rejects or closes it.
void CloseWindow(QWidget* window) {
    if (window->metaObject()->indexOfMethod("OnCloseBtmClicked()") >= 0) {
        QMetaObject::invokeMethod(window, "OnCloseBtmClicked");
        if (WaitFor([window] { return !window->isVisible(); })) return;
    }
    if (window->metaObject()->indexOfMethod("reject()") >= 0) {
        QMetaObject::invokeMethod(window, "reject");
    } else {
        window->close();
    }
}

// Runs open, which shows a window of its own and returns once it is closed
// (a modal dialog or panel); inside gets that window, which is closed after.
void WithOpenedWindow(const std::function<void()>& open, const std::function<void(QWidget*)>& inside) {
    const QSet<QWidget*> before = ShownWindows();
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* opened = QApplication::activeModalWidget();
        for (QWidget* widget : ShownWindows()) {
            if (opened == nullptr && !before.contains(widget) && !widget->inherits("QMenu") &&
                !widget->inherits("QTipLabel"))
                opened = widget;
        }
        if (opened == nullptr && ++tries < 250) return;
        poll.stop();
        if (opened == nullptr) return;
        // A panel slides in: it is read once it stands still.
        WaitFor([opened] {
            for (QAbstractAnimation* animation : opened->findChildren<QAbstractAnimation*>()) {
                if (animation->state() == QAbstractAnimation::Running) return false;
            }
            return true;
        });
        Settle();
        inside(opened);
        CloseWindow(opened);
    });
    poll.start(20);
    open();
    poll.stop();
    Settle();
}

class PageTour {
public:
    explicit PageTour(Readability::Sweep& sweep) : m_sweep(sweep) {}

    // The page as shown, each stretch of its scroll areas, then each page of
    // the stacks and tab widgets inside it.
    void Page(const QString& name, QWidget* page) {
        Settle();
        m_sweep.Check(name, page);
        ScrollThrough(name, page);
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
    void ScrollThrough(const QString& name, QWidget* page) {
        for (QScrollArea* area : page->findChildren<QScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (!area->isVisible() || area->widget() == nullptr || bar->maximum() == 0) continue;
            while (bar->value() < bar->maximum()) {
                bar->setValue(bar->value() + bar->pageStep());
                Settle();
                m_sweep.Check(name, area->widget());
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
};

// The device-configuration page for each device of the site, with the
// operation panels its header offers.
void TourDevices(QSingleMainDlg* window, PageTour& tour) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG);
    QWidget* header = page ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
    ASSERT_NE(header, nullptr);
    auto* name = header->findChild<QLabel*>("m_pDevName");
    for (QAction* show : window->findChildren<QAction*>()) {
        auto* menu = qobject_cast<QMenu*>(show->parent());
        if (!show->objectName().startsWith(QLatin1String("actShowDevice")) || menu == nullptr) continue;
        const QString title = menu->title();
        show->trigger();
        Settle();
        // A device without configuration pages shows its web page instead.
        QWidget* web = page->findChild<QWidget*>("m_pPagelet");
        if (!WaitFor([&] { return name->text() == title || (web && web->isVisible()); })) {
            ADD_FAILURE() << "device " << title.toStdString() << " not shown";
            continue;
        }
        const QString pageName = QStringLiteral("Device Config: ") + title;
        tour.Page(pageName, page);
        if (title == "Access-1") Shot("device-page");
        for (const char* buttonName : kPanelButtons) {
            auto* button = header->findChild<QPushButton*>(buttonName);
            if (!button || !button->isVisible()) continue;
            // The header turns its buttons on again once the last panel has gone.
            if (!kbtest::WaitTurningEventLoop([button] { return button->isEnabled(); }, 3000)) continue;
            WithOpenedWindow([button] { button->click(); },
                             [&](QWidget* panel) { tour.Page(pageName + " / " + buttonName, panel); });
        }
    }
}

// The settings dialog, framed in the main window.
void TourSettings(QSingleMainDlg* window, PageTour& tour) {
    auto* dialog = window->findChild<QWidget*>("Setwright");
    QAction* open = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == "System Config") open = action;
    }
    ASSERT_TRUE(dialog && open);
    open->trigger();
    tour.Page("Settings", dialog);
    window->CloseDialogPage(dialog);
}

// The alarm centre's handling dialog, for an alarm the site raises.
void TourHandlingDialog(QSingleMainDlg* window, PageTour& tour) {
    QWidget* page = nullptr;
    ASSERT_EQ(
        window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCENTER, &page, QString(), false), 0);
    auto* view = page->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    QObject* list = page->findChild<QObject*>("wgtAlarmList");
    ASSERT_TRUE(view && list);
    Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
    ASSERT_TRUE(WaitFor([&] { return !view->GetGraphicsItems().isEmpty(); }));
    tour.Page("Alarm centre with an alarm", page);
    Shot("alarm-centre");
    const QVariant item = view->GetVariantItem(view->GetGraphicsItems().first());
    WithOpenedWindow([&] { QMetaObject::invokeMethod(list, "OnDoubleClick", Q_ARG(QVariant, item)); },
                     [&](QWidget* dialog) {
                         tour.Page("Alarm centre / handling dialog", dialog);
                         Shot("handling-dialog");
                     });
    // The device tree a click on an empty video pane opens.
    QObject* live = page->findChild<QObject*>("RealPlayWin");
    ASSERT_NE(live, nullptr);
    WithOpenedWindow(
        [&] { QMetaObject::invokeMethod(live, "OnSgnClick", Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(int, 0)); },
        [&](QWidget* panel) { tour.Page("Alarm centre / device tree", panel); });
}

// The scheme editor's period dialog, opened from a day of the arming plan.
void TourDefenceTimeDialog(QSingleMainDlg* window, PageTour& tour) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_ALARMCONFIG);
    QObject* day = page ? page->findChild<QObject*>("editor0") : nullptr;
    ASSERT_NE(day, nullptr);
    WithOpenedWindow([&] { QMetaObject::invokeMethod(day, "OnDetail"); },
                     [&](QWidget* dialog) { tour.Page("Event Config / Defence Time dialog", dialog); });
}

class ReadablePagesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadablePagesTest, EveryTextOfEveryPageIsWholeAndStandsOut) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    for (const char* entry : {"Solutions", "Skin", "Sim"}) ASSERT_TRUE(folder.LinkFromAppDir(entry));
    QSystem* store = QSystem::GetInstance();
    store->LoadConfing();
    g_skin = GetParam();
    store->m_strSkin = g_skin;
    ASSERT_TRUE(store->WriteNorConfig());
    KBGUI::Testing::SetHeadless(true);
    qputenv("WDX_SIM_ALARMS", "0");

    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    Readability::Sweep sweep;
    PageTour tour(sweep);
    QTimer::singleShot(0, [&] {
        QSingleMainDlg* window = MainWindow();
        if (window == nullptr) {
            ADD_FAILURE() << "no main window";
            QCoreApplication::quit();
            return;
        }
        EXPECT_EQ(window->size(), QSize(1280, 800));
        QTabWidget* tabs = window->GetContainManager();
        sweep.Check("Main window", window);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            tour.Page(tabs->tabText(i), tabs->widget(i));
            if (tabs->tabText(i) == "Event Config") Shot("scheme-editor");
            if (tabs->tabText(i) == "LOG-MODULE") Shot("log-search");
        }
        TourDevices(window, tour);
        TourHandlingDialog(window, tour);
        TourDefenceTimeDialog(window, tour);
        TourSettings(window, tour);
        window->close();
    });
    EXPECT_EQ(hearth->Run("Wardex-Lite"), 0);
    loader.unload();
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
