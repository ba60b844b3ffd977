// The module's available components: the radio button list, the home-page
// button, the progress label, the table-cell button row, the title bar, the
// channel combo with its panel, the home-page button and the flow layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>

#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceTitle.h"
#include "DeviceConfig/ChannelButtonWidget.h"
#include "DeviceConfig/ChannelComboBox.h"
#include "DeviceConfig/HomePage/DevcfgHomepageButton.h"
#include "DeviceConfig/HomePage/UserDefinedLayout.h"
#include "DeviceConfig/QHomePageButton.h"
#include "DeviceConfig/QProgressLabel.h"
#include "DeviceConfig/QRadioListWidget.h"
#include "DeviceConfig/QTableOperateWidget.h"
#include "Groundwork/PixmapButtonEx.h"

using namespace RigwrightTest;

namespace {

// Checks small widgets one at a time, mostly by pixel positions, sizes and emitted signals. The
// tests share no widgets: each builds its own, changes it through public calls or simulated input,
// and then looks at its child widgets, a grabbed image or a signal spy. RadioList and Flow wrap a
// host widget with the list or layout under test and find children by caption or by position,
// because the pieces inside have no handle of their own. Many expected numbers follow from a fixed
// pitch, so a changed margin, spacing or button size shows up in several checks at once.
const QColor kBubble(0x05, 0x69, 0xff);

class ComponentsTest : public ::testing::Test {
protected:
    // Built before a test body starts and destroyed after it ends, so it outlives the widgets that
    // the body creates.
    DevCfgAppFolder folder;
};

// --- radio button list -------------------------------------------------------

struct RadioList {
    QWidget host;
    // A child of host, which deletes it; host must therefore be declared first.
    DCM::QRadioListWidget* list = new DCM::QRadioListWidget(&host);

