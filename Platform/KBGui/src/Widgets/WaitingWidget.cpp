/*
 * Dims the parent widget and turns a ring of spokes over it. Starting fits the overlay to the
 * parent, raises it and runs a timer, whose ticks advance the step that painting turns into spoke
 * brightness.
 */
#include "KBGui/WaitingWidget.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
}  // namespace

WaitingWidget::WaitingWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WaitingWidget"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kStepMs);
    connect(m_pTimer, &QTimer::timeout, this, [this] {
        m_nStep = (m_nStep + 1) % kSpokes;
        update();
    });
    if (parent) parent->installEventFilter(this);
    hide();
}

WaitingWidget::~WaitingWidget() = default;

void WaitingWidget::StartWaiting() {
    FitParent();
    raise();
    show();
    m_pTimer->start();
}

// Without bHide the overlay stays up with its spokes frozen, yet IsWaiting turns false, since it
// asks the timer.
void WaitingWidget::StopWaiting(bool bHide) {
    m_pTimer->stop();
    if (bHide) hide();
}

bool WaitingWidget::IsWaiting() const { return m_pTimer->isActive(); }

void WaitingWidget::FitParent() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

bool WaitingWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) FitParent();
    return QWidget::eventFilter(watched, event);
}

void WaitingWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
    painter.translate(rect().center());
    for (int i = 0; i < kSpokes; ++i) {
        QColor color(Qt::white);
        // The spoke at m_nStep is faintest, the one before it brightest: at step 3, spoke 3 gets
        // 40 and spoke 2 gets 40 + 215 * 11 / 12 = 237.
        color.setAlpha(40 + 215 * ((i + kSpokes - m_nStep) % kSpokes) / kSpokes);
        painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(0, 10, 0, 18);
        painter.rotate(360.0 / kSpokes);
    }
}
