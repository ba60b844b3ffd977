#include "KBGui/KBSwitchButton.h"

#include "KBGui/KBFocusRing.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace KBGUI {

namespace {

// Read as a check box is: checkable, checked while on, named by its own
// name or the label whose buddy it is, toggled by the reader's action.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(KBSwitchButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Switch()->isToggled();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override {
        if (action == toggleAction() && Switch()->isEnabled()) Switch()->Click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    KBSwitchButton* Switch() const { return static_cast<KBSwitchButton*>(widget()); }
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("KBGUI::KBSwitchButton")) return nullptr;
    auto* button = qobject_cast<KBSwitchButton*>(object);
    return button ? new SwitchAccessible(button) : nullptr;
}

void InstallAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace

// Tab reaches it and Space turns it, as a check box; a click still gives
// the focus to nothing, as before.
KBSwitchButton::KBSwitchButton(QWidget* parent) : QWidget(parent) {
    InstallAccessible();
    // With a reader listening, QWidget's constructor already told it of the
    // new child (its parent set), and the interface made then, a plain
    // widget's, would stay: it is dropped, so a reader gets the check box.
    if (QAccessible::isActive()) {
        QAccessibleInterface* early = QAccessible::queryAccessibleInterface(this);
        if (early != nullptr && early->role() != QAccessible::CheckBox)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
    }
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

KBSwitchButton::~KBSwitchButton() = default;

void KBSwitchButton::setToggle(bool toggled) { setToggleNoSignal(toggled); }

// A reader is told, as of a check box set from code: one that read the
// switch before would otherwise keep its old state, and hear the next
// Space's change as no change.
void KBSwitchButton::setToggleNoSignal(bool toggled) {
    if (m_bToggled == toggled) return;
    m_bToggled = toggled;
    Changed();
}

QSize KBSwitchButton::sizeHint() const { return QSize(36, 20); }

void KBSwitchButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = qMin(height(), 20);
    const QRectF track(0.5, (height() - h) / 2.0 + 0.5, width() - 1.0, h - 1.0);
    QColor on = palette().color(QPalette::Highlight);
    QColor off = palette().color(QPalette::Mid);
    if (!isEnabled()) {
        on.setAlpha(110);
        off.setAlpha(110);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_bToggled ? on : off);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = m_bToggled ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    // The keyboard focus: the track's edge in the text colour of its
    // ground, which stands out from the ground and from the track on or off.
    if (ShowsKeyboardFocus(this))
        PaintFocusRing(painter, track, palette().color(QPalette::WindowText), track.height() / 2);
}

void KBSwitchButton::mousePressEvent(QMouseEvent* event) {
    m_bPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void KBSwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_bPressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_bPressed = false;
    event->accept();
    if (click) Click();
}

void KBSwitchButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space && event->key() != Qt::Key_Select) return QWidget::keyPressEvent(event);
    event->accept();
    if (!event->isAutoRepeat()) Click();
}

void KBSwitchButton::Changed() {
    update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent note(this, changed);
    QAccessible::updateAccessibility(&note);
}

void KBSwitchButton::Click() {
    m_bToggled = !m_bToggled;
    Changed();
    const bool state = m_bToggled;
    emit toggled(state);
    emit toggledEnd(state);
}

}  // namespace KBGUI
