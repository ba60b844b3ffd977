// The arming plan: one day's bar with real drags of the mouse, the period
// dialog, and the week of bars with locked days.
//
// The mouse goes through the platform like a person's (press, moves with the
// button held, release), so the page must be on screen.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QTimer>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayDetailEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayItem.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDefenceTimeEditor.h"
#include "AlertwrightFixture.h"
#include "kbqttest/Drag.h"

namespace AlertwrightTesting {
namespace {

using Plan = AlarmDefenceTime_t;

// Seconds in a quarter hour, the step a drag snaps to. A day has 96 of them, so a quarter index q
// runs from 0 to 95 and covers q * 900 to q * 900 + 900.
constexpr int kQuarter = 900;

// The mouse has to land on this child rather than on the editor, and its width is the scale
// between pixels and seconds. It is looked up by object name, so renaming the widget makes this
// return null.
QWidget* Display(QAlarmDayEditor* day) { return day->findChild<QWidget*>("wndDisplay"); }

// The x of the middle of quarter hour q: one pixel spans far less than a
// quarter, so the time read back falls inside that quarter.
int X(QWidget* display, int q) { return (q * kQuarter + kQuarter / 2) * display->width() / 86399; }

// Half the height keeps the pointer well inside the bar, so only x matters to the time that is
// hit.
QPoint At(QWidget* display, int q) { return QPoint(X(display, q), display->height() / 2); }

// Moves without a button held. Tests that press by hand call it first, because the kind of edit is
// settled before the press.
void Hover(QWidget* display, int q) { QTest::mouseMove(display, At(display, q)); }

// Hover at the start (which decides draw or erase), press, move, release.
void Drag(QWidget* display, int fromQ, int toQ) {
    Hover(display, fromQ);
    // Press and release name their points explicitly, so each event carries the same position as
    // the move before it.
    QTest::mousePress(display, Qt::LeftButton, Qt::NoModifier, At(display, fromQ));
    QTest::mouseMove(display, At(display, toQ));
    QTest::mouseRelease(display, Qt::LeftButton, Qt::NoModifier, At(display, toQ));
}

// Shows a single bar outside the week editor, with no owner connected. A test that wants a drag
// stored has to connect SignalEditReady itself.
class DayTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        display = Display(&day);
        // At 480 pixels one quarter hour is 480 / 96 = 5 pixels wide, which makes the expected
        // positions easy to work out by hand.
        display->setFixedWidth(480);
        day.show();
        // Mouse events sent through the platform need an exposed window, so a failure here stops
        // the test before a drag can go nowhere.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&day));
        // The layout has run by now. Any other width would shift the pixel positions that the
        // click test hard-codes.
        ASSERT_EQ(display->width(), 480);
    }
    // Reads the stored periods through GetData, so a span that is merely drawn during a drag does
    // not count.
    Plan PlanOf() {
        Plan plan;
        day.GetData(plan);
        return plan;
    }
    QAlarmDayEditor day;
    QWidget* display = nullptr;
};

