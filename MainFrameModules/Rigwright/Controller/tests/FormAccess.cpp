/*
 * Lists the controls on show under a widget, judges whether each has a spoken name and a visible
 * focus sign, and works Enter and Escape through simulated key presses. Read gathers the list once
 * and puts each control through Named, TabStops and, on request, FocusSign; Row and PrintRow turn
 * the result into a table line. Read leaves the Enter and Escape columns at "-", so a caller that
 * wants them stores what EnterPresses and EscapeCloses return. The active window and the keyboard
 * focus are shared by the whole application: FocusSign and EnterPresses move the focus and do not
 * put it back.
 */
#include "FormAccess.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include <iostream>

#include "kbqttest/Contrast.h"
#include "kbtest/QtWait.h"

namespace FormAccess {

namespace {

// Room round a control for a sign drawn just outside it.
constexpr int kAround = 2;

// Handling one event can post another, such as a repaint after a focus change, so the loop is
// turned several times before a picture or a result is read.
void Settle() {
    for (int i = 0; i < 3; ++i) kbtest::TurnEventLoop();
}

// A part of another control, which stands for it: a combo box's or spin
// box's field, a line edit's own buttons, a scroll bar, a table's header and
// corner button.
bool PartOfAnother(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    // Qt has no public header for the corner button's class, so it is matched by class name. For
    // fields only the direct parent counts: a line edit in a plain container inside a spin box
    // would still be a control of its own.
    return qobject_cast<const QScrollBar*>(widget) || qobject_cast<const QHeaderView*>(widget) ||
           widget->inherits("QTableCornerButton") ||
           (parent != nullptr &&
            (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
             qobject_cast<const QLineEdit*>(parent)));
}

bool IsControl(const QWidget* widget) {
    // Parts are turned away first, because a scroll bar is also a QAbstractSlider and a spin box's
    // field also a QLineEdit, which the casts below would accept. A widget with a focus proxy
    // hands its focus on, so the proxy is judged instead.
    if (PartOfAnother(widget) || widget->focusProxy() != nullptr) return false;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTabBar*>(widget) ||
        qobject_cast<const QAbstractSlider*>(widget))
        return true;
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->isCheckable();
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    // Both can carry a Tab focus policy without being something to operate, so they must be
    // refused before the policy decides for the remaining widgets.
    if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QScrollArea*>(widget)) return false;
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

bool TabStops(const QWidget* control) {
    return control->isEnabled() && (control->focusPolicy() & Qt::TabFocus) != 0;
}

// The window is grabbed rather than the control, so that a sign painted by a parent just outside
// the control is in the picture. A 100 by 20 control at (50, 50) gives 104 by 24 pixels; at (0, 0)
// the clipping to the window leaves 102 by 22.
QImage Around(QWidget* control) {
    QWidget* window = control->window();
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->grab(box.adjusted(-kAround, -kAround, kAround, kAround) & window->rect()).toImage();
}

}  // namespace

QList<QWidget*> Controls(QWidget* root) {
    QList<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // findChildren also goes down into child dialogs and popups, which are windows of their
        // own; the window check drops them. Disabled controls stay in the list, but root itself is
        // not part of it.
        if (widget->window() == root->window() && widget->isVisible() && IsControl(widget))
            controls.append(widget);
    }
    return controls;
}

bool Named(QWidget* control) {
    if (!control->accessibleName().trimmed().isEmpty()) return true;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    if (accessible == nullptr) return false;
    if (!accessible->relations(QAccessible::Label).isEmpty()) return true;
    // This must stand after the two sources that count for a combo box and before the fallback to
    // the interface's text, which would take its current value for a name.
    if (qobject_cast<QComboBox*>(control)) return false;
    return !accessible->text(QAccessible::Name).trimmed().isEmpty();
}

bool FocusSign(QWidget* control) {
    QWidget* window = control->window();
    QApplication::setActiveWindow(window);
    kbtest::WaitTurningEventLoop([window] { return QApplication::activeWindow() == window; }, 3000);
    // Qt's styles draw some focus signs only once the keyboard moved it.
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    // The window itself holds the focus meanwhile: no control shows one.
    window->setFocus(Qt::OtherFocusReason);
    Settle();
    const QImage without = Around(control);
    control->setFocus(Qt::TabFocusReason);
    Settle();
    const QImage with = Around(control);
    // Pictures of different sizes cannot be compared pixel by pixel, and a control that did not
    // take the focus has no sign to show.
    if (with.size() != without.size() || !control->hasFocus()) return false;
    int changed = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (kbqttest::ContrastRatio(with.pixelColor(x, y), without.pixelColor(x, y)) >= 3.0) ++changed;
        }
    }
    // The bound is the pixel count of a one-pixel outline: for an 80 by 24 control 2 * 104 - 4 =
    // 204. The changed pixels may lie anywhere in the picture, the margin included.
    return changed >= 2 * (control->width() + control->height()) - 4;
}

