// The categories and types each kind of source is offered, over a catalogue
// whose groups overlap; the alarm-input tree; the streams of a device.
#include <QLabel>

#include <algorithm>

#include "AlertwrightFixture.h"

namespace AlertwrightTesting {
namespace {

using Groundwork::Testing::CatalogueEntry;

// Each entry is a type number, its name and the groups it belongs to. Several types sit in more
// than one group, so a list built from two matching groups could show a type twice, and one built
// from the wrong group shows a type the source lacks.
const QList<CatalogueEntry>& OverlappingCatalogue() {
    static const QList<CatalogueEntry> entries = {
        {1, "Motion", {"ChannelAlarm", "ChannelAlarmNVR", "ChannelAlarmIPC"}},
        {3, "Video Loss", {"ChannelAlarm", "ChannelAlarmNVR"}},
        {5, "Scene Change", {"ChannelAlarm", "ChannelAlarmIPC"}},
        // In a kept group of the first channel pass and in the traffic group
        // of the second.
        {566, "Overlap", {"ChannelAlarm", "ChannelAlarmIPC", "AlarmTPCEvent"}},
        {302, "Tripwire", {"IVSAlarm"}},
        {562, "Over Speed", {"AlarmTPCEvent"}},
        {7, "Disk Full", {"DeviceError", "DeviceErrorNVR", "DeviceErrorIPC"}},
        {29, "No Disk", {"DeviceError", "DeviceErrorNVR"}},
        {13, "IP Conflict", {"DeviceError", "DeviceErrorIPC"}},
        {42, "Power Fault", {"AlarmHostEvent"}},
        {2, "External Alarm", {"ExternalAlarm"}},
        {25, "Chassis Intrusion", {"ACSAlarmEvent"}},
        {118, "Call Unlock", {"ACSAlarmEvent", "GatepostAlarmEvent"}},
        {178, "Controller Offline", {"ACSDeveceError"}},
        {1800, "Door Station Tamper", {"GatepostAlarmEvent"}},
        {1142, "Indoor Emergency", {"RoomsetAlarmEvent"}},
        {1801, "Villa Tamper", {"VILLAAlarmEvent"}},
        {639, "Lock Tamper", {"SmartLockAlarmEvent"}},
        {640, "Lock Offline", {"SmartLockDeveceError"}},
        {120, "Invalid Card", {"ACSAbnormalEvent"}},
        {641, "Lock Wrong Password", {"SmartLockAbnormalEvent"}},
        {15, "Card Swipe", {"ACSNormalEvent", "ACSNormalEventEx"}},
        {198, "Door Opened", {"ACSOpenDoorEvent", "ACSNormalEventEx"}},
        {642, "Lock Opened", {"SmartLockNormalEvent"}},
    };
    return entries;
}

// Works on its own copy. Comparing sorted lists leaves the display order open but still catches a
// type that is missing, extra or listed twice.
QList<int> Sorted(QList<int> types) {
    std::sort(types.begin(), types.end());
    return types;
}

// One pick in the source tree and what must follow. clicked is the category checked after the
// pick, while list names the type list to read, which may belong to another category.
struct ModeCase {
    int nodeType;
    int64_t node;
    int kind;
    QStringList shown;
    const char* clicked;
    const char* list;
    QList<int> types;
};

// Replaces the catalogue before a test asks for its editor, so the lists are built from the
// overlapping groups.
class ChangeModeTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Groundwork::Testing::SetCatalogue(OverlappingCatalogue());
    }
};

