// The device filter: the check tree's choice, the combo box's text and
// signals, and the pages without a device manager or login component.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>

#include <algorithm>
#include <functional>

#include "AlarmCenter/QAlarmEventShowView/CPopTree.h"
#include "AlarmCenter/QAlarmEventShowView/CTreeComboBox.h"
#include "AlarmCenter/QAlarmEventShowView/DeviceChoice.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventSearchTree.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "AlertdeckFixture.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/Testing.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ListProbe.h"
#include "TestHost.h"

namespace {

using AlertdeckTest::BoundHost;
using Choice = QSet<QPair<int64_t, int>>;

// The real-time list bound to the host, with its device filter's box and tree.
struct FilteredList {
    BoundHost bound;
    AlertdeckTest::ListProbe list;
    Alertdeck::CTreeComboBox* combo = nullptr;
    Alertdeck::QAlarmEventSearchTree* tree = nullptr;

    FilteredList() {
        list.InitLogic(&bound.registry);
        combo = list.findChild<Alertdeck::CTreeComboBox*>("cmbDevice");
        tree = combo != nullptr ? combo->PopTree()->SearchTree() : nullptr;
    }
};

// A recorder for a test site, with its cameras (unit type 1).
QJsonObject Recorder(int id, const QString& name, const QString& address, const QJsonArray& cameras) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"type", 2},
                       {"class", "SimNVR"},
                       {"model", "SimNVR-64"},
                       {"address", address},
                       {"accounts", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "pass"}}}},
                       {"units", cameras}};
}

QJsonObject Camera(int id, int number, const QString& name) {
    return QJsonObject{{"id", id}, {"type", 1}, {"number", number}, {"name", name}};
}

class DeviceFilterTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        AlertdeckTest::FreezeListTimers();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
    }
    static QStandardItem* Node(Alertdeck::QAlarmEventSearchTree& tree, int64_t id) {
        for (QStandardItem* item : tree.TreeCtrl()->GetAllVisibleItem())
            if (item->data(KWDXModel::ROLE_NODE_ID).toLongLong() == id) return item;
        return nullptr;
    }
    static QStandardItem* Group(Alertdeck::QAlarmEventSearchTree& tree) {
        return tree.TreeCtrl()->GetAllVisibleItem().value(0);
    }
    static Qt::CheckState Mark(QStandardItem* item) {
        return static_cast<Qt::CheckState>(item->data(Qt::CheckStateRole).toInt());
    }
    static Choice Pairs(const QVariant& choice) { return choice.value<Alertdeck::DeviceChoice>().Pairs(); }
    // What the ticked items stand for, read item by item from the device
    // manager: a device's pair by its type, a channel's by its unit record.
    static Choice TickedPairs(Alertdeck::QAlarmEventSearchTree& tree) {
        KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
        Choice pairs;
        for (QStandardItem* item : tree.TreeCtrl()->GetAllCheckedItem()) {
            const int64_t id = item->data(KWDXModel::ROLE_NODE_ID).toLongLong();
            const int kind = item->data(KWDXModel::ROLE_NODE_TYPE).toInt();
            const int type = devices->GetDeviceType(id);
            KWDXLogic::tagOrgNode unit;
            if (kind == KWDXModel::NODE_DEVICE) pairs.insert({id, type == 13 || type == 29 ? -1 : 0});
            if (kind == KWDXModel::NODE_CHANNEL && devices->GetNodeInfo(id, unit) == 0)
                pairs.insert({unit.nDeviceId, unit.nNumber});
        }
        return pairs;
    }
};

