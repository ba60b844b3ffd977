/*
 * Paints the stored sections and turns mouse positions into signals; both sides divide the height
 * with Top() and RowHeight(), so a press hits the row that is drawn. An accepted press stores its
 * row and x, and later moves and the release report that stored row, not the one under the
 * pointer. While dragging, a listener can call SetDrawOrEraseTimeSection, which widens the drag
 * range and shows its text in a tooltip, until the release empties the range again.
 */
#include "DeviceConfig/Schedule/QRecPlanControl_DevCfg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "DeviceConfig/Schedule/QRecPlanControl_DefendTime.h"

namespace DCM {

namespace {

constexpr int kDaySeconds = 86400;
constexpr int kLeft = 3;
constexpr int kScaleHeight = 21;
// Always the "theme1" pictures, whatever the current skin.
const char* const kRowPictures[5] = {
    "./Skin/theme1/common/color_green.png", "./Skin/theme1/common/color_yellow.png",
    "./Skin/theme1/common/color_red.png", "./Skin/theme1/common/color_blue.png",
    "./Skin/theme1/common/color_orange.png"};

// The cast cuts off the fraction, so the added half gives the nearest pixel (10.5 becomes 11);
// this holds for non-negative values only.
int Px(double value) { return static_cast<int>(value + 0.5); }

}  // namespace

// The drag range starts inverted, begin 86400 and end 0, so the first min and max in
// SetDrawOrEraseTimeSection take over the values passed in.
QRecPlanControl_DevCfg::QRecPlanControl_DevCfg(QWidget* parent)
    : QWidget(parent),
      m_nDay(0),
      m_bShowScale(false),
      m_nPressRow(0),
      m_bSmartVisible(false),
      m_nDragBegin(kDaySeconds),
      m_nDragEnd(0),
      m_nPressX(0) {
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // not be reported.
    setMouseTracking(true);
}

QRecPlanControl_DevCfg::~QRecPlanControl_DevCfg() = default;

// The day is only a tag sent with the signals; it is not painted, so no repaint is needed.
void QRecPlanControl_DevCfg::SetDay(int nDay) { m_nDay = nDay; }

void QRecPlanControl_DevCfg::ShowTimeScale(bool bShow) {
    m_bShowScale = bShow;
    repaint();
}

void QRecPlanControl_DevCfg::SetTimeSection(const std::vector<TimeScecion>& sections) {
    m_sections = sections;
    repaint();
}

void QRecPlanControl_DevCfg::SetSmartVisible(bool bVisible) { m_bSmartVisible = bVisible; }

int QRecPlanControl_DevCfg::Top() const { return m_bShowScale ? kScaleHeight : 0; }

int QRecPlanControl_DevCfg::Rows() const { return m_bSmartVisible ? 5 : 4; }

// One pixel is kept back for the bottom line. A height of 101 without the scale gives four rows of
// 25.0 each; the fraction is kept so that rounding does not add up from row to row.
double QRecPlanControl_DevCfg::RowHeight() const {
    return (height() - Top() - 1) / static_cast<double>(Rows());
}

int QRecPlanControl_DevCfg::RowAt(int y) const {
    if (y < Top()) return -1;
    // At height 101 with four rows, y = 100 divides to row 4, which the clamp turns into 3, the
    // last row.
    return std::min(static_cast<int>((y - Top()) / RowHeight()), Rows() - 1);
}

// During a drag the pointer can leave the widget, so x may be negative or past the right edge; the
// result stays within 0 to 86400.
int QRecPlanControl_DevCfg::ClampedSecond(int x) const {
    return std::min(std::max(QRecPlanControl_DefendTime::PixelToSecond(x, width()), 0), kDaySeconds);
}

// The range only grows during a drag: 3600 to 7200 followed by 5400 to 9000 gives 3600 to 9000,
// and the text describes the joined range.
void QRecPlanControl_DevCfg::SetDrawOrEraseTimeSection(bool bDraw, int nBegin, int nEnd) {
    m_nDragBegin = std::min(m_nDragBegin, nBegin);
    m_nDragEnd = std::max(m_nDragEnd, nEnd);
    m_strDragText = QRecPlanControl_DefendTime::DragText(bDraw, m_nDragBegin, m_nDragEnd);
    QToolTip::showText(mapToGlobal(QPoint(m_nPressX, -40)), m_strDragText);
}

void QRecPlanControl_DevCfg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    if (x < kLeft || x > width() - 1 || y < 0 || y >= height() - 1) return;
    const int row = RowAt(y);
    if (row < 0) return;
    m_nPressRow = row;
    m_nPressX = x;
    emit sgnOnLBtnDown(m_nDay, row, QRecPlanControl_DefendTime::PixelToSecond(x, width()));
}

