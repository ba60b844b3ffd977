// The scheme map's key order and the records' defaults and copies.
#include <gtest/gtest.h>

#include <QMap>

#include "Groundwork/AlarmRecords.h"

namespace {

// The device id and channel default to -1, so a case that only concerns the order can leave them
// out.
AlarmTypeInfo Key(const QString& source, int type, int device = -1, int channel = -1) {
    AlarmTypeInfo key;
    key.sourceId = source;
    key.alarmType = type;
    key.deviceId = device;
    key.channel = channel;
    return key;
}

struct OrderCase {
    AlarmTypeInfo before;
    AlarmTypeInfo after;
};

// Source ids compare as text, and the type decides only between equal ids. "12$1$0$3" with type 40
// comes before "12$1$0$30" with type 1 because a prefix sorts first, and "12$..." comes before
// "120$..." because '$' sorts below '0'. Types compare as signed numbers: -1 precedes 0, and 5
// precedes 40, which a text comparison would reverse.
TEST(SchemeRecords, KeysOrderBySourceIdThenSignedType) {
    const OrderCase cases[] = {
        {Key("", -1), Key("1$1$0$0", -1)},          {Key("", -1), Key("", 0)},
        {Key("12$1$0$3", 40), Key("12$1$0$30", 1)}, {Key("12$1$0$3", -1), Key("12$1$0$3", 5)},
        {Key("12$1$0$3", 5), Key("12$1$0$3", 40)},  {Key("12$1$0$3", -1), Key("12$1$0$3", 40)},
        {Key("12$1$0$0", 2), Key("120$1$0$0", 1)},
    };
    for (const OrderCase& c : cases) {
        EXPECT_TRUE(c.before < c.after) << c.before.sourceId.toStdString() << "/" << c.before.alarmType;
        // The reverse must fail too: QMap takes two keys as equal when neither is less, and an
        // order true both ways would break its look-ups.
        EXPECT_FALSE(c.after < c.before) << c.after.sourceId.toStdString() << "/" << c.after.alarmType;
    }
}

TEST(SchemeRecords, DeviceIdAndChannelTakeNoPartInTheKey) {
    QMap<AlarmTypeInfo, AlarmInfo> schemes;
    AlarmInfo first;
    first.enable = true;
    schemes.insert(Key("3$1$0$1001", 1, 3, 0), first);
    AlarmInfo second;
    second.notify.duration = 99;
    schemes.insert(Key("3$1$0$1001", 1, 77, 9), second);
    ASSERT_EQ(schemes.size(), 1);
    // The scheme is replaced, the key keeps its first device id and channel.
    EXPECT_EQ(schemes.firstKey().deviceId, 3);
    EXPECT_EQ(schemes.firstKey().channel, 0);
    // The second record left this switch at its default, so false here shows that the whole record
    // was replaced, not merged with the first.
    EXPECT_FALSE(schemes.first().enable);
    EXPECT_EQ(schemes.first().notify.duration, 99);
    EXPECT_TRUE(schemes.contains(Key("3$1$0$1001", 1, 5, 5)));
}

TEST(SchemeRecords, LookUpWithInsertionStoresTheFullDefault) {
    QMap<AlarmTypeInfo, AlarmInfo> schemes;
    // On a non-const map the subscript inserts a default record for a missing key; the reference
    // stays valid because the map is not changed afterwards.
    const AlarmInfo& info = schemes[Key("1$1$0$1001", 1)];
    EXPECT_EQ(schemes.size(), 1);
    EXPECT_FALSE(info.enable);
    EXPECT_TRUE(info.attachPicture);
    EXPECT_FALSE(info.notify.alarmSound || info.notify.emapTwinkle || info.notify.sendMail ||
                 info.notify.detailsPopup || info.notify.saveRecord);
    EXPECT_EQ(info.notify.streamType, 2);
    EXPECT_EQ(info.notify.duration, 20);
    EXPECT_EQ(info.videoLink.splitInfo.nSplit[2], 0);
    EXPECT_TRUE(info.videoLink.splitInfo.wnd[63].bValid);
    EXPECT_EQ(info.videoLink.splitInfo.wnd[63].nValue[3], 1);
    EXPECT_FALSE(info.videoLink.linkTvWall);
    EXPECT_EQ(info.videoLink.tvWallLinkTime, 30);
    EXPECT_TRUE(info.videoLink.channels.isEmpty());
    EXPECT_TRUE(info.alarmOuts.isEmpty());
    EXPECT_TRUE(info.doors.empty());
    for (const AlarmDefenceTime_t& day : info.defenceTime) EXPECT_EQ(day, AlarmDefenceTime_t({{0, 86399}}));
}

TEST(SchemeRecords, CopiesAreIndependentOfTheirOriginal) {
    AlarmInfo original;
    original.alarmOuts.append(AlarmOutInfo());
    original.doors.push_back({"2301", true});
    original.videoLink.channels.insert(0, AlarmLinkVideoChannelInfo());
    // Copied once each container holds an element, so the edits below reach into nested records as
    // well as plain fields.
    AlarmInfo copy = original;
    original.enable = true;
    original.notify.duration = 7;
    // Qt containers share their data until written to; this non-const access detaches the
    // original's list, so 99 never reaches the copy.
    original.alarmOuts[0].duration = 99;
    original.doors.front().alwaysOpen = false;
    original.videoLink.channels[0].preset = 4;
    original.defenceTime[1] = {{0, 900}};
    EXPECT_FALSE(copy.enable);
    EXPECT_EQ(copy.notify.duration, 20);
    EXPECT_EQ(copy.alarmOuts.at(0).duration, 20);
    EXPECT_TRUE(copy.doors.front().alwaysOpen);
    EXPECT_EQ(copy.videoLink.channels.value(0).preset, -1);
    EXPECT_EQ(copy.defenceTime[1], AlarmDefenceTime_t({{0, 86399}}));
    // Assigning a scheme to itself leaves it unchanged.
    AlarmInfo& self = copy;
    copy = self;
    // An assignment that emptied the target before reading the source would leave no door here.
    EXPECT_EQ(copy.doors.size(), 1u);
}

}  // namespace
