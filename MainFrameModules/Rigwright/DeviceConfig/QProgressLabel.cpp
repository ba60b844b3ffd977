/*
 * Paints a short text inside a picture bubble centred on a point handed in as global coordinates.
 * ShowValue converts that point to the strip's own coordinates and stores it with the text, and
 * paintEvent works out the layout from these stored values at each repaint. HideValue only clears
 * a flag, so the widget itself stays in place and paints no bubble or text.
 */
#include "DeviceConfig/QProgressLabel.h"

#include <QPainter>
#include <QPixmap>
#include <QTextOption>

namespace DCM {

namespace {
constexpr int kHeight = 36;
constexpr int kBubbleWidth = 45;
constexpr int kHalf = 22;
}  // namespace

QProgressLabel::QProgressLabel(QWidget* parent)
    : QWidget(parent),
      m_pBubble(
          new QPixmap(QPixmap(QStringLiteral("./Skin/theme1/common/playbar.png")).copy(70, 383, 45, 36))) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
}

// A QPixmap is not a QObject, so no Qt parent frees it and the label must.
QProgressLabel::~QProgressLabel() { delete m_pBubble; }

void QProgressLabel::ShowValue(const QString& text, const QPoint& globalPoint) {
    m_bShown = true;
    m_strText = text;
    const QPoint local = mapFromGlobal(globalPoint);
    if (local != m_point) {
        m_point = local;
        update();
    }
}

void QProgressLabel::HideValue() {
    m_bShown = false;
    update();
}

void QProgressLabel::SetValue(const QString& text) {
    m_strText = text;
    update();
}

// The bubble stays whole inside the strip: at its left or right end when
// the point is too close to it.
void QProgressLabel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_bShown) {
        return;
    }
    const int x = m_point.x();
    // Away from the ends the point falls on the bubble's middle pixel: x 100 gives left 78, with
    // 22 pixels on either side. An x of 10 would give -12 and is held at 0.
    int left = x - kHalf;
    if (x < kHalf) {
        left = 0;
    } else if (width() < x + kHalf) {
        left = width() - 2 * kHalf;
    }
    QPainter painter(this);
    // Without the picture the text is still drawn, at the same place.
    if (!m_pBubble->isNull()) {
        painter.drawPixmap(QRect(left, 0, kBubbleWidth, height()), *m_pBubble);
    }
    QFont font = painter.font();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect bounds = painter.fontMetrics().boundingRect(m_strText);
    painter.drawText(QRect(left + (kBubbleWidth - bounds.width()) / 2, (height() - bounds.height()) / 2,
                           bounds.width(), bounds.height()),
                     m_strText, QTextOption());
}

}  // namespace DCM
