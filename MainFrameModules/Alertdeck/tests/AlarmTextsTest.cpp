// The display texts of an event: type text by type, detail and state; remark
// by type; temperatures; zone states; names without a device manager.
#include <gtest/gtest.h>

#include <cstring>

#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "AlertdeckFixture.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Keystone/AlarmRecords.h"

namespace {

using Alertdeck::QAlarmCommon;
using AlertdeckTest::Event;

using AlertdeckTest::kDegree;

// The state and sub-type are set after Event has built the record, so these arguments win over
// what it filled in. The raw data is left for the caller to set.
AlarmEventHandleInfo Info(int type, const QString& detail, int state = 1, int subType = 0) {
    AlarmEventHandleInfo info;
    info.event = Event(type, 3, 0, 0, detail);
    info.event.eventState = state;
    info.event.typeInfo.subType = subType;
    return info;
}

// Gives the record as raw bytes, as an event carries it. A smaller size cuts off the tail; the
// default keeps it whole.
QByteArray CardRecord(float temperature, int unit, int size = sizeof(Quelt::QUELT_ACSCardEventInfo)) {
    Quelt::QUELT_ACSCardEventInfo card;
    card.temperature = temperature;
    card.temperatureUnit = unit;
    QByteArray raw(reinterpret_cast<const char*>(&card), sizeof(card));
    return raw.left(size);
}

// Expected texts start from the same name lookup, so the rows test what is added to the name and
// not the name itself.
QString Name(int type) { return AlarmSchemeCommon::GetAlarmNameByType(type, false, 0); }

TEST(AlarmTexts, TypeTextByTypeDetailAndState) {
    struct Row {
        int type;
        QString detail;
        int state;
        QString expected;
    };
    // The state does not act alike for all types: state 2 adds "/Disappear" to 49 but nothing to
    // 54, and state 1 adds "/Occur" to 1 but nothing to 49. For 302 the detail comes between name
    // and state. "NumDetection$5" gives the number 5, while a further "$6" makes the detail drop
    // out.
    const Row rows[] = {
        {50, "human", 1, Name(50)},
        {54, "", 2, Name(54)},
        {49, "", 1, Name(49)},
        {52, "", 1, Name(52)},
        {49, "", 2, Name(49) + "/Disappear"},
        {302, "human", 1, Name(302) + "/Human/Occur"},
        {302, "nonmotor", 2, Name(302) + "/Non-motor Vehicle/Disappear"},
        {856, "crowd_density_exceed", -1, Name(856) + "/area and overall"},
        {1, "NumDetection$5", 1, Name(1) + "(5person)/Occur"},
        {1, "NumDetection$5$6", 1, Name(1) + "/Occur"},
        {1, "Human", 1, Name(1) + "/Occur"},
        {1, "", -1, Name(1)},
    };
    QAlarmCommon common;
    for (const Row& r : rows)
        EXPECT_EQ(common.GetAlarmType(Info(r.type, r.detail, r.state)), r.expected)
            << r.type << " " << r.detail.toStdString();
}

TEST(AlarmTexts, RemarkByType) {
    struct Row {
        int type;
        QString detail;
        QByteArray raw;
        int subType;
        QString expected;
    };
    // For 183 the detail is split at "$": "a$36.5$0$x" gives the text, the temperature and unit 0
    // for C, and a temperature of 0 leaves only "a;". For 184 the raw record is used instead, with
    // units 0, 1 and 2 for C, F and K; an unknown unit or a temperature of 0 falls back to the
    // detail. For 969 four fields are needed, so "1||0||1" gives nothing. For 2005 the sub-type
    // picks the text.
    const Row rows[] = {
        {42, "Battery", {}, 0, "Battery"},
        {42, "Mains", {}, 0, "N/A"},
        {42, "", {}, 0, "N/A"},
        {47, "Alarm Fire", {}, 0, "Fire Alarm"},
        {47, "Alarm Medical", {}, 0, "Alarm Medical"},
        {55, "Mask", {}, 0, "Mask"},
        {178, "Sub", {}, 0, "Secondary machine"},
        {178, "host", {}, 0, "host"},
        {183, "", {}, 0, ""},
        {183, "a$36.5$0$x", {}, 0, "a;Temperature:36.5" + kDegree + "C"},
        {183, "a$0$0$x", {}, 0, "a;"},
        {184, "card", CardRecord(36.6f, 0), 0, "36.6" + kDegree + "C"},
        {184, "card", CardRecord(98.2f, 1), 0, "98.2" + kDegree + "F"},
        {184, "card", CardRecord(309.7f, 2), 0, "309.7K"},
        {184, "card", CardRecord(36.6f, 7), 0, "card"},
        {184, "card", CardRecord(0.0f, 0), 0, "card"},
        // A short record is not read: the text stays.
        {184, "card", CardRecord(36.6f, 0, 5), 0, "card"},
        {184, "", QByteArray(), 0, "N/A"},
        {302, "vehicle", {}, 0, "Vehicle"},
        {303, "cat", {}, 0, "N/A"},
        {316, "number_exit", {}, 0, "Exit"},
        {826, "NumDetection$3", {}, 0, "(3person)"},
        {826, "crowd", {}, 0, "crowd"},
        {856, "crowd_density", {}, 0, "crowd_overall"},
        {856, "human", {}, 0, "N/A"},
        {969, "1||0||1||2", {}, 0, "NoHasMask;CookHat:Unknown;NoHasClothes;ClothesColor:Red"},
        {969, "0||x||0||0", {}, 0, "CookMask:Unknown;CookHat:Unknown;CookClothes:Unknown;"},
        {969, "1||0||1", {}, 0, ""},
        {1161, "", {}, 0, "Appears N/A times"},
        {1161, "3", {}, 0, "Appears 3 times"},
        {2005, "", {}, 3, "WorkClothesDetect (Helmet Nonstandard)"},
        {2005, "", {}, 4, "WorkClothesDetect (Helmet and Coverall Nonstandard)"},
        {2005, "", {}, 9, "N/A"},
        {1, "whatever", {}, 0, "whatever"},
    };
    QAlarmCommon common;
    for (const Row& r : rows) {
        AlarmEventHandleInfo info = Info(r.type, r.detail, 1, r.subType);
        // Info takes no raw data, so it is set here; it is empty for the rows that do not build a
        // card record.
        info.event.rawData = r.raw;
        EXPECT_EQ(common.GetAcessEventReamrk(info), r.expected) << r.type << " " << r.detail.toStdString();
    }
}

TEST(AlarmTexts, RemarkFromSeparatedData) {
    struct Row {
        int type;
        QString data;
        QString expected;
    };
    // An empty first part vanishes together with its separator, so "|u|n" starts at the user. With
    // two parts instead of three the text stays as it came. An unknown unit such as 5 drops the
    // number but keeps the label, and type 999 gives an empty text.
    const Row rows[] = {
        {15, "c|u|n", "c;User ID:u;Person Name:n"},
        {579, "|u|n", "User ID:u;Person Name:n"},
        {15, "a|b", "a|b"},
        {562, "x$80", "x;Car Speed:80"},
        {562, "$80", "Car Speed:80"},
        {183, "a$36.5$1$x", "a;Temperature:36.5" + kDegree + "F"},
        {183, "a$36.5$2$x", "a;Temperature:36.5K"},
        {183, "a$36.5$5$x", "a;Temperature:"},
        {999, "a$b", ""},
    };
    QAlarmCommon common;
    for (const Row& r : rows) EXPECT_EQ(common.GetRemarkInfo(r.type, r.data), r.expected) << r.type;
}

TEST(AlarmTexts, ZoneStateByFlags) {
    struct Row {
        int type;
        int flags;
        QString expected;
    };
    // Where several bits are set one wins: 0x3 holds both 0x1 and 0x2 and reads as Arming, and
    // 0x30 reads as Normal though 0x20 alone is Isolate. The type matters too: 0x1 is Arming for
    // 49 but nothing for 50 or 1.
    const Row rows[] = {{49, 0x1, "Arming"},  {53, 0x2, "Disarm"},   {52, 0x3, "Arming"}, {50, 0x4, "Bypass"},
                        {50, 0x30, "Normal"}, {50, 0x20, "Isolate"}, {50, 0x1, ""},       {1, 0x1, ""}};
    QAlarmCommon common;
    for (const Row& r : rows) EXPECT_EQ(common.GetCurType(Info(r.type, ""), r.flags), r.expected) << r.type;
}

TEST(AlarmTexts, WithoutADeviceManagerNamesAreEmptyAndTheCameraIdNamesTheSource) {
    QAlarmCommon common;
    // Three names come back even for an id with a single field, so a caller can index the list.
    EXPECT_EQ(common.ParseStrId("3", 1), QStringList({"", "", ""}));
    const QStringList names = common.ParseStrId("3$1$0$2", 1);
    // Stops the test here if the list is shorter, since at(1) needs a second entry.
    ASSERT_EQ(names.size(), 3);
    EXPECT_TRUE(names.at(1).isEmpty());
    const AlarmEvent input = Event(2, 4, 1, 0);
    EXPECT_EQ(common.GetAlarmDevTranID(input), input.cameraId);
    AlarmEvent acs = Event(25, 2, 0, 0);
    // Type 25 answers with its source id, where type 2 above gives the camera id.
    EXPECT_EQ(common.GetAlarmDevTranID(acs), acs.typeInfo.sourceId);
}

}  // namespace
