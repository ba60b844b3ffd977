// The Simulation menu's device entries and the device list select the device
// on the device-configuration page with module message 112; the page without
// a device says how to choose one; the device web page's closing (main-window
// message 17) brings that page back.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>
#include <QPluginLoader>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "Groundwork/QSystem.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXComponent/KeptInterfaces.h"
#include "kbqttest/AccessWalk.h"
#include "kbqttest/Contrast.h"
#include "kbqttest/HostRun.h"
#include "kbtest/TempDir.h"

namespace {

// The module messages a page is sent, but the main window's question of
// unsaved edits as it closes (100).
class MessageFilter : public QObject {
public:
    QList<QPair<qint64, qint64>> seen;  // code, value
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == ModuleMessageEvent::EventType &&
            static_cast<ModuleMessageEvent*>(event)->code != 100) {
            const auto* msg = static_cast<ModuleMessageEvent*>(event);
            seen.append({msg->code, msg->arg1});
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

TEST(HearthDeviceMenu, ChoosingADevicePostsMessage112ToTheDeviceConfigPage) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    qputenv("WDX_SIM_ALARMS", "0");
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    MessageFilter filter;
    bool pageShown = false;
    bool chosen = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG);
        if (page) page->installEventFilter(&filter);
        chosen = kbqttest::ShowDeviceFromChooser(window, 5);
        QCoreApplication::processEvents();
        pageShown = page && window->GetContainManager()->currentWidget() == page;
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(pageShown);
    ASSERT_EQ(filter.seen.size(), 1);
    EXPECT_EQ(filter.seen[0].first, 112);
    EXPECT_EQ(filter.seen[0].second, 5);
    loader.unload();
}

// The chooser offers "Take Offline" while the chosen device is on the
// network and "Bring Online" while it is off, as it stands then.
TEST(HearthDeviceMenu, OffersOnlyTheChangeOfPresenceThatApplies) {
    qputenv("WDX_SIM_ALARMS", "0");
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    // "offline online" as offered: at start, after taking the device off,
    // after bringing it back.
    QStringList offered;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* chooser = kbqttest::OpenDeviceChooser(window);
        auto* list = chooser ? chooser->findChild<QAbstractItemView*>("viewDevices") : nullptr;
        auto* offline = chooser ? chooser->findChild<QPushButton*>("btnTakeOffline") : nullptr;
        auto* online = chooser ? chooser->findChild<QPushButton*>("btnBringOnline") : nullptr;
        if (list && offline && online) {
            list->setCurrentIndex(list->model()->index(0, 0));
            const auto note = [&] {
                offered << QStringLiteral("%1 %2").arg(offline->isEnabled()).arg(online->isEnabled());
            };
            note();
            offline->click();
            note();
            online->click();
            note();
        }
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(offered, QStringList({"1 0", "0 1", "1 0"}));
    loader.unload();
}

// The Simulation menu makes no menu per device: one entry opens the device
// chooser, the same one each time, which lists each device of the site once.
TEST(HearthDeviceMenu, OneEntryOpensTheChooserThatListsEachDeviceOnce) {
    qputenv("WDX_SIM_ALARMS", "0");
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QStringList subMenus;
    std::vector<std::string> listed;
    bool sameChooser = false;
    int choosers = 0;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* first = kbqttest::OpenDeviceChooser(window);
        for (int opening = 1; opening <= 2; ++opening) {
            QStringList names;
            for (const auto& device : kbqttest::ChooserDevices(window)) names << device.second;
            listed.push_back(names.join(", ").toStdString());
        }
        sameChooser = first != nullptr && kbqttest::OpenDeviceChooser(window) == first;
        choosers = window->findChildren<QDialog*>("DeviceChooser").size();
        for (QMenu* menu : window->SimulationMenu()->findChildren<QMenu*>()) subMenus << menu->objectName();
        window->close();
    });
    EXPECT_EQ(code, 0);
    const std::string site = "Recorder-1, Access-1, DoorStation-1, AlarmHost-1, Controller-1, Camera-6";
    EXPECT_EQ(listed, std::vector<std::string>({site, site}));
    EXPECT_TRUE(sameChooser);
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(subMenus, QStringList({"menuAlarms"}));
    loader.unload();
}

