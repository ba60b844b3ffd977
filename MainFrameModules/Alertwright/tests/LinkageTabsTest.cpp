// The door and alarm-output linkage tabs on their own and inside the editor:
// ids, check marks, settings, what GetData gives back, and the doors of an
// access controller's input kept across a source change.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QStandardItemModel>
#include <QTest>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"
#include "AlertwrightFixture.h"
#include "Groundwork/QChnlModel.h"
#include "Groundwork/QStyleTableView.h"
#include "KWDXModel/GroupTreeModel.h"
#include "kbqttest/Typing.h"

namespace AlertwrightTesting {
namespace {

KWDXComponent::GroupTreeCtrl* TreeOf(QWidget& tab) { return tab.findChild<KWDXComponent::GroupTreeCtrl*>(); }

QStandardItem* Node(QWidget& tab, int nodeType, int64_t id) {
    auto* model = tab.findChild<KWDXModel::GroupTreeModel*>();
    return model != nullptr ? model->GetItem(nodeType, id) : nullptr;
}

// A user's tick on a node: the node becomes the selected one and is ticked.
void Tick(QWidget& tab, QStandardItem* item, bool on) {
    TreeOf(tab)->SelectItem(item);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QStringList OutputIds(QAlarmOutEditor& tab) {
    QList<AlarmOutInfo> outputs;
    tab.GetData(outputs);
    QStringList ids;
    for (const AlarmOutInfo& o : outputs) ids << o.outputId;
    return ids;
}

TEST(OutputTab, OutputIdsAndTheirUniqueIds) {
    EXPECT_EQ(QAlarmOutEditor::UniqueIdToQStringID(123), "123$3$0$0");
    const std::pair<const char*, qint64> cases[] = {
        {"123$3$0$0", 123}, {"123$1$0$0", -1}, {"123$3$0", -1}, {"abc$3$0$0", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(QAlarmOutEditor::QStringIdToUniqueID(c.first), c.second) << c.first;
}

TEST_F(EditorTest, CheckingADeviceLinksItsOutputsWithDefaultsAndUncheckingUnlinksThem) {
    QAlarmOutEditor tab;
    QStandardItem* recorder = Node(tab, KWDXModel::NODE_DEVICE, 1);
    QStandardItem* output = Node(tab, KWDXModel::NODE_CHANNEL, 1201);
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(TreeOf(tab)->GetAllVisibleItem().contains(Node(tab, KWDXModel::NODE_CHANNEL, 1001)))
        << "only alarm outputs are listed";
    Tick(tab, recorder, true);
    EXPECT_EQ(OutputIds(tab), QStringList{"1201$3$0$0"});
    QList<AlarmOutInfo> outputs;
    tab.GetData(outputs);
    EXPECT_TRUE(outputs.first().autoOpen);
    EXPECT_EQ(outputs.first().duration, 20);
    Tick(tab, recorder, false);
    EXPECT_TRUE(OutputIds(tab).isEmpty());
}

TEST_F(EditorTest, TheDurationIsHeldBetweenFiveAnd43200Seconds) {
    QAlarmOutEditor tab;
    AlarmOutInfo linked;
    linked.outputId = "1201$3$0$0";
    linked.duration = 60;
    tab.UpdateData({linked});
    QStandardItem* output = Node(tab, KWDXModel::NODE_CHANNEL, 1201);
    EXPECT_EQ(output->checkState(), Qt::Checked);
    TreeOf(tab)->SelectItem(output);
    tab.OnGroupTreeClicked(output->index(), 1);
    auto* edit = tab.findChild<QLineEdit*>("edtTime");
    EXPECT_EQ(edit->text(), "60");
    EXPECT_TRUE(tab.findChild<QWidget*>("wndSetting")->isEnabled());
    const struct {
        const char* typed;
        QString shown;
        int stored;
    } cases[] = {{"3", "5", 5}, {"", "5", 5}, {"150", "150", 150}, {"43200", "43200", 43200}};
    for (const auto& c : cases) {
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        if (QString(c.typed).isEmpty()) emit edit->textEdited(QString());
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
        EXPECT_EQ(edit->text(), c.shown) << c.typed;
        QList<AlarmOutInfo> outputs;
        tab.GetData(outputs);
        EXPECT_EQ(outputs.first().duration, c.stored) << c.typed;
    }
    // The validator refuses 0 and 43201 as they are typed.
    edit->clear();
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(edit->text(), "");
    QTest::keyClicks(edit, "43201");
    EXPECT_EQ(edit->text(), "4320");
}

// What the tree shows of each shown node, by name: its check state (0, 1,
// 2), or "-" where it offers no box.
std::map<std::string, std::string> ShownMarks(KWDXComponent::GroupTreeCtrl* tree) {
    std::map<std::string, std::string> marks;
    QAbstractItemModel* shown = tree->GetTreeView()->model();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < shown->rowCount(parent); ++row) {
            const QModelIndex node = shown->index(row, 0, parent);
            const QVariant mark = node.data(Qt::CheckStateRole);
            const bool box = mark.isValid() && (node.flags() & Qt::ItemIsUserCheckable);
            marks[node.data().toString().toStdString()] = box ? mark.toString().toStdString() : "-";
            walk(node);
        }
    };
    walk(QModelIndex());
    return marks;
}

// A tick the user saw stays: under a search that shows two recorders
// without alarm outputs (beside Recorder-1 with one), those offer no box,
// and a tick on "Default Group" shows what it linked, the same once the
// search is cleared and after the scheme is shown again.
TEST_F(EditorTest, ATickOnTheGroupUnderASearchStaysAsTheUserSawIt) {
    QAlarmOutEditor tab;
    tab.UpdateData({});
    KWDXComponent::GroupTreeCtrl* tree = TreeOf(tab);
    kbqttest::TypeOver(tree->findChild<QLineEdit*>("editSearch"), QStringLiteral("Recorder-1"));
    std::map<std::string, std::string> marks = ShownMarks(tree);
    std::vector<std::string> names;
    for (const auto& mark : marks) names.push_back(mark.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Alarm Output 1", "Default Group", "Recorder-1", "Recorder-15",
                                               "Recorder-16"}));
    EXPECT_EQ(marks["Recorder-15"], "-") << "nothing to tick";
    EXPECT_EQ(marks["Recorder-16"], "-");
    Tick(tab, Node(tab, KWDXModel::NODE_GROUP, 0), true);
    const std::map<std::string, std::string> ticked = ShownMarks(tree);
    EXPECT_EQ(ticked.at("Alarm Output 1"), "2");
    EXPECT_EQ(ticked.at("Recorder-1"), "2");
    EXPECT_EQ(OutputIds(tab), QStringList{"1201$3$0$0"});
    kbqttest::TypeOver(tree->findChild<QLineEdit*>("editSearch"), QString());
    QList<AlarmOutInfo> outputs;
    tab.GetData(outputs);
    for (int pass = 0; pass < 2; ++pass) {
        marks = ShownMarks(tree);
        for (const auto& mark : ticked)
            EXPECT_EQ(marks[mark.first], mark.second) << mark.first << " pass " << pass;
        tab.UpdateData(outputs);
    }
}

TEST_F(EditorTest, AnOutputGoneFromTheSiteIsDroppedByGetData) {
    QAlarmOutEditor tab;
    AlarmOutInfo kept, gone, input;
    kept.outputId = "1201$3$0$0";
    gone.outputId = "99999$3$0$0";
    input.outputId = "1101$3$0$0";  // an alarm input
    tab.UpdateData({gone, kept, input});
    EXPECT_EQ(OutputIds(tab), QStringList{"1201$3$0$0"});
}

// ---- Doors ----

QStandardItemModel* DoorTable(QAlarmDoorEditor& tab) {
    return qobject_cast<QStandardItemModel*>(tab.findChild<QStyleTableView*>("tableDoor")->model());
}

QStringList Column(QAlarmDoorEditor& tab, int column, int role = Qt::DisplayRole) {
    QStringList texts;
    QStandardItemModel* model = DoorTable(tab);
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data(role).toString();
    return texts;
}

std::list<AlarmDoorInfo> Doors(std::initializer_list<std::pair<const char*, bool>> doors) {
    std::list<AlarmDoorInfo> list;
    for (const auto& d : doors) list.push_back({d.first, d.second});
    return list;
}

std::string Text(const std::list<AlarmDoorInfo>& doors) {
    std::string text;
    for (const AlarmDoorInfo& d : doors) text += d.doorId.toStdString() + (d.alwaysOpen ? "+ " : "- ");
    return text;
}

void SetCommand(QAlarmDoorEditor& tab, int row, bool alwaysOpen) {
    auto* view = tab.findChild<QStyleTableView*>("tableDoor");
    const QModelIndex cell = DoorTable(tab)->index(row, 2);
    tab.OnDoorTableClicked(cell);
    auto* combo = qobject_cast<QComboBox*>(view->indexWidget(cell));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(alwaysOpen ? 0 : 1);
}

void Delete(QAlarmDoorEditor& tab, int row) {
    auto* view = tab.findChild<QStyleTableView*>("tableDoor");
    QWidget* cell = view->indexWidget(DoorTable(tab)->index(row, 3));
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell->findChild<QAbstractButton*>("btnDelDoor"), Qt::LeftButton);
}

