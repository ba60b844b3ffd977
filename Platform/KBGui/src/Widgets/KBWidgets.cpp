#include "KBGui/KBWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include "KBGui/KBFocusRing.h"

namespace KBGUI {

namespace {

constexpr qreal kFocusRadius = 3;

void RingIfFocused(QWidget* widget) {
    if (!ShowsKeyboardFocus(widget)) return;
    QPainter painter(widget);
    PaintFocusRing(painter, widget->rect(), widget->palette().color(QPalette::WindowText), kFocusRadius);
}

// A button's text as a reader reads it: without its mnemonic marks ("&&"
// stands for "&").
QString WithoutMnemonic(const QString& text) {
    QString read;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            read += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            read += QLatin1Char('&');
            ++i;
        }
    }
    return read;
}

// A button read by its text (its mnemonic marks left out) unless it is
// named, with one action, which clicks it while it is enabled.
class ButtonAccessible : public QAccessibleWidget {
public:
    ButtonAccessible(QAbstractButton* button, QAccessible::Role role, const QString& action)
        : QAccessibleWidget(button, role), m_action(action) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && Button()->accessibleName().isEmpty())
            return WithoutMnemonic(Button()->text());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return Button()->isEnabled() ? QStringList{m_action} : QStringList();
    }
    void doAction(const QString& action) override {
        if (action == m_action && Button()->isEnabled()) Button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }

private:
    QString m_action;
};

// Read as Qt reads a check box, but a partly ticked one is read partly
// checked (mixed), not checked: Qt's own reading takes it for ticked.
class CheckBoxAccessible : public ButtonAccessible {
public:
    explicit CheckBoxAccessible(KBCheckBox* box)
        : ButtonAccessible(box, QAccessible::CheckBox, toggleAction()) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const Qt::CheckState check = static_cast<KBCheckBox*>(Button())->checkState();
        state.checkable = true;
        state.checked = check == Qt::Checked;
        state.checkStateMixed = check == Qt::PartiallyChecked;
        return state;
    }
};

QAccessibleInterface* MakeCheckBoxInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("KBGUI::KBCheckBox")) return nullptr;
    auto* box = qobject_cast<KBCheckBox*>(object);
    return box ? new CheckBoxAccessible(box) : nullptr;
}

constexpr char kReadAsPushButton[] = "kbReadAsPushButton";

QAccessibleInterface* MakePushButtonInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("QPushButton") || !object->property(kReadAsPushButton).toBool())
        return nullptr;
    auto* button = qobject_cast<QPushButton*>(object);
    return button
               ? new ButtonAccessible(button, QAccessible::Button, QAccessibleActionInterface::pressAction())
               : nullptr;
}

}  // namespace

void ReadAsPushButton(QPushButton* button) {
    static const bool installed = [] {
        QAccessible::installFactory(MakePushButtonInterface);
        return true;
    }();
    (void)installed;
    if (button == nullptr) return;
    button->setProperty(kReadAsPushButton, true);
    // An interface made before (a check box's: the button was read already,
    // or told to a reader when it was built) would stay: it is dropped, and
    // the next one read is the push button's.
    QAccessibleInterface* early = QAccessible::queryAccessibleInterface(button);
    if (early != nullptr && early->role() != QAccessible::Button)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
}

KBCheckBox::KBCheckBox(QWidget* parent) : QCheckBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(MakeCheckBoxInterface);
        return true;
    }();
    (void)installed;
    // Between checked and partly checked Qt's box stays "checked" to Qt and
    // tells a reader no change; read checked or mixed here, it changed. Qt's
    // bridge tells no change of the mixed state itself: a reader that holds
    // the box's states has it only as it reads the box anew, which it does
    // as the box is told the focus again (with the keyboard on it).
    connect(this, &QCheckBox::stateChanged, this, [this](int state) {
        const bool untold = (state == Qt::Checked && m_toldState == Qt::PartiallyChecked) ||
                            (state == Qt::PartiallyChecked && m_toldState == Qt::Checked);
        m_toldState = state;
        if (!untold) return;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent told(this, changed);
        QAccessible::updateAccessibility(&told);
        if (!hasFocus()) return;
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    });
}

void KBCheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    RingIfFocused(this);
}

void KBRadioButton::paintEvent(QPaintEvent* event) {
    QRadioButton::paintEvent(event);
    RingIfFocused(this);
}

}  // namespace KBGUI
