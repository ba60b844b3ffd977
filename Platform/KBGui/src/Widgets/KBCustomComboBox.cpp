#include "KBGui/KBCustomComboBox.h"

namespace KBGUI {

KBComboBoxPopupContainer::KBComboBoxPopupContainer(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {}

KBComboBoxPopupContainer::~KBComboBoxPopupContainer() = default;

QComboBox* KBComboBoxPopupContainer::ComboBox() const { return qobject_cast<QComboBox*>(parentWidget()); }

void KBComboBoxPopupContainer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit SignalHidden();
}

KBCustomComboBox::KBCustomComboBox(QWidget* parent) : QComboBox(parent) {}

KBCustomComboBox::~KBCustomComboBox() = default;

void KBCustomComboBox::SetPopupContainer(KBComboBoxPopupContainer* container) { m_pContainer = container; }

void KBCustomComboBox::SetAutoTooltip(const QString& text) { setToolTip(text); }

void KBCustomComboBox::showPopup() {
    if (m_pContainer.isNull()) return QComboBox::showPopup();
    m_pContainer->move(mapToGlobal(rect().bottomLeft()));
    m_pContainer->show();
    m_pContainer->raise();
    m_pContainer->activateWindow();
}

void KBCustomComboBox::hidePopup() {
    if (m_pContainer.isNull()) return QComboBox::hidePopup();
    m_pContainer->hide();
}

}  // namespace KBGUI
