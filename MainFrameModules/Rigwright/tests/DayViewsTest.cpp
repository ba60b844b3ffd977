// The two day widgets no page creates: the read-only day view of a device
// day and the record-plan day bar with its type rows.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "DevCfgTestSupport.h"
#include "DeviceConfig/Schedule/QRecPlanControl_DevCfg.h"
#include "DeviceConfig/Schedule/QTimeSectionWidget.h"

using DCM::QRecPlanControl_DevCfg;
using DCM::QTimeSectionWidget;

namespace {

// The cast is required: brace initialisation does not allow an int variable to narrow to uint8_t.
Quelt::DevTimeSect Sect(int enable, int bh, int bm, int bs, int eh, int em, int es) {
    return Quelt::DevTimeSect{static_cast<uint8_t>(enable), bh, bm, bs, eh, em, es};
}

TEST(DayViewTest, EnabledSectionsThatEndAfterTheyBeginBecomeRectanglesOfTheBar) {
    // 480 pixels for 24 hours is 20 pixels an hour, counted from x = 10. So 08:00 lies at 10 + 160
    // = 170, and the four hours to 12:00 are 80 wide.
    const QRectF bar(10, 0, 480, 10);
    struct Row {
        const char* what;
        Quelt::DevTimeSect sect;
        QVector<QRectF> rects;
    };
    const Row rows[] = {
        {"whole day", Sect(1, 0, 0, 0, 24, 0, 0), {QRectF(10, 0, 480, 10)}},
        {"to 23:59:59", Sect(1, 0, 0, 0, 23, 59, 59), {QRectF(10, 0, 480.0 * 86399 / 86400, 10)}},
        {"08:00 to 12:00", Sect(1, 8, 0, 0, 12, 0, 0), {QRectF(170, 0, 80, 10)}},
        {"begin equals end", Sect(1, 8, 0, 0, 8, 0, 0), {}},
        {"begin after end", Sect(1, 9, 0, 0, 8, 0, 0), {}},
        {"disabled", Sect(0, 8, 0, 0, 12, 0, 0), {}},
    };
    for (const Row& row : rows) {
        QTimeSectionWidget view;
        Quelt::DevTimeSect day[1] = {row.sect};
        view.SetTimeSect(day, 1);
        QVector<QRectF> rects;
        view.GetPaintRects(bar, rects);
        // Stops here on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(rects.size(), row.rects.size()) << row.what;
        for (int i = 0; i < rects.size(); ++i) {
            EXPECT_DOUBLE_EQ(rects[i].x(), row.rects[i].x()) << row.what;
            EXPECT_DOUBLE_EQ(rects[i].width(), row.rects[i].width()) << row.what;
            EXPECT_DOUBLE_EQ(rects[i].height(), 10) << row.what;
        }
    }

    // Overlapping sections each give a rectangle, in order, after what the
    // vector held.
    QTimeSectionWidget view;
    Quelt::DevTimeSect day[2] = {Sect(1, 8, 0, 0, 12, 0, 0), Sect(1, 10, 0, 0, 14, 0, 0)};
    view.SetTimeSect(day, 2);
    // Starts with one rectangle to show that the call appends: 1 + 2 = 3. The sections are not
    // merged; the second begins at 10:00, which is 10 + 200 = 210.
    QVector<QRectF> rects = {QRectF(1, 1, 1, 1)};
    view.GetPaintRects(bar, rects);
    ASSERT_EQ(rects.size(), 3);
    EXPECT_DOUBLE_EQ(rects[2].x(), 210);
}

TEST(DayViewTest, TheDayHoldsSixSectionsAndStartsWithTheWholeDayOff) {
    QTimeSectionWidget view;
    Quelt::DevTimeSect out[6];
    view.GetTimeSect(out, 6);
    EXPECT_EQ(out[0].enable, 0);
    EXPECT_EQ(out[0].endHour, 23);
    EXPECT_EQ(out[0].endSecond, 59);

    // A count of 0 empties the day, the first section's end included.
    view.SetTimeSect(out, 0);
    view.GetTimeSect(out, 6);
    EXPECT_EQ(out[0].endHour, 0);

    // More than six: the first six are kept.
    Quelt::DevTimeSect many[8];
    // Section i begins at hour i, so beginHour tells which of the eight were kept.
    for (int i = 0; i < 8; ++i) many[i] = Sect(1, i, 0, 0, i + 1, 0, 0);
    view.SetTimeSect(many, 8);
    Quelt::DevTimeSect back[8];
    // Filled with nines beforehand so that an entry left untouched can be told from one that was
    // zeroed.
    for (auto& b : back) b = Sect(1, 9, 9, 9, 9, 9, 9);
    view.GetTimeSect(back, 8);
    EXPECT_EQ(back[5].beginHour, 5);
    EXPECT_EQ(back[6].enable, 0) << "asked past six: zeroed";
    EXPECT_EQ(back[6].beginHour, 0);
    QVector<QRectF> rects;
    view.GetPaintRects(QRectF(0, 0, 240, 10), rects);
    EXPECT_EQ(rects.size(), 6);
}

TEST(DayViewTest, ThePaintedBarIsGreyWithTheSectionsGreen) {
    QTimeSectionWidget view;
    view.resize(500, 40);
    // Noon falls near the middle of the 500 pixels, so x = 100 is well inside the uncovered
    // morning and x = 400 inside the enabled afternoon.
    Quelt::DevTimeSect day[1] = {Sect(1, 12, 0, 0, 24, 0, 0)};
    view.SetTimeSect(day, 1);
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 5), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(400, 5), QColor(0, 255, 0));
}