namespace {

KBPluginAPI::IWidget* LoadHearth(QPluginLoader& loader) {
    qputenv("WDX_SIM_ALARMS", "0");
    loader.setFileName(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    return qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
}

bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

// The device configuration page's parts: the hint of the page without a
// device, the device header, the device web page.
struct DeviceConfigParts {
    explicit DeviceConfigParts(QWidget* page)
        : hint(page ? page->findChild<QLabel*>("labPickDevice") : nullptr),
          header(page ? page->findChild<QWidget*>("m_pResourceList") : nullptr),
          web(page ? page->findChild<QWidget*>("m_pPagelet") : nullptr) {}
    bool Found() const { return hint && header && web; }
    // Which one is on show: "hint", "header", "web" or a mix.
    QString Shown() const {
        QStringList shown;
        if (!hint->isHidden()) shown << "hint";
        if (!header->isHidden()) shown << "header";
        if (!web->isHidden()) shown << "web";
        return shown.join('+');
    }
    QLabel* hint;
    QWidget* header;
    QWidget* web;
};

// The main window's device list beside the device-configuration page.
struct DeviceListParts {
    explicit DeviceListParts(QSingleMainDlg* window)
        : tabs(window->GetContainManager()),
          page(tabs->ModulePage(MODULE_INDEX_DEVICECONFIG)),
          panel(window->findChild<QDockWidget*>("DeviceListPanel")),
          tree(window->findChild<QTreeView*>("treeDevices")),
          config(page) {}
    bool Found() const { return page && panel && tree && config.Found(); }
    QContainManager* tabs;
    QWidget* page;
    QDockWidget* panel;
    QTreeView* tree;
    DeviceConfigParts config;
};

// Runs the host: once its window is on show, body gets it with its parts,
// and the window closes after.
int RunWithDeviceList(KBPluginAPI::IWidget* hearth,
                      const std::function<void(QSingleMainDlg*, DeviceListParts&)>& body) {
    return kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        DeviceListParts parts(window);
        if (parts.Found()) {
            body(window, parts);
        } else {
            ADD_FAILURE() << "no device list or device configuration page";
        }
        window->close();
    });
}

// The list's row of a name; invalid when none.
QModelIndex RowOf(QTreeView* tree, const QString& name) {
    const QModelIndexList found =
        tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// The list's rows as "name | type".
QStringList Rows(QTreeView* tree) {
    QStringList rows;
    for (int i = 0; i < tree->model()->rowCount(); ++i)
        rows << tree->model()->index(i, 0).data().toString() + " | " +
                    tree->model()->index(i, 1).data().toString();
    return rows;
}

void Choose(QTreeView* tree, const QString& name) {
    const QModelIndex item = RowOf(tree, name);
    if (!item.isValid()) return;
    tree->scrollTo(item);
    const QRect row = tree->visualRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
}

}  // namespace

