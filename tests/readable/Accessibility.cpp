#include "Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpression>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include <functional>

#include "kbtest/QtWait.h"

namespace Accessibility {

namespace {

// A pixel changed by focus when one of its channels moved this much, and a
// focus sign is at least this many such pixels (a text cursor's height).
constexpr int kChannelStep = 48;
constexpr int kLeastSignPixels = 8;
// Pixels around a control that its focus sign may take (a frame drawn just
// outside it).
constexpr int kAround = 3;

void Settle() {
    for (int i = 0; i < 3; ++i) kbtest::TurnEventLoop();
}

// Parts of a Qt control that its owner stands for (a combo box's or spin
// box's edit, a scroll area's bars, a line edit's clear button, a tab bar's
// scroll buttons), and a table's corner button, which plain Qt leaves
// without focus and name alike.
bool PartOfAnother(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) return false;
    if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
        qobject_cast<const QLineEdit*>(parent) || qobject_cast<const QTabBar*>(parent) ||
        qobject_cast<const QScrollBar*>(widget) || qobject_cast<const QHeaderView*>(widget) ||
        widget->inherits("QTableCornerButton"))
        return true;
    for (const QWidget* up = parent; up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<const QMenuBar*>(up)) return true;
    }
    return false;
}

// A control a person can act on: a button, a field, a list, a tab bar, or
// a widget of the project's own that takes the focus or shows by its
// pointer that a click does something.
bool IsControl(const QWidget* widget) {
    // A widget whose focus goes to another stands for that one.
    if (PartOfAnother(widget) || qobject_cast<const QMenuBar*>(widget) || widget->focusProxy()) return false;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTabBar*>(widget))
        return true;
    if (qobject_cast<const QAbstractSlider*>(widget)) return true;
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->isCheckable();
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    if (qobject_cast<const QLabel*>(widget)) return false;
    // A scroll area's focus is its contents' when those are plain widgets.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
        if (QString::fromLatin1(area->metaObject()->className()) == QLatin1String("QScrollArea"))
            return false;
    }
    if (widget->focusPolicy() & Qt::TabFocus) return true;
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

bool Named(QWidget* widget, QAccessibleInterface* accessible) {
    if (!widget->accessibleName().trimmed().isEmpty()) return true;
    if (!accessible->relations(QAccessible::Label).isEmpty()) return true;
    // On Linux a combo box's Name is its value: only a label or a name of
    // its own says what the value is of.
    if (qobject_cast<QComboBox*>(widget)) return false;
    return !accessible->text(QAccessible::Name).trimmed().isEmpty();
}

// Roles that say "a part of the window holding other things", which a
// reader passes by.
bool ContainerRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::NoRole:
        case QAccessible::Client:
        case QAccessible::Pane:
        case QAccessible::Grouping:
        case QAccessible::Window:
        case QAccessible::Border:
        case QAccessible::Canvas:
        case QAccessible::Whitespace:
        case QAccessible::Separator:
            return true;
        default:
            return false;
    }
}

QString Shown(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

int ChangedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int step =
                qMax(qAbs(qRed(p[col]) - qRed(q[col])),
                     qMax(qAbs(qGreen(p[col]) - qGreen(q[col])), qAbs(qBlue(p[col]) - qBlue(q[col]))));
            if (step >= kChannelStep) ++changed;
        }
    }
    return changed;
}

// The control that has the focus when widget has it: widget, an ancestor,
// or the control whose focus proxy it is.
QWidget* ControlOf(QWidget* widget, const QSet<QWidget*>& controls) {
    for (QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        if (controls.contains(up)) return up;
    }
    for (QWidget* control : controls) {
        if (control->focusProxy() == widget) return control;
    }
    return nullptr;
}

// The next widget after from in the window's focus chain that Tab would
// stop at.
QWidget* NextTabStop(QWidget* from) {
    QWidget* window = from->window();
    QWidget* next = from;
    for (int i = 0; i < 5000; ++i) {
        next = next->nextInFocusChain();
        if (next == from) return nullptr;
        if (next->window() == window && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) && !next->focusProxy())
            return next;
    }
    return nullptr;
}

