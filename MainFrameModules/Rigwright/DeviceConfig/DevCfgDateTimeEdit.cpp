/*
 * Emits a focus signal ahead of the base class handling, so receivers run before the edit has
 * reacted to the change.
 */
#include "DeviceConfig/DevCfgDateTimeEdit.h"

namespace Rigwright {

CDevCfgDateEdit::CDevCfgDateEdit(QWidget* parent) : KBGUI::KBDateEdit(parent) {}

void CDevCfgDateEdit::focusInEvent(QFocusEvent* event) {
    emit sgnFocusChanged(true);
    KBGUI::KBDateEdit::focusInEvent(event);
}

void CDevCfgDateEdit::focusOutEvent(QFocusEvent* event) {
    emit sgnFocusChanged(false);
    // Goes straight to the spin box base, so any focus-out handling in the classes between is
    // passed over; focus-in does go through KBDateEdit.
    QAbstractSpinBox::focusOutEvent(event);
}

CDevCfgTimeEdit::CDevCfgTimeEdit(QWidget* parent) : KBGUI::KBTimeEdit(parent) {}

void CDevCfgTimeEdit::focusInEvent(QFocusEvent* event) {
    emit sgnFocusChanged(true);
    KBGUI::KBTimeEdit::focusInEvent(event);
}

void CDevCfgTimeEdit::focusOutEvent(QFocusEvent* event) {
    emit sgnFocusChanged(false);
    QAbstractSpinBox::focusOutEvent(event);
}

}  // namespace Rigwright
