#include "kbqttest/AccessWalk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "kbqttest/Contrast.h"
#include "kbqttest/Keys.h"
#include "kbtest/QtWait.h"

namespace kbqttest {
namespace Access {

namespace {

// Pixels around a control that its focus sign may take (a frame drawn just
// outside it).
constexpr int kAround = 3;
// A channel's step that a person sees (of 255).
constexpr int kVisibleStep = 48;
// The one-pixel outline of a small button (40 x 20).
constexpr int kSmallButtonOutline = 2 * (40 + 20) - 4;
// Normal text against its ground (WCAG 2, 1.4.3).
constexpr double kTextRatio = 4.5;
// A focus ring's band along the inside of a control's box: what lies
// further in (a button's picture) stays as it was.
constexpr int kRingBand = 3;

void Settle() {
    for (int i = 0; i < 3; ++i) kbtest::TurnEventLoop();
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString Ratio(double ratio) { return QString::number(ratio, 'f', 2) + QStringLiteral(":1"); }

QString ClassOf(const QWidget* widget) { return QString::fromLatin1(widget->metaObject()->className()); }

QString Unqualified(const QString& className) {
    return className.mid(className.lastIndexOf(QLatin1Char(':')) + 1);
}

// The project's Qt Designer forms: their classes (without a namespace), and
// the class of each by the object name its own widget has.
struct FormIndex {
    QSet<QString> classes;
    QHash<QString, QString> byOwnName;
};

void ReadForms(const QDir& folder, FormIndex& index) {
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        // The build folders hold copies and generated files only.
        if (entry.isDir()) {
            if (!entry.fileName().startsWith(QLatin1String("build")))
                ReadForms(QDir(entry.filePath()), index);
            continue;
        }
        if (entry.suffix() != QLatin1String("ui")) continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        QXmlStreamReader xml(&file);
        QString form;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("class") && form.isEmpty()) {
                form = Unqualified(xml.readElementText());
            } else if (xml.name() == QLatin1String("widget")) {
                if (!form.isEmpty()) {
                    index.classes.insert(form);
                    index.byOwnName.insert(xml.attributes().value(QLatin1String("name")).toString(), form);
                }
                break;
            }
        }
    }
}

const FormIndex& Forms() {
    static const FormIndex index = [] {
        FormIndex read;
        const QString source = qEnvironmentVariable("KB_SOURCE_DIR");
        if (!source.isEmpty()) ReadForms(QDir(source), read);
        return read;
    }();
    return index;
}

QString FormOf(const QWidget* widget) {
    const FormIndex& forms = Forms();
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        const QString className = Unqualified(ClassOf(up));
        if (forms.classes.contains(className)) return className;
        const auto own = forms.byOwnName.constFind(up->objectName());
        if (own != forms.byOwnName.constEnd()) return own.value();
    }
    return Unqualified(ClassOf(widget->window()));
}

// Parts of a Qt control that its owner stands for (a combo box's or spin
// box's edit, a scroll area's bars, a line edit's clear button, a tab bar's
// scroll buttons), and a table's corner button, which plain Qt leaves
// without focus and name alike.
bool PartOfAnother(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) return false;
    // A button inside a field that Tab reaches by itself (a browse button)
    // is a control of its own.
    if (qobject_cast<const QLineEdit*>(parent) && qobject_cast<const QAbstractButton*>(widget) &&
        (widget->focusPolicy() & Qt::TabFocus))
        return false;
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

// Qt's own dialogs (the file dialog) name and order their controls as Qt
// does; what the client's sheets do to them, their focus signs, is checked.
bool InsideQtDialog(const QWidget* widget) {
    for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<const QFileDialog*>(up)) return true;
    }
    return false;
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

bool TakesTab(const QWidget* widget) { return widget->focusPolicy() & Qt::TabFocus; }

// Pixels whose colour a person sees change between the two pictures: one
// of their channels moves by a fifth of its range at least.
int ChangedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 0;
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
            if (step >= kVisibleStep) ++changed;
        }
    }
    return changed;
}

bool Differ(const QImage& a, const QImage& b) {
    return a.size() != b.size() ||
           a.convertToFormat(QImage::Format_RGB32) != b.convertToFormat(QImage::Format_RGB32);
}

using Keys::Activate;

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

// A text as wide as text but with other letters.
QString Other(const QString& text) {
    const QChar letter = text.startsWith(QLatin1Char('W')) ? QLatin1Char('M') : QLatin1Char('W');
    return QString(text.size(), letter);
}

// A field that shows a text to type in or read: plain Qt's style frames
// it while it has the focus, however it got it.
bool TextField(QWidget* widget) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->isEditable();
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
           qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
}

bool Editable(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return !edit->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->isEditable();
    if (auto* text = qobject_cast<QTextEdit*>(widget)) return !text->isReadOnly();
    return false;
}

// With KB_ACCESSIBLE_SHOTS set to a folder, the window around each control
// whose focus sign is looked at is saved there as it paints it with the
// focus (offscreen too), and a control without a focus sign as the window
// paints it with the focus and without. With KB_ACCESSIBLE_SHOT_OF (object
// names, comma between), only those controls are shot with the focus.
QString ShotFolder() { return qEnvironmentVariable("KB_ACCESSIBLE_SHOTS"); }

QString ShotName(const QString& page, const QWidget* control) {
    QString name = page + QLatin1Char('-') + ControlName(control);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    return name;
}

void ShootFocused(const QString& page, QWidget* control) {
    const QString folder = ShotFolder();
    const QString only = qEnvironmentVariable("KB_ACCESSIBLE_SHOT_OF");
    if (folder.isEmpty()) return;
    if (!only.isEmpty() && !only.split(QLatin1Char(',')).contains(control->objectName())) return;
    QWidget* window = control->window();
    const QRect around =
        QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-40, -24, 40, 24) &
        window->rect();
    window->grab(around).save(QDir(folder).absoluteFilePath(
        QStringLiteral("focused-") + ShotName(page, control) + QStringLiteral(".png")));
}