// A text as wide as text but with other letters.
QString Other(const QString& text) {
    const QChar letter = text.startsWith(QLatin1Char('W')) ? QLatin1Char('M') : QLatin1Char('W');
    return QString(text.size(), letter);
}

bool Editable(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return !edit->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->isEditable();
    if (auto* text = qobject_cast<QTextEdit*>(widget)) return !text->isReadOnly();
    return false;
}

// With KB_ACCESSIBLE_SHOTS set to a folder, a control without a focus sign
// is saved there as it looks with the focus and without.
void SaveLooks(const QString& page, QWidget* control, const QImage& focused, const QImage& unfocused) {
    const QString folder = qEnvironmentVariable("KB_ACCESSIBLE_SHOTS");
    if (folder.isEmpty()) return;
    QString name = page + QLatin1Char('-') + Sweep::ControlName(control);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    focused.save(QDir(folder).absoluteFilePath(name + QStringLiteral("-focused.png")));
    unfocused.save(QDir(folder).absoluteFilePath(name + QStringLiteral("-unfocused.png")));
}

// With KB_ACCESSIBLE_SHOTS set to a folder and KB_ACCESSIBLE_SHOT_OF to a
// list of object names (comma between), the screen around each of those
// controls is saved there as it shows it with the focus, under a real
// display (Xvfb).
void ShootFocused(const QString& page, QWidget* control) {
    const QString folder = qEnvironmentVariable("KB_ACCESSIBLE_SHOTS");
    const QStringList names = qEnvironmentVariable("KB_ACCESSIBLE_SHOT_OF").split(QLatin1Char(','));
    QScreen* screen = QGuiApplication::primaryScreen();
    if (folder.isEmpty() || !names.contains(control->objectName()) || screen == nullptr) return;
    QString name = page + QLatin1Char('-') + control->objectName();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    const QRect around =
        QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).adjusted(-60, -30, 60, 30);
    screen->grabWindow(0, around.x(), around.y(), around.width(), around.height())
        .save(QDir(folder).absoluteFilePath(QStringLiteral("focused-") + name + QStringLiteral(".png")));
}

}  // namespace

QString KindText(Kind kind) {
    switch (kind) {
        case Kind::NoName:
            return QStringLiteral("no name a reader speaks");
        case Kind::ReadAsContainer:
            return QStringLiteral("takes the focus but is read as a container");
        case Kind::DisabledLooksEnabled:
            return QStringLiteral("read as disabled, shown as enabled");
        case Kind::TextNotPainted:
            return QStringLiteral("read by a text it does not show");
        case Kind::NotReachedByTab:
            return QStringLiteral("takes the focus, Tab never reaches it");
        case Kind::TakesNoFocus:
            return QStringLiteral("takes no keyboard focus");
        case Kind::NoFocusSign:
            return QStringLiteral("no focus sign");
        case Kind::EnterButton:
            return QStringLiteral("Enter presses another button");
        case Kind::EscapeKeepsOpen:
            return QStringLiteral("Escape does not close it");
    }
    return QString();
}

QString Problem::Line() const {
    QString line = page + QStringLiteral(" | ") + control + QStringLiteral(" | ") + KindText(kind);
    if (!detail.isEmpty()) line += QStringLiteral(" | ") + detail;
    return line;
}

Sweep::Sweep(const QSet<QString>& knownNoFocus) : m_knownNoFocus(knownNoFocus) {
    // A text cursor that blinks would come and go between two pictures.
    QApplication::setCursorFlashTime(0);
}

QString Sweep::ControlName(const QWidget* widget) {
    const QString name = widget->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) return name;
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) return QString::fromLatin1(widget->metaObject()->className());
    int index = 0;
    for (QObject* sibling : parent->children()) {
        if (sibling == widget) break;
        if (sibling->metaObject() == widget->metaObject()) ++index;
    }
    return ControlName(parent) + QLatin1Char('/') + QString::fromLatin1(widget->metaObject()->className()) +
           QLatin1Char(':') + QString::number(index);
}

void Sweep::Report(const QString& page, const QWidget* widget, Kind kind, const QString& detail) {
    const QString control = widget ? ControlName(widget) : page;
    const QString key = control + QLatin1Char('\n') + QString::number(int(kind));
    if (m_reported.contains(key)) return;
    m_reported.insert(key);
    m_problems.append({page, control, kind, detail});
}