    // Finds only numbers on the page now shown and gives null for others, so turn to the right
    // page before using the result.
    PixmapButtonEx* Number(int n) const {
        for (PixmapButtonEx* b : list->findChildren<PixmapButtonEx*>())
            if (b->text() == QString::number(n)) return b;
        return nullptr;
    }
    QStringList Captions() const {
        QList<PixmapButtonEx*> numbers;
        for (PixmapButtonEx* b : list->findChildren<PixmapButtonEx*>())
            if (!b->text().isEmpty()) numbers << b;
        // findChildren does not return children by position on screen, so the order from left to
        // right is made here.
        std::sort(numbers.begin(), numbers.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QStringList captions;
        for (PixmapButtonEx* b : numbers) captions << b->text();
        return captions;
    }
    // The previous (0) or next (1) arrow.
    PixmapButtonEx* Arrow(int which) const {
        // Arrows are recognised by having no caption. When the list has none, value() gives null
        // instead of reading past the end, which the three-button test relies on.
        QList<PixmapButtonEx*> arrows;
        for (PixmapButtonEx* b : list->findChildren<PixmapButtonEx*>())
            if (b->text().isEmpty()) arrows << b;
        std::sort(arrows.begin(), arrows.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return arrows.value(which);
    }
    // Looks only at the numbers on show: a checked number on another page does not appear.
    QStringList Highlighted() const {
        QStringList on;
        for (const QString& caption : Captions())
            if (Number(caption.toInt())->IsHighLight()) on << caption;
        return on;
    }
};

TEST_F(ComponentsTest, RadioListButtonsStandThirtyPixelsApartWithTheirFlags) {
    RadioList radio;
    unsigned int flags[] = {1, 0, 1};
    radio.list->SetEnableBtnList(flags, 3);
    EXPECT_EQ(radio.Captions(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(radio.Number(1)->x(), 0);
    EXPECT_EQ(radio.Number(2)->x(), 30);
    EXPECT_EQ(radio.Number(3)->x(), 60);
    EXPECT_FALSE(radio.Number(2)->isEnabled());
    EXPECT_TRUE(radio.Number(3)->isEnabled());
    EXPECT_EQ(radio.Arrow(0), nullptr);
    // The third button starts at 60, and 29 more pixels make the width of 89.
    EXPECT_EQ(radio.list->size(), QSize(89, 24));
    // A null flag array is ignored whatever the count says: the three numbers stay.
    radio.list->SetEnableBtnList(nullptr, 5);
    EXPECT_EQ(radio.Captions().size(), 3);
}

TEST_F(ComponentsTest, RadioListPagesAlignToTheFirstAndTheLastNumber) {
    RadioList radio;
    std::vector<unsigned int> flags(20, 1);
    radio.list->SetEnableBtnList(flags.data(), 20);
    ASSERT_NE(radio.Arrow(1), nullptr);
    // With arrows present, eight numbers take 30 pixels each after the first 15, which puts the
    // next arrow at 255.
    EXPECT_EQ(radio.Arrow(1)->x(), 15 + 30 * 8);
    EXPECT_EQ(radio.list->size(), QSize(30 * 8 + 29, 12));
    struct Step {
        int arrow;
        const char* first;
        const char* last;
        bool previousEnabled;
        bool nextEnabled;
    };
    // Eight of 20 numbers show at a time. From 9-16 a full step would reach 17-24, so the page
    // stops at 13-20. Going back by eight gives 5-12, and the next step is held at 1-8. The last
    // row clicks a disabled arrow and nothing moves.
    const Step steps[] = {{1, "9", "16", true, true},
                          {1, "13", "20", true, false},
                          {0, "5", "12", true, true},
                          {0, "1", "8", false, true},
                          {0, "1", "8", false, true}};
    EXPECT_FALSE(radio.Arrow(0)->isEnabled());
    for (const Step& step : steps) {
        radio.Arrow(step.arrow)->click();
        EXPECT_EQ(radio.Captions().first(), step.first);
        EXPECT_EQ(radio.Captions().last(), step.last);
        EXPECT_EQ(radio.Arrow(0)->isEnabled(), step.previousEnabled) << step.first;
        EXPECT_EQ(radio.Arrow(1)->isEnabled(), step.nextEnabled) << step.first;
    }
}

TEST_F(ComponentsTest, RadioListChecksOneNumberAndRemembersTheOneBefore) {
    RadioList radio;
    std::vector<unsigned int> flags(20, 1);
    radio.list->SetEnableBtnList(flags.data(), 20);
    QSignalSpy clicked(radio.list, &DCM::QRadioListWidget::SignalClicked);
    radio.Number(5)->click();
    radio.Number(7)->click();
    // Indexes count from 0, captions from 1: caption 7 is index 6, and the earlier caption 5 is
    // index 4.
    EXPECT_EQ(radio.list->GetChecked(), 6);
    EXPECT_EQ(radio.list->GetLastChecked(), 4);
    EXPECT_EQ(radio.Highlighted(), QStringList{"7"});
    EXPECT_EQ(clicked.count(), 2);
    radio.Arrow(1)->click();
    // Turning the page hides the checked number without unchecking it, so its highlight returns
    // with its page.
    EXPECT_TRUE(radio.Highlighted().isEmpty());
    radio.Arrow(0)->click();
    EXPECT_EQ(radio.Highlighted(), QStringList{"7"});

    RadioList fresh;
    fresh.list->SetEnableBtnList(flags.data(), 5);
    // Clearing a list that has no checked number leaves the remembered one at -1; clearing after
    // index 2 was checked remembers 2.
    fresh.list->SetChecked(-1);
    EXPECT_EQ(fresh.list->GetLastChecked(), -1);
    fresh.list->SetChecked(2);
    EXPECT_EQ(fresh.Highlighted(), QStringList{"3"});
    fresh.list->SetChecked(-1);
    EXPECT_TRUE(fresh.Highlighted().isEmpty());
    EXPECT_EQ(fresh.list->GetLastChecked(), 2);
}

// --- home-page button, progress label, table-cell row ---------------------------

QPixmap Solid(const QSize& size, const QColor& color) {
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

TEST_F(ComponentsTest, HomePageButtonDrawsItsPictureCentredAndItsCaptionBelow) {
    DCM::QHomePageButton button;
    EXPECT_EQ(button.size(), QSize(120, 110));
    // Five different colours let one pixel tell which picture was drawn. The checks below find the
    // first one in the normal state and the fourth in the disabled state.
    button.load(Solid({64, 64}, Qt::red), Solid({64, 64}, Qt::green), Solid({64, 64}, Qt::blue),
                Solid({64, 64}, Qt::yellow), Solid({64, 64}, Qt::cyan));
    button.SetText("HOME");
    QImage image = button.grab().toImage();
    // A 64-pixel picture in a width of 120 leaves (120 - 64) / 2 = 28 on each side, so it covers
    // columns 28 to 91 and rows 0 to 63.
    EXPECT_EQ(image.pixelColor(28, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(91, 63), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(27, 0), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(92, 0), QColor(Qt::red));
    const int textWidth = button.fontMetrics().boundingRect("HOME").width();
    // The start values lie outside what a drawn caption can give: if no dark pixel turns up,
    // leftmost stays 120 and lowest stays 0, and both checks fail.
    int leftmost = 120, lowest = 0;
    for (int y = 64; y < 110; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.pixelColor(x, y).lightness() < 100) {
                leftmost = std::min(leftmost, x);
                lowest = std::max(lowest, y);
            }
    EXPECT_NEAR(leftmost, (120 - textWidth) / 2, 2);
    EXPECT_EQ(lowest, 83) << "capitals stand on the baseline 84";

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    // The button is still hovered when it is disabled, so the yellow picture shows that the
    // disabled state wins over the hover.
    button.setEnabled(false);
    image = button.grab().toImage();
    EXPECT_EQ(image.pixelColor(28, 0), QColor(Qt::yellow));
    // Only opaque pixels count, because a fully transparent one can read as black. A disabled
    // caption may be drawn, but not in a dark colour.
    for (int y = 64; y < 110; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).lightness() < 100)
                ADD_FAILURE() << "black caption pixel at " << x << "," << y;
}

TEST_F(ComponentsTest, HomePageButtonEmitsItsOwnClickOnEveryRelease) {
    DCM::QHomePageButton button;
    QSignalSpy own(&button, &DCM::QHomePageButton::clicked);
    // The class declares its own clicked, which hides the one it inherits. The string form with
    // bool names the inherited signal, so the two can be counted apart.
    QSignalSpy inherited(&button, SIGNAL(clicked(bool)));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 50));
    // The release lies far outside the button and still counts, as does the right button below; a
    // standard Qt button would report neither.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(500, 500));
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(own.count(), 2);
    EXPECT_EQ(inherited.count(), 0);
}

// Counts paint events and then passes each on, so the label still draws as usual.
class CountingLabel : public DCM::QProgressLabel {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        DCM::QProgressLabel::paintEvent(event);
    }
};

TEST_F(ComponentsTest, ProgressLabelKeepsItsBubbleWholeInsideTheStrip) {
    DCM::QProgressLabel label;
    label.resize(300, 50);
    // The height asked for was 50, but the label holds itself at 36.
    EXPECT_EQ(label.height(), 36);
    struct Row {
        int x;
        int left;
    };
    // The bubble starts 22 pixels left of the point: 100 gives 78. For 10 that would be -12, so it
    // is held at 0; for 290 it would be 268, so it is held at 256. The row for 100 must stay last,
    // because the check after HideValue looks at column 78.
    for (const Row& row : {Row{10, 0}, Row{290, 256}, Row{100, 78}}) {
        // ShowValue takes a global point, so the position in the strip is mapped first.
        label.ShowValue("1:05", label.mapToGlobal(QPoint(row.x, 0)));
        const QImage image = label.grab().toImage();
        EXPECT_EQ(image.pixelColor(row.left, 18), kBubble) << row.x;
        // The bubble's 45th column is sampled, limited to 299, the last column of the image.
        EXPECT_EQ(image.pixelColor(std::min(row.left + 44, 299), 18), kBubble) << row.x;
        if (row.left > 0) {
            EXPECT_NE(image.pixelColor(row.left - 1, 18), kBubble) << row.x;
        }
        if (row.left + 45 < 300) {
            EXPECT_NE(image.pixelColor(row.left + 45, 18), kBubble) << row.x;
        }
    }
    label.HideValue();
    EXPECT_NE(label.grab().toImage().pixelColor(78, 18), kBubble);
}

TEST_F(ComponentsTest, ProgressLabelRepaintsOnlyWhenItsPointMoves) {
    CountingLabel label;
    label.resize(300, 36);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    const QPoint at = label.mapToGlobal(QPoint(100, 0));
    label.ShowValue("1:05", at);
    QApplication::processEvents();
    const int afterFirst = label.paints;
    // The text differs but the point does not, so no paint follows; SetValue is the call that
    // repaints for new text alone.
    label.ShowValue("1:06", at);
    QApplication::processEvents();
    EXPECT_EQ(label.paints, afterFirst);
    label.SetValue("1:07");
    QApplication::processEvents();
    EXPECT_GT(label.paints, afterFirst);
}

TEST_F(ComponentsTest, TableCellButtonsStandCentredInTheirOrderTenPixelsApart) {
    DCM::QTableOperateWidget row;
    QVector<PixmapButtonEx*> added;
    for (int i = 0; i < 3; ++i) {
        auto* button = new PixmapButtonEx();
        // The button starts without a parent; adding it to the row makes the row its parent, and
        // so its owner.
        button->setFixedSize(20, 20);
        row.AddButtnon(button);
        added << button;
    }
    row.resize(300, 30);
    row.show();
    QApplication::processEvents();
    QVector<PixmapButtonEx*> buttons;
    row.GetButtons(buttons);
    EXPECT_EQ(buttons, added);
    EXPECT_EQ(buttons[1]->x() - (buttons[0]->x() + 20), 10);
    EXPECT_EQ(buttons[2]->x() - (buttons[1]->x() + 20), 10);
    // Three buttons and two gaps take 3 * 20 + 2 * 10 = 80 pixels, which leaves 110 on either
    // side; one pixel of rounding is allowed.
    EXPECT_NEAR(buttons[0]->x(), 300 - (buttons[2]->x() + 20), 1);
    EXPECT_EQ(buttons[0]->parentWidget(), &row);
}

// --- title bar ------------------------------------------------------------------

TEST_F(ComponentsTest, TitleBarShowsItsTextAsGiven) {
    Rigwright::CDeviceTitle title;
    auto* label = title.findChild<QLabel*>("labelTitle");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(title.objectName(), "CDeviceTitle");
    EXPECT_EQ(label->text(), "Device Config");
    const int height = title.sizeHint().height();
    title.SetTitle(QString());
    EXPECT_EQ(label->text(), QString());
    // An empty title must not make the bar any lower than the default text did.
    EXPECT_EQ(title.sizeHint().height(), height);
    const QString longTitle(200, QLatin1Char('W'));
    title.SetTitle(longTitle);
    // 200 wide letters come back whole: the label's text is neither cut nor shortened with dots.
    EXPECT_EQ(label->text(), longTitle);
}

// --- channel combo and panel ----------------------------------------------------------

QList<QPushButton*> PanelButtons(DCM::ChannelButtonWidget& panel) {
    // Sorts into reading order, row by row and then left to right, so an index matches the place
    // on the panel.
    QList<QPushButton*> buttons = panel.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return buttons;
}

TEST_F(ComponentsTest, ChannelPanelRelabelsKeepsAndAddsButtons) {
    DCM::ChannelButtonWidget panel;
    // The width decides how many columns fit and thereby the height, so it is set before the
    // buttons.
    panel.setFixedWidth(400);
    panel.SetChannelButton({});
    EXPECT_EQ(panel.height(), 29);
    panel.SetChannelButton({1, 2, 3});
    QList<QPushButton*> first = panel.findChildren<QPushButton*>();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0]->size(), QSize(26, 26));
    // An equal count keeps the same button objects and only gives them new numbers; the click
    // below then reports 9, not the old 3.
    panel.SetChannelButton({7, 8, 9});
    EXPECT_EQ(panel.findChildren<QPushButton*>(), first) << "relabelled in place";
    QSignalSpy clicked(&panel, &DCM::ChannelButtonWidget::SignalClickButton);
    first[2]->click();
    EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 9);
    // Shrinking keeps the first button and drops the rest, so first[1] and first[2] must not be
    // used after this call.
    panel.SetChannelButton({4});
    ASSERT_EQ(panel.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(panel.findChildren<QPushButton*>()[0], first[0]);
    std::vector<int> eleven(11);
    std::iota(eleven.begin(), eleven.end(), 1);
    panel.SetChannelButton(eleven);
    EXPECT_EQ(panel.findChildren<QPushButton*>().size(), 11);
    EXPECT_EQ(panel.height(), 101) << "ten columns, two rows";
}

TEST_F(ComponentsTest, ChannelPanelHeightFollowsItsRowsUpToFive) {
    DCM::ChannelButtonWidget panel;
    struct Row {
        int width;
        int buttons;
        int height;
    };
    // 62 pixels hold one column; a narrower panel counts one as well.
    const Row rows[] = {{400, 10, 65}, {400, 30, 137}, {400, 60, 245}, {62, 3, 137}, {40, 3, 137}};
    for (const Row& row : rows) {
        panel.setFixedWidth(row.width);
        std::vector<int> numbers(static_cast<size_t>(row.buttons));
        std::iota(numbers.begin(), numbers.end(), 1);
        panel.SetChannelButton(numbers);
        EXPECT_EQ(panel.height(), row.height) << row.width << " " << row.buttons;
    }
}

TEST_F(ComponentsTest, ChannelComboReportsTheChosenNumberAsAnIndex) {
    DCM::ChannelComboBox combo;
    combo.resize(200, 26);
    auto* panel = combo.findChild<DCM::ChannelButtonWidget*>();
    ASSERT_NE(panel, nullptr);
    combo.show();
    QSignalSpy selected(&combo, &DCM::ChannelComboBox::SignalSelectChannel);
    // Setting the number from code stores it without a signal; only a choice made in the panel is
    // reported.
    combo.InitChannelNo(7);
    EXPECT_EQ(combo.GetChannelNo(), 7);
    EXPECT_EQ(selected.count(), 0);
    combo.SetChannelButton({5, 9, 12});
    QTest::mouseClick(&combo, Qt::LeftButton);
    EXPECT_TRUE(panel->GetWidgetPopUpEnable());
    EXPECT_EQ(panel->width(), 200);
    PanelButtons(*panel)[2]->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(combo.GetChannelNo(), 12);
    ASSERT_EQ(selected.count(), 1);
    // The signal carries the channel number less one, 12 - 1 = 11, and not the position in the
    // panel, which would be 2. Taking the entry empties the spy for the next count.
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), 11);

    combo.SetChannelButton({1});
    QTest::mouseClick(&combo, Qt::LeftButton);
    PanelButtons(*panel)[0]->click();
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), 0);

    QTest::mouseClick(&combo, Qt::LeftButton);
    ASSERT_TRUE(panel->GetWidgetPopUpEnable());
    // With the panel open, a press on the combo closes it again: nothing is reported and the
    // channel stays at 1.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&combo, &press);
    EXPECT_FALSE(panel->GetWidgetPopUpEnable());
    EXPECT_FALSE(panel->hasFocus());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(combo.GetChannelNo(), 1);
}