void SaveLooks(const QString& page, const QWidget* control, const QImage& focused, const QImage& unfocused) {
    const QString folder = ShotFolder();
    if (folder.isEmpty()) return;
    const QString name = ShotName(page, control);
    focused.save(
        QDir(folder).absoluteFilePath(QStringLiteral("nosign-") + name + QStringLiteral("-focused.png")));
    unfocused.save(
        QDir(folder).absoluteFilePath(QStringLiteral("nosign-") + name + QStringLiteral("-unfocused.png")));
}

struct Looks {
    QImage without;
    QImage with;
    int changed = 0;
    // On a real display: the screen's pixels over the same place, and how
    // many of them changed (-1 elsewhere).
    QImage screenWithout;
    QImage screenWith;
    int screenChanged = -1;
    // A view's current cell with the focus, in the pictures' coordinates,
    // and its pixels that changed.
    QRect cell;
    int cellChanged = 0;
};

bool OnRealDisplay() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A picture once two looks at it agree: a view that updates its items later
// (a graphics scene) has painted them, the window's paint has reached the
// display.
QImage Steady(const std::function<QImage()>& look) {
    QImage last = look();
    for (int i = 0; i < 20; ++i) {
        Settle();
        const QImage next = look();
        if (next == last) break;
        last = next;
    }
    return last;
}

// What the window paints over area.
QImage WindowPixels(QWidget* window, const QRect& area) {
    return Steady([&] { return window->grab(area).toImage(); });
}

// What the screen shows over area (in window's coordinates).
QImage ScreenPixels(QWidget* window, const QRect& area) {
    QScreen* screen = window->screen();
    const QPoint at = window->mapToGlobal(area.topLeft()) - screen->geometry().topLeft();
    return Steady(
        [&] { return screen->grabWindow(0, at.x(), at.y(), area.width(), area.height()).toImage(); });
}

// The changed pixels inside part of two pictures.
int ChangedWithin(const QImage& a, const QImage& b, const QRect& part) {
    if (part.isEmpty()) return 0;
    return ChangedPixels(a.copy(part), b.copy(part));
}

// How the control is given the focus: by the keyboard (its window then has
// had keyboard use), or by a click (in a window that has had none).
enum class By { Keys, Click };

// A push button of a dialog that the focus makes the dialog's default (Qt's
// auto-default), made so while it lives, as a click on it makes it: the
// style's mark of the default button is no focus sign.
class DefaultAsFocused {
public:
    explicit DefaultAsFocused(QWidget* control) {
        auto* push = qobject_cast<QPushButton*>(control);
        auto* dialog = qobject_cast<QDialog*>(control->window());
        if (push == nullptr || dialog == nullptr || !push->autoDefault() || push->isDefault()) return;
        for (QPushButton* other : dialog->findChildren<QPushButton*>())
            if (other->isDefault()) m_defaults << other;
        m_button = push;
        push->setDefault(true);
    }
    ~DefaultAsFocused() {
        if (m_button.isNull()) return;
        m_button->setDefault(false);
        for (const QPointer<QPushButton>& other : m_defaults)
            if (!other.isNull()) other->setDefault(true);
    }
    DefaultAsFocused(const DefaultAsFocused&) = delete;
    DefaultAsFocused& operator=(const DefaultAsFocused&) = delete;

private:
    QPointer<QPushButton> m_button;
    QList<QPointer<QPushButton>> m_defaults;
};

// The window over the control and a few pixels around it, first with the
// window itself holding the focus (no control of it shows one), then with
// the control given the focus by keys or a click (a button that a click
// makes its dialog's default made so in both).
Looks FocusLooks(QWidget* control, By by = By::Keys) {
    QWidget* window = control->window();
    Activate(window);
    for (QWidget* up = control->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(control, 0, 0);
    }
    if (by == By::Keys) window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    window->setFocus(Qt::OtherFocusReason);
    std::unique_ptr<DefaultAsFocused> asClicked;
    if (by == By::Click) asClicked = std::make_unique<DefaultAsFocused>(control);
    Settle();
    const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size())
                           .adjusted(-kAround, -kAround, kAround, kAround) &
                       window->rect();
    Looks looks;
    looks.without = WindowPixels(window, area);
    if (OnRealDisplay()) looks.screenWithout = ScreenPixels(window, area);
    control->setFocus(by == By::Keys ? Qt::TabFocusReason : Qt::MouseFocusReason);
    Settle();
    looks.with = WindowPixels(window, area);
    looks.changed = ChangedPixels(looks.without, looks.with);
    if (OnRealDisplay()) {
        looks.screenWith = ScreenPixels(window, area);
        looks.screenChanged = ChangedPixels(looks.screenWithout, looks.screenWith);
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        const QModelIndex current = view->currentIndex();
        if (current.isValid()) {
            const QRect cell = view->visualRect(current) & view->viewport()->rect();
            if (!cell.isEmpty())
                looks.cell =
                    QRect(view->viewport()->mapTo(window, cell.topLeft()) - area.topLeft(), cell.size());
            looks.cellChanged = ChangedWithin(looks.without, looks.with, looks.cell);
        }
    }
    return looks;
}

// Half a one-pixel outline round the control, at most the outline of a
// small button: a frame, an underline with its sides, or the frame of a
// list's current row.
bool EnoughForASign(const QSize& size, int changed) {
    const int outline = 2 * (size.width() + size.height()) - 4;
    return changed >= qMin(outline / 2, kSmallButtonOutline);
}
bool EnoughForASign(const QWidget* control, int changed) { return EnoughForASign(control->size(), changed); }