TEST(HearthDeviceList, ListsTheSiteByNameAndTypeAndOpensTheChosenDevice) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    MessageFilter filter;
    QStringList rows;
    QString pageBefore;
    QString hintText;
    bool listWithOtherTab = true;
    bool listWithDeviceConfig = false;
    bool listWide = false;
    bool columnsWhole = false;
    QString pageAfter;
    QString shownName;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg*, DeviceListParts& list) {
        QTreeView* tree = list.tree;
        list.page->installEventFilter(&filter);
        rows = Rows(tree);
        list.tabs->setCurrentIndex(list.tabs->indexOf(list.page) == 0 ? 1 : 0);
        listWithOtherTab = !list.panel->isHidden();
        list.tabs->setCurrentWidget(list.page);
        listWithDeviceConfig = WaitFor([&] { return list.panel->isVisible() && tree->isVisible(); });
        listWide = tree->viewport()->width() >= tree->header()->length();
        // Each column as wide as its widest text, measured in the shown style.
        const QAbstractItemView* view = tree;
        columnsWhole = tree->columnWidth(0) >= view->sizeHintForColumn(0) &&
                       tree->columnWidth(1) >= view->sizeHintForColumn(1);
        pageBefore = list.config.Shown();
        hintText = list.config.hint->text();
        Choose(tree, "Recorder-1");
        auto* name = list.config.header->findChild<QLabel*>("m_pDevName");
        WaitFor([&] { return name->text() == "Recorder-1"; });
        shownName = name->text();
        pageAfter = list.config.Shown();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rows, QStringList({"Recorder-1 | Recorder", "Access-1 | Access Controller",
                                 "DoorStation-1 | Door Station", "AlarmHost-1 | Alarm Host",
                                 "Controller-1 | Controller", "Camera-6 | Camera"}));
    EXPECT_FALSE(listWithOtherTab) << "the list goes with the device configuration page";
    EXPECT_TRUE(listWithDeviceConfig);
    EXPECT_TRUE(listWide) << "names and types are seen whole";
    EXPECT_TRUE(columnsWhole) << "each column is as wide as its widest text";
    EXPECT_EQ(pageBefore, "hint");
    EXPECT_EQ(hintText, "No device is chosen. Choose a device in the device list to configure it.");
    EXPECT_EQ(shownName, "Recorder-1");
    EXPECT_EQ(pageAfter, "header");
    ASSERT_FALSE(filter.seen.isEmpty());
    EXPECT_EQ(filter.seen.last(), qMakePair(qint64(112), qint64(1)));
    loader.unload();
}

// Camera-6 has no built-in pages: its web page shows. When the web page
// closes (here without its helper program), the page sends the main window
// message 17 (0, 1, 0), and the main window brings back the device
// configuration page without a device, which says that the page closed
// while Camera-6 stays chosen in the list; a click on it opens the page
// again. 17 with other values changes nothing.
TEST(HearthDeviceList, TheWebPagesCloseBringsBackTheDeviceConfigMainPage) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QString withCamera;
    bool otherValuesIgnored = false;
    QString afterClose;
    QString closedText;
    QString stillChosen;
    QString chosenAgain;
    bool deviceConfigInFront = false;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg*, DeviceListParts& list) {
        QContainManager* tabs = list.tabs;
        QWidget* page = list.page;
        const DeviceConfigParts& parts = list.config;
        tabs->setCurrentWidget(page);
        WaitFor([&] { return list.tree->isVisible(); });
        Choose(list.tree, "Camera-6");
        WaitFor([&] { return parts.Shown() == "web"; });
        withCamera = parts.Shown();
        const int other = tabs->indexOf(page) == 0 ? 1 : 0;
        tabs->setCurrentIndex(other);

        QCoreApplication::postEvent(tabs, new ModuleMessageEvent(17, 0, 0, 0));
        QCoreApplication::postEvent(tabs, new ModuleMessageEvent(17, 1, 1, 0));
        QTest::qWait(100);
        otherValuesIgnored = tabs->currentIndex() == other && parts.Shown() == "web";

        QMetaObject::invokeMethod(parts.web, "SignalCloseDeviceLinkWeb");
        WaitFor([&] { return parts.Shown() == "hint" && tabs->currentWidget() == page; });
        afterClose = parts.Shown();
        closedText = parts.hint->text();
        stillChosen = list.tree->currentIndex().siblingAtColumn(0).data().toString();
        deviceConfigInFront = tabs->currentWidget() == page;
        Choose(list.tree, "Camera-6");
        WaitFor([&] { return parts.Shown() == "web"; });
        chosenAgain = parts.Shown();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(withCamera, "web");
    EXPECT_TRUE(otherValuesIgnored);
    EXPECT_EQ(afterClose, "hint");
    EXPECT_EQ(closedText.toStdString(),
              "The web page of Camera-6 was closed. Choose Camera-6 in the device list again to open it.");
    EXPECT_EQ(stillChosen, "Camera-6");
    EXPECT_TRUE(deviceConfigInFront);
    EXPECT_EQ(chosenAgain, "web");
    loader.unload();
}

