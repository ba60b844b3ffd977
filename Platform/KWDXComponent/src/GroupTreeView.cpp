#include "KWDXComponent/GroupTreeView.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GroupTreeAccessible.h"
#include "GroupTreeFilter.h"
#include "KBGui/KBFocusRing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "KWDXModel/TreeNodes.h"

namespace KWDXComponent {

namespace {

// How many rows around the shown ones the column's width is measured on, as
// a tree view's header measures a column fitted to its contents.
constexpr int kMeasuredRows = 1000;

// How far a text stands out from its ground at least (WCAG 2's contrast
// ratio for normal text).
constexpr double kTextContrast = 4.5;

double Luminance(const QColor& colour) {
    const auto linear = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The grey nearest the given one that stands out from the ground as text
// must: lighter on a ground that white stands out from more, else darker
// (one of the two always reaches the ratio).
QColor ReadableGrey(const QColor& grey, const QColor& ground) {
    const bool lighter = Contrast(Qt::white, ground) > Contrast(Qt::black, ground);
    QColor ink = grey;
    for (int level = grey.red(); Contrast(ink, ground) < kTextContrast && level != (lighter ? 255 : 0);) {
        level += lighter ? 1 : -1;
        ink = QColor(level, level, level);
    }
    return ink;
}

}  // namespace

GroupTreeView::GroupTreeView(GroupTreeFilter* filter, QWidget* parent)
    : QAbstractItemView(parent), m_pFilter(filter) {
    // Before the model: with a reader listening, its reset asks for the
    // view's interface, which Qt keeps for the view's life.
    InstallGroupTreeAccessible();
    setModel(filter);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    viewport()->setAttribute(Qt::WA_Hover);
    connect(filter, &QAbstractProxyModel::sourceModelChanged, this, &GroupTreeView::RekeyClosed);
    connect(filter, &QAbstractItemModel::modelAboutToBeReset, this, &GroupTreeView::RowsGoing);
}

GroupTreeView::~GroupTreeView() = default;

int GroupTreeView::indentation() const {
    return m_nIndentation >= 0 ? m_nIndentation
                               : style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
}

void GroupTreeView::setIndentation(int indentation) {
    if (indentation == m_nIndentation) return;
    m_nIndentation = indentation;
    InvalidateFit();
    updateGeometries();
    viewport()->update();
}

void GroupTreeView::SetFitsContents(bool fits) {
    m_bFits = fits;
    InvalidateFit();
    updateGeometries();
    viewport()->update();
}

void GroupTreeView::SetSearching(bool searching) {
    m_bSearching = searching;
    if (!searching) m_closedInSearch.clear();
    Invalidate();
}

bool GroupTreeView::IsOpen(int node) const {
    const ClosedNodes& closed = m_bSearching ? m_closedInSearch : m_closed;
    return closed.empty() || closed.count(node) == 0;
}

bool GroupTreeView::isExpanded(const QModelIndex& index) const {
    const int node = m_pFilter->NodeOf(index);
    return node >= 0 && IsOpen(node);
}

void GroupTreeView::setExpanded(const QModelIndex& index, bool expanded) { SetOpen(index, expanded); }

void GroupTreeView::expand(const QModelIndex& index) { SetOpen(index, true); }

void GroupTreeView::collapse(const QModelIndex& index) { SetOpen(index, false); }

// What the user opens is open in and out of searches; what the user closes
// stays closed out of searches, and in the present search.
void GroupTreeView::SetOpen(const QModelIndex& index, bool open) {
    const int node = m_pFilter->NodeOf(index);
    if (node < 0 || IsOpen(node) == open) return;
    const int rowsBefore = AccessibilityListens() ? RowCount() : 0;
    if (open) {
        m_closed.erase(node);
        m_closedInSearch.erase(node);
    } else {
        const NodeKey key = m_pFilter->KeyOf(node);
        m_closed.emplace(node, key);
        if (m_bSearching) m_closedInSearch.emplace(node, key);
    }
    Invalidate();
    if (AccessibilityListens()) {
        QAccessible::State changed;
        changed.expanded = true;
        QAccessibleStateChangeEvent state(this, changed);
        AnnounceRow(state, index);
        const int row = RowOf(index);
        const int rows = std::abs(RowCount() - rowsBefore);
        if (row >= 0 && rows > 0) {
            QAccessibleTableModelChangeEvent change(this,
                                                    open ? QAccessibleTableModelChangeEvent::RowsInserted
                                                         : QAccessibleTableModelChangeEvent::RowsRemoved);
            change.setFirstRow(row + 1);
            change.setLastRow(row + rows);
            change.setFirstColumn(0);
            change.setLastColumn(0);
            SendAccessibleEvent(&change);
        }
    }
    if (open)
        emit expanded(index);
    else
        emit collapsed(index);
}

// A new model numbers its nodes anew: the closed nodes are found again by
// what they stand for (a device no longer there is forgotten). Without a
// model there is nothing to find them in, and they wait for the next.
void GroupTreeView::RekeyClosed() {
    if (!m_pFilter->Model()) return;
    for (ClosedNodes* closed : {&m_closed, &m_closedInSearch}) {
        ClosedNodes rekeyed;
        for (const auto& node : *closed) {
            const int now = m_pFilter->NodeOfKey(node.second);
            if (now >= 0) rekeyed.emplace(now, node.second);
        }
        closed->swap(rekeyed);
    }
    m_bLaidOut = false;
}

void GroupTreeView::Invalidate() {
    m_bLaidOut = false;
    InvalidateFit();
    updateGeometries();
    viewport()->update();
}

void GroupTreeView::InvalidateFit() { m_nFitWidth = -1; }

// A reader's rows of the tree shown so far are told gone before it goes.
void GroupTreeView::RowsGoing() {
    if (!AccessibilityListens()) return;
    if (auto* tree = dynamic_cast<GroupTreeAccessible*>(QAccessible::queryAccessibleInterface(this)))
        tree->RowsGoing();
}

// The item view tells a listening bridge of the new shown tree, as every
// Qt item view does.
void GroupTreeView::reset() {
    m_bLaidOut = false;
    InvalidateFit();
    ++m_nShownTrees;
    m_hover = QPersistentModelIndex();
    QAbstractItemView::reset();
    if (!AccessibilityListens()) return;
    QAccessibleTableModelChangeEvent made(this, QAccessibleTableModelChangeEvent::ModelReset);
    HeardFromItemView(&made);
}

void GroupTreeView::doItemsLayout() {
    m_bLaidOut = false;
    m_nRowHeight = 0;
    InvalidateFit();
    QAbstractItemView::doItemsLayout();
}

void GroupTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    m_bLaidOut = false;
    InvalidateFit();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void GroupTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    m_bLaidOut = false;
    InvalidateFit();
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

// A node's new name may widen the fitted column: measured again once, after
// the changes of this turn. A change of presence or of a tick leaves the
// widths as they are (a site's devices going offline together cost the
// column nothing).
void GroupTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QVector<int>& roles) {
    const auto changed = [&](int role) { return roles.isEmpty() || roles.contains(role); };
    if (m_bFits && (changed(Qt::DisplayRole) || changed(Qt::DecorationRole) || changed(Qt::FontRole) ||
                    changed(Qt::SizeHintRole)))
        scheduleDelayedItemsLayout();
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft != bottomRight || !AccessibilityListens()) return;
    if (changed(Qt::CheckStateRole)) {
        QAccessible::State state;
        state.checked = true;
        state.checkStateMixed = true;
        QAccessibleStateChangeEvent event(this, state);
        AnnounceRow(event, topLeft);
        AnnounceTick(topLeft);
    }
    if (changed(Qt::DisplayRole)) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        AnnounceRow(event, topLeft);
    }
}