void QRecPlanControl_DevCfg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // An empty text makes Qt hide the tooltip left over from the drag.
    QToolTip::showText(QPoint(), QString());
    const int second = ClampedSecond(qRound(event->localPos().x()));
    m_nDragBegin = kDaySeconds;
    m_nDragEnd = 0;
    emit sgnOnLBtnUp(m_nDay, m_nPressRow, second);
}

void QRecPlanControl_DevCfg::mouseMoveEvent(QMouseEvent* event) {
    // The flag is true only while the left button alone is held; left and right together give
    // false.
    emit sgnOnMouseMove(m_nDay, m_nPressRow, ClampedSecond(qRound(event->localPos().x())),
                        event->buttons() == Qt::LeftButton);
}

void QRecPlanControl_DevCfg::leaveEvent(QEvent* /*event*/) { emit sgnOnMouseLeave(m_nDay); }

void QRecPlanControl_DevCfg::LoadRowPictures() {
    for (int row = 0; row < 5; ++row) m_rowPixmaps[row].load(QString::fromLatin1(kRowPictures[row]));
}

void QRecPlanControl_DevCfg::paintEvent(QPaintEvent* /*event*/) {
    LoadRowPictures();
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int top = Top();
    const double r = RowHeight();
    // Three pixels on the left and one on the right lie outside the time axis. At w = 724 the day
    // spans 720 pixels, so a section from 3600 to 7200 starts at x = 33 and is 30 wide.
    const double pixels = w - 4;
    const QColor back(93, 100, 109);
    painter.setPen(back);
    painter.setBrush(back);
    painter.drawRect(0, 0, w, h);
    if (m_bShowScale) {
        const QColor scale(47, 51, 55);
        painter.setPen(scale);
        painter.setBrush(scale);
        painter.drawRect(0, 0, w, kScaleHeight);
    }
    for (int row = 0; row < Rows(); ++row) {
        painter.drawPixmap(QRect(0, Px(top + row * r), kLeft, Px(r)), m_rowPixmaps[row]);
    }
    for (const TimeScecion& s : m_sections) {
        // The type indexes m_rowPixmaps, which has five entries; any other value would read past
        // the array.
        if (s.nType < 0 || s.nType > 4) continue;
        painter.drawPixmap(QRect(Px(kLeft + s.nBegin * pixels / kDaySeconds), Px(top + s.nType * r),
                                 Px((s.nEnd - s.nBegin) * pixels / kDaySeconds), Px(r)),
                           m_rowPixmaps[s.nType]);
    }
    if (m_bShowScale) QRecPlanControl_DefendTime::DrawHourScale(painter, w, 13, 17, 21, 11);
    painter.setPen(back);
    painter.drawLine(0, top, w, top);
    painter.setPen(QColor(119, 119, 119));
    // The grid is drawn after the sections, so its lines stay visible on top of the strips.
    for (int k = 1; k <= 4; ++k) painter.drawLine(0, Px(top + k * r), w, Px(top + k * r));
    for (int hour = 0; hour < 24; ++hour) {
        const int x = Px(kLeft + hour * pixels / 24);
        painter.drawLine(x, top, x, h);
    }
}

}  // namespace DCM