QString Label(const QWidget* control) {
    const QString name = control->objectName();
    // Qt gives its internal widgets object names with this prefix, which would tell a reader of
    // the report less than the class.
    return name.isEmpty() || name.startsWith(QLatin1String("qt_"))
               ? QString::fromLatin1(control->metaObject()->className())
               : name;
}

Reading Read(const QString& page, QWidget* root, bool focus) {
    Settle();
    Reading reading;
    reading.page = page;
    reading.read = true;
    reading.focusRead = focus;
    const QList<QWidget*> controls = Controls(root);
    reading.shown = controls.size();
    for (QWidget* control : controls) {
        // Names are checked before the Tab test, so a disabled control without a name is reported
        // too, though it does not count as focusable.
        if (!Named(control)) reading.unnamed << Label(control);
        if (!TabStops(control)) continue;
        ++reading.focusable;
        // Without focus the sign is not tested, so noSign stays empty; focusRead then keeps Row
        // from reading that as a sign on each control.
        if (focus && !FocusSign(control)) reading.noSign << Label(control);
    }
    return reading;
}

QString Row(const Reading& reading) {
    const QString none = QStringLiteral("-");
    // With 5 focusable controls and 2 in noSign this gives "3 / 2".
    const QString sign = reading.focusRead ? QStringLiteral("%1 / %2")
                                                 .arg(reading.focusable - reading.noSign.size())
                                                 .arg(reading.noSign.size())
                                           : none;
    // The texts go in through one arg call, which replaces the markers in a single pass, so a "%2"
    // within a page name is not filled in by mistake.
    return QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
        .arg(reading.page, reading.read ? QString::number(reading.shown) : none,
             reading.read ? QString::number(reading.unnamed.size()) : none,
             reading.read ? QString::number(reading.focusable) : none, sign, reading.enter, reading.escape);
}

void PrintRow(const Reading& reading) {
    static bool headed = false;
    if (!headed)
        std::cout << "page or dialog | controls shown | without a name | focusable | focus sign yes / no | "
                     "Enter | Escape"
                  << std::endl;
    headed = true;
    std::cout << Row(reading).toStdString() << std::endl;
}

QString EnterPresses(QWidget* field) {
    // The click may destroy the button, for instance along with its dialog; the guarded pointer
    // then turns null instead of dangling.
    QPointer<QAbstractButton> pressed;
    QList<QMetaObject::Connection> watches;
    for (QPushButton* button : field->window()->findChildren<QPushButton*>()) {
        QPointer<QAbstractButton> guarded(button);
        watches << QObject::connect(button, &QAbstractButton::clicked, [&pressed, guarded] {
            if (pressed.isNull()) pressed = guarded;
        });
    }
    bool accepted = false;
    QDialog* dialog = nullptr;
    // The search starts at the field and ends at the nearest dialog above it; a field outside a
    // dialog leaves this null and can only report a button or "no button".
    for (QWidget* up = field; up != nullptr && dialog == nullptr; up = up->parentWidget())
        dialog = qobject_cast<QDialog*>(up);
    if (dialog != nullptr)
        watches << QObject::connect(dialog, &QDialog::accepted, [&accepted] { accepted = true; });
    field->setFocus(Qt::TabFocusReason);
    Settle();
    QTest::keyClick(field, Qt::Key_Return);
    Settle();
    // The handlers hold references to locals of this function, so they must be disconnected before
    // it returns.
    for (const QMetaObject::Connection& watch : watches) QObject::disconnect(watch);
    // The button goes before the acceptance, since a default button's click often accepts the
    // dialog as well and both are then recorded.
    if (!pressed.isNull()) return Label(pressed);
    return accepted ? QStringLiteral("accepts") : QStringLiteral("no button");
}

bool EscapeCloses(QWidget* dialog) {
    QWidget* focused = QApplication::focusWidget();
    // The dialog is asked for its visibility after this key press, so the object has to outlive
    // its closing.
    QTest::keyClick(focused != nullptr && dialog->isAncestorOf(focused) ? focused : dialog, Qt::Key_Escape);
    return kbtest::WaitTurningEventLoop([dialog] { return !dialog->isVisible(); }, 3000);
}

}  // namespace FormAccess
