// The two day time-section dialogs: the defence day dialog (one on/off box
// per row, seven days) and the record-plan day dialog (five type boxes per
// row, eight days with the holiday): merging, slot order, copying to other
// days, the type exclusions and the refusals; the defence day dialog keeps
// the size of its form, whose size policy is Fixed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QWindow>

#include "AlarmPageFixture.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/Schedule/QTimeSectionConfig_DefendTime.h"
#include "DeviceConfig/Schedule/QTimeSectionConfig_DevCfg.h"
#include "KBGui/Testing.h"
#include "kbqttest/Drag.h"

using DCM::QTimeSectionConfig_DefendTime;
using DCM::QTimeSectionConfig_DevCfg;

namespace {

using RigwrightTest::SectionText;

// Days are indexed from Sunday at 0, so Monday is 1; the record plan adds the holiday as index 7.
constexpr int kMonday = 1;

// What one case enters in one row. The defence test looks only at whether the column list is
// empty, while the record tests tick each column listed, counted from 0.
struct RowEntry {
    const char* begin;
    const char* end;
    QList<int> columns;  // ticked boxes: the on box is column 1 in the defence dialog
};

// Taking the array by reference lets the compiler deduce the number of days, so one function reads
// both the seven-day week and the eight-day plan. The texts keep slot order, so a comparison also
// checks which slot a section landed in.
template <int Days>
QStringList DayText(const Quelt::Cfg_Time_Section (&plan)[Days][6], int day) {
    QStringList texts;
    for (const auto& s : plan[day]) texts << SectionText(s);
    return texts;
}

// Pads the expected texts to six slots with the empty section, mask 0 over the whole day, which is
// what a save writes into unused slots.
QStringList Slots(std::initializer_list<const char*> used) {
    QStringList texts;
    for (const char* u : used) texts << QString::fromLatin1(u);
    while (texts.size() < 6) texts << "0 00:00:00-23:59:59";
    return texts;
}

// The folder is declared before the dialog, so it is set up before the dialog is built and
// outlives it. The members are public because Tick, a free function, reaches the boxes through the
// fixture.
template <class Dialog>
class DayDialogTest : public ::testing::Test {
public:
    // A message box that no test queued an answer for fails the test here, even if every other
    // check passed.
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }

