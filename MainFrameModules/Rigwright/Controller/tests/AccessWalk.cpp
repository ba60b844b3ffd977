/*
 * Walks a window's accessibility tree and reports which controls it shows, which lack a name and
 * which the Tab key reaches, and can also test for a visible focus sign. Walk drives Walker, whose
 * Visit finds controls and whose Count fills the report and the list for the later focus pass. Two
 * further checks send Return or Escape and tell what happened. The window should be on screen
 * first, because invisible children are skipped and Tab reach needs visible widgets.
 */
#include "AccessWalk.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <vector>

#include "kbqttest/Contrast.h"
#include "kbtest/QtWait.h"

namespace UiFramework {
namespace Testing {

namespace {

bool IsControlRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::Dial:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ButtonDropGrid:
        case QAccessible::PageTab:
        case QAccessible::HotkeyField:
        case QAccessible::Link:
        case QAccessible::Table:
        case QAccessible::List:
        case QAccessible::Tree:
            return true;
        default:
            return false;
    }
}

// Their children are rows, cells or a drop-down, not controls of the form.
bool HoldsItems(QAccessible::Role role) {
    return role == QAccessible::ComboBox || role == QAccessible::Table || role == QAccessible::List ||
           role == QAccessible::Tree;
}

// Null for an element without a widget of its own, such as a cell, so callers have to allow for
// it.
QWidget* WidgetOf(QAccessibleInterface* iface) { return qobject_cast<QWidget*>(iface->object()); }

bool TabReaches(const QWidget* widget) {
    // Tests a single bit, so Qt::StrongFocus passes and Qt::ClickFocus does not.
    return widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           widget->isVisible();
}

QString Describe(const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("(no widget)");
    return QStringLiteral("%1 (%2)").arg(widget->objectName(), widget->metaObject()->className());
}

// Holds the opaque list by reference, so the caller's list must outlive the walker.
struct Walker {
    const QStringList& opaque;
    AccessReport report;
    std::vector<QWidget*> focusable;

    // Lists the controls below an opaque widget without counting them or checking their names.
    void ListInside(QAccessibleInterface* iface) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* child = iface->child(i);
            if (child == nullptr || child->state().invisible) continue;
            if (IsControlRole(child->role()) || TabReaches(WidgetOf(child))) {
                report.inside << Describe(WidgetOf(child));
            }
            ListInside(child);
        }
    }

    void Visit(QAccessibleInterface* iface) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* child = iface->child(i);
            // An invisible child is skipped together with everything below it.
            if (child == nullptr || child->state().invisible) continue;
            QWidget* widget = WidgetOf(child);
            // Matches the exact class name, so a subclass of a listed class is not opaque.
            const bool opaqueWidget = widget != nullptr && opaque.contains(widget->metaObject()->className());
            // Runs before the branch below, so an opaque widget or a table is itself counted once
            // even though its contents are not. The Tab test catches custom widgets whose role is
            // not a control's.
            if (IsControlRole(child->role()) || TabReaches(widget)) Count(child, widget);
            if (opaqueWidget) {
                ListInside(child);
            } else if (!HoldsItems(child->role())) {
                Visit(child);
            }
        }
    }

    void Count(QAccessibleInterface* control, QWidget* widget) {
        ++report.shown;
        // A disabled control counts as shown but needs neither a name nor a focus sign.
        if (control->state().disabled) return;
        if (!Named(control)) report.unnamed << Describe(widget);
        if (TabReaches(widget)) {
            ++report.focusable;
            focusable.push_back(widget);
        }
    }
};

}  // namespace

bool Named(QAccessibleInterface* control) {
    // A combo box's Name text is not consulted, so its current entry cannot pass for a name; only
    // a label or an accessible name counts.
    if (control->role() == QAccessible::ComboBox) {
        const QWidget* widget = WidgetOf(control);
        return !control->relations(QAccessible::Label).isEmpty() ||
               (widget != nullptr && !widget->accessibleName().trimmed().isEmpty());
    }
    return !control->text(QAccessible::Name).trimmed().isEmpty();
}

