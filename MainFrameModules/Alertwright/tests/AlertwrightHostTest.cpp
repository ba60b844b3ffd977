// The alarm-scheme plug-in as the host drives it. End to end: the main
// window stand-in runs the client over the fixture site; the operator arms a
// type of a camera channel, draws a Monday period and saves; the client is
// closed, run again, and both are back.
#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStandardItem>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QIcon>
#include <QPluginLoader>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include "KWDXComponent/GroupTreeView.h"

#include <functional>
#include <memory>

#include "Groundwork/QVideoWindow.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBSkin.h"
#include "KBGui/KBSwitchButton.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include <QMenuBar>
#include "kbqttest/HostRun.h"
#include "kbqttest/Keys.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/QtWait.h"
#include "kbtest/Wait.h"

namespace {

using kbqttest::Repeat;
namespace Keys = kbqttest::Keys;

// The alarm-scheme page once the main window is on screen; null when it
// never comes.
QWidget* SchemePage(QSingleMainDlg* window) {
    QWidget* page = nullptr;
    if (window == nullptr || !window->windowHandle() || !window->windowHandle()->isExposed()) return nullptr;
    if (window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCONFIG, &page, QString(), false) != 0)
        return nullptr;
    return page;
}

// The shown index of a node in a tree view; invalid when none.
QModelIndex FindNode(KWDXComponent::GroupTreeView* view, int nodeType, qint64 id) {
    QAbstractItemModel* model = view->model();
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data(KWDXModel::ROLE_NODE_TYPE).toInt() == nodeType &&
                index.data(KWDXModel::ROLE_NODE_ID).toLongLong() == id)
                return index;
            const QModelIndex below = find(index);
            if (below.isValid()) return below;
        }
        return QModelIndex();
    };
    return find(QModelIndex());
}

// Clicks the device-tree node as a person does.
bool ClickNode(QWidget* page, int nodeType, qint64 id) {
    auto* view = page->findChild<KWDXComponent::GroupTreeView*>("treeView");
    const QModelIndex index = view != nullptr ? FindNode(view, nodeType, id) : QModelIndex();
    if (!index.isValid()) return false;
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    return true;
}

bool ClickUnit(QWidget* page, qint64 unitId) { return ClickNode(page, KWDXModel::NODE_CHANNEL, unitId); }

// The page's classes are the plug-in's own: the test finds its widgets by
// name and class of Qt or of the shared libraries only.
QWidget* Display(QWidget* page, const char* day) {
    auto* editor = page->findChild<QWidget*>(day);
    return editor != nullptr ? editor->findChild<QWidget*>("wndDisplay") : nullptr;
}

// Whether the day bar paints the arming colour at that second.
bool Armed(QWidget* display, int seconds) {
    const QImage bar = display->grab().toImage();
    const QColor painted = bar.pixelColor(seconds * display->width() / 86399, display->height() / 2);
    return painted == QColor("#3AAA24") || painted == QColor("#5DE6A3");
}

QPoint At(QWidget* display, int seconds) {
    return QPoint(seconds * display->width() / 86399, display->height() / 2);
}