TEST_F(EditorTest, DoorsAreListedInIdOrderWithTheirNodesChecked) {
    QAlarmDoorEditor tab;
    tab.UpdateDoorData(Doors({{"12", true}, {"3", false}, {"100", true}}));
    EXPECT_EQ(Column(tab, 0, Qt::UserRole), QStringList({"100", "12", "3"}));
    EXPECT_EQ(Column(tab, 0), QStringList({"1", "2", "3"}));
    tab.UpdateDoorData(Doors({{"2302", true}, {"12601", false}, {"2301", true}}));
    EXPECT_EQ(Column(tab, 0, Qt::UserRole), QStringList({"12601", "2301", "2302"}));
    EXPECT_EQ(Column(tab, 1), QStringList({"Access-12/Gate Door", "Access-1/Door 1", "Access-1/Door 2"}));
    EXPECT_EQ(Column(tab, 2), QStringList({"Always Close", "Always Open", "Always Open"}));
    for (int64_t door : {12601, 2301, 2302})
        EXPECT_EQ(Node(tab, KWDXModel::NODE_CHANNEL, door)->checkState(), Qt::Checked) << door;
    std::list<AlarmDoorInfo> back;
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "12601- 2301+ 2302+ ");
}

TEST_F(EditorTest, ADeletedDoorKeepsTheOtherNumbersAndComesBackWithItsCommand) {
    QAlarmDoorEditor tab;
    tab.UpdateDoorData(Doors({{"2301", true}, {"2302", true}, {"12601", true}}));
    SetCommand(tab, 1, false);
    EXPECT_EQ(Column(tab, 2), QStringList({"Always Open", "Always Close", "Always Open"}));
    Delete(tab, 0);
    EXPECT_EQ(Column(tab, 0), QStringList({"2", "3"}));
    EXPECT_EQ(Node(tab, KWDXModel::NODE_CHANNEL, 12601)->checkState(), Qt::Unchecked);
    Delete(tab, 0);
    QStandardItem* door1 = Node(tab, KWDXModel::NODE_CHANNEL, 2301);
    EXPECT_EQ(door1->checkState(), Qt::Unchecked);
    Tick(tab, door1, true);
    tab.OnGroupTreeClick(door1->index(), 1);
    EXPECT_EQ(Column(tab, 0, Qt::UserRole), QStringList({"2301", "2302"}));
    EXPECT_EQ(Column(tab, 2), QStringList({"Always Close", "Always Open"}));
    // A newly ticked door is "Always Open".
    QStandardItem* gate = Node(tab, KWDXModel::NODE_CHANNEL, 12601);
    Tick(tab, gate, true);
    tab.OnGroupTreeClick(gate->index(), 1);
    std::list<AlarmDoorInfo> back;
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "12601+ 2301- 2302+ ");
}