void GroupTreeView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        m_nRowHeight = 0;
        m_bLaidOut = false;
        InvalidateFit();
    }
    QAbstractItemView::changeEvent(event);
}

// One pass over the branches, the deepest first (the filter lays a
// branch's children out before it): a branch without shown children below
// its entries has as many rows as entries, one with them counts the rows of
// its open entries.
void GroupTreeView::EnsureLayout() const {
    if (m_bLaidOut) return;
    m_bLaidOut = true;
    const int branches = m_pFilter->BranchCount();
    m_rows.assign(static_cast<size_t>(branches), 0);
    m_depth.assign(static_cast<size_t>(branches), 0);
    m_prefixAt.assign(static_cast<size_t>(branches), -1);
    m_prefix.clear();
    for (int b = 0; b < branches; ++b) {
        const GroupTreeFilter::Branch& branch = m_pFilter->BranchAt(b);
        if (branch.branches == 0) {
            m_rows[static_cast<size_t>(b)] = branch.count;
            continue;
        }
        m_prefixAt[static_cast<size_t>(b)] = static_cast<int>(m_prefix.size());
        int total = 0;
        for (int i = 0; i < branch.count; ++i) {
            m_prefix.push_back(total);
            ++total;
            const int below = m_pFilter->Below(b, i);
            if (below >= 0 && IsOpen(m_pFilter->NodeAt(b, i))) total += m_rows[static_cast<size_t>(below)];
        }
        m_prefix.push_back(total);
        m_rows[static_cast<size_t>(b)] = total;
    }
    for (int b = branches - 1; b >= 0; --b) {
        const int parent = m_pFilter->BranchAt(b).parent;
        m_depth[static_cast<size_t>(b)] = parent < 0 ? 0 : m_depth[static_cast<size_t>(parent)] + 1;
    }
}

