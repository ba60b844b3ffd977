/*
 * Draws a ring around the control that has the focus, when its window is marked as used by
 * keyboard. One FocusSign, owned by the application, hears each focus change and moves a single
 * FocusRing widget to the new control. While that control is ringed, an event filter on it keeps
 * the ring in step with its moves, resizes, visibility, stacking and parent. Follow chooses the
 * target and the ring's parent; Place then sets colour, position and visibility.
 */
#include "KBGui/KBFocusSign.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QWidget>

namespace KBGUI {

namespace {

// The ring's outer tone and the light line inside it.
constexpr int kOuter = 2;
constexpr int kInner = 1;

// An overlay that lets mouse events through and takes no focus, so that it does not disturb the
// control it covers.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("KBFocusSign"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    QColor m_colour;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QRect box = rect();
        // Draws three nested one-pixel frames: steps 0 and 1 in m_colour, step 2 in white. On a 20
        // by 10 ring the white frame starts at (2, 2) and measures 16 by 6.
        for (int i = 0; i < kOuter + kInner; ++i)
            Frame(painter, box.adjusted(i, i, -i, -i), i < kOuter ? m_colour : QColor(Qt::white));
    }

private:
    // A one-pixel frame along the rectangle's inside edge.
    static void Frame(QPainter& painter, const QRect& r, const QColor& colour) {
        // Small controls run out of room: at a height of 5 the frames are 5, 3 and 1 high, and the
        // last is left out.
        if (r.width() < 2 || r.height() < 2) return;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
    }
};

// Follows the focus: the ring is a sibling of the focused control, above
// it, of its size, and goes where it goes.
class FocusSign : public QObject {
public:
    explicit FocusSign(QObject* parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
    }

    QWidget* Shown() const { return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_target) return false;
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange:
                Place();
                break;
            case QEvent::ParentChange:
                // A new parent may mean another holder for the ring, so the whole choice is made
                // again.
                Follow(m_target);
                break;
            default:
                break;
        }
        return false;
    }

private:
    static bool Rings(QWidget* widget) {
        if (widget == nullptr || widget->isWindow() || widget->parentWidget() == nullptr) return false;
        QWidget* window = widget->window();
        return window->windowType() != Qt::Popup && window->testAttribute(Qt::WA_KeyboardFocusChange);
    }

    // The widget the ring is put in: the control's parent, or above it
    // where that parent lays out every child it is given (a splitter takes
    // each as a pane).
    static QWidget* Holder(QWidget* control) {
        QWidget* parent = control->parentWidget();
        while (parent->parentWidget() && qobject_cast<QSplitter*>(parent)) parent = parent->parentWidget();
        return parent;
    }

    void Follow(QWidget* now) {
        // The filter must leave the old control before m_target changes, as the pointer to it is
        // lost after that.
        if (m_target) m_target->removeEventFilter(this);
        m_target = now;
        if (!Rings(now)) {
            if (m_ring) m_ring->hide();
            return;
        }
        QWidget* parent = Holder(now);
        // The ring is a child of its holder and dies with it; the QPointer then reads null and a
        // new ring is made here.
        if (!m_ring) {
            m_ring = new FocusRing(parent);
        } else if (m_ring->parentWidget() != parent) {
            // Changing the parent hides a widget; Place() below shows it again.
            m_ring->setParent(parent);
        }
        now->installEventFilter(this);
        Place();
    }

    void Place() {
        if (!m_ring || !m_target) return;
        // The filter stays on a hidden control, so its next Show event brings the ring back.
        if (!m_target->isVisible()) {
            m_ring->hide();
            return;
        }
        m_ring->m_colour = m_target->palette().color(QPalette::Active, QPalette::Highlight);
        // The control may lie several levels below the ring's parent, so its corner is mapped into
        // that parent's coordinates.
        m_ring->setGeometry(QRect(m_target->mapTo(m_ring->parentWidget(), QPoint(0, 0)), m_target->size()));
        m_ring->raise();
        m_ring->show();
        m_ring->update();
    }

    QPointer<FocusRing> m_ring;
    QPointer<QWidget> m_target;
};

// The pointer clears itself when the application deletes the sign, so that InstallFocusSign can
// make another for a later application object.
QPointer<FocusSign>& Installed() {
    static QPointer<FocusSign> sign;
    return sign;
}

}  // namespace

void InstallFocusSign() {
    if (Installed() || qApp == nullptr) return;
    Installed() = new FocusSign(qApp);
}

QWidget* FocusSignShown() { return Installed() ? Installed()->Shown() : nullptr; }

}  // namespace KBGUI
