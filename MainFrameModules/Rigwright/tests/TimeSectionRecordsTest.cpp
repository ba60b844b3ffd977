// The weekly time-section records and the operations the schedule editors
// rest on: half-hour rounding, cutting, merging, rebuilding a day, the hour-24
// correction and the conversion of the device's week. A property test draws
// and erases random ranges on random days, overlapping ones included, against
// a bitmap of the day's seconds.
#include <gtest/gtest.h>

#include <QTime>

#include <algorithm>
#include <bitset>
#include <random>
#include <vector>

#include "AlarmPageFixture.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/Schedule/QDefendTimesDlg.h"
#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"
#include "KBGui/Testing.h"

using DCM::QRecPlanConfig_DefendTime;
using Piece = QRecPlanConfig_DefendTime::TimeScecion;
using PieceList = QRecPlanConfig_DefendTime::PieceList;

namespace {

using RigwrightTest::SectionText;

// Text that does not fit the format gives an invalid QTime rather than an error.
QTime T(const char* text) { return QTime::fromString(QString::fromLatin1(text), QStringLiteral("hh:mm:ss")); }

// A piece in force; type is the mask bit, not the list index, and 4 is the bit of list 0.
Piece P(const char* begin, const char* end, int type = 4) { return Piece{true, type, T(begin), T(end)}; }

// Marks a piece that was merged away with "(x)". The type is not part of the text, so tests that
// care about it must check it separately.
QString Text(const PieceList& list) {
    QStringList parts;
    for (const Piece& p : list) {
        parts << QStringLiteral("%1-%2%3").arg(p.begin.toString("hh:mm:ss"), p.end.toString("hh:mm:ss"),
                                               p.valid ? "" : "(x)");
    }
    return parts.join(' ');
}

// Mask first, then begin and end. Nothing is range-checked, which lets the tests build the
// device's hour 24.
Quelt::Cfg_Time_Section Section(int mask, int bh, int bm, int bs, int eh, int em, int es) {
    return Quelt::Cfg_Time_Section{mask, bh, bm, bs, eh, em, es};
}

TEST(TimeSectionRecords, RoundingGivesTheHalfHourUnderASecond) {
    struct Row {
        int second, begin, end;
    };
    // A second on the boundary belongs to the half hour it opens: 1799 gives 0-1800 and 1800 gives
    // 1800-3600. The last half hour ends at 86399, not 86400, because a QTime cannot hold
    // 24:00:00.
    const Row rows[] = {{0, 0, 1800},         {1799, 0, 1800},       {1800, 1800, 3600},
                        {5399, 3600, 5400},   {84600, 84600, 86399}, {86399, 84600, 86399},
                        {86400, 86400, 86399}};
    for (const Row& row : rows) {
        EXPECT_EQ(QRecPlanConfig_DefendTime::RoundToBeginTime(row.second), row.begin) << row.second;
        EXPECT_EQ(QRecPlanConfig_DefendTime::RoundToEndTime(row.second), row.end) << row.second;
    }
    struct Type {
        int index, bit;
    };
    // The index does not follow the bit order: 0 gives 4 and 1 gives 1. An index outside 0 to 4
    // falls back to 4.
    for (const Type& t :
         {Type{0, 4}, Type{1, 1}, Type{2, 2}, Type{3, 8}, Type{4, 16}, Type{5, 4}, Type{-1, 4}}) {
        EXPECT_EQ(QRecPlanConfig_DefendTime::GetTypeMask(t.index), t.bit) << t.index;
    }
}

// Cutting works on the list in place: a piece wholly inside the range is removed, not just marked
// invalid, and one that only touches the range is left alone.
TEST(TimeSectionRecords, CuttingARangeKeepsWhatLiesOutsideIt) {
    struct Row {
        const char* what;
        PieceList list;
        int begin, end;
        const char* expected;
    };
    // When the cut falls within a piece, the front part keeps its place and the part after the cut
    // goes to the end of the list. With two such pieces both fronts come first, then 02:00-10:00
    // and 02:00-05:00.
    const Row rows[] = {
        {"spanning", {P("00:00:00", "10:00:00")}, 3600, 7200, "00:00:00-01:00:00 02:00:00-10:00:00"},
        {"inside", {P("01:00:00", "02:00:00")}, 3600, 7200, ""},
        {"ends inside", {P("00:30:00", "01:30:00")}, 3600, 7200, "00:30:00-01:00:00"},
        {"begins inside", {P("01:30:00", "04:00:00")}, 3600, 7200, "02:00:00-04:00:00"},
        {"touching",
         {P("02:00:00", "03:00:00"), P("00:00:00", "01:00:00")},
         3600,
         7200,
         "02:00:00-03:00:00 00:00:00-01:00:00"},
        {"empty list", {}, 3600, 7200, ""},
        // Overlapping pieces of one type, as a device may report them: each
        // spanning piece keeps the part after the cut.
        {"two spanning",
         {P("00:00:00", "10:00:00"), P("00:30:00", "05:00:00")},
         3600,
         7200,
         "00:00:00-01:00:00 00:30:00-01:00:00 02:00:00-10:00:00 02:00:00-05:00:00"},
    };
    for (const Row& row : rows) {
        // A copy, because the cut changes the list it is given and the row is const.
        PieceList list = row.list;
        QRecPlanConfig_DefendTime::SplitSectionByTime(row.begin, row.end, list);
        EXPECT_EQ(Text(list), row.expected) << row.what;
    }
}

// The second argument grows to cover both pieces and the first is marked invalid; pieces with a
// gap between them are both left as they were. The invalid piece stays with its owner and is
// skipped when the day is rebuilt.
TEST(TimeSectionRecords, MergingJoinsOverlappingAndTouchingPiecesIntoTheLaterOne) {
    struct Row {
        const char* what;
        Piece a, b;
        const char* b_after;
        bool a_valid;
    };
    // For example, 09:00-11:00 merged into 10:00-12:00 takes the earlier begin and the later end,
    // 09:00-12:00.
    const Row rows[] = {
        {"touching", P("08:00:00", "10:00:00"), P("10:00:00", "12:00:00"), "08:00:00-12:00:00", false},
        {"before", P("08:00:00", "09:00:00"), P("10:00:00", "12:00:00"), "10:00:00-12:00:00", true},
        {"after", P("13:00:00", "14:00:00"), P("10:00:00", "12:00:00"), "10:00:00-12:00:00", true},
        {"a within b", P("10:30:00", "11:00:00"), P("10:00:00", "12:00:00"), "10:00:00-12:00:00", false},
        {"b within a", P("09:00:00", "13:00:00"), P("10:00:00", "12:00:00"), "09:00:00-13:00:00", false},
        {"a reaches b", P("09:00:00", "11:00:00"), P("10:00:00", "12:00:00"), "09:00:00-12:00:00", false},
        {"a leaves b", P("11:00:00", "13:00:00"), P("10:00:00", "12:00:00"), "10:00:00-13:00:00", false},
    };
    for (const Row& row : rows) {
        Piece a = row.a;
        Piece b = row.b;
        QRecPlanConfig_DefendTime::MergeSectionByTime(a, b);
        EXPECT_EQ(Text(PieceList{b}), row.b_after) << row.what;
        EXPECT_EQ(a.valid, row.a_valid) << row.what;
    }
    // Equal times of two types become one piece of both in the lower list.
    QRecPlanConfig_DefendTime::PieceLists lists;
    // Motion and alarm with the same hours: their bits 1 and 2 add up to the mask 3 expected
    // below.
    lists[1] = {P("08:00:00", "09:00:00", 1)};
    lists[2] = {P("08:00:00", "09:00:00", 2)};
    QRecPlanConfig_DefendTime::MergeListsByType(lists);
    QRecPlanConfig_DefendTime::Day day;
    // The rebuild fills all six slots, so the day needs no initial value; the slots read below
    // must be valid, hence the assertion.
    ASSERT_TRUE(QRecPlanConfig_DefendTime::RebuildDay(lists, day));
    EXPECT_EQ(SectionText(day[0]), "3 08:00:00-09:00:00");
    EXPECT_EQ(SectionText(day[1]), "0 00:00:00-23:59:59");
}

TEST(TimeSectionRecords, ADayTakesSixSectionsAndRefusesASeventh) {
    // No piece, the most that fit, and one too many.
    for (int pieces : {0, 6, 7}) {
        QRecPlanConfig_DefendTime::PieceLists lists;
        for (int i = 0; i < pieces; ++i) {
            // Even hours go to list 0 with mask 4 and odd hours to list 1 with mask 1. Each piece
            // lasts half an hour, so none touches the next.
            lists[i % 2].push_back(Piece{true, i % 2 == 0 ? 4 : 1, QTime(i, 0), QTime(i, 30)});
        }
        // With six valid pieces this would be the seventh, so the day is accepted only if invalid
        // pieces are not counted.
        lists[0].push_back(Piece{false, 4, QTime(20, 0), QTime(21, 0)});  // merged away: not written
        QRecPlanConfig_DefendTime::Day day;
        // Recognisable values in every slot show both a slot that a rebuild failed to fill and a
        // refused rebuild that wrote all the same.
        std::fill(std::begin(day), std::end(day), Section(4, 1, 2, 3, 4, 5, 6));
        const bool rebuilt = QRecPlanConfig_DefendTime::RebuildDay(lists, day);
        EXPECT_EQ(rebuilt, pieces <= 6) << pieces;
        if (!rebuilt) {
            EXPECT_EQ(SectionText(day[0]), "4 01:02:03-04:05:06") << "a refused day stays as it was";
            continue;
        }
        // List 0 first, then list 1; empty sections after the last piece.
        QStringList texts;
        for (const auto& s : day) texts << SectionText(s);
        QStringList expected;
        // With six pieces the order is 00, 02 and 04 o'clock from list 0, then 01, 03 and 05 from
        // list 1: by list, not by time.
        for (int i = 0; i < pieces; i += 2)
            expected << QStringLiteral("4 %1:00:00-%1:30:00").arg(i, 2, 10, QChar('0'));
        for (int i = 1; i < pieces; i += 2)
            expected << QStringLiteral("1 %1:00:00-%1:30:00").arg(i, 2, 10, QChar('0'));
        while (expected.size() < 6) expected << "0 00:00:00-23:59:59";
        EXPECT_EQ(texts, expected) << pieces;
    }
}

TEST(TimeSectionRecords, CopyingADayReadsHour24AsTheDaysLastSecond) {
    QRecPlanConfig_DefendTime::Day from;
    from[0] = Section(4, 18, 0, 0, 24, 0, 0);
    // At hour 24 the minutes and seconds are ignored, for the begin as well as the end, so this
    // section shrinks to zero length at 23:59:59.
    from[1] = Section(4, 24, 30, 10, 24, 7, 7);
    from[2] = Section(1, 8, 0, 0, 9, 0, 0);
    for (int i = 3; i < 6; ++i) from[i] = Section(0, 0, 0, 0, 23, 59, 59);
    QRecPlanConfig_DefendTime::Day to;
    // The destination comes first.
    QRecPlanConfig_DefendTime::CopyDaySection(to, from);
    EXPECT_EQ(SectionText(to[0]), "4 18:00:00-23:59:59");
    EXPECT_EQ(SectionText(to[1]), "4 23:59:59-23:59:59");
    EXPECT_EQ(SectionText(to[2]), "1 08:00:00-09:00:00");

    // Sections of several bits split into one piece per bit, in bit order.
    QRecPlanConfig_DefendTime::PieceLists lists;
    // Mask 21 puts the first section into lists 0, 1 and 4. Sections 1 and 2 add one piece each to
    // lists 0 and 1, and the sections with mask 0 add none.
    from[0] = Section(4 | 1 | 16, 8, 0, 0, 9, 0, 0);
    QRecPlanConfig_DefendTime::SplitDaySection(from, lists);
    EXPECT_EQ(lists[0].size(), 2u);  // sections 0 and 1
    EXPECT_EQ(lists[1].size(), 2u);  // sections 0 and 2
    EXPECT_EQ(lists[4].size(), 1u);
    // The piece carries its mask bit, 16, not the index of its list.
    EXPECT_EQ(lists[4][0].type, 16);
    EXPECT_TRUE(lists[2].empty());
    EXPECT_TRUE(lists[3].empty());
}

// Keeps the application folder alive for the whole test; the dialog or editor is a local of the
// test body, so it is gone before the folder is.
class DefenceWeekTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }
    RigwrightTest::DevCfgAppFolder folder;
};