// A channel's step between two colours.
int Step(QRgb a, QRgb b) {
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

// Of a picture's marks inside part of two looks (the pixels that stand out
// from the colour most of the part shows in the first), those whose colour
// the second changes visibly, and how many marks there are.
struct Marks {
    int count = 0;
    int changed = 0;
};
Marks MarksChanged(const QImage& first, const QImage& second, const QRect& part) {
    Marks marks;
    if (part.isEmpty() || first.size() != second.size()) return marks;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> colours;
    QRgb ground = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (++colours[a.pixel(x, y)] > colours.value(ground)) ground = a.pixel(x, y);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            if (Step(a.pixel(x, y), ground) < kVisibleStep) continue;
            ++marks.count;
            if (Step(a.pixel(x, y), b.pixel(x, y)) >= kVisibleStep) ++marks.changed;
        }
    }
    return marks;
}

// A push or tool button that shows a picture and no text.
bool PictureOnly(const QWidget* control) {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    if (button == nullptr ||
        (!qobject_cast<const QPushButton*>(button) && !qobject_cast<const QToolButton*>(button)))
        return false;
    return button->text().remove(QLatin1Char('&')).trimmed().isEmpty();
}

// How a view's row reads: the least contrast of its texts with their
// ground, that text's ink and ground, and the picture looked at.
struct RowLook {
    double ratio = 21;
    QString seen;
    QImage picture;
};
RowLook LookAtRow(QAbstractItemView* view, const QModelIndex& index);
void SaveRow(const QString& page, const QWidget* view, const RowLook& look);

// The rectangle of index's row that shows in the viewport, in the window's
// coordinates.
QRect RowInWindow(QAbstractItemView* view, const QModelIndex& index) {
    QRect row;
    for (int column = 0; column < view->model()->columnCount(index.parent()); ++column)
        row |= view->visualRect(index.siblingAtColumn(column));
    row &= view->viewport()->rect();
    return row.isEmpty() ? row : QRect(view->viewport()->mapTo(view->window(), row.topLeft()), row.size());
}

// While Enter is pressed with the buttons' work held back: each push button
// of the window with its signals blocked, and made checkable for the press
// where it was not, so that the one pressed tells it by its check.
class HeldBackButtons {
public:
    explicit HeldBackButtons(QWidget* window) {
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            Held held{button, button->signalsBlocked(), button->isCheckable(), button->isChecked()};
            button->blockSignals(true);
            if (!held.checkable && qobject_cast<QPushButton*>(button)) button->setCheckable(true);
            m_held.push_back(held);
        }
    }
    ~HeldBackButtons() {
        for (const Held& held : m_held) {
            if (held.button.isNull()) continue;
            if (!held.checkable) {
                held.button->setChecked(false);
                held.button->setCheckable(false);
            }
            held.button->blockSignals(held.blocked);
        }
    }
    // The first button the press checked or unchecked.
    QAbstractButton* Pressed() const {
        for (const Held& held : m_held) {
            if (!held.button.isNull() && held.button->isCheckable() &&
                held.button->isChecked() != held.checked)
                return held.button;
        }
        return nullptr;
    }

private:
    struct Held {
        QPointer<QAbstractButton> button;
        bool blocked;
        bool checkable;
        bool checked;
    };
    std::vector<Held> m_held;
};

// A checkable button of a group of exclusive choices of which another, shown
// and enabled, takes Tab.
bool ChoiceAmongTabStops(QWidget* control) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button == nullptr) return false;
    for (QAbstractButton* mate : Keys::ExclusiveMates(button)) {
        if (mate->isVisible() && mate->isEnabled() && TakesTab(mate)) return true;
    }
    return false;
}

QStringList ControlsOf(const QList<Finding>& findings, Fault fault) {
    QStringList controls;
    for (const Finding& finding : findings) {
        if (finding.fault == fault)
            controls << finding.control + QStringLiteral(" (") + finding.className + QLatin1Char(')');
    }
    return controls;
}

// Collects a report's findings, once each per control and fault.
class Reader {
public:
    Reader(const Walk& walk, Report& report) : m_walk(walk), m_report(report) {}

    void Find(const QWidget* widget, Fault fault, const QString& detail) {
        const QString control = widget ? FormName(widget) : m_report.page;
        for (const Finding& f : m_report.findings) {
            if (f.control == control && f.fault == fault) return;
        }
        m_report.findings.append({control, widget ? ClassOf(widget) : QString(), fault, detail});
    }

    void Read(QWidget* root);

private:
    void ReadControl(QWidget* widget);
    void WalkTab(QWidget* root, const QList<QWidget*>& controls);
    void CheckFocusSigns(const QList<QWidget*>& controls, const QSet<QWidget*>& focusable);
    void CheckPictureKept(QWidget* control, const Looks& looks);
    void CheckListKeys(QWidget* list);
    void CheckDropDown(QComboBox* combo);
    // A person who uses only the mouse: the rows clicks choose, and the
    // focus clicks give.
    void CheckByMouse(const QList<QWidget*>& controls);
    void CheckChosenRow(QAbstractItemView* view);
    void ReadRow(QAbstractItemView* view, const QModelIndex& row, const QString& how, const QString& shot);
    // The entry of Walk::routes that does the control's job ("" for none).
    QString RouteOf(const QWidget* control) const;

    const Walk& m_walk;
    Report& m_report;
};

QString Reader::RouteOf(const QWidget* control) const {
    const QString name = FormName(control);
    if (m_walk.routes.contains(name)) return name;
    for (auto known = m_walk.routes.constBegin(); known != m_walk.routes.constEnd(); ++known) {
        if (known.key().endsWith(QLatin1Char('*')) && name.startsWith(known.key().chopped(1)))
            return known.key();
    }
    return QString();
}

