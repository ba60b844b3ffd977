/*
 * Paints one day's sections and turns mouse positions into seconds for the signals. Painting and
 * hit testing share one scale, so a change to the left margin or the day's pixel width must reach
 * both. A stroke does not alter the bar's own sections: the bar reports the position and repaints
 * when its owner hands it a new list. The one state it keeps for a stroke is the press position
 * and the drag extent with its text.
 */
#include "DeviceConfig/Schedule/QRecPlanControl_DefendTime.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace DCM {

namespace {

constexpr int kDaySeconds = 86400;
constexpr int kLeft = 3;  // x of 00:00:00
constexpr int kScaleHeight = 21;
// Always the "theme1" picture, whatever the current skin.
const char* const kSectionPicture = "./Skin/theme1/common/color_green.png";

double DayPixels(int width) { return width - 4; }

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QRecPlanControl_DefendTime::QRecPlanControl_DefendTime(QWidget* parent)
    : QWidget(parent), m_nDay(0), m_bShowScale(false), m_nDragMin(kDaySeconds), m_nDragMax(0), m_nPressX(0) {
    // Without tracking, moves arrive only while a button is down, and the editor could not choose
    // the mode and cursor before a press.
    setAttribute(Qt::WA_MouseTracking);
    LoadSkin();
}

QRecPlanControl_DefendTime::~QRecPlanControl_DefendTime() = default;

void QRecPlanControl_DefendTime::LoadSkin() { m_sectionPixmap.load(QString::fromLatin1(kSectionPicture)); }

void QRecPlanControl_DefendTime::SetDay(int nDay) { m_nDay = nDay; }

void QRecPlanControl_DefendTime::ShowTimeScale(bool bShow) {
    m_bShowScale = bShow;
    repaint();
}

void QRecPlanControl_DefendTime::SetTimeSection(const std::vector<TimeScecion>& sections) {
    m_sections = sections;
    repaint();
}

// Adding 0.5 rounds to the nearest pixel. In a bar 964 pixels wide the day takes 960, so 43200
// (12:00) lands on 3 + 480 = 483.
int QRecPlanControl_DefendTime::SecondToPixel(int second, int width) {
    return static_cast<int>(kLeft + second * DayPixels(width) / kDaySeconds + 0.5);
}

// The inverse scale, cut to a whole second: at a width of 964 one pixel is worth 90 seconds.
// Positions left of the margin can come out negative, so callers limit either x or the result.
int QRecPlanControl_DefendTime::PixelToSecond(int x, int width) {
    return static_cast<int>((x - kLeft) / (DayPixels(width) / kDaySeconds));
}

// During a drag Qt keeps sending moves from outside the widget, so x may lie beyond both edges.
// The upper limit of 86400 is included.
int QRecPlanControl_DefendTime::ClampedSecond(int x) const {
    return std::min(std::max(PixelToSecond(x, width()), 0), kDaySeconds);
}

QString QRecPlanControl_DefendTime::DragText(bool bDraw, int begin, int end) {
    const QString prefix = bDraw ? tr("Draw time section ") : tr("Erase time section ");
    // A begin of 30600 splits into 8 hours, 510 % 60 = 30 minutes and 0 seconds, shown as
    // 08:30:00.
    return prefix + tr("from %1:%2:%3 to %4:%5:%6.")
                        .arg(TwoDigits(begin / 3600), TwoDigits(begin / 60 % 60), TwoDigits(begin % 60),
                             TwoDigits(end / 3600), TwoDigits(end / 60 % 60), TwoDigits(end % 60));
}

void QRecPlanControl_DefendTime::SetDrawOrEraseTimeSection(bool bDraw, int begin, int end) {
    // The extent starts at (86400, 0), so the first range of a stroke replaces both ends, and
    // later ones can only widen it.
    m_nDragMin = std::min(m_nDragMin, begin);
    m_nDragMax = std::max(m_nDragMax, end);
    m_strDragText = DragText(bDraw, m_nDragMin, m_nDragMax);
    // The y of -40 counts from the bar's top edge and x from the press, so the tip stays in place
    // while the pointer moves.
    QToolTip::showText(mapToGlobal(QPoint(m_nPressX, -40)), m_strDragText);
}

void QRecPlanControl_DefendTime::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    // A press outside the scale is ignored, not clamped, so it starts no stroke at the nearest
    // edge.
    if (x < kLeft || x > width() - 1 || y < 0 || y > height() - 2) return;
    m_nPressX = x;
    emit sgnOnLBtnDown(m_nDay, PixelToSecond(x, width()));
}

