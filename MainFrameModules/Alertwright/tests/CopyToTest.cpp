// Copy-to: the popup's kind and tree for the shown source, the source ids
// its ticks stand for, and the copying itself.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>

#include <functional>
#include <set>

#include "AlertwrightFixture.h"

namespace AlertwrightTesting {
namespace {

using Targets = QSet<QString>;

QStandardItem* ItemOf(QAlarmCopyToPopup* popup, int nodeType, int64_t id) {
    auto* model = popup->findChild<KWDXModel::ACSGroupTreeModel*>();
    return model != nullptr ? model->GetItem(nodeType, id) : nullptr;
}

// Ticks (or unticks) a node as the operator does: the press makes it the
// selected node, the tick mark follows.
void Tick(QAlarmCopyToPopup* popup, int nodeType, int64_t id) {
    QStandardItem* item = ItemOf(popup, nodeType, id);
    ASSERT_NE(item, nullptr) << id;
    popup->GetTree()->SelectItem(item);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// The source ids OK hands over; empty when it hands over nothing.
Targets Ok(QAlarmCopyToPopup* popup) {
    QSignalSpy copied(popup, &QAlarmCopyToPopup::SignalCopyTo);
    popup->GetButton(0x400)->click();
    EXPECT_FALSE(popup->isVisible());
    if (copied.isEmpty()) return {};
    const QList<QString> targets = copied.first().first().value<QList<QString>>();
    return Targets(targets.begin(), targets.end());
}

struct Source {
    int nodeType;
    int64_t node;
    const char* category;  // clicked before copy-to; null: as it opens
    int input;             // alarm input row, or -1
};

void Show(EditorPeer& peer, const Source& s) {
    ASSERT_TRUE(peer.Pick(s.nodeType, s.node));
    if (s.category) peer.Button(s.category)->click();
    if (s.input >= 0) peer.Inputs()->setCurrentItem(peer.Inputs()->topLevelItem(0)->child(s.input));
}

struct KindCase {
    Source source;
    int kind;
    std::vector<std::pair<int, int64_t>> ticks;
    Targets targets;
};

TEST_F(EditorTest, ThePopupsKindAndTheSourceIdsOfItsTicks) {
    const KindCase cases[] = {
        {{3, 1001, nullptr, -1}, 1, {{3, 1002}, {2, 16}}, {"1$1$0$1002", "16$1$0$16001", "16$1$0$16002"}},
        {{2, 1, "btnDevError", -1}, 2, {{2, 16}}, {"16$1$0$0"}},
        {{2, 6, nullptr, -1}, 3, {{2, 18}, {2, 7}}, {"18$1$0$0", "7$1$0$7001", "7$1$0$7002"}},
        {{3, 6001, nullptr, -1}, 3, {{3, 18001}}, {"18$1$0$0"}},
        {{2, 4, nullptr, -1}, 4, {{2, 4}}, {"4$3$0$0"}},
        {{2, 1, "btnAlarmIn", 0},
         5,
         {{3, 1102}, {3, 15101}, {3, 5101}},
         {"1$3$0$1102", "15$3$0$15101", "5$3$0$5101"}},
        {{2, 2, "btnAlarmIn", 0}, 6, {{3, 2102}}, {"2$3$1$2102"}},
        {{2, 12, nullptr, -1}, 7, {{2, 2}}, {"2$1$0$-1"}},
        {{3, 2301, nullptr, -1}, 8, {{3, 2302}, {3, 12601}}, {"2$1$0$2302", "12$1$0$12601"}},
        {{2, 11, nullptr, -1}, 9, {{2, 17}}, {"17$1$0$-1"}},
        {{3, 11701, nullptr, -1}, 10, {{3, 17701}}, {"17$1$0$17701"}},
        {{2, 3, nullptr, -1}, 11, {{2, 9}, {2, 8}}, {"9$1$0$0", "8$1$0$0"}},
        {{2, 10, nullptr, -1}, 12, {{2, 10}}, {"10$1$0$0"}},
    };
    EditorPeer peer = Peer();
    Editor().show();
    for (const KindCase& c : cases) {
        Show(peer, c.source);
        peer.Button("btnCopyTo")->click();
        QAlarmCopyToPopup* popup = peer.Popup();
        ASSERT_NE(popup, nullptr) << c.source.node;
        EXPECT_EQ(popup->GetCopyType(), c.kind) << c.source.node;
        for (const auto& tick : c.ticks) Tick(popup, tick.first, tick.second);
        EXPECT_EQ(Ok(popup), c.targets) << c.source.node;
    }
}

// Which nodes the popup's tree offers for a kind.
std::set<int64_t> Offered(QAlarmCopyToPopup* popup, int nodeType) {
    std::set<int64_t> ids;
    for (QStandardItem* item : popup->GetTree()->GetAllVisibleItem())
        if (item->data(KWDXModel::ROLE_NODE_TYPE).toInt() == nodeType)
            ids.insert(item->data(KWDXModel::ROLE_NODE_ID).toLongLong());
    return ids;
}

TEST_F(EditorTest, ThePopupsTreeOffersOnlySourcesOfTheKind) {
    QWidget anchor;
    anchor.setGeometry(400, 500, 70, 24);
    anchor.show();
    Editor();  // theApp's device manager
    QAlarmCopyToPopup recorders(2, anchor);
    EXPECT_EQ(Offered(&recorders, 2), std::set<int64_t>({1, 13, 15, 16}));
    EXPECT_TRUE(Offered(&recorders, 3).empty());
    QAlarmCopyToPopup channels(1, anchor);
    EXPECT_EQ(Offered(&channels, 3), std::set<int64_t>({1001, 1002, 13001, 14001, 15001, 16001, 16002}));
    QAlarmCopyToPopup inputs(5, anchor);
    EXPECT_EQ(Offered(&inputs, 3), std::set<int64_t>({1101, 1102, 4101, 4102, 4103, 4104, 5101, 15101}));
    QAlarmCopyToPopup acsInputs(6, anchor);
    EXPECT_EQ(Offered(&acsInputs, 2), std::set<int64_t>({2, 12}));
    QAlarmCopyToPopup stations(11, anchor);
    EXPECT_EQ(Offered(&stations, 2), std::set<int64_t>({3, 8, 9, 13}));
    EXPECT_TRUE(Offered(&stations, 3).empty());
}

// Above its anchor, right edges in line and 10 pixels between, as far as the
// screen leaves room at each of its edges; titled like the button that opens
// it.
TEST_F(EditorTest, ThePopupIsTitledAndStaysWhollyOnTheScreen) {
    Editor();  // theApp's device manager
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 800, 600)) << "the cases are laid out on the offscreen screen";
    const struct {
        QRect anchor;
        QPoint place;
    } cases[] = {
        {{400, 560, 70, 24}, {248, 50}},  // room above
        {{400, 0, 70, 24}, {248, 0}},     // at the screen's top
        {{0, 100, 70, 24}, {0, 0}},       // at its top left
        {{760, 200, 70, 24}, {578, 0}},   // reaching past its right edge
        // Its anchor past the screen's bottom (the window reaches below it):
        // the popup's bottom row is the screen's last.
        {{400, 640, 70, 24}, {248, 100}},
    };
    for (const auto& c : cases) {
        QWidget anchor;
        anchor.setGeometry(c.anchor);
        anchor.show();
        QAlarmCopyToPopup popup(1, anchor);
        popup.show();
        EXPECT_EQ(popup.frameGeometry(), QRect(c.place, QSize(222, 500))) << c.anchor.topLeft().y();
        EXPECT_TRUE(screen.contains(popup.frameGeometry()));
        EXPECT_EQ(popup.windowTitle(), "Copy to");
        bool titleShown = false;
        for (QLabel* label : popup.findChildren<QLabel*>())
            titleShown = titleShown || (label->isVisible() && label->text() == "Copy to");
        EXPECT_TRUE(titleShown) << "the title row shows the title";
    }
}

TEST_F(EditorTest, UntickingAndNothingTicked) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(1001));
    peer.Button("btnCopyTo")->click();
    QAlarmCopyToPopup* popup = peer.Popup();
    Tick(popup, 2, 16);
    Tick(popup, 3, 16001);  // unticked again
    EXPECT_EQ(Ok(popup), Targets({"16$1$0$16002"}));
    peer.Button("btnCopyTo")->click();
    EXPECT_TRUE(Ok(peer.Popup()).isEmpty());
}

