// The paging bar: page counts from record counts, the clamp signal, the
// navigation buttons and the go-to field's errors.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "KBGui/KBWidgets.h"
#include "QLogSearchCtrl/QPageComponent.h"

namespace {

// Children are found by object name, and findChild gives null when no child of that type carries
// it. The tests use the result directly, so these strings must match the names set in the bar.
QLabel* Label(QPageComponent& bar, const char* name) { return bar.findChild<QLabel*>(QLatin1String(name)); }
QPushButton* Button(QPageComponent& bar, const char* name) {
    return bar.findChild<QPushButton*>(QLatin1String(name));
}
QLineEdit* GotoEdit(QPageComponent& bar) { return bar.findChild<QLineEdit*>(QStringLiteral("edtPageNum")); }

TEST(PagingBar, StartsOnPageOneOfOneAtHundredPerPageWithoutATotal) {
    QPageComponent bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("QPageComponent"));
    EXPECT_EQ(bar.GetNumPerPage(), 100);
    EXPECT_EQ(bar.GetCurPage(), 1);
    EXPECT_EQ(Label(bar, "lblCurAndTotal")->text(), QStringLiteral("1/1"));
    // The bar is never shown here, so isVisible would be false for every child; isHidden reads the
    // label's own state.
    EXPECT_TRUE(Label(bar, "lblCount")->isHidden());
    for (const char* name : {"btnFirst", "btnPre", "btnNext", "btnLast", "btnGoto"})
        EXPECT_FALSE(Button(bar, name)->isEnabled()) << name;
}

// Pages are the count divided by 100, rounded up and never below one: 200 gives 2, 201 and 250
// give 3, 0 gives 1. A negative count stands for an unknown total, which also gives one page but
// hides the count label, while 0 keeps it shown.
TEST(PagingBar, CountGivesPagesAtTheBarsOwnPageSize) {
    const struct {
        int count;
        int pages;
    } cases[] = {{0, 1}, {-1, 1}, {1, 1}, {100, 1}, {200, 2}, {201, 3}, {250, 3}};
    for (const auto& c : cases) {
        QPageComponent bar;
        bar.SetCount(c.count);
        EXPECT_EQ(bar.GetTotalPage(), c.pages) << c.count;
        EXPECT_EQ(Label(bar, "lblCount")->isHidden(), c.count < 0) << c.count;
    }
}

TEST(PagingBar, ZeroRecordsShowTheColouredTotalAndDisableEverything) {
    QPageComponent bar;
    bar.SetCount(250);
    // Text is put in the field first, so that finding it empty later proves SetCount(0) cleared
    // it.
    GotoEdit(bar)->setText(QStringLiteral("2"));
    bar.SetCount(0);
    EXPECT_EQ(Label(bar, "lblCount")->text(),
              QStringLiteral("A total of <font color = #1259C3>0</font> records."));
    EXPECT_FALSE(Button(bar, "btnNext")->isEnabled());
    EXPECT_FALSE(GotoEdit(bar)->isEnabled());
    EXPECT_TRUE(GotoEdit(bar)->text().isEmpty());
}

TEST(PagingBar, ACountThatShrinksThePagesBelowTheCurrentOneMovesToTheLast) {
    QPageComponent bar;
    bar.SetCount(250);
    bar.OnPageEnd();
    ASSERT_EQ(bar.GetCurPage(), 3);
    // The spy starts after OnPageEnd, so it holds only the move that SetCount causes: 50 records
    // leave one page, page 3 no longer exists, and the signal carries 1.
    QSignalSpy page(&bar, &QPageComponent::SignalOnPage);
    bar.SetCount(50);
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.at(0).at(0).toInt(), 1);
    EXPECT_EQ(Label(bar, "lblCurAndTotal")->text(), QStringLiteral("1/1"));
}

TEST(PagingBar, TotalPagesCountOnlyWithoutARecordCount) {
    QPageComponent bar;
    bar.SetCount(250);
    // A known record count wins: 250 records keep 3 pages whatever is set here. Only after
    // SetCount(-1) does the given total of 5 apply.
    bar.SetTotalPage(5);
    EXPECT_EQ(bar.GetTotalPage(), 3);
    bar.SetCount(-1);
    bar.SetTotalPage(5);
    EXPECT_EQ(bar.GetTotalPage(), 5);
    EXPECT_EQ(bar.GetCurPage(), 1);
    EXPECT_TRUE(Label(bar, "lblCount")->isHidden());
    // A page past the total is refused, not clamped: 6 of 5 leaves the bar on page 1.
    bar.SetCurPage(6);
    EXPECT_EQ(bar.GetCurPage(), 1);
    bar.SetCurPage(4);
    EXPECT_EQ(Label(bar, "lblCurAndTotal")->text(), QStringLiteral("4/5"));
}