TEST_F(DefenceWeekTest, TheDevicesWeekGoesThroughTheDialogAsDefenceSections) {
    DCM::QDefendTimesDlg dialog;
    Quelt::DevTimeSect week[7][6] = {};
    // The device only says whether a section is enabled; the dialog turns 1 into mask 4 and 0 into
    // mask 0, and back again on reading.
    week[1][0] = Quelt::DevTimeSect{1, 8, 0, 0, 12, 0, 0};
    week[2][0] = Quelt::DevTimeSect{1, 18, 0, 0, 24, 0, 0};
    week[3][2] = Quelt::DevTimeSect{0, 7, 0, 0, 8, 0, 0};
    dialog.SetTimeSect(week);

    QRecPlanConfig_DefendTime::Week shown;
    dialog.GetRecPlan()->GetRecPlanInfo(shown);
    EXPECT_EQ(SectionText(shown[1][0]), "4 08:00:00-12:00:00");
    EXPECT_EQ(SectionText(shown[3][2]), "0 07:00:00-08:00:00");

    Quelt::DevTimeSect back[7][6] = {};
    // No day has been edited yet, so each section comes back in its own slot; only hour 24
    // changes.
    dialog.GetTimeSect(back);
    EXPECT_EQ(back[1][0].enable, 1);
    EXPECT_EQ(back[1][0].endHour, 12);
    EXPECT_EQ(back[2][0].endHour, 23) << "24:00:00 comes back as 23:59:59";
    EXPECT_EQ(back[2][0].endSecond, 59);
    EXPECT_EQ(back[3][2].enable, 0) << "a section out of force keeps its times and stays out";
    EXPECT_EQ(back[3][2].beginHour, 7);

    // An edited day is rebuilt: the unused section becomes the empty one.
    dialog.GetRecPlan()->DrawSection(3, 0, 9 * 3600, 10 * 3600);
    dialog.GetTimeSect(back);
    EXPECT_EQ(back[3][0].enable, 1);
    EXPECT_EQ(back[3][0].beginHour, 9);
    EXPECT_EQ(back[3][2].enable, 0);
    EXPECT_EQ(back[3][2].beginHour, 0);
    EXPECT_EQ(back[3][2].endHour, 23);
}