// Checks the conversions as plain static functions, without a widget on screen.
TEST(DayBar, PositionsAndTimesAt480Pixels) {
    const int w = 480;
    // Positions outside the bar are clamped to the ends of the day and fractions are cut off: 5 *
    // 86399 / 480 is 899.99, which gives 899, one second short of the quarter.
    const std::pair<int, int> positions[] = {{-1, 0},      {0, 0},       {5, 899},
                                             {240, 43199}, {480, 86399}, {481, 86399}};
    for (const auto& p : positions) EXPECT_EQ(QAlarmDayEditor::PosToTime(p.first, w), p.second) << p.first;
    // A bar that has no width yet must give 0 instead of dividing by zero.
    EXPECT_EQ(QAlarmDayEditor::PosToTime(5, 0), 0);
    EXPECT_EQ(QAlarmDayEditor::TimeToPos(900, w), 5);
    EXPECT_EQ(QAlarmDayEditor::TimeToPos(86399, w), w);
    // Times past the day end clamp to the right edge, and negative ones to 0.
    EXPECT_EQ(QAlarmDayEditor::TimeToPos(90000, w), w);
    EXPECT_EQ(QAlarmDayEditor::TimeToPos(-5, w), 0);
    struct Fix {
        int t, n, out;
    };
    // With n = 0 the time goes down to its quarter, with n = 1 up to the next one, and an exact
    // quarter stays put. The day ends at 86399, not 86400: 85600 rounds up to 86400 and is cut to
    // 86399, while 86399 rounded down gives 85500.
    const Fix fixes[] = {{899, 0, 0},       {899, 1, 900},    {900, 0, 900},     {900, 1, 900},
                         {0, 1, 0},         {1000, 1, 1800},  {85600, 1, 86399}, {86399, 0, 85500},
                         {85500, 1, 85500}, {86399, 1, 86399}};
    for (const Fix& f : fixes) EXPECT_EQ(QAlarmDayEditor::FixTime(f.t, f.n), f.out) << f.t << "," << f.n;
}