// A reader's first walk of every cell of the device list, on a site of 300
// recorders besides the shipped devices, as Qt's bridge answers a call for
// every child (all in one turn): each cell it read answers as itself through
// the walk, and once the reader asks again the list keeps no more than its
// bound of them (besides its headers and the rows on screen), where Qt's own
// reading of a tree view kept every one.
TEST(HearthDeviceList, AReadersWalkOfEveryCellLeavesItsBoundKept) {
    kbtest::TempDir folder("device_list_walk");
    const std::string site = folder / "site.json";
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("python3"),
                          {QStringLiteral("Sim/MakeSite.py"), QStringLiteral("--recorders"),
                           QStringLiteral("300"), QStringLiteral("--out"), QString::fromStdString(site)}),
        0);
    const QByteArray before = qgetenv("WDX_SIM_SITE");
    qputenv("WDX_SIM_SITE", QByteArray::fromStdString(site));
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    int cells = 0, onScreen = 0;
    size_t answeringInWalk = 0, keptAfter = 0;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg*, DeviceListParts& list) {
        list.tabs->setCurrentWidget(list.page);
        if (!WaitFor([&] { return list.tree->isVisible(); })) return;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list.tree);
        std::vector<QAccessible::Id> read;
        for (int i = 0; i < reader->childCount(); ++i)
            if (QAccessibleInterface* cell = reader->child(i)) read.push_back(QAccessible::uniqueId(cell));
        cells = reader->childCount();
        const auto answering = [&read] {
            return static_cast<size_t>(std::count_if(read.begin(), read.end(), [](QAccessible::Id id) {
                QAccessibleInterface* cell = QAccessible::accessibleInterface(id);
                return cell != nullptr && cell->isValid();
            }));
        };
        answeringInWalk = answering();
        QCoreApplication::processEvents();
        reader->child(cells / 2);
        keptAfter = answering();
        const int row = list.tree->visualRect(list.tree->model()->index(0, 0)).height();
        onScreen =
            (list.tree->viewport()->height() / std::max(1, row) + 2) * list.tree->model()->columnCount();
    });
    qputenv("WDX_SIM_SITE", before);
    EXPECT_EQ(code, 0);
    ASSERT_GT(cells, 600);
    EXPECT_EQ(answeringInWalk, static_cast<size_t>(cells)) << "within the walk";
    EXPECT_LE(keptAfter, KWDXComponent::KeptInterfaces::kBound + onScreen + 3)
        << "of " << cells << " cells read";
    loader.unload();
}

namespace {

constexpr int kDefaultWidth = 1280;

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

int LeastWidth(const QWidget* widget) {
    return widget->minimumWidth() > 0 ? widget->minimumWidth() : widget->minimumSizeHint().width();
}

// The least widths of the pages and of the device list, for a failure's message.
QString LeastWidths(QTabWidget* tabs, QWidget* panel) {
    QStringList widths;
    for (int i = 0; i < tabs->count(); ++i)
        widths << QStringLiteral("%1 %2").arg(tabs->tabText(i)).arg(LeastWidth(tabs->widget(i)));
    widths << QStringLiteral("device list %1").arg(panel->isVisible() ? LeastWidth(panel) : 0);
    return widths.join(QStringLiteral(", "));
}

}  // namespace

namespace {

// A case in each skin, named after it.
const auto kSkins = ::testing::Values("DustyBlue", "White");
std::string SkinName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

}  // namespace

class HearthInSkin : public ::testing::TestWithParam<const char*> {
protected:
    // The skin of the case, saved as the client's for the main window to load.
    static bool SaveSkin() {
        QSystem* store = QSystem::GetInstance();
        store->LoadConfing();
        store->m_strSkin = GetParam();
        return store->WriteNorConfig();
    }
};

// The window keeps its default width on every tab, with the device list shown
// beside the device-configuration page and whichever device of the site is
// chosen there: it fits a screen 1366 pixels wide, in each skin.
class HearthWindowWidth : public HearthInSkin {};

