#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItemView.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

#include <algorithm>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItem.h"
#include "AlarmConfig/AlarmSchemeEditor/KeyboardRoutes.h"
#include "ui_QAlarmListItemView.h"

namespace {

// The IVS types' names start 30 pixels in: the padding beside the 2 pixels
// the skins keep clear for an item's focus ring.
constexpr int kSubItemIndent = 28;

}  // namespace

QAlarmListItemView::QAlarmListItemView(QWidget* parent)
    : QWidget(parent), m_pUi(new Ui::QAlarmListItemView), m_group(new QButtonGroup) {
    m_pUi->setupUi(this);
    // The keyboard's place is an item (the list's focus goes to it): the
    // scroll area only scrolls.
    m_pUi->scrollArea->setFocusPolicy(Qt::NoFocus);
    m_pUi->btnSubControll->installEventFilter(this);
    // Checked, the IVS header shows its types: a reader is told what it checks.
    m_pUi->btnSubControll->setAccessibleDescription(tr("Shows the IVS alarm types"));
    m_group->setExclusive(true);
    connect(m_pUi->btnSubControll, &QAbstractButton::clicked, this,
            &QAlarmListItemView::OnSubControllClicked);
    connect(m_group, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &QAlarmListItemView::OnGroupBtnClicked);
    // The keyboard's place follows the selected type, as a list view's
    // current row follows a click.
    connect(m_group, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            [this](QAbstractButton* button, bool checked) {
                auto* item = qobject_cast<QAlarmListItem*>(button);
                if (!checked) return;
                if (item != nullptr && ShownItems().contains(item)) {
                    SetKeyItem(item);
                } else {
                    UpdateKeyItem();
                }
            });
    OnSubControllClicked();
}

QAlarmListItemView::~QAlarmListItemView() {
    delete m_group;
    delete m_pUi;
}

void QAlarmListItemView::showEvent(QShowEvent* event) {
    // The name the page gives the list, where the keyboard lands.
    m_pUi->scrollArea->setAccessibleName(accessibleName());
    QWidget::showEvent(event);
}

QAlarmListItem* QAlarmListItemView::NewItem(const QString& name, int type) {
    auto* item = new QAlarmListItem(this);
    item->SetName(name);
    item->SetData(type);
    item->installEventFilter(this);
    // One type of the list is chosen: a reader reads each as one of a set.
    item->setAutoExclusive(true);
    if (m_group->buttons().isEmpty()) item->setChecked(true);
    return item;
}

void QAlarmListItemView::AddItem(const QString& name, int type) {
    for (QAbstractButton* button : m_group->buttons()) {
        auto* item = qobject_cast<QAlarmListItem*>(button);
        if (item == nullptr || item->Name() != name) continue;
        item->show();
        return;
    }
    AppendItem(m_pUi->wndMain, NewItem(name, type));
}

void QAlarmListItemView::AddSubItem(const QString& name, int type) {
    QAlarmListItem* item = NewItem(name, type);
    item->SetLeftMargin(kSubItemIndent);
    AppendItem(m_pUi->wndSub, item);
}

// An item made after the page goes into the Tab order where the list shows
// it, with its name's edit, not behind everything the page made before it:
// Tab and Shift+Tab then enter and leave the list at its place.
void QAlarmListItemView::AppendItem(QWidget* column, QAlarmListItem* item) {
    QLayout* layout = column->layout();
    // After the last item's edit, or first in the column.
    QWidget* before = column;
    if (layout->count() > 0) {
        before = layout->itemAt(layout->count() - 1)->widget();
        if (auto* edit = before->findChild<QLineEdit*>()) before = edit;
    }
    layout->addWidget(item);
    Alertwright::PlaceInTabOrder(before, {item, item->findChild<QLineEdit*>()});
    m_group->addButton(item);
    UpdateKeyItem();
}

void QAlarmListItemView::RemoveItem(int type) {
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* button : buttons) {
        auto* item = qobject_cast<QAlarmListItem*>(button);
        if (item == nullptr || item->Data() != type) continue;
        if (item->isChecked()) buttons.first()->click();
        item->hide();
        UpdateKeyItem();
        return;
    }
}

QAlarmListItem* QAlarmListItemView::Item(int type) const {
    for (QAbstractButton* button : m_group->buttons()) {
        auto* item = qobject_cast<QAlarmListItem*>(button);
        if (item != nullptr && item->Data() == type) return item;
    }
    return nullptr;
}

void QAlarmListItemView::SetItemOn(int type, bool on) {
    if (QAlarmListItem* item = Item(type)) item->SetOn(on);
}

void QAlarmListItemView::SetItemOn(const QString& name, bool on) {
    for (QAbstractButton* button : m_group->buttons()) {
        auto* item = qobject_cast<QAlarmListItem*>(button);
        if (item == nullptr || item->Name() != name) continue;
        item->SetOn(on);
        return;
    }
}

int QAlarmListItemView::GetCurrentAlarmType() const {
    auto* item = qobject_cast<QAlarmListItem*>(m_group->checkedButton());
    return item != nullptr ? item->Data() : -1;
}

