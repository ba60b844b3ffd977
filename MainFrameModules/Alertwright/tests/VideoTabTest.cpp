// The "Link Video" tab on its own and inside the editor: split changes and
// parked windows, binding by menu, double click and drop, window swaps, the
// TV-wall link time and its warning, the default layout and the record
// warning of a bound window, and the names of a row's buttons.
#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoView.h"
#include "AlertwrightFixture.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "Groundwork/QVideoWindow.h"
#include "KBGui/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "kbqttest/Dialogs.h"

namespace AlertwrightTesting {
namespace {

// Puts linked-video schemes into a QAlarmVideoEditor, acts on it as a user would and reads the
// result back. Data enters through UpdateData() and leaves through GetData(); VideoTab wraps both
// and finds the tree, the split windows and the table by their object names. A typical test shows
// the tab, loads a layout, selects a window and binds something from the tree, with the selected
// window deciding where the binding lands. Window indexes count from 0, while the table shows them
// from 1. The last test goes through the complete editor instead, because its notice concerns the
// device whose scheme is shown.
AlarmLinkVideoChannelInfo VideoBound(const char* id, int stream = 2) {
    AlarmLinkVideoChannelInfo binding;
    binding.channelId = id;
    binding.streamType = stream;
    return binding;
}

// A scheme's linked video on a layout of that many windows (0: none stored).
AlarmVideoLinkInfo Scheme(int windows, const QMap<int, AlarmLinkVideoChannelInfo>& channels) {
    AlarmVideoLinkInfo info;
    // With 0 the count keeps the value a new AlarmVideoLinkInfo has, which stands for a scheme
    // that stores no layout.
    if (windows > 0) info.splitInfo.nSplit[2] = windows;
    info.channels = channels;
    return info;
}

// The tab's parts, found as a person sees them.
struct VideoTab {
    // Held by value, so a new VideoTab starts with a new tab and no parked windows from an earlier
    // one.
    QAlarmVideoEditor tab;

    QVideoWindow* Windows() { return tab.findChild<QVideoWindow*>("wndSplitWindow"); }
    QAlarmVideoView* Table() { return tab.findChild<QAlarmVideoView*>("tableView"); }
    KWDXComponent::GroupTreeCtrl* Tree() { return tab.findChild<KWDXComponent::GroupTreeCtrl*>("treeVideo"); }
    KWDXModel::GroupTreeModel* Model() { return tab.findChild<KWDXModel::GroupTreeModel*>(); }
    QStandardItem* Node(int nodeType, int64_t id) { return Model()->GetItem(nodeType, id); }
    // Shown with a scheme that links the TV wall for 60 s: the link time's box.
    QLineEdit* ShowLinkTime() {
        tab.show();
        // The link needs a bound window: removing the last binding switches it off, as
        // RemovingTheLastBindingTurnsTheTvWallOff shows.
        AlarmVideoLinkInfo info = Scheme(4, {{0, VideoBound("6$1$0$0")}});
        info.linkTvWall = true;
        info.tvWallLinkTime = 60;
        tab.UpdateData(info);
        return tab.findChild<QLineEdit*>("edtLinkTime");
    }