int GroupTreeView::RowCount() const {
    EnsureLayout();
    const int top = m_pFilter->Top();
    return top < 0 ? 0 : m_rows[static_cast<size_t>(top)];
}

int GroupTreeView::RowHeight() const {
    if (m_nRowHeight > 0) return m_nRowHeight;
    const QModelIndex first = model()->index(0, 0);
    int height = fontMetrics().height();
    if (first.isValid()) {
        const QStyleOptionViewItem option = ItemOption(first, QRect());
        height = std::max(height, itemDelegate(first)->sizeHint(option, first).height());
    }
    m_nRowHeight = std::max(1, height);
    return m_nRowHeight;
}

GroupTreeView::Entry GroupTreeView::EntryOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != m_pFilter) return Entry();
    return {static_cast<int>(index.internalId()), index.row()};
}

QModelIndex GroupTreeView::IndexOf(const Entry& entry) const {
    return entry.IsValid() ? m_pFilter->index(entry.i, 0, m_pFilter->IndexOf(entry.branch)) : QModelIndex();
}

GroupTreeView::Entry GroupTreeView::EntryAt(int row) const {
    EnsureLayout();
    int branch = m_pFilter->Top();
    if (branch < 0 || row < 0 || row >= RowCount()) return Entry();
    while (true) {
        const int at = m_prefixAt[static_cast<size_t>(branch)];
        if (at < 0) return {branch, row};
        const int count = m_pFilter->BranchAt(branch).count;
        const int* prefix = m_prefix.data() + at;
        const int i = static_cast<int>(std::upper_bound(prefix, prefix + count, row) - prefix) - 1;
        if (row == prefix[i]) return {branch, i};
        row -= prefix[i] + 1;
        branch = m_pFilter->Below(branch, i);
        if (branch < 0) return Entry();
    }
}

int GroupTreeView::RowOf(const Entry& entry) const {
    if (!entry.IsValid()) return -1;
    EnsureLayout();
    Entry at = entry;
    int row = 0;
    while (true) {
        const int prefixAt = m_prefixAt[static_cast<size_t>(at.branch)];
        row += prefixAt < 0 ? at.i : m_prefix[static_cast<size_t>(prefixAt + at.i)];
        const GroupTreeFilter::Branch& branch = m_pFilter->BranchAt(at.branch);
        if (branch.parent < 0) return row;
        if (!IsOpen(branch.node)) return -1;
        ++row;
        at = {branch.parent, branch.row};
    }
}

bool GroupTreeView::HasChildren(const Entry& entry) const {
    return entry.IsValid() && m_pFilter->Below(entry.branch, entry.i) >= 0;
}