TEST_F(EditorTest, ADeviceRemovedWhileThePopupIsOpenTakesItsTicksAlong) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(1001));
    peer.Button("btnCopyTo")->click();
    QAlarmCopyToPopup* popup = peer.Popup();
    Tick(popup, 2, 16);
    Tick(popup, 3, 1002);
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(16));
    ASSERT_TRUE(WaitFor([popup] { return ItemOf(popup, 2, 16) == nullptr; }));
    EXPECT_EQ(Ok(popup), Targets({"1$1$0$1002"}));
}

// The page's trees and the pop-up's read one site and keep their ticks
// apart: a tick on the pop-up's whole group reaches none of the page's
// trees, and what the page's trees hold ticked does not show in the pop-up.
TEST_F(EditorTest, ThePopupsTicksAndThePagesTreesKeepApart) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(1001));
    const QList<KWDXComponent::GroupTreeCtrl*> pageTrees =
        peer.editor.findChildren<KWDXComponent::GroupTreeCtrl*>();
    ASSERT_GE(pageTrees.size(), 2);
    KWDXComponent::GroupTreeCtrl* pageTicks = nullptr;
    for (KWDXComponent::GroupTreeCtrl* tree : pageTrees)
        if (tree->GetItem(tree->GetTreeView()->model()->index(0, 0))->isCheckable()) pageTicks = tree;
    ASSERT_NE(pageTicks, nullptr) << "a tree of the page with check boxes";
    QStandardItem* pageGroup = pageTicks->GetItem(pageTicks->GetTreeView()->model()->index(0, 0));
    pageTicks->UpdateSelectedState(pageGroup, true);
    const int pageTicked = pageTicks->GetAllCheckedItem().size();
    ASSERT_GT(pageTicked, 1);

    peer.Button("btnCopyTo")->click();
    QAlarmCopyToPopup* popup = peer.Popup();
    EXPECT_TRUE(popup->GetTree()->GetAllCheckedItem().isEmpty()) << "the page's ticks stay on the page";
    Tick(popup, KWDXModel::NODE_GROUP, 0);
    EXPECT_GT(popup->GetTree()->GetAllCheckedItem().size(), 1);
    for (KWDXComponent::GroupTreeCtrl* tree : pageTrees) {
        if (tree != pageTicks) {
            EXPECT_TRUE(tree->GetAllCheckedItem().isEmpty()) << tree->objectName().toStdString();
        }
    }
    EXPECT_EQ(pageTicks->GetAllCheckedItem().size(), pageTicked);
    EXPECT_EQ(peer.Model()->GetItem(KWDXModel::NODE_CHANNEL, 1002)->data(Qt::CheckStateRole), QVariant());
}