TEST_F(EditorTest, GetDoorDataKeepsEachDoorOnceAndDropsWhatIsNoDoor) {
    QAlarmDoorEditor tab;
    tab.OnLoadLinkDoorInfo("2301", true);
    tab.OnLoadLinkDoorInfo("1001", true);  // a camera
    tab.OnLoadLinkDoorInfo("2301", false);
    tab.OnLoadLinkDoorInfo("777", true);  // gone
    std::list<AlarmDoorInfo> back;
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "2301- ");
}

TEST_F(EditorTest, ASearchListsEveryCheckedDoorOnceWithItsCommand) {
    QAlarmDoorEditor tab;
    tab.UpdateDoorData(Doors({{"2301", false}, {"2302", true}}));
    tab.findChild<QLineEdit*>("editSearch")->setText("Access");
    EXPECT_EQ(Column(tab, 0, Qt::UserRole), QStringList({"2301", "2302"}));
    EXPECT_EQ(Column(tab, 2), QStringList({"Always Close", "Always Open"}));
    std::list<AlarmDoorInfo> back;
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "2301- 2302+ ");
}

// Ticks (or unticks) a node and clicks it, as the user does.
void TickAndClick(QAlarmDoorEditor& tab, QStandardItem* item, bool on) {
    Tick(tab, item, on);
    tab.OnGroupTreeClick(item->index(), 1);
}

