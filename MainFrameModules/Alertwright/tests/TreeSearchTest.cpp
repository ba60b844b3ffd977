// A search in a device tree of the scheme editor never chooses for the user:
// the node chosen by a click stays the chosen one (while the search hides it
// no other node is current, once shown again it is), no click is reported,
// and the page keeps showing what it showed, edits not yet saved included.
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"
#include "AlertwrightFixture.h"
#include "Groundwork/QStyleTableView.h"
#include "Keystone/Testing.h"
#include "kbqttest/Typing.h"

namespace AlertwrightTesting {
namespace {

using KWDXComponent::GroupTreeCtrl;

constexpr int kMotionDetection = 1;

// Recorder-1's Camera 1 with Motion Detection switched off, sound and pop-up
// on, and Alarm Output 1 switched for 60 s; Access-1's first door input with
// Door 1 always open.
const char kSchemes[] = R"([
    {"key": {"sourceId": "1$1$0$1001", "alarmType": 1}, "enable": false,
     "notify": {"alarmSound": true, "detailsPopup": true},
     "alarmOuts": [{"outputId": "1201$3$0$0", "autoOpen": true, "duration": 60}]},
    {"key": {"sourceId": "2$3$1$2101", "alarmType": 2}, "enable": true,
     "doors": [{"doorId": "2301", "alwaysOpen": true}]}
])";

QModelIndex ShownIndex(GroupTreeCtrl* tree, QStandardItem* item) {
    return static_cast<QAbstractProxyModel*>(tree->GetTreeView()->model())->mapFromSource(item->index());
}

void ClickNode(GroupTreeCtrl* tree, QStandardItem* item, bool twice = false) {
    KWDXComponent::GroupTreeView* view = tree->GetTreeView();
    const QModelIndex shown = ShownIndex(tree, item);
    ASSERT_TRUE(shown.isValid()) << item->text().toStdString();
    view->scrollTo(shown);
    const QPoint at = view->visualRect(shown).center();
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Types over what the search box holds.
void Search(GroupTreeCtrl* tree, const char* text) {
    kbqttest::TypeOver(tree->findChild<QLineEdit*>("editSearch"), QString::fromUtf8(text));
}

QAbstractButton* Tab(EditorPeer& peer, const char* name) {
    return peer.Child<QWidget>("wndTabContainer")->findChild<QAbstractButton*>(name);
}

// A tree of the page, the node chosen in it by a click, and what the page
// shows then; the searches: one that hides the chosen node, one that shows
// another node of its kind instead, and one that shows it again.
struct Chosen {
    GroupTreeCtrl* tree = nullptr;
    QStandardItem* node = nullptr;
    std::function<QString()> shown;
};

struct Row {
    const char* tree;
    std::function<void(EditorPeer&, Chosen&)> choose;
    const char* hides;
    const char* other;
    int64_t otherNode;
    const char* showsAgain;
};

// The page shows Camera 1's Motion Detection scheme, its switch turned on
// and not yet saved.
void ChooseCamera(EditorPeer& peer, Chosen& chosen) {
    chosen.tree = peer.Tree();
    chosen.node = peer.Model()->GetItem(KWDXModel::NODE_CHANNEL, 1001);
    ClickNode(chosen.tree, chosen.node);
    peer.ClickType("listChannel", kMotionDetection);
    QTest::mouseClick(peer.Switch("btnOpenStatus"), Qt::LeftButton);
    chosen.shown = [&peer] {
        return QStringLiteral("%1 type %2 switch %3 settings %4")
            .arg(peer.Cur().sourceId)
            .arg(peer.Cur().alarmType)
            .arg(peer.Switch("btnOpenStatus")->isToggled())
            .arg(peer.Child<QWidget>("wndSettings")->isEnabled());
    };
}

// The same, then Recorder-1 goes offline: the page keeps what it shows until
// the user chooses again.
void ChooseCameraThenItsRecorderGoesOffline(EditorPeer& peer, Chosen& chosen) {
    ChooseCamera(peer, chosen);
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    ASSERT_TRUE(WaitFor([] { return !KWDXLogic::GetDeviceManager()->IsDeviceOnline(1); }));
}

// On the "Alarm Out" tab, Alarm Output 1 chosen and its time typed anew.
void ChooseOutput(EditorPeer& peer, Chosen& chosen) {
    ChooseCamera(peer, chosen);
    QTest::mouseClick(Tab(peer, "btnAlarmOut"), Qt::LeftButton);
    QAlarmOutEditor* tab = peer.OutTab();
    chosen.tree = tab->findChild<GroupTreeCtrl*>();
    chosen.node = tab->findChild<KWDXModel::GroupTreeModel*>()->GetItem(KWDXModel::NODE_CHANNEL, 1201);
    ClickNode(chosen.tree, chosen.node);
    auto* time = tab->findChild<QLineEdit*>("edtTime");
    ASSERT_EQ(time->text(), "60");
    time->selectAll();
    QTest::keyClicks(time, "45");
    chosen.shown = [tab, time] {
        QList<AlarmOutInfo> outputs;
        tab->GetData(outputs);
        return QStringLiteral("panel %1 auto %2 time %3 stored %4")
            .arg(tab->findChild<QWidget*>("wndSetting")->isEnabled())
            .arg(tab->findChild<KBGUI::KBSwitchButton*>("btnAutoOpen")->isToggled())
            .arg(time->text())
            .arg(outputs.isEmpty() ? -1 : outputs.first().duration);
    };
}

// On the "Link Door" tab of Access-1's first input, Door 1 chosen and its
// command switched to "Always Close".
void ChooseDoor(EditorPeer& peer, Chosen& chosen) {
    ClickNode(peer.Tree(), peer.Model()->GetItem(KWDXModel::NODE_DEVICE, 2));
    ASSERT_EQ(peer.AlarmIn().sourceId, "2$3$1$2101");
    QTest::mouseClick(Tab(peer, "btnLinkDoor"), Qt::LeftButton);
    QAlarmDoorEditor* tab = peer.DoorTab();
    chosen.tree = tab->findChild<GroupTreeCtrl*>();
    chosen.node = tab->findChild<KWDXModel::GroupTreeModel*>()->GetItem(KWDXModel::NODE_CHANNEL, 2301);
    ClickNode(chosen.tree, chosen.node);
    auto* table = tab->findChild<QStyleTableView*>("tableDoor");
    const QModelIndex command = table->model()->index(0, 2);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(command).center());
    auto* combo = qobject_cast<QComboBox*>(table->indexWidget(command));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(1);
    chosen.shown = [table] {
        QStringList rows;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            rows << table->model()->index(row, 1).data().toString() + QLatin1Char(' ') +
                        table->model()->index(row, 2).data().toString();
        return rows.join(QStringLiteral(", "));
    };
}