// Fixture for the bar at a fixed size on which all the pixel positions below depend. The day runs
// over 576 pixels from x = 3, which is 24 pixels an hour or 150 seconds a pixel. Without scale and
// smart row, four rows of 25 pixels fill y 0 to 99. The day number 5 is what the signals carry as
// their first argument.
class RecordBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar.resize(580, 101);
        bar.SetDay(5);
    }
    void Press(QPoint at) { QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, at); }
    void Release(QPoint at) { QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, at); }

    RigwrightTest::DevCfgAppFolder folder;
    QRecPlanControl_DevCfg bar;
};

TEST_F(RecordBarTest, APressSelectsTheTypeRowDrawnUnderIt) {
    struct Row {
        bool scale;
        bool smart;
        QPoint at;
        int row;  // -1: the press is ignored
    };
    // Without the scale, y 30 is in row 30 / 25 = 1, and with the smart row five rows of 20 put y
    // 85 in row 4. The scale leaves about 80 pixels below it: four rows of about 20, so y 41 is
    // row 1, or five of about 16, so y 37 is row 1. x = 2 lies left of the day and is ignored.
    const Row rows[] = {
        {false, false, {291, 0}, 0},
        {false, false, {291, 30}, 1},
        {false, false, {291, 99}, 3},
        {false, false, {291, 100}, -1},
        {false, false, {2, 30}, -1},
        {false, true, {291, 85}, 4},
        // With the scale the rows start below its 21 pixels.
        {true, false, {291, 10}, -1},
        {true, false, {291, 21}, 0},
        {true, false, {291, 41}, 1},
        {true, false, {291, 99}, 3},
        {true, true, {291, 37}, 1},
    };
    QSignalSpy pressed(&bar, &QRecPlanControl_DevCfg::sgnOnLBtnDown);
    for (const Row& row : rows) {
        bar.ShowTimeScale(row.scale);
        bar.SetSmartVisible(row.smart);
        // The spy gathers signals across the loop, so it is emptied before each press.
        pressed.clear();
        Press(row.at);
        Release(row.at);
        SCOPED_TRACE(::testing::Message() << row.scale << row.smart << " y " << row.at.y());
        if (row.row < 0) {
            EXPECT_TRUE(pressed.isEmpty());
            continue;
        }
        ASSERT_EQ(pressed.size(), 1);
        EXPECT_EQ(pressed[0][0].toInt(), 5);
        EXPECT_EQ(pressed[0][1].toInt(), row.row);
        // x = 291 is 288 pixels into the day, half of 576, hence 12:00 or 43200 seconds.
        EXPECT_EQ(pressed[0][2].toInt(), 43200);
    }
}