bool FocusSignShown(QWidget* widget) {
    QWidget* window = widget->window();
    QApplication::setActiveWindow(window);
    // Lets styles draw the focus marks they reserve for keyboard use.
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    // The window itself holds the focus meanwhile: no control of it shows one.
    window->setFocus(Qt::OtherFocusReason);
    // Two extra pixels on each side catch a sign drawn around the widget. A 100 by 20 widget at
    // (1, 1) gives 104 by 24 from (-1, -1), cut by the window's edge to 103 by 23.
    const QRect area =
        QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-2, -2, 2, 2) & window->rect();
    const QImage before = window->grab(area).toImage();
    widget->setFocus(Qt::TabFocusReason);
    const QImage after = window->grab(area).toImage();
    if (before.size() != after.size()) return false;
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (kbqttest::ContrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0) ++changed;
        }
    }
    // The threshold is the pixel count of a one-pixel frame around the widget: for 100 by 20, 2 *
    // 120 - 4 = 236. The changed pixels may lie anywhere in the area.
    return changed >= 2 * (widget->width() + widget->height()) - 4;
}

AccessReport Walk(QWidget* window, const QStringList& opaque, bool checkFocus) {
    Walker walker{opaque, {}, {}};
    // Visiting starts at the children, so the window itself is not counted.
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window)) walker.Visit(root);
    if (checkFocus) {
        // Waits until the walk is over, because each test moves the focus and could alter the tree
        // being walked.
        for (QWidget* widget : walker.focusable) {
            if (!FocusSignShown(widget)) walker.report.noFocusSign << Describe(widget);
        }
    }
    return walker.report;
}

QString ReportRow(const QString& page, const AccessReport& report) {
    return QStringLiteral("%1 | %2 | %3 | %4 | %5")
        .arg(page)
        .arg(report.shown)
        .arg(report.unnamed.size())
        .arg(report.focusable)
        .arg(report.noFocusSign.isEmpty() ? QStringLiteral("yes")
                                          : QStringLiteral("no on %1").arg(report.noFocusSign.size()));
}

QString ReportRow(const QString& page, const AccessReport& report, const QString& enter,
                  const QString& escape) {
    // The two-argument arg replaces both places in one pass, so a percent sign in enter is not
    // expanded again.
    return ReportRow(page, report) + QStringLiteral(" | %1 | %2").arg(enter, escape);
}

QString EnterPresses(QWidget* field) {
    QPointer<QPushButton> pressed;
    QList<QMetaObject::Connection> watches;
    for (QPushButton* button : field->window()->findChildren<QPushButton*>()) {
        QPointer<QPushButton> guarded(button);
        watches << QObject::connect(button, &QPushButton::clicked, [&pressed, guarded] {
            // Keeps only the first button clicked, in case its handler clicks another.
            if (pressed.isNull()) pressed = guarded;
        });
    }
    bool accepted = false;
    QDialog* dialog = nullptr;
    for (QWidget* up = field; up != nullptr && dialog == nullptr; up = up->parentWidget())
        dialog = qobject_cast<QDialog*>(up);
    if (dialog != nullptr)
        watches << QObject::connect(dialog, &QDialog::accepted, [&accepted] { accepted = true; });
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    kbtest::TurnEventLoop();
    // The handlers refer to local variables, so they must be cut before this function returns.
    for (const QMetaObject::Connection& watch : watches) QObject::disconnect(watch);
    // A button deleted after its click leaves this null, and the accepted flag then decides the
    // answer.
    if (!pressed.isNull()) return pressed->objectName();
    return accepted ? QStringLiteral("accepts") : QStringLiteral("no button");
}

bool EscapeCloses(QWidget* dialog) {
    QWidget* focused = QApplication::focusWidget();
    // The key goes to the focused widget only if that lies inside the dialog; otherwise the dialog
    // receives it directly.
    QTest::keyClick(focused != nullptr && dialog->isAncestorOf(focused) ? focused : dialog, Qt::Key_Escape);
    return kbtest::WaitTurningEventLoop([dialog] { return !dialog->isVisible(); }, 3000);
}

}  // namespace Testing
}  // namespace UiFramework
