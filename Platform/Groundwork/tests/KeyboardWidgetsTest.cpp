// The project's own drawn widgets for a keyboard or screen-reader user: the
// item list read as a list of rows and moved through by keys, the ring chart
// read and pressed as a button, the picture button and the split choosers
// reached by Tab, the drawn ones ringed by the keyboard's focus, and the
// cell the keyboard is on in a view whose cells draw no focus frame.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/PixmapButtonEx.h"
#include "Groundwork/QNoFocusItemDelegate.h"
#include "Groundwork/QVideoWindow.h"
#include "Groundwork/RingDataBar.h"
#include "KBGui/KBSimpleTextItem.h"
#include "kbqttest/AccessWalk.h"

namespace {

// A list of items two to a row, each with a checkable button; the owner
// names the items as it draws them (as the alarm lists do), so that a row
// never drawn has its texts only once the list draws it aside.
struct List {
    List() {
        auto* layout = new QVBoxLayout(&window);
        view = new Groundwork::CustomItemViewWidget(&window);
        before = new QPushButton(QStringLiteral("Before"), &window);
        layout->addWidget(before);
        layout->addWidget(view);
        view->InitLayout(0, 100, 40);
        view->SetLimitNum(2);
        QObject::connect(view, &Groundwork::CustomItemViewWidget::SignalDrawDataItem,
                         [this](QPainter*, QGraphicsItem* item) {
                             const QString name = view->GetVariantItem(item).toString();
                             view->GetTextItem(item, 0)->setText(name);
                             view->GetTextItem(item, 1)->setToolTip(name + QStringLiteral(" whole"));
                         });
        CustomItemBtn tick;
        tick.checkable = true;
        tick.pictures = {QPixmap(12, 12), QPixmap(12, 12)};
        for (const char* name : {"fifth", "fourth", "third", "second", "first"})
            view->AddVariantItem(QString::fromLatin1(name), {}, {tick}, QString());
        window.resize(240, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QString Current() const { return view->GetVariantItem(view->CurrentItem()).toString(); }

    QDialog window;
    QPushButton* before;
    Groundwork::CustomItemViewWidget* view;
};

TEST(CustomItemViewWidget, TabReachesTheListAndTheKeysMoveOpenAndTickItsCurrentItem) {
    List list;
    QSignalSpy opened(list.view, &Groundwork::CustomItemViewWidget::SignalDoubleClick);
    QSignalSpy clicked(list.view, &Groundwork::CustomItemViewWidget::SignalBtnClick);
    list.before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list.before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list.view);
    EXPECT_EQ(list.Current(), QStringLiteral("first"));
    // The current item is framed while the list has the focus.
    QGraphicsRectItem* frame = nullptr;
    for (QGraphicsItem* item : list.view->GetScene()->items()) {
        if (auto* rect = dynamic_cast<QGraphicsRectItem*>(item)) frame = rect;
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->rect().center(), list.view->CurrentItem()->sceneBoundingRect().center());

    // Two to a row: Down goes to the item below, Right to the next one.
    QTest::keyClick(list.view, Qt::Key_Down);
    EXPECT_EQ(list.Current(), QStringLiteral("third"));
    QTest::keyClick(list.view, Qt::Key_Right);
    EXPECT_EQ(list.Current(), QStringLiteral("fourth"));
    QTest::keyClick(list.view, Qt::Key_End);
    EXPECT_EQ(list.Current(), QStringLiteral("fifth"));
    QTest::keyClick(list.view, Qt::Key_Down);
    EXPECT_EQ(list.Current(), QStringLiteral("fifth"));
    QTest::keyClick(list.view, Qt::Key_Home);
    EXPECT_EQ(list.Current(), QStringLiteral("first"));

    QTest::keyClick(list.view, Qt::Key_Return);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("first"));
    QTest::keyClick(list.view, Qt::Key_Space);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(list.view->GetItemIsSelected(list.view->CurrentItem()));

