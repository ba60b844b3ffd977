// Choosing an alarm source in the device tree: device and channel nodes of
// every kind the editor knows, and the look-ups that leave it without one.
#include <QWidget>

#include "AlertwrightFixture.h"

namespace AlertwrightTesting {
namespace {

struct SourceCase {
    int64_t node;
    const char* sourceId;
    int kind;
    int channel;
};

TEST_F(EditorTest, ADeviceNodeGivesItsSourceIdKindAndChannel) {
    const SourceCase cases[] = {
        {6, "6$1$0$0", 1, 0},      // camera with one video channel
        {7, "7$1$0$0", 2, 0},      // camera with two
        {1, "1$1$0$0", 2, -1},     // recorder
        {14, "14$1$0$0", 2, -1},   // encoder (type 19)
        {3, "3$1$0$0", 10, -1},    // door station
        {8, "8$1$0$0", 12, -1},    // villa door station
        {9, "9$1$0$0", 10, -1},    // type 10 without the door-station view: no villa
        {10, "10$1$0$0", 11, -1},  // indoor monitor
        {2, "2$1$0$-1", 7, -1},    // access controller, type 13
        {12, "12$1$0$-1", 7, -1},  // access controller, type 29
        {4, "4$3$0$0", 3, -1},     // alarm host
        {11, "11$1$0$0", 8, -1},   // smart-lock controller
    };
    EditorPeer peer = Peer();
    for (const SourceCase& c : cases) {
        ASSERT_TRUE(peer.PickDevice(c.node)) << c.node;
        EXPECT_EQ(peer.Cur().sourceId.toStdString(), c.sourceId) << c.node;
        EXPECT_EQ(peer.Kind(), c.kind) << c.node;
        EXPECT_EQ(peer.Cur().deviceId, c.node);
        EXPECT_EQ(peer.Cur().channel, c.channel) << c.node;
        EXPECT_TRUE(peer.Child<QWidget>("wndOption")->isEnabled());
    }
    // A device of a type the editor does not know clears the page.
    ASSERT_TRUE(peer.PickDevice(13));
    EXPECT_TRUE(peer.Cur().sourceId.isEmpty());
    EXPECT_EQ(peer.Kind(), -1);
    EXPECT_FALSE(peer.Child<QWidget>("wndOption")->isEnabled());
    EXPECT_FALSE(peer.Child<QWidget>("wndSettings")->isEnabled());
}

TEST_F(EditorTest, AChannelNodeGivesItsKindByUnitType) {
    const SourceCase cases[] = {
        {11701, "11$1$0$11701", 9, 0},  // lock
        {2302, "2$1$0$2302", 6, 1},     // door
        {1002, "1$1$0$1002", 0, 1},     // video channel of a recorder
        {14001, "14$1$0$14001", 4, 0},  // video channel of a type-19 device
    };
    EditorPeer peer = Peer();
    for (const SourceCase& c : cases) {
        ASSERT_TRUE(peer.PickUnit(c.node)) << c.node;
        EXPECT_EQ(peer.Cur().sourceId.toStdString(), c.sourceId);
        EXPECT_EQ(peer.Kind(), c.kind) << c.node;
        EXPECT_EQ(peer.Cur().channel, c.channel) << c.node;
    }
}

TEST_F(EditorTest, FailedLookUpsClearThePage) {
    EditorPeer peer = Peer();
    const auto shown = [&peer] { return !peer.Cur().sourceId.isEmpty(); };
    ASSERT_TRUE(peer.PickUnit(1001));
    // A channel of an offline device.
    ASSERT_TRUE(peer.PickUnit(15001));
    EXPECT_FALSE(shown());
    ASSERT_TRUE(peer.PickUnit(1001));
    // An alarm input is no source of its own in the tree.
    ASSERT_TRUE(peer.PickUnit(1101));
    EXPECT_FALSE(shown());
    ASSERT_TRUE(peer.PickUnit(1001));
    // The group node.
    ASSERT_TRUE(peer.Pick(1, 0));
    EXPECT_FALSE(shown());
    EXPECT_TRUE(peer.Inputs()->topLevelItemCount() == 0);
}

TEST_F(EditorTest, ClickingTheShownDeviceChangesNothing) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickDevice(1));
    peer.Button("btnDevError")->click();
    peer.ClickType("listDevError", 29);
    const AlarmTypeInfo before = peer.Cur();
    ASSERT_TRUE(peer.PickDevice(1));
    EXPECT_EQ(peer.Cur().sourceId, before.sourceId);
    EXPECT_EQ(peer.Cur().alarmType, 29);
}

TEST_F(EditorTest, BeforeAnyClickOnlyTheStoredSchemesAreHeldAndTheColumnsAreDisabled) {
    QDir().mkpath("Conf/User");
    QFile file("Conf/User/AlarmScheme.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"key": {"sourceId": "1$1$0$1001", "alarmType": 1}, "enable": true}])");
    file.close();
    EditorPeer peer = Peer();
    EXPECT_FALSE(peer.Child<QWidget>("wndOption")->isEnabled());
    EXPECT_FALSE(peer.Child<QWidget>("wndSettings")->isEnabled());
    ASSERT_EQ(peer.Schemes().size(), 1);
    EXPECT_TRUE(peer.Schemes().first().enable);
}

// A host that lends no device manager gets a disabled page that registers
// with nothing and builds no tree.
TEST_F(EditorTest, WithoutADeviceManagerThePageStaysDisabled) {
    Bind(false);
    EditorPeer peer = Peer();
    EXPECT_FALSE(Editor().isEnabled());
    EXPECT_EQ(peer.Tree(), nullptr);
    Editor().OnGroupTreeFocusChanged();
    Editor().OnCopyTo();
    EXPECT_TRUE(peer.Cur().sourceId.isEmpty());
    EXPECT_EQ(peer.Popup(), nullptr);
}

}  // namespace
}  // namespace AlertwrightTesting