int GroupTreeView::Depth(const Entry& entry) const {
    EnsureLayout();
    return entry.IsValid() ? m_depth[static_cast<size_t>(entry.branch)] : 0;
}

GroupTreeView::Entry GroupTreeView::Next(const Entry& entry) const {
    if (!entry.IsValid()) return Entry();
    const int below = m_pFilter->Below(entry.branch, entry.i);
    if (below >= 0 && IsOpen(m_pFilter->NodeAt(entry.branch, entry.i))) return {below, 0};
    Entry at = entry;
    while (true) {
        const GroupTreeFilter::Branch& branch = m_pFilter->BranchAt(at.branch);
        if (at.i + 1 < branch.count) return {at.branch, at.i + 1};
        if (branch.parent < 0) return Entry();
        at = {branch.parent, branch.row};
    }
}

// The fitted width is measured on the rows around the shown ones, as a
// tree view's header fitted to its contents measures them, and kept until
// the layout changes or the view scrolls to rows not measured.
int GroupTreeView::ContentWidth() const {
    const int shown = viewport()->width();
    if (!m_bFits) return shown;
    if (m_nFitWidth < 0) {
        const int height = RowHeight();
        m_nFitFirst = std::max(0, verticalOffset() / height - kMeasuredRows / 2);
        m_nFitLast = std::min(RowCount() - 1, m_nFitFirst + kMeasuredRows - 1);
        m_nFitWidth = MeasureRows(m_nFitFirst, m_nFitLast);
    }
    return std::max(shown, m_nFitWidth);
}

QRect GroupTreeView::ToViewport(const QRect& laidOut) const {
    const QRect scrolled = laidOut.translated(-horizontalOffset(), -verticalOffset());
    return isRightToLeft() ? QStyle::visualRect(Qt::RightToLeft, viewport()->rect(), scrolled) : scrolled;
}

QPoint GroupTreeView::FromViewport(const QPoint& point) const {
    const QPoint unmirrored =
        isRightToLeft() ? QPoint(viewport()->width() - 1 - point.x(), point.y()) : point;
    return unmirrored + QPoint(horizontalOffset(), verticalOffset());
}

QRect GroupTreeView::RowRect(int row) const {
    if (row < 0) return QRect();
    return QRect(0, row * RowHeight() - verticalOffset(), viewport()->width(), RowHeight());
}

QRect GroupTreeView::visualRect(const QModelIndex& index) const {
    const Entry entry = EntryOf(index);
    const int row = RowOf(entry);
    if (row < 0) return QRect();
    const int x = ItemX(entry);
    return ToViewport(QRect(x, row * RowHeight(), std::max(0, ContentWidth() - x), RowHeight()));
}

// As a tree view does, the rows are laid out and the scroll bars set to
// them first: a new font or tree whose layout waits for the event loop
// would else leave the bar's range too short for the row.
void GroupTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    executeDelayedItemsLayout();
    const Entry entry = EntryOf(index);
    const int row = RowOf(entry);
    if (row < 0) return;
    const int height = RowHeight();
    if (verticalScrollBar()->maximum() != std::max(0, RowCount() * height - viewport()->height()))
        updateGeometries();
    const int top = row * height;
    const int shown = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    switch (hint) {
        case PositionAtTop:
            value = top;
            break;
        case PositionAtBottom:
            value = top + height - shown;
            break;
        case PositionAtCenter:
            value = top - (shown - height) / 2;
            break;
        case EnsureVisible:
            if (top < value)
                value = top;
            else if (top + height > value + shown)
                value = top + height - shown;
            break;
    }
    bar->setValue(value);
    if (m_bFits) {
        const int x = ItemX(entry);
        QScrollBar* across = horizontalScrollBar();
        if (x < across->value() || x > across->value() + viewport()->width())
            across->setValue(x - indentation());
    }
}

