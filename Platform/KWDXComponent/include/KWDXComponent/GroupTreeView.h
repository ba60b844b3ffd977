#pragma once
// The device tree's view: a tree of one column whose rows all have one
// height, laid out and painted only as far as they are on screen. A site may
// show hundreds of thousands of rows and a search shows a new tree at every
// key, so the view keeps no record per row: where a row lies is worked out
// from the visible rows of each shown branch (the open devices, say), and
// only the rows on screen are looked up and painted. A node is open unless
// the user closed it (while a search shows, only what was closed during it
// counts, so that the path to everything found is open); the closed nodes
// are kept by what they stand for, so a new model closes the same devices.
//
// It gives what a tree view gives its user: the keys and mouse of a tree,
// right-to-left (rows mirrored, the signs right of the names), the chosen
// row painted across its whole width, and an accessible tree (role Tree, a
// child per shown row with its name, tick and open state, the chosen row
// followed as the focus moves) that a screen reader reads; and what the
// control's pages and tests ask of a tree view: isExpanded, expand,
// collapse, the expanded and collapsed signals, the indentation (a style
// sheet may set it as the qproperty "indentation"), and a column that fits
// its contents where names must not be cut.

#include <QAbstractItemView>
#include <QColor>
#include <QElapsedTimer>
#include <QPersistentModelIndex>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KWDXComponent_export.h"

class QAccessibleEvent;

namespace KWDXComponent {

class GroupTreeFilter;

class KWDXCOMPONENT_EXPORT GroupTreeView : public QAbstractItemView {
    Q_OBJECT
    Q_PROPERTY(int indentation READ indentation WRITE setIndentation)
public:
    explicit GroupTreeView(GroupTreeFilter* filter, QWidget* parent = nullptr);
    ~GroupTreeView() override;

    int indentation() const;
    void setIndentation(int indentation);
    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool expanded);
    // The column as wide as its widest name near the rows shown: a long
    // name then scrolls into view rather than being cut. The names are
    // measured once per layout (a new shown tree, a node opened or closed,
    // a scroll to rows not measured, a new font or style), never per hover.
    void SetFitsContents(bool fits);
    // Whether a search shows: the nodes closed during it count while it
    // does, and are forgotten once it ends.
    void SetSearching(bool searching);
    // Whether the view is handling a press or a key of the user's.
    bool InUserAction() const { return m_bUserAct; }
    // The button of the last press (1 left, 2 right).
    int PressedButton() const { return m_nPressedButton; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    int sizeHintForColumn(int column) const override;
    void keyboardSearch(const QString& search) override;
    void reset() override;
    void doItemsLayout() override;

public slots:
    void expand(const QModelIndex& index);
    void collapse(const QModelIndex& index);

signals:
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class GroupTreeAccessible;
    friend class GroupTreeRowAccessible;

    // A shown entry: the i-th node of a branch of the filter.
    struct Entry {
        int branch = -1;
        int i = 0;
        bool IsValid() const { return branch >= 0; }
        bool operator==(const Entry& other) const { return branch == other.branch && i == other.i; }
    };
    // What a closed node stands for (node type and id).
    using NodeKey = std::pair<int, int64_t>;
    using ClosedNodes = std::unordered_map<int, NodeKey>;

    bool IsOpen(int node) const;
    void SetOpen(const QModelIndex& index, bool open);
    void RekeyClosed();
    void RowsGoing();
    // Whether a key moves the choice or opens or closes the chosen node.
    static bool MovesTheChoice(int key);
    void Invalidate();
    void EnsureLayout() const;
    int RowCount() const;
    int RowHeight() const;
    Entry EntryOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Entry& entry) const;
    // The entry at a visible row, and the visible row of an entry (-1 when
    // a closed node hides it).
    Entry EntryAt(int row) const;
    int RowOf(const Entry& entry) const;
    int RowOf(const QModelIndex& index) const { return RowOf(EntryOf(index)); }
    QModelIndex IndexAtRow(int row) const { return IndexOf(EntryAt(row)); }
    Entry Next(const Entry& entry) const;
    bool HasChildren(const Entry& entry) const;
    int Depth(const Entry& entry) const;
    int ItemX(const Entry& entry) const { return (Depth(entry) + 1) * indentation(); }
    int ContentWidth() const;
    int MeasureRows(int first, int last) const;
    void InvalidateFit();
    // The rows are laid out left to right from the content's origin; the
    // viewport shows them scrolled, and mirrored right to left.
    QRect ToViewport(const QRect& laidOut) const;
    QPoint FromViewport(const QPoint& point) const;
    // A visible row across the viewport's whole width (empty for none).
    QRect RowRect(int row) const;
    QRect RowRect(const QModelIndex& index) const { return RowRect(RowOf(index)); }
    QModelIndex RowIndexAt(const QPoint& point) const;
    bool OnBranchSign(const Entry& entry, const QPoint& point) const;
    QStyleOptionViewItem ItemOption(const QModelIndex& index, const QRect& rect) const;
    // Tells a screen reader (when one listens) of an event of a shown row.
    void AnnounceRow(QAccessibleEvent& event, const QModelIndex& index);
    // Tells a reader of the tick box of a row whose tick changed.
    void AnnounceTick(const QModelIndex& index);
    // An offline device's grey fitted to the ground the rows are painted on.
    void FitOfflineInk();

    GroupTreeFilter* m_pFilter;
    int m_nIndentation = -1;
    bool m_bFits = false;
    bool m_bSearching = false;
    bool m_bUserAct = false;
    int m_nPressedButton = 1;
    // The name typed so far, and when its last letter came.
    QString m_typed;
    QElapsedTimer m_typedTime;
    QPersistentModelIndex m_hover;
    ClosedNodes m_closed;
    ClosedNodes m_closedInSearch;
    // Counts the shown trees: what was worked out for an earlier one (the
    // accessible rows, say) goes.
    uint64_t m_nShownTrees = 0;
    // The ground the offline grey was last fitted to.
    QColor m_offlineGround;

    // Worked out when first needed after a change: per branch of the
    // filter, its visible rows, its depth, and for a branch with open
    // children the visible rows before each of its entries.
    mutable bool m_bLaidOut = false;
    mutable int m_nRowHeight = 0;
    mutable std::vector<int> m_rows;
    mutable std::vector<int> m_depth;
    mutable std::vector<int> m_prefixAt;
    mutable std::vector<int> m_prefix;
    // The fitted column's width (-1: to be measured) and the rows it was
    // measured on.
    mutable int m_nFitWidth = -1;
    mutable int m_nFitFirst = 0;
    mutable int m_nFitLast = -1;
};

}  // namespace KWDXComponent