TEST_F(EditorTest, ADeviceFailingTheDeviceTestCannotChangeTheList) {
    QAlarmDoorEditor tab;
    tab.UpdateDoorData(Doors({{"2301", false}}));
    KWDXLogic::Testing::SetDeviceTest(2, false);
    QStandardItem* access1 = Node(tab, KWDXModel::NODE_DEVICE, 2);
    QStandardItem* door1 = Node(tab, KWDXModel::NODE_CHANNEL, 2301);
    QStandardItem* door2 = Node(tab, KWDXModel::NODE_CHANNEL, 2302);
    TickAndClick(tab, door2, true);
    TickAndClick(tab, door1, false);
    EXPECT_EQ(door1->checkState(), Qt::Checked);
    EXPECT_EQ(door2->checkState(), Qt::Unchecked);
    // A tick on the device reaches all its doors; the click puts the marks back.
    TickAndClick(tab, access1, true);
    EXPECT_EQ(access1->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(door1->checkState(), Qt::Checked);
    EXPECT_EQ(door2->checkState(), Qt::Unchecked);
    TickAndClick(tab, access1, false);
    EXPECT_EQ(door1->checkState(), Qt::Checked);
    EXPECT_EQ(Column(tab, 0, Qt::UserRole), QStringList{"2301"});
    EXPECT_EQ(Column(tab, 2), QStringList{"Always Close"});
    // Another access controller's door is still taken.
    TickAndClick(tab, Node(tab, KWDXModel::NODE_CHANNEL, 12601), true);
    std::list<AlarmDoorInfo> back;
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "12601+ 2301- ");
}

// The logged-in user (1) holds no rights to the readers of door 2302; the
// doors without readers and those whose readers every user may use stay.
TEST_F(EditorTest, EachShowHidesTheDoorsWhoseReadersTheUserHoldsNoRightsTo) {
    ASSERT_TRUE(LoadSiteWithReaders(m_folder.File("site-readers.json"), {{2301, QJsonArray{1, 2}}}));
    QAlarmDoorEditor tab;
    tab.show();
    EXPECT_EQ(ShownDoors(TreeOf(tab)), QStringList({"2301", "2302", "12601"}));
    tab.hide();
    ASSERT_TRUE(
        LoadSiteWithReaders(m_folder.File("site-readers.json"),
                            {{2301, QJsonArray{1, 2}}, {2302, QJsonArray{2}}, {12601, QJsonArray()}}));
    EXPECT_EQ(ShownDoors(TreeOf(tab)), QStringList({"2301", "2302", "12601"}));
    tab.show();
    EXPECT_EQ(ShownDoors(TreeOf(tab)), QStringList({"2301", "12601"}));
}

// The doors are found once per table of the device manager's units: a new
// site's are its own.
TEST_F(EditorTest, TheDoorsWithoutReaderRightsAreTheSitesOwn) {
    QFile in(FixtureSite());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject site = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray devices = site.value("devices").toArray();
    for (auto device = devices.begin(); device != devices.end(); ++device) {
        QJsonObject d = device->toObject();
        QJsonArray units;
        for (const QJsonValue unit : d.value("units").toArray())
            if (unit.toObject().value("id").toInt() != 2302) units.append(unit);
        d.insert("units", units);
        *device = d;
    }
    site.insert("devices", devices);
    QFile out(m_folder.File("site-fewer-doors.json"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(site).toJson()) > 0 && out.flush());
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(out.fileName().toStdString()));
    EXPECT_EQ(Alertwright::DoorsWithoutReaderRight(), std::set<int64_t>());

    ASSERT_TRUE(LoadSiteWithReaders(m_folder.File("site-readers.json"), {{2302, QJsonArray{2}}}));
    EXPECT_EQ(Alertwright::DoorsWithoutReaderRight(), std::set<int64_t>{2302});
}

// Clicks a node without changing its tick, as the user does.
void Click(QAlarmDoorEditor& tab, QStandardItem* item) {
    TreeOf(tab)->SelectItem(item);
    tab.OnGroupTreeClick(item->index(), 1);
}

// A door the search text hides stays linked with its command through the
// rebuilds of the list, and leaves with its scheme.
TEST_F(EditorTest, ADoorHiddenBySearchStaysLinkedUntilTheNextScheme) {
    QAlarmDoorEditor tab;
    tab.UpdateDoorData(Doors({{"2302", false}, {"12601", true}}));
    auto* search = tab.findChild<QLineEdit*>("editSearch");
    search->setText("Access-12");
    ASSERT_EQ(ShownDoors(TreeOf(tab)), QStringList{"12601"});
    Click(tab, Node(tab, KWDXModel::NODE_CHANNEL, 12601));
    std::list<AlarmDoorInfo> back;
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "12601+ 2302- ");
    search->setText("Access-1");
    EXPECT_EQ(Column(tab, 2), QStringList({"Always Close", "Always Open"}));
    // The next scheme starts from no ticks, hidden ones included.
    search->setText("Access-12");
    tab.UpdateDoorData(Doors({{"12601", false}}));
    EXPECT_EQ(Node(tab, KWDXModel::NODE_CHANNEL, 2302)->checkState(), Qt::Unchecked);
    search->clear();
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "12601- ");
}