void Drag(QWidget* display, QPoint from, QPoint to) {
    QTest::mouseMove(display, from);
    QTest::mousePress(display, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(display, to);
    QTest::mouseRelease(display, Qt::LeftButton, Qt::NoModifier, to);
}

struct Seen {
    bool armed = false;
    bool marked = false;
    QString type;
    // Monday painted armed at 07:00, 08:30, 09:30, 10:30.
    QList<bool> monday;
};

// Runs the client once; act gets the shown page and says when it is done.
int RunClient(const std::function<bool(QWidget*)>& act) {
    QPluginLoader loader(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions/libHearth.so");
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    if (hearth == nullptr) {
        ADD_FAILURE() << loader.errorString().toStdString();
        return -1;
    }
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [act](QSingleMainDlg* window) {
        Repeat(200, [act, window] {
            QWidget* page = SchemePage(window);
            if (page == nullptr) return false;
            if (!act(page)) ADD_FAILURE() << "the page did not do what was asked";
            window->close();
            return true;
        });
    });
    loader.unload();
    return code;
}

TEST(AlarmSchemeHost, AnArmedTypeAndItsMondayPeriodAreBackAfterARestart) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.CopySkinTree());
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions", "Solutions"));

    const int code = RunClient([](QWidget* page) {
        if (!ClickUnit(page, 1001)) return false;
        auto* armed = page->findChild<KBGUI::KBSwitchButton*>("btnOpenStatus");
        QTest::mouseClick(armed, Qt::LeftButton);
        QTest::mouseClick(page->findChild<QPushButton*>("btnDefTime"), Qt::LeftButton);
        QWidget* monday = Display(page, "editor1");
        if (monday == nullptr || !armed->isToggled()) return false;
        // Erase the whole day, then draw 08:00 to 10:00.
        Drag(monday, QPoint(1, 5), QPoint(monday->width() - 1, 5));
        Drag(monday, At(monday, 28800 + 450), At(monday, 36000 - 450));
        QTest::mouseClick(page->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        return true;
    });
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(QFile::exists("Conf/User/AlarmScheme.json"));

    Seen seen;
    ASSERT_EQ(
        RunClient([&seen](QWidget* page) {
            if (!ClickUnit(page, 1001)) return false;
            seen.armed = page->findChild<KBGUI::KBSwitchButton*>("btnOpenStatus")->isToggled();
            for (QPushButton* item : page->findChild<QWidget*>("listChannel")->findChildren<QPushButton*>())
                // The IVS header is a checkable item too: it is checked while expanded.
                if (item->isChecked() && item->objectName() != "btnSubControll")
                    seen.marked = !item->findChild<QLabel*>("lblPix")->isHidden();
            seen.type = page->findChild<QLabel*>("lblSettingType")->text();
            QTest::mouseClick(page->findChild<QPushButton*>("btnDefTime"), Qt::LeftButton);
            QWidget* monday = Display(page, "editor1");
            for (int at : {25200, 30600, 34200, 37800}) seen.monday << Armed(monday, at);
            return true;
        }),
        0);
    EXPECT_TRUE(seen.armed);
    EXPECT_TRUE(seen.marked);
    EXPECT_EQ(seen.type, "Motion Detection");
    EXPECT_EQ(seen.monday, QList<bool>({false, true, true, false}));
}

// A shown widget of that name (the tabs carry hidden namesakes).
template <class T>
T* Shown(QWidget* parent, const char* name) {
    for (T* child : parent->findChildren<T*>(name))
        if (child->isVisible()) return child;
    return nullptr;
}

// Double-clicks a node of the video tree onto a window of the split.
bool BindToWindow(QWidget* videoTab, int window, qint64 unitId) {
    auto* windows = videoTab->findChild<QVideoWindow*>("wndSplitWindow");
    auto* view = videoTab->findChild<KWDXComponent::GroupTreeView*>("treeView");
    const QModelIndex index =
        view != nullptr ? FindNode(view, KWDXModel::NODE_CHANNEL, unitId) : QModelIndex();
    if (windows == nullptr || !index.isValid()) return false;
    QTest::mouseClick(windows->GetVideoWnd(window), Qt::LeftButton);
    view->scrollTo(index);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    return true;
}

// A user's tick on a node of a linkage tab's tree.
bool Tick(QWidget* tab, qint64 unitId) {
    auto* tree = tab->findChild<KWDXComponent::GroupTreeCtrl*>();
    auto* model = tab->findChild<KWDXModel::GroupTreeModel*>();
    QStandardItem* item = model != nullptr ? model->GetItem(KWDXModel::NODE_CHANNEL, unitId) : nullptr;
    if (tree == nullptr || item == nullptr) return false;
    tree->SelectItem(item);
    item->setCheckState(Qt::Checked);
    return true;
}

QStringList Column(QAbstractItemView* view, int column) {
    QStringList texts;
    for (int row = 0; view != nullptr && row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, column).data().toString();
    return texts;
}

struct Linked {
    QStringList windows;
    QStringList channels;
    QStringList doors;
    QStringList commands;
    bool output = false;
};

