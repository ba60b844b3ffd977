// The local alarm page's list widgets: the paged toggle-button list of the
// alarm outputs and the check-box combo of the copy targets.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "DevCfgTestSupport.h"
#include "DeviceConfig/QBtnListWidget.h"
#include "DeviceConfig/QCheckableComboBox.h"
#include "Groundwork/PixmapButtonEx.h"
#include "KBGui/KBWidgets.h"

using DCM::QBtnListWidget;
using DCM::QCheckableComboBox;

namespace {

class BtnListTest : public ::testing::Test {
protected:
    // The page's buttons left to right: captions, "*" marking the on ones.
    QString Page() const {
        QStringList captions;
        for (PixmapButtonEx* b : Numbers()) {
            if (b->isHidden()) continue;
            captions << b->text() + (b->IsHighLight() ? "*" : "");
        }
        return captions.join(' ');
    }
    QList<PixmapButtonEx*> Numbers() const {
        QList<PixmapButtonEx*> numbers;
        for (PixmapButtonEx* b : list.findChildren<PixmapButtonEx*>()) {
            if (b->width() == 24) numbers << b;
        }
        std::sort(numbers.begin(), numbers.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return numbers;
    }
    PixmapButtonEx* Arrow(bool next) const {
        for (PixmapButtonEx* b : list.findChildren<PixmapButtonEx*>()) {
            if (b->width() == 9 && (b->y() == 6) && ((b->x() > 0) == next)) return b;
        }
        return nullptr;
    }
    PixmapButtonEx* Number(const QString& caption) const {
        for (PixmapButtonEx* b : Numbers()) {
            if (b->text() == caption) return b;
        }
        return nullptr;
    }

    RigwrightTest::DevCfgAppFolder folder;
    QBtnListWidget list;
};

TEST_F(BtnListTest, OnePageFitsTwelveAndArrowsComeWithTheThirteenth) {
    unsigned words[30] = {};
    list.SetSelectedBtnList(words, 12, 0, nullptr, false);
    EXPECT_EQ(Page(), "1 2 3 4 5 6 7 8 9 10 11 12");
    QList<int> xs;
    for (PixmapButtonEx* b : Numbers()) xs << b->x();
    EXPECT_EQ(xs, QList<int>({0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330}));
    EXPECT_EQ(Arrow(true), nullptr);
    EXPECT_EQ(list.size(), QSize(359, 24));
    EXPECT_EQ(Numbers()[0]->m_clrText, QColor(Qt::white));
    EXPECT_FALSE(Numbers()[0]->Picture(PixmapButtonEx::HighLight).isNull()) << "cut from the sprite";

    list.SetSelectedBtnList(words, 13, 0, nullptr, false);
    ASSERT_NE(Arrow(true), nullptr);
    EXPECT_EQ(Numbers().first()->x(), 15);
    EXPECT_EQ(Numbers().last()->x(), 345);
    EXPECT_EQ(Arrow(true)->x(), 375);
    EXPECT_EQ(list.size(), QSize(389, 12));
    EXPECT_FALSE(Arrow(false)->isEnabled());
    Arrow(true)->click();
    EXPECT_EQ(Page(), "2 3 4 5 6 7 8 9 10 11 12 13");
    EXPECT_FALSE(Arrow(true)->isEnabled());
    EXPECT_TRUE(Arrow(false)->isEnabled());
    Arrow(false)->click();
    EXPECT_EQ(Page(), "1 2 3 4 5 6 7 8 9 10 11 12");
    EXPECT_FALSE(Arrow(false)->isEnabled());
}

TEST_F(BtnListTest, ThirtyNumbersPageForwardToTheEndAndBackToTheStart) {
    unsigned words[30] = {};
    list.SetSelectedBtnList(words, 30, 0, nullptr, false);
    const char* const forward[] = {"13 14 15 16 17 18 19 20 21 22 23 24",
                                   "19 20 21 22 23 24 25 26 27 28 29 30"};
    for (const char* page : forward) {
        Arrow(true)->click();
        EXPECT_EQ(Page(), page);
    }
    EXPECT_FALSE(Arrow(true)->isEnabled());
    const char* const back[] = {"7 8 9 10 11 12 13 14 15 16 17 18", "1 2 3 4 5 6 7 8 9 10 11 12"};
    for (const char* page : back) {
        Arrow(false)->click();
        EXPECT_EQ(Page(), page);
    }
    EXPECT_FALSE(Arrow(false)->isEnabled());
    list.SetLeftRightEnable();
    EXPECT_FALSE(Arrow(false)->isEnabled());
    EXPECT_TRUE(Arrow(true)->isEnabled());
}

TEST_F(BtnListTest, StatesSurvivePagingAndReadBackOneWordPerNumber) {
    unsigned in[3] = {0, 7, 1};
    list.SetSelectedBtnList(in, 3, 0, nullptr, false);
    EXPECT_EQ(Page(), "1 2* 3*");
    unsigned out[3] = {9, 9, 9};
    list.GetSelectedBtnList(out, 3);
    EXPECT_EQ(std::vector<unsigned>(out, out + 3), std::vector<unsigned>({0, 1, 1}));

    // A null array changes nothing.
    list.SetSelectedBtnList(nullptr, 5, 0, nullptr, false);
    EXPECT_EQ(Page(), "1 2* 3*");

    unsigned words[30] = {};
    list.SetSelectedBtnList(words, 30, 0, nullptr, false);
    Number("3")->click();
    EXPECT_EQ(Number("3")->toolTip(), "Click to Disable");
    Arrow(true)->click();
    Number("20")->click();
    unsigned read[31];
    std::fill(std::begin(read), std::end(read), 7u);
    list.GetSelectedBtnList(read, 31);
    EXPECT_EQ(read[2], 1u);
    EXPECT_EQ(read[19], 1u) << "the page on screen counts without a page change";
    EXPECT_EQ(read[30], 0u) << "a word past the numbers is 0";
    Arrow(false)->click();
    EXPECT_TRUE(Number("3")->IsHighLight());
    Number("3")->click();
    EXPECT_FALSE(Number("3")->IsHighLight());
    EXPECT_EQ(Number("3")->toolTip(), "Click to Enable");
}

TEST_F(BtnListTest, InIdModeTheNextArrowStopsOnThePageOfTheLastId) {
    list.SetMaxShownBtnCount(4);
    unsigned ids[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    unsigned words[20] = {};
    words[15] = 1;
    list.SetSelectedBtnList(words, 20, 8, ids, true);
    EXPECT_EQ(Page(), "11 12 13 14");
    Arrow(true)->click();
    EXPECT_EQ(Page(), "15 16* 17 18");
    EXPECT_FALSE(Arrow(true)->isEnabled()) << "the last id is shown";
    Arrow(false)->click();
    EXPECT_EQ(Page(), "11 12 13 14");
    EXPECT_EQ(list.FindIndex(13), 2);
    EXPECT_EQ(list.FindIndex(99), -1);
}

TEST_F(BtnListTest, NoNumbersGiveAnEmptyWidget) {
    unsigned words[2] = {5, 5};
    list.SetSelectedBtnList(words, 0, 0, nullptr, false);
    EXPECT_TRUE(Numbers().isEmpty());
    list.GetSelectedBtnList(words, 2);
    EXPECT_EQ(words[0], 5u) << "nothing is written";
}

class CheckableComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        combo.m_nAllRoleId = -1;
        combo.AddAllRoles({{-1, "All"}, {0, "Channel 1"}, {2, "Channel 3"}});
    }
    QCheckBox* Box(int id) {
        auto* list = qobject_cast<QListWidget*>(combo.view());
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toInt() == id) {
                return qobject_cast<QCheckBox*>(list->itemWidget(list->item(row)));
            }
        }
        return nullptr;
    }
    QList<int> Selected() {
        QList<int> selected;
        combo.GetSelectedCheckBox(selected);
        return selected;
    }

    RigwrightTest::DevCfgAppFolder folder;
    QCheckableComboBox combo;
};