// A door hidden for want of reader rights stays linked when another door is
// ticked.
TEST_F(EditorTest, ADoorHiddenForWantOfReaderRightsStaysLinked) {
    ASSERT_TRUE(LoadSiteWithReaders(m_folder.File("site-readers.json"), {{2302, QJsonArray{2}}}));
    QAlarmDoorEditor tab;
    tab.show();
    tab.UpdateDoorData(Doors({{"2301", true}, {"2302", false}}));
    ASSERT_EQ(ShownDoors(TreeOf(tab)), QStringList({"2301", "12601"}));
    TickAndClick(tab, Node(tab, KWDXModel::NODE_CHANNEL, 12601), true);
    std::list<AlarmDoorInfo> back;
    tab.GetDoorData(back);
    EXPECT_EQ(Text(back), "12601+ 2301+ 2302- ");
}

// The input's doors are written back when the source changes in the same
// turn of the event loop as they were shown.
TEST_F(EditorTest, AnInputsDoorsSurviveAnImmediateSourceChange) {
    EditorPeer peer = Peer();
    AlarmInfo scheme;
    scheme.enable = true;
    scheme.doors = Doors({{"2302", false}});
    peer.Schemes()[Key("2$3$1$2101", 2)] = scheme;
    ASSERT_TRUE(peer.PickDevice(1));
    peer.Button("btnAlarmIn")->click();
    ASSERT_TRUE(peer.PickDevice(2));
    EXPECT_EQ(peer.AlarmIn().sourceId, "2$3$1$2101");
    ASSERT_TRUE(peer.PickDevice(1));
    EXPECT_EQ(Text(peer.Schemes().value(Key("2$3$1$2101", 2)).doors), "2302- ");
}

// Doors and outputs edited in the tabs are saved with the scheme and come
// back in a new page.
TEST_F(EditorTest, DoorsAndOutputsAreSavedAndBackInANewPage) {
    {
        EditorPeer peer = Peer();
        ASSERT_TRUE(peer.PickDevice(2));
        peer.Button("btnAlarmIn")->click();
        auto* doors = peer.Child<QAlarmDoorEditor>("QAlarmDoorEditor");
        auto* outputs = peer.Child<QAlarmOutEditor>("QAlarmOutEditor");
        ASSERT_NE(doors, nullptr);
        ASSERT_NE(outputs, nullptr);
        QStandardItem* door = Node(*doors, KWDXModel::NODE_CHANNEL, 2301);
        Tick(*doors, door, true);
        doors->OnGroupTreeClick(door->index(), 1);
        SetCommand(*doors, 0, false);
        Tick(*outputs, Node(*outputs, KWDXModel::NODE_CHANNEL, 1201), true);
        peer.Button("btnSave")->click();
    }
    m_editor.reset();
    EditorPeer peer = Peer();
    const AlarmInfo back = peer.Schemes().value(Key("2$3$1$2101", 2));
    EXPECT_EQ(Text(back.doors), "2301- ");
    ASSERT_EQ(back.alarmOuts.size(), 1);
    EXPECT_EQ(back.alarmOuts.first().outputId, "1201$3$0$0");
    ASSERT_TRUE(peer.PickDevice(2));
    peer.Button("btnAlarmIn")->click();
    auto* doors = peer.Child<QAlarmDoorEditor>("QAlarmDoorEditor");
    EXPECT_EQ(Column(*doors, 2), QStringList{"Always Close"});
    EXPECT_EQ(
        Node(*peer.Child<QAlarmOutEditor>("QAlarmOutEditor"), KWDXModel::NODE_CHANNEL, 1201)->checkState(),
        Qt::Checked);
}

// ---- A site of many doors ----

// An access controller (id from 900: its unit ids are clear of the
// fixture's) with these doors, numbered id * 100 + 1 on, and an alarm input.
QJsonObject AccessController(qint64 id, const QString& name, int type, const QStringList& doors) {
    QJsonArray units;
    for (int door = 0; door < doors.size(); ++door)
        units.append(QJsonObject{
            {"id", id * 100 + door + 1}, {"type", 6}, {"number", door}, {"name", doors.at(door)}});
    units.append(QJsonObject{{"id", id * 100 + 9}, {"type", 3}, {"number", 0}, {"name", "Input"}});
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"type", type},
                       {"address", QStringLiteral("10.1.%1.%2:37777").arg(id / 250).arg(id % 250 + 1)},
                       {"accounts", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "x"}}}},
                       {"units", units}};
}

