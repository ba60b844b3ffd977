#include "Bellwork/CFloatDialog.h"

#include "Bellwork/Testing.h"
#include "KBGui/KBFocusRing.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <atomic>

namespace Bellkit {

namespace {

constexpr int kSlideMs = 150;
std::atomic<bool> g_instant{false};

}  // namespace

namespace Testing {

void SetAnimationsInstant(bool instant) { g_instant = instant; }

}  // namespace Testing

CFloatDialog::CFloatDialog(QWidget* parent) : KBGUI::KBDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CFloatDialog"));
    // The panel keeps to its owner's edge, where it slides in and out, as
    // high as its owner's window.
    SetTitleDragEnabled(false);
    SetEdgeResizeEnabled(false);
}

CFloatDialog::~CFloatDialog() = default;

void CFloatDialog::OnCloseBtmClicked() { emit SignalBtnCloseClicked(); }

void CFloatDialog::SetFixWidth(int width) { setFixedWidth(width); }

void CFloatDialog::SetCentralWidgetStyle(const QString& styleSheet) {
    GetCentralWidget()->setStyleSheet(styleSheet);
}

// The panel's place: against the right edge of the parent's window, as high
// as that window, within the screen where the window lies larger than it;
// centred on the screen without a parent.
QPoint CFloatDialog::ShownPos() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) {
        const QRect screen =
            (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        return screen.center() - QPoint(width() / 2, height() / 2);
    }
    const QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    const QRect screen =
        (owner->screen() ? owner->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const QRect shown = area.intersected(screen).isEmpty() ? area : area.intersected(screen);
    resize(width(), shown.height());
    return QPoint(qMax(shown.left(), shown.right() + 1 - width()), shown.top());
}

QPoint CFloatDialog::HiddenPos() { return ShownPos() + QPoint(width(), 0); }

void CFloatDialog::AnimaShow(bool show) {
    if (m_pAnimation) m_pAnimation->stop();
    const unsigned request = ++m_nShowRequest;
    if (show) {
        if (!isVisible()) {
            // Shown by a following exec, or by the queued show when none
            // follows and no slide-out came first.
            QTimer::singleShot(0, this, [this, request] {
                if (request == m_nShowRequest && !isVisible()) setVisible(true);
            });
        }
        if (g_instant) {
            move(ShownPos());
            emit SignalAnimationFinished();
            return;
        }
        if (isVisible()) return Slide(pos(), ShownPos(), false);
        m_bSlideInOnShow = true;
        return;
    }
    m_bSlideInOnShow = false;
    if (!isVisible() || g_instant || !m_bCloseAnima) {
        hide();
        emit SignalAnimationFinished();
        return;
    }
    Slide(pos(), HiddenPos(), true);
}

void CFloatDialog::DirectShow() {
    m_bSlideInOnShow = false;
    move(ShownPos());
    show();
}

// Before the dialog looks for where the keyboard goes: Qt would put it on
// the default button where the first control is another push button (a
// switch, say), or back where the last opening left it.
void CFloatDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FocusFirstControl();
    if (!m_bSlideInOnShow) return;
    m_bSlideInOnShow = false;
    const QPoint target = ShownPos();
    Slide(target + QPoint(width(), 0), target, false);
}

void CFloatDialog::FocusFirstControl() { KBGUI::FocusFirstControl(this, GetCentralWidget()); }

void CFloatDialog::Slide(const QPoint& from, const QPoint& to, bool hideAtEnd) {
    auto* animation = new QPropertyAnimation(this, "pos", this);
    m_pAnimation = animation;
    animation->setDuration(kSlideMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QPropertyAnimation::finished, this, [this, hideAtEnd] {
        if (hideAtEnd) hide();
        emit SignalAnimationFinished();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace Bellkit
