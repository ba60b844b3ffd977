#include "Bellwork/CCheckComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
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

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("Bellkit::CCheckComboBox")) return nullptr;
    auto* box = qobject_cast<CCheckComboBox*>(object);
    return box ? new CheckComboAccessible(box) : nullptr;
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