QModelIndex GroupTreeView::indexAt(const QPoint& point) const {
    const QPoint at = FromViewport(point);
    if (at.y() < 0) return QModelIndex();
    const Entry entry = EntryAt(at.y() / RowHeight());
    if (!entry.IsValid()) return QModelIndex();
    if (at.x() < ItemX(entry) || at.x() >= ContentWidth()) return QModelIndex();
    return IndexOf(entry);
}

// The row's index wherever on the row the point lies.
QModelIndex GroupTreeView::RowIndexAt(const QPoint& point) const {
    const QPoint at = FromViewport(point);
    return at.y() < 0 ? QModelIndex() : IndexAtRow(at.y() / RowHeight());
}

bool GroupTreeView::OnBranchSign(const Entry& entry, const QPoint& point) const {
    if (!HasChildren(entry)) return false;
    const int x = FromViewport(point).x();
    const int start = Depth(entry) * indentation();
    return x >= start && x < start + indentation();
}

// The width of the widest row near the shown ones, as a header fitted to
// its contents measures it.
int GroupTreeView::sizeHintForColumn(int column) const {
    if (column != 0) return -1;
    const int rows = RowCount();
    if (rows == 0) return -1;
    const int first = std::max(0, verticalOffset() / RowHeight() - kMeasuredRows / 2);
    return MeasureRows(first, std::min(rows - 1, first + kMeasuredRows - 1));
}

int GroupTreeView::MeasureRows(int first, int last) const {
    const int height = RowHeight();
    int width = 0;
    Entry entry = EntryAt(first);
    for (int row = first; row <= last && entry.IsValid(); ++row, entry = Next(entry)) {
        const QModelIndex index = IndexOf(entry);
        const QStyleOptionViewItem option = ItemOption(index, QRect(0, 0, 0, height));
        width = std::max(width, ItemX(entry) + itemDelegate(index)->sizeHint(option, index).width());
    }
    return width;
}

QStyleOptionViewItem GroupTreeView::ItemOption(const QModelIndex& index, const QRect& rect) const {
    QStyleOptionViewItem option = viewOptions();
    option.rect = rect;
    // A chosen row reads as chosen across its whole width, as a tree view's
    // rows do.
    option.showDecorationSelected = true;
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    if (!index.isValid()) return option;
    const Qt::ItemFlags flags = index.flags();
    if (!(flags & Qt::ItemIsEnabled)) option.state &= ~QStyle::State_Enabled;
    if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (index == currentIndex() && hasFocus()) option.state |= QStyle::State_HasFocus;
    if (index == m_hover) option.state |= QStyle::State_MouseOver;
    return option;
}

// The skins paint the trees on grounds from white to dark blue: the model's
// grey is readable on white only.
void GroupTreeView::FitOfflineInk() {
    const QColor ground = viewport()->palette().color(viewport()->backgroundRole());
    if (ground == m_offlineGround) return;
    m_offlineGround = ground;
    m_pFilter->SetOfflineInk(ReadableGrey(QColor(QRgb(KWDXModel::OFFLINE_GREY)), ground));
}

void GroupTreeView::paintEvent(QPaintEvent* event) {
    FitOfflineInk();
    QPainter painter(viewport());
    const int rows = RowCount();
    if (rows == 0) return;
    const int height = RowHeight();
    const QRect area = event->rect();
    const int first = std::max(0, (area.top() + verticalOffset()) / height);
    const int last = std::min(rows - 1, (area.bottom() + verticalOffset()) / height);
    const int width = ContentWidth();
    const int indent = indentation();
    Entry entry = EntryAt(first);
    for (int row = first; row <= last && entry.IsValid(); ++row, entry = Next(entry)) {
        const QModelIndex index = IndexOf(entry);
        const int y = row * height;
        const int x = ItemX(entry);
        QStyleOptionViewItem line = ItemOption(index, ToViewport(QRect(0, y, width, height)));
        line.showDecorationSelected =
            style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &line, this);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &line, &painter, this);
        QStyleOptionViewItem option =
            ItemOption(index, ToViewport(QRect(x, y, std::max(0, width - x), height)));
        option.widget = this;
        // The skins' sheets keep the style's focus frame off the rows: the
        // keyboard's current row rings itself, once.
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        itemDelegate(index)->paint(&painter, plain, index);
        KBGUI::PaintKeyboardCell(painter, option);
        QStyleOptionViewItem sign = ItemOption(index, ToViewport(QRect(x - indent, y, indent, height)));
        sign.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        sign.state |= QStyle::State_Item;
        if (HasChildren(entry)) {
            sign.state |= QStyle::State_Children;
            if (IsOpen(m_pFilter->NodeAt(entry.branch, entry.i))) sign.state |= QStyle::State_Open;
        }
        if (entry.i + 1 < m_pFilter->BranchAt(entry.branch).count) sign.state |= QStyle::State_Sibling;
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &sign, &painter, this);
    }
}

