#include "KBGui/KBSwitchButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace KBGUI {

KBSwitchButton::KBSwitchButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

KBSwitchButton::~KBSwitchButton() = default;

void KBSwitchButton::setToggle(bool toggled) { setToggleNoSignal(toggled); }

void KBSwitchButton::setToggleNoSignal(bool toggled) {
    if (m_bToggled == toggled) return;
    m_bToggled = toggled;
    update();
}

QSize KBSwitchButton::sizeHint() const { return QSize(36, 20); }

void KBSwitchButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = qMin(height(), 20);
    const QRectF track(0.5, (height() - h) / 2.0 + 0.5, width() - 1.0, h - 1.0);
    QColor on = palette().color(QPalette::Highlight);
    QColor off = palette().color(QPalette::Mid);
    if (!isEnabled()) {
        on.setAlpha(110);
        off.setAlpha(110);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_bToggled ? on : off);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = m_bToggled ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

void KBSwitchButton::mousePressEvent(QMouseEvent* event) {
    m_bPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void KBSwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_bPressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_bPressed = false;
    event->accept();
    if (!click) return;
    m_bToggled = !m_bToggled;
    update();
    const bool state = m_bToggled;
    emit toggled(state);
    emit toggledEnd(state);
}

}  // namespace KBGUI