// A click is a drag of no length: its one time is rounded down for the begin and up for the end.
TEST_F(DayTest, ClicksSnapToTheQuarterHourThatHoldsThem) {
    struct Click {
        int x;
        Plan plan;
    };
    // Pixel 5 is second 899, giving 0 to 900. Pixel 0 is second 0, which rounds to 0 both ways, so
    // the period is empty and nothing is stored. Pixel 479 is second 86219, giving 85500 to 86399.
    const Click clicks[] = {{5, {{0, 900}}}, {0, {}}, {479, {{85500, 86399}}}};
    // The bar leaves storing to its owner, so its own Save stands in for one here.
    QObject::connect(&day, &QAlarmDayEditor::SignalEditReady, &day, &QAlarmDayEditor::Save);
    for (const Click& c : clicks) {
        // Emptying the day first lets the hover find no period under the pointer, so each click
        // draws and does not erase.
        day.UpdateData({});
        const QPoint at(c.x, 5);
        QTest::mouseMove(display, at);
        QTest::mousePress(display, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(display, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(PlanOf(), c.plan) << c.x;
    }
}

// One drag and its outcome. checkOnly is handed to SaveData, result is what SaveData returns,
// after is the plan read back, and tips counts the hints the bar asks to show.
struct DragCase {
    const char* what;
    Plan before;
    int fromQ, toQ;
    bool checkOnly;
    bool result;
    Plan after;
    int tips;
};

// Six separate periods, the most a day can hold. They lie an hour apart and end at 18900, so a
// drag at quarter 40 (36000) touches none of them and would need a seventh.
const Plan kSix = {{0, 900}, {3600, 4500}, {7200, 8100}, {10800, 11700}, {14400, 15300}, {18000, 18900}};

TEST_F(DayTest, ADragIsAppliedByItsOwner) {
    // Both end quarters belong to the drag. Quarters 8 to 12 cover 7200 to 11700, which touches
    // the end of the first period and overlaps the second, so the three become 3600 to 14400.
    // Erasing 40 to 43 takes out 36000 to 39600.
    const DragCase cases[] = {
        {"merges what it touches", {{3600, 7200}, {10800, 14400}}, 8, 12, false, true, {{3600, 14400}}, 0},
        {"ends where a period begins", {{3600, 7200}}, 2, 3, false, true, {{1800, 7200}}, 0},
        {"erase splits", {{0, 86399}}, 40, 43, false, true, {{0, 36000}, {39600, 86399}}, 0},
        {"erase a click", {{0, 3600}}, 1, 1, false, true, {{0, 900}, {1800, 3600}}, 0},
        {"a seventh period is refused", kSix, 40, 41, false, false, kSix, 1},
        {"check only changes nothing", {{0, 900}}, 40, 41, true, true, {{0, 900}}, 0},
    };
    QSignalSpy tips(&day, &QAlarmDayEditor::SignalInternalShowTip);
    // The owner applies the drag when the bar reports it ready.
    bool checkOnly = false;
    // Counts the ready signals as well as keeping the result, since a result left over from the
    // case before would otherwise look like a fresh one.
    int applied = 0;
    bool result = false;
    QObject::connect(&day, &QAlarmDayEditor::SignalEditReady, [&](QAlarmDayEditor* editor) {
        ++applied;
        // checkOnly is read by reference at the time of the signal, so one connection serves all
        // the cases.
        result = editor->SaveData(checkOnly);
    });
    for (const DragCase& c : cases) {
        // Loading the plan first also decides the mode: a drag that starts inside one of these
        // periods erases, one that starts outside draws.
        day.UpdateData(c.before);
        checkOnly = c.checkOnly;
        applied = 0;
        // The spy gathers signals across cases, so it is emptied to count the tips of this drag
        // alone.
        tips.clear();
        Drag(display, c.fromQ, c.toQ);
        EXPECT_EQ(applied, 1) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(PlanOf(), c.after) << c.what;
        EXPECT_EQ(tips.size(), c.tips) << c.what;
    }
    // Cutting the middle of one of six periods would make seven.
    const Plan six = {{0, 900}, {3600, 4500}, {7200, 8100}, {10800, 11700}, {14400, 15300}, {36000, 43200}};
    // The limit also holds for erasing, where the number of periods can grow.
    day.UpdateData(six);
    checkOnly = false;
    tips.clear();
    // Quarter 42 is 37800 to 38700, strictly inside 36000 to 43200, so both remainders would stay
    // as periods.
    Drag(display, 42, 42);
    EXPECT_FALSE(result);
    EXPECT_EQ(tips.size(), 1);
    EXPECT_EQ(PlanOf(), six);
}

// The owner is told at every step, with the editor itself.
TEST_F(DayTest, ADragIsAnnouncedStepByStep) {
    // The spies only listen. With nobody calling SaveData or Save, the drag ends without a change
    // to the plan.
    QSignalSpy start(&day, &QAlarmDayEditor::SignalEditStart);
    QSignalSpy moving(&day, &QAlarmDayEditor::SignalEditing);
    QSignalSpy ready(&day, &QAlarmDayEditor::SignalEditReady);
    Drag(display, 10, 20);
    ASSERT_EQ(start.size(), 1);
    // Drag moves the mouse twice, but the hover before the press is no edit, which leaves one.
    EXPECT_EQ(moving.size(), 1);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.first().first().value<QAlarmDayEditor*>(), &day);
    EXPECT_TRUE(PlanOf().isEmpty()) << "the bar never applies a drag itself";
}

// Runs the modal period dialog of a bar, doing what act says in it.
void RunDialog(QAlarmDayEditor& day, const std::function<void(QAlarmDayDetailEditor&)>& act) {
    // Queued before the click: the timer then fires inside the dialog's own event loop, when the
    // dialog is already the active modal widget.
    QTimer::singleShot(0, [&act] {
        auto* dialog = qobject_cast<QAlarmDayDetailEditor*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no period dialog";
            return;
        }
        act(*dialog);
    });
    // Enters the modal loop. What follows a call of RunDialog therefore sees the outcome of the
    // dialog.
    day.findChild<QPushButton*>("btnDetail")->click();
}

// Gives one time field by object name, such as timeEditEnd2. Rows count from 1, and an unknown
// name gives null.
QTimeEdit* TimeRow(QAlarmDayDetailEditor& dialog, const char* name) {
    return dialog.findChild<QTimeEdit*>(name);
}

// Clicks the button like a user would, so the dialog's checks on the rows run before anything is
// stored.
void Ok(QAlarmDayDetailEditor& dialog) { dialog.GetButton(0x400)->click(); }