void Reader::Read(QWidget* root) {
    Settle();
    QList<QWidget*> controls;
    if (root->isVisible() && IsControl(root)) controls.append(root);
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->window() != root->window() || !widget->isVisible() || !IsControl(widget)) continue;
        controls.append(widget);
    }
    if (m_walk.mouse) {
        m_report.shown += controls.size();
        CheckByMouse(controls);
        return;
    }
    for (QWidget* control : controls) ReadControl(control);
    if (!m_walk.keyboard) return;
    for (QWidget* control : controls) {
        if (!control->isEnabled()) continue;
        ++m_report.jobs;
        if (TakesTab(control)) continue;
        // Qt keeps Tab for the checked one of exclusive choices; the arrow
        // keys reach the others.
        const QString route = RouteOf(control);
        if (!route.isEmpty() && !m_report.routed.contains(route)) m_report.routed << route;
        if (!route.isEmpty() || ChoiceAmongTabStops(control)) {
            ++m_report.byKeys;
            continue;
        }
        Find(control, Fault::TakesNoFocus, ClassOf(control));
    }
    WalkTab(root, controls);
}

void Reader::ReadControl(QWidget* widget) {
    ++m_report.shown;
    if (InsideQtDialog(widget)) return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) {
        ++m_report.unnamed;
        Find(widget, Fault::NoName, QStringLiteral("no accessible interface"));
        return;
    }
    if (!Named(widget)) {
        ++m_report.unnamed;
        const QString description = accessible->text(QAccessible::Description);
        Find(widget, Fault::NoName,
             ClassOf(widget) +
                 (description.isEmpty() ? QString() : QStringLiteral(", described ") + Quoted(description)));
    }
    if (TakesTab(widget) && ContainerRole(accessible->role()))
        Find(widget, Fault::ReadAsContainer,
             QStringLiteral("role %1, %2").arg(int(accessible->role())).arg(ClassOf(widget)));
    // A reader speaks a combo box by the label it is labelled by and its
    // value; a name of its own is passed over (unless the value says it, a
    // box that shows what it filters until a choice is made).
    if ((qobject_cast<QComboBox*>(widget) || accessible->role() == QAccessible::ComboBox) && Named(widget) &&
        accessible->relations(QAccessible::Label).isEmpty() &&
        !accessible->text(QAccessible::Value).contains(widget->accessibleName(), Qt::CaseInsensitive))
        Find(widget, Fault::ReadByValue, ClassOf(widget));
    // A person leaves a view with one Tab, as any other control.
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (view && TakesTab(view) && view->tabKeyNavigation() && view->model()) {
        const int cells =
            view->model()->rowCount(view->rootIndex()) * view->model()->columnCount(view->rootIndex());
        if (cells > 1) Find(widget, Fault::TabPerCell, QStringLiteral("%1 cells").arg(cells));
    }

    // A control its page disabled and that looks the same enabled.
    QWidget* parent = widget->parentWidget();
    if (!widget->isEnabled() && widget->testAttribute(Qt::WA_ForceDisabled) && parent &&
        parent->isEnabled()) {
        const QImage disabled = widget->grab().toImage();
        widget->setEnabled(true);
        const QImage enabled = widget->grab().toImage();
        widget->setEnabled(false);
        if (!Differ(disabled, enabled)) Find(widget, Fault::DisabledLooksEnabled, QString());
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
        if (!Differ(shown, other))
            Find(widget, Fault::TextNotPainted, QStringLiteral("reads ") + Quoted(text));
    }
}

void Reader::WalkTab(QWidget* root, const QList<QWidget*>& controls) {
    QSet<QWidget*> focusable;
    for (QWidget* control : controls) {
        if (control->isEnabled() && TakesTab(control)) focusable.insert(control);
    }
    m_report.focusable = focusable.size();
    if (focusable.isEmpty()) return;
    QWidget* window = root->window();
    Activate(window);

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
    start->setFocus(Qt::TabFocusReason);
    Settle();

    QSet<QWidget*> reached;
    const int limit = window->findChildren<QWidget*>().size() + 10;
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; i < limit; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) break;
        QWidget* control = ControlOf(focused, focusable);
        if (control != nullptr) reached.insert(control);
        // A stop of the page's own that is none of its controls: a reader
        // says nothing, or only what kind of part it is.
        if (control == nullptr && (focused == root || root->isAncestorOf(focused)) &&
            !InsideQtDialog(focused) && !Named(focused))
            Find(focused, Fault::SilentTabStop, ClassOf(focused));
        const EventCount heard;
        Keys::Send(focused, Qt::Key_Tab);
        // Tab that stays in the control (its next part) and moves no focus
        // a reader is told of: a press that says nothing (unless the control
        // is the window's only stop).
        if (control != nullptr && QAccessible::isActive() && heard.Of(QAccessible::Focus) == 0 &&
            Keys::NextTabStop(control) != nullptr &&
            (QApplication::focusWidget() == focused || control->isAncestorOf(QApplication::focusWidget())) &&
            !InsideQtDialog(control))
            Find(control, Fault::SilentTabStop, ClassOf(control) + QStringLiteral(", Tab stays in it"));
        // A control that keeps Tab for itself (a table's cells, a date's
        // sections) is left as a person leaves it after its last part; one
        // whose parts take the focus in turn is left after them, unless a
        // part is a control of its own (a field's browse button).
        if (QApplication::focusWidget() == focused) {
            if (QWidget* next = Keys::NextTabStop(focused)) next->setFocus(Qt::TabFocusReason);
            Settle();
        }
        for (int part = 0; part < 20 && control != nullptr && QApplication::focusWidget() != focused &&
                           control->isAncestorOf(QApplication::focusWidget()) &&
                           !focusable.contains(QApplication::focusWidget());
             ++part) {
            QWidget* inside = QApplication::focusWidget();
            Keys::Send(inside, Qt::Key_Tab);
            if (QApplication::focusWidget() == inside) break;
        }
        // The only stop of a window keeps the focus whatever key is pressed.
        // Round the window once, past the last control too: a stop of the
        // page may come after it.
        if (QApplication::focusWidget() == focused || QApplication::focusWidget() == first) break;
    }
    m_report.reached = reached.size();
    m_report.byKeys += reached.size();
    for (QWidget* control : focusable) {
        if (reached.contains(control)) continue;
        // Tab stops at the chosen one of a group of exclusive choices; the
        // arrow keys move among them.
        auto* button = qobject_cast<QAbstractButton*>(control);
        bool inGroup = false;
        if (button != nullptr) {
            for (QAbstractButton* mate : Keys::ExclusiveMates(button))
                inGroup = inGroup || reached.contains(mate);
        }
        if (inGroup) {
            ++m_report.reached;
            ++m_report.byKeys;
        }
        if (!inGroup && !InsideQtDialog(control)) Find(control, Fault::NotReachedByTab, QString());
    }
    CheckFocusSigns(controls, focusable);
    for (QWidget* control : controls) {
        if (!focusable.contains(control) || !control->isVisible() || InsideQtDialog(control)) continue;
        CheckListKeys(control);
        if (auto* combo = qobject_cast<QComboBox*>(control)) CheckDropDown(combo);
    }
}