    // Finds a widget of the form by its object name; a name that does not match is reported with
    // its text.
    template <class T>
    T* Child(const QString& name) {
        T* child = dialog.GetCentralWidget()->template findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    // Rows count from 0 here but from 1 in the widget names: row 2 sets tmBegin_3 and tmEnd_3.
    void SetRow(int row, const char* begin, const char* end) {
        Child<QTimeEdit>(QStringLiteral("tmBegin_%1").arg(row + 1))->setTime(QTime::fromString(begin));
        Child<QTimeEdit>(QStringLiteral("tmEnd_%1").arg(row + 1))->setTime(QTime::fromString(end));
    }

    RigwrightTest::DevCfgAppFolder folder;
    Dialog dialog;
};

using DefenceDayTest = DayDialogTest<QTimeSectionConfig_DefendTime>;
using RecordDayTest = DayDialogTest<QTimeSectionConfig_DevCfg>;

// Every section 01:00:00-02:00:00 in force.
void FillWeek(QTimeSectionConfig_DefendTime::Week& week) {
    // Mask 4 is also what the dialog saves for a row that is on. The odd hour from 01:00 to 02:00
    // appears in no case, so a day left alone can be told from one written by the save.
    for (auto& day : week) {
        for (auto& s : day) s = Quelt::Cfg_Time_Section{4, 1, 0, 0, 2, 0, 0};
    }
}

// One dialog serves all cases, so each case loads its day and week afresh. The case after the one
// with "All" expects the other days to be kept, which holds only if loading also drops the day
// ticks of the previous case.
TEST_F(DefenceDayTest, SaveMergesTheRowsInRowOrderOntoTheCheckedDays) {
    struct Case {
        const char* what;
        std::vector<RowEntry> rows;
        bool all;  // "All" ticked
        QStringList monday;
    };
    // In the third case 09:00-11:00 overlaps the first row, and the joined 08:00-11:00 stands in
    // the third row's place, behind 12:00-14:00. The last case has a row from 10:00 to 09:00 that
    // is off and still saves, so the order of times is checked only for rows that are on.
    const Case cases[] = {
        {"nothing on", {}, false, Slots({})},
        {"touching rows join",
         {{"08:00:00", "12:00:00", {1}}, {"12:00:00", "18:00:00", {1}}},
         false,
         Slots({"4 08:00:00-18:00:00"})},
        {"the merged section takes the later row's place",
         {{"08:00:00", "10:00:00", {1}}, {"12:00:00", "14:00:00", {1}}, {"09:00:00", "11:00:00", {1}}},
         true,
         Slots({"4 12:00:00-14:00:00", "4 08:00:00-11:00:00"})},
        {"equal rows",
         {{"08:00:00", "09:00:00", {1}}, {"08:00:00", "09:00:00", {1}}},
         false,
         Slots({"4 08:00:00-09:00:00"})},
        {"one second apart",
         {{"08:00:00", "11:59:59", {1}}, {"12:00:00", "13:00:00", {1}}},
         false,
         Slots({"4 08:00:00-11:59:59", "4 12:00:00-13:00:00"})},
        {"rows switched off are left out",
         {{"08:00:00", "09:00:00", {}}, {"10:00:00", "09:00:00", {}}},
         false,
         Slots({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTimeSectionConfig_DefendTime::Week given;
        FillWeek(given);
        dialog.SetDay(kMonday);
        dialog.SetRecPlan(given);
        // The loaded week shows all six rows switched on with 01:00-02:00; left on, the rows a
        // case does not set would add that section to the result.
        for (int row = 0; row < 6; ++row)
            Child<QCheckBox>(QStringLiteral("chkSection%1").arg(row + 1))->setChecked(false);
        for (size_t row = 0; row < c.rows.size(); ++row) {
            SetRow(static_cast<int>(row), c.rows[row].begin, c.rows[row].end);
            // A non-empty column list means the row is on; which column it names makes no
            // difference here.
            Child<QCheckBox>(QStringLiteral("chkSection%1").arg(row + 1))
                ->setChecked(!c.rows[row].columns.isEmpty());
        }
        // Unlike setChecked, click() also emits clicked(), as a user's press does.
        if (c.all) Child<QCheckBox>("chkAll")->click();
        // A new spy for each case, so the count of 1 below covers this press alone.
        QSignalSpy ok(&dialog, &QTimeSectionConfig_DefendTime::sgnOnOK);
        Child<QPushButton>("btnOK")->click();
        EXPECT_EQ(ok.size(), 1);
        QTimeSectionConfig_DefendTime::Week week;
        dialog.GetRecPlan(week);
        EXPECT_EQ(DayText(week, kMonday), c.monday);
        // Sunday, Tuesday and Saturday stand for the days not shown: they get Monday's sections
        // with "All" ticked and otherwise keep the week that was loaded.
        for (int day : {0, 2, 6}) {
            EXPECT_EQ(DayText(week, day), c.all ? c.monday : DayText(given, day)) << day;
        }
    }
}

// Covers an end equal to the begin as well as one before it. The third row is on because the
// filled week gave it mask 4, so it takes part in the check.
TEST_F(DefenceDayTest, ARowThatDoesNotEndAfterItBeginsStopsTheSave) {
    for (const char* end : {"08:00:00", "07:00:00"}) {
        QTimeSectionConfig_DefendTime::Week given;
        FillWeek(given);
        dialog.SetDay(kMonday);
        dialog.SetRecPlan(given);
        SetRow(2, "08:00:00", end);
        // The answer must be queued before the click, because the box opens while the click is
        // being handled.
        KBGUI::Testing::QueueMessageBoxAnswers({1024});
        QSignalSpy ok(&dialog, &QTimeSectionConfig_DefendTime::sgnOnOK);
        Child<QPushButton>("btnOK")->click();
        const auto boxes = KBGUI::Testing::TakeMessageBoxes();
        // An assertion that ends the test, since the next lines read the first box.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Prompt");
        EXPECT_EQ(boxes[0].text, "Begin time can't exceed end time!");
        EXPECT_TRUE(ok.isEmpty());
        QTimeSectionConfig_DefendTime::Week week;
        // The dialog still hands back the loaded sections, so the refusal comes before anything is
        // written to the plan.
        dialog.GetRecPlan(week);
        EXPECT_EQ(DayText(week, kMonday), DayText(given, kMonday));
    }
}

TEST_F(DefenceDayTest, TheAllBoxFollowsTheDaysAndTheShownDayStaysTicked) {
    QTimeSectionConfig_DefendTime::Week given = {};
    // Mask 0 with real times: the row must show as off and yet keep 07:00-09:30 in its time
    // fields.
    given[kMonday][0] = Quelt::Cfg_Time_Section{0, 7, 0, 0, 9, 30, 0};
    dialog.SetDay(kMonday);
    dialog.SetRecPlan(given);
    EXPECT_TRUE(Child<QCheckBox>("chkMon")->isChecked());
    // The shown day is ticked and disabled, so a save cannot leave it out.
    EXPECT_FALSE(Child<QCheckBox>("chkMon")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("chkSection1")->isChecked()) << "an empty section shows switched off";
    EXPECT_EQ(Child<QTimeEdit>("tmBegin_1")->time(), QTime(7, 0)) << "with its stored times";
    EXPECT_EQ(Child<QTimeEdit>("tmEnd_1")->time(), QTime(9, 30));

    Child<QCheckBox>("chkAll")->click();
    for (const char* day : {"chkSun", "chkTue", "chkSat"}) EXPECT_TRUE(Child<QCheckBox>(day)->isChecked());
    // Unticking one day clears "All"; ticking it again makes all seven days ticked and brings
    // "All" back without a click on it.
    Child<QCheckBox>("chkWed")->click();
    EXPECT_FALSE(Child<QCheckBox>("chkAll")->isChecked());
    Child<QCheckBox>("chkWed")->click();
    EXPECT_TRUE(Child<QCheckBox>("chkAll")->isChecked());
}

// Its form's size policy is Fixed: no edge or corner widens or heightens
// the dialog past the form (which would leave an empty band beside it), and
// none offers to.
TEST_F(DefenceDayTest, TheDialogKeepsTheSizeOfItsFixedForm) {
    // The window must be on screen first: windowHandle() is null until the native window exists,
    // and the sizes read below need the layout to have run.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* form = dialog.GetCentralWidget();
    // Preconditions of the test: with any other policy in the form the expectations below would
    // not apply.
    ASSERT_EQ(form->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    ASSERT_EQ(form->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    const QSize size = dialog.size();
    const QSize formSize = form->size();
    EXPECT_EQ(formSize, form->sizeHint().boundedTo(form->maximumSize()));
    // Each point lies a pixel or two inside the window's border, and each delta pulls outward, so
    // a dialog that could be resized would grow.
    const struct {
        const char* name;
        QPoint at;
        QPoint delta;
    } grips[] = {
        {"right edge", {size.width() - 1, size.height() / 2}, {120, 0}},
        {"bottom edge", {size.width() / 2, size.height() - 1}, {0, 80}},
        {"bottom-right corner", {size.width() - 2, size.height() - 2}, {120, 80}},
        {"left edge", {1, size.height() / 2}, {-120, 0}},
    };
    for (const auto& grip : grips) {
        // Moves without a button pressed, to see whether the border offers a resize cursor before
        // the drag tries one.
        QTest::mouseMove(dialog.windowHandle(), grip.at);
        EXPECT_EQ(dialog.windowHandle()->cursor().shape(), Qt::ArrowCursor) << grip.name;
        kbqttest::DragOnWindow(dialog, grip.at, grip.delta);
        // Compared after every drag, so a change is reported under the grip that caused it.
        EXPECT_EQ(dialog.size(), size) << grip.name;
        EXPECT_EQ(form->size(), formSize) << grip.name;
    }
}

// Clicks only when the state differs, because a click toggles. A disabled box ignores click() and
// keeps its state. Row 4, column 3 is chkSection5_4.
void Tick(RecordDayTest& test, int row, int column, bool on = true) {
    QCheckBox* box = test.Child<QCheckBox>(QStringLiteral("chkSection%1_%2").arg(row + 1).arg(column + 1));
    if (box->isChecked() != on) box->click();
}

// Each type column is merged on its own, and then sections with equal times are joined by adding
// their bits.
TEST_F(RecordDayTest, TypesMakeTheMaskAndEqualTimesOfSeveralTypesShareASection) {
    struct Case {
        const char* what;
        std::vector<RowEntry> rows;  // columns 0 Regular, 1 Motion, 2 Alarm, 3 MD&Alarm, 4 Smart
        QStringList monday;
    };
    // Regular is bit 4 and motion bit 1, so one row with both gives mask 5. In the second case
    // regular joins 08:00-12:00 and 11:00-14:00 into 08:00-14:00, while motion keeps 08:00-12:00;
    // the times now differ, so two sections remain, regular first.
    const Case cases[] = {
        {"regular and motion", {{"08:00:00", "12:00:00", {0, 1}}}, Slots({"5 08:00:00-12:00:00"})},
        {"overlapping rows of other masks stay apart",
         {{"08:00:00", "12:00:00", {0, 1}}, {"11:00:00", "14:00:00", {0}}},
         Slots({"4 08:00:00-14:00:00", "1 08:00:00-12:00:00"})},
        {"nothing ticked", {}, Slots({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All zeros, which differs from a written empty section: that one ends at 23:59:59. The
        // end hour checked below therefore tells an untouched day from a rewritten one.
        QTimeSectionConfig_DevCfg::Plan given = {};
        dialog.SetDay(kMonday);
        dialog.SetRecPlan(given);
        // A click toggles, so this ticks the holiday in every case only because loading the plan
        // leaves the box unticked.
        Child<QCheckBox>("chkHoliday")->click();
        for (size_t row = 0; row < c.rows.size(); ++row) {
            SetRow(static_cast<int>(row), c.rows[row].begin, c.rows[row].end);
            for (int column : c.rows[row].columns) Tick(*this, static_cast<int>(row), column);
        }
        QSignalSpy ok(&dialog, &QTimeSectionConfig_DevCfg::sgnOnOK);
        Child<QPushButton>("btnOK")->click();
        EXPECT_EQ(ok.size(), 1);
        QTimeSectionConfig_DevCfg::Plan plan;
        dialog.GetRecPlan(plan);
        EXPECT_EQ(DayText(plan, kMonday), c.monday);
        EXPECT_EQ(DayText(plan, 7), c.monday) << "the holiday ticked";
        EXPECT_EQ(plan[2][0].typeMask, 0) << "days not ticked keep what they had";
        EXPECT_EQ(plan[2][0].endHour, 0);
    }
}

TEST_F(RecordDayTest, MotionAndAlarmGiveWayToAnOverlappingMDAlarm) {
    QTimeSectionConfig_DevCfg::Plan given = {};
    // Mask 9 is 1 + 8. The fifth row's evening hours overlap none of the morning rows used below.
    given[kMonday][4] = Quelt::Cfg_Time_Section{9, 20, 0, 0, 21, 0, 0};
    dialog.SetDay(kMonday);
    dialog.SetRecPlan(given);
    auto box = [this](int row, int column) {
        return Child<QCheckBox>(QStringLiteral("chkSection%1_%2").arg(row + 1).arg(column + 1));
    };
    // Loading shows the stored mask as it is, even a motion tick beside MD&Alarm, but motion and
    // alarm are disabled in that row.
    EXPECT_TRUE(box(4, 1)->isChecked() && box(4, 3)->isChecked()) << "mask 9: motion and MD&Alarm";
    EXPECT_FALSE(box(4, 1)->isEnabled());
    EXPECT_FALSE(box(4, 2)->isEnabled());

    SetRow(0, "08:00:00", "12:00:00");
    Tick(*this, 0, 3);
    EXPECT_FALSE(box(0, 1)->isEnabled());
    // 10:00-11:00 lies within the first row's 08:00-12:00, so the motion tick does not last.
    SetRow(1, "10:00:00", "11:00:00");
    Tick(*this, 1, 1);
    EXPECT_FALSE(box(1, 1)->isChecked()) << "overlapping MD&Alarm unticks motion at once";
    SetRow(1, "12:00:00", "13:00:00");
    Tick(*this, 1, 1);
    EXPECT_TRUE(box(1, 1)->isChecked()) << "touching does not overlap";

    // 11:30-12:30 shares half an hour with the first row. Releasing MD&Alarm enables motion there
    // again but leaves this alarm unticked; the motion row from 12:00 only touches and keeps its
    // tick.
    SetRow(2, "11:30:00", "12:30:00");
    Tick(*this, 2, 2);
    Tick(*this, 0, 3, false);
    EXPECT_TRUE(box(0, 1)->isEnabled());
    EXPECT_FALSE(box(2, 2)->isChecked()) << "unticking MD&Alarm unticks the rows it overlaps";
    EXPECT_TRUE(box(1, 1)->isChecked());

    struct Overlap {
        const char *b1, *e1, *b2, *e2;
        bool overlap;
    };
    // Covers equal, partly overlapping and nested ranges, and touching ones in both orders; ranges
    // that share only an end point do not overlap.
    const Overlap overlaps[] = {{"08:00:00", "10:00:00", "08:00:00", "10:00:00", true},
                                {"08:00:00", "10:00:00", "09:00:00", "11:00:00", true},
                                {"09:00:00", "11:00:00", "08:00:00", "10:00:00", true},
                                {"08:00:00", "12:00:00", "09:00:00", "10:00:00", true},
                                {"08:00:00", "10:00:00", "10:00:00", "11:00:00", false},
                                {"10:00:00", "11:00:00", "08:00:00", "10:00:00", false}};
    for (const Overlap& o : overlaps) {
        EXPECT_EQ(
            QTimeSectionConfig_DevCfg::IsSectionOverlap(QTime::fromString(o.b1), QTime::fromString(o.e1),
                                                        QTime::fromString(o.b2), QTime::fromString(o.e2)),
            o.overlap)
            << o.b1 << "-" << o.e1 << " " << o.b2 << "-" << o.e2;
    }
}

// Six is the number of slots in a day. The limit applies to the sections left after merging, not
// to the rows filled in.
TEST_F(RecordDayTest, MoreThanSixSectionsAreRefusedAndNothingIsWritten) {
    QTimeSectionConfig_DevCfg::Plan given = {};
    given[kMonday][0] = Quelt::Cfg_Time_Section{4, 6, 0, 0, 7, 0, 0};
    dialog.SetDay(kMonday);
    dialog.SetRecPlan(given);
    // Each column merges on its own: these six rows make eight sections.
    const RowEntry rows[] = {{"00:00:00", "01:00:00", {0, 1}}, {"01:00:00", "02:00:00", {0, 4}},
                             {"02:00:00", "03:00:00", {1}},    {"04:00:00", "05:00:00", {0, 1}},
                             {"05:00:00", "06:00:00", {0, 4}}, {"06:00:00", "07:00:00", {1}}};
    for (int row = 0; row < 6; ++row) {
        // The loaded section left regular ticked in the first row, so every box is brought to off
        // before the row's own ticks are set.
        for (int column = 0; column < 5; ++column) Tick(*this, row, column, false);
        SetRow(row, rows[row].begin, rows[row].end);
        for (int column : rows[row].columns) Tick(*this, row, column);
    }
    KBGUI::Testing::QueueMessageBoxAnswers({1024});
    QSignalSpy ok(&dialog, &QTimeSectionConfig_DevCfg::sgnOnOK);
    Child<QPushButton>("btnOK")->click();
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Section can't exceed 6!");
    EXPECT_TRUE(ok.isEmpty());
    QTimeSectionConfig_DevCfg::Plan plan;
    dialog.GetRecPlan(plan);
    EXPECT_EQ(DayText(plan, kMonday), DayText(given, kMonday));

    // Without the last motion row and the second smart row it fits.
    Tick(*this, 5, 1, false);
    // The eight were two regular, four motion and two smart. Dropping motion 06:00-07:00 and smart
    // 05:00-06:00 leaves 2 + 3 + 1 = 6, which just fits.
    Tick(*this, 4, 4, false);
    Child<QPushButton>("btnOK")->click();
    // The spy has been listening since before the refused press, so 1 means that only the second
    // press was accepted.
    EXPECT_EQ(ok.size(), 1);
    dialog.GetRecPlan(plan);
    EXPECT_EQ(DayText(plan, kMonday),
              QStringList({"4 00:00:00-02:00:00", "4 04:00:00-06:00:00", "1 00:00:00-01:00:00",
                           "1 02:00:00-03:00:00", "1 04:00:00-05:00:00", "16 01:00:00-02:00:00"}));
}

}  // namespace