TEST_F(EditorTest, ThePeriodDialogMergesRowsAndCopiesToTheTickedDays) {
    // The whole week editor is used, as copying to other days goes beyond what a single bar can
    // show.
    QAlarmDefenceTimeEditor week;
    week.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&week));
    Plan days[7];
    week.UpdateData(days);
    auto* sunday = week.findChild<QAlarmDayEditor*>("editor0");
    // Overlapping rows merge; only Monday and Tuesday are ticked.
    RunDialog(*sunday, [](QAlarmDayDetailEditor& dialog) {
        // GetDays is a mask with Sunday as bit 0. The dialog was opened from Sunday, so that day
        // starts out ticked.
        EXPECT_EQ(dialog.GetDays(), 1);
        EXPECT_EQ(dialog.findChild<QLabel*>("label_1")->text(), "Period 1");
        // 8:00 to 10:00 and 9:00 to 12:00 overlap and become 8:00 to 12:00, in seconds 28800 to
        // 43200.
        TimeRow(dialog, "timeEditBegin1")->setTime(QTime(8, 0));
        TimeRow(dialog, "timeEditEnd1")->setTime(QTime(10, 0));
        TimeRow(dialog, "timeEditBegin2")->setTime(QTime(9, 0));
        TimeRow(dialog, "timeEditEnd2")->setTime(QTime(12, 0));
        // Sunday starts ticked, so this click unticks it: the day the dialog was opened from gets
        // no special treatment when storing.
        dialog.findChild<QCheckBox*>("chkSunday")->click();
        dialog.findChild<QCheckBox*>("chkMonday")->click();
        dialog.findChild<QCheckBox*>("chkTuesday")->click();
        // Monday is 2 and Tuesday is 4, together 6.
        EXPECT_EQ(dialog.GetDays(), 6);
        Ok(dialog);
    });
    week.GetData(days);
    EXPECT_TRUE(days[0].isEmpty());
    EXPECT_EQ(days[1], Plan({{28800, 43200}}));
    EXPECT_EQ(days[2], Plan({{28800, 43200}}));
    EXPECT_TRUE(days[3].isEmpty());
    // Touching rows merge too; Check All from three ticked days ticks all
    // seven, then the own day is unticked: mask 126.
    RunDialog(*sunday, [](QAlarmDayDetailEditor& dialog) {
        TimeRow(dialog, "timeEditBegin1")->setTime(QTime(8, 0));
        TimeRow(dialog, "timeEditEnd1")->setTime(QTime(9, 0));
        TimeRow(dialog, "timeEditBegin2")->setTime(QTime(9, 0));
        TimeRow(dialog, "timeEditEnd2")->setTime(QTime(10, 0));
        dialog.findChild<QCheckBox*>("chkMonday")->click();
        dialog.findChild<QCheckBox*>("chkTuesday")->click();
        auto* all = dialog.findChild<QCheckBox*>("chkAll");
        // Sunday, Monday and Tuesday are ticked, mask 7, so the box is neither on nor off. A click
        // from that state ticks the rest rather than clearing it.
        EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
        all->click();
        EXPECT_EQ(dialog.GetDays(), 127);
        all->click();
        EXPECT_EQ(dialog.GetDays(), 0);
        EXPECT_EQ(all->checkState(), Qt::Unchecked);
        all->click();
        dialog.findChild<QCheckBox*>("chkSunday")->click();
        EXPECT_EQ(dialog.GetDays(), 126);
        Ok(dialog);
    });
    week.GetData(days);
    EXPECT_TRUE(days[0].isEmpty());
    // The copied plan replaces what a day had: Monday and Tuesday held 28800 to 43200 from the
    // first dialog and now end at 36000.
    for (int d = 1; d < 7; ++d) EXPECT_EQ(days[d], Plan({{28800, 36000}})) << d;
    // An end before its begin refuses the whole dialog.
    RunDialog(*sunday, [](QAlarmDayDetailEditor& dialog) {
        // The fault sits in row 2, and the message counts rows from 1 as the labels do.
        TimeRow(dialog, "timeEditBegin2")->setTime(QTime(10, 0));
        TimeRow(dialog, "timeEditEnd2")->setTime(QTime(9, 0));
        dialog.findChild<QCheckBox*>("chkMonday")->click();
        Ok(dialog);
    });
    const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
    // The list was not taken before in this test, so a count of one also shows that the two
    // accepted dialogs reported nothing.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().text, "At 2 row, the end time is earlier than the start time.");
    week.GetData(days);
    EXPECT_EQ(days[1], Plan({{28800, 36000}}));
    // Six empty rows accepted for the own day: no arming period.
    auto* monday = week.findChild<QAlarmDayEditor*>("editor1");
    RunDialog(*monday, [](QAlarmDayDetailEditor& dialog) {
        // A row whose begin equals its end is no period, so this empties the row that held 8:00 to
        // 10:00.
        TimeRow(dialog, "timeEditBegin1")->setTime(QTime(0, 0));
        TimeRow(dialog, "timeEditEnd1")->setTime(QTime(0, 0));
        Ok(dialog);
    });
    week.GetData(days);
    EXPECT_TRUE(days[1].isEmpty());
    // Monday alone was ticked, so Tuesday keeps its copy.
    EXPECT_EQ(days[2], Plan({{28800, 36000}}));
}