// Access-1's first input: Camera 1 and 2 on windows 1 and 2 of the default
// four, door 2301 "Always Close" and Recorder-1's output; saved, and all of
// it back in the page of the next run.
TEST(AlarmSchemeHost, LinkedVideoDoorAndOutputAreBackAfterARestart) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.CopySkinTree());
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions", "Solutions"));

    const int code = RunClient([](QWidget* page) {
        if (!ClickNode(page, KWDXModel::NODE_DEVICE, 2)) return false;
        QTest::mouseClick(Shown<QPushButton>(page, "btnAlarmIn"), Qt::LeftButton);
        QTest::mouseClick(Shown<QPushButton>(page, "btnVideo"), Qt::LeftButton);
        QWidget* video = page->findChild<QWidget*>("QAlarmVideoEditor");
        if (!BindToWindow(video, 0, 1001) || !BindToWindow(video, 1, 1002)) return false;

        QTest::mouseClick(Shown<QPushButton>(page, "btnLinkDoor"), Qt::LeftButton);
        QWidget* doors = page->findChild<QWidget*>("QAlarmDoorEditor");
        if (!Tick(doors, 2301)) return false;
        // The click that ticked it.
        auto* doorTree = doors->findChild<KWDXComponent::GroupTreeCtrl*>();
        emit doorTree->SignalClicked(doorTree->GetSelectedItem()->index(), 1);
        auto* table = doors->findChild<QAbstractItemView*>("tableDoor");
        const QModelIndex command = table->model()->index(0, 2);
        emit table->clicked(command);
        auto* combo = qobject_cast<QComboBox*>(table->indexWidget(command));
        if (combo == nullptr) return false;
        combo->setCurrentIndex(1);

        QTest::mouseClick(Shown<QPushButton>(page, "btnAlarmOut"), Qt::LeftButton);
        if (!Tick(page->findChild<QWidget*>("QAlarmOutEditor"), 1201)) return false;
        QTest::mouseClick(Shown<QPushButton>(page, "btnSave"), Qt::LeftButton);
        return true;
    });
    ASSERT_EQ(code, 0);

    Linked seen;
    ASSERT_EQ(
        RunClient([&seen](QWidget* page) {
            if (!ClickNode(page, KWDXModel::NODE_DEVICE, 2)) return false;
            QTest::mouseClick(Shown<QPushButton>(page, "btnAlarmIn"), Qt::LeftButton);
            auto* video =
                page->findChild<QWidget*>("QAlarmVideoEditor")->findChild<QAbstractItemView*>("tableView");
            seen.windows = Column(video, 0);
            seen.channels = Column(video, 1);
            auto* doors =
                page->findChild<QWidget*>("QAlarmDoorEditor")->findChild<QAbstractItemView*>("tableDoor");
            seen.doors = Column(doors, 0);
            seen.commands = Column(doors, 2);
            auto* outputs =
                page->findChild<QWidget*>("QAlarmOutEditor")->findChild<KWDXModel::GroupTreeModel*>();
            seen.output = outputs->GetItem(KWDXModel::NODE_CHANNEL, 1201)->checkState() == Qt::Checked;
            return true;
        }),
        0);
    EXPECT_EQ(seen.windows, QStringList({"1", "2"}));
    EXPECT_EQ(seen.channels, QStringList({"Recorder-1: Camera 1", "Recorder-1: Camera 2"}));
    EXPECT_EQ(seen.commands, QStringList{"Always Close"});
    EXPECT_EQ(seen.doors.size(), 1);
    EXPECT_TRUE(seen.output);
}

