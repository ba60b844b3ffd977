// A big list in a tree view read by a screen reader: as Qt reads a tree view
// (the same children in the same order, names, states and places, the focus
// the view's own events tell), with the cells a reader asked for kept within
// a bound.
#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <string>
#include <vector>

#include "KWDXComponent/KeptInterfaces.h"
#include "KWDXComponent/ListAccessible.h"
#include "ListFixture.h"
#include "TreeFixture.h"

namespace {

using listtest::DeviceRows;
using treetest::Answering;
using treetest::Answers;
using treetest::EndRequest;
using treetest::ReadEveryChild;
using treetest::ReadRow;
using treetest::Walk;

// What a reader reads of a child: its role, name, state, place in the view
// and index among its parent's children.
std::string Read(QAccessibleInterface* child, QWidget* view) {
    if (child == nullptr) return "none";
    const QAccessible::State s = child->state();
    const QString state = QStringLiteral("%1%2%3%4%5%6%7%8")
                              .arg(s.invalid ? "invalid " : "", s.invisible ? "invisible " : "",
                                   s.selected ? "selected " : "", s.focused ? "focused " : "",
                                   s.selectable ? "selectable " : "", s.focusable ? "focusable " : "",
                                   s.disabled ? "disabled " : "", s.expandable ? "expandable " : "");
    const QRect place = child->rect().translated(-view->mapToGlobal(QPoint(0, 0)));
    return QStringLiteral("role %1 \"%2\" [%3] at %4,%5 %6x%7, child %8")
        .arg(child->role())
        .arg(child->text(QAccessible::Name), state)
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height())
        .arg(child->parent() ? child->parent()->indexOfChild(child) : -2)
        .toStdString();
}

// Qt's own tree view beside one read as a bounded list, over one model.
class ListBesideQtsOwn : public ::testing::Test {
protected:
    explicit ListBesideQtsOwn(int rows = 40) : model(rows) {
        auto* layout = new QHBoxLayout(&window);
        for (QTreeView* view : {&plain, &bounded}) {
            view->setModel(&model);
            view->setRootIsDecorated(false);
            view->setUniformRowHeights(true);
            view->setSelectionMode(QAbstractItemView::SingleSelection);
            view->setFixedSize(300, 360);  // both alike, their columns seen whole
            // Qt makes a view's interface at this (whether one reads it or
            // not): the bounded one is made in its place.
            view->setAccessibleName(QStringLiteral("Devices"));
            layout->addWidget(view);
        }
        KWDXComponent::ReadAsBoundedList(&bounded);
        // The keyboard elsewhere as the window shows: neither view has a
        // current row yet.
        layout->insertWidget(0, &field);
        window.resize(900, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    DeviceRows model;
    QWidget window;
    QLineEdit field;
    QTreeView plain;
    QTreeView bounded;
};

}  // namespace

// Every child read alike, the headers' row first; the table's rows and
// columns and a cell by place; then the keys moving the current row: the
// focus child, and the child Qt's own events name as focused, are the same
// cell in both.
TEST_F(ListBesideQtsOwn, AReaderReadsItAsQtReadsATreeView) {
    for (QTreeView* view : {&plain, &bounded})
        view->selectionModel()->setCurrentIndex(model.index(5, 1), QItemSelectionModel::NoUpdate);
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(&plain);
    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&bounded);
    ASSERT_NE(qt, nullptr);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(ours, qt);
    EXPECT_EQ(ours->role(), qt->role());
    ASSERT_EQ(ours->childCount(), qt->childCount());
    ASSERT_GT(ours->childCount(), 80);
    // Qt's own reads the current cell of a view without the focus as focused
    // too; the focus is one object, and neither view has it here.
    const auto qtRead = [this](QAccessibleInterface* cell) {
        std::string read = Read(cell, &plain);
        const std::string focused = "focused ";
        const size_t at = read.find(focused);
        if (at != std::string::npos) read.erase(at, focused.size());
        return read;
    };
    for (int i = 0; i < ours->childCount(); ++i)
        EXPECT_EQ(Read(ours->child(i), &bounded), qtRead(qt->child(i))) << "child " << i;
    ASSERT_NE(ours->tableInterface(), nullptr);
    EXPECT_EQ(ours->tableInterface()->rowCount(), qt->tableInterface()->rowCount());
    EXPECT_EQ(ours->tableInterface()->columnCount(), qt->tableInterface()->columnCount());
    EXPECT_EQ(Read(ours->tableInterface()->cellAt(7, 1), &bounded),
              qtRead(qt->tableInterface()->cellAt(7, 1)));
    // A cell's Toggle chooses its row; the one row chosen of a list of single
    // choice stays chosen, as the keys and the mouse leave it.
    for (int toggle = 0; toggle < 2; ++toggle) {
        QAccessibleActionInterface* ourAction = ours->tableInterface()->cellAt(7, 1)->actionInterface();
        QAccessibleActionInterface* qtAction = qt->tableInterface()->cellAt(7, 1)->actionInterface();
        ASSERT_NE(ourAction, nullptr);
        ASSERT_NE(qtAction, nullptr);
        EXPECT_EQ(ourAction->actionNames(), qtAction->actionNames());
        ourAction->doAction(QAccessibleActionInterface::toggleAction());
        qtAction->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(bounded.selectionModel()->selectedIndexes(), plain.selectionModel()->selectedIndexes())
            << "toggle " << toggle;
    }
    EXPECT_EQ(bounded.selectionModel()->selectedRows(), QModelIndexList{model.index(7, 0)});