TEST(PagingBar, NavigationMovesAndReportsOnlyWhenItCan) {
    QPageComponent bar;
    bar.SetCount(250);
    QSignalSpy page(&bar, &QPageComponent::SignalOnPage);
    // Six moves give three signals. Going back from page 1 and forward from page 3 report nothing;
    // the others report 2, 3 and 1.
    bar.OnPrev();
    bar.OnPageFirst();
    EXPECT_EQ(page.count(), 0);
    QTest::mouseClick(Button(bar, "btnNext"), Qt::LeftButton);
    QTest::mouseClick(Button(bar, "btnLast"), Qt::LeftButton);
    bar.OnNext();
    QTest::mouseClick(Button(bar, "btnFirst"), Qt::LeftButton);
    ASSERT_EQ(page.count(), 3);
    EXPECT_EQ(page.at(0).at(0).toInt(), 2);
    EXPECT_EQ(page.at(1).at(0).toInt(), 3);
    EXPECT_EQ(page.at(2).at(0).toInt(), 1);
}

TEST(PagingBar, GoToChecksTheFieldAndKeepsItsText) {
    const struct {
        const char* text;
        const char* message;  // null: moves
    } cases[] = {{"", "Please input the page number!"},
                 {"0", "The number is beyond the range!"},
                 {"4", "The number is beyond the range!"},
                 {"3", nullptr}};
    // One bar serves the cases in order. The refused entries leave it on page 1, so "3", the last
    // page and still in range, is a real move and must come last for the click after the loop.
    QPageComponent bar;
    bar.show();
    bar.SetCount(250);
    for (const auto& c : cases) {
        QToolTip::hideText();
        QSignalSpy page(&bar, &QPageComponent::SignalOnPage);
        GotoEdit(bar)->setText(QLatin1String(c.text));
        QTest::keyClick(GotoEdit(bar), Qt::Key_Return);
        EXPECT_EQ(GotoEdit(bar)->text(), QLatin1String(c.text));
        if (c.message) {
            EXPECT_EQ(QToolTip::text(), QLatin1String(c.message)) << c.text;
            EXPECT_EQ(page.count(), 0) << c.text;
        } else {
            ASSERT_EQ(page.count(), 1);
            EXPECT_EQ(page.at(0).at(0).toInt(), 3);
        }
    }
    QSignalSpy page(&bar, &QPageComponent::SignalOnPage);
    // The field still holds 3 and the bar is on page 3, so the target equals the current page.
    QTest::mouseClick(Button(bar, "btnGoto"), Qt::LeftButton);  // the current page: nothing
    EXPECT_EQ(page.count(), 0);
}

TEST(PagingBar, TheGoToFieldTakesDigitsOnly) {
    QPageComponent bar;
    bar.SetCount(250);
    // Typed keys pass through the field's input filtering, which setText would bypass. The "a" and
    // "-" are dropped, leaving "12".
    QTest::keyClicks(GotoEdit(bar), QStringLiteral("1a-2"));
    EXPECT_EQ(GotoEdit(bar)->text(), QStringLiteral("12"));
}

TEST(PagingBar, PerPageChoicesDropValuesBelowOneAndKeepThemWhenNothingIsLeft) {
    QPageComponent bar;
    QSignalSpy perPage(&bar, &QPageComponent::SignalOnPerPage);
    // Both values are below one, so the list ends up empty and the three existing choices and the
    // size of 100 stay, without a signal.
    bar.SetNumPerPage({0, -5});
    EXPECT_EQ(perPage.count(), 0);
    EXPECT_EQ(bar.GetNumPerPage(), 100);
    auto* combo = bar.findChild<QComboBox*>(QStringLiteral("comboBox"));
    EXPECT_EQ(combo->count(), 3);
    // Filtering leaves 30 and 60; the first becomes the page size and is signalled once. Index 1
    // below therefore means 60, counted in the filtered list.
    bar.SetNumPerPage({-1, 30, 0, 60});
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(bar.GetNumPerPage(), 30);
    ASSERT_EQ(perPage.count(), 1);
    EXPECT_EQ(perPage.at(0).at(0).toInt(), 30);
    combo->setCurrentIndex(1);
    EXPECT_EQ(perPage.last().at(0).toInt(), 60);
}

}  // namespace