void GroupTreeView::updateGeometries() {
    const int height = RowHeight();
    QScrollBar* down = verticalScrollBar();
    down->setSingleStep(height);
    down->setPageStep(viewport()->height());
    down->setRange(0, std::max(0, RowCount() * height - viewport()->height()));
    QScrollBar* across = horizontalScrollBar();
    across->setSingleStep(std::max(1, height));
    across->setPageStep(viewport()->width());
    across->setRange(0, std::max(0, ContentWidth() - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void GroupTreeView::scrollContentsBy(int dx, int dy) {
    if (m_bFits && dy != 0 && m_nFitWidth >= 0) {
        // Rows not measured may be wider.
        const int height = RowHeight();
        const int top = verticalOffset() / height;
        const int bottom = (verticalOffset() + viewport()->height()) / height;
        if (top < m_nFitFirst || (bottom > m_nFitLast && m_nFitLast < RowCount() - 1)) {
            InvalidateFit();
            QScrollBar* across = horizontalScrollBar();
            across->setRange(0, std::max(0, ContentWidth() - viewport()->width()));
        }
    }
    // Right to left, the content moves the other way as the bar's value grows.
    viewport()->scroll(isRightToLeft() ? -dx : dx, dy);
}

int GroupTreeView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int GroupTreeView::verticalOffset() const { return verticalScrollBar()->value(); }

bool GroupTreeView::isIndexHidden(const QModelIndex& index) const { return RowOf(EntryOf(index)) < 0; }

void GroupTreeView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    const int height = RowHeight();
    const QRect area = rect.normalized();
    const int first = std::max(0, (area.top() + verticalOffset()) / height);
    const int last = std::min(RowCount() - 1, (area.bottom() + verticalOffset()) / height);
    QItemSelection selection;
    Entry entry = EntryAt(first);
    for (int row = first; row <= last && entry.IsValid(); ++row, entry = Next(entry)) {
        const QModelIndex index = IndexOf(entry);
        selection.select(index, index);
        if (selectionMode() == SingleSelection) break;
    }
    selectionModel()->select(selection, command);
}

// A chosen row is highlighted across its whole width, sign included.
QRegion GroupTreeView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        // A range lies in one branch; its rows on screen are enough.
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QRect rect = RowRect(range.model()->index(row, 0, range.parent()));
            if (rect.intersects(shown)) region += rect;
            if (region.rectCount() > shown.height()) return QRegion(shown);
        }
    }
    return region;
}

QModelIndex GroupTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = RowCount();
    if (rows == 0) return QModelIndex();
    const QModelIndex current = currentIndex();
    const Entry entry = EntryOf(current);
    const int row = RowOf(entry);
    if (row < 0) return IndexOf(EntryAt(0));
    const int page = std::max(1, viewport()->height() / RowHeight());
    // Right to left, the children lie to the left.
    if (isRightToLeft() && (cursorAction == MoveLeft || cursorAction == MoveRight))
        cursorAction = cursorAction == MoveLeft ? MoveRight : MoveLeft;
    switch (cursorAction) {
        case MoveUp:
        case MovePrevious:
            return IndexOf(EntryAt(std::max(0, row - 1)));
        case MoveDown:
        case MoveNext:
            return IndexOf(EntryAt(std::min(rows - 1, row + 1)));
        case MovePageUp:
            return IndexOf(EntryAt(std::max(0, row - page)));
        case MovePageDown:
            return IndexOf(EntryAt(std::min(rows - 1, row + page)));
        case MoveHome:
            return IndexOf(EntryAt(0));
        case MoveEnd:
            return IndexOf(EntryAt(rows - 1));
        case MoveLeft: {
            const int node = m_pFilter->NodeAt(entry.branch, entry.i);
            if (HasChildren(entry) && IsOpen(node)) {
                collapse(current);
                return current;
            }
            const QModelIndex parent = current.parent();
            return parent.isValid() ? parent : current;
        }
        case MoveRight: {
            if (!HasChildren(entry)) return current;
            if (!IsOpen(m_pFilter->NodeAt(entry.branch, entry.i))) {
                expand(current);
                return current;
            }
            return IndexOf({m_pFilter->Below(entry.branch, entry.i), 0});
        }
    }
    return current;
}

