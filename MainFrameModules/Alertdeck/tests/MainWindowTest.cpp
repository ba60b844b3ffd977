// The alarm centre's page: the live view's width rule, the collapse toggle,
// the edge of a dialog over the page, and events from the event source's
// thread reaching the list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVector>

#include <algorithm>
#include <cmath>

#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlertdeckFixture.h"
#include "Groundwork/Testing.h"
#include "ListProbe.h"
#include "kbqttest/Contrast.h"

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

const char* const kSkins[] = {"White", "DustyBlue"};

// Which way the sign in image points: 1 right, -1 left, 0 when it is no
// arrow. The sign is the ink that differs from the face, the commonest colour
// inside the outer ring of pixels (where the face's corners round off); an
// arrow is even about its middle row and its middle rows reach further its
// way than its ends (a tick is neither; an empty indicator has no ink).
int ArrowDirection(const QImage& full) {
    const QImage image = full.copy(full.rect().adjusted(1, 1, -1, -1));
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb face = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(face)) face = it.key();
    const QColor ground(face);
    QVector<double> rowMiddle(image.height(), -1.0);
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        double sum = 0;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                                 std::abs(c.blue() - ground.blue());
            if (distance < 60) continue;
            sum += x;
            ++count;
        }
        if (!count) continue;
        rowMiddle[y] = sum / count;
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom - top < 4) return 0;
    for (int y = top; y <= bottom; ++y) {
        const double mirror = rowMiddle[top + bottom - y];
        if ((rowMiddle[y] < 0) != (mirror < 0) || std::abs(rowMiddle[y] - mirror) > 1.0) return 0;
    }
    const int third = (bottom - top + 1) / 3;
    double ends = 0;
    double middle = 0;
    int nEnds = 0;
    int nMiddle = 0;
    for (int y = top; y <= bottom; ++y) {
        if (rowMiddle[y] < 0) continue;
        if (y < top + third || y > bottom - third) {
            ends += rowMiddle[y];
            ++nEnds;
        } else {
            middle += rowMiddle[y];
            ++nMiddle;
        }
    }
    if (!nEnds || !nMiddle) return 0;
    const double lean = middle / nMiddle - ends / nEnds;
    return lean >= 1.5 ? 1 : lean <= -1.5 ? -1 : 0;
}

// The toggle has no text: its tip says what a click does, and its indicator
// is the skin's arrow, in each skin, pointing the way the live view goes:
// left to fold it away, right to bring it back.
TEST_F(MainWindowTest, TheCollapseTogglesTipAndArrowFollowItsState) {
    for (const char* skin : kSkins) {
        KBGUI::SetSkinVersion(skin);
        Alertdeck::QAlarmEventMainWnd page;
        page.show();
        QCoreApplication::processEvents();
        auto* toggle = page.findChild<QCheckBox*>("chkShrinkBar");
        ASSERT_NE(toggle, nullptr) << skin;
        const auto indicator = [toggle] {
            QStyleOptionButton option;
            option.initFrom(toggle);
            const QRect rect = toggle->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, toggle);
            return toggle->grab(rect).toImage();
        };
        EXPECT_EQ(toggle->toolTip(), "Hide the live view") << skin;
        const QImage unfolded = indicator();
        EXPECT_EQ(unfolded.size(), QSize(12, 36)) << skin << ": the skin's arrow";
        EXPECT_EQ(ArrowDirection(unfolded), -1) << skin;
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(toggle->toolTip(), "Show the live view") << skin;
        const QImage folded = indicator();
        EXPECT_EQ(folded.size(), QSize(12, 36)) << skin << ": the skin's arrow";
        EXPECT_EQ(ArrowDirection(folded), 1) << skin;
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(toggle->toolTip(), "Hide the live view") << skin;
        EXPECT_EQ(indicator(), unfolded) << skin;
    }
}

using kbqttest::ContrastRatio;

// A dialog over the page has no frame of the window manager's: its drawn
// edge, on each side, stands out from the page's ground by the 3:1 that the
// parts of a control need, in each skin.
TEST_F(MainWindowTest, ADialogsEdgeStandsOutFromThePageBehindItInBothSkins) {
    for (const char* skin : kSkins) {
        KBGUI::SetSkinVersion(skin);
        Alertdeck::QAlarmEventMainWnd page;
        page.resize(1280, 800);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page)) << skin;
        // The page's own ground, without what lies on it.
        QImage pageImage(page.size(), QImage::Format_ARGB32);
        page.render(&pageImage, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QColor ground = pageImage.pixelColor(page.width() / 2, page.height() / 2);
        Alertdeck::BatchHandleAlarmEventDlg dialog(&page);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << skin;
        const QImage image = dialog.grab().toImage();
        const int w = image.width();
        const int h = image.height();
        for (const QPoint& edge :
             {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)}) {
            const QColor drawn = image.pixelColor(edge);
            EXPECT_GE(ContrastRatio(drawn, ground), 3.0)
                << skin << ": the edge at " << edge.x() << "," << edge.y() << " is "
                << drawn.name().toStdString() << " on " << ground.name().toStdString();
        }
    }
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