// The period dialog that the calendar sign beside a day opens holds rows of
// time fields and day boxes, which have no use for more room: dragged larger
// from any edge or corner, in one jump or in steps, it keeps its size, its
// fields keep theirs and no empty band opens above the first row or below
// the day boxes; no grip offers a resize.
TEST_F(EditorTest, ThePeriodDialogKeepsTheSizeOfItsFormWhenDraggedLarger) {
    QAlarmDefenceTimeEditor week;
    week.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&week));
    Plan days[7];
    week.UpdateData(days);
    RunDialog(*week.findChild<QAlarmDayEditor*>("editor0"), [](QAlarmDayDetailEditor& dialog) {
        // The native window handle used below has to exist and be on screen before it can take
        // mouse input.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QSize size = dialog.size();
        QWidget* first = dialog.findChild<QLabel*>("label_1");
        QWidget* lastDay = dialog.findChild<QCheckBox*>("chkSaturday");
        // Measured in the dialog's coordinates, so a band opening above the first row shows even
        // if the label stays put inside its own parent.
        const QRect firstAt(first->mapTo(&dialog, QPoint()), first->size());
        const QRect lastDayAt(lastDay->mapTo(&dialog, QPoint()), lastDay->size());
        const int field = TimeRow(dialog, "timeEditBegin1")->width();
        // Each delta points outward, hence the negative x for the left edge. A dialog that could
        // be resized would grow.
        const struct {
            const char* name;
            QPoint at;
            QPoint delta;
        } grips[] = {
            {"bottom-right corner", {size.width() - 2, size.height() - 2}, {200, 80}},
            {"right edge", {size.width() - 1, size.height() / 2}, {200, 0}},
            {"bottom edge", {size.width() / 2, size.height() - 1}, {0, 80}},
            {"left edge", {0, size.height() / 2}, {-200, 0}},
        };
        for (const auto& grip : grips) {
            // One jump and a series of small moves are both tried, so a size that creeps up step
            // by step is noticed too.
            for (const int steps : {1, 10}) {
                const std::string name = std::string(grip.name) + (steps == 1 ? ", one jump" : ", ten steps");
                QTest::mouseMove(dialog.windowHandle(), grip.at);
                // A resizable edge would change the cursor on hover, before a button is pressed.
                EXPECT_EQ(dialog.windowHandle()->cursor().shape(), Qt::ArrowCursor) << name;
                kbqttest::DragOnWindow(dialog, grip.at, grip.delta, steps);
                EXPECT_EQ(dialog.size(), size) << name;
                EXPECT_EQ(QRect(first->mapTo(&dialog, QPoint()), first->size()), firstAt) << name;
                EXPECT_EQ(QRect(lastDay->mapTo(&dialog, QPoint()), lastDay->size()), lastDayAt) << name;
                for (int row = 1; row <= 6; ++row) {
                    for (const char* edit : {"timeEditBegin%1", "timeEditEnd%1"}) {
                        // Rows are numbered 1 to 6 in the object names, so twelve fields are
                        // compared with the width measured at the start.
                        const QString editName = QString::fromLatin1(edit).arg(row);
                        EXPECT_EQ(dialog.findChild<QTimeEdit*>(editName)->width(), field)
                            << name << ", " << editName.toStdString();
                    }
                }
            }
        }
        // The dialog has to be closed here, or the click in RunDialog would never return.
        dialog.GetButton(0x400000)->click();
    });
}

