#include "Bellwork/CCheckComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QVector>

namespace Bellkit {

namespace {

constexpr int kKindRole = Qt::UserRole + 1;

// Read as the screen shows it: the text the box paints (its own once set,
// else its current item) is its value, and its name where neither a name of
// its own nor a label names it; its drop-down list is its one child, and
// the reader's action opens it, as Qt reads a combo box.
class CheckComboAccessible : public QAccessibleWidget {
public:
    explicit CheckComboAccessible(CCheckComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const QString shown = Box()->CurrentText().isEmpty() ? Box()->currentText() : Box()->CurrentText();
        if (t == QAccessible::Value) return shown;
        const QString text = QAccessibleWidget::text(t);
        return t == QAccessible::Name && text.isEmpty() ? shown : text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Box()->view()->isVisible();
        return state;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == Box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) Box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    CCheckComboBox* Box() const { return static_cast<CCheckComboBox*>(widget()); }
};

// An item of the drop-down, read as the check box it shows: its text is its
// name, its tick its checked state, its row its place in the list, and the
// reader's toggle ticks it as Space does. Qt reads it as a list item, whose
// tick a reader does not speak.
class CheckItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CheckItemAccessible(CCheckComboBox* box, const QModelIndex& index) : m_box(box), m_index(index) {}