// On the "Link Video" tab, Camera 1 chosen and bound to the first window by
// a double click.
void ChooseVideo(EditorPeer& peer, Chosen& chosen) {
    ChooseCamera(peer, chosen);
    QTest::mouseClick(Tab(peer, "btnVideo"), Qt::LeftButton);
    QAlarmVideoEditor* tab = peer.VideoTab();
    chosen.tree = tab->findChild<GroupTreeCtrl*>("treeVideo");
    chosen.node = tab->findChild<KWDXModel::GroupTreeModel*>()->GetItem(KWDXModel::NODE_CHANNEL, 1001);
    ClickNode(chosen.tree, chosen.node);
    ClickNode(chosen.tree, chosen.node, true);
    chosen.shown = [tab] {
        AlarmVideoLinkInfo video;
        tab->GetData(video);
        QStringList bound;
        for (auto it = video.channels.cbegin(); it != video.channels.cend(); ++it)
            bound << QStringLiteral("%1=%2").arg(it.key()).arg(it.value().channelId);
        return bound.join(QLatin1Char(' '));
    };
}

TEST_F(EditorTest, ASearchInAnyTreeOfThePageNeverChangesWhatThePageShows) {
    const Row rows[] = {
        {"device tree", ChooseCamera, "Alarm In", "Camera 2", 1002, "Camera 1"},
        {"device tree, the chosen camera's recorder gone offline since",
         ChooseCameraThenItsRecorderGoesOffline, "Alarm In", "Camera 2", 1002, "Camera 1"},
        {"alarm output tab", ChooseOutput, "Alarm In", "Siren", 4201, "Alarm Out"},
        {"door tab", ChooseDoor, "Alarm In", "Door 2", 2302, "Door 1"},
        {"Link Video tab", ChooseVideo, "Alarm In", "Camera 2", 1002, "Camera 1"},
    };
    QDir().mkpath("Conf/User");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tree);
        m_editor.reset();
        ASSERT_TRUE(Quelt::Testing::SetOnline(1, true));
        ASSERT_TRUE(WaitFor([] { return KWDXLogic::GetDeviceManager()->IsDeviceOnline(1); }));
        QFile schemes(SchemeFile());
        ASSERT_TRUE(schemes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        schemes.write(kSchemes);
        schemes.close();
        Editor().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor()));
        EditorPeer peer = Peer();
        Chosen chosen;
        row.choose(peer, chosen);
        if (HasFatalFailure()) return;
        ASSERT_EQ(chosen.tree->GetSelectedItem(), chosen.node);
        const QString shown = chosen.shown();
        QSignalSpy clicked(chosen.tree, &GroupTreeCtrl::SignalClicked);
        KWDXComponent::GroupTreeView* view = chosen.tree->GetTreeView();
        auto* model = dynamic_cast<KWDXModel::GroupTreeModel*>(chosen.node->model());
        QStandardItem* other =
            model != nullptr ? model->GetItem(KWDXModel::NODE_CHANNEL, row.otherNode) : nullptr;
        ASSERT_NE(other, nullptr);

        for (const char* text : {row.hides, row.other}) {
            SCOPED_TRACE(text);
            Search(chosen.tree, text);
            EXPECT_FALSE(ShownIndex(chosen.tree, chosen.node).isValid()) << "the chosen node is hidden";
            EXPECT_TRUE(text != row.other || ShownIndex(chosen.tree, other).isValid())
                << "another node of its kind";
            EXPECT_EQ(chosen.tree->GetSelectedItem(), chosen.node);
            EXPECT_FALSE(view->currentIndex().isValid()) << "no other node is current";
            EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
            EXPECT_EQ(chosen.shown().toStdString(), shown.toStdString());
        }
        for (const char* text : {row.showsAgain, ""}) {
            SCOPED_TRACE(text);
            Search(chosen.tree, text);
            EXPECT_EQ(chosen.tree->GetItem(view->currentIndex()), chosen.node)
                << "the chosen node is current";
            EXPECT_EQ(chosen.tree->GetSelectedItem(), chosen.node);
            EXPECT_EQ(chosen.shown().toStdString(), shown.toStdString());
        }
        EXPECT_EQ(clicked.count(), 0);
    }
}

}  // namespace
}  // namespace AlertwrightTesting