// A press makes the pressed node current before its click (or tick) is
// reported: the node the user acts on is the chosen one. A press on a
// node's sign opens or closes it and chooses nothing.
void GroupTreeView::mousePressEvent(QMouseEvent* event) {
    const bool outer = m_bUserAct;
    m_bUserAct = true;
    m_nPressedButton = static_cast<int>(event->button());
    const Entry entry = EntryOf(RowIndexAt(event->pos()));
    if (event->button() == Qt::LeftButton && OnBranchSign(entry, event->pos())) {
        const QModelIndex index = IndexOf(entry);
        SetOpen(index, !IsOpen(m_pFilter->NodeAt(entry.branch, entry.i)));
        m_bUserAct = outer;
        return;
    }
    const QModelIndex pressed = indexAt(event->pos());
    if (pressed.isValid() && selectionModel())
        selectionModel()->setCurrentIndex(pressed, QItemSelectionModel::NoUpdate);
    QAbstractItemView::mousePressEvent(event);
    m_bUserAct = outer;
}

// A double click on a node opens or closes it, but where the click is the
// check box's.
void GroupTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const bool outer = m_bUserAct;
    m_bUserAct = true;
    const QPersistentModelIndex index = indexAt(event->pos());
    if (!index.isValid() || index != currentIndex()) {
        mousePressEvent(event);
        m_bUserAct = outer;
        return;
    }
    emit doubleClicked(index);
    if (index.isValid() && !edit(index, DoubleClicked, event) && state() == NoState) {
        const Entry entry = EntryOf(index);
        if (HasChildren(entry)) SetOpen(index, !IsOpen(m_pFilter->NodeAt(entry.branch, entry.i)));
    }
    m_bUserAct = outer;
}

// A key that leaves the chosen row chosen (End at the last row, Left
// closing it, Plus) still brings it wholly into view: it may have been half
// hidden at an edge by rows opened or closed above it, or by a scroll.
void GroupTreeView::keyPressEvent(QKeyEvent* event) {
    const bool outer = m_bUserAct;
    m_bUserAct = true;
    const QModelIndex current = currentIndex();
    if (current.isValid() && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
        SetOpen(current, event->key() == Qt::Key_Plus);
        event->accept();
    } else {
        QAbstractItemView::keyPressEvent(event);
    }
    if (MovesTheChoice(event->key())) {
        m_typedTime.invalidate();
        if (currentIndex().isValid()) scrollTo(currentIndex());
    }
    m_bUserAct = outer;
}

