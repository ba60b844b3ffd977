#pragma once
// The device tree's view: a tree of one column whose rows all have one
// height, laid out and painted only as far as they are on screen. A site may
// show hundreds of thousands of rows and a search shows a new tree at every
// key, so the view keeps no record per row: where a row lies is worked out
// from the visible rows of each shown branch (the open devices, say), and
// only the rows on screen are looked up and painted. A node is open unless
// the user closed it (while a search shows, only what was closed during it
// counts, so that the path to everything found is open).
//
// It answers what the control's pages and tests ask of a tree view:
// isExpanded, expand, collapse, the expanded and collapsed signals, the
// indentation (a style sheet may set it as the qproperty "indentation"),
// and a column that fits its contents where names must not be cut.

#include <QAbstractItemView>
#include <QPersistentModelIndex>

#include <unordered_set>
#include <vector>

#include "KWDXComponent_export.h"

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
    // name then scrolls into view rather than being cut.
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
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A shown entry: the i-th node of a branch of the filter.
    struct Entry {
        int branch = -1;
        int i = 0;
        bool IsValid() const { return branch >= 0; }
        bool operator==(const Entry& other) const { return branch == other.branch && i == other.i; }
    };

    bool IsOpen(int node) const;
    void SetOpen(const QModelIndex& index, bool open);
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
    Entry Next(const Entry& entry) const;
    bool HasChildren(const Entry& entry) const;
    int Depth(const Entry& entry) const;
    int ItemX(const Entry& entry) const { return (Depth(entry) + 1) * indentation(); }
    int ContentWidth() const;
    bool OnBranchSign(const Entry& entry, const QPoint& point) const;
    QStyleOptionViewItem ItemOption(const QModelIndex& index, const QRect& rect) const;

    GroupTreeFilter* m_pFilter;
    int m_nIndentation = -1;
    bool m_bFits = false;
    bool m_bSearching = false;
    bool m_bUserAct = false;
    int m_nPressedButton = 1;
    QPersistentModelIndex m_hover;
    std::unordered_set<int> m_closed;
    std::unordered_set<int> m_closedInSearch;

    // Worked out when first needed after a change: per branch of the
    // filter, its visible rows, its depth, and for a branch with open
    // children the visible rows before each of its entries.
    mutable bool m_bLaidOut = false;
    mutable int m_nRowHeight = 0;
    mutable std::vector<int> m_rows;
    mutable std::vector<int> m_depth;
    mutable std::vector<int> m_prefixAt;
    mutable std::vector<int> m_prefix;
};

}  // namespace KWDXComponent