    list.before->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(frame->isVisible());
}

TEST(CustomItemViewWidget, AReaderReadsAListOfRowsNamedByTheirWholeTexts) {
    List list;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(list.view);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::List);
    ASSERT_EQ(read->childCount(), 5);
    QAccessibleInterface* last = read->child(4);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->role(), QAccessible::ListItem);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("fifth, fifth whole"));
    EXPECT_EQ(read->indexOfChild(last), 4);
    EXPECT_TRUE(last->state().checkable);
    EXPECT_FALSE(last->state().checked);
    last->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(last->state().checked);

    list.view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list.view, Qt::Key_End);
    EXPECT_EQ(read->focusChild(), last);
    EXPECT_TRUE(last->state().focused);
    const QRect shown = last->rect();
    EXPECT_EQ(read->childAt(shown.center().x(), shown.center().y()), last);

    // A row whose item goes answers as gone.
    list.view->ReLayout();
    list.view->AddVariantItem(QStringLiteral("new"), {}, {}, QString());
    EXPECT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->child(0)->text(QAccessible::Name), QStringLiteral("new, new whole"));
}

TEST(RingDataBar, AReaderReadsAButtonNamedByItsTitleAndSpacePressesIt) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    auto* ring = new Groundwork::RingDataBar(&window);
    layout->addWidget(before);
    layout->addWidget(ring);
    ring->SetTitle(QStringLiteral("Total number of events"));
    ring->SetData(3, 12, false);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QList<Groundwork::RingAreaType_e> clicked;
    QObject::connect(ring, &Groundwork::RingDataBar::SignalMouseClicked,
                     [&clicked](Groundwork::RingAreaType_e area) { clicked << area; });
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ring);
    QTest::keyClick(ring, Qt::Key_Space);
    ASSERT_EQ(clicked, QList<Groundwork::RingAreaType_e>{Groundwork::RingArea_Centre});

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(ring);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Button);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Total number of events"));
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("3 / 12 (25%)"));
}

TEST(PictureButtons, TabReachesThemAndEnterInADialogNeverLandsOnAPictureButton) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* picture = new PixmapButtonEx(&window);
    auto* splits = new QSplitControl(&window);
    layout->addWidget(picture);
    layout->addWidget(splits);
    window.show();
    EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(picture->autoDefault());
    EXPECT_FALSE(picture->isDefault());
    const QList<QToolButton*> buttons = splits->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    for (QToolButton* button : buttons) {
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->objectName().toStdString();
        EXPECT_TRUE(
            QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).endsWith("window") ||
            QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).endsWith("windows"));
    }
}

// The ring chart and the picture button paint themselves: each rings
// itself while it holds the keyboard's focus, in the skins' light and dark
// grounds alike.
TEST(DrawnWidgets, TheKeyboardFocusRingsTheRingChartAndThePictureButton) {
    for (const char* ground : {"#ffffff", "#1e2a3a"}) {
        SCOPED_TRACE(ground);
        QDialog window;
        window.setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(QLatin1String(ground)));
        window.setPalette(QPalette(QColor(QLatin1String(ground)).lightness() > 128 ? Qt::black : Qt::white,
                                   QColor(QLatin1String(ground))));
        auto* layout = new QVBoxLayout(&window);
        auto* ring = new Groundwork::RingDataBar(&window);
        auto* picture = new PixmapButtonEx(&window);
        QPixmap face(40, 24);
        face.fill(QColor(QLatin1String(ground)));
        picture->load(face, face, face, face, QPixmap());
        layout->addWidget(ring);
        layout->addWidget(picture);
        ring->SetTitle(QStringLiteral("Total number of events"));
        ring->SetData(3, 12, false);
        window.resize(240, 240);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(kbqttest::Access::FocusSignShown(ring));
        EXPECT_TRUE(kbqttest::Access::FocusSignShown(picture));
    }
}

// The delegate keeps the style's focus frame off the cells, which a click
// made current; the keyboard's current cell shows its ring.
TEST(QNoFocusItemDelegate, TheKeyboardsCurrentCellShowsItsFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new QTableView(&window);
    QStandardItemModel model(3, 2);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column)
            model.setItem(row, column, new QStandardItem(QStringLiteral("cell %1.%2").arg(row).arg(column)));
    }
    table->setModel(&model);
    table->setItemDelegate(new Groundwork::QNoFocusItemDelegate(table));
    table->setTabKeyNavigation(false);
    table->setAccessibleName(QStringLiteral("Cells"));
    layout->addWidget(table);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const kbqttest::Access::Report report = kbqttest::Access::Walk().Page(QStringLiteral("cells"), &window);
    EXPECT_EQ(report.Of(kbqttest::Access::Fault::NoCellFocusSign).join(QStringLiteral(", ")).toStdString(),
              "");
    EXPECT_EQ(report.signYes, 1);
}

}  // namespace