TEST_F(DeviceFilterTest, TickedDevicesAndChannelsBecomeTheChoice) {
    BoundHost bound;
    struct Row {
        QList<int64_t> ticked;
        Choice choice;
    };
    const QList<Row> rows = {
        {{}, {}},           {{2}, {{2, -1}}},  // an access controller as a whole
        {{1}, {{1, 0}}},                       // another device as a whole
        {{1002}, {{1, 1}}}, {{2301, 1101}, {{2, 0}, {1, 0}}},
    };
    for (const Row& r : rows) {
        Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
        QSignalSpy choice(&tree, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
        for (int64_t id : r.ticked) {
            QStandardItem* item = Node(tree, id);
            ASSERT_NE(item, nullptr) << id;
            tree.TreeCtrl()->CheckItem(item, true);
        }
        tree.OnBtnCertain();
        ASSERT_EQ(choice.size(), 1);
        EXPECT_EQ(Pairs(choice.at(0).at(0)), r.choice);
    }
    // Blacklisted kinds (type 17 door controllers) and unknown devices are not offered.
    Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
    EXPECT_EQ(Node(tree, 7), nullptr);
    EXPECT_EQ(Node(tree, 13), nullptr);
    EXPECT_NE(Node(tree, 1), nullptr);
}

TEST_F(DeviceFilterTest, TheComboBoxNamesTheChoiceAndCancelEmptiesIt) {
    BoundHost bound;
    Alertdeck::CTreeComboBox combo;
    combo.Init(&bound.registry);
    QSignalSpy ok(&combo, &Alertdeck::CTreeComboBox::SignalOkClicked);
    QSignalSpy cancel(&combo, &Alertdeck::CTreeComboBox::SignalCancelClicked);
    Alertdeck::QAlarmEventSearchTree* tree = combo.PopTree()->SearchTree();
    ASSERT_NE(tree, nullptr);
    tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 1001), true);
    tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 1002), true);
    tree->OnBtnCertain();
    ASSERT_EQ(ok.size(), 1);
    EXPECT_EQ(Pairs(ok.at(0).at(0)), (Choice{{1, 0}, {1, 1}}));
    ASSERT_EQ(combo.count(), 1);
    QStringList names = combo.currentText().split(',');
    names.sort();
    EXPECT_EQ(names, QStringList({"Recorder-1:Camera 1", "Recorder-1:Camera 2"}));
    EXPECT_EQ(combo.toolTip(), combo.currentText());

    tree->OnBtnCancel();
    ASSERT_EQ(cancel.size(), 1);
    EXPECT_TRUE(tree->TreeCtrl()->GetAllCheckedItem().isEmpty());
    Alertdeck::DeviceChoice remembered{{9, 9}};
    combo.GetCheckItemID(remembered);
    EXPECT_TRUE(remembered.IsEmpty());

    // The drop-down is as wide as the box, or as its tree's rows need when
    // they need more (the fixture's rows need more than 200 pixels).
    combo.show();
    combo.resize(200, 26);
    const int width = std::max(200, combo.PopTree()->WidthHint());
    EXPECT_GT(width, 200);
    EXPECT_EQ(combo.PopTree()->minimumWidth(), width);
    EXPECT_EQ(combo.PopTree()->maximumWidth(), width);
    EXPECT_EQ(combo.PopTree()->maximumHeight(), 300);
    combo.resize(width + 40, 26);
    EXPECT_EQ(combo.PopTree()->maximumWidth(), width + 40);
}

TEST_F(DeviceFilterTest, TheListFiltersByTheComboBoxAndKnowsTheUser) {
    FilteredList f;
    AlertdeckTest::ListProbe& list = f.list;
    Alertdeck::CTreeComboBox* combo = f.combo;
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "Device");
    AlarmQueryCondition cond;
    list.GetAllDevice(cond);
    EXPECT_EQ(cond.deviceIds, "(1,2,5,6,7,8,9,10,11,12,13)");
    EXPECT_EQ(list.UserName(), "admin");

    list.AddAlarmEventInfoItem(AlertdeckTest::Event(1, 1, 1, QDateTime::currentSecsSinceEpoch()));
    list.AddAlarmEventInfoItem(AlertdeckTest::Event(1, 6, 0, QDateTime::currentSecsSinceEpoch()));
    Alertdeck::QAlarmEventSearchTree* tree = combo->PopTree()->SearchTree();
    tree->TreeCtrl()->CheckItem(Node(*tree, 1002), true);
    tree->OnBtnCertain();
    EXPECT_EQ(list.FilterDevices(), (Choice{{1, 1}}));
    EXPECT_EQ(list.ShownTimes().size(), 1);
    tree->OnBtnCancel();
    EXPECT_TRUE(list.FilterDevices().isEmpty());
    EXPECT_EQ(combo->currentText(), "Device");
    EXPECT_EQ(list.ShownTimes().size(), 2);
}