// The row Down reaches in a drop-down list that Alt+Down opens reads as the
// rows of other lists do; Escape closes it with the choice unchanged.
void Reader::CheckDropDown(QComboBox* combo) {
    if (combo->count() < 2 || !combo->isEnabled()) return;
    Activate(combo);
    combo->setFocus(Qt::TabFocusReason);
    Settle();
    QAbstractItemView* list = combo->view();
    Keys::Send(combo, Qt::Key_Down, Qt::AltModifier);
    if (!kbtest::WaitTurningEventLoop([list] { return list->isVisible(); }, 5000)) return;
    Settle();
    Keys::Send(list, Qt::Key_Down);
    if (list->currentIndex().isValid())
        ReadRow(list, list->currentIndex(), QStringLiteral("the drop-down row Down reaches"),
                QStringLiteral("-dropdown"));
    Keys::Send(list, Qt::Key_Escape);
    kbtest::WaitTurningEventLoop([list] { return !list->isVisible(); }, 5000);
    Settle();
}

// What a reader hears as a person moves down a list and ticks its row:
// a new current row, a changed state. The list is left as it was.
void Reader::CheckListKeys(QWidget* list) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    if (accessible == nullptr) return;
    const QAccessible::Role role = accessible->role();
    if (role != QAccessible::List && role != QAccessible::Tree && role != QAccessible::Table) return;
    auto* view = qobject_cast<QAbstractItemView*>(list);
    const int rows =
        view && view->model() ? view->model()->rowCount(view->rootIndex()) : accessible->childCount();
    if (rows < 2) return;
    Activate(list);
    list->setFocus(Qt::TabFocusReason);
    Settle();
    QWidget* keys = QApplication::focusWidget();
    if (keys == nullptr) return;
    {
        const EventCount heard;
        Keys::Send(keys, Qt::Key_Down);
        const int told = heard.Of(QAccessible::Focus) + heard.Of(QAccessible::Selection) +
                         heard.Of(QAccessible::SelectionAdd) + heard.Of(QAccessible::ActiveDescendantChanged);
        if (told == 0) Find(list, Fault::ArrowsUnspoken, ClassOf(list));
    }
    if (view != nullptr && view->currentIndex().isValid())
        ReadRow(view, view->currentIndex(), QStringLiteral("the row Down reaches"), QStringLiteral("-keys"));
    QAccessibleInterface* row = accessible->focusChild();
    if (row != nullptr && row->state().checkable) {
        const EventCount heard;
        Keys::Send(keys, Qt::Key_Space);
        if (heard.Of(QAccessible::StateChanged) == 0) Find(list, Fault::TickUnspoken, ClassOf(list));
        Keys::Send(keys, Qt::Key_Space);
    }
    Keys::Send(keys, Qt::Key_Up);
}

RowLook LookAtRow(QAbstractItemView* view, const QModelIndex& index) {
    RowLook look;
    QWidget* window = view->window();
    const QRect row = RowInWindow(view, index);
    if (row.isEmpty()) return look;
    const QRect area = row.adjusted(-kAround, -kAround, kAround, kAround) & window->rect();
    look.picture = OnRealDisplay() ? ScreenPixels(window, area) : WindowPixels(window, area);
    const QPoint origin = view->viewport()->mapTo(window, QPoint(0, 0)) - area.topLeft();
    for (int column = 0; column < view->model()->columnCount(index.parent()); ++column) {
        const QModelIndex cell = index.siblingAtColumn(column);
        const QRect shown = view->visualRect(cell) & view->viewport()->rect();
        // (A widget of the cell's own, a switch say, covers its text.)
        if (shown.isEmpty() || cell.data(Qt::DisplayRole).toString().trimmed().isEmpty() ||
            view->indexWidget(cell) != nullptr)
            continue;
        // The text's ground is what most of its box shows: around it lie
        // the current row's ring, the view's frame, the next row.
        const QRect text = CellTextArea(view, cell, shown).translated(origin);
        const QColor ground = DominantWithin(look.picture, text);
        const QColor ink = InkWithin(look.picture, text, ground);
        const double ratio = ContrastRatio(ink, ground);
        if (ratio >= look.ratio) continue;
        look.ratio = ratio;
        look.seen = ink.name() + QStringLiteral(" on ") + ground.name();
    }
    return look;
}

// The row, as looked at, where KB_ACCESSIBLE_SHOTS names a folder.
void SaveRow(const QString& page, const QWidget* view, const RowLook& look) {
    const QString folder = ShotFolder();
    if (!folder.isEmpty())
        look.picture.save(QDir(folder).absoluteFilePath(QStringLiteral("row-") + ShotName(page, view) +
                                                        QStringLiteral(".png")));
}

