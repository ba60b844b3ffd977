/*
 * Draws a skinned widget that behaves as a frameless window when it has no parent. A left press in
 * the title strip stores the grab point, moves shift the window by it, and a double click there
 * switches between maximised and normal size. As a child widget it does none of this, since
 * InTitle and SwitchWindowSize both need isWindow().
 */
#include "Groundwork/QDlgSkin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

QDlgSkin::QDlgSkin(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, true);
    if (parent == nullptr) setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

QDlgSkin::~QDlgSkin() = default;

void QDlgSkin::SwitchWindowSize() {
    if (!isWindow()) return;
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

bool QDlgSkin::InTitle(const QPoint& pos) const {
    return isWindow() && pos.y() >= 0 && pos.y() < kTitleHeight;
}

void QDlgSkin::paintEvent(QPaintEvent* /*event*/) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void QDlgSkin::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && InTitle(event->pos()) && !isMaximized()) {
        m_bDragging = true;
        // Measured from the frame's corner because move() places the frame; the grabbed point then
        // stays under the cursor.
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void QDlgSkin::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) move(event->globalPos() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void QDlgSkin::mouseReleaseEvent(QMouseEvent* event) {
    m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void QDlgSkin::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && InTitle(event->pos())) SwitchWindowSize();
    QWidget::mouseDoubleClickEvent(event);
}

void QDlgSkin::keyPressEvent(QKeyEvent* event) {
    // A page is closed by its host, never by a key.
    if (event->key() == Qt::Key_Escape) {
        // Accepting keeps Escape from passing on to the parent, where a QDialog would take it as
        // reject.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