// The choice against the pairs the ticked items stand for, and each event's
// pair tested against it as the list tests it: a whole site, some devices
// and channels, nothing.
TEST_F(DeviceFilterTest, OkMakesTheTicksTheChoice) {
    BoundHost bound;
    struct Row {
        const char* name;
        QList<int64_t> ticked;  // 0: the group
        Choice choice;
    };
    const QList<Row> rows = {
        {"every channel",
         {0},
         {{1, 0}, {1, 1}, {2, -1}, {2, 0}, {2, 1}, {5, 0}, {6, 0}, {9, -1}, {10, -1}, {11, -1}, {12, 0}}},
        {"devices and channels", {1002, 2, 5101}, {{1, 1}, {2, -1}, {2, 0}, {2, 1}, {5, 0}}},
        {"nothing", {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
        QSignalSpy choice(&tree, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
        for (int64_t id : r.ticked) {
            QStandardItem* item = id == 0 ? Group(tree) : Node(tree, id);
            ASSERT_NE(item, nullptr) << id;
            tree.TreeCtrl()->UpdateSelectedState(item, true);
        }
        tree.OnBtnCertain();
        ASSERT_EQ(choice.size(), 1);
        const auto made = choice.at(0).at(0).value<Alertdeck::DeviceChoice>();
        EXPECT_EQ(made.Pairs(), r.choice);
        EXPECT_EQ(made.Pairs(), TickedPairs(tree));
        EXPECT_EQ(made.IsEmpty(), r.choice.isEmpty());
        for (int64_t device = 0; device <= 14; ++device) {
            bool any = false;
            for (int channel = -2; channel <= 4; ++channel) {
                const bool chosen = r.choice.contains({device, channel});
                any = any || chosen;
                EXPECT_EQ(made.Contains(device, channel), chosen) << device << ", " << channel;
            }
            EXPECT_EQ(made.HasDevice(device), any) << device;
        }
    }
}

// The default ticks: every shown node of an online device of type 21, the
// parents summed up, confirmed at once; a site without such a device has
// none.
TEST_F(DeviceFilterTest, TheDefaultTicksAreTheOnlineDevicesOfType21) {
    BoundHost bound;
    {
        Alertdeck::QAlarmEventSearchTree plain(&bound.registry);
        QSignalSpy choice(&plain, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
        plain.InitAlarmEventSearchTree();
        ASSERT_EQ(choice.size(), 1);
        EXPECT_TRUE(choice.at(0).at(0).value<Alertdeck::DeviceChoice>().IsEmpty());
        EXPECT_TRUE(plain.TreeCtrl()->GetAllCheckedItem().isEmpty());
    }
    ASSERT_TRUE(AlertdeckTest::LoadChangedSite("two-of-type-21.json", [](QJsonArray& devices) {
        for (int id : {30, 31}) {
            QJsonArray cameras;
            for (int n = 0; n < 2; ++n)
                cameras.append(QJsonObject{{"id", id * 1000 + n},
                                           {"type", 1},
                                           {"number", n},
                                           {"name", QString("Camera %1").arg(n + 1)}});
            devices.append(
                QJsonObject{{"id", id},
                            {"name", QString("Recorder-%1").arg(id)},
                            {"type", 21},
                            {"class", "SimNVR"},
                            {"model", "SimNVR-4"},
                            {"address", QString("127.0.0.%1:37777").arg(id)},
                            {"online", id == 30},
                            {"accounts", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "p"}}}},
                            {"units", cameras}});
        }
    }));
    Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
    QSignalSpy choice(&tree, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
    tree.InitAlarmEventSearchTree();
    ASSERT_EQ(choice.size(), 1);
    const auto made = choice.at(0).at(0).value<Alertdeck::DeviceChoice>();
    EXPECT_EQ(made.Pairs(), (Choice{{30, 0}, {30, 1}}));
    EXPECT_EQ(made.Pairs(), TickedPairs(tree));
    EXPECT_EQ(Mark(Node(tree, 30)), Qt::Checked);
    EXPECT_EQ(Mark(Node(tree, 31000)), Qt::Unchecked);
    EXPECT_EQ(Mark(Group(tree)), Qt::PartiallyChecked);
}

// A recorder of forty cameras, channels past the first thirty ticked, and a
// device the client lost after the tree was made, ticked before it went (the
// device manager's table then lists the devices apart from the tree's
// order): the choice holds what the ticked items stand for, nothing of the
// lost device.
TEST_F(DeviceFilterTest, HighChannelsAndALostDeviceChooseWhatTheItemsStandFor) {
    ASSERT_TRUE(AlertdeckTest::LoadChangedSite("recorder-of-forty.json", [](QJsonArray& devices) {
        QJsonArray cameras;
        for (int n = 0; n < 40; ++n) cameras.append(Camera(20000 + n, n, QString("Camera %1").arg(n + 1)));
        devices.append(Recorder(20, "Recorder-20", "127.0.0.30:37777", cameras));
    }));

    BoundHost bound;
    Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
    ASSERT_NE(Node(tree, 5), nullptr);
    tree.TreeCtrl()->UpdateSelectedState(Node(tree, 5), true);
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(5));
    ASSERT_TRUE(AlertdeckTest::WaitFor([&] { return Node(tree, 5) == nullptr; }));
    QSignalSpy choice(&tree, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
    for (int64_t id : {20031, 20035, 1002, 6001}) tree.TreeCtrl()->UpdateSelectedState(Node(tree, id), true);
    tree.OnBtnCertain();
    ASSERT_EQ(choice.size(), 1);
    const auto made = choice.at(0).at(0).value<Alertdeck::DeviceChoice>();
    EXPECT_EQ(made.Pairs(), (Choice{{20, 31}, {20, 35}, {1, 1}, {6, 0}}));
    EXPECT_EQ(made.Pairs(), TickedPairs(tree));
    for (int channel = 28; channel <= 36; ++channel)
        EXPECT_EQ(made.Contains(20, channel), channel == 31 || channel == 35) << channel;
    EXPECT_TRUE(made.Contains(6, 0));
    EXPECT_TRUE(made.HasDevice(20));
    EXPECT_FALSE(made.HasDevice(5));
}

// The list shows the events whose pair is chosen; an access-control event
// of type 25 shows for any chosen pair of its device.
TEST_F(DeviceFilterTest, TheListShowsTheEventsOfTheChosenPairs) {
    FilteredList f;
    AlertdeckTest::ListProbe& list = f.list;
    Alertdeck::QAlarmEventSearchTree* tree = f.tree;
    ASSERT_NE(tree, nullptr);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Sent {
        int type, device, channel;
        bool shown;
    };
    const QList<Sent> sent = {
        {1, 1, 1, true},  {1, 1, 0, false},  {1, 1, 2, false},  {1, 2, -1, true},
        {1, 2, 1, true},  {1, 2, 3, false},  {1, 5, 0, true},   {1, 6, 0, false},
        {25, 1, 3, true}, {25, 6, 0, false}, {1, 99, 0, false},
    };
    QList<qint64> shown;
    for (int i = 0; i < sent.size(); ++i) {
        list.AddAlarmEventInfoItem(
            AlertdeckTest::Event(sent[i].type, sent[i].device, sent[i].channel, now - sent.size() + i));
        if (sent[i].shown) shown.prepend(now - sent.size() + i);
    }
    for (int64_t id : {1002, 2, 5101}) tree->TreeCtrl()->UpdateSelectedState(Node(*tree, id), true);
    tree->OnBtnCertain();
    EXPECT_EQ(list.ShownTimes(), shown);
}

// Each chosen channel is named with its own device's name, in the tree's
// order; the names stop once they reach the length asked for.
TEST_F(DeviceFilterTest, EachChosenChannelIsNamedWithItsOwnDevice) {
    BoundHost bound;
    Alertdeck::CTreeComboBox combo;
    combo.Init(&bound.registry);
    Alertdeck::QAlarmEventSearchTree* tree = combo.PopTree()->SearchTree();
    for (int64_t id : {1002, 2302, 5101}) tree->TreeCtrl()->UpdateSelectedState(Node(*tree, id), true);
    tree->OnBtnCertain();
    // Controller-1's only input ticked ticks the device too: its pair (5, 0) is named once.
    const QString text = "Recorder-1:Camera 2,Access-1:Door 2,Controller-1:Alarm Input 1";
    EXPECT_EQ(combo.currentText(), text);
    EXPECT_EQ(combo.toolTip(), text);

    Alertdeck::DeviceChoice choice;
    combo.GetCheckItemID(choice);
    bool more = false;
    EXPECT_EQ(choice.Names(1, &more), QStringList{"Recorder-1:Camera 2"});
    EXPECT_TRUE(more);
    EXPECT_EQ(choice.Names(text.size() - 5, &more).join(','), text);
    EXPECT_FALSE(more);
}

// The box names the chosen channels, each after the names before it and a
// comma, while what it shows with the comma that would follow is shorter
// than 1000 characters; a text that leaves names out ends with ",\u2026".
// Names of varying length put the names before the first that may be left
// out at one under the bound (it shows), at it and one over it (it is left
// out); well under the bound, or with no name after, every name shows.
TEST_F(DeviceFilterTest, TheBoxTextStopsAtAThousandCharactersAndSaysSo) {
    const QString more = QStringLiteral(",\u2026");
    const struct {
        const char* where;
        // The characters of the names before the first that may be left out.
        int before;
        QList<int> after;  // the lengths of the names that follow
        int shownAfter;
    } cases[] = {
        {"one under", 998, {15, 9, 22}, 1},  {"at", 999, {15, 9, 22}, 0},
        {"one over", 1000, {15, 9, 22}, 0},  {"at, nothing after", 999, {}, 0},
        {"well under", 500, {15, 9, 22}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // "R:" and the camera's name: of lengths 8 to 26 until the last
        // before the bound, which makes up the rest.
        QList<int> lengths;
        int text = -1;
        for (int i = 0; text + 1 + 8 + (i * 5) % 19 <= c.before - 30; ++i) {
            lengths << 8 + (i * 5) % 19;
            text += 1 + lengths.last();
        }
        lengths << c.before - text - 1;
        const int named = lengths.size();
        lengths << c.after;
        QStringList names;
        QJsonArray cameras;
        for (int n = 0; n < lengths.size(); ++n) {
            const QString camera = QString("C%1 ").arg(n).leftJustified(lengths[n] - 2, 'x');
            names << "R:" + camera;
            cameras.append(Camera(60000 + n, n, camera));
        }
        ASSERT_EQ(names.mid(0, named).join(',').size(), c.before);
        ASSERT_TRUE(AlertdeckTest::LoadChangedSite("named-cameras.json", [&](QJsonArray& devices) {
            devices.append(Recorder(60, "R", "127.0.0.60:37777", cameras));
        }));
        BoundHost bound;
        Alertdeck::CTreeComboBox combo;
        combo.Init(&bound.registry);
        Alertdeck::QAlarmEventSearchTree* tree = combo.PopTree()->SearchTree();
        tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 60), true);
        tree->OnBtnCertain();
        const QStringList shown = names.mid(0, named + c.shownAfter);
        const QString expected = shown.join(',') + (shown.size() < names.size() ? more : QString());
        EXPECT_EQ(combo.currentText(), expected);
        EXPECT_EQ(combo.toolTip(), expected);
    }
}

// "Cancel" after the whole site was ticked unticks every box, half-ticked
// ones and those a search hides too, and lifts the device filter: every device's events show and the
// box reads "Device". The box keeps its own copy of the last choice.
TEST_F(DeviceFilterTest, CancelUnticksEverythingAndLiftsTheFilter) {
    FilteredList f;
    AlertdeckTest::ListProbe& list = f.list;
    Alertdeck::CTreeComboBox* combo = f.combo;
    Alertdeck::QAlarmEventSearchTree* tree = f.tree;
    ASSERT_NE(tree, nullptr);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QList<QPair<int, int>> sent = {{1, 1}, {2, 1}, {5, 0}, {6, 0}, {12, 0}};
    for (int i = 0; i < sent.size(); ++i)
        list.AddAlarmEventInfoItem(AlertdeckTest::Event(1, sent[i].first, sent[i].second, now - i));
    QSignalSpy ok(combo, &Alertdeck::CTreeComboBox::SignalOkClicked);
    QSignalSpy cancel(combo, &Alertdeck::CTreeComboBox::SignalCancelClicked);
    tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 1002), true);
    tree->OnBtnCertain();
    const Choice chosen{{1, 1}};
    ASSERT_EQ(list.FilterDevices(), chosen);
    ASSERT_EQ(list.ShownTimes().size(), 1);
    const QString named = combo->currentText();
    ASSERT_EQ(named, "Recorder-1:Camera 2");

    tree->TreeCtrl()->UpdateSelectedState(Group(*tree), true);
    tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 1001), false);  // Recorder-1 half ticked
    ASSERT_EQ(Mark(Node(*tree, 1)), Qt::PartiallyChecked);
    auto* search = tree->findChild<QLineEdit*>("editSearch");
    ASSERT_NE(search, nullptr);
    search->setText("camera 2");  // most of the ticked boxes hidden
    tree->OnBtnCancel();
    ASSERT_EQ(cancel.size(), 1);
    EXPECT_EQ(ok.size(), 1);
    EXPECT_TRUE(tree->TreeCtrl()->GetAllCheckedItem().isEmpty());
    search->clear();
    for (QStandardItem* item : tree->TreeCtrl()->GetAllVisibleItem())
        EXPECT_EQ(Mark(item), Qt::Unchecked) << item->text().toStdString();
    Alertdeck::DeviceChoice reported{{9, 9}};
    combo->GetCheckItemID(reported);
    EXPECT_TRUE(reported.IsEmpty());
    EXPECT_TRUE(list.FilterDevices().isEmpty());
    EXPECT_EQ(list.ShownTimes().size(), sent.size());
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), "Device");
    EXPECT_EQ(combo->toolTip(), "Device");
    EXPECT_EQ(combo->LastChoice().Pairs(), chosen);
}