// One editor goes through the rows in order, so each row also shows that
// nothing an earlier source was offered stays offered (the door station's
// types are gone for the smart-lock controller after it).
TEST_F(ChangeModeTest, EachKindIsOfferedItsCategoriesAndTypes) {
    // The rows differ by group: source 6 gets 1 and 5 from ChannelAlarmIPC but not 566, which also
    // sits in the traffic group, while source 1001 gets 566 and 562. Device errors split the same
    // way, 7 and 13 for source 6 against 7 and 29 for source 1. Type 15 is in two groups of normal
    // events and must still appear once.
    const ModeCase cases[] = {
        {3, 1001, 0, {"btnChnnel"}, "btnChnnel", "listChannel", {1, 3, 302, 562, 566}},
        {2, 6, 1, {"btnChnnel", "btnDevError"}, "btnChnnel", "listChannel", {1, 5, 302}},
        {2, 6, 1, {"btnChnnel", "btnDevError"}, "btnChnnel", "listDevError", {7, 13}},
        {2, 7, 2, {"btnDevError"}, "btnDevError", "listDevError", {7, 13}},
        {2, 1, 2, {"btnAlarmIn", "btnDevError"}, "btnDevError", "listDevError", {7, 29}},
        {3, 14001, 4, {"btnChnnel"}, "btnChnnel", "listChannel", {1, 3, 302, 562, 566}},
        {2, 4, 3, {"btnAlarmHost", "btnAlarmIn"}, "btnAlarmHost", "listAlarmHost", {42}},
        {3, 2301, 6, {"btnAlarm", "btnAbnormal", "btnNormal"}, "btnAlarm", "listAlarm", {25, 118}},
        {3, 2301, 6, {"btnAlarm", "btnAbnormal", "btnNormal"}, "btnAlarm", "listAbnormal", {120}},
        {3, 2301, 6, {"btnAlarm", "btnAbnormal", "btnNormal"}, "btnAlarm", "listNormal", {15, 198}},
        {2, 3, 10, {"btnAlarm"}, "btnAlarm", "listAlarm", {118, 1800}},
        {2, 11, 8, {"btnAlarm"}, "btnAlarm", "listAlarm", {640}},
        {3, 11701, 9, {"btnAlarm", "btnAbnormal", "btnNormal"}, "btnAlarm", "listAlarm", {639}},
        {3, 11701, 9, {"btnAlarm", "btnAbnormal", "btnNormal"}, "btnAlarm", "listAbnormal", {641}},
        {3, 11701, 9, {"btnAlarm", "btnAbnormal", "btnNormal"}, "btnAlarm", "listNormal", {642}},
        {2, 12, 7, {"btnAlarm"}, "btnAlarm", "listAlarm", {178}},
        {2, 2, 7, {"btnAlarmIn", "btnAlarm"}, "btnAlarmIn", "listAlarm", {178}},
        {2, 10, 11, {"btnAlarm"}, "btnAlarm", "listAlarm", {1142}},
        {2, 8, 12, {"btnAlarm"}, "btnAlarm", "listAlarm", {1801}},
        {2, 11, 8, {"btnAlarm"}, "btnAlarm", "listAlarm", {640}},
    };
    EditorPeer peer = Peer();
    for (const ModeCase& c : cases) {
        // The checks below read the picked source, so a failed pick ends the test instead of
        // comparing the row with the source before it.
        ASSERT_TRUE(peer.Pick(c.nodeType, c.node)) << c.node;
        // A source can fill several rows, one per list, so the label needs both to tell them
        // apart.
        const std::string row = std::to_string(c.node) + " " + c.list;
        EXPECT_EQ(peer.Kind(), c.kind) << row;
        EXPECT_EQ(peer.ShownCategories(), c.shown) << row;
        EXPECT_EQ(peer.CheckedCategory().toStdString(), c.clicked) << row;
        // Reads the named list even when its category is not the checked one: the lists of a
        // source are filled together on the pick.
        EXPECT_EQ(Sorted(peer.ShownTypes(c.list)), Sorted(c.types)) << row;
    }
}

TEST_F(ChangeModeTest, TheShownTypeIsOneTheSourceHas) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickDevice(3));
    // Makes 1800 the current type. Device 11 does not offer it, so it must not be carried over by
    // the next pick.
    peer.ClickType("listAlarm", 1800);
    ASSERT_TRUE(peer.PickDevice(11));
    EXPECT_EQ(peer.Cur().alarmType, 640);
    // The list's own selection has to agree with the editor's current type, or the page would show
    // one type and edit another.
    EXPECT_EQ(peer.List("listAlarm")->GetCurrentAlarmType(), 640);
    // Only the smart-lock controller's own type got a scheme.
    for (auto it = peer.Schemes().begin(); it != peer.Schemes().end(); ++it)
        if (it.key().sourceId == "11$1$0$0") {
            // A scheme under 1800 for this source would mean that the old type was still current
            // while the source changed.
            EXPECT_EQ(it.key().alarmType, 640);
        }
}

// The choice of category outlives a change of source. It is used again where the new source offers
// it, and otherwise the check moves to a category that is offered.
TEST_F(ChangeModeTest, TheRememberedCategoryIsClickedAgainWhenOfferedElseExternalAlarmFallsBack) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickDevice(1));  // recorder with inputs: External Alarm
    EXPECT_EQ(peer.CheckedCategory(), "btnAlarmIn");
    // From here Device Event is the remembered category. Source 16 offers it, and so does source 1
    // on the way back, which is why External Alarm does not return by itself.
    peer.Button("btnDevError")->click();
    ASSERT_TRUE(peer.PickDevice(16));  // recorder without inputs keeps Device Event
    EXPECT_EQ(peer.CheckedCategory(), "btnDevError");
    ASSERT_TRUE(peer.PickDevice(1));
    EXPECT_EQ(peer.CheckedCategory(), "btnDevError");
    peer.Button("btnAlarmIn")->click();
    ASSERT_TRUE(peer.PickDevice(16));  // no inputs: Device Event
    EXPECT_EQ(peer.CheckedCategory(), "btnDevError");
    // isHidden tells whether the button itself was hidden, whatever the state of the widgets
    // around it.
    EXPECT_TRUE(peer.Button("btnAlarmIn")->isHidden());
}

