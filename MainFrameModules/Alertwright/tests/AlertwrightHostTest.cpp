// The alarm-scheme plug-in as the host drives it. End to end: the main
// window stand-in runs the client over the fixture site; the operator arms a
// type of a camera channel, draws a Monday period and saves; the client is
// closed, run again, and both are back.
#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QIcon>
#include <QPluginLoader>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBSkin.h"
#include "KBGui/KBSwitchButton.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXModel/GroupTreeModel.h"
#include "HostPluginTest.h"
#include "TestAppFolder.h"
#include "kbtest/Wait.h"

namespace {

QSingleMainDlg* MainWindow() { return qobject_cast<QSingleMainDlg*>(HostTest::TopLevel("QSingleMainDlg")); }

using HostTest::Repeat;

// The alarm-scheme page once the main window is on screen; null when it
// never comes.
QWidget* SchemePage(QSingleMainDlg* window) {
    QWidget* page = nullptr;
    if (window == nullptr || !window->windowHandle() || !window->windowHandle()->isExposed()) return nullptr;
    if (window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCONFIG, &page, QString(), false) != 0)
        return nullptr;
    return page;
}

// Clicks the device-tree node of a unit as a person does.
bool ClickUnit(QWidget* page, qint64 unitId) {
    auto* view = page->findChild<QTreeView*>("treeView");
    if (view == nullptr) return false;
    QAbstractItemModel* model = view->model();
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data(KWDXModel::ROLE_NODE_TYPE).toInt() == KWDXModel::NODE_CHANNEL &&
                index.data(KWDXModel::ROLE_NODE_ID).toLongLong() == unitId)
                return index;
            const QModelIndex below = find(index);
            if (below.isValid()) return below;
        }
        return QModelIndex();
    };
    const QModelIndex index = find(QModelIndex());
    if (!index.isValid()) return false;
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    return true;
}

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
    QTimer::singleShot(0, [act] {
        Repeat(200, [act] {
            QSingleMainDlg* window = MainWindow();
            QWidget* page = SchemePage(window);
            if (page == nullptr) return false;
            if (!act(page)) ADD_FAILURE() << "the page did not do what was asked";
            window->close();
            return true;
        });
    });
    const int code = hearth->Run("Wardex-Lite");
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

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