// The drop-down is a pop-up window, which the application does not list: a
// screen reader reaches its tree through the combo box, as a QComboBox's
// list, with every row's name and box; as the user moves in the tree, the
// focus falls on rows whose parents lead back to the box.
TEST_F(DeviceFilterTest, AScreenReaderReachesTheTreeThroughTheComboBox) {
    BoundHost bound;
    QWidget window;
    auto* combo = new Alertdeck::CTreeComboBox(&window);
    combo->Init(&bound.registry);
    combo->SetCurrentText("Device");
    window.show();
    combo->showPopup();
    Alertdeck::QAlarmEventSearchTree* tree = combo->PopTree()->SearchTree();
    KWDXComponent::GroupTreeView* view = tree->TreeCtrl()->GetTreeView();
    ASSERT_TRUE(AlertdeckTest::WaitFor([&] { return view->isVisible(); }));
    tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 1002), true);

    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(box->text(QAccessible::Name), "Device");
    EXPECT_EQ(box->text(QAccessible::Value), "Device");
    QAccessibleInterface* reader = nullptr;
    std::function<void(QAccessibleInterface*)> look = [&](QAccessibleInterface* at) {
        for (int i = 0; at != nullptr && reader == nullptr && i < at->childCount(); ++i) {
            QAccessibleInterface* child = at->child(i);
            if (child != nullptr && child->role() == QAccessible::Tree)
                reader = child;
            else
                look(child);
        }
    };
    look(box);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->object(), view);
    QMap<QString, QAccessible::State> rows;
    for (int row = 0; row < reader->childCount(); ++row)
        rows.insert(reader->child(row)->text(QAccessible::Name), reader->child(row)->state());
    EXPECT_EQ(reader->child(0)->text(QAccessible::Name), "Default Group");
    ASSERT_TRUE(rows.contains("Recorder-1") && rows.contains("Camera 2") && rows.contains("Camera 1"));
    EXPECT_TRUE(rows["Recorder-1"].checkable && rows["Recorder-1"].checkStateMixed);
    EXPECT_TRUE(rows["Camera 2"].checkable && rows["Camera 2"].checked);
    EXPECT_TRUE(rows["Camera 1"].checkable && !rows["Camera 1"].checked);

    view->setFocus();
    ASSERT_TRUE(AlertdeckTest::WaitFor([&] { return view->hasFocus(); }));
    tree->TreeCtrl()->SelectItem(Node(*tree, 1));
    QList<QAccessibleInterface*> focused;
    KWDXComponent::Testing::SpyAccessibleEvents([&](QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus) focused << event->accessibleInterface();
    });
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    KWDXComponent::Testing::SpyAccessibleEvents(nullptr);
    QStringList names;
    for (QAccessibleInterface* row : focused) {
        names << row->text(QAccessible::Name);
        QAccessibleInterface* up = row;
        while (up != nullptr && up != box) up = up->parent();
        EXPECT_EQ(up, box) << names.last().toStdString();
    }
    EXPECT_EQ(names.join(',').toStdString(), "Camera 1,Camera 2");
}

