// The walk tells a control without a focus sign or a name from one with
// them: the pages' tests, which expect no findings, rely on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "kbqttest/AccessWalk.h"

namespace {

using kbqttest::Access::Fault;

// A control that paints white and, while it has the focus, a mark: a single
// pixel, or a one-pixel frame round it in a grey that far from white.
class Marked : public QWidget {
public:
    Marked(QWidget* parent, bool frame, int step) : QWidget(parent), m_frame(frame), m_step(step) {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(60, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!hasFocus()) return;
        const QColor mark(255 - m_step, 255 - m_step, 255 - m_step);
        if (m_frame) {
            painter.setPen(mark);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        } else {
            painter.fillRect(QRect(rect().center(), QSize(1, 1)), mark);
        }
    }

private:
    const bool m_frame;
    const int m_step;
};

// A sign is what a person sees: a frame whose colour moves a channel by a
// fifth of its range, not one a shade off the ground, nor one pixel.
TEST(AccessWalk, AFocusSignIsAFrameAPersonSeesNotAPixelOrAShade) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pixel = new Marked(&window, false, 255);
    auto* shade = new Marked(&window, true, 47);
    auto* frame = new Marked(&window, true, 48);
    for (QWidget* widget : {pixel, shade, frame}) layout->addWidget(widget);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_FALSE(kbqttest::Access::FocusSignShown(pixel));
    EXPECT_FALSE(kbqttest::Access::FocusSignShown(shade));
    EXPECT_TRUE(kbqttest::Access::FocusSignShown(frame));
}

TEST(AccessWalk, FindsTheControlThatShowsNoFocusAndTheOneWithoutAName) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    field->setAccessibleName(QStringLiteral("Name"));
    // Takes the focus and paints nothing for it.
    auto* blank = new QWidget(&window);
    blank->setObjectName(QStringLiteral("blank"));
    blank->setAccessibleName(QStringLiteral("Blank"));
    blank->setFocusPolicy(Qt::StrongFocus);
    blank->setMinimumSize(60, 24);
    auto* nameless = new QPushButton(&window);
    nameless->setObjectName(QStringLiteral("nameless"));
    for (QWidget* widget : {static_cast<QWidget*>(field), blank, static_cast<QWidget*>(nameless)})
        layout->addWidget(widget);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_TRUE(kbqttest::Access::FocusSignShown(field));
    EXPECT_FALSE(kbqttest::Access::FocusSignShown(blank));
    const kbqttest::Access::Report report = kbqttest::Access::Walk().Page(QStringLiteral("form"), &window);
    EXPECT_EQ(report.Of(Fault::NoFocusSign).join(QStringLiteral(", ")).toStdString(),
              "QWidget/blank (QWidget)");
    EXPECT_EQ(report.Of(Fault::NoName).join(QStringLiteral(", ")).toStdString(),
              "QWidget/nameless (QPushButton)");
}

// A Tab stop a reader is told nothing of (an unnamed scroll area), a table
// that takes Tab cell by cell, and a button without focus: found, but for
// the one given by its form and name with the key route that does its job.
TEST(AccessWalk, FindsSilentStopsCellByCellTablesAndNoFocusControlsWithoutARoute) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    area->setObjectName(QStringLiteral("area"));
    area->setFocusPolicy(Qt::StrongFocus);
    auto* inside = new QLineEdit;
    inside->setAccessibleName(QStringLiteral("Inside"));
    area->setWidget(inside);
    // Two cells are enough for Tab to go from one to the other; one is not.
    auto* cells = new QTableWidget(1, 2, &window);
    cells->setObjectName(QStringLiteral("cells"));
    cells->setAccessibleName(QStringLiteral("Cells"));
    auto* cell = new QTableWidget(1, 1, &window);
    cell->setObjectName(QStringLiteral("cell"));
    cell->setAccessibleName(QStringLiteral("Cell"));
    auto* routed = new QPushButton(QStringLiteral("Routed"), &window);
    routed->setObjectName(QStringLiteral("routed"));
    auto* stranded = new QPushButton(QStringLiteral("Stranded"), &window);
    stranded->setObjectName(QStringLiteral("stranded"));
    for (QPushButton* button : {routed, stranded}) button->setFocusPolicy(Qt::NoFocus);
    for (QWidget* widget :
         {static_cast<QWidget*>(area), static_cast<QWidget*>(cells), static_cast<QWidget*>(cell),
          static_cast<QWidget*>(routed), static_cast<QWidget*>(stranded)})
        layout->addWidget(widget);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    kbqttest::Access::Walk walk;
    walk.routes.insert(QStringLiteral("QWidget/routed"), QStringLiteral("a key of its own"));
    const kbqttest::Access::Report report = walk.Page(QStringLiteral("form"), &window);
    auto found = [&](Fault fault) { return report.Of(fault).join(QStringLiteral(", ")).toStdString(); };
    EXPECT_EQ(found(Fault::SilentTabStop), "QWidget/area (QScrollArea)");
    EXPECT_EQ(found(Fault::TabPerCell), "QWidget/cells (QTableWidget)");
    EXPECT_EQ(found(Fault::TakesNoFocus), "QWidget/stranded (QPushButton)");
    // The routed button, the tables and the field are done by keys.
    EXPECT_EQ(report.jobs, 5);
    EXPECT_EQ(report.byKeys, 4);
    EXPECT_EQ(report.routed.join(QStringLiteral(", ")).toStdString(), "QWidget/routed");
}

// A combo box is spoken by its label and its value: one with neither a
// label nor a name is unnamed however its value reads, and one with a name
// of its own but no label is read by its value alone.
TEST(AccessWalk, FindsTheComboBoxReadByItsValueAlone) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bare = new QComboBox(&window);
    bare->setObjectName(QStringLiteral("bare"));
    auto* labelled = new QComboBox(&window);
    labelled->setObjectName(QStringLiteral("labelled"));
    auto* label = new QLabel(QStringLiteral("&Day:"), &window);
    label->setBuddy(labelled);
    auto* ownName = new QComboBox(&window);
    ownName->setObjectName(QStringLiteral("ownName"));
    ownName->setAccessibleName(QStringLiteral("Start"));
    for (QComboBox* box : {bare, labelled, ownName}) {
        box->addItems({QStringLiteral("Monday"), QStringLiteral("Tuesday")});
        layout->addWidget(box);
    }
    layout->addWidget(label);
    window.show();

    EXPECT_FALSE(kbqttest::Access::Named(bare));
    EXPECT_TRUE(kbqttest::Access::Named(labelled));
    kbqttest::Access::Walk walk;
    walk.keyboard = false;
    const kbqttest::Access::Report report = walk.Page(QStringLiteral("form"), &window);
    auto found = [&](Fault fault) { return report.Of(fault).join(QStringLiteral(", ")).toStdString(); };
    EXPECT_EQ(found(Fault::NoName), "QWidget/bare (QComboBox)");
    EXPECT_EQ(found(Fault::ReadByValue), "QWidget/ownName (QComboBox)");
    EXPECT_EQ(report.unnamed, 1);
}

}  // namespace
