// The alarm centre's page: the live view's width rule, the collapse toggle,
// and events from the event source's thread reaching the list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlertdeckFixture.h"
#include "Groundwork/Testing.h"
#include "ListProbe.h"

namespace {

using AlertdeckTest::Event;
using AlertdeckTest::WaitFor;

class MainWindowTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        AlertdeckTest::FreezeListTimers();
    }
};

TEST_F(MainWindowTest, TheLiveViewTakesTheWidthLeftFrom1280By800On) {
    struct Row {
        int width;
        int height;
        int liveView;
    };
    const Row rows[] = {{1280, 800, 640}, {1279, 1000, 660}, {1600, 900, 960}, {1600, 799, 660}};
    Alertdeck::QAlarmEventMainWnd page;
    // The rule, not the fonts' minimum widths, decides here.
    page.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    EXPECT_EQ(page.objectName(), "QAlarmEventMainWnd");
    auto* liveView = page.findChild<QWidget*>("wgtRealPlay");
    ASSERT_NE(liveView, nullptr);
    EXPECT_EQ(liveView->width(), 660);
    EXPECT_EQ(page.findChild<QWidget*>("wgtBar")->maximumWidth(), 16);
    EXPECT_EQ(page.findChild<QWidget*>("wgtAlarmStatistic")->maximumHeight(), 200);
    page.show();
    for (const Row& r : rows) {
        page.resize(r.width, r.height);
        QCoreApplication::processEvents();
        EXPECT_EQ(liveView->maximumWidth(), r.liveView) << r.width << "x" << r.height;
    }
}

TEST_F(MainWindowTest, CollapsingHidesTheLiveViewAndShowsTheListsSettingsButton) {
    Alertdeck::QAlarmEventMainWnd page;
    page.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    page.show();
    page.resize(1280, 800);
    QCoreApplication::processEvents();
    auto* toggle = page.findChild<QCheckBox*>("chkShrinkBar");
    auto* liveView = page.findChild<QWidget*>("wgtRealPlay");
    // The list's settings button (the live view has one of its own).
    auto* settings = page.findChild<QWidget*>("wgtAlarmList")->findChild<QPushButton*>("btnSetting");
    ASSERT_TRUE(toggle && liveView && settings);
    EXPECT_TRUE(settings->isHidden());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(liveView->isHidden());
    EXPECT_FALSE(settings->isHidden());
    page.resize(1600, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(liveView->maximumWidth(), 640) << "resizing while collapsed keeps the width";

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(liveView->isHidden());
    EXPECT_EQ(liveView->maximumWidth(), 960) << "the rule applies at once";
    EXPECT_TRUE(settings->isHidden());
}

// A window grows to its layout's least size and does not shrink back: the
// page, as tight as its least width allows, keeps its width when the live
// view folds away and comes back.
TEST_F(MainWindowTest, FoldingAndUnfoldingTheLiveViewKeepsThePagesWidth) {
    Alertdeck::QAlarmEventMainWnd page;
    page.show();
    QCoreApplication::processEvents();
    const int least = page.minimumSizeHint().width();
    page.resize(least, 800);
    QCoreApplication::processEvents();
    ASSERT_EQ(page.width(), least);
    auto* toggle = page.findChild<QCheckBox*>("chkShrinkBar");
    auto* liveView = page.findChild<QWidget*>("wgtRealPlay");
    ASSERT_TRUE(toggle && liveView);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(liveView->isHidden());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(liveView->isHidden());
    EXPECT_EQ(page.width(), least);
    EXPECT_EQ(page.minimumSizeHint().width(), least);
}

// The toggle has no text: its tip says what a click does, and its indicator
// (the skin's arrow) differs between the two states.
TEST_F(MainWindowTest, TheCollapseTogglesTipAndArrowFollowItsState) {
    Alertdeck::QAlarmEventMainWnd page;
    page.show();
    QCoreApplication::processEvents();
    auto* toggle = page.findChild<QCheckBox*>("chkShrinkBar");
    ASSERT_NE(toggle, nullptr);
    const auto indicator = [toggle] {
        QStyleOptionButton option;
        option.initFrom(toggle);
        const QRect rect = toggle->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, toggle);
        return toggle->grab(rect).toImage();
    };
    EXPECT_EQ(toggle->toolTip(), "Hide the live view");
    const QImage unfolded = indicator();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->toolTip(), "Show the live view");
    const QImage folded = indicator();
    EXPECT_EQ(unfolded.size(), QSize(12, 36)) << "the skin's arrow";
    EXPECT_NE(unfolded, folded);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->toolTip(), "Hide the live view");
    EXPECT_EQ(indicator(), unfolded);
}

TEST_F(MainWindowTest, EventsOfTheSourceThreadReachTheListOfTheFirstPage) {
    Alertdeck::ListPeriods().pagingMs = 20;
    Alertdeck::QAlarmEventMainWnd page;
    auto* list = page.findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
    ASSERT_NE(list, nullptr);
    auto* view = list->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Groundwork::Testing::InjectAlarmEvent(Event(1, 3, 0, now), false, true);
    Groundwork::Testing::InjectAlarmEvent(Event(302, 3, 1, now + 1, "human"), false, true);
    ASSERT_TRUE(WaitFor([&] { return view->GetGraphicsItems().size() == 2; }));
    const AlarmEventHandleInfo top =
        view->GetVariantItem(view->GetGraphicsItems().first()).value<AlarmEventHandleInfo>();
    EXPECT_EQ(top.event.typeInfo.alarmType, 302);
    EXPECT_GT(top.event.eventId, 0);
}

}  // namespace