QImage Sweep::Around(QWidget* widget) {
    QWidget* window = widget->window();
    const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(box.adjusted(-kAround, -kAround, kAround, kAround) & window->rect()).toImage();
}

void Sweep::CheckPage(const QString& page, QWidget* root) {
    Settle();
    Row row;
    row.page = page;
    QList<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->window() != root->window() || !widget->isVisible() || !IsControl(widget)) continue;
        controls.append(widget);
    }
    for (QWidget* control : controls) CheckControl(control, row);
    for (QWidget* control : controls) {
        if (!control->isEnabled() || (control->focusPolicy() & Qt::TabFocus)) continue;
        if (KnownNoFocus(control)) continue;
        Report(page, control, Kind::TakesNoFocus, QString::fromLatin1(control->metaObject()->className()));
    }
    WalkTab(root, controls, row);
    m_rows.append(row);
}

// Qt's own dialogs (the file dialog) name and order their controls as Qt
// does; what the client's sheets do to them, their focus signs, is checked.
static bool InsideQtDialog(const QWidget* widget) {
    for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<const QFileDialog*>(up)) return true;
    }
    return false;
}

bool Sweep::KnownNoFocus(const QWidget* control) const {
    const QString name = control->objectName();
    if (m_knownNoFocus.contains(name) || m_knownNoFocus.contains(ControlName(control))) return true;
    for (const QString& known : m_knownNoFocus) {
        if (known.endsWith(QLatin1Char('*')) && name.startsWith(known.chopped(1))) return true;
    }
    return false;
}

void Sweep::CheckControl(QWidget* widget, Row& row) {
    ++m_checked;
    ++row.shown;
    if (InsideQtDialog(widget)) return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) {
        ++row.unnamed;
        Report(row.page, widget, Kind::NoName, QStringLiteral("no accessible interface"));
        return;
    }
    if (!Named(widget, accessible)) {
        ++row.unnamed;
        const QString description = accessible->text(QAccessible::Description);
        Report(row.page, widget, Kind::NoName,
               QString::fromLatin1(widget->metaObject()->className()) +
                   (description.isEmpty() ? QString() : QStringLiteral(", described ") + Shown(description)));
    }
    if ((widget->focusPolicy() & Qt::TabFocus) && ContainerRole(accessible->role()))
        Report(row.page, widget, Kind::ReadAsContainer,
               QStringLiteral("role %1").arg(int(accessible->role())));

    // A control its page disabled and that looks the same enabled.
    QWidget* parent = widget->parentWidget();
    if (!widget->isEnabled() && widget->testAttribute(Qt::WA_ForceDisabled) && parent &&
        parent->isEnabled()) {
        const QImage disabled = widget->grab().toImage();
        widget->setEnabled(true);
        const QImage enabled = widget->grab().toImage();
        widget->setEnabled(false);
        if (ChangedPixels(disabled, enabled) == 0)
            Report(row.page, widget, Kind::DisabledLooksEnabled, QString());
    }

    // A button read by its text: the text is what it paints.
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button && widget->accessibleName().isEmpty() && !button->text().trimmed().isEmpty() &&
        !widget->size().isEmpty()) {
        const QString text = button->text();
        const QImage shown = widget->grab().toImage();
        {
            const QSignalBlocker quiet(button);
            button->setText(Other(text));
        }
        const QImage other = widget->grab().toImage();
        {
            const QSignalBlocker quiet(button);
            button->setText(text);
        }
        if (ChangedPixels(shown, other) == 0)
            Report(row.page, widget, Kind::TextNotPainted, QStringLiteral("reads ") + Shown(text));
    }
}