// Quitting (Ctrl+Q, or File > Quit) or a restart with Camera 2's Motion
// Detection switched on and not saved asks first; Enter (No, the box's
// default) keeps the client and the edit on show; Yes, by keys too, quits
// without saving.
TEST(AlarmSchemeHost, QuittingWithEditsNotSavedAsksAndEnterKeepsThem) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.CopySkinTree());
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions", "Solutions"));
    QPluginLoader loader(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions/libHearth.so");
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    // The question is shown and answered by keys.
    KBGUI::Testing::SetHeadless(false);
    // The site of the tests, on a display too (its run sets no site).
    if (qEnvironmentVariableIsEmpty("WDX_SIM_SITE"))
        qputenv("WDX_SIM_SITE",
                qgetenv("KB_SOURCE_DIR") + "/MainFrameModules/Alertwright/tests/data/site-schemes.json");
    QStringList asked;
    bool edited = false, kept = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        Repeat(200, [&, window] {
            QWidget* page = SchemePage(window);
            if (page == nullptr) return false;
            auto* armed = page->findChild<KBGUI::KBSwitchButton*>("btnOpenStatus");
            // The tree's search narrowed to the camera, the arrows to its row.
            auto* search = Shown<QLineEdit>(page, "editSearch");
            auto* tree = Shown<QAbstractItemView>(page, "treeView");
            bool moved = search != nullptr && tree != nullptr && Keys::TabTo(search);
            if (moved) {
                Keys::Press(Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(search, "Camera 2");
                moved = Keys::TabTo(tree);
                for (int i = 0; moved && i < 20 && tree->currentIndex().data().toString() != "Camera 2"; ++i)
                    Keys::Press(Qt::Key_Down);
                moved = moved && tree->currentIndex().data().toString() == "Camera 2";
                // Enter shows the row's schemes (the arrows only move).
                if (moved) Keys::Press(Qt::Key_Return);
            }
            const bool reached = moved && Keys::TabTo(armed);
            if (reached) {
                Keys::Press(Qt::Key_Space);
                edited = armed->isToggled();
            }
            EXPECT_TRUE(moved && reached) << "Camera 2 " << moved << ", its switch " << reached;
            Keys::AnswerBoxWhenShown(asked);
            Keys::Quit(window->menuBar());
            kept = window->isVisible() && armed->isToggled() &&
                   window->GetContainManager()->currentWidget() == page;
            // A restart (a page's request) asks too.
            Keys::AnswerBoxWhenShown(asked);
            ModuleMessageEvent restart(102);
            QCoreApplication::sendEvent(window, &restart);
            kept = kept && window->isVisible() && armed->isToggled();
            Keys::AnswerBoxWhenShown(asked, KBGUI::KBMessageBox::kYes);
            Keys::Quit(window->menuBar());
            // Never hang: a client still running is closed.
            if (window->isVisible()) QCoreApplication::quit();
            return true;
        });
    });
    loader.unload();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(edited);
    EXPECT_TRUE(kept) << "Enter keeps the client and the edit";
    const QString question = "Event Config: Configuration not saved.\nQuit without saving?";
    EXPECT_EQ(asked, (QStringList{question, question, question})) << asked.join('|').toStdString();
    EXPECT_FALSE(QFile::exists("Conf/User/AlarmScheme.json")) << "nothing saved";
}

// The module widget makes its page once, on demand; the menu icon's
// pictures come from the skin in effect.
TEST(AlarmSchemeModule, ThePageIsMadeOnceAndTheMenuIconFollowsTheSkin) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.CopySkinTree());
    QPluginLoader loader(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions/libAlertwright.so");
    auto* root = qobject_cast<KBPluginAPI::IClientUIPluginAPI*>(loader.instance());
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    root->InitUI();
    KBPluginAPI::IAbstractWidget* widget = root->GetAbstractUI()->CreateAbstractWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->OnMsg(1, QVariant(), QVariant()));
    QPointer<QWidget> page = widget->GetWidget();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(widget->GetWidget(), page.data());
    EXPECT_EQ(page->objectName(), "QAlarmSchemeEditor");
    // Without the host's device manager the page stays disabled.
    EXPECT_FALSE(page->isEnabled());
    EXPECT_EQ(widget->GetPanelName(), "Event Config");
    EXPECT_EQ(widget->GetNormalImage(), "./Skin/White/Alertwright/log.png");
    for (const QString skin : {"White", "DustyBlue"}) {
        KBGUI::SetSkinVersion(skin);
        const QIcon icon = widget->GetMenuIcon();
        const std::pair<QIcon::Mode, const char*> pictures[] = {{QIcon::Normal, "MenuAlarmConfig_n.png"},
                                                                {QIcon::Selected, "MenuAlarmConfig_h.png"},
                                                                {QIcon::Active, "MenuAlarmConfig_d.png"}};
        for (const auto& picture : pictures) {
            const QImage expected = QPixmap("Skin/" + skin + "/Alertwright/" + picture.second)
                                        .toImage()
                                        .convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(
                icon.pixmap(expected.size(), picture.first).toImage().convertToFormat(QImage::Format_ARGB32),
                expected)
                << skin.toStdString() << " " << picture.second;
        }
    }
    KBGUI::SetSkinVersion("DustyBlue");
    root->UninitUI();
    EXPECT_FALSE(page.isNull()) << "the host owns the page";
    delete page.data();
    root->UninitLogical();
    delete dynamic_cast<QObject*>(root);
}

}  // namespace