    bool isValid() const override { return !m_box.isNull() && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_box.isNull() ? nullptr : QAccessible::queryAccessibleInterface(m_box->view());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return QString();
        if (t == QAccessible::Description) return m_index.data(Qt::AccessibleDescriptionRole).toString();
        if (t != QAccessible::Name) return QString();
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QAbstractItemView* list = m_box->view();
        return list->visualRect(m_index).translated(list->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const QAbstractItemView* list = m_box->view();
        const Qt::ItemFlags flags = m_index.flags();
        state.disabled = !(flags & Qt::ItemIsEnabled);
        state.checkable = (flags & Qt::ItemIsUserCheckable) != 0;
        state.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The keyboard is on the list's current item, selectable or not.
        state.focusable = true;
        state.focused = list->hasFocus() && list->currentIndex() == m_index;
        state.selectable = (flags & Qt::ItemIsSelectable) != 0;
        state.selected = list->selectionModel() != nullptr && list->selectionModel()->isSelected(m_index);
        state.invisible =
            !list->isVisible() ||
            !QRect(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size()).intersects(rect());
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override {
        if (action == toggleAction() && isValid()) m_box->ClickItem(m_index.row());
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return action == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
    }
    int Row() const { return m_index.row(); }

private:
    QPointer<CCheckComboBox> m_box;
    QPersistentModelIndex m_index;
};

// The drop-down's list, whose children are its items, one a row, read as
// check boxes. An item's reader interface lives until its row goes (the
// list is refilled) or the list does.
class CheckListAccessible : public QAccessibleWidget {
public:
    CheckListAccessible(CCheckComboBox* box, QAbstractItemView* list)
        : QAccessibleWidget(list, QAccessible::List), m_box(box) {}
    ~CheckListAccessible() override {
        for (QAccessible::Id id : qAsConst(m_items)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return Rows(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= Rows()) return nullptr;
        const QModelIndex at = List()->model()->index(index, m_box->modelColumn(), List()->rootIndex());
        const auto cached = m_items.constFind(index);
        if (cached != m_items.cend()) {
            auto* item = static_cast<CheckItemAccessible*>(QAccessible::accessibleInterface(*cached));
            if (item != nullptr && item->isValid() && item->Row() == index) return item;
            QAccessible::deleteAccessibleInterface(*cached);
        }
        auto* item = new CheckItemAccessible(m_box, at);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const CheckItemAccessible*>(child);
        return item != nullptr && item->isValid() && item->parent() == this ? item->Row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = List()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = List()->indexAt(at);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = List()->currentIndex();
        return List()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QAbstractItemView* List() const { return static_cast<QAbstractItemView*>(widget()); }
    int Rows() const {
        const QAbstractItemModel* model = List()->model();
        return model != nullptr ? model->rowCount(List()->rootIndex()) : 0;
    }

    QPointer<CCheckComboBox> m_box;
    mutable QHash<int, QAccessible::Id> m_items;
};

// The box whose drop-down list object is, if any.
CCheckComboBox* BoxOfList(QObject* object) {
    auto* list = qobject_cast<QAbstractItemView*>(object);
    if (list == nullptr) return nullptr;
    // The list lies in the drop-down's frame, a child of the box.
    for (QWidget* up = list->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* box = qobject_cast<CCheckComboBox*>(up)) return box->view() == list ? box : nullptr;
        if (qobject_cast<QComboBox*>(up) != nullptr) return nullptr;
    }
    return nullptr;
}

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("Bellkit::CCheckComboBox")) {
        auto* box = qobject_cast<CCheckComboBox*>(object);
        return box ? new CheckComboAccessible(box) : nullptr;
    }
    // Asked once an object, for its own class.
    if (object == nullptr || className != QLatin1String(object->metaObject()->className())) return nullptr;
    CCheckComboBox* box = BoxOfList(object);
    return box ? new CheckListAccessible(box, box->view()) : nullptr;
}

}  // namespace

CCheckComboBox::CCheckComboBox(QWidget* parent) : QComboBox(parent), m_pModel(new QStandardItemModel(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    setModel(m_pModel);
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

CCheckComboBox::~CCheckComboBox() = default;

void CCheckComboBox::AppendItem(const QString& text, const QVariant& data, int kind, bool checked) {
    auto* item = new QStandardItem(text);
    item->setData(data, Qt::UserRole);
    item->setData(kind, kKindRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_pModel->appendRow(item);
}

void CCheckComboBox::RemoveAllItem() { m_pModel->clear(); }

void CCheckComboBox::SetAllCheckState(bool checked) {
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        m_pModel->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CCheckComboBox::SetCheckedDataStatus(const QVariantList& data, bool checked) {
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        QStandardItem* item = m_pModel->item(row);
        if (data.contains(item->data(Qt::UserRole)))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

QVariantList CCheckComboBox::GetAllCheckedData() const {
    QVariantList data;
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        if (m_pModel->item(row)->checkState() == Qt::Checked)
            data.append(m_pModel->item(row)->data(Qt::UserRole));
    return data;
}

QVariantList CCheckComboBox::GetAllData() const {
    QVariantList data;
    for (int row = 0; row < m_pModel->rowCount(); ++row) data.append(m_pModel->item(row)->data(Qt::UserRole));
    return data;
}

void CCheckComboBox::ModifyItem(const QString& text, const QVariant& data) {
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        if (m_pModel->item(row)->data(Qt::UserRole) != data) continue;
        m_pModel->item(row)->setText(text);
        return;
    }
}

void CCheckComboBox::SetCurrentText(const QString& text) {
    m_strText = text;
    update();
    QAccessibleValueChangeEvent changed(this, m_strText);
    QAccessible::updateAccessibility(&changed);
}

void CCheckComboBox::SetPopupViewMinimumHeight(int height) { view()->setMinimumHeight(height); }

void CCheckComboBox::ClickItem(int row) {
    QStandardItem* item = m_pModel->item(row);
    if (item == nullptr) return;
    QVector<Qt::CheckState> before;
    for (int r = 0; r < m_pModel->rowCount(); ++r) before.append(m_pModel->item(r)->checkState());
    const bool checked = item->checkState() != Qt::Checked;
    if (item->data(kKindRole).toInt() == AllItem)
        SetAllCheckState(checked);
    else
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // A reader is told each item ticked or unticked, as a check box's own
    // change (the item with the keyboard is read "checked" or "not
    // checked"): Qt tells it nothing of an item's tick.
    for (int r = 0; r < before.size(); ++r) {
        if (m_pModel->item(r)->checkState() == before.at(r)) continue;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent told(view(), changed);
        told.setChild(r);
        QAccessible::updateAccessibility(&told);
    }
    emit SignalItemClicked(item->text());
}

bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    // Space in the drop-down ticks the item the keyboard is on as a click
    // does ("All" every item), the drop-down left open.
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tick = (key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) &&
                          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!tick || !view()->currentIndex().isValid()) return QComboBox::eventFilter(watched, event);
        ClickItem(view()->currentIndex().row());
        return true;
    }
    if (watched != view()->viewport()) return QComboBox::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        m_bPressedInList = true;
        return true;
    }
    if (event->type() != QEvent::MouseButtonRelease) return QComboBox::eventFilter(watched, event);
    // The release of the click that opened the drop-down is no tick; a tick
    // keeps the drop-down open.
    if (!m_bPressedInList) return true;
    m_bPressedInList = false;
    const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->pos());
    if (index.isValid()) ClickItem(index.row());
    return true;
}

void CCheckComboBox::showPopup() {
    m_bPressedInList = false;
    QComboBox::showPopup();
    // The list shows each item whole, tick column included, however narrow
    // the box.
    QAbstractItemView* list = view();
    QStyleOptionViewItem option;
    option.initFrom(list);
    int widest = 0;
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        widest = qMax(widest, list->itemDelegate()->sizeHint(option, m_pModel->index(row, 0)).width());
    QWidget* popup = list->window();
    const int needed = widest + 2 * list->frameWidth() + popup->width() - list->width() +
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    if (popup->width() < needed) popup->resize(needed, popup->height());
}

void CCheckComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Until a text of its own is set the box shows its current item, as any
    // combo box does.
    if (!m_strText.isEmpty()) {
        option.currentText = m_strText;
        option.currentIcon = QIcon();
    }
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace Bellkit
