// The weekly defence-time editor driven by mouse strokes on its day bars:
// half-hour ranges, linked days, erasing, the six-section refusal, the bar's
// last pixel column, the bar's pixel and second scale, the cursors and the
// day dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QImageReader>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "AlarmPageFixture.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"
#include "DeviceConfig/Schedule/QRecPlanControl_DefendTime.h"
#include "DeviceConfig/Schedule/QTimeSectionConfig_DefendTime.h"
#include "Groundwork/PixmapButtonEx.h"
#include "KBGui/Testing.h"

using DCM::QRecPlanConfig_DefendTime;
using DCM::QRecPlanControl_DefendTime;

namespace {

// Synthetic mouse events drive a live QRecPlanConfig_DefendTime window, and the outcome is read
// back as text. A test fills the week through Clear or SetDay, lets At turn a time of day into a
// point on a bar, sends events with Stroke, Move or QTest, and compares the string from Day, which
// fetches the week and has Sections write it out. Times are seconds since midnight, made by S. A
// hover over a bar sets the editor to draw or to erase, so it has to come before the press. Days
// count from Sunday as 0, and that number indexes both kDays and the week.
constexpr int kMon = 1, kTue = 2, kWed = 3, kThu = 4;
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

int S(int h, int m, int s = 0) { return h * 3600 + m * 60 + s; }

// A slot whose typeMask is 0 counts as unused and is skipped, so a day without sections gives an
// empty string.
QString Sections(const QRecPlanConfig_DefendTime::Day& day) {
    QStringList parts;
    for (const auto& s : day) {
        if (s.typeMask != 0) parts << RigwrightTest::SectionText(s, false);
    }
    return parts.join(' ');
}

// Splits seconds since midnight into clock fields: 30600 gives 30600 / 3600 = 8 hours, 30600 / 60
// % 60 = 30 minutes and 30600 % 60 = 0 seconds.
Quelt::Cfg_Time_Section Defence(int begin, int end) {
    return Quelt::Cfg_Time_Section{4,          begin / 3600,  begin / 60 % 60, begin % 60,
                                   end / 3600, end / 60 % 60, end % 60};
}

// Delivers the move at once and carries the buttons in held. QTest::mouseMove has no parameter for
// held buttons, so it could not state that a drag is under way.
void Move(QWidget* bar, QPoint at, Qt::MouseButtons held) {
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
}

class DefenceEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // At works from each bar's current width, so the window is sized, shown and its events run
        // before a test asks for a point.
        editor.resize(702, 374);
        editor.show();
        QApplication::processEvents();
        Clear();
    }
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }

    // Looks the bar up by object name, btnPlanMon for day 1. The callers use the result unchecked,
    // so day must lie in 0 to 6.
    QRecPlanControl_DefendTime* Bar(int day) {
        return editor.findChild<QRecPlanControl_DefendTime*>(QStringLiteral("btnPlan") + kDays[day]);
    }
    PixmapButtonEx* Check(int day) {
        return editor.findChild<PixmapButtonEx*>(QStringLiteral("btn") + kDays[day]);
    }
    // Five pixels above the bottom edge lies within the area that takes presses; on the 30-pixel
    // bar tested below, the bottom row does not.
    QPoint At(int day, int second) {
        QRecPlanControl_DefendTime* bar = Bar(day);
        return QPoint(QRecPlanControl_DefendTime::SecondToPixel(second, bar->width()), bar->height() - 5);
    }
    // Hovers at the start, then presses, drags with the left button and
    // releases at the end, as a person would.
    void Stroke(int day, int from, int to) {
        QRecPlanControl_DefendTime* bar = Bar(day);
        // The editor picks draw or erase from the hovered second, so a stroke that starts inside a
        // section erases and one that starts in a gap draws.
        Move(bar, At(day, from), Qt::NoButton);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, At(day, from));
        Move(bar, At(day, (from + to) / 2), Qt::LeftButton);
        Move(bar, At(day, to), Qt::LeftButton);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, At(day, to));
    }
    QString Day(int day) {
        QRecPlanConfig_DefendTime::Week week;
        editor.GetRecPlanInfo(week);
        return Sections(week[day]);
    }
    void Clear() {
        // Value-initialising leaves typeMask at 0 in every slot, which is what an empty day looks
        // like.
        QRecPlanConfig_DefendTime::Week empty = {};
        editor.SetRecPlanInfo(empty);
    }
    void SetDay(int day, std::initializer_list<Quelt::Cfg_Time_Section> sections) {
        // Replaces the whole week: every day but this one ends up empty. The list must fit the
        // day's array, since std::copy writes all it is given.
        QRecPlanConfig_DefendTime::Week week = {};
        std::copy(sections.begin(), sections.end(), week[day]);
        editor.SetRecPlanInfo(week);
    }

    // Declared before editor, so it is built first and destroyed last, and the editor lives wholly
    // within its lifetime.
    RigwrightTest::DevCfgAppFolder folder;
    QRecPlanConfig_DefendTime editor;
};