// A button that shows only a picture keeps it with the focus: its marks
// inside the ring's band keep their colours.
void Reader::CheckPictureKept(QWidget* control, const Looks& looks) {
    if (!PictureOnly(control)) return;
    const QRect box(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    const QPoint origin =
        QRect(box.adjusted(-kAround, -kAround, kAround, kAround) & control->window()->rect()).topLeft();
    const QRect inside = box.translated(-origin).adjusted(kRingBand, kRingBand, -kRingBand, -kRingBand);
    const Marks marks = MarksChanged(looks.without, looks.with, inside);
    if (marks.count > 0 && marks.changed * 4 > marks.count) {
        Find(control, Fault::PictureLostWithFocus,
             ClassOf(control) +
                 QStringLiteral(", %1 of its %2 marked pixels change").arg(marks.changed).arg(marks.count));
        SaveLooks(m_report.page + QStringLiteral("-picture"), control, looks.with, looks.without);
    }
}

void Reader::CheckByMouse(const QList<QWidget*>& controls) {
    for (QWidget* control : controls) {
        auto* view = qobject_cast<QAbstractItemView*>(control);
        if (view != nullptr && control->isVisible() && control->isEnabled()) CheckChosenRow(view);
    }
    for (QWidget* control : controls) {
        // A field shows where the typing goes, as plain Qt's style shows it.
        if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::ClickFocus) ||
            TextField(control))
            continue;
        if (control->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            Find(control->window(), Fault::FocusSignForMouse,
                 QStringLiteral("its window has had keyboard use"));
            return;
        }
        ++m_report.focusable;
        const Looks looks = FocusLooks(control, By::Click);
        const bool ringed = EnoughForASign(control, looks.changed) ||
                            (!looks.cell.isEmpty() && EnoughForASign(looks.cell.size(), looks.cellChanged)) ||
                            (looks.screenChanged >= 0 && EnoughForASign(control, looks.screenChanged));
        if (!ringed) {
            ++m_report.signNo;
            continue;
        }
        ++m_report.signYes;
        Find(control, Fault::FocusSignForMouse,
             ClassOf(control) + QStringLiteral(", %1 pixels change, %2 on the screen")
                                    .arg(looks.changed)
                                    .arg(looks.screenChanged));
        SaveLooks(m_report.page + QStringLiteral("-mouse"), control, looks.with, looks.without);
    }
}

// The row a click chose in the view, else its first row chosen by a click
// on its first cell.
void Reader::CheckChosenRow(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (model == nullptr || model->rowCount(view->rootIndex()) == 0 || view->selectionModel() == nullptr)
        return;
    QModelIndex row = view->currentIndex();
    if (!row.isValid() || !view->selectionModel()->isSelected(row)) {
        const QModelIndex first = model->index(0, 0, view->rootIndex());
        const QRect cell = view->visualRect(first) & view->viewport()->rect();
        if (cell.isEmpty()) return;
        Activate(view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        Settle();
        row = view->currentIndex();
        if (!row.isValid() || !view->selectionModel()->isSelected(row)) return;
    }
    ReadRow(view, row, QStringLiteral("the row a click chose"), QStringLiteral("-mouse"));
}

// How the row reached one way (how) reads; its picture saved under the
// page's name and shot where it reads too little.
void Reader::ReadRow(QAbstractItemView* view, const QModelIndex& row, const QString& how,
                     const QString& shot) {
    const RowLook look = LookAtRow(view, row);
    ++m_report.rowsRead;
    if (look.ratio >= kTextRatio) return;
    ++m_report.rowsUnreadable;
    Find(view, Fault::RowUnreadable, how + QStringLiteral(": %1, %2").arg(Ratio(look.ratio), look.seen));
    SaveRow(m_report.page + shot, view, look);
}

// Each control's focus sign, in the window's order: in the window's
// picture, on the screen where there is one, and on a view's current cell.
void Reader::CheckFocusSigns(const QList<QWidget*>& controls, const QSet<QWidget*>& focusable) {
    for (QWidget* control : controls) {
        if (!focusable.contains(control) || !control->isVisible()) continue;
        const Looks looks = FocusLooks(control);
        ShootFocused(m_report.page, control);
        CheckPictureKept(control, looks);
        if (!looks.cell.isEmpty() && !InsideQtDialog(control) &&
            !EnoughForASign(looks.cell.size(), looks.cellChanged))
            Find(control, Fault::NoCellFocusSign,
                 ClassOf(control) + QStringLiteral(", %1 pixels of the cell change").arg(looks.cellChanged));
        if (looks.screenChanged >= 0) {
            if (EnoughForASign(control, looks.screenChanged)) {
                ++m_report.screenYes;
            } else {
                ++m_report.screenNo;
                if (EnoughForASign(control, looks.changed))
                    Find(control, Fault::NoFocusSignOnScreen,
                         ClassOf(control) +
                             QStringLiteral(", %1 pixels change on the screen, %2 in the window")
                                 .arg(looks.screenChanged)
                                 .arg(looks.changed));
                SaveLooks(m_report.page + QStringLiteral("-screen"), control, looks.screenWith,
                          looks.screenWithout);
            }
        }
        if (EnoughForASign(control, looks.changed)) {
            ++m_report.signYes;
            continue;
        }
        ++m_report.signNo;
        Find(control, Fault::NoFocusSign,
             ClassOf(control) + QStringLiteral(", %1 pixels change").arg(looks.changed));
        SaveLooks(m_report.page, control, looks.with, looks.without);
    }
}

}  // namespace