void QRecPlanControl_DefendTime::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int second = ClampedSecond(qRound(event->localPos().x()));
    // An empty text hides the tool tip. The extent is reset before the signal goes out, so slots
    // already see the bar without a stroke.
    QToolTip::showText(QPoint(), QString());
    m_nDragMin = kDaySeconds;
    m_nDragMax = 0;
    emit sgnOnLBtnUp(m_nDay, second);
}

void QRecPlanControl_DefendTime::mouseMoveEvent(QMouseEvent* event) {
    const int second = ClampedSecond(qRound(event->localPos().x()));
    // The left button must be the only one held; with a second button down the move counts as
    // hovering.
    emit sgnOnMouseMove(m_nDay, second, event->buttons() == Qt::LeftButton);
}

void QRecPlanControl_DefendTime::leaveEvent(QEvent* /*event*/) { emit sgnOnMouseLeave(m_nDay); }

void QRecPlanControl_DefendTime::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Later layers cover earlier ones: sections over the background, then the hour lines over the
    // sections.
    DrawBackground(painter);
    DrawInfos(painter);
    DrawScale(painter);
}

void QRecPlanControl_DefendTime::DrawBackground(QPainter& painter) {
    const QColor back(93, 100, 109);
    painter.setPen(back);
    painter.setBrush(back);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    if (!m_bShowScale) return;
    const QColor scale(58, 62, 67);
    painter.setPen(scale);
    painter.setBrush(scale);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, kScaleHeight - 1)));
}

void QRecPlanControl_DefendTime::DrawInfos(QPainter& painter) {
    const int top = m_bShowScale ? kScaleHeight : 0;
    // Both heights end the band one row above the bar's bottom: 21 + height - 22 equals height -
    // 1.
    const int band = m_bShowScale ? height() - 22 : height() - 1;
    const double pixels = DayPixels(width());
    // The margin left of 00:00 is painted even on a day without sections.
    painter.drawPixmap(QRect(0, top, kLeft, band), m_sectionPixmap);
    for (const TimeScecion& section : m_sections) {
        const int x = SecondToPixel(section.begin, width());
        const int w = static_cast<int>((section.end - section.begin) * pixels / kDaySeconds + 0.5);
        painter.drawPixmap(QRect(x, top, w, band), m_sectionPixmap);
    }
}

void QRecPlanControl_DefendTime::DrawHourScale(QPainter& painter, int width, int hourTop, int halfTop,
                                               int bottom, int baseline) {
    const double pixels = DayPixels(width);
    // Gives 49 ticks, both ends of the day included; even numbers are whole hours and get a label.
    for (int i = 0; i <= 48; ++i) {
        const int x = static_cast<int>(kLeft + i * pixels / 48 + 0.5);
        const int top = i % 2 == 0 ? hourTop : halfTop;
        painter.setPen(Qt::black);
        painter.drawLine(x, top, x, bottom);
        painter.setPen(QColor(65, 65, 65));
        painter.drawLine(x + 1, top, x + 1, bottom);
        if (i % 2 != 0) continue;
        const int hour = i / 2;
        // Two-digit labels shift 6 pixels left and one-digit labels 3, to sit about centred on the
        // tick. The labels 0 and 24 are placed apart so that they stay inside the bar.
        int left = x - 6;
        if (hour == 0) {
            left = x;
        } else if (hour < 10) {
            left = x - 3;
        } else if (hour == 24) {
            left = width - 14;
        }
        painter.setPen(Qt::white);
        painter.drawText(QPoint(left, baseline), QStringLiteral("%1").arg(hour));
    }
}

void QRecPlanControl_DefendTime::DrawScale(QPainter& painter) {
    if (m_bShowScale) DrawHourScale(painter, width(), 12, 16, 20, 10);
    const double pixels = DayPixels(width());
    painter.setPen(QColor(220, 221, 220));
    // Starts the hour lines below the scale strip when it is shown.
    const int top = m_bShowScale ? 22 : 1;
    for (int hour = 0; hour < 24; ++hour) {
        const int x = static_cast<int>(kLeft + hour * pixels / 24 + 0.5);
        painter.drawLine(x, top, x, height() - 2);
    }
}

}  // namespace DCM
