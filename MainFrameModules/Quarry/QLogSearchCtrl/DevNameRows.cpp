/*
 * Holds a popup's rows as plain values, paints them with one hidden label and turns mouse and key
 * events into ticks. A press or key reaches the delegate's editorEvent, whose Toggle writes
 * CheckedRole through the model's setData; SetChecked stores it and emits dataChanged for the
 * views, and then the delegate emits clicked with the row's item number. The row whose check box
 * is held down is shared by editorEvent, paint and eventFilter as a persistent index. Rows
 * appended in a batch stay outside rowCount until EndBatch.
 */
#include "QLogSearchCtrl/DevNameRows.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "QLogSearchCtrl/QTypeLabel.h"

DevNameRowModel::DevNameRowModel(QWidget* box) : QAbstractListModel(box), m_pBox(box) {}

int DevNameRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DevNameRowModel::data(const QModelIndex& index, int role) const {
    if (index.parent().isValid() || !Valid(index.row())) return QVariant();
    const Row& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // A check row has no display text, so it answers with an invalid variant and a base
            // delegate that draws this role finds nothing to put under the stamp.
            return row.display.isNull() ? QVariant() : QVariant(row.display);
        case Qt::ToolTipRole:
            return row.checkRow ? QVariant(row.name) : QVariant();
        case Qt::SizeHintRole:
            // Read from the box at the time of the query, so the hint follows its width. The
            // invalid answer of a plain row sends the delegate's sizeHint on to the base delegate.
            return row.checkRow ? QVariant(QSize(m_pBox->width(), QTypeLabel::kRowHeight)) : QVariant();
        case NameRole:
            return row.name;
        case CheckedRole:
            return row.checked;
        case ItemNumRole:
            return row.itemNum;
        case CheckRowRole:
            return row.checkRow;
        default:
            return QVariant();
    }
}

bool DevNameRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.parent().isValid() || !Valid(index.row())) return false;
    Row& row = m_rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        row.display = value.toString();
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    // True also when the tick already had that value; SetChecked then emits nothing. A plain row
    // refuses the role.
    if (role == CheckedRole && row.checkRow) {
        SetChecked(index.row(), value.toBool());
        return true;
    }
    return false;
}

Qt::ItemFlags DevNameRowModel::flags(const QModelIndex& index) const {
    if (index.parent().isValid() || !Valid(index.row())) return Qt::NoItemFlags;
    // Enabled is enough: the delegate writes the tick itself, so the row needs neither the
    // checkable nor the selectable flag.
    if (m_rows[static_cast<size_t>(index.row())].checkRow) return Qt::ItemIsEnabled;
    // What a plain list item allows.
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

bool DevNameRowModel::insertRows(int row, int count, const QModelIndex& parent) {
    // A row equal to rowCount appends. The last row given to beginInsertRows is inclusive: 3 rows
    // at row 2 are announced as 2 to 4.
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1) return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_rows.insert(m_rows.begin() + row, static_cast<size_t>(count), Row());
    endInsertRows();
    return true;
}

bool DevNameRowModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    endRemoveRows();
    return true;
}

void DevNameRowModel::AppendCheckRow(const QString& name, int itemNum, bool checked) {
    Row added;
    added.name = name;
    added.itemNum = itemNum;
    added.checkRow = true;
    added.checked = checked;
    // Until EndBatch a waiting row has no index, and IsChecked, CheckedCount and SetAllChecked do
    // not see it.
    if (m_bBatch) {
        m_pending.push_back(std::move(added));
        return;
    }
    const int at = rowCount();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(std::move(added));
    endInsertRows();
}

// A single flag, so batches do not nest: the first EndBatch ends them.
void DevNameRowModel::BeginBatch() { m_bBatch = true; }

void DevNameRowModel::EndBatch() {
    m_bBatch = false;
    // With nothing waiting the range would end before it starts (10 to 9 in a list of 10 rows),
    // which beginInsertRows does not allow.
    if (m_pending.empty()) return;
    const int at = rowCount();
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(m_pending.size()) - 1);
    if (m_rows.empty()) {
        // Takes over the whole buffer without moving a row, and leaves m_pending empty because
        // m_rows was.
        m_rows.swap(m_pending);
    } else {
        m_rows.insert(m_rows.end(), std::make_move_iterator(m_pending.begin()),
                      std::make_move_iterator(m_pending.end()));
        // The moved-from rows are still elements; left here they would come in again with the next
        // batch.
        m_pending.clear();
    }
    endInsertRows();
}

bool DevNameRowModel::IsCheckRow(int row) const {
    return Valid(row) && m_rows[static_cast<size_t>(row)].checkRow;
}