TEST_F(RecordBarTest, ReleasesAndMovesReportThePressedRowAndTheSecondWithinTheDay) {
    QSignalSpy released(&bar, &QRecPlanControl_DevCfg::sgnOnLBtnUp);
    QSignalSpy moved(&bar, &QRecPlanControl_DevCfg::sgnOnMouseMove);
    QSignalSpy left(&bar, &QRecPlanControl_DevCfg::sgnOnMouseLeave);
    Press({100, 60});  // row 2
    Release({900, 60});
    Press({2, 10});  // ignored: the release still names row 2
    Release({-30, 10});
    ASSERT_EQ(released.size(), 2);
    EXPECT_EQ(released[0][1].toInt(), 2);
    // The pointer may leave the bar during a drag; the second is held within the day, so x = 900
    // gives 86400 and x = -30 gives 0.
    EXPECT_EQ(released[0][2].toInt(), 86400);
    EXPECT_EQ(released[1][1].toInt(), 2);
    EXPECT_EQ(released[1][2].toInt(), 0);

    // The two events differ only in the held buttons, the fourth argument, which the signal passes
    // on as its last value. A move has no button of its own, so the third is NoButton in both.
    QMouseEvent held(QEvent::MouseMove, QPoint(291, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent free(QEvent::MouseMove, QPoint(291, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &held);
    QApplication::sendEvent(&bar, &free);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0][1].toInt(), 2) << "the row of the press, not the one under the pointer";
    EXPECT_TRUE(moved[0][3].toBool());
    EXPECT_FALSE(moved[1][3].toBool());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0][0].toInt(), 5);
}

TEST_F(RecordBarTest, TheDragTipGrowsWithTheStroke) {
    Press({200, 30});
    bar.SetDrawOrEraseTimeSection(true, 8 * 3600, 8 * 3600 + 1800);
    EXPECT_EQ(bar.GetDragText(), "Draw time section from 08:00:00 to 08:30:00.");
    // The second call reaches further back but ends at 08:00, and the tip still ends at 08:30: it
    // spans the earliest begin and the latest end since the press.
    bar.SetDrawOrEraseTimeSection(true, 7 * 3600 + 1800, 8 * 3600);
    EXPECT_EQ(bar.GetDragText(), "Draw time section from 07:30:00 to 08:30:00.");
    // The release ends the stroke, so the next tip starts afresh at 09:00 instead of reaching back
    // to 07:30. The first argument chooses between Draw and Erase.
    Release({200, 30});
    bar.SetDrawOrEraseTimeSection(false, 9 * 3600, 9 * 3600 + 1800);
    EXPECT_EQ(bar.GetDragText(), "Erase time section from 09:00:00 to 09:30:00.");
}

TEST_F(RecordBarTest, SectionsArePaintedInTheirTypesRowAndColour) {
    // Each entry is a row, a begin and an end in seconds: row 2 from 06:00 to 12:00 and row 0 for
    // the first hour. They are given out of row order.
    bar.SetTimeSection({{2, 6 * 3600, 12 * 3600}, {0, 0, 3600}});
    const QImage image = bar.grab().toImage();
    // The expected colours are read from the skin's own images, so they follow the skin and are
    // not fixed here.
    const QColor red = QImage("./Skin/theme1/common/color_red.png").pixelColor(0, 0);
    const QColor yellow = QImage("./Skin/theme1/common/color_yellow.png").pixelColor(0, 0);
    // 09:00 is at 3 + 216 = 219, the middle of the 06:00 to 12:00 section. The samples are taken 5
    // pixels further on, at 12.5 minutes past nine.
    const int x9 = 3 + 9 * 576 / 24;
    EXPECT_EQ(image.pixelColor(x9 + 5, 60), red) << "row 2 spans y 50 to 75";
    EXPECT_EQ(image.pixelColor(x9 + 5, 35), QColor(93, 100, 109)) << "row 1 is empty there";
    // x = 1 is in the 3 pixels left of the day, where the marker shows even though no section was
    // set for row 1.
    EXPECT_EQ(image.pixelColor(1, 35), yellow) << "row 1's marker";
}

}  // namespace
