#include "KBGui/KBFocusRing.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace KBGUI {

namespace {
constexpr qreal kRingWidth = 2;
}  // namespace

bool ShowsKeyboardFocus(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void PaintFocusRing(QPainter& painter, const QRectF& box, const QColor& colour, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kRingWidth / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void PaintKeyboardCell(QPainter& painter, const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_HasFocus) || option.widget == nullptr ||
        !ShowsKeyboardFocus(option.widget))
        return;
    const QPalette::ColorRole text =
        option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    PaintFocusRing(painter, option.rect, option.palette.color(text), 0);
}

void PlaceInFocusChain(QWidget* before, QWidget* widget) {
    if (before == nullptr || widget == nullptr || before == widget) return;
    const Qt::FocusPolicy beforePolicy = before->focusPolicy();
    const Qt::FocusPolicy widgetPolicy = widget->focusPolicy();
    if (beforePolicy == Qt::NoFocus) before->setFocusPolicy(Qt::TabFocus);
    if (widgetPolicy == Qt::NoFocus) widget->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(before, widget);
    before->setFocusPolicy(beforePolicy);
    widget->setFocusPolicy(widgetPolicy);
}

}  // namespace KBGUI
