// The time zones of the time page: 128 rows whose offsets are those of their
// zone codes, unique keys, the first key of each code, and how a zone change
// moves the shown device clock.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTimeEdit>

#include <cmath>
#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "DeviceConfig/DevCfgTimeZones.h"
#include "Keystone/TimeZone.h"
#include "PageFixture.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// The offset a row's text shows, in minutes east of UTC.
bool RowOffset(const QString& text, int& minutes) {
    // The "(UTC) " form has no sign and no digits, so the pattern below would refuse it; it stands
    // for offset 0.
    if (text.startsWith("(UTC) ")) {
        minutes = 0;
        return true;
    }
    const QRegularExpressionMatch m = QRegularExpression("^\\(UTC([+-])(\\d\\d):(\\d\\d)\\) ").match(text);
    if (!m.hasMatch()) return false;
    // The sign covers hours and minutes together: "(UTC-03:30) " gives (3 * 60 + 30) * -1 = -210.
    minutes = (m.captured(2).toInt() * 60 + m.captured(3).toInt()) * (m.captured(1) == "-" ? -1 : 1);
    return true;
}

TEST(TimeZoneCatalogue, RowsCarryTheOffsetOfTheirCodeAndUniqueKeys) {
    ASSERT_EQ(kTimeZoneRowCount, 128);
    QSet<QString> keys;
    QSet<int> codes;
    // Neither a zone code nor the -1 that ZoneCodeOfRow gives for a bad row, so row 0 always opens
    // a new group.
    int previousCode = -2;
    for (int row = 0; row < kTimeZoneRowCount; ++row) {
        SCOPED_TRACE(row);
        const int code = ZoneCodeOfRow(row);
        // A failure has to end the test here, because the code is used as an index into
        // TIME_ZONE_HOUR below.
        ASSERT_TRUE(IsKnownZoneCode(code));
        int minutes = 0;
        ASSERT_TRUE(RowOffset(kTimeZoneRows[row].text, minutes)) << kTimeZoneRows[row].text;
        // The table holds hours with fractions: 5.75 becomes 345 minutes. Rounding gives a whole
        // number to compare.
        EXPECT_EQ(minutes, std::lround(Quelt::TIME_ZONE_HOUR[code] * 60)) << kTimeZoneRows[row].text;
        keys.insert(kTimeZoneRows[row].key);
        // Only a change of code is checked: with codes 5, 5, 6, 5 the fourth row fails, as 5 is
        // already in the set.
        if (code != previousCode) {
            EXPECT_FALSE(codes.contains(code)) << "the rows of a code are consecutive";
            codes.insert(code);
        }
        previousCode = code;
    }
    // A key used twice would leave fewer than 128 entries in the set.
    EXPECT_EQ(keys.size(), 128);
    EXPECT_EQ(codes.size(), 39);
    EXPECT_FALSE(codes.contains(33));
    EXPECT_EQ(ZoneCodeOfRow(42), 0);
    EXPECT_STREQ(kTimeZoneRows[42].text, "(UTC) Coordinated Universal Time");
    EXPECT_EQ(ZoneCodeOfRow(-1), -1);
    EXPECT_EQ(ZoneCodeOfRow(128), -1);
    EXPECT_FALSE(IsKnownZoneCode(-1));
    EXPECT_FALSE(IsKnownZoneCode(40));
}

class TimeZoneOnPageTest : public PageFixture<CDeviceTimeSetup> {
protected:
    QComboBox* Zones() const { return Form<QComboBox>("cmbTimeZone"); }
    QDateEdit* Date() const { return Form<QDateEdit>("dateEdtSys"); }
    QTimeEdit* Time() const { return Form<QTimeEdit>("timeEdtSys"); }
    void Show(const QString& shown) {
        const QDateTime when = QDateTime::fromString(shown, "yyyy-MM-dd hh:mm:ss");
        Date()->setDate(when.date());
        Time()->setTime(when.time());
    }
    // Uses the patterns that Show() parses, so results compare as text, and includes the date so
    // that a step over midnight is seen.
    QString Shown() const {
        return Date()->date().toString("yyyy-MM-dd") + " " + Time()->time().toString("hh:mm:ss");
    }
};

