/*
 * Paints a picture button from two flags, hovered and pressed, which the mouse handlers keep and
 * paintEvent reads. Setting pictures or caption just stores them and asks for a repaint.
 */
#include "DeviceConfig/QHomePageButton.h"

#include <QPainter>

namespace DCM {

namespace {
constexpr int kWidth = 120;
constexpr int kHeight = 110;
constexpr int kCaptionBelow = 20;
}  // namespace

QHomePageButton::QHomePageButton(QWidget* parent) : QPushButton(parent) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_MouseTracking);
}

QHomePageButton::~QHomePageButton() = default;

void QHomePageButton::load(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                           const QPixmap& disabled, const QPixmap& fifth) {
    m_normalPixmap = normal;
    m_hoverPixmap = hover;
    m_pressedPixmap = pressed;
    m_disabledPixmap = disabled;
    m_fifthPixmap = fifth;
    update();
}

void QHomePageButton::load(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed) {
    m_normalPixmap = normal;
    m_hoverPixmap = hover;
    m_pressedPixmap = pressed;
    update();
}

void QHomePageButton::SetText(const QString& text) {
    m_strText = text;
    update();
}

// The push button's own mouse handling is bypassed: only this class's
// clicked() is emitted, on every release.
void QHomePageButton::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    m_bPressed = true;
}

void QHomePageButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // The flag falls before the signal, so a repaint during a slot, for example under a dialog it
    // opens, already sees the button released.
    m_bPressed = false;
    emit clicked();
    update();
}

void QHomePageButton::enterEvent(QEvent* event) {
    QPushButton::enterEvent(event);
    m_bHovered = true;
    update();
}

void QHomePageButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    m_bHovered = false;
    update();
}

void QHomePageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The hover picture sets the size for every state, so the others are scaled to it and the
    // caption does not jump. With a 64 x 64 hover picture the image starts at x = (120 - 64) / 2 =
    // 28 and the caption's baseline is at y = 64 + 20 = 84.
    const QSize size = m_hoverPixmap.size();
    const QPixmap* pixmap = &m_hoverPixmap;
    // Disabled wins over the mouse flags, and the pressed picture needs the pointer over the
    // button as well.
    if (!isEnabled()) {
        pixmap = &m_disabledPixmap;
    } else if (!m_bHovered) {
        pixmap = &m_normalPixmap;
    } else if (m_bPressed) {
        pixmap = &m_pressedPixmap;
    }
    if (!pixmap->isNull() && !size.isEmpty()) {
        painter.drawPixmap(QRect((kWidth - size.width()) / 2, 0, size.width(), size.height()), *pixmap);
    }
    const int textWidth = painter.fontMetrics().boundingRect(m_strText).width();
    painter.setPen(isEnabled() ? Qt::black : Qt::gray);
    painter.drawText(QPoint((kWidth - textWidth) / 2, size.height() + kCaptionBelow), m_strText);
}

}  // namespace DCM
