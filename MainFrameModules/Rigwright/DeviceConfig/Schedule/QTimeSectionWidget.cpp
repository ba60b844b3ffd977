/*
 * Keeps six sections and paints the enabled ones by scaling their seconds of day to the width of a
 * bar. SetTimeSect replaces the sections and requests a repaint; paintEvent then lays out the bar,
 * gets the rectangles from GetPaintRects and adds the hour labels.
 */
#include "DeviceConfig/Schedule/QTimeSectionWidget.h"

#include <QPainter>
#include <QTime>

#include <algorithm>

namespace DCM {

namespace {

constexpr double kDaySeconds = 86400.0;

// QTime has no hour 24 and would be invalid, so an end of 24:00:00 is compared as 23:59:59. The
// drawing uses the raw numbers and still reaches the end of the bar.
QTime ClockTime(int hour, int minute, int second) {
    return hour == 24 ? QTime(23, 59, 59) : QTime(hour, minute, second);
}

int Seconds(int hour, int minute, int second) { return hour * 3600 + minute * 60 + second; }

}  // namespace

QTimeSectionWidget::QTimeSectionWidget(QWidget* parent) : QWidget(parent), m_sections{} {
    m_sections[0].endHour = 23;
    m_sections[0].endMinute = 59;
    m_sections[0].endSecond = 59;
}

QTimeSectionWidget::~QTimeSectionWidget() = default;

void QTimeSectionWidget::SetTimeSect(Quelt::DevTimeSect* pSections, int nCount) {
    std::fill(std::begin(m_sections), std::end(m_sections), Quelt::DevTimeSect{});
    // The widget holds six; a longer day is cut to them.
    const int count = std::min(nCount, kSections);
    // A null pointer or a count below one leaves the day empty.
    if (pSections != nullptr && count > 0) std::copy(pSections, pSections + count, m_sections);
    update();
}

void QTimeSectionWidget::GetTimeSect(Quelt::DevTimeSect* pSections, int nCount) {
    if (pSections == nullptr || nCount < 1) return;
    std::fill(pSections, pSections + nCount, Quelt::DevTimeSect{});
    std::copy(m_sections, m_sections + std::min(nCount, kSections), pSections);
}

void QTimeSectionWidget::GetPaintRects(QRectF bar, QVector<QRectF>& rects) {
    for (const Quelt::DevTimeSect& s : m_sections) {
        if (s.enable == 0) continue;
        const QTime begin = ClockTime(s.beginHour, s.beginMinute, s.beginSecond);
        const QTime end = ClockTime(s.endHour, s.endMinute, s.endSecond);
        if (!(begin < end)) continue;
        // With a bar at x = 12 and 576 wide, 06:00 to 12:00 runs from 12 + 144 = 156 to 12 + 288 =
        // 300.
        const double left =
            bar.x() + bar.width() * Seconds(s.beginHour, s.beginMinute, s.beginSecond) / kDaySeconds;
        const double right =
            bar.x() + bar.width() * Seconds(s.endHour, s.endMinute, s.endSecond) / kDaySeconds;
        rects.append(QRectF(left, bar.y(), right - left, bar.height()));
    }
}

void QTimeSectionWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    // The 25 labels get one cell each, and the bar is inset by half a cell so that hours line up
    // with label centres. At width 600 a cell is 24, and label 6 spans 144 to 168, centred on 156,
    // where 06:00 falls on the bar.
    const double cell = width() / 25.0;
    const QRectF bar(cell / 2, 0, width() - cell, 10);
    painter.fillRect(bar, QColor(128, 128, 128));
    QVector<QRectF> rects;
    GetPaintRects(bar, rects);
    for (const QRectF& rect : rects) painter.fillRect(rect, QColor(0, 255, 0));
    for (int hour = 0; hour <= 24; ++hour) {
        const QString label = QString::number(hour);
        const double h = painter.fontMetrics().boundingRect(label).height();
        painter.drawText(QRectF(cell * hour, height() - h, cell, h), Qt::AlignHCenter, label);
    }
}

}  // namespace DCM
