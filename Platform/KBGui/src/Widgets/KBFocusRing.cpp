#include "KBGui/KBFocusRing.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QRectF>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace KBGUI {

namespace {

constexpr qreal kRingWidth = 2;
constexpr char kMarksName[] = "KBGUI_KeyboardFocusMarks";

// The widgets that carry kKeyboardFocusProperty, followed through every
// focus change of the application.
class KeyboardFocusMarks : public QObject {
public:
    explicit KeyboardFocusMarks(QObject* parent) : QObject(parent) {
        setObjectName(kMarksName);
        // A key's work is done once the event loop waits again: a window
        // shown after that (by a timer, a reply) was not opened by it.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_bInKey = false; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            // Qt sends the focus events once the new focus widget is set, and
            // its window's keyboard mark before them.
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                Follow();
                break;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                m_bInKey = true;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
                m_bInKey = false;
                break;
            case QEvent::Show:
                MarkOpenedByKey(watched);
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A dialog that a key opened (a panel by Space on its button) had
    // keyboard use: its first focus shows at once, not after the next key
    // inside it. A dialog a click opened shows none.
    void MarkOpenedByKey(QObject* watched) const {
        if (!m_bInKey || !watched->isWidgetType()) return;
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && window->windowType() == Qt::Dialog)
            window->setAttribute(Qt::WA_KeyboardFocusChange);
    }

    void Follow() {
        QList<QWidget*> now;
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && ShowsKeyboardFocus(focus)) {
            now << focus;
            for (QWidget* up = focus->parentWidget(); up != nullptr; up = up->parentWidget())
                if (up->hasFocus()) now << up;
        }
        for (const QPointer<QWidget>& marked : m_marked)
            if (!marked.isNull() && !now.contains(marked.data())) Mark(marked.data(), false);
        for (QWidget* widget : now)
            if (!widget->property(kKeyboardFocusProperty).toBool()) Mark(widget, true);
        m_marked.clear();
        for (QWidget* widget : now) m_marked << widget;
    }

    // A style sheet reads a widget's properties as it polishes it.
    static void Mark(QWidget* widget, bool shown) {
        widget->setProperty(kKeyboardFocusProperty, shown ? QVariant(true) : QVariant());
        if (!widget->testAttribute(Qt::WA_StyleSheet)) return;
        QStyle* style = widget->style();
        style->unpolish(widget);
        style->polish(widget);
        widget->update();
    }

    QList<QPointer<QWidget>> m_marked;
    // A key is being handled: between its press or release and the event
    // loop's next wait.
    bool m_bInKey = false;
};

}  // namespace

bool ShowsKeyboardFocus(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void MarkKeyboardFocus(QApplication* application) {
    if (application == nullptr || application->findChild<KeyboardFocusMarks*>(kMarksName) != nullptr) return;
    application->installEventFilter(new KeyboardFocusMarks(application));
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
        if (first == nullptr || second == nullptr || first == second) continue;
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

bool IsTabStop(const QWidget* window, const QWidget* widget) {
    return widget->isVisibleTo(window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           widget->focusProxy() == nullptr;
}

bool FocusFirstControl(QWidget* window, QWidget* form) {
    for (QWidget* next = window->nextInFocusChain(); next != window; next = next->nextInFocusChain()) {
        if (!form->isAncestorOf(next) || !IsTabStop(window, next)) continue;
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

}  // namespace KBGUI