// --- home-page button and flow layout ------------------------------------------------

struct Flow {
    // spacerFirst: a 26 x 26 spacer item before the widgets.
    explicit Flow(int items, int width = 26, bool spacerFirst = false) {
        // Margins of 18, items of 26 and a spacing of 10 put neighbours 36 pixels apart; the
        // expected positions in the layout tests build on this.
        layout->setContentsMargins(18, 18, 18, 18);
        // The spacer is not put in widgets, so Xs leaves it out although it takes up a place in
        // the layout.
        if (spacerFirst) layout->addItem(new QSpacerItem(26, 26));
        for (int i = 0; i < items; ++i) {
            auto* item = new QWidget();
            item->setFixedSize(width, 26);
            layout->addWidget(item);
            widgets << item;
        }
    }
    // Row n starts at y 18 + n * 36. Widgets are listed in the order they were added, so a wrong
    // placement order shows as well.
    QList<int> Xs(int row) const {
        QList<int> xs;
        for (QWidget* w : widgets)
            if (w->y() == 18 + row * 36) xs << w->x();
        return xs;
    }
    QWidget host;
    // Takes the address of host, so host has to be declared above it; as the host's layout it is
    // deleted along with host.
    DCM::UserDefinedLayout* layout = new DCM::UserDefinedLayout(&host, 10, 10);
    QList<QWidget*> widgets;
};