    // Each with the keyboard in turn: the keys move the current row alike.
    // The view's own events name the focused cell by its place among the
    // children, the same in both (the header's row first); the focus child
    // is that cell.
    for (QTreeView* view : {&plain, &bounded}) {
        view->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }));
        for (int key = 0; key < 3; ++key) QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_End);
        QTest::keyClick(view, Qt::Key_Up);
    }
    const QModelIndex current = bounded.currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current, plain.currentIndex());
    const int told = (current.row() + 1) * model.columnCount() + current.column();
    EXPECT_EQ(Read(ours->focusChild(), &bounded), Read(qt->child(told), &plain));
    const QPoint atCell = bounded.viewport()->mapToGlobal(bounded.visualRect(model.index(9, 1)).center());
    EXPECT_EQ(Read(ours->childAt(atCell.x(), atCell.y()), &bounded),
              Read(ours->tableInterface()->cellAt(9, 1), &bounded));
}

// A cell a reader holds while a row comes before it answers as gone, never
// as the cell now in its place; asked again, the list answers with the cell
// there now.
TEST_F(ListBesideQtsOwn, ACellHeldWhileRowsComeAnswersAsGoneNeverAsAnother) {
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&bounded);
    QAccessibleInterface* held = reader->tableInterface()->cellAt(5, 0);
    ASSERT_NE(held, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(held);
    ASSERT_EQ(Answers(id).substr(Answers(id).find(": ") + 2), "Device 5");
    model.AddFirst();
    EXPECT_EQ(Answers(id), "") << "the cell held";
    EXPECT_EQ(reader->tableInterface()->cellAt(5, 0)->text(QAccessible::Name).toStdString(), "Device 4");
    EXPECT_EQ(reader->tableInterface()->rowCount(), 41);
}

namespace {

class BigListBesideQtsOwn : public ListBesideQtsOwn {
protected:
    BigListBesideQtsOwn() : ListBesideQtsOwn(6000) {}
};

}  // namespace

// Qt's bridge answers a call for every child (GetChildren) within one turn:
// every cell it answers with answers as itself until the reader asks again.
// From then on the cells kept are bounded (the headers, those on screen, the
// current row's and those asked for last), as through a walk of a cell a
// request; a cell let go answers as gone, and is made again when asked for.
// Qt's own interface keeps every one.
TEST_F(BigListBesideQtsOwn, TheCellsOfOneRequestAllAnswerAndTheBoundHoldsBetweenRequests) {
    bounded.setCurrentIndex(model.index(3, 0));
    bounded.scrollToBottom();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&bounded);
    const int columns = model.columnCount();
    const int onScreen =
        (bounded.viewport()->height() / bounded.visualRect(model.index(0, 0)).height() + 2) * columns;
    for (const Walk& walk : treetest::kWalks) {
        const std::vector<ReadRow> read = ReadEveryChild(reader, walk.oneRequest);
        ASSERT_EQ(read.size(), static_cast<size_t>(reader->childCount())) << walk.name;
        ASSERT_GT(read.size(), 12000u);
        EndRequest();
        if (walk.oneRequest) {
            EXPECT_EQ(Answering(read), read.size()) << walk.name << ": the cells answered with";
        }
        QAccessibleInterface* again = reader->child(2000);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(QAccessible::Name), read[2000].name);
        EXPECT_EQ(reader->indexOfChild(again), 2000);
        EXPECT_LE(Answering(read), KWDXComponent::KeptInterfaces::kBound + onScreen + 2 * columns + 1)
            << walk.name << ": kept of " << read.size() << " cells read";
        const size_t last = read.size() - 1;
        EXPECT_NE(Answers(read[last].id), "") << walk.name << ": the last row, on screen";
        EXPECT_NE(Answers(read[(3 + 1) * columns].id), "") << walk.name << ": the current row";
        EXPECT_NE(Answers(read[0].id), "") << walk.name << ": a header";
        EndRequest();
    }

    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(&plain);
    const std::vector<ReadRow> read = ReadEveryChild(qt);
    EndRequest();
    qt->child(2000);
    EXPECT_EQ(Answering(read), read.size()) << "Qt's own keeps every cell";
}

namespace {

// A row a reader may hold, answering while its key is kept.
class HeldRow : public QAccessibleInterface {
public:
    explicit HeldRow(int64_t key) : m_key(key) {}
    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return QStringLiteral("Row %1").arg(m_key); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override { return QAccessible::State(); }

private:
    int64_t m_key;
};

}  // namespace

// A row a reader keeps coming back to is one it asked for last, each time:
// after more than the bound of other rows, each read in a request of its
// own between the reader's returns to it, it still answers as itself; a row
// read once that long ago answers as gone.
TEST(KeptInterfaces, ARowReadAgainCountsAsReadLast) {
    QObject view;
    KWDXComponent::KeptInterfaces kept(&view, [] { return KWDXComponent::KeptInterfaces::Spared(); });
    const auto read = [&kept](int64_t key) {
        return QAccessible::uniqueId(kept.Get(key, [key] { return new HeldRow(key); }));
    };
    const QAccessible::Id again = read(0);
    const QAccessible::Id once = read(1);
    EndRequest();
    for (int64_t key = 2; key < static_cast<int64_t>(KWDXComponent::KeptInterfaces::kBound) + 10; ++key) {
        read(key);
        EXPECT_EQ(read(0), again) << key;
        EndRequest();
    }
    read(-1);
    EXPECT_EQ(Answers(again), "role 34: Row 0") << "the row read again";
    EXPECT_EQ(Answers(once), "") << "the row read once, long ago";
    EXPECT_LE(kept.Count(), KWDXComponent::KeptInterfaces::kBound + 2);
}