TEST_F(CheckableComboTest, ClicksKeepTheSelectionInClickOrderAndTheAllEntryInStep) {
    struct Row {
        QList<int> clicks;  // ids clicked in turn, on a fresh selection
        QList<int> selected;
        bool allBox;
        const char* summary;
    };
    const Row rows[] = {
        {{-1}, {-1, 0, 2}, true, "All"},   {{-1, 0}, {2}, false, "Channel 3"},
        {{2, 0}, {2, 0, -1}, true, "All"}, {{2}, {2}, false, "Channel 3"},
        {{-1, -1}, {}, false, "None"},     {{0, 2, 2}, {0}, false, "Channel 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "clicks " << row.clicks.size());
        combo.AddAllRoles({{-1, "All"}, {0, "Channel 1"}, {2, "Channel 3"}});
        EXPECT_EQ(combo.currentText(), "None");
        combo.OnBeginOper();
        EXPECT_EQ(combo.count(), 3);
        EXPECT_EQ(combo.currentIndex(), -1);
        for (int id : row.clicks) Box(id)->click();
        EXPECT_EQ(Selected(), row.selected);
        EXPECT_EQ(Box(-1)->isChecked(), row.allBox);
        for (int id : {0, 2}) EXPECT_EQ(Box(id)->isChecked(), row.selected.contains(id)) << id;
        combo.OnFinishOper();
        EXPECT_EQ(combo.count(), 1);
        EXPECT_EQ(combo.currentText(), row.summary);
    }
}

TEST_F(CheckableComboTest, TheSummaryNamesTheFirstCheckedAndTellsThereAreMore) {
    struct Row {
        QMap<int, QString> roles;
        QList<int> clicks;
        const char* summary;
    };
    const Row rows[] = {
        {{{-1, "All"}, {0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}}, {2, 0}, "C ..."},
        {{{0, "A"}, {1, "B"}}, {1, 0}, "All"},  // no all-entry: the text "All"
        {{{-1, "Every"}, {0, "A"}, {1, "B"}}, {-1}, "Every"},
    };
    for (const Row& row : rows) {
        combo.AddAllRoles(row.roles);
        combo.OnBeginOper();
        for (int id : row.clicks) Box(id)->click();
        combo.OnFinishOper();
        EXPECT_EQ(combo.currentText(), row.summary);
    }
    // A new set of roles empties the selection.
    combo.AddAllRoles({{-1, "All"}, {0, "A"}});
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_EQ(combo.currentText(), "None");
}

TEST_F(CheckableComboTest, ASingleEntryNeverOpensThePopup) {
    combo.AddAllRoles({{0, "Only"}});
    combo.showPopup();
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentText(), "None");
    EXPECT_FALSE(combo.view()->isVisible());
}

TEST(NoFocusItemDelegateTest, RowsPaintWithoutTheFocusFrame) {
    QListWidget list;
    list.addItem("row");
    auto paint = [&](const QStyledItemDelegate& delegate, bool focus) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 80, 24);
        option.state = QStyle::State_Enabled | (focus ? QStyle::State_HasFocus : QStyle::State_None);
        option.widget = &list;
        QImage image(80, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, list.model()->index(0, 0));
        return image;
    };
    const QStyledItemDelegate styled;
    ASSERT_NE(paint(styled, true), paint(styled, false)) << "the style draws a focus frame";
    const DCM::QNoFocusItemDelegateEx delegate;
    EXPECT_EQ(paint(delegate, true), paint(delegate, false));
    EXPECT_EQ(paint(delegate, true), paint(styled, false));
}

}  // namespace