// The drop-down opens at one place and size each time, its "OK" with it,
// the first time as well (then its tree and buttons had not been laid out):
// as wide as the box, or as the tree's rows need when they need more (a
// site of many recorders with long names).
TEST_F(DeviceFilterTest, TheDropDownOpensAtOneWidthEveryTime) {
    const struct {
        const char* site;
        int recorders;  // added to the fixture's devices
        int boxWidth;
        bool rowsDecide;
    } cases[] = {
        {"fixture", 0, 300, false},
        {"long names", 300, 250, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        ASSERT_TRUE(AlertdeckTest::LoadChangedSite("many-recorders.json", [&](QJsonArray& devices) {
            for (int n = 0; n < c.recorders; ++n)
                devices.append(Recorder(
                    30000 + n, QString("Recorder of the east car park, level %1, row %2").arg(n % 7).arg(n),
                    QString("127.0.1.%1:%2").arg(n % 250 + 1).arg(37777 + n),
                    {Camera(40000 + n, 0, "Camera 1")}));
        }));
        BoundHost bound;
        QWidget window;
        auto* combo = new Alertdeck::CTreeComboBox(&window);
        combo->Init(&bound.registry);
        combo->setGeometry(10, 10, c.boxWidth, 26);
        window.resize(800, 400);
        window.show();
        Alertdeck::CPopTree* drop = combo->PopTree();
        const QPushButton* ok = drop->findChild<QPushButton*>("btnOK");
        ASSERT_NE(ok, nullptr);
        const QAbstractItemView* view = drop->SearchTree()->TreeCtrl()->GetTreeView();
        QList<QRect> opened;
        QList<QPoint> okAt;
        QList<int> treeWidths;
        for (int i = 0; i < 3; ++i) {
            combo->showPopup();
            ASSERT_TRUE(AlertdeckTest::WaitFor([&] { return ok->isVisible(); }));
            opened << drop->geometry();
            okAt << ok->mapToGlobal(QPoint(0, 0));
            treeWidths << view->viewport()->width();
            combo->hidePopup();
        }
        // Its widest row shows whole: the width leaves the tree what the
        // frames and layouts around it take.
        for (int width : treeWidths) EXPECT_GE(width, view->sizeHintForColumn(0));
        EXPECT_EQ(opened[0], opened[1]);
        EXPECT_EQ(opened[1], opened[2]);
        EXPECT_EQ(okAt[0], okAt[1]);
        EXPECT_EQ(okAt[1], okAt[2]);
        EXPECT_EQ(opened[0].width(), std::max(c.boxWidth, drop->WidthHint()));
        EXPECT_EQ(opened[0].width() > c.boxWidth, c.rowsDecide);
    }
}

TEST_F(DeviceFilterTest, WithoutHostServicesTheFilterIsEmptyAndNamesAndUserToo) {
    BoundHost bound(false);
    Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
    EXPECT_TRUE(tree.TreeCtrl()->GetAllVisibleItem().isEmpty());
    QSignalSpy choice(&tree, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
    tree.OnBtnCertain();
    ASSERT_EQ(choice.size(), 1);
    EXPECT_TRUE(Pairs(choice.at(0).at(0)).isEmpty());

    AlertdeckTest::ListProbe list;
    list.InitLogic(&bound.registry);
    EXPECT_TRUE(list.UserName().isEmpty());
    AlarmQueryCondition cond;
    list.GetAllDevice(cond);
    EXPECT_TRUE(cond.deviceIds.empty());
    Alertdeck::QAlarmCommon common;
    EXPECT_EQ(common.ParseStrId("1", 1), QStringList({"", "", ""}));
}

}  // namespace