void QAlarmListItemView::SetSubWndEnable(bool enable) {
    m_pUi->wndSubContainer->setVisible(enable);
    m_pUi->wndSpace->setVisible(!enable);
    UpdateKeyItem();
}

void QAlarmListItemView::SetIVSAlarmText(const QString& text) { m_pUi->btnSubControll->SetName(text); }

void QAlarmListItemView::CheckFirstShownItem() {
    QAbstractButton* checked = m_group->checkedButton();
    if (checked == nullptr || !checked->isHidden()) return;
    for (QAbstractButton* button : m_group->buttons()) {
        if (button->isHidden()) continue;
        button->setChecked(true);
        return;
    }
}

// The IVS types are kept disabled while closed: a reader is told of the
// list's shown items only as the page around it is enabled or disabled.
void QAlarmListItemView::OnSubControllClicked() {
    const bool expanded = m_pUi->btnSubControll->isChecked();
    if (expanded) m_pUi->wndSub->setEnabled(true);
    m_pUi->wndSub->setVisible(expanded);
    if (!expanded) m_pUi->wndSub->setEnabled(false);
    m_pUi->wndSubSpace->setVisible(expanded);
    m_pUi->wndSubSpace2->setVisible(!expanded);
    UpdateKeyItem();
}

void QAlarmListItemView::OnGroupBtnClicked(QAbstractButton* button) {
    auto* item = qobject_cast<QAlarmListItem*>(button);
    if (item == nullptr) return;
    emit SignalCurrentItemChanged(item->Name(), item->Data());
}

QList<QAlarmListItem*> QAlarmListItemView::ShownItems() const {
    QList<QAlarmListItem*> items;
    const auto addShown = [&items](QWidget* column) {
        QLayout* layout = column->layout();
        for (int i = 0; layout != nullptr && i < layout->count(); ++i) {
            auto* item = qobject_cast<QAlarmListItem*>(layout->itemAt(i)->widget());
            if (item != nullptr && !item->isHidden()) items << item;
        }
    };
    addShown(m_pUi->wndMain);
    if (m_pUi->wndSubContainer->isHidden()) return items;
    if (!m_pUi->btnSubControll->isHidden()) items << m_pUi->btnSubControll;
    if (!m_pUi->wndSub->isHidden()) addShown(m_pUi->wndSub);
    return items;
}

void QAlarmListItemView::UpdateKeyItem() {
    const QList<QAlarmListItem*> shown = ShownItems();
    if (m_pKeyItem != nullptr && m_pKeyItem->hasFocus() && shown.contains(m_pKeyItem)) return;
    auto* checked = qobject_cast<QAlarmListItem*>(m_group->checkedButton());
    if (checked != nullptr && shown.contains(checked)) {
        SetKeyItem(checked);
    } else {
        SetKeyItem(shown.isEmpty() ? nullptr : shown.first());
    }
}

void QAlarmListItemView::SetKeyItem(QAlarmListItem* item) {
    if (item == m_pKeyItem) return;
    const bool focused = m_pKeyItem != nullptr && m_pKeyItem->hasFocus();
    if (m_pKeyItem != nullptr) m_pKeyItem->setFocusPolicy(Qt::NoFocus);
    m_pKeyItem = item;
    setFocusProxy(item);
    if (item == nullptr) return;
    item->setFocusPolicy(Qt::TabFocus);
    if (focused) item->setFocus(Qt::OtherFocusReason);
}

QAlarmListItem* QAlarmListItemView::ItemAfterKey(QAlarmListItem* from, int key) const {
    const QList<QAlarmListItem*> shown = ShownItems();
    const int at = shown.indexOf(from);
    if (at < 0 || shown.isEmpty()) return nullptr;
    // A page is as many items as the list shows at once.
    const int page = std::max(1, m_pUi->scrollArea->viewport()->height() / std::max(1, from->height()));
    int to = at;
    switch (key) {
        case Qt::Key_Up:
            to = at - 1;
            break;
        case Qt::Key_Down:
            to = at + 1;
            break;
        case Qt::Key_PageUp:
            to = at - page;
            break;
        case Qt::Key_PageDown:
            to = at + page;
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = shown.size() - 1;
            break;
        default:
            return nullptr;
    }
    return shown.at(std::clamp(to, 0, static_cast<int>(shown.size()) - 1));
}

void QAlarmListItemView::MoveTo(QAlarmListItem* item) {
    SetKeyItem(item);
    item->setFocus(Qt::OtherFocusReason);
    m_pUi->scrollArea->ensureWidgetVisible(item, 0, 0);
    if (m_group->buttons().contains(item) && !item->isChecked()) item->click();
}

bool QAlarmListItemView::eventFilter(QObject* watched, QEvent* event) {
    auto* from = qobject_cast<QAlarmListItem*>(watched);
    if (from == nullptr || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (from == m_pUi->btnSubControll && (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left)) {
        // Right opens the IVS types, Left closes them, as a tree's node.
        if (from->isChecked() != (key->key() == Qt::Key_Right)) from->click();
        return true;
    }
    QAlarmListItem* to = ItemAfterKey(from, key->key());
    if (to == nullptr) return false;
    if (to != from) MoveTo(to);
    return true;
}