bool DevNameRowModel::IsChecked(int row) const {
    return IsCheckRow(row) && m_rows[static_cast<size_t>(row)].checked;
}

void DevNameRowModel::SetChecked(int row, bool checked) {
    if (!IsCheckRow(row)) return;
    Row& r = m_rows[static_cast<size_t>(row)];
    if (r.checked == checked) return;
    r.checked = checked;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {CheckedRole});
}

void DevNameRowModel::SetAllChecked(bool checked) {
    bool changed = false;
    for (Row& r : m_rows) {
        if (!r.checkRow || r.checked == checked) continue;
        r.checked = checked;
        changed = true;
    }
    // One signal over the whole list instead of one per row; it may cover rows that did not
    // change. A changed row means the list is not empty, so both indexes are valid.
    if (changed) emit dataChanged(index(0), index(rowCount() - 1), {CheckedRole});
}

// Rows outside the list are left out rather than refused: -2 to 5 in a list of 3 rows counts rows
// 0 to 2.
int DevNameRowModel::CheckedCount(int first, int end) const {
    int count = 0;
    for (int row = qMax(0, first); row < end && row < rowCount(); ++row) {
        const Row& r = m_rows[static_cast<size_t>(row)];
        if (r.checkRow && r.checked) ++count;
    }
    return count;
}

std::vector<DevNameRowModel::KeptName> DevNameRowModel::KeepShownNames() const {
    std::vector<KeptName> kept;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        // A width of -1 marks a name that ShownName has not cut yet; there is nothing to keep for
        // it.
        if (r.shownWidth >= 0) kept.push_back(KeptName{static_cast<int>(i), r.name, r.shown, r.shownWidth});
    }
    return kept;
}

void DevNameRowModel::ReuseShownNames(const std::vector<KeptName>& kept) {
    for (const KeptName& k : kept) {
        if (!IsCheckRow(k.row)) continue;
        Row& r = m_rows[static_cast<size_t>(k.row)];
        // The row number alone is not enough, as another device may stand there now. The width
        // needs no test here: ShownName cuts again when it is asked for a different one.
        if (r.name != k.name) continue;
        r.shown = k.shown;
        r.shownWidth = k.width;
    }
}

QString DevNameRowModel::Name(int row) const {
    return Valid(row) ? m_rows[static_cast<size_t>(row)].name : QString();
}

// -1 stands both for a row outside the list and for a plain row, which has no item number.
int DevNameRowModel::ItemNum(int row) const {
    return Valid(row) ? m_rows[static_cast<size_t>(row)].itemNum : -1;
}

DevNameListView::DevNameListView(QWidget* parent) : QListView(parent) {
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Every row is one line: the list measures one, not each of a big
    // site's many thousand devices.
    setUniformItemSizes(true);
}

// Qt runs the filter installed last first, so eventFilter can swallow a hover move before the
// filters installed earlier see it.
void DevNameListView::KeepHoverOff() { viewport()->installEventFilter(this); }

// Only the rect is the row's own, in viewport coordinates as mouse positions are; no current or
// hover state is filled in.
QStyleOptionViewItem DevNameListView::RowOption(const QModelIndex& index) const {
    QStyleOptionViewItem option = viewOptions();
    option.rect = visualRect(index);
    return option;
}

bool DevNameListView::eventFilter(QObject* watched, QEvent* event) {
    // The pointer passing over the rows leaves the current (highlighted) row
    // where the last press on a row's text put it, as it did when each row
    // was a widget of its own that kept those moves from the list.
    if (watched == viewport() && event->type() == QEvent::MouseMove &&
        static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
        return true;
    return QListView::eventFilter(watched, event);
}

// The event keeps its type when passed on, which is why editorEvent handles MouseButtonDblClick
// together with MouseButtonPress.
void DevNameListView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// The view is the parent, and eventFilter casts parent() back to it. The base delegate is not
// owned, so a QPointer tells when it is gone. The stamp belongs to the viewport and stays hidden:
// it is measured and rendered, but never shown over the rows.
DevNameRowDelegate::DevNameRowDelegate(QAbstractItemView* view, QAbstractItemDelegate* base, QWidget* box)
    : QAbstractItemDelegate(view),
      m_pBase(base),
      m_pBox(box),
      // In the view, so that the skin styles it as it styled the rows.
      m_pStamp(new QTypeLabel(QString(), view->viewport(), 0)) {
    m_pStamp->hide();
    view->viewport()->installEventFilter(this);
}

// Moves and resizes the stamp as a side effect, and paint relies on that size when it renders.
// Without a base delegate the stamp fills the row's rect.
QRect DevNameRowDelegate::RowWidgetRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (m_pBase)
        m_pBase->updateEditorGeometry(m_pStamp, option, index);
    else
        m_pStamp->setGeometry(option.rect);
    return m_pStamp->geometry();
}