QString FaultText(Fault fault) {
    switch (fault) {
        case Fault::NoName:
            return QStringLiteral("no name a reader speaks");
        case Fault::ReadAsContainer:
            return QStringLiteral("takes the focus but is read as a container");
        case Fault::DisabledLooksEnabled:
            return QStringLiteral("read as disabled, shown as enabled");
        case Fault::TextNotPainted:
            return QStringLiteral("read by a text it does not show");
        case Fault::NotReachedByTab:
            return QStringLiteral("takes the focus, Tab never reaches it");
        case Fault::TakesNoFocus:
            return QStringLiteral("takes no keyboard focus, and no key route does its job");
        case Fault::NoFocusSign:
            return QStringLiteral("no focus sign");
        case Fault::NoFocusSignOnScreen:
            return QStringLiteral("no focus sign on the screen");
        case Fault::SilentTabStop:
            return QStringLiteral("a Tab stop no reader names");
        case Fault::TabPerCell:
            return QStringLiteral("Tab moves cell by cell");
        case Fault::NoCellFocusSign:
            return QStringLiteral("the current cell shows no focus sign");
        case Fault::ReadByValue:
            return QStringLiteral("read by its value only: no label it is labelled by");
        case Fault::ArrowsUnspoken:
            return QStringLiteral("Down moves nothing a reader hears");
        case Fault::TickUnspoken:
            return QStringLiteral("ticking a row is not spoken");
        case Fault::EnterButton:
            return QStringLiteral("Enter presses another button");
        case Fault::EscapeKeepsOpen:
            return QStringLiteral("Escape does not close it");
        case Fault::Flood:
            return QStringLiteral("opening it floods a reader with events");
        case Fault::NoKeyDoesIt:
            return QStringLiteral("no key does it");
        case Fault::PictureLostWithFocus:
            return QStringLiteral("its picture goes with the focus");
        case Fault::RowUnreadable:
            return QStringLiteral("a chosen or current row reads below 4.5:1");
        case Fault::FocusSignForMouse:
            return QStringLiteral("shows a focus sign to a mouse user");
    }
    return QString();
}

bool IsControl(const QWidget* widget) {
    // A widget whose focus goes to another stands for that one.
    if (PartOfAnother(widget) || qobject_cast<const QMenuBar*>(widget) || widget->focusProxy()) return false;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTabBar*>(widget) ||
        qobject_cast<const QAbstractSlider*>(widget))
        return true;
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->isCheckable();
    // Another program's window in the page: what it holds a person works
    // in as in the page.
    if (widget->inherits("QWindowContainer")) return true;
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    if (qobject_cast<const QLabel*>(widget)) return false;
    // A scroll area's focus is its contents' when those are plain widgets.
    if (qobject_cast<const QAbstractScrollArea*>(widget) && ClassOf(widget) == QLatin1String("QScrollArea"))
        return false;
    if (TakesTab(widget)) return true;
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

bool Named(QWidget* widget) {
    if (!widget->accessibleName().trimmed().isEmpty()) return true;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) return false;
    if (!accessible->relations(QAccessible::Label).isEmpty()) return true;
    if (qobject_cast<QComboBox*>(widget) || accessible->role() == QAccessible::ComboBox) return false;
    return !accessible->text(QAccessible::Name).trimmed().isEmpty();
}

bool FocusSignShown(QWidget* control) {
    const Looks looks = FocusLooks(control);
    if (EnoughForASign(control, looks.changed)) return true;
    SaveLooks(QStringLiteral("sign"), control, looks.with, looks.without);
    return false;
}

bool ShowsItsFocusNow(QWidget* control) {
    QWidget* window = control->window();
    const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size())
                           .adjusted(-kAround, -kAround, kAround, kAround) &
                       window->rect();
    const auto look = [&] {
        return OnRealDisplay() ? ScreenPixels(window, area) : WindowPixels(window, area);
    };
    Settle();
    const QImage with = look();
    window->setFocus(Qt::OtherFocusReason);
    Settle();
    const QImage without = look();
    control->setFocus(Qt::OtherFocusReason);
    Settle();
    return EnoughForASign(control, ChangedPixels(with, without));
}

QString FormName(const QWidget* widget) { return FormOf(widget) + QLatin1Char('/') + ControlName(widget); }

double RowContrast(QAbstractItemView* view, const QModelIndex& index, QString* seen) {
    const RowLook look = LookAtRow(view, index);
    if (seen != nullptr) *seen = look.seen;
    return look.ratio;
}

QString ControlName(const QWidget* widget) {
    const QString name = widget->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) return name;
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) return ClassOf(widget);
    int index = 0;
    for (QObject* sibling : parent->children()) {
        if (sibling == widget) break;
        if (sibling->metaObject() == widget->metaObject()) ++index;
    }
    return ControlName(parent) + QLatin1Char('/') + ClassOf(widget) + QLatin1Char(':') +
           QString::number(index);
}

QString EnterPresses(QWidget* field, Work work) {
    QWidget* window = field->window();
    QDialog* dialog = nullptr;
    for (QWidget* up = field; up != nullptr && dialog == nullptr; up = up->parentWidget())
        dialog = qobject_cast<QDialog*>(up);
    Activate(field);
    field->setFocus(Qt::TabFocusReason);
    Settle();

    bool accepted = false;
    QList<QMetaObject::Connection> watches;
    if (dialog != nullptr)
        watches << QObject::connect(dialog, &QDialog::accepted, [&accepted] { accepted = true; });
    QPointer<QAbstractButton> pressed;
    if (work == Work::HeldBack) {
        const HeldBackButtons held(window);
        Keys::Send(field, Qt::Key_Return);
        pressed = held.Pressed();
    } else {
        for (QAbstractButton* button : window->findChildren<QPushButton*>()) {
            QPointer<QAbstractButton> guarded(button);
            watches << QObject::connect(button, &QAbstractButton::clicked, [&pressed, guarded] {
                if (pressed.isNull()) pressed = guarded;
            });
        }
        Keys::Send(field, Qt::Key_Return);
    }
    Settle();
    for (const QMetaObject::Connection& watch : watches) QObject::disconnect(watch);
    if (!pressed.isNull()) return ControlName(pressed);
    return accepted ? QStringLiteral("accepts") : QString();
}

bool EscapeCloses(QWidget* dialog) {
    QWidget* focused = QApplication::focusWidget();
    Keys::Send(focused != nullptr && dialog->isAncestorOf(focused) ? focused : dialog, Qt::Key_Escape);
    return kbtest::WaitTurningEventLoop([dialog] { return !dialog->isVisible(); }, 5000);
}

QStringList Report::Of(Fault fault) const { return ControlsOf(findings, fault); }

void Report::Add(const QString& control, Fault fault, const QString& detail) {
    findings.append({control.isEmpty() ? page : control, QString(), fault, detail});
}