    // Changes the layout by the toolbar button, as opposed to UpdateData(), which shows another
    // scheme. Only the toolbar's way keeps the bindings of windows that drop out.
    void Split(int windows) { tab.findChild<QSplitControl*>("wndSplitToolBar")->Button(windows)->click(); }
    // A real click on the pane; a binding made from the tree afterwards starts at this window.
    void SelectWindow(int window) { QTest::mouseClick(Windows()->GetVideoWnd(window), Qt::LeftButton); }
    // Read through GetData(), so this is what the scheme would hold; bindings of parked windows
    // are not among them.
    QMap<int, AlarmLinkVideoChannelInfo> Channels() {
        AlarmVideoLinkInfo info;
        tab.GetData(info);
        return info.channels;
    }
    QMap<int, QString> Ids() {
        QMap<int, QString> ids;
        // Channels() builds a new map at each call, so the result is kept here: cbegin() and
        // cend() must come from the same map.
        const auto channels = Channels();
        for (auto it = channels.cbegin(); it != channels.cend(); ++it)
            ids.insert(it.key(), it.value().channelId);
        return ids;
    }
    // Column 0 of the table, one row per bound window, numbered from 1: bindings in windows 0 and
    // 6 give "1" and "7".
    QStringList WindowIds() {
        QStringList rows;
        QAbstractItemModel* model = Table()->model();
        for (int row = 0; row < model->rowCount(); ++row) rows << model->index(row, 0).data().toString();
        return rows;
    }
    // The tree menu of a node, as a right click opens it.
    QStringList MenuOf(int nodeType, int64_t id) {
        QStandardItem* item = Node(nodeType, id);
        // The node is selected first, as a right click on a tree row would do before its menu
        // opens.
        Tree()->SelectItem(item);
        tab.OnGroupTreeClick(item->index(), 2);
        QStringList texts;
        for (QMenu* menu : tab.findChildren<QMenu*>()) {
            // Menus opened earlier can still be children of the tab, so only one on screen counts.
            // This also needs OnGroupTreeClick() to return while the menu is still open.
            if (!menu->isVisible()) continue;
            for (QAction* action : menu->actions()) texts << action->text();
        }
        return texts;
    }
    // Triggers the entry with this text in the open menu, then closes the menu. A text that
    // matches no entry, such as "", just closes it.
    void Choose(const QString& text) {
        for (QMenu* menu : tab.findChildren<QMenu*>()) {
            if (!menu->isVisible()) continue;
            for (QAction* action : menu->actions())
                if (action->text() == text) action->trigger();
            // Triggering an action from code does not close its menu, and a menu left open would
            // add its entries to the next MenuOf().
            menu->close();
        }
    }
    // Takes ownership of the mime data. The events merely point to it, and sendEvent() returns
    // after they have been handled, so it can be deleted at the end.
    void Drop(int window, QMimeData* mime) {
        QWidget* pane = Windows()->GetVideoWnd(window);
        // Qt hands a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(pane->rect().center(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &enter);
        QDropEvent drop(pane->rect().center(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &drop);
        delete mime;
    }
};

using VideoTabTest = EditorTest;

// Shrinking the split parks the binding of a window that no longer fits, and growing it again
// brings the binding back. Showing a scheme must empty that store, or a binding of the previous
// scheme would slip into the next one.
TEST_F(VideoTabTest, AShrunkSplitParksWindowSevenAndTheNextSchemeNeverGetsIt) {
    VideoTab v;
    v.tab.show();
    v.tab.UpdateData(Scheme(9, {{0, VideoBound("1$1$1$0")}, {6, VideoBound("1$1$1$1")}}));
    AlarmLinkVideoChannelInfo seventh = v.Channels().value(6);
    // Values other than the defaults (false and -1), so a window restored by its channel id alone
    // would be noticed.
    seventh.record = true;
    seventh.preset = 200;
    v.tab.UpdateData(Scheme(9, {{0, VideoBound("1$1$1$0")}, {6, seventh}}));
    EXPECT_EQ(v.Windows()->GetMsgOfVideoWnd(6), "Recorder-1: Camera 2");

    v.Split(4);
    EXPECT_EQ(v.Windows()->GetShowWindowNum(), 4);
    EXPECT_EQ(v.WindowIds(), QStringList{"1"});
    EXPECT_EQ(v.Ids().keys(), QList<int>{0}) << "a parked window is no part of the scheme";
    v.Split(9);
    // Window index 6 is the seventh window, hence "7".
    EXPECT_EQ(v.WindowIds(), QStringList({"1", "7"}));
    const AlarmLinkVideoChannelInfo back = v.Channels().value(6);
    EXPECT_EQ(back.channelId, "1$1$1$1");
    EXPECT_TRUE(back.record);
    EXPECT_EQ(back.preset, 200);
    EXPECT_EQ(v.Windows()->GetMsgOfVideoWnd(6), "Recorder-1: Camera 2");

    // Parked again, then another scheme is shown and its split grown.
    v.Split(4);
    v.tab.UpdateData(Scheme(4, {{1, VideoBound("6$1$0$0")}}));
    v.Split(9);
    // Window 6 is in the layout again, but the binding parked there belonged to the scheme shown
    // before.
    EXPECT_EQ(v.Ids(), (QMap<int, QString>{{1, "6$1$0$0"}}));
    EXPECT_EQ(v.Windows()->GetMsgOfVideoWnd(6), "");
}

// Filling starts at the selected window and goes up to the last one, without wrapping round to
// window 0.
TEST_F(VideoTabTest, FillingFromARecorderStopsAtTheLastWindow) {
    VideoTab v;
    v.tab.show();
    v.tab.UpdateData(Scheme(4, {}));
    // Windows 2 and 3 remain, just enough for the recorder's two cameras.
    v.SelectWindow(2);
    EXPECT_EQ(v.MenuOf(KWDXModel::NODE_DEVICE, 1),
              QStringList({"Bind All Channels", "Bind Multiplay Stream"}));
    v.Choose("Bind All Channels");
    EXPECT_EQ(v.Ids(), (QMap<int, QString>{{2, "1$1$1$0"}, {3, "1$1$1$1"}}));
    // An empty layout again, so the bindings made above cannot pass for results of the next fill.
    v.tab.UpdateData(Scheme(4, {}));
    v.SelectWindow(3);
    v.MenuOf(KWDXModel::NODE_DEVICE, 1);
    v.Choose("Bind All Channels");
    EXPECT_EQ(v.Ids(), (QMap<int, QString>{{3, "1$1$1$0"}})) << "Camera 2 has no window left";
    // The whole group: the shown channels and cameras in tree order, as far
    // as the windows reach.
    v.tab.UpdateData(Scheme(4, {}));
    // Three windows remain, 1 to 3: the recorder's two cameras take 1 and 2, and the next camera
    // in the tree, on device 2, takes 3.
    v.SelectWindow(1);
    v.MenuOf(KWDXModel::NODE_GROUP, 0);
    v.Choose("Bind All Channels");
    EXPECT_EQ(v.Ids(), (QMap<int, QString>{{1, "1$1$1$0"}, {2, "1$1$1$1"}, {3, "2$1$6$0"}}));
}

// The entries depend on the node: a single camera, a channel, a device with several channels or a
// group. Choose("") between the checks closes the menu without binding anything.
TEST_F(VideoTabTest, TheTreeMenuOffersWhatTheNodeCanBind) {
    VideoTab v;
    v.tab.show();
    v.tab.UpdateData(Scheme(4, {}));
    EXPECT_EQ(v.MenuOf(KWDXModel::NODE_DEVICE, 6), QStringList{"Bind IPC"});
    v.Choose("Bind IPC");
    EXPECT_EQ(v.MenuOf(KWDXModel::NODE_CHANNEL, 1002), QStringList{"Bind Channel"});
    v.Choose("");
    EXPECT_EQ(v.MenuOf(KWDXModel::NODE_DEVICE, 15), QStringList{"Bind All Channels"}) << "one stream";
    v.Choose("");
    EXPECT_EQ(v.MenuOf(KWDXModel::NODE_GROUP, 0), QStringList{"Bind All Channels"});
    v.Choose("");
    // Alarm hosts are no video source; alarm inputs and outputs no channel.
    EXPECT_FALSE(v.Tree()->GetAllVisibleItem().contains(v.Node(KWDXModel::NODE_DEVICE, 4)));
    EXPECT_FALSE(v.Tree()->GetAllVisibleItem().contains(v.Node(KWDXModel::NODE_CHANNEL, 1101)));
    EXPECT_TRUE(v.Tree()->GetAllVisibleItem().contains(v.Node(KWDXModel::NODE_CHANNEL, 1001)));
}

TEST_F(VideoTabTest, ADoubleClickBindsByDeviceType) {
    const struct {
        const char* what;
        int nodeType;
        int64_t id;
        // What GetData() must return afterwards, by window; an empty map means the double click
        // binds nothing.
        QMap<int, QString> bound;
    } cases[] = {
        {"single camera", KWDXModel::NODE_DEVICE, 6, {{1, "6$1$0$0"}}},
        {"recorder: only by the menu", KWDXModel::NODE_DEVICE, 1, {}},
        {"recorder channel", KWDXModel::NODE_CHANNEL, 1002, {{1, "1$1$1$1"}}},
        {"encoder fills from the window", KWDXModel::NODE_DEVICE, 14, {{1, "14$1$1$0"}}},
        {"group: nothing", KWDXModel::NODE_GROUP, 0, {}},
    };
    for (const auto& c : cases) {
        // A new tab for each case, so a binding from the case before cannot hide a double click
        // that does nothing.
        VideoTab v;
        v.tab.show();
        v.tab.UpdateData(Scheme(4, {}));
        v.SelectWindow(1);
        // The tree's signal is emitted directly, so the node needs no place on screen. Window 1 is
        // selected, so a binding must appear under key 1 and not 0.
        emit v.Tree()->SignalDblClicked(v.Node(c.nodeType, c.id)->index());
        EXPECT_EQ(v.Ids(), c.bound) << c.what;
    }
}

// A bound window's row reads its buttons by what they do and the row's
// channel: its two switches by their columns' titles, its picture button as
// deleting.
TEST_F(VideoTabTest, ARowsButtonsAreNamedByWhatTheyDoAndTheChannel) {
    VideoTab v;
    v.tab.show();
    v.tab.UpdateData(Scheme(4, {{0, VideoBound("6$1$0$0")}}));
    QAbstractItemModel* model = v.Table()->model();
    // With a single row, the first button found under a name is sure to be that row's.
    ASSERT_EQ(model->rowCount(), 1);
    // Taken from the table itself, so the test does not depend on how a channel's name is put
    // together.
    const QString channel = model->index(0, QAlarmVideoModel::kChannel).data().toString();
    ASSERT_FALSE(channel.isEmpty());
    // A missing button gives an empty name, so the comparison fails with a readable message
    // instead of a crash.
    const auto name = [&](const char* button) {
        QWidget* widget = v.Table()->findChild<QWidget*>(QLatin1String(button));
        return widget ? QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name("btnVideo"), QStringLiteral("Auto Open Video, ") + channel);
    EXPECT_EQ(name("btnRecord"), QStringLiteral("Record, ") + channel);
    EXPECT_EQ(name("btnDel"), QStringLiteral("Delete, ") + channel);
}

// One binding for each of three forms: a channel in window 0, a recorder's multiplay stream in
// window 1 and an e-map in window 2. They differ in id and stream type and share the remaining
// defaults.
TEST_F(VideoTabTest, BindingsTakeTheirFormAndStream) {
    VideoTab v;
    v.tab.show();
    v.tab.UpdateData(Scheme(4, {}));
    // No window has been clicked yet, so the binding goes to window 0.
    emit v.Tree()->SignalDblClicked(v.Node(KWDXModel::NODE_CHANNEL, 1002)->index());
    v.SelectWindow(1);
    v.MenuOf(KWDXModel::NODE_DEVICE, 1);
    v.Choose("Bind Multiplay Stream");
    // An e-map node dropped on window 2.
    QByteArray emap;
    {
        QStandardItem item;
        item.setData(qint64(77), KWDXModel::ROLE_NODE_ID);
        item.setData(KWDXModel::NODE_EMAP, KWDXModel::ROLE_NODE_TYPE);
        QStandardItemModel model;
        // The model owns the items appended to it and deletes them, so it gets a clone and not the
        // item on the stack.
        model.appendRow(item.clone());
        // The tab's own model packs the node, so the drop arrives in the form a drag from the tree
        // would have.
        QMimeData* mime = v.Model()->mimeData({model.index(0, 0)});
        v.Drop(2, mime);
    }
    const auto channels = v.Channels();
    // Window, channel id and stream type. The stream type tells the forms apart: 2 for the
    // channel, 0 for the multiplay stream and -2 for the e-map, whose id starts with its node id
    // 77.
    const std::tuple<int, const char*, int> expected[] = {
        {0, "1$1$1$1", 2}, {1, "1$1$0$0", 0}, {2, "77$1$0$0", -2}};
    ASSERT_EQ(channels.size(), 3);
    for (const auto& e : expected) {
        const AlarmLinkVideoChannelInfo info = channels.value(std::get<0>(e));
        EXPECT_EQ(info.channelId, std::get<1>(e));
        EXPECT_EQ(info.streamType, std::get<2>(e));
        EXPECT_EQ(info.preset, -1);
        EXPECT_TRUE(info.autoOpenVideo);
        EXPECT_FALSE(info.record);
        EXPECT_EQ(info.duration, 20);
    }
}

TEST_F(VideoTabTest, ADroppedTreeNodeBindsTheWindowItLandsOnAndWindowsSwapByDragging) {
    VideoTab v;
    v.tab.show();
    v.tab.UpdateData(Scheme(4, {{0, VideoBound("6$1$0$0")}}));
    QStandardItem* camera = v.Node(KWDXModel::NODE_CHANNEL, 1002);
    v.Drop(3, v.Model()->mimeData({camera->index()}));
    // A drop also selects the window it lands on, so a following action applies to that window.
    EXPECT_EQ(v.Windows()->GetSelWndIndex(), 3);
    EXPECT_EQ(v.Ids(), (QMap<int, QString>{{0, "6$1$0$0"}, {3, "1$1$1$1"}}));
    EXPECT_EQ(v.Windows()->GetMsgOfVideoWnd(3), "Recorder-1: Camera 2");
    // A whole group dropped on window 1 fills windows 1 to 3.
    v.Drop(1, v.Model()->mimeData({v.Node(KWDXModel::NODE_GROUP, 0)->index()}));
    // Window 3 was bound before the drop, and window 0 lies before the drop and keeps its place in
    // the scheme.
    EXPECT_EQ(v.Ids().keys(), QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(v.Ids().value(1), "1$1$1$0");

    v.tab.UpdateData(Scheme(4, {{0, VideoBound("6$1$0$0")}, {2, VideoBound("1$1$1$1")}}));
    v.Drop(2, QVideoWindow::WindowMimeData(0));
    // The two bindings change places, and the window texts go with them.
    EXPECT_EQ(v.Ids(), (QMap<int, QString>{{0, "1$1$1$1"}, {2, "6$1$0$0"}}));
    EXPECT_EQ(v.Windows()->GetMsgOfVideoWnd(0), "Recorder-1: Camera 2");
    EXPECT_EQ(v.Windows()->GetSelWndIndex(), 2);
    // The table has rows for bound windows only: window 0 is row 0 and window 2 is row 1, so the
    // selection follows the dragged binding.
    EXPECT_EQ(v.Table()->currentIndex().row(), 1);
    v.Drop(3, QVideoWindow::WindowMimeData(0));
    EXPECT_EQ(v.Ids(), (QMap<int, QString>{{2, "6$1$0$0"}, {3, "1$1$1$1"}})) << "moved to an empty window";
    EXPECT_EQ(v.Windows()->GetMsgOfVideoWnd(0), "");
}

// Both limits belong to the range: 10 and 150 are taken, 5 and 151 refused. A refused entry puts
// the last accepted value back, so the cases depend on their order: the empty text at the end
// returns to 150 and not to 60.
TEST_F(VideoTabTest, LinkTimesOutsideTenToOneFiftyAreRefused) {
    VideoTab v;
    QLineEdit* edit = v.ShowLinkTime();
    ASSERT_TRUE(edit->isVisible());
    const struct {
        const char* text;
        int stored;
        bool refused;
    } cases[] = {{"5", 60, true}, {"151", 60, true}, {"10", 10, false}, {"150", 150, false}, {"", 150, true}};
    for (const auto& c : cases) {
        // Queued for the accepted values too; whether a box came is checked further down by the
        // number recorded.
        KBGUI::Testing::QueueMessageBoxAnswers({0});
        edit->setText(c.text);
        // setText() does not emit editingFinished, so the signal that makes the tab take the value
        // is sent by hand.
        emit edit->editingFinished();
        AlarmVideoLinkInfo out;
        v.tab.GetData(out);
        EXPECT_EQ(out.tvWallLinkTime, c.stored) << c.text;
        EXPECT_EQ(edit->text(), QString::number(c.stored)) << c.text;
        const auto boxes = KBGUI::Testing::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), c.refused ? 1 : 0) << c.text;
        if (c.refused) {
            EXPECT_EQ(boxes.first().text, "The TimeSpan must be between 10 and 150!");
        }
        KBGUI::Testing::TakeUnexpectedMessageBoxes();
    }
}

// The warning is asked for with no button; as the user sees it, it offers
// "OK", and Enter acknowledges it.
TEST_F(VideoTabTest, TheLinkTimeWarningOffersOKWhichEnterPresses) {
    VideoTab v;
    QLineEdit* edit = v.ShowLinkTime();
    kbqttest::ShownBox shown;
    // Armed before the entry is made, because the box comes up inside the emit below and has to be
    // answered there.
    const kbqttest::ArmedWait answered = kbqttest::AnswerNextMessageBox(kbqttest::BoxAnswer(), &shown);
    // Headless mode would record the box instead of showing it. It is off just for this one entry,
    // since the test needs the buttons of a real box.
    KBGUI::Testing::SetHeadless(false);
    edit->setText("200");
    emit edit->editingFinished();
    KBGUI::Testing::SetHeadless(true);
    answered.End();
    EXPECT_EQ(shown.text, "The TimeSpan must be between 10 and 150!");
    EXPECT_EQ(shown.answers, QStringList{"OK"});
    EXPECT_EQ(edit->text(), "60");
}

// The client runs on the site that WDX_SIM_SITE names for the length of a
// test, without generated alarms; the fixture site comes back after it.
class SiteForTest {
public:
    // The old site is read in the initializer list, before the body overwrites the variable.
    explicit SiteForTest(const QByteArray& path) : m_previous(qgetenv("WDX_SIM_SITE")) {
        // Both variables are set before LoadSite(), so they already hold when the site is loaded.
        qputenv("WDX_SIM_ALARMS", "0");
        qputenv("WDX_SIM_SITE", path);
        loaded = KWDXLogic::Testing::LoadSite(path.toStdString());
    }
    ~SiteForTest() {
        qputenv("WDX_SIM_SITE", m_previous);
        qunsetenv("WDX_SIM_ALARMS");
        KWDXLogic::Testing::LoadSite(m_previous.toStdString());
    }
    // A copy would put the old site back a second time, possibly while another test is running.
    SiteForTest(const SiteForTest&) = delete;
    SiteForTest& operator=(const SiteForTest&) = delete;
    // Result of the load. A constructor cannot use gtest's ASSERT macros, so the test has to check
    // this itself.
    bool loaded = false;

private:
    QByteArray m_previous;
};

// A person trying the client with the simulated site it ships can reach the
// TV-wall link controls.
TEST_F(VideoTabTest, TheShippedSiteOffersTheTvWallLink) {
    // Declared before the tab, so the tab is destroyed first and does not live through the change
    // back to the fixture site.
    SiteForTest site(qgetenv("KB_APP_DIR") + "/Sim/Site.json");
    ASSERT_TRUE(site.loaded);
    VideoTab v;
    v.tab.show();
    AlarmVideoLinkInfo info = Scheme(4, {{0, VideoBound("1$1$1$0")}});
    info.linkTvWall = true;
    // Differs from the 30 that a switched-off link reports, so the box must show the scheme's own
    // value.
    info.tvWallLinkTime = 45;
    v.tab.UpdateData(info);
    EXPECT_TRUE(v.tab.findChild<QWidget*>("wgtLinkTVWallInfo")->isVisible());
    auto* tvWall = v.tab.findChild<KBGUI::KBSwitchButton*>("btnLinkTVWall");
    EXPECT_TRUE(tvWall->isEnabled());
    EXPECT_TRUE(tvWall->isToggled());
    EXPECT_TRUE(v.tab.findChild<QWidget*>("wgtLinkTime")->isVisible());
    EXPECT_EQ(v.tab.findChild<QLineEdit*>("edtLinkTime")->text(), "45");
}

TEST_F(VideoTabTest, RemovingTheLastBindingTurnsTheTvWallOff) {
    VideoTab v;
    v.tab.show();
    AlarmVideoLinkInfo info = Scheme(4, {{0, VideoBound("6$1$0$0")}, {1, VideoBound("1$1$1$0")}});
    info.linkTvWall = true;
    info.tvWallLinkTime = 60;
    v.tab.UpdateData(info);
    auto* tvWall = v.tab.findChild<KBGUI::KBSwitchButton*>("btnLinkTVWall");
    ASSERT_TRUE(tvWall->isToggled());
    ASSERT_TRUE(tvWall->isEnabled());
    // Column 7 holds the delete button. Row 0 is the binding of window 0.
    QPushButton* first =
        v.Table()->indexWidget(v.Table()->model()->index(0, 7))->findChild<QPushButton*>("btnDel");
    first->click();
    AlarmVideoLinkInfo out;
    v.tab.GetData(out);
    EXPECT_TRUE(out.linkTvWall) << "one binding left";
    EXPECT_EQ(out.tvWallLinkTime, 60);
    EXPECT_EQ(v.Windows()->GetMsgOfVideoWnd(0), "");
    // Looked up again, because the first button went with its row; row 0 is now the binding of
    // window 1.
    v.Table()->indexWidget(v.Table()->model()->index(0, 7))->findChild<QPushButton*>("btnDel")->click();
    v.tab.GetData(out);
    EXPECT_FALSE(out.linkTvWall);
    // Switching off also drops the link time of 60 and returns it to 30.
    EXPECT_EQ(out.tvWallLinkTime, 30);
    EXPECT_TRUE(out.channels.isEmpty());
    EXPECT_FALSE(tvWall->isToggled());
    // Without a bound window there is nothing to link, so the switch is not merely off but cannot
    // be used.
    EXPECT_FALSE(tvWall->isEnabled());
    EXPECT_FALSE(v.tab.findChild<QWidget*>("wgtLinkTime")->isVisible());
}

TEST_F(VideoTabTest, ASchemeWithoutALayoutOpensWithTheDefaultOne) {
    VideoTab v;
    v.tab.show();
    // Nine windows first, so the four expected below must come from the default layout and cannot
    // be left over.
    v.tab.UpdateData(Scheme(9, {}));
    ASSERT_EQ(v.Windows()->GetShowWindowNum(), 9);
    v.tab.UpdateData(Scheme(0, {{0, VideoBound("6$1$0$0")}}));
    EXPECT_EQ(v.Windows()->GetShowWindowNum(), 4);
    AlarmVideoLinkInfo out;
    v.tab.GetData(out);
    // GetData() reports the count of the default layout and not the missing one, so saving would
    // store a valid layout.
    EXPECT_EQ(out.splitInfo.nSplit[2], Groundwork::WndSplitInfo(1).nSplit[2]);
    EXPECT_TRUE(v.tab.findChild<QSplitControl*>("wndSplitToolBar")->Button(4)->isChecked());
}

// The logged-in user (1) holds no rights to the readers of door 2302: a show
// takes it out of the tree.
TEST_F(VideoTabTest, EachShowHidesTheDoorsWhoseReadersTheUserHoldsNoRightsTo) {
    // The readers of 2302 name user 2 alone. The site must be loaded before the tab is made, since
    // the tree is filled from it.
    ASSERT_TRUE(LoadSiteWithReaders(m_folder.File("site-readers.json"), {{2302, QJsonArray{2}}}));
    VideoTab v;
    // Before the first show the filter has not run, so the door without rights is still listed.
    EXPECT_EQ(ShownDoors(v.Tree()), QStringList({"2301", "2302", "12601"}));
    v.tab.show();
    EXPECT_EQ(ShownDoors(v.Tree()), QStringList({"2301", "12601"}));
}

// The record switch of a window bound through the tab tells once that the
// shown channel's video is saved.
TEST_F(EditorTest, TheRecordWarningComesOnceForAWindowBoundWithRecordOn) {
    const struct {
        const char* what;
        int nodeType;
        int64_t node;
    } cases[] = {{"recorder channel", KWDXModel::NODE_CHANNEL, 1002},
                 {"single camera", KWDXModel::NODE_DEVICE, 6}};
    for (const auto& c : cases) {
        // A fresh editor for each case, so no binding or notice remains from the one before.
        m_editor.reset();
        EditorPeer peer = Peer();
        Editor().show();
        ASSERT_TRUE(peer.Pick(c.nodeType, c.node)) << c.what;
        peer.Button("btnVideo")->click();
        auto* tab = peer.Child<QAlarmVideoEditor>("QAlarmVideoEditor");
        auto* tree = tab->findChild<KWDXComponent::GroupTreeCtrl*>("treeVideo");
        auto* model = tab->findChild<KWDXModel::GroupTreeModel*>();
        // The node picked as alarm source is also bound as linked video, which makes the recorded
        // device the current one.
        emit tree->SignalDblClicked(model->GetItem(c.nodeType, c.node)->index());
        auto* table = tab->findChild<QAlarmVideoView*>("tableView");
        ASSERT_EQ(table->model()->rowCount(), 1) << c.what;
        // Discards what picking and binding may have announced, so that the count below covers the
        // click alone.
        KBGUI::Testing::TakeNotifications();
        // Column 6 holds the record switch.
        auto* record = table->indexWidget(table->model()->index(0, 6))->findChild<KBGUI::KBSwitchButton*>();
        QTest::mouseClick(record, Qt::LeftButton);
        ASSERT_TRUE(record->isToggled()) << c.what;
        const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
        ASSERT_EQ(told.size(), 1) << c.what;
        EXPECT_EQ(told.first().text, "Save the video repeat of the current device.");
    }
}

}  // namespace
}  // namespace AlertwrightTesting