void Sweep::WalkTab(QWidget* root, const QList<QWidget*>& controls, Row& row) {
    QSet<QWidget*> focusable;
    for (QWidget* control : controls) {
        if (control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) focusable.insert(control);
    }
    row.focusable = focusable.size();
    if (focusable.isEmpty()) return;
    QWidget* window = root->window();
    QApplication::setActiveWindow(window);
    kbtest::WaitTurningEventLoop([window] { return QApplication::activeWindow() == window; }, 3000);

    // From the first control of the page in the window's focus chain, Tab
    // goes round the window once.
    QWidget* start = nullptr;
    QWidget* step = root;
    for (int i = 0; i < 5000 && start == nullptr; ++i) {
        step = step->nextInFocusChain();
        if (focusable.contains(step)) start = step;
        if (step == root) break;
    }
    if (start == nullptr) start = *focusable.begin();
    start->setFocus(Qt::OtherFocusReason);
    Settle();
    // The focus comes to it from the keyboard, as a person brings it: the
    // window then shows the keyboard's focus as its style does.
    QTest::keyClick(start, Qt::Key_Tab);
    if (QWidget* next = QApplication::focusWidget()) QTest::keyClick(next, Qt::Key_Backtab);
    start->setFocus(Qt::TabFocusReason);
    Settle();

    QSet<QWidget*> reached;
    QSet<QWidget*> signed_;
    const int limit = window->findChildren<QWidget*>().size() + 10;
    QWidget* first = QApplication::focusWidget();
    bool single = false;
    for (int i = 0; i < limit; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) break;
        QWidget* control = ControlOf(focused, focusable);
        QImage look;
        if (control != nullptr && !reached.contains(control)) {
            reached.insert(control);
            look = Around(control);
            ShootFocused(row.page, control);
        }
        QTest::keyClick(focused, Qt::Key_Tab);
        Settle();
        // A control that keeps Tab for itself (a table's cells, a date's
        // sections) is left as a person leaves it after its last part; one
        // whose parts take the focus in turn is left after them.
        if (QApplication::focusWidget() == focused) {
            if (QWidget* next = NextTabStop(focused)) next->setFocus(Qt::TabFocusReason);
            Settle();
        }
        for (int part = 0; part < 20 && control != nullptr && QApplication::focusWidget() != focused &&
                           control->isAncestorOf(QApplication::focusWidget());
             ++part) {
            QWidget* inside = QApplication::focusWidget();
            QTest::keyClick(inside, Qt::Key_Tab);
            Settle();
            if (QApplication::focusWidget() == inside) break;
        }
        // The only stop of a window keeps the focus whatever key is
        // pressed: a person knows where it is.
        if (QApplication::focusWidget() == focused) {
            if (!look.isNull()) single = true;
            break;
        }
        if (!look.isNull()) {
            const QImage without = Around(control);
            const int changed = ChangedPixels(look, without);
            if (changed >= kLeastSignPixels) {
                signed_.insert(control);
            } else {
                Report(row.page, control, Kind::NoFocusSign,
                       QString::fromLatin1(control->metaObject()->className()) +
                           QStringLiteral(", %1 pixels change").arg(changed));
                SaveLooks(row.page, control, look, without);
            }
        }
        if (QApplication::focusWidget() == first || reached.size() == focusable.size()) break;
    }
    row.reached = reached.size();
    row.signYes = signed_.size();
    row.signNo = reached.size() - signed_.size() - (single ? 1 : 0);
    for (QWidget* control : focusable) {
        if (reached.contains(control)) continue;
        // Tab stops at the chosen one of a group of exclusive choices; the
        // arrow keys move among them.
        auto* button = qobject_cast<QAbstractButton*>(control);
        bool inGroup = false;
        if (button && button->autoExclusive() && button->parentWidget()) {
            for (QAbstractButton* mate : button->parentWidget()->findChildren<QAbstractButton*>()) {
                inGroup = inGroup || (mate != button && reached.contains(mate) && mate->autoExclusive());
            }
        }
        if (!inGroup && !InsideQtDialog(control)) Report(row.page, control, Kind::NotReachedByTab, QString());
    }
}