// The fixture site with these devices after its own.
bool LoadFixtureSiteWith(const QString& path, const QJsonArray& added) {
    QFile in(FixtureSite());
    if (!in.open(QIODevice::ReadOnly)) return false;
    QJsonObject site = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray devices = site.value("devices").toArray();
    for (const QJsonValue& device : added) devices.append(device);
    site.insert("devices", devices);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(site).toJson()) > 0 && out.flush() &&
           KWDXLogic::Testing::LoadSite(path.toStdString());
}

// The fixture site and, after its devices, that many access controllers
// (types 13 and 29 by turns) of two doors and an alarm input each; the
// doors' ids in tree order: the fixture's, then the added ones.
bool LoadSiteWithDoors(const QString& path, int controllers, QStringList& doors) {
    doors = QStringList{"2301", "2302", "12601"};
    QJsonArray added;
    for (int i = 0; i < controllers; ++i) {
        const qint64 id = 900 + i;
        added.append(AccessController(id, QStringLiteral("Access-%1").arg(id), i % 2 == 0 ? 13 : 29,
                                      {"Door 1", "Door 2"}));
        doors << QString::number(id * 100 + 1) << QString::number(id * 100 + 2);
    }
    return LoadFixtureSiteWith(path, added);
}

QStandardItem* Group(QAlarmDoorEditor& tab) { return Node(tab, KWDXModel::NODE_GROUP, 0); }

// The rows whose "Operation" cell holds its delete button.
QList<int> RowsWithButtons(QAlarmDoorEditor& tab) {
    auto* view = tab.findChild<QStyleTableView*>("tableDoor");
    QList<int> rows;
    for (int row = 0; row < DoorTable(tab)->rowCount(); ++row) {
        QWidget* cell = view->indexWidget(DoorTable(tab)->index(row, 3));
        if (cell != nullptr && cell->findChild<QAbstractButton*>("btnDelDoor") != nullptr) rows << row;
    }
    return rows;
}

// A tick of the whole group lists every door the tree shows, in tree order,
// numbered, each with its remembered command; the door station's door (not
// shown) and the inputs are not among them. Unticked, the list is empty.
TEST_F(EditorTest, TheGroupTickListsEveryShownDoorInTreeOrder) {
    QStringList doors;
    ASSERT_TRUE(LoadSiteWithDoors(m_folder.File("site-doors.json"), 40, doors));
    QAlarmDoorEditor tab;
    tab.UpdateDoorData(Doors({{"12601", false}}));
    TickAndClick(tab, Group(tab), true);
    EXPECT_EQ(Column(tab, 0, Qt::UserRole), doors);
    QStringList numbers, commands;
    for (int i = 0; i < doors.size(); ++i) {
        numbers << QString::number(i + 1);
        commands << (doors.at(i) == "12601" ? "Always Close" : "Always Open");
    }
    EXPECT_EQ(Column(tab, 0), numbers);
    EXPECT_EQ(Column(tab, 2), commands);
    EXPECT_EQ(Column(tab, 1).value(4), "Access-900/Door 2");
    TickAndClick(tab, Group(tab), false);
    EXPECT_EQ(DoorTable(tab)->rowCount(), 0);
}

// The rows get their delete buttons as they come into sight, not all at
// once; a button of a row scrolled into sight deletes its own door.
TEST_F(EditorTest, TheRowsGetTheirDeleteButtonsAsTheyComeIntoSight) {
    QStringList doors;
    ASSERT_TRUE(LoadSiteWithDoors(m_folder.File("site-doors.json"), 40, doors));
    QAlarmDoorEditor tab;
    tab.resize(900, 400);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    TickAndClick(tab, Group(tab), true);
    auto* view = tab.findChild<QStyleTableView*>("tableDoor");
    const int last = doors.size() - 1;
    ASSERT_EQ(DoorTable(tab)->rowCount(), doors.size());
    const QList<int> first = RowsWithButtons(tab);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.first(), 0);
    EXPECT_LT(first.size(), doors.size() / 2) << "a table of " << view->height() << " px";
    view->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_TRUE(RowsWithButtons(tab).contains(last));
    Delete(tab, last);
    EXPECT_EQ(DoorTable(tab)->rowCount(), last);
    EXPECT_EQ(Column(tab, 0, Qt::UserRole).last(), doors.at(last - 1));
    EXPECT_EQ(Node(tab, KWDXModel::NODE_CHANNEL, doors.at(last).toLongLong())->checkState(), Qt::Unchecked);
    EXPECT_EQ(Node(tab, KWDXModel::NODE_CHANNEL, doors.at(last - 1).toLongLong())->checkState(), Qt::Checked);
}