TEST_F(DefenceEditorTest, StrokesDrawHalfHoursOnTheDayAndOnEveryDayCheckedWithIt) {
    QTest::mouseClick(Bar(kMon), Qt::LeftButton, Qt::NoModifier, At(kMon, S(8, 10)));
    EXPECT_EQ(Day(kMon), "08:00:00-08:30:00");
    for (int day : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(Day(day), "") << day;
    EXPECT_EQ(Bar(kMon)->GetTimeSection().size(), 1u) << "the bar shows the section";

    Clear();
    Check(kMon)->click();
    Check(kWed)->click();
    Stroke(kMon, S(8, 10), S(10, 40));
    // Both ends round outward to the half hour: 8:10 goes down to 8:00 and 10:40 goes up to 11:00.
    EXPECT_EQ(Day(kMon), "08:00:00-11:00:00");
    EXPECT_EQ(Day(kWed), "08:00:00-11:00:00");
    EXPECT_EQ(Day(kTue), "");
    // Tuesday is not checked, so its stroke stays on Tuesday although other days are linked.
    Stroke(kTue, S(8, 10), S(10, 40));
    EXPECT_EQ(Day(kTue), "08:00:00-11:00:00");
    EXPECT_EQ(Day(kThu), "");

    // A stroke that ends where a section begins joins it.
    Clear();
    Check(kMon)->click();
    Check(kWed)->click();
    SetDay(kMon, {Defence(S(10, 0), S(12, 0))});
    // The stroke rounds to 8:00-10:00 and touches the section from 10:00, so one section remains
    // instead of two.
    Stroke(kMon, S(8, 10), S(9, 40));
    EXPECT_EQ(Day(kMon), "08:00:00-12:00:00");
    EXPECT_FALSE(editor.IsDrawMode()) << "the release lies in the new section: erase next";
}

TEST_F(DefenceEditorTest, ALeftwardStrokeShowsItsWholeExtentUntilTheRelease) {
    QRecPlanControl_DefendTime* bar = Bar(kMon);
    Move(bar, At(kMon, S(10, 10)), Qt::NoButton);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, At(kMon, S(10, 10)));
    // The press at 10:10 took the slot 10:00-10:30. Dragging left moves the start to 9:00, while
    // the end of the pressed slot stays at 10:30.
    Move(bar, At(kMon, S(9, 10)), Qt::LeftButton);
    EXPECT_EQ(bar->GetDragText(), "Draw time section from 09:00:00 to 10:30:00.");
    Move(bar, At(kMon, S(8, 20)), Qt::LeftButton);
    EXPECT_EQ(bar->GetDragText(), "Draw time section from 08:00:00 to 10:30:00.");
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, At(kMon, S(8, 20)));
    // The release leaves an inverted pair, with the minimum at the day's end and the maximum at
    // its start, so no extent of the finished drag remains.
    EXPECT_EQ(bar->GetDragMin(), 86400);
    EXPECT_EQ(bar->GetDragMax(), 0);
    EXPECT_EQ(Day(kMon), "08:00:00-10:30:00");
}

