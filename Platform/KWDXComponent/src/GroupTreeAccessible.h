#pragma once
// The device tree as a screen reader reads a tree view: the tree (role
// Tree, a table of one column) has a child per shown row, and each row
// tells its name, its tick (checkable, checked or partly) and whether it
// opens and is open, and has its tick box as a check box child; the chosen
// row is the focus child. A site may show
// hundreds of thousands of rows: a row's interface is made only when a
// reader asks for that row, and only a bounded number are kept (those on
// screen, the focus and those asked for last: KeptInterfaces), so a
// reader's walk of every row leaves nothing behind. A row's interface
// stands for its node in one shown tree: when the tree shows anew the rows
// kept are told gone and answer as gone (never as the row now in their
// place), and their ids are not handed to another object. The view tells
// of its rows only while a reader listens.

#include <QAccessibleWidget>

#include <cstdint>

#include "KWDXComponent/KeptInterfaces.h"

namespace KWDXComponent {

class GroupTreeView;

// The device trees' interfaces made on request; installed as the first view
// is made.
void InstallGroupTreeAccessible();
// Whether a screen reader (or a test's spy) listens; nothing is worked out
// for it otherwise.
bool AccessibilityListens();
void SendAccessibleEvent(QAccessibleEvent* event);
// An event Qt's item view has told a listening bridge itself: a test's spy
// hears it here.
void HeardFromItemView(QAccessibleEvent* event);

class GroupTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GroupTreeAccessible(GroupTreeView* view);
    ~GroupTreeAccessible() override;

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedRows().size(); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // The interface of a shown node's row, and of its tick box (a reader
    // tells a check box's tick, not a row's that opens).
    QAccessibleInterface* RowInterface(int node) const { return Row(node); }
    QAccessibleInterface* TickBox(int node) const;
    // A node's index in the shown tree it was read in; invalid once another
    // shows.
    static QModelIndex ShownIndex(GroupTreeView* tree, int node, uint64_t shownTree);

    // The shown tree is about to be made anew: the rows kept are told gone
    // while they still stand for their nodes, and let go.
    void RowsGoing();

private:
    GroupTreeView* View() const;
    // The interface of a shown node's row, made when first asked for.
    QAccessibleInterface* Row(int node) const;
    // Whether the node's row is on screen or the focus: kept whatever the
    // bound.
    bool OnScreen(int node) const;

    // By node.
    mutable KeptInterfaces m_rows;
    // The view's shown tree the rows were made for.
    mutable uint64_t m_nShownTree = 0;
};

}  // namespace KWDXComponent
