/*
 * Paints a titled line chart in one widget. The setters only store the title, axis and lines and
 * ask for a repaint; paintEvent works out the whole geometry afresh from these members and the
 * widget's current size. Setting an axis drops the lines, so a caller gives the axis first and the
 * lines after it.
 */
#include "Groundwork/TriangleDataBar.h"

#include <QPainter>
#include <QPainterPath>

#include "KBGui/KBSkin.h"

namespace Groundwork {

namespace {

constexpr int kMargin = 5;
constexpr int kTitleHeight = 20;
constexpr int kAxisTextHeight = 16;
constexpr int kYTextWidth = 44;

}  // namespace

// The skin is read once, here: an object built before a skin change keeps its old secondColor.
TriangleData::TriangleData()
    : lineColor(QStringLiteral("#F55827")),
      secondColor(KBGUI::GetSkinVersion() == QLatin1String("White") ? QStringLiteral("#FFFFFF")
                                                                    : QStringLiteral("#2e3236")),
      thirdColor(QStringLiteral("#FDDADA")) {}

TriangleDataBar::TriangleDataBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TriangleDataBar"));
}

TriangleDataBar::~TriangleDataBar() = default;

void TriangleDataBar::SetTitle(const QString& title) {
    m_strTitle = title;
    update();
}

void TriangleDataBar::SetAxisData(const AxisData& axis) {
    m_axis = axis;
    m_lines.clear();
    m_nSelected = -1;
    update();
}

// A known lineId is replaced in place and keeps its turn in the paint order; a new one goes to the
// end and is painted over the others.
void TriangleDataBar::SetLineData(const TriangleData& line) {
    for (TriangleData& mine : m_lines) {
        if (mine.lineId != line.lineId) continue;
        mine = line;
        update();
        return;
    }
    m_lines.append(line);
    update();
}

// Deselecting counts only for the line now selected: with 2 selected, (1, false) changes nothing,
// so the new line's select may come before the old one's deselect. -1 means none, so no line may
// use it as its id.
void TriangleDataBar::OnLineSelect(int lineId, bool select) {
    if (select)
        m_nSelected = lineId;
    else if (m_nSelected == lineId)
        m_nSelected = -1;
    update();
}

void TriangleDataBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor grid = palette().color(QPalette::Window).lightness() > 128 ? QColor(0xe4, 0xe7, 0xec)
                                                                            : QColor(0x3a, 0x3f, 0x45);
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.setPen(text);
    painter.drawText(QRect(area.left(), area.top(), area.width(), kTitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, m_strTitle);

    // Half a text height stays free above the plot because the top label is centred on its grid
    // line. A widget 200 high gives a plot 146 high: 190 - 20 - 24.
    const QRect plot(area.left() + kYTextWidth, area.top() + kTitleHeight + kAxisTextHeight / 2,
                     area.width() - kYTextWidth, area.height() - kTitleHeight - kAxisTextHeight * 3 / 2);
    if (plot.width() <= 0 || plot.height() <= 0) return;
    // At least two ticks and a step of 1 keep top above zero, which yOf divides by. Five ticks of
    // 25 give a top of 100.
    const int ticks = qMax(2, m_axis.yCount);
    const int step = qMax(1, m_axis.yStep);
    const double top = double(ticks - 1) * step;
    auto yOf = [&plot, top](double v) { return plot.bottom() - v / top * plot.height(); };
    for (int t = 0; t < ticks; ++t) {
        const double y = yOf(double(t) * step);
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(text);
        const QString label = t < m_axis.yLabels.size() ? m_axis.yLabels.at(t) : QString::number(t * step);
        painter.drawText(QRectF(area.left(), y - kAxisTextHeight / 2.0, kYTextWidth - 4, kAxisTextHeight),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // Points and labels sit at the middle of their slot: 300 pixels for 6 positions make slots of
    // 50, the first centred at 25.
    const int positions = qMax(1, qMax(m_axis.xCount, m_axis.xLabels.size()));
    const double slot = double(plot.width()) / positions;
    auto xOf = [&plot, slot](int i) { return plot.left() + slot * (i + 0.5); };
    for (int i = 0; i < m_axis.xLabels.size(); ++i)
        painter.drawText(QRectF(xOf(i) - slot / 2, plot.bottom() + 2, slot, kAxisTextHeight), Qt::AlignCenter,
                         m_axis.xLabels.at(i));

    for (const TriangleData& line : m_lines) {
        const bool selected = line.lineId == m_nSelected;
        QPolygonF points;
        // Values are clamped to the axis: with a top of 100, 130 is drawn at 100.
        for (int i = 0; i < line.values.size(); ++i)
            points << QPointF(xOf(i), yOf(qBound(0.0, double(line.values.at(i)), top)));
        if (points.isEmpty()) continue;
        // The area runs from the baseline up along the points and back down, so it needs two
        // points.
        if (selected && line.thirdColor.isValid() && points.size() > 1) {
            QPainterPath under(QPointF(points.first().x(), plot.bottom()));
            for (const QPointF& p : points) under.lineTo(p);
            under.lineTo(points.last().x(), plot.bottom());
            QColor fill = line.thirdColor;
            fill.setAlpha(90);
            painter.fillPath(under, fill);
        }
        painter.setPen(QPen(line.lineColor, selected ? 3 : 1.5));
        painter.drawPolyline(points);
        // Markers come after the line so that their fill covers it.
        painter.setBrush(line.secondColor.isValid() ? line.secondColor : palette().color(QPalette::Window));
        for (const QPointF& p : points) painter.drawEllipse(p, 3, 3);
        painter.setBrush(Qt::NoBrush);
    }
}

}  // namespace Groundwork