QRect DevNameRowDelegate::CheckBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QTypeLabel::CheckBoxGeometry().translated(RowWidgetRect(option, index).topLeft());
}

int DevNameRowDelegate::TextWidth() const { return m_pBox->width() - QTypeLabel::kTextInset; }

QString DevNameRowDelegate::ShownText(const QString& name) const {
    // A widget that was never shown may not have its style sheet font yet, and the name would be
    // cut by the wrong metrics.
    m_pStamp->ensurePolished();
    return m_pStamp->ShownText(name, TextWidth());
}

void DevNameRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (m_pBase) m_pBase->paint(painter, option, index);
    if (!index.data(DevNameRowModel::CheckRowRole).toBool()) return;
    const QRect at = RowWidgetRect(option, index);
    m_pStamp->SetText(index.data(DevNameRowModel::NameRole).toString(), TextWidth());
    m_pStamp->SetChecked(index.data(DevNameRowModel::CheckedRole).toBool());
    m_pStamp->SetDown(m_pressed.isValid() && m_pressed == index);
    // Only the stamp's check box and label: under them the ground stays.
    // Drawn through a picture of the row: a widget drawn straight onto the
    // list's painter misses the list's place in its window.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The pixmap is sized in device pixels: a 300 by 30 row at ratio 2 needs 600 by 60, and
    // setDevicePixelRatio makes it draw as 300 by 30 again.
    QPixmap row(at.size() * ratio);
    row.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined; transparent pixels let the ground painted by the base
    // delegate show through.
    row.fill(Qt::transparent);
    m_pStamp->render(&row, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawPixmap(at.topLeft(), row);
}

QSize DevNameRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant size = index.data(Qt::SizeHintRole);
    if (size.isValid()) return size.toSize();
    return m_pBase ? m_pBase->sizeHint(option, index) : QSize();
}

// The model changes before the signal goes out, so a receiver of clicked that asks the model reads
// the new tick.
void DevNameRowDelegate::Toggle(QAbstractItemModel* model, const QModelIndex& index) {
    const bool checked = !index.data(DevNameRowModel::CheckedRole).toBool();
    model->setData(index, checked, DevNameRowModel::CheckedRole);
    emit clicked(index.data(DevNameRowModel::ItemNumRole).toInt(), checked);
}

// As a click on a row widget did: the check box ticks when the left button
// comes up over it; a press anywhere else on the row (any button) ticks at
// once and then reaches the list, which makes the row the current one.
// Space (or Select) on the current row ticks it, as on a check box.
bool DevNameRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!index.data(DevNameRowModel::CheckRowRole).toBool()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            m_pressed = QPersistentModelIndex();
            if (mouse->button() == Qt::LeftButton && CheckBoxRect(option, index).contains(mouse->pos())) {
                // No tick yet: the release decides. Until then paint draws this row's box as held
                // down.
                m_pressed = index;
                return true;
            }
            Toggle(model, index);
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A press beside the box has ticked already and left m_pressed invalid, so its release
            // must not tick a second time.
            if (mouse->button() != Qt::LeftButton || !m_pressed.isValid() || m_pressed != index) return false;
            // Cleared before Toggle, so whatever the change sets off no longer finds the box held
            // down.
            m_pressed = QPersistentModelIndex();
            if (CheckBoxRect(option, index).contains(mouse->pos())) Toggle(model, index);
            return true;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) return false;
            // Space with Shift, Ctrl or Alt is not taken; the keypad flag alone does not matter.
            if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
            Toggle(model, index);
            return true;
        }
        default:
            return false;
    }
}

// Sees the release before the viewport handles it. Over the pressed row it leaves the work to
// editorEvent; another row, or the empty area where indexAt is invalid, cancels the press. The
// event itself always goes on.
bool DevNameRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Released off the row it went down on: the box comes up unticked.
    if (event->type() == QEvent::MouseButtonRelease && m_pressed.isValid()) {
        auto* view = qobject_cast<QAbstractItemView*>(parent());
        if (view != nullptr && view->indexAt(static_cast<QMouseEvent*>(event)->pos()) != m_pressed) {
            // Asked for while m_pressed still names the row; the repaint comes later, when the box
            // is up again.
            view->update(m_pressed);
            m_pressed = QPersistentModelIndex();
        }
    }
    return QAbstractItemDelegate::eventFilter(watched, event);
}