TEST_F(TimeZoneOnPageTest, TheComboHoldsTheRowsAndEachCodeDefaultsToItsFirstRow) {
    ASSERT_EQ(Zones()->count(), kTimeZoneRowCount);
    for (int row = 0; row < kTimeZoneRowCount; ++row) {
        EXPECT_EQ(Zones()->itemText(row), kTimeZoneRows[row].text);
    }
    RunModal(
        page->GetFloatDialog(), [this] { page->RefreshData(1); },
        [&] {
            // This one request object is refilled and answered for each code in turn; the page
            // writes the chosen key back into it.
            auto* config = dynamic_cast<Quelt::DevConfigEx_SettingTime*>(sdk.gets.at(0));
            ASSERT_NE(config, nullptr);
            config->deviceTime = "2024-05-10 12:00:00";
            for (int code = 0; code < Quelt::TIME_ZONE_COUNT; ++code) {
                SCOPED_TRACE(code);
                config->timeZone = code;
                // Emptied each round, or the key written for the previous code would take part in
                // this choice.
                config->timeZoneDesc = "";
                Reply<Quelt::DevGetConfigExMsg>(page.get(), 0, config);
                int first = 0;
                while (first < kTimeZoneRowCount && ZoneCodeOfRow(first) != code) ++first;
                // Code 33 is the one code without a row: nothing may be selected and the key has
                // to stay empty.
                if (first == kTimeZoneRowCount) {
                    EXPECT_EQ(code, 33);
                    EXPECT_EQ(Zones()->currentIndex(), -1);
                    EXPECT_STREQ(config->timeZoneDesc.c_str(), "");
                    continue;
                }
                EXPECT_EQ(Zones()->currentIndex(), first);
                EXPECT_STREQ(config->timeZoneDesc.c_str(), kTimeZoneRows[first].key);
            }
            // A key spelled otherwise than in the list selects nothing.
            config->timeZone = 13;
            // With an empty key, code 13 selected its first row in the loop above; a key that
            // matches no row must not fall back to that.
            config->timeZoneDesc = "beijing";
            Reply<Quelt::DevGetConfigExMsg>(page.get(), 0, config);
            EXPECT_EQ(Zones()->currentIndex(), -1);
        });
}

TEST_F(TimeZoneOnPageTest, AZoneChangeShowsTheSameInstantInTheNewZone) {
    // The numbers from and to are rows of the combo, not zone codes.
    struct Row {
        int from;
        const char* shown;
        int to;
        const char* expected;
    };
    // The date can move by two days: -12 to +14 is 26 hours, so 22:00 on the 10th becomes 00:00 on
    // the 12th.
    const Row rows[] = {
        {94, "2024-05-10 12:00:00", 99, "2024-05-10 12:00:00"},  // one code
        {99, "2024-05-10 12:00:00", 68, "2024-05-10 07:30:00"},  // +8 to +3.5
        {94, "2024-05-10 12:00:00", 83, "2024-05-10 09:45:00"},  // +8 to +5.75
        {0, "2024-05-10 21:59:59", 127, "2024-05-11 23:59:59"},  // -12 to +14
        {0, "2024-05-10 22:00:00", 127, "2024-05-12 00:00:00"},
        {127, "2024-05-12 00:00:00", 0, "2024-05-10 22:00:00"},
        {42, "2024-01-01 00:30:00", 40, "2023-12-31 23:30:00"},    // 0 to -1
        {113, "2024-02-28 23:00:00", 123, "2024-02-29 01:15:00"},  // +10.5 to +12.75
        {4, "2024-03-01 00:10:00", 31, "2024-03-01 06:10:00"},     // -9.5 to -3.5
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from << " -> " << row.to);
        // The starting zone is selected before the clock is set; the other way round, this
        // selection would itself shift the clock under test.
        Zones()->setCurrentIndex(row.from);
        Show(row.shown);
        Zones()->setCurrentIndex(row.to);
        EXPECT_EQ(Shown(), row.expected);
    }
}

}  // namespace