void Sweep::CheckDialog(const QString& page, QWidget* dialog, const QString& expectedDefault) {
    CheckPage(page, dialog);
    Row& row = m_rows.last();

    // The cursor in the first field a person types in (else in the first
    // control that takes the focus): Enter goes to the dialog's default
    // button, as QDialog finds it.
    QWidget* field = nullptr;
    QWidget* firstControl = nullptr;
    QWidget* step = dialog;
    for (int i = 0; i < 5000; ++i) {
        step = step->nextInFocusChain();
        if (step == dialog) break;
        if (step->window() != dialog->window() || !dialog->isAncestorOf(step) || !step->isVisible() ||
            !step->isEnabled() || !(step->focusPolicy() & Qt::TabFocus))
            continue;
        if (firstControl == nullptr && !qobject_cast<QAbstractButton*>(step)) firstControl = step;
        if (Editable(step)) {
            field = step;
            break;
        }
    }
    if (field == nullptr) field = firstControl;
    if (field != nullptr) {
        field->setFocus(Qt::TabFocusReason);
        Settle();
    }
    QDialog* owner = nullptr;
    for (QWidget* up = field ? field : dialog; up != nullptr && owner == nullptr; up = up->parentWidget())
        owner = qobject_cast<QDialog*>(up);
    QPushButton* pressed = nullptr;
    if (owner != nullptr) {
        for (QPushButton* button : owner->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible()) {
                pressed = button;
                break;
            }
        }
    }
    row.enter = pressed ? ControlName(pressed) + QStringLiteral(" ") + Shown(pressed->text())
                        : QStringLiteral("no button");
    if (pressed && !pressed->isEnabled()) row.enter += QStringLiteral(" (disabled)");
    const QString pressedName = pressed ? ControlName(pressed) : QString();
    if (pressedName != expectedDefault) {
        Report(
            page, dialog, Kind::EnterButton,
            QStringLiteral("expected %1, Enter: %2")
                .arg(expectedDefault.isEmpty() ? QStringLiteral("no button") : expectedDefault, row.enter));
    }

    // Escape, where the focus is.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && dialog->isAncestorOf(focused) ? focused : dialog, Qt::Key_Escape);
    const bool closed = kbtest::WaitTurningEventLoop([dialog] { return !dialog->isVisible(); }, 5000);
    row.escape = closed ? QStringLiteral("closes") : QStringLiteral("stays open");
    if (!closed) Report(page, dialog, Kind::EscapeKeepsOpen, QString());
}

void Sweep::CheckMenuBar(const QString& page, QMenuBar* bar) {
    Row row;
    row.page = page;
    QAccessibleInterface* menus = QAccessible::queryAccessibleInterface(bar);
    for (int i = 0; menus && i < menus->childCount(); ++i) {
        QAccessibleInterface* menu = menus->child(i);
        QAction* title = bar->actions().value(i);
        if (menu == nullptr || title == nullptr || !title->isVisible()) continue;
        ++row.shown;
        ++row.focusable;
        if (menu->text(QAccessible::Name).isEmpty()) {
            ++row.unnamed;
            Report(page, bar, Kind::NoName, QStringLiteral("menu %1").arg(i));
        }
        if (QKeySequence::mnemonic(title->text()).isEmpty()) {
            Report(page, bar, Kind::TakesNoFocus, QStringLiteral("menu ") + Shown(title->text()));
        } else {
            ++row.reached;
        }
        QMenu* entries = title->menu();
        if (entries == nullptr) continue;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(entries);
        for (int j = 0; list && j < list->childCount(); ++j) {
            QAccessibleInterface* entry = list->child(j);
            if (entry == nullptr || entry->role() == QAccessible::Separator) continue;
            ++row.shown;
            if (entry->text(QAccessible::Name).isEmpty()) {
                ++row.unnamed;
                Report(page, entries, Kind::NoName, QStringLiteral("entry %1").arg(j));
            }
        }
    }
    m_rows.append(row);
}

QString Sweep::Table() const {
    QString table = QStringLiteral(
        "page or dialog | controls shown | without a name | reached by Tab / focusable | focus sign yes / no "
        "| "
        "Enter | Escape\n");
    for (const Row& row : m_rows) {
        table += QStringLiteral("%1 | %2 | %3 | %4 / %5 | %6 / %7 | %8 | %9\n")
                     .arg(row.page)
                     .arg(row.shown)
                     .arg(row.unnamed)
                     .arg(row.reached)
                     .arg(row.focusable)
                     .arg(row.signYes)
                     .arg(row.signNo)
                     .arg(row.enter, row.escape);
    }
    return table;
}

}  // namespace Accessibility