// Shows the week editor with seven empty days. Days count from 0 for Sunday, and day d has its bar
// in "editor%1" and its lock in "btn%1".
class WeekTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        week.resize(866, 437);
        week.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&week));
        Plan empty[7];
        week.UpdateData(empty);
    }
    QAlarmDayEditor* Day(int d) { return week.findChild<QAlarmDayEditor*>(QString("editor%1").arg(d)); }
    QPushButton* Lock(int d) { return week.findChild<QPushButton*>(QString("btn%1").arg(d)); }
    // Asks the day's bar directly, without going through the week's GetData.
    Plan PlanOf(int d) {
        Plan plan;
        Day(d)->GetData(plan);
        return plan;
    }
    QAlarmDefenceTimeEditor week;
};

TEST_F(WeekTest, ALockedDayShowsAndTakesTheDragOfAnotherLockedDay) {
    // Locking links days: a drag on one locked day is carried over to the others.
    Lock(1)->click();
    Lock(3)->click();
    QWidget* monday = Display(Day(1));
    QWidget* wednesday = Display(Day(3));
    Hover(monday, 40);
    // Drag cannot be used here, since the picture has to be taken while the button is still down.
    QTest::mousePress(monday, Qt::LeftButton, Qt::NoModifier, At(monday, 40));
    QTest::mouseMove(monday, At(monday, 44));
    // Wednesday draws Monday's span while the mouse moves.
    const QImage shown = wednesday->grab().toImage();
    // Midway between the middles of quarters 41 and 42, well inside the drawn span of 40 to 44, so
    // its edges cannot affect the colour.
    const int inside = (X(wednesday, 41) + X(wednesday, 42)) / 2;
    EXPECT_EQ(shown.pixelColor(inside, wednesday->height() / 2), QColor("#3AAA24"));
    // Drawn is not stored: the plan stays empty until the release.
    EXPECT_TRUE(PlanOf(3).isEmpty());
    QTest::mouseRelease(monday, Qt::LeftButton, Qt::NoModifier, At(monday, 44));
    // From 40 * 900 = 36000 to 45 * 900 = 40500, as the last quarter counts in full.
    const Plan morning = {{36000, 40500}};
    EXPECT_EQ(PlanOf(1), morning);
    EXPECT_EQ(PlanOf(3), morning);
    for (int d : {0, 2, 4, 5, 6}) EXPECT_TRUE(PlanOf(d).isEmpty()) << d;
    // An unlocked day takes its own drag alone.
    Drag(Display(Day(2)), 8, 9);
    EXPECT_EQ(PlanOf(2), Plan({{7200, 9000}}));
    EXPECT_EQ(PlanOf(1), morning);
    EXPECT_EQ(PlanOf(3), morning);
    // Erasing inside Monday's period erases on Wednesday, and leaves a
    // locked day without a period there alone.
    Lock(2)->click();
    // Quarter 41 is 36900 to 37800, which is cut out of 36000 to 40500 and leaves two periods.
    Drag(monday, 41, 41);
    const Plan cut = {{36000, 36900}, {37800, 40500}};
    EXPECT_EQ(PlanOf(1), cut);
    EXPECT_EQ(PlanOf(3), cut);
    EXPECT_EQ(PlanOf(2), Plan({{7200, 9000}}));
}

