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

void PlaceInTabOrder(QWidget* first, const QList<QWidget*>& widgets) {
    for (QWidget* second : widgets) {
        if (first == nullptr || second == nullptr) continue;
        const Qt::FocusPolicy firstPolicy = first->focusPolicy();
        const Qt::FocusPolicy secondPolicy = second->focusPolicy();
        first->setFocusPolicy(Qt::TabFocus);
        second->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(first, second);
        first->setFocusPolicy(firstPolicy);
        second->setFocusPolicy(secondPolicy);
        first = second;
    }
}

void PlaceInTabOrderEnd(QWidget* window, const QList<QWidget*>& widgets) {
    QList<QWidget*> placed = widgets;
    placed.removeAll(nullptr);
    if (!placed.isEmpty()) PlaceInTabOrder(placed.first(), placed.mid(1) << window);
}

bool FocusFirstControl(QWidget* window, QWidget* form) {
    for (QWidget* next = window->nextInFocusChain(); next != window; next = next->nextInFocusChain()) {
        if (!form->isAncestorOf(next) || !next->isVisibleTo(window) || !next->isEnabled() ||
            !(next->focusPolicy() & Qt::TabFocus) || next->focusProxy() != nullptr)
            continue;
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

}  // namespace KBGUI
