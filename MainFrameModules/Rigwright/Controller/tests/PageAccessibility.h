// What a keyboard or screen-reader user finds on a page, read in process
// through Qt's accessibility interfaces (no bus): the controls a user can act
// on, whether each has a name a reader speaks, which take the focus, which
// Tab reaches and whether the focus paints anything.
#pragma once

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>

#include "kbtest/QtWait.h"

namespace PageAccessibility {

struct Control {
    QWidget* widget = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    // A name a reader speaks: for a combo box (whose name on Linux is its
    // value) its own accessible name or a label it is the buddy of.
    bool named = false;
    bool focusable = false;
};

inline bool Operable(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::List:
        case QAccessible::Tree:
        case QAccessible::Table:
        case QAccessible::PageTab:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
    }
}

// A label whose buddy the control is (for a reader: the control is
// labelled by it).
inline bool Labelled(QAccessibleInterface* control) {
    return !control->relations(QAccessible::Label).isEmpty();
}

// A widget that is part of another control (a spin box's or combo box's own
// edit, a field's clear button, a view's scroll bar) is read with that
// control.
inline bool PartOfAnother(const QWidget* widget) {
    if (widget->focusProxy() != nullptr || qobject_cast<const QScrollBar*>(widget) != nullptr) return true;
    const QWidget* parent = widget->parentWidget();
    return parent != nullptr && (qobject_cast<const QAbstractSpinBox*>(parent) != nullptr ||
                                 qobject_cast<const QComboBox*>(parent) != nullptr ||
                                 qobject_cast<const QLineEdit*>(parent) != nullptr);
}

// A widget of the project's own that shows by its pointer that a click
// does something (a switch, a chart that opens its events).
inline bool Clickable(const QWidget* widget) {
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

inline bool TakesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled();
}

// The controls shown in root, in the order of its widget tree: each widget
// with a role a user operates, and each that Tab can focus.
inline QList<Control> Controls(QWidget* root) {
    QList<Control> controls;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || PartOfAnother(widget)) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (face == nullptr) continue;
        const QAccessible::Role role = face->role();
        const bool focusable = TakesTab(widget);
        if (!Operable(role) && !focusable && !Clickable(widget)) continue;
        Control control;
        control.widget = widget;
        control.role = role;
        control.focusable = focusable;
        control.named = !widget->accessibleName().trimmed().isEmpty() || Labelled(face) ||
                        (role != QAccessible::ComboBox && !face->text(QAccessible::Name).trimmed().isEmpty());
        controls << control;
    }
    return controls;
}

inline QString Describe(const QWidget* widget) {
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral("#") + name);
}

inline QStringList Unnamed(const QList<Control>& controls) {
    QStringList names;
    for (const Control& c : controls)
        if (!c.named) names << Describe(c.widget);
    return names;
}

// The page's window made the active one, so that the focus reaches its
// widgets as it does on a screen.
inline bool Activate(QWidget* widget) {
    QWidget* window = widget->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return kbtest::WaitTurningEventLoop([&] { return QApplication::activeWindow() == window; }, 5000);
}

// Whether the widget looks different with the keyboard focus than without.
// The text cursor is kept lit, so a field whose only sign is its cursor
// counts as showing one, whatever the moment of its blink.
inline bool FocusPaintsSign(QWidget* widget) {
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    widget->clearFocus();
    kbtest::TurnEventLoop();
    const QImage without = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    kbtest::WaitTurningEventLoop([&] { return widget->hasFocus(); }, 2000);
    const QImage with = widget->grab().toImage();
    widget->clearFocus();
    QApplication::setCursorFlashTime(flash);
    return widget->hasFocus() || with != without;
}

// The focusable controls that Tab and Shift+Tab reach from the first of
// them, going round the window's focus chain once each way.
inline QList<QWidget*> ReachedByTab(const QList<Control>& controls) {
    QList<QWidget*> reached;
    const auto first =
        std::find_if(controls.begin(), controls.end(), [](const Control& c) { return c.focusable; });
    if (first == controls.end()) return reached;
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        first->widget->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 2 * controls.size() + 2; ++i) {
            QWidget* at = QApplication::focusWidget();
            if (at == nullptr) break;
            if (!reached.contains(at)) reached << at;
            QKeyEvent press(QEvent::KeyPress, key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QApplication::sendEvent(at, &press);
        }
    }
    return reached;
}

// One line of the table: the page's controls and what a user finds of them.
struct Counts {
    int shown = 0;
    int unnamed = 0;
    int focusable = 0;
    int reachedByTab = 0;
    int focusSign = 0;
};

// Tab stops once in a group of radio buttons, at its checked one; the
// arrows go on from there.
inline bool Reached(const QList<QWidget*>& reached, QWidget* widget) {
    if (reached.contains(widget)) return true;
    auto* radio = qobject_cast<QRadioButton*>(widget);
    if (radio == nullptr || !radio->autoExclusive()) return false;
    for (QWidget* at : reached)
        if (qobject_cast<QRadioButton*>(at) != nullptr && at->parentWidget() == radio->parentWidget())
            return true;
    return false;
}

inline Counts Count(QWidget* root) {
    Counts counts;
    const QList<Control> controls = Controls(root);
    const QList<QWidget*> reached = ReachedByTab(controls);
    counts.shown = controls.size();
    for (const Control& c : controls) {
        counts.unnamed += c.named ? 0 : 1;
        if (!c.focusable) continue;
        ++counts.focusable;
        counts.reachedByTab += Reached(reached, c.widget) ? 1 : 0;
        counts.focusSign += FocusPaintsSign(c.widget) ? 1 : 0;
    }
    return counts;
}

inline std::string Line(const QString& page, const Counts& c) {
    return QStringLiteral("%1: shown %2, without a name %3, focusable %4, reached by Tab %5, focus sign %6")
        .arg(page)
        .arg(c.shown)
        .arg(c.unnamed)
        .arg(c.focusable)
        .arg(c.reachedByTab)
        .arg(c.focusSign)
        .toStdString();
}

}  // namespace PageAccessibility