TEST_F(DefenceEditorTest, AnEraseSplitsASectionAndASeventhSectionIsRefused) {
    SetDay(kMon, {Defence(S(8, 0), S(12, 0))});
    Move(Bar(kMon), At(kMon, S(10, 10)), Qt::NoButton);
    EXPECT_FALSE(editor.IsDrawMode());
    // Erasing rounds outward as drawing does: 10:10 to 10:40 removes 10:00-11:00 and leaves a
    // piece on each side.
    Stroke(kMon, S(10, 10), S(10, 40));
    EXPECT_EQ(Day(kMon), "08:00:00-10:00:00 11:00:00-12:00:00");

    struct Row {
        const char* what;
        int at;
    };
    // Each click would make a seventh section out of six. Drawing 3:00-3:30 touches neither 2:00
    // nor 4:00, so it cannot join a neighbour; erasing 8:30-9:00 would leave 8:00-8:30 and
    // 9:00-10:00.
    const Row rows[] = {{"drawing in a gap", S(3, 10)}, {"erasing inside a section", S(8, 40)}};
    for (const Row& row : rows) {
        SetDay(kMon, {Defence(S(0, 0), S(2, 0)), Defence(S(4, 0), S(6, 0)), Defence(S(8, 0), S(10, 0)),
                      Defence(S(12, 0), S(14, 0)), Defence(S(16, 0), S(18, 0)), Defence(S(20, 0), S(22, 0))});
        const QString before = Day(kMon);
        // Two answers are ready and the check asks for at least one box, so the test does not fix
        // how many boxes one click raises.
        KBGUI::Testing::QueueMessageBoxAnswers({1024, 1024});
        Move(Bar(kMon), At(kMon, row.at), Qt::NoButton);
        QTest::mouseClick(Bar(kMon), Qt::LeftButton, Qt::NoModifier, At(kMon, row.at));
        const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
        ASSERT_FALSE(boxes.isEmpty()) << row.what;
        EXPECT_EQ(boxes[0].title, "Prompt");
        EXPECT_EQ(boxes[0].text, "Section can't exceed 6!");
        EXPECT_EQ(Day(kMon), before) << row.what;
        EXPECT_EQ(Bar(kMon)->GetTimeSection().size(), 6u);
    }
}

TEST_F(DefenceEditorTest, APressInTheBarsLastColumnTakesTheDaysLastHalfHour) {
    QRecPlanControl_DefendTime* bar = Bar(kMon);
    const QPoint last(bar->width() - 1, 10);
    QSignalSpy pressed(bar, &QRecPlanControl_DefendTime::sgnOnLBtnDown);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, last);
    ASSERT_EQ(pressed.size(), 1);
    // The second 86400 opens no slot of its own: it falls to the slot from 23:30, whose end is
    // stored as 23:59:59.
    EXPECT_EQ(pressed[0][1].toInt(), 86400) << "the bar reports the day's end";
    EXPECT_EQ(Day(kMon), "23:30:00-23:59:59");

    Clear();
    Move(bar, last, Qt::NoButton);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, last);
    // Dragging 40 pixels past the right edge must not carry the section beyond the day.
    Move(bar, last + QPoint(40, 0), Qt::LeftButton);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, last + QPoint(40, 0));
    EXPECT_EQ(Day(kMon), "23:30:00-23:59:59");
}

