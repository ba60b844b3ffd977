#include "KBGui/KBWidgets.h"

#include <QPainter>

#include "KBGui/KBFocusRing.h"

namespace KBGUI {

namespace {

constexpr qreal kFocusRadius = 3;

void RingIfFocused(QWidget* widget) {
    if (!ShowsKeyboardFocus(widget)) return;
    QPainter painter(widget);
    PaintFocusRing(painter, widget->rect(), widget->palette().color(QPalette::WindowText), kFocusRadius);
}

}  // namespace

void KBCheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    RingIfFocused(this);
}

void KBRadioButton::paintEvent(QPaintEvent* event) {
    QRadioButton::paintEvent(event);
    RingIfFocused(this);
}

}  // namespace KBGUI