AlarmInfo Armed(int duration) {
    AlarmInfo info;
    info.enable = true;
    info.notify.duration = duration;
    return info;
}

TEST_F(EditorTest, CopyingCopiesOrRemovesEachTypeAndSavesOnce) {
    EditorPeer peer = Peer();
    QMap<AlarmTypeInfo, AlarmInfo>& schemes = peer.Schemes();
    schemes[Key("1$1$0$1001", 1)] = Armed(30);
    schemes[Key("1$1$0$1001", 3)] = AlarmInfo();  // a default scheme
    schemes[Key("1$1$0$1002", 3)] = Armed(40);
    schemes[Key("1$1$0$1002", 4)] = Armed(50);
    Editor().CopyToData("1$1$0$1001", {"1$1$0$1002", "1$1$0$1001", "16$1$0$16001", "bad", "1$1$0$1001"},
                        {1, 3, 4});

    const auto copied = schemes.find(Key("1$1$0$1002", 1));
    ASSERT_NE(copied, schemes.end());
    EXPECT_EQ(copied.value().notify.duration, 30);
    EXPECT_EQ(copied.key().deviceId, 1);
    EXPECT_EQ(copied.key().channel, 1);  // a recorder's channel: its number
    EXPECT_EQ(schemes.find(Key("16$1$0$16001", 1)).key().channel, 0);
    EXPECT_FALSE(schemes.contains(Key("1$1$0$1002", 3)));
    EXPECT_FALSE(schemes.contains(Key("1$1$0$1002", 4)));
    EXPECT_FALSE(schemes.contains(Key("bad", 1)));
    // The source is left out once; its second mention is copied onto as any target.
    EXPECT_TRUE(schemes.contains(Key("1$1$0$1001", 1)));
    EXPECT_FALSE(schemes.contains(Key("1$1$0$1001", 3)));
    // One save of the whole map, at the end.
    QFile file(SchemeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("16$1$0$16001"));
    EXPECT_EQ(stored.count("\"sourceId\""), schemes.size());
}