// A typed name goes to the next shown row whose text starts with it, the
// open rows' children included, as Qt's tree views do: letters typed within
// the keyboard's input interval make one name (a key that moves the row
// ends it), the same letter typed again goes on to the next row of that
// letter, and a new name starts after the current row. The chosen row
// follows as it follows the arrows.
void GroupTreeView::keyboardSearch(const QString& search) {
    const int rows = RowCount();
    if (rows == 0 || search.isEmpty()) return;
    const bool newName =
        !m_typedTime.isValid() || m_typedTime.elapsed() >= QApplication::keyboardInputInterval();
    m_typedTime.start();
    m_typed = newName ? search : m_typed + search;
    const bool sameLetter = m_typed.size() > 1 && m_typed.count(m_typed.at(0)) == m_typed.size();
    const QString name = sameLetter ? m_typed.left(1) : m_typed;
    // A name no node's starts with is in no row: a big site's rows are not
    // read one by one for it.
    if (m_pFilter->Model() == nullptr || !m_pFilter->Model()->AnyNameMayStartWith(name)) return;
    // The shown row after one, round from the last to the first.
    const auto after = [this](const Entry& entry) {
        const Entry next = Next(entry);
        return next.IsValid() ? next : EntryAt(0);
    };
    const Entry current = EntryOf(currentIndex());
    const bool shown = RowOf(current) >= 0;
    Entry at = shown ? current : EntryAt(0);
    if (shown && (newName || sameLetter)) at = after(at);
    // Each row read by its node, its name as the site keeps it.
    const KWDXModel::GroupTreeModel* model = m_pFilter->Model();
    const std::string folded = KWDXModel::FoldedText(name);
    for (int row = 0; row < rows && at.IsValid(); ++row) {
        const int node = m_pFilter->NodeAt(at.branch, at.i);
        if ((model->Flags(node) & Qt::ItemIsEnabled) && model->NameStartsWith(node, name, folded)) {
            const QModelIndex index = IndexOf(at);
            selectionModel()->setCurrentIndex(index, selectionCommand(index));
            return;
        }
        at = after(at);
    }
}

bool GroupTreeView::MovesTheChoice(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            return true;
        default:
            return false;
    }
}

bool GroupTreeView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove: {
            const QModelIndex hover = indexAt(static_cast<QHoverEvent*>(event)->pos());
            if (hover != m_hover) {
                viewport()->update(RowRect(m_hover));
                m_hover = hover;
                viewport()->update(RowRect(m_hover));
            }
            break;
        }
        case QEvent::HoverLeave:
            viewport()->update(RowRect(m_hover));
            m_hover = QPersistentModelIndex();
            break;
        default:
            break;
    }
    return QAbstractItemView::viewportEvent(event);
}

// The chosen row's highlight and focus span the row, sign included: the
// row left and the row chosen are painted again whole.
void GroupTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update(RowRect(previous));
    viewport()->update(RowRect(current));
    if (current.isValid() && hasFocus() && AccessibilityListens()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        AnnounceRow(focus, current);
    }
}

void GroupTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!AccessibilityListens()) return;
    if (!selected.isEmpty()) {
        QAccessibleEvent added(this, QAccessible::SelectionAdd);
        AnnounceRow(added, selected.first().topLeft());
    }
    if (!deselected.isEmpty()) {
        QAccessibleEvent removed(this, QAccessible::SelectionRemove);
        AnnounceRow(removed, deselected.first().topLeft());
    }
}

// A reader tells a tick that changes only on the check box it is on (never
// on a row that opens): the row's box is told, and when the row has the
// keyboard, the box takes the reader's focus after (a reader on it already
// tells its change; one coming from the row reads it whole, ticked).
void GroupTreeView::AnnounceTick(const QModelIndex& index) {
    auto* tree = dynamic_cast<GroupTreeAccessible*>(QAccessible::queryAccessibleInterface(this));
    QAccessibleInterface* box =
        tree != nullptr && RowOf(index) >= 0 ? tree->TickBox(m_pFilter->NodeOf(index)) : nullptr;
    if (box == nullptr || !box->isValid()) return;
    QAccessible::State changed;
    changed.checked = true;
    changed.checkStateMixed = true;
    QAccessibleStateChangeEvent event(box, changed);
    SendAccessibleEvent(&event);
    if (index == currentIndex() && hasFocus()) {
        QAccessibleEvent focus(box, QAccessible::Focus);
        SendAccessibleEvent(&focus);
    }
}

void GroupTreeView::AnnounceRow(QAccessibleEvent& event, const QModelIndex& index) {
    const int row = RowOf(index);
    if (row < 0) return;
    event.setChild(row);
    SendAccessibleEvent(&event);
}

}  // namespace KWDXComponent