TEST_F(DefenceEditorTest, TheBarTurnsPixelsIntoSecondsAndBackAt580PixelsWide) {
    QRecPlanControl_DefendTime bar;
    bar.resize(580, 30);
    bar.SetDay(3);
    // 576 pixels cover the 86400 seconds, so one pixel stands for 150 seconds.
    const double scale = (580 - 4) / 86400.0;  // pixels per second
    QSignalSpy pressed(&bar, &QRecPlanControl_DefendTime::sgnOnLBtnDown);
    QSignalSpy moved(&bar, &QRecPlanControl_DefendTime::sgnOnMouseMove);
    QSignalSpy released(&bar, &QRecPlanControl_DefendTime::sgnOnLBtnUp);
    struct Row {
        QPoint at;
        int second;  // -1: the press is ignored
    };
    // Second 0 lies at x 3: 291 gives (291 - 3) * 150 = 43200, 300 gives 297 * 150 = 44550, and
    // 579 gives 576 * 150 = 86400. Presses at x 2, at x 580 and in the bottom row, y 29, raise no
    // signal.
    const Row rows[] = {{{291, 10}, 43200}, {{579, 10}, 86400}, {{3, 10}, 0},   {{2, 10}, -1},
                        {{300, 29}, -1},    {{300, 28}, 44550}, {{580, 10}, -1}};
    for (const Row& row : rows) {
        pressed.clear();
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, row.at);
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, row.at);
        if (row.second < 0) {
            EXPECT_TRUE(pressed.isEmpty()) << row.at.x() << "," << row.at.y();
            continue;
        }
        ASSERT_EQ(pressed.size(), 1) << row.at.x();
        EXPECT_EQ(pressed[0][0].toInt(), 3);
        EXPECT_EQ(pressed[0][1].toInt(), row.second) << row.at.x();
    }
    for (int x = 3; x <= 579; ++x) {
        pressed.clear();
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
        ASSERT_EQ(pressed.size(), 1);
        // The expected value uses the same division in doubles and the same truncation, so a
        // quotient just under a whole number is cut alike on both sides.
        EXPECT_EQ(pressed[0][1].toInt(), static_cast<int>((x - 3) / scale)) << x;
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
    }
    // 900 seconds are 6 whole pixels, so adding 0.5 before the cut keeps a tiny error in the
    // product from losing a pixel.
    for (int second = 0; second <= 86400; second += 900) {
        EXPECT_EQ(QRecPlanControl_DefendTime::SecondToPixel(second, 580),
                  static_cast<int>(3 + second * scale + 0.5))
            << second;
    }
    // One hour is 3600 / 150 = 24 pixels, after the 3 pixels that precede second 0.
    EXPECT_EQ(QRecPlanControl_DefendTime::SecondToPixel(S(1, 0), 580), 27);
    EXPECT_EQ(QRecPlanControl_DefendTime::SecondToPixel(S(2, 0), 580) - 27, 24);

    // Moves and releases past the ends report the day's ends; only the left
    // button alone counts as held.
    moved.clear();
    Move(&bar, QPoint(700, 5), Qt::LeftButton);
    Move(&bar, QPoint(-20, 5), Qt::LeftButton);
    Move(&bar, QPoint(100, 5), Qt::RightButton);
    Move(&bar, QPoint(100, 5), Qt::LeftButton | Qt::RightButton);
    ASSERT_EQ(moved.size(), 4);
    EXPECT_EQ(moved[0][1].toInt(), 86400);
    EXPECT_TRUE(moved[0][2].toBool());
    EXPECT_EQ(moved[1][1].toInt(), 0);
    EXPECT_FALSE(moved[2][2].toBool());
    EXPECT_FALSE(moved[3][2].toBool());
    released.clear();
    // No press precedes this release, yet it is reported, with x 700 limited to the day's end.
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(700, 5));
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0][1].toInt(), 86400);
}