TEST_F(ComponentsTest, FlowLayoutPlacesRowsAndStretchesFullOnes) {
    Flow four(4);
    four.layout->setGeometry(QRect(0, 0, 200, 300));
    // The margins leave 164 of 200 pixels. Four items need 4 * 26 + 3 * 10 = 134, while a fifth
    // would need 170.
    EXPECT_EQ(four.Xs(0), (QList<int>{18, 54, 90, 126}));
    EXPECT_EQ(four.layout->heightForWidth(200), 62);

    Flow stretched(10);
    stretched.layout->SetHorizontalSpacingEnable(true);
    stretched.layout->setGeometry(QRect(0, 0, 200, 300));
    // Stretching shares the spare room among the three gaps: (164 - 4 * 26) / 3 = 20, so items
    // stand 46 apart and the last ends at 182, on the right margin. The short last row keeps the
    // same gap.
    EXPECT_EQ(stretched.Xs(0), (QList<int>{18, 64, 110, 156}));
    EXPECT_EQ(stretched.Xs(2), (QList<int>{18, 64}));
    // Three rows take 3 * 26 + 2 * 10 = 98, plus 36 for the margins.
    EXPECT_EQ(stretched.layout->heightForWidth(200), 134);
    EXPECT_EQ(stretched.layout->horizontalSpacing(), 10) << "the stored spacing stays";

    Flow plain(10);
    plain.layout->setGeometry(QRect(0, 0, 200, 300));
    EXPECT_EQ(plain.Xs(1), (QList<int>{18, 54, 90, 126}));

    Flow few(3);
    few.layout->SetHorizontalSpacingEnable(true);
    few.layout->setGeometry(QRect(0, 0, 200, 300));
    // Three items do not fill the row, so the normal spacing stays even with stretching on.
    EXPECT_EQ(few.Xs(0), (QList<int>{18, 54, 90}));

    Flow wide(2, 300);
    wide.layout->setGeometry(QRect(0, 0, 200, 300));
    // An item wider than the row still gets a row of its own, and no empty row comes before the
    // first one.
    EXPECT_EQ(wide.widgets[0]->pos(), QPoint(18, 18));
    EXPECT_EQ(wide.widgets[1]->pos(), QPoint(18, 54));
}

