#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItemView.h"

#include <QButtonGroup>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItem.h"
#include "ui_QAlarmListItemView.h"

namespace {

constexpr int kSubItemIndent = 30;

}  // namespace

QAlarmListItemView::QAlarmListItemView(QWidget* parent)
    : QWidget(parent), m_pUi(new Ui::QAlarmListItemView), m_group(new QButtonGroup) {
    m_pUi->setupUi(this);
    // One stop for the keyboard: the list's focus is its scroll area's,
    // whose keys scroll it.
    setFocusProxy(m_pUi->scrollArea);
    m_group->setExclusive(true);
    connect(m_pUi->btnSubControll, &QAbstractButton::clicked, this,
            &QAlarmListItemView::OnSubControllClicked);
    connect(m_group, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &QAlarmListItemView::OnGroupBtnClicked);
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
    QAlarmListItem* item = NewItem(name, type);
    m_pUi->wndMain->layout()->addWidget(item);
    m_group->addButton(item);
}

void QAlarmListItemView::AddSubItem(const QString& name, int type) {
    QAlarmListItem* item = NewItem(name, type);
    item->SetLeftMargin(kSubItemIndent);
    m_pUi->wndSub->layout()->addWidget(item);
    m_group->addButton(item);
}

void QAlarmListItemView::RemoveItem(int type) {
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* button : buttons) {
        auto* item = qobject_cast<QAlarmListItem*>(button);
        if (item == nullptr || item->Data() != type) continue;
        if (item->isChecked()) buttons.first()->click();
        item->hide();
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

void QAlarmListItemView::OnSubControllClicked() {
    const bool expanded = m_pUi->btnSubControll->isChecked();
    m_pUi->wndSub->setVisible(expanded);
    m_pUi->wndSubSpace->setVisible(expanded);
    m_pUi->wndSubSpace2->setVisible(!expanded);
}

void QAlarmListItemView::OnGroupBtnClicked(QAbstractButton* button) {
    auto* item = qobject_cast<QAlarmListItem*>(button);
    if (item == nullptr) return;
    emit SignalCurrentItemChanged(item->Name(), item->Data());
}