TEST_F(DefenceEditorTest, TheCursorTellsDrawFromEraseWithTheIcoPicture) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("ico")) << "Qt's ico plug-in (libqt5gui5)";
    const QPixmap erase(QStringLiteral("./Skin/theme1/Cursor/erase.ico"));
    const QPixmap draw(QStringLiteral("./Skin/theme1/Cursor/draw.png"));
    ASSERT_FALSE(erase.isNull());
    ASSERT_FALSE(draw.isNull());
    EXPECT_EQ(erase.size(), QSize(32, 32));

    SetDay(kMon, {Defence(S(8, 0), S(12, 0))});
    struct Row {
        int second;
        bool draw;
    };
    // Both ends of a section count as inside it.
    for (const Row& row :
         {Row{S(7, 50), true}, Row{S(8, 0), false}, Row{S(12, 0), false}, Row{S(12, 30), true}}) {
        editor.JudgeDrawOrErase(kMon, 0, row.second);
        EXPECT_EQ(editor.IsDrawMode(), row.draw) << row.second;
    }
    Move(Bar(kMon), At(kMon, S(10, 0)), Qt::NoButton);
    // The cursor is set on the editor, not on the bar under the mouse. The pictures are compared
    // as QImage, which has an equality operator for the pixels.
    EXPECT_EQ(editor.cursor().pixmap().toImage(), erase.toImage());
    Move(Bar(kMon), At(kMon, S(14, 0)), Qt::NoButton);
    EXPECT_EQ(editor.cursor().pixmap().toImage(), draw.toImage());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Bar(kMon), &leave);
    EXPECT_EQ(editor.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DefenceEditorTest, TheAllButtonLinksEveryDay) {
    PixmapButtonEx* all = editor.findChild<PixmapButtonEx*>(QStringLiteral("btnWeek"));
    all->click();
    for (int day = 0; day < 7; ++day) EXPECT_TRUE(Check(day)->IsHighLight()) << day;
    // Unchecking a single day takes the highlight off the all button, and checking it again
    // completes the week and brings it back.
    Check(kMon)->click();
    EXPECT_FALSE(all->IsHighLight());
    Check(kMon)->click();
    EXPECT_TRUE(all->IsHighLight());
    // A stroke on any checked day changes the whole week.
    Stroke(kThu, S(6, 10), S(6, 20));
    for (int day = 0; day < 7; ++day) EXPECT_EQ(Day(day), "06:00:00-06:30:00") << day;
}

TEST_F(DefenceEditorTest, TheDayDialogsWeekShowsOnEveryDayItChanged) {
    auto* dialog = editor.findChild<DCM::QTimeSectionConfig_DefendTime*>();
    ASSERT_NE(dialog, nullptr);
    bool ran = false;
    // Set up before the button click below, because that click does its work while the dialog is
    // open. The flag ran shows that these steps took place with the dialog visible.
    RigwrightTest::WhenModal([&] {
        ran = dialog->isVisible();
        QWidget* form = dialog->GetCentralWidget();
        EXPECT_TRUE(form->findChild<QCheckBox*>("chkThu")->isChecked());
        form->findChild<QTimeEdit*>("tmBegin_1")->setTime(QTime(9, 0));
        // 17:15 is off the half-hour grid of the bars; a time typed in the dialog is kept exactly.
        form->findChild<QTimeEdit*>("tmEnd_1")->setTime(QTime(17, 15));
        form->findChild<QCheckBox*>("chkSection1")->setChecked(true);
        form->findChild<QCheckBox*>("chkMon")->click();
        form->findChild<QCheckBox*>("chkSat")->click();
        form->findChild<QPushButton*>("btnOK")->click();
    });
    editor.findChild<PixmapButtonEx*>(QStringLiteral("btnConfigThu"))->click();
    EXPECT_TRUE(ran);
    // Thursday came checked because its own button opened the dialog; Monday and Saturday (6) were
    // added by the clicks.
    for (int day : {kMon, kThu, 6}) {
        EXPECT_EQ(Day(day), "09:00:00-17:15:00") << day;
        EXPECT_EQ(Bar(day)->GetTimeSection().size(), 1u) << day;
    }
    EXPECT_EQ(Day(kTue), "");
}

}  // namespace