// An access controller that leaves the site takes its doors out of the next
// list, ticked as they were.
TEST_F(EditorTest, ADeviceThatLeavesTheSiteLeavesTheList) {
    QAlarmDoorEditor tab;
    TickAndClick(tab, Group(tab), true);
    ASSERT_EQ(Column(tab, 0, Qt::UserRole), QStringList({"2301", "2302", "12601"}));
    auto* model = tab.findChild<KWDXModel::GroupTreeModel*>();
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(2));
    ASSERT_TRUE(WaitFor([model] { return model->GetItem(KWDXModel::NODE_DEVICE, 2) == nullptr; }));
    tab.OnGroupTreeClick(Group(tab)->index(), 1);
    EXPECT_EQ(Column(tab, 0, Qt::UserRole), QStringList{"12601"});
}

// ---- The record warning ----

AlarmLinkVideoChannelInfo Binding(const char* id, bool record) {
    AlarmLinkVideoChannelInfo binding;
    binding.channelId = id;
    binding.streamType = 2;
    binding.record = record;
    return binding;
}

// Bindings are written "device$1$unit type$unit number"; the shown channel
// is found by device id and channel number, and the warning comes once.
TEST_F(EditorTest, TheRecordWarningComesOnceWhenABindingRecordsTheShownChannel) {
    const struct {
        const char* what;
        int nodeType;
        int64_t node;
        const char* sourceId;
        QList<AlarmLinkVideoChannelInfo> bindings;
        int warnings;
    } cases[] = {
        {"recorder channel, twice",
         3,
         1002,
         "1$1$0$1002",
         {Binding("1$1$1$1", true), Binding("1$1$1$1", true), Binding("1$1$1$0", true)},
         1},
        {"single camera", 2, 6, "6$1$0$0", {Binding("6$1$0$0", true)}, 1},
        {"record off", 3, 1002, "1$1$0$1002", {Binding("1$1$1$1", false)}, 0},
        {"another channel", 3, 1002, "1$1$0$1002", {Binding("1$1$1$0", true), Binding("7$1$1$1", true)}, 0},
    };
    for (const auto& c : cases) {
        m_editor.reset();
        EditorPeer peer = Peer();
        AlarmInfo scheme;
        scheme.enable = true;
        for (int window = 0; window < c.bindings.size(); ++window)
            scheme.videoLink.channels.insert(window, c.bindings.at(window));
        peer.Schemes()[Key(c.sourceId, 1)] = scheme;
        ASSERT_TRUE(peer.Pick(c.nodeType, c.node)) << c.what;
        ASSERT_EQ(peer.Cur().alarmType, 1) << c.what;
        KBGUI::Testing::TakeNotifications();
        QTest::mouseClick(peer.Switch("btnSaveRecord"), Qt::LeftButton);
        ASSERT_TRUE(peer.Switch("btnSaveRecord")->isToggled()) << c.what;
        const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
        EXPECT_EQ(told.size(), c.warnings) << c.what;
        if (!told.isEmpty()) {
            EXPECT_EQ(told.first().text, "Save the video repeat of the current device.");
        }
        // The video tab's own record switch: that window alone.
        Editor().OnLinkVideoSaveRecord(0);
        EXPECT_EQ(KBGUI::Testing::TakeNotifications().size(), c.warnings) << c.what;
    }
}

TEST(ChannelIds, TheFirstPartIsTheIdAndTheLastTheChannel) {
    const struct {
        const char* id;
        bool ok;
        qint64 device;
        int channel;
    } cases[] = {{"1$1$1$3", true, 1, 3},    {"6$1$0$0", true, 6, 0},    {"12", false, -1, -1},
                 {"x$1$0$0", false, -1, -1}, {"5$1$0$y", false, -1, -1}, {"", false, -1, -1}};
    for (const auto& c : cases) {
        qint64 device = -1;
        int channel = -1;
        EXPECT_EQ(QChnlModel::GetIdFromCStr(c.id, device, channel), c.ok) << c.id;
        EXPECT_EQ(device, c.device) << c.id;
        EXPECT_EQ(channel, c.channel) << c.id;
    }
}

// ---- Controllers of long names ----

