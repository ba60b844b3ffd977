#include "AlarmCenter/QAlarmEventShowView/CTreeComboBox.h"

#include <QEvent>
#include <QIcon>
#include <QStringList>

#include "AlarmCenter/QAlarmEventShowView/CPopTree.h"

namespace Alertdeck {

namespace {

// The names of as many pairs as the box and its tool tip can show: a site's
// every channel would give a text of millions of characters, which each
// measure of the box (a layout after its first show, say) lays out whole.
constexpr int kShownChars = 1000;

}  // namespace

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

void CTreeComboBox::GetCheckItemID(DeviceChoice& devChannels) const {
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

// The names joined with ",", and ",…" after them when pairs are left out.
void CTreeComboBox::OnBtnOkClicked() {
    clear();
    m_pPopTree->GetCheckItemID(m_setDevChannel);
    bool more = false;
    QString text = m_setDevChannel.Names(kShownChars, &more).join(QLatin1Char(','));
    if (more) text += QStringLiteral(",\u2026");
    insertItem(0, QIcon(), text);
    SetAutoTooltip(text);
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
