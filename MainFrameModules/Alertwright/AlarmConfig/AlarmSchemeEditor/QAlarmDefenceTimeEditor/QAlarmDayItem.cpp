/*
 * Paints an hour scale with 25 hour ticks, 24 shorter half-hour ticks and centred labels. Colours
 * are chosen once, from the skin in use at construction, while each paint works out the positions
 * anew from the current width.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayItem.h"

#include <QPainter>

#include <algorithm>

#include "KBGui/KBSkin.h"

namespace {

constexpr int kHeight = 23;
// Up to this bar width the scale would crowd: nothing is drawn.
constexpr int kNarrowestScaledBar = 201;
constexpr int kLabelPointSize = 9;
constexpr int kBaseline = 10;

}  // namespace

QAlarmDayItem::QAlarmDayItem(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    const bool white = KBGUI::GetSkinVersion() == QLatin1String("White");
    m_tickColor = QColor(white ? "#4b5057" : "#000000");
    m_tickShadeColor = QColor(white ? "#4b5057" : "#414141");
    m_labelColor = QColor(white ? "#4a4a4a" : "#DDDDDD");
    m_disabledLabelColor = QColor(white ? "#4a4a4a" : "#787878");
}

QAlarmDayItem::~QAlarmDayItem() = default;

// Half the margin lies on each side of the bar's width, giving the end labels room. At width 740
// the bar is 720, so hour 6 lands at 6 * 720 / 24 + 10 = 190.
void QAlarmDayItem::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    const int a = width() - m_nMargin;
    if (a < kNarrowestScaledBar) return;
    const int h = height();
    const int half = m_nMargin / 2;
    QPainter painter(this);
    for (int n = 0; n <= 24; ++n) {
        int x = n * a / 24 + half;
        // Hour 24 moves in one pixel, so that its shade line at x + 1 falls on a + half and not
        // beyond.
        if (n * a / 24 == a) x -= 1;
        painter.setPen(m_tickColor);
        painter.drawLine(x, h - 7, x, h - 1);
        painter.setPen(m_tickShadeColor);
        painter.drawLine(x + 1, h - 7, x + 1, h - 1);
    }
    for (int k = 0; k < 24; ++k) {
        const int x = (2 * k + 1) * a / 48 + half;
        painter.setPen(m_tickColor);
        painter.drawLine(x - 1, h - 3, x - 1, h - 1);
        painter.setPen(m_tickShadeColor);
        painter.drawLine(x, h - 3, x, h - 1);
    }
    QFont font = painter.font();
    font.setPointSize(kLabelPointSize);
    painter.setFont(font);
    painter.setPen(isEnabled() ? m_labelColor : m_disabledLabelColor);
    const QFontMetrics metrics(font);
    for (int i = 0; i <= 24; ++i) {
        const QString text = QString::number(i);
        const int w = metrics.horizontalAdvance(text);
        // Centred on its tick, then pushed inward where it would cross the widget's left or right
        // edge.
        int x = std::max(0, i * a / 24 + half - w / 2);
        if (x + w > a + m_nMargin) x = a + m_nMargin - w;
        painter.drawText(x, kBaseline, text);
    }
}