TEST_F(ComponentsTest, FlowLayoutItemsAndSizes) {
    Flow flow(3);
    // One item of 26 plus the margins of 36; the hint does not grow with the number of items.
    EXPECT_EQ(flow.layout->minimumSize(), QSize(62, 62));
    EXPECT_EQ(flow.layout->sizeHint(), QSize(62, 62));
    EXPECT_EQ(flow.layout->expandingDirections(), Qt::Orientations());
    EXPECT_EQ(flow.layout->itemAt(-1), nullptr);
    EXPECT_EQ(flow.layout->itemAt(3), nullptr);
    EXPECT_EQ(flow.layout->takeAt(3), nullptr);
    EXPECT_EQ(flow.layout->count(), 3);
    // Removing the items leaves the widgets alive under their host, so they can be added to the
    // layout again.
    flow.layout->RemoveAllItems();
    EXPECT_EQ(flow.layout->count(), 0);
    EXPECT_EQ(flow.widgets[0]->parentWidget(), &flow.host);
    flow.layout->addWidget(flow.widgets[0]);
    EXPECT_EQ(flow.layout->count(), 1);
    Flow empty(0);
    // One less than the margins' 36, the sum that Qt's default QSize of -1 by -1 gives with them.
    EXPECT_EQ(empty.layout->minimumSize(), QSize(35, 35));
}

TEST_F(ComponentsTest, FlowLayoutStretchTakesAWidgetlessFirstItemsSizeHint) {
    Flow flow(9, 26, true);
    flow.layout->SetHorizontalSpacingEnable(true);
    flow.layout->setGeometry(QRect(0, 0, 200, 300));
    // The spacer holds the place at 18 and counts as 26 wide, so the gap is again 20 and the
    // widgets begin at 64.
    EXPECT_EQ(flow.Xs(0), (QList<int>{64, 110, 156})) << "spread as for ten buttons";
}

TEST_F(ComponentsTest, HomePageButtonsAreOneHundredTwentyByThirty) {
    DCM::DevcfgHomepageButton plain;
    DCM::DevcfgHomepageButton text("Open");
    DCM::DevcfgHomepageButton icon(QIcon(), "Open");
    // The casts give the list a single element type, which the loop needs to run over different
    // constructors' results as plain QPushButton pointers.
    for (QPushButton* button : {static_cast<QPushButton*>(&plain), static_cast<QPushButton*>(&text),
                                static_cast<QPushButton*>(&icon)})
        EXPECT_EQ(button->size(), QSize(120, 30));
    EXPECT_EQ(text.text(), "Open");
}

}  // namespace