TEST_P(HearthWindowWidth, EveryTabFitsTheDefaultWidthWithTheDeviceListShown) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    ASSERT_TRUE(SaveSkin());
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    int startWidth = 0;
    bool listShown = false;
    QStringList visited, tooWide;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg* window, DeviceListParts& list) {
        QContainManager* tabs = list.tabs;
        startWidth = window->width();
        const auto check = [&](const QString& where) {
            Settle();
            visited << where;
            const int least = std::max(window->width(), window->minimumSizeHint().width());
            if (least > kDefaultWidth)
                tooWide
                    << QStringLiteral("%1: %2 (%3)").arg(where).arg(least).arg(LeastWidths(tabs, list.panel));
        };
        tabs->setCurrentWidget(list.page);
        listShown = WaitFor([&] { return list.panel->isVisible() && list.tree->isVisible(); });
        check("Device Config");
        auto* name = list.config.header->findChild<QLabel*>("m_pDevName");
        for (int i = 0; i < list.tree->model()->rowCount(); ++i) {
            const QString device = list.tree->model()->index(i, 0).data().toString();
            Choose(list.tree, device);
            WaitFor([&] { return name->text() == device || list.config.Shown() == "web"; });
            check("Device Config / " + device);
        }
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            check(tabs->tabText(i));
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(startWidth, kDefaultWidth);
    EXPECT_TRUE(listShown);
    EXPECT_GE(visited.size(), 11) << visited.join(", ").toStdString();
    EXPECT_TRUE(tooWide.isEmpty()) << tooWide.join("\n").toStdString();
    loader.unload();
}

// Folding the alarm centre's live view away and back leaves the window as
// wide as it was, there and on every tab and device shown after.
TEST_P(HearthWindowWidth, FoldingTheAlarmCentresLiveViewKeepsTheWindowsWidth) {
    if (!QFile::exists("Solutions/libRigwright.so") || !QFile::exists("Solutions/libAlertdeck.so"))
        GTEST_SKIP() << "no device configuration or alarm centre plug-in";
    ASSERT_TRUE(SaveSkin());
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    int startWidth = 0;
    bool folded = false, unfolded = false;
    QStringList widths;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg* window, DeviceListParts& list) {
        QContainManager* tabs = list.tabs;
        QWidget* centre = nullptr;
        tabs->GotoItem(window, MODULE_INDEX_ALARMCENTER, &centre, QString(), false);
        auto* toggle = centre ? centre->findChild<QCheckBox*>("chkShrinkBar") : nullptr;
        auto* liveView = centre ? centre->findChild<QWidget*>("wgtRealPlay") : nullptr;
        if (!toggle || !liveView) {
            ADD_FAILURE() << "no alarm centre page with its collapse toggle";
            return;
        }
        Settle();
        startWidth = window->width();
        const auto note = [&](const QString& where) {
            Settle();
            widths << QStringLiteral("%1: %2").arg(where).arg(window->width());
        };
        QTest::mouseClick(toggle, Qt::LeftButton);
        folded = WaitFor([&] { return !liveView->isVisible(); });
        note("folded");
        QTest::mouseClick(toggle, Qt::LeftButton);
        unfolded = WaitFor([&] { return liveView->isVisible(); });
        note("unfolded");
        // Camera-6 from the alarm centre through the Simulation menu: the
        // device-configuration page and the device list come in place of
        // the alarm centre.
        kbqttest::ShowDeviceFromChooser(window, 6);
        WaitFor([&] { return list.config.Shown() == "web"; });
        note("Device Config / Camera-6");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            note(tabs->tabText(i));
        }
        tabs->setCurrentWidget(centre);
        note("alarm centre again");
        tabs->setCurrentWidget(list.page);
        note("Device Config from the alarm centre");
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(startWidth, kDefaultWidth);
    EXPECT_TRUE(folded && unfolded);
    QStringList wider;
    for (const QString& seen : widths) {
        if (!seen.endsWith(QStringLiteral(": %1").arg(startWidth))) wider << seen;
    }
    EXPECT_GE(widths.size(), 9) << widths.join(", ").toStdString();
    EXPECT_TRUE(wider.isEmpty()) << wider.join(", ").toStdString();
    loader.unload();
}