// The fixture site and two access controllers of long names: one of short
// door names, one whose door names repeat its own.
const char kLongController[] = "Store 76 3F Access Ctrl";
const char* const kLongNamedDoors[] = {"Door 1", "Door 2", "Store 76 3F Access Ctrl Door 01",
                                       "Store 76 3F Access Ctrl Door 02"};

bool LoadSiteWithLongNames(const QString& path) {
    QJsonArray added;
    for (int controller = 0; controller < 2; ++controller)
        added.append(AccessController(
            950 + controller, QStringLiteral("%1 %2").arg(kLongController).arg(controller + 1), 13,
            {kLongNamedDoors[controller * 2], kLongNamedDoors[controller * 2 + 1]}));
    return LoadFixtureSiteWith(path, added);
}

// Records, by row, the text each "Link Channel" cell shows: what it is
// given, cut to its cell as the style cuts it.
class ShownChannels : public QProxyStyle {
public:
    mutable QMap<int, QString> texts;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element == CE_ItemViewItem && item != nullptr && item->index.column() == 1) {
            const int margin = pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
            const int width = subElementRect(SE_ItemViewItemText, item, widget).width() - 2 * margin;
            texts[item->index.row()] = item->fontMetrics.elidedText(item->text, item->textElideMode, width);
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The "Link Door" tab with the four doors of the long-named controllers
// linked, shown, the text of each "Link Channel" cell recorded as it is
// painted.
struct LongNamedDoors {
    ShownChannels shown;  // outlives the tab that draws with it
    std::unique_ptr<QAlarmDoorEditor> tab;
    QStyleTableView* view = nullptr;

    // The site is loaded before the tab is made (its tree takes the site).
    bool Show(const QString& site) {
        if (!LoadSiteWithLongNames(site)) return false;
        tab = std::make_unique<QAlarmDoorEditor>();
        tab->resize(900, 400);
        tab->UpdateDoorData(Doors({{"95001", true}, {"95002", true}, {"95101", true}, {"95102", true}}));
        view = tab->findChild<QStyleTableView*>("tableDoor");
        if (view == nullptr) return false;
        view->setStyle(&shown);
        tab->show();
        return QTest::qWaitForWindowExposed(tab.get());
    }
};

// A name too long for its cell is cut where the doors of one controller do
// not differ: each shows the end of its door's name, and its tool tip the
// whole name.
TEST_F(EditorTest, ADoorOfALongNamedControllerShowsWhatTellsItApart) {
    LongNamedDoors doors;
    ASSERT_TRUE(doors.Show(m_folder.File("site-long-names.json")));
    doors.view->viewport()->repaint();
    const QStringList tips = Column(*doors.tab, 1, Qt::ToolTipRole);
    ASSERT_EQ(tips.size(), 4);
    for (int row = 0; row < 4; ++row) {
        const QString door = kLongNamedDoors[row];
        const QString whole = QStringLiteral("%1 %2/%3").arg(kLongController).arg(row / 2 + 1).arg(door);
        EXPECT_EQ(tips.at(row), whole);
        const QString text = doors.shown.texts.value(row);
        EXPECT_NE(text, whole) << "not cut: the test needs a name longer than its cell";
        EXPECT_TRUE(text.endsWith(door.right(7))) << text.toStdString();
    }
    EXPECT_NE(doors.shown.texts.value(0).toStdString(), doors.shown.texts.value(1).toStdString());
    EXPECT_NE(doors.shown.texts.value(2).toStdString(), doors.shown.texts.value(3).toStdString());
}

// However narrow its column, a cut name keeps the start of its
// controller's: a door's name alone ("…/Door 1") does not tell the
// controllers apart.
TEST_F(EditorTest, ACutNameKeepsTheStartOfItsControllersAtEveryWidth) {
    LongNamedDoors doors;
    ASSERT_TRUE(doors.Show(m_folder.File("site-long-names.json")));
    const QChar ellipsis(0x2026);
    QStringList doorAlone;
    int cut = 0;
    for (int width = 260; width >= 30; --width) {
        doors.view->setColumnWidth(1, width);
        doors.shown.texts.clear();
        doors.view->viewport()->repaint();
        ASSERT_EQ(doors.shown.texts.size(), 4) << width;
        for (const QString& text : doors.shown.texts) {
            if (text.contains(ellipsis)) ++cut;
            if (text.size() > 1 && text.startsWith(ellipsis))
                doorAlone << QStringLiteral("%1: %2").arg(width).arg(text);
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_TRUE(doorAlone.isEmpty()) << doorAlone.join('\n').toStdString();
}

}  // namespace
}  // namespace AlertwrightTesting