QString Report::Row() const {
    return QStringLiteral("%1 | %2 | %3 | %4 / %5 | %6 / %7 | %8 / %9 | %10 | %11 | %12 | %13 | %14 / %15")
        .arg(page)
        .arg(shown)
        .arg(unnamed)
        .arg(byKeys)
        .arg(jobs)
        .arg(reached)
        .arg(focusable)
        .arg(signYes)
        .arg(signNo)
        .arg(OnRealDisplay() ? QStringLiteral("%1 / %2").arg(screenYes).arg(screenNo) : QStringLiteral("-"))
        .arg(events < 0 ? QStringLiteral("-") : QString::number(events))
        .arg(enter, escape)
        .arg(rowsRead)
        .arg(rowsUnreadable);
}

QString TableHeading() {
    return QStringLiteral(
        "page or dialog | controls shown | without a name | jobs by keys / jobs | reached by Tab / focusable "
        "| "
        "focus sign yes / no | on the screen yes / no | events on opening | Enter | Escape | rows read / "
        "below "
        "4.5:1");
}

Report Walk::Page(const QString& page, QWidget* root) const {
    Report report;
    report.page = page;
    Reader(*this, report).Read(root);
    return report;
}

Report Walk::Dialog(const QString& page, QWidget* dialog, const QString& expectedEnter) const {
    if (mouse) return Page(page, dialog);
    Settle();
    QPointer<QWidget> opening = QApplication::focusWidget();
    if (!opening.isNull() && !dialog->isAncestorOf(opening)) opening = nullptr;
    Report report = Page(page, dialog);
    Reader reader(*this, report);

    // The cursor in the first field a person types in, else where the focus
    // was as the dialog opened, else in its first control.
    QWidget* field = nullptr;
    QWidget* firstControl = nullptr;
    QWidget* step = dialog;
    for (int i = 0; i < 5000; ++i) {
        step = step->nextInFocusChain();
        if (step == dialog) break;
        if (step->window() != dialog->window() || !dialog->isAncestorOf(step) || !step->isVisible() ||
            !step->isEnabled() || !TakesTab(step))
            continue;
        if (firstControl == nullptr) firstControl = step;
        if (Editable(step)) {
            field = step;
            break;
        }
    }
    if (field == nullptr) field = opening.isNull() ? firstControl : opening.data();
    const QString pressed = field ? EnterPresses(field, Work::HeldBack) : QString();
    report.enter = pressed.isEmpty() ? QStringLiteral("no button") : pressed;
    if (pressed != expectedEnter)
        reader.Find(
            dialog, Fault::EnterButton,
            QStringLiteral("expected %1, Enter: %2")
                .arg(expectedEnter.isEmpty() ? QStringLiteral("no button") : expectedEnter, report.enter));

    const bool closed = !dialog->isVisible() || EscapeCloses(dialog);
    report.escape = closed ? QStringLiteral("closes") : QStringLiteral("stays open");
    if (!closed) reader.Find(dialog, Fault::EscapeKeepsOpen, QString());
    return report;
}

Report Walk::MenuBar(const QString& page, QMenuBar* bar) const {
    Report report;
    report.page = page;
    Reader reader(*this, report);
    QAccessibleInterface* menus = QAccessible::queryAccessibleInterface(bar);
    for (int i = 0; menus && i < menus->childCount(); ++i) {
        QAccessibleInterface* menu = menus->child(i);
        QAction* title = bar->actions().value(i);
        if (menu == nullptr || title == nullptr || !title->isVisible()) continue;
        ++report.shown;
        ++report.focusable;
        if (menu->text(QAccessible::Name).isEmpty()) {
            ++report.unnamed;
            reader.Find(bar, Fault::NoName, QStringLiteral("menu %1").arg(i));
        }
        if (QKeySequence::mnemonic(title->text()).isEmpty()) {
            reader.Find(bar, Fault::TakesNoFocus, QStringLiteral("menu ") + Quoted(title->text()));
        } else {
            ++report.reached;
        }
        QMenu* entries = title->menu();
        if (entries == nullptr) continue;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(entries);
        for (int j = 0; list && j < list->childCount(); ++j) {
            QAccessibleInterface* entry = list->child(j);
            if (entry == nullptr || entry->role() == QAccessible::Separator) continue;
            ++report.shown;
            if (entry->text(QAccessible::Name).isEmpty()) {
                ++report.unnamed;
                reader.Find(entries, Fault::NoName, QStringLiteral("entry %1").arg(j));
            }
        }
    }
    return report;
}

namespace {

// The counts running, and the handler before the first.
QList<QHash<int, int>*> g_eventCounts;
QAccessible::UpdateHandler g_previousHandler = nullptr;

void CountEvent(QAccessibleEvent* event) {
    for (QHash<int, int>* counts : g_eventCounts) ++(*counts)[int(event->type())];
}

}  // namespace

EventCount::EventCount() {
    if (g_eventCounts.isEmpty()) g_previousHandler = QAccessible::installUpdateHandler(CountEvent);
    g_eventCounts.append(&m_counts);
}

EventCount::~EventCount() {
    g_eventCounts.removeOne(&m_counts);
    if (g_eventCounts.isEmpty()) QAccessible::installUpdateHandler(g_previousHandler);
}

int EventCount::Total() const {
    int total = 0;
    for (int count : m_counts) total += count;
    return total;
}

int EventCount::Of(QAccessible::Event type) const { return m_counts.value(int(type)); }

QString EventCount::Most() const {
    QList<QPair<int, int>> byCount;
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it)
        byCount.append({it.value(), it.key()});
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList most;
    for (int i = 0; i < byCount.size() && i < 3; ++i)
        most << QString::fromLatin1(QMetaEnum::fromType<QAccessible::Event>().valueToKey(byCount[i].second)) +
                    QLatin1Char(' ') + QString::number(byCount[i].first);
    return most.join(QStringLiteral(", "));
}

void EventCount::Restart() { m_counts.clear(); }

}  // namespace Access
}  // namespace kbqttest