INSTANTIATE_TEST_SUITE_P(Skins, HearthWindowWidth, kSkins, SkinName);

namespace {

// Tab from the window's tab bar until the control has the keyboard: false
// when a round of every stop did not reach it.
bool TabTo(QSingleMainDlg* window, QWidget* control) {
    QWidget* bar = window->GetContainManager()->tabBar();
    window->activateWindow();
    bar->setFocus(Qt::TabFocusReason);
    WaitFor([&] { return bar->hasFocus(); });
    for (int stop = 0; stop < 200 && !control->hasFocus(); ++stop)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    return control->hasFocus();
}

// The pixels round and over the widget that stand out from what was there
// before by at least the contrast the parts of a control need (WCAG 2's 3:1).
int StandingOut(const QImage& before, const QImage& after) {
    int count = 0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            count += kbqttest::ContrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0;
    return count;
}

// What the screen shows of an area of the window: on a real display, its
// own pixels (the case runs on Xvfb too).
QImage OnScreen(QWidget* window, const QRect& area) {
    return window->windowHandle()
        ->screen()
        ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage();
}

}  // namespace

// The device list beside Device Config is named for a reader, and reached by
// Tab it shows it has the keyboard: a ring round it that stands out from
// what was there as a control's parts must, in each skin (the style's own
// sign, its current row's dotted frame, changed at most 27 grey levels).
class HearthDeviceListInSkin : public HearthInSkin {};

TEST_P(HearthDeviceListInSkin, IsNamedForAReaderAndRingedWhenTabbedTo) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    ASSERT_TRUE(SaveSkin());
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    QString name;
    bool reached = false;
    int ring = 0, standingOut = 0;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg* window, DeviceListParts& list) {
        list.tabs->setCurrentWidget(list.page);
        if (!WaitFor([&] { return list.tree->isVisible(); })) return;
        name = QAccessible::queryAccessibleInterface(list.tree)->text(QAccessible::Name);
        constexpr int kAround = 3;
        const QRect area = QRect(list.tree->mapTo(window, QPoint(0, 0)), list.tree->size())
                               .adjusted(-kAround, -kAround, kAround, kAround);
        Settle();
        const QImage before = OnScreen(window, area);
        reached = TabTo(window, list.tree);
        Settle();
        const QImage after = OnScreen(window, area);
        ring = 2 * (list.tree->width() + list.tree->height());
        standingOut = StandingOut(before, after);
        if (standingOut < ring) {
            before.save(QDir::temp().filePath(QStringLiteral("device_list_unfocused.png")));
            after.save(QDir::temp().filePath(QStringLiteral("device_list_focused.png")));
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(name.toStdString(), "Device List");
    EXPECT_TRUE(reached) << "the list by Tab";
    EXPECT_GE(standingOut, ring)
        << "pixels standing out as the list takes the keyboard, against a ring round it";
    loader.unload();
}

// The row a click chooses and the row Down reaches read as they did before
// the list showed the keyboard: white on the chosen row's blue, 4.5:1 and
// more on the screen's pixels, in each skin; the keyboard's current row
// keeps its ring, which goes with the keyboard.
TEST_P(HearthDeviceListInSkin, TheRowAClickChoosesOrTheKeysReachReads) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    ASSERT_TRUE(SaveSkin());
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    double byClick = 0, byKeys = 0;
    QString clickSeen, keysSeen, reached;
    int ring = 0, cellOutline = 0;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg* window, DeviceListParts& list) {
        QTreeView* tree = list.tree;
        list.tabs->setCurrentWidget(list.page);
        if (!WaitFor([&] { return tree->isVisible(); })) return;
        Choose(tree, "Access-1");
        WaitFor([&] { return tree->currentIndex().data().toString() == "Access-1"; });
        Settle();
        byClick = kbqttest::Access::RowContrast(tree, tree->currentIndex(), &clickSeen);
        if (!TabTo(window, tree)) return;
        QTest::keyClick(tree, Qt::Key_Down);
        Settle();
        const QModelIndex current = tree->currentIndex();
        reached = current.data().toString();
        byKeys = kbqttest::Access::RowContrast(tree, current, &keysSeen);
        // The current row with the keyboard and after Tab took it on.
        const QRect cell = tree->visualRect(current);
        const QRect area(tree->viewport()->mapTo(window, cell.topLeft()), cell.size());
        const QImage focused = OnScreen(window, area);
        focused.save(QDir::temp().filePath(QStringLiteral("device_list_row_%1.png").arg(GetParam())));
        QTest::keyClick(tree, Qt::Key_Tab);
        Settle();
        ring = StandingOut(OnScreen(window, area), focused);
        cellOutline = cell.width() + cell.height();
    });
    EXPECT_EQ(code, 0);
    std::cout << GetParam() << ": the row a click chose reads " << byClick << ":1 ("
              << clickSeen.toStdString() << "), the row Down reached " << byKeys << ":1 ("
              << keysSeen.toStdString() << ")\n";
    EXPECT_GE(byClick, 4.5) << clickSeen.toStdString();
    EXPECT_EQ(reached.toStdString(), "DoorStation-1");
    EXPECT_GE(byKeys, 4.5) << keysSeen.toStdString();
    EXPECT_GE(ring, cellOutline) << "pixels of the current row's ring, against half its outline";
    loader.unload();
}

