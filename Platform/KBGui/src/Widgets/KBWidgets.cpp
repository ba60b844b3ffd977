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

// Read as Qt reads a check box, but a partly ticked one is read partly
// checked (mixed), not checked: Qt's own reading takes it for ticked.
class CheckBoxAccessible : public QAccessibleWidget {
public:
    explicit CheckBoxAccessible(KBCheckBox* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && Box()->accessibleName().isEmpty())
            return WithoutMnemonic(Box()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Box()->checkState() == Qt::Checked;
        state.checkStateMixed = Box()->checkState() == Qt::PartiallyChecked;
        return state;
    }
    QStringList actionNames() const override {
        return Box()->isEnabled() ? QStringList{toggleAction()} : QStringList();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction() && Box()->isEnabled()) Box()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    KBCheckBox* Box() const { return static_cast<KBCheckBox*>(widget()); }
};

QAccessibleInterface* MakeCheckBoxInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("KBGUI::KBCheckBox")) return nullptr;
    auto* box = qobject_cast<KBCheckBox*>(object);
    return box ? new CheckBoxAccessible(box) : nullptr;
}

constexpr char kReadAsPushButton[] = "kbReadAsPushButton";

class PushButtonAccessible : public QAccessibleWidget {
public:
    explicit PushButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && Button()->accessibleName().isEmpty())
            return WithoutMnemonic(Button()->text());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return Button()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && Button()->isEnabled()) Button()->animateClick();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }
};

QAccessibleInterface* MakePushButtonInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("QPushButton") || !object->property(kReadAsPushButton).toBool())
        return nullptr;
    auto* button = qobject_cast<QPushButton*>(object);
    return button ? new PushButtonAccessible(button) : nullptr;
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