// A device with the names of its inputs and their source ids, in tree order. Both lists are empty
// for a device without inputs.
struct InputCase {
    int64_t device;
    QStringList names;
    QStringList ids;
};

TEST_F(EditorTest, AlarmInputsAreListedWithTheirSourceIdsAndNames) {
    const InputCase cases[] = {
        {4,
         {"DefenceArea1", "DefenceArea2", "DefenceArea3", "DefenceArea4"},
         {"4$3$0$4101", "4$3$0$4102", "4$3$0$4103", "4$3$0$4104"}},
        {2, {"Door Input 1", "Door Input 2"}, {"2$3$1$2101", "2$3$1$2102"}},
        {1, {"Alarm Input 1", "Alarm Input 2"}, {"1$3$0$1101", "1$3$0$1102"}},
        {6, {}, {}},
    };
    EditorPeer peer = Peer();
    for (const InputCase& c : cases) {
        ASSERT_TRUE(peer.PickDevice(c.device));
        QTreeWidget* tree = peer.Inputs();
        // Without inputs the tree has no top item at all, so the checks below, which start from
        // that item, are skipped.
        if (c.names.isEmpty()) {
            EXPECT_EQ(tree->topLevelItemCount(), 0) << c.device;
            continue;
        }
        ASSERT_EQ(tree->topLevelItemCount(), 1) << c.device;
        QTreeWidgetItem* top = tree->topLevelItem(0);
        // The top item only groups the inputs and carries no source id, so it cannot be taken for
        // an input.
        EXPECT_FALSE(top->data(0, Qt::UserRole).isValid());
        QStringList names, ids;
        for (int i = 0; i < top->childCount(); ++i) {
            names << top->child(i)->text(0);
            ids << top->child(i)->data(0, Qt::UserRole).toString();
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ids, c.ids);
        // The first input is selected right after the pick, so the tab has a source to work on.
        EXPECT_EQ(tree->currentItem(), top->child(0));
    }
}

TEST_F(EditorTest, AnInputsSchemeIsKeptUnderItsSourceIdAndMarked) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickDevice(4));
    // Opens the category of the inputs. The schemes edited from here on belong to a single input
    // and not to device 4 as a whole.
    peer.Button("btnAlarmIn")->click();
    QTreeWidget* tree = peer.Inputs();
    // Child 2 is the third input, with id 4103. Setting the current item is enough to switch the
    // scheme being edited.
    tree->setCurrentItem(tree->topLevelItem(0)->child(2));
    EXPECT_EQ(peer.AlarmIn().sourceId, "4$3$0$4103");
    QTest::mouseClick(peer.Switch("btnOpenStatus"), Qt::LeftButton);
    // Schemes are keyed by source id and alarm type together, so the switch must land under the
    // input's own id.
    EXPECT_TRUE(peer.Schemes().value(Key("4$3$0$4103", 2)).enable);
    // Column 1 of each input holds a small widget whose label marks an enabled scheme.
    QWidget* marker = tree->itemWidget(tree->topLevelItem(0)->child(2), 1);
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->findChild<QLabel*>()->isHidden());
    // The neighbour stays unmarked, which shows that the marker follows the input and not the
    // whole device.
    EXPECT_TRUE(tree->itemWidget(tree->topLevelItem(0)->child(1), 1)->findChild<QLabel*>()->isHidden());
    // The door tab takes no part for an alarm host.
    EXPECT_TRUE(peer.Button("btnLinkDoor")->isHidden());
}

// A device id and the stream names offered for it. An empty list means that no stream can be
// chosen.
struct StreamCase {
    int device;
    QStringList streams;
};

TEST_F(EditorTest, StreamTypesFollowTheDeviceType) {
    const StreamCase cases[] = {
        {1, {"Main Stream", "Assist Stream1"}},                    // recorder
        {6, {"Main Stream", "Assist Stream1", "Assist Stream2"}},  // camera, two streams
        {18, {"Main Stream", "Assist Stream1"}},                   // camera, one stream
        {14, {"Main Stream", "Assist Stream1"}},                   // type 19 without the camera view
        {4, {}},                                                   // alarm host
        {13, {}},                                                  // type 40
        {999, {}},                                                 // unknown
    };
    // Asks the editor directly with a device id, without a pick in the tree. An id that is not
    // known gives an empty list, the same answer as for a device without video.
    for (const StreamCase& c : cases) EXPECT_EQ(Editor().StreamTypes(c.device), c.streams) << c.device;
}

}  // namespace
}  // namespace AlertwrightTesting