INSTANTIATE_TEST_SUITE_P(Skins, HearthDeviceListInSkin, kSkins, SkinName);

// F6 out of the list into the page beside shows the device the keyboard
// leaves, as Enter there would, and the keyboard lands in the page's header
// (the header's first group; Shift+F6, its last); a row already shown is not
// chosen again.
TEST(HearthDeviceList, F6OutOfTheListShowsTheDeviceTheKeyboardLeaves) {
    if (!QFile::exists("Solutions/libRigwright.so")) GTEST_SKIP() << "no device configuration plug-in";
    QPluginLoader loader;
    KBPluginAPI::IWidget* hearth = LoadHearth(loader);
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    MessageFilter filter;
    QString shown, landed, shownAgain;
    int choicesAgain = -1;
    const int code = RunWithDeviceList(hearth, [&](QSingleMainDlg* window, DeviceListParts& list) {
        QTreeView* tree = list.tree;
        list.tabs->setCurrentWidget(list.page);
        list.page->installEventFilter(&filter);
        if (!WaitFor([&] { return tree->isVisible(); }) || !TabTo(window, tree)) return;
        QTest::keyClick(tree, Qt::Key_Down);
        QTest::keyClick(tree, Qt::Key_F6);
        auto* name = list.config.header->findChild<QLabel*>("m_pDevName");
        WaitFor([&] { return name->text() == "Access-1" && !tree->hasFocus(); });
        shown = name->text();
        QWidget* at = QApplication::focusWidget();
        landed =
            at != nullptr && list.config.header->isAncestorOf(at) ? at->objectName() : QString("elsewhere");
        const auto choicesMade = [&filter] {
            return std::count_if(filter.seen.begin(), filter.seen.end(),
                                 [](const QPair<qint64, qint64>& seen) { return seen.first == 112; });
        };
        const auto choices = choicesMade();
        if (!TabTo(window, tree)) return;
        QTest::keyClick(tree, Qt::Key_F6, Qt::ShiftModifier);
        WaitFor([&] { return !tree->hasFocus(); });
        shownAgain = name->text();
        choicesAgain = static_cast<int>(choicesMade() - choices);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown.toStdString(), "Access-1");
    EXPECT_EQ(landed.toStdString(), "btnTimeSetup");
    EXPECT_EQ(shownAgain.toStdString(), "Access-1");
    EXPECT_EQ(choicesAgain, 0) << "the row shown already is not chosen again";
    loader.unload();
}
