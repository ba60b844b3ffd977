#include "AlarmCenter/QAlarmEventShowView/CTreeComboBox.h"

#include <QEvent>
#include <QIcon>
#include <QStringList>
#include <QVector>

#include "AlarmCenter/QAlarmEventShowView/CPopTree.h"

namespace Alertdeck {

CTreeComboBox::CTreeComboBox(QWidget* parent) : KBGUI::KBCustomComboBox(parent) { InitView(); }

CTreeComboBox::~CTreeComboBox() = default;

void CTreeComboBox::InitView() {
    if (m_pPopTree != nullptr) return;
    m_pPopTree = new CPopTree(this);
    m_pPopTree->installEventFilter(this);
    m_pPopTree->setObjectName(QStringLiteral("m_pPopTree"));
    m_pPopTree->setFixedHeight(300);
    connect(m_pPopTree, &CPopTree::SignalOkClicked, this, &CTreeComboBox::OnBtnOkClicked);
    connect(m_pPopTree, &CPopTree::SignalCancelClicked, this, &CTreeComboBox::OnBtnCancelClicked);
    SetPopupContainer(m_pPopTree);
    clear();
}

void CTreeComboBox::Init(CInterfaceSetManager* pInterfaceSetManager) {
    m_pPopTree->Init(pInterfaceSetManager);
}

void CTreeComboBox::GetCheckItemID(QSet<QPair<int64_t, int>>& devChannels) const {
    m_pPopTree->GetCheckItemID(devChannels);
}

void CTreeComboBox::ResetCheckItem() {
    m_pPopTree->ResetCheckItem();
    OnBtnOkClicked();
}

void CTreeComboBox::UnInit() { m_pPopTree->UnInit(); }

void CTreeComboBox::SetCurrentText(const QString& text) {
    if (m_pPopTree == nullptr) return;
    clear();
    insertItem(0, QIcon(), text);
    SetAutoTooltip(text);
}

void CTreeComboBox::OnBtnOkClicked() {
    clear();
    QVector<QString> names;
    m_pPopTree->GetCheckItemName(names);
    const QString text = QStringList(names.toList()).join(QLatin1Char(','));
    insertItem(0, QIcon(), text);
    SetAutoTooltip(text);
    m_pPopTree->GetCheckItemID(m_setDevChannel);
    emit SignalOkClicked(m_setDevChannel);
    hidePopup();
}

void CTreeComboBox::OnBtnCancelClicked() {
    clear();
    m_pPopTree->SetCancelCheckItem();
    emit SignalCancelClicked();
    hidePopup();
}

bool CTreeComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pPopTree && event->type() == QEvent::Show) m_pPopTree->activateWindow();
    return KBGUI::KBCustomComboBox::eventFilter(watched, event);
}

void CTreeComboBox::showPopup() {
    m_pPopTree->setFixedWidth(qMax(width(), m_pPopTree->WidthHint()));
    KBGUI::KBCustomComboBox::showPopup();
}

void CTreeComboBox::resizeEvent(QResizeEvent* event) {
    KBGUI::KBCustomComboBox::resizeEvent(event);
    m_pPopTree->setFixedWidth(qMax(width(), m_pPopTree->WidthHint()));
}

}  // namespace Alertdeck