// --- Property test ---

using DayBits = std::bitset<86400>;

// Half-open in seconds of the day: end is the first second not covered.
struct Range {
    int begin, end;
};

// Overlapping ranges set the same bits twice without effect, and touching ranges leave no clear
// bit between them, so both become one run.
DayBits Bits(const std::vector<Range>& ranges) {
    DayBits bits;
    for (const Range& r : ranges) {
        for (int s = r.begin; s < r.end; ++s) bits.set(static_cast<size_t>(s));
    }
    return bits;
}

// The maximal runs of set seconds.
std::vector<Range> Runs(const DayBits& bits) {
    // The inner loop stops on a clear second or at the end of the day, and the outer increment
    // then steps over that clear second, which cannot begin a run. Seconds 5 to 9 give {5, 10}.
    std::vector<Range> runs;
    for (int s = 0; s < 86400; ++s) {
        if (!bits.test(static_cast<size_t>(s))) continue;
        const int begin = s;
        while (s < 86400 && bits.test(static_cast<size_t>(s))) ++s;
        runs.push_back({begin, s});
    }
    return runs;
}

int Seconds(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// The bitmap is an independent model: the edit is applied to it second by second, and its runs say
// how many sections the editor must end up with and whether it must refuse.
TEST_F(DefenceWeekTest, DrawingAndErasingMatchABitmapOfTheDaysSeconds) {
    QRecPlanConfig_DefendTime editor;
    // A fixed seed, so a failing case number can be run again.
    std::mt19937 random(20240601);
    auto second = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    constexpr int kCases = 400;
    int refused = 0;
    for (int n = 0; n < kCases; ++n) {
        // A day of up to six sections, some out of force, defence sections
        // free to overlap and touch.
        QRecPlanConfig_DefendTime::Week week = {};
        std::vector<Range> defence;
        // Every fourth day is crowded: six sections apart from each other.
        const bool crowded = n % 4 == 0;
        const int sections = crowded ? 6 : second(0, 6);
        for (int i = 0; i < 6; ++i) {
            // A crowded section begins within the first hour of its four-hour slot and lasts two
            // hours at most, which leaves at least an hour to the next. Otherwise the begin is at
            // most 86398 and the length at least 1, so the end stays after the begin even when
            // capped at 86399.
            const int begin = crowded ? i * 4 * 3600 + second(0, 3600) : second(0, 86398);
            const int end = std::min(begin + second(crowded ? 600 : 1, crowded ? 2 * 3600 : 4 * 3600), 86399);
            // Outside the crowded days about one section in ten is put out of force; it keeps its
            // times but has no part in the model.
            const bool inForce = i < sections && (crowded || second(0, 9) > 0);
            week[2][i] = Section(inForce ? 4 : 0, begin / 3600, begin / 60 % 60, begin % 60, end / 3600,
                                 end / 60 % 60, end % 60);
            if (inForce) defence.push_back({begin, end});
        }
        editor.SetRecPlanInfo(week);
        const DayBits before = Bits(defence);

        const bool draw = second(0, 1) == 0;
        const int begin = second(0, 86398);
        const int end = std::min(begin + second(1, 6 * 3600), 86399);
        DayBits expected = before;
        // Sets the seconds when drawing and clears them when erasing.
        for (int s = begin; s < end; ++s) expected.set(static_cast<size_t>(s), draw);
        const std::vector<Range> runs = Runs(expected);
        // Each run needs one section. Both edits can ask for a seventh: drawing in a gap of a
        // crowded day adds a run, and erasing the middle of a section splits one in two.
        const bool refuse = runs.size() > 6;
        if (refuse) {
            // Queued only when a refusal is due, before the edit that opens the box.
            KBGUI::Testing::QueueMessageBoxAnswers({1024});
            ++refused;
        }
        if (draw) {
            editor.DrawSection(2, 0, begin, end);
        } else {
            editor.EraseSection(2, 0, begin, end);
        }

        QRecPlanConfig_DefendTime::Week after;
        editor.GetRecPlanInfo(after);
        SCOPED_TRACE(::testing::Message()
                     << "case " << n << (draw ? " draw " : " erase ") << begin << "-" << end);
        const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
        if (refuse) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, "Section can't exceed 6!");
            // A refused edit leaves all six slots as loaded, including sections out of force and
            // their times.
            for (int i = 0; i < 6; ++i) EXPECT_EQ(SectionText(after[2][i]), SectionText(week[2][i])) << i;
            continue;
        }
        EXPECT_TRUE(boxes.isEmpty());
        std::vector<Range> result;
        for (const auto& s : after[2]) {
            if (s.typeMask == 0) continue;
            EXPECT_EQ(s.typeMask, 4);
            result.push_back({Seconds(s.beginHour, s.beginMinute, s.beginSecond),
                              Seconds(s.endHour, s.endMinute, s.endSecond)});
        }
        // Compared inside EXPECT_TRUE so that a failure does not print two strings of 86400
        // digits.
        EXPECT_TRUE(Bits(result) == expected) << "the day covers the union or the difference";
        for (size_t i = 0; i < result.size(); ++i) {
            for (size_t j = i + 1; j < result.size(); ++j) {
                // Strictly less, so touching counts as a failure too. The bitmap cannot show this:
                // two touching sections cover the same seconds as one joined section.
                const bool apart = result[i].end < result[j].begin || result[j].end < result[i].begin;
                EXPECT_TRUE(apart) << "sections " << i << " and " << j << " overlap or touch";
            }
        }
        for (int day : {0, 1, 3, 4, 5, 6}) EXPECT_EQ(after[day][0].typeMask, 0) << "only the day drawn on";
    }
    // These two guard the test itself: the random days must reach the refusal, but fewer than 200
    // of the 400 cases may end there, so that most check an actual edit.
    EXPECT_GT(refused, 0) << "some cases needed a seventh section";
    EXPECT_LT(refused, kCases / 2);
}

}  // namespace