TEST_F(EditorTest, CopyingTheDoorOpenTypeCoversEveryDoorOpenType) {
    Groundwork::Testing::SetCatalogue({{198, "Door Opened", {"ACSOpenDoorEvent", "ACSNormalEventEx"}},
                                       {5101, "Door Opened By Card", {"ACSOpenDoorEvent"}}});
    EditorPeer peer = Peer();
    QMap<AlarmTypeInfo, AlarmInfo>& schemes = peer.Schemes();
    schemes[Key("2$1$0$2301", 198)] = Armed(60);
    Editor().CopyToData("2$1$0$2301", {"2$1$0$2302"}, {198});
    EXPECT_EQ(schemes.value(Key("2$1$0$2302", 198)).notify.duration, 60);
    EXPECT_EQ(schemes.value(Key("2$1$0$2302", 5101)).notify.duration, 60);
    schemes[Key("2$1$0$2301", 198)] = AlarmInfo();
    Editor().CopyToData("2$1$0$2301", {"2$1$0$2302"}, {198});
    EXPECT_FALSE(schemes.contains(Key("2$1$0$2302", 198)));
    EXPECT_FALSE(schemes.contains(Key("2$1$0$2302", 5101)));
}

TEST_F(EditorTest, AnEmptySourceCopiesAndSavesNothing) {
    EditorPeer peer = Peer();
    peer.Schemes()[Key("1$1$0$1002", 1)] = Armed(30);
    Editor().CopyToData("", {"1$1$0$1002"}, {1});
    EXPECT_TRUE(peer.Schemes().contains(Key("1$1$0$1002", 1)));
    EXPECT_FALSE(QFile::exists(SchemeFile()));
}

// The popup does not block the page; a page that then shows another source
// or type closes it, since its OK copies the scheme it was opened for.
TEST_F(EditorTest, ThePopupClosesWhenThePageShowsAnotherSourceOrType) {
    const struct {
        const char* what;
        Source shown;
        std::function<void(EditorPeer&)> change;
        bool closes;
    } cases[] = {
        {"another source", {3, 1001, nullptr, -1}, [](EditorPeer& p) { p.PickUnit(1002); }, true},
        {"another type", {3, 1001, nullptr, -1}, [](EditorPeer& p) { p.ClickType("listChannel", 3); }, true},
        {"no source", {3, 1001, nullptr, -1}, [](EditorPeer& p) { p.Select(QString(), -1, -1, -1); }, true},
        {"the same source", {3, 1001, nullptr, -1}, [](EditorPeer& p) { p.PickUnit(1001); }, false},
        {"the same type",
         {3, 1001, nullptr, -1},
         [](EditorPeer& p) { p.ClickType("listChannel", p.Cur().alarmType); },
         false},
        // Shown anew, the same scheme.
        {"the same category",
         {3, 1001, nullptr, -1},
         [](EditorPeer& p) { p.Button("btnChnnel")->click(); },
         false},
        {"copy-to again",
         {3, 1001, nullptr, -1},
         [](EditorPeer& p) { p.Button("btnCopyTo")->click(); },
         false},
        {"another alarm input",
         {2, 1, "btnAlarmIn", 0},
         [](EditorPeer& p) { p.Inputs()->setCurrentItem(p.Inputs()->topLevelItem(0)->child(1)); },
         true},
    };
    EditorPeer peer = Peer();
    Editor().show();
    for (const auto& c : cases) {
        Show(peer, c.shown);
        peer.Button("btnCopyTo")->click();
        QAlarmCopyToPopup* popup = peer.Popup();
        ASSERT_NE(popup, nullptr) << c.what;
        ASSERT_TRUE(popup->isVisible()) << c.what;
        c.change(peer);
        EXPECT_EQ(peer.Popup(), popup) << c.what;
        EXPECT_EQ(!popup->isVisible(), c.closes) << c.what;
        popup->close();
    }
}

TEST_F(EditorTest, CopyToAfterAnotherSourceCopiesThatSource) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(1001));
    peer.Button("btnCopyTo")->click();
    ASSERT_TRUE(peer.PickUnit(1002));
    QTest::mouseClick(peer.Switch("btnOpenStatus"), Qt::LeftButton);  // type 1 of 1002 armed
    peer.Button("btnCopyTo")->click();
    QAlarmCopyToPopup* popup = peer.Popup();
    ASSERT_TRUE(popup->isVisible());
    Tick(popup, 3, 16001);
    EXPECT_EQ(Ok(popup), Targets({"16$1$0$16001"}));
    EXPECT_TRUE(peer.Schemes().value(Key("16$1$0$16001", 1)).enable);
}

}  // namespace
}  // namespace AlertwrightTesting