// Monday has room for the drag and Friday, already full, has not. Storing it on Monday alone would
// make linked days differ, so neither changes.
TEST_F(WeekTest, ALinkedDragChangesAllLockedDaysOrNoneWithOneTip) {
    Day(5)->UpdateData(kSix);
    Lock(1)->click();
    Lock(5)->click();
    // QSignalSpy is a QObject and cannot be copied, so the list holds shared pointers that also
    // delete the spies.
    QList<QSharedPointer<QSignalSpy>> tips;
    for (int d = 0; d < 7; ++d)
        tips << QSharedPointer<QSignalSpy>(new QSignalSpy(Day(d), &QAlarmDayEditor::SignalInternalShowTip));
    Drag(Display(Day(1)), 40, 41);
    EXPECT_TRUE(PlanOf(1).isEmpty());
    EXPECT_EQ(PlanOf(5), kSix);
    int shown = 0;
    // Summed over the seven bars, because it does not matter which of them shows the tip, just
    // that a single one does.
    for (const auto& spy : tips) shown += spy->size();
    EXPECT_EQ(shown, 1);
}

TEST_F(WeekTest, TheAllLockFollowsTheDayLocks) {
    auto* all = week.findChild<QPushButton*>("btnAll");
    EXPECT_EQ(all->property("ImgLock").toBool(), true);
    all->click();
    for (int d = 0; d < 7; ++d) EXPECT_TRUE(Lock(d)->isChecked()) << d;
    // Releasing one lock must uncheck the common one, and setting it again must check it without a
    // click on it.
    Lock(2)->click();
    EXPECT_FALSE(all->isChecked());
    Lock(2)->click();
    EXPECT_TRUE(all->isChecked());
}

TEST_F(WeekTest, APlanComesBackAsItWasGiven) {
    // The period 100 to 200 lies on no quarter hour and must come back unchanged: snapping belongs
    // to the mouse, not to loading.
    Plan given[7] = {{}, {{0, 900}}, {{3600, 7200}, {10800, 14400}}, kSix, {{0, 86399}}, {{100, 200}}, {}};
    week.UpdateData(given);
    // Days 0 and 6 start with leftovers, so GetData has to overwrite days that are empty in the
    // plan.
    Plan back[7] = {{{1, 2}}, {}, {}, {}, {}, {}, {{5, 6}}};
    EXPECT_EQ(week.GetData(back), 0);
    for (int d = 0; d < 7; ++d) EXPECT_EQ(back[d], given[d]) << d;
    // A null array is refused with -1. Loading from null is ignored and keeps the plan, as the
    // read below shows.
    EXPECT_EQ(week.GetData(nullptr), -1);
    week.UpdateData(nullptr);
    week.GetData(back);
    EXPECT_EQ(back[3], kSix);
}

TEST_F(WeekTest, TheHourScaleSpansTheFirstBarAndShowsOnlyWhenWideEnough) {
    auto* scale = week.findChild<QAlarmDayItem*>();
    ASSERT_NE(scale, nullptr);
    QWidget* sunday = Display(Day(0));
    const QPoint left = sunday->mapTo(&week, QPoint(0, 0));
    // The scale reaches ten pixels past the bar on either side.
    EXPECT_EQ(scale->width(), sunday->width() + 20);
    EXPECT_EQ(scale->x(), left.x() - 10);
    // The scale's last pixel row is two above the bar's first, which leaves one free row between
    // them.
    EXPECT_EQ(scale->y() + scale->height() - 1, left.y() - 2);
    // Takes the top left pixel as background and reports whether any other pixel differs, so it
    // detects drawing without depending on fonts or colours.
    const auto painted = [](QAlarmDayItem& item) {
        const QImage image = item.grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != background) return true;
        return false;
    };
    QAlarmDayItem item;
    // The limit is exclusive: at 220 pixels nothing is drawn, and one pixel more brings the scale
    // out.
    item.resize(220, 23);
    EXPECT_FALSE(painted(item));
    item.resize(221, 23);
    EXPECT_TRUE(painted(item));
}

}  // namespace
}  // namespace AlertwrightTesting
