/*
 * Draws a ring chart of a value's share in a total and acts as a button. The setters store state
 * and request a repaint; Layout derives the geometry from the current size for both paintEvent and
 * AreaAt, so what is drawn and what is hit agree. Mouse, keyboard and assistive tools all end in
 * SignalMouseClicked, the last two with the centre as the area.
 */
#include "Groundwork/RingDataBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "KBGui/KBFocusRing.h"

namespace Groundwork {

namespace {

constexpr qreal kFocusRadius = 6;

constexpr int kMargin = 5;
constexpr int kTitleHeight = 20;
constexpr int kRowHeight = 18;

// The value's share in per cent, 0 without a total.
int Share(int value, int total) { return total > 0 ? qRound(100.0 * value / total) : 0; }

// Read as the button it is: named by its title, its value out of the total
// as its value; pressing it is a click on the ring's middle.
class RingAccessible : public QAccessibleWidget {
public:
    explicit RingAccessible(RingDataBar* ring) : QAccessibleWidget(ring, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        const RingDataBar* ring = Ring();
        if (t == QAccessible::Name && ring->accessibleName().isEmpty()) return ring->Title();
        // A value of 3 out of 8 reads "3 / 8 (38%)", since 37.5 is rounded.
        if (t == QAccessible::Value)
            return QStringLiteral("%1 / %2 (%3%)")
                .arg(ring->Value())
                .arg(ring->Total())
                .arg(Share(ring->Value(), ring->Total()));
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // Called directly by assistive tools, so the enabled state has to be tested here.
        if (action == pressAction() && Ring()->isEnabled()) emit Ring()->SignalMouseClicked(RingArea_Centre);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    RingDataBar* Ring() const { return static_cast<RingDataBar*>(widget()); }
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    // Returning null for other classes lets Qt go on to its other factories. The text must match
    // the class name with its namespace.
    if (className != QLatin1String("Groundwork::RingDataBar")) return nullptr;
    auto* ring = qobject_cast<RingDataBar*>(object);
    return ring ? new RingAccessible(ring) : nullptr;
}

}  // namespace

RingDataBar::RingDataBar(QWidget* parent)
    : QWidget(parent), m_shadowColor(66, 133, 244), m_textColor(66, 133, 244) {
    // The static makes the first ring install the factory, once for the whole process.
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("RingDataBar"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it and Space or Enter press it, as a button.
    setFocusPolicy(Qt::TabFocus);
}

RingDataBar::~RingDataBar() = default;

void RingDataBar::SetData(int value, int total, bool /*animate*/) {
    // The total is fixed first because it bounds the value: 12 of 10 becomes 10, and a negative
    // total makes both 0. The rest, total minus value, is therefore never negative.
    m_nTotal = qMax(0, total);
    m_nValue = qBound(0, value, m_nTotal);
    update();
}

void RingDataBar::SetTitle(const QString& title) {
    m_strTitle = title;
    update();
}

void RingDataBar::SetShadowColor(const QColor& color) {
    m_shadowColor = color;
    update();
}

void RingDataBar::SetTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void RingDataBar::SetExpand(bool expand) {
    m_bExpand = expand;
    update();
}

void RingDataBar::SetExpandTitle(const QString& valueTitle, const QString& restTitle) {
    m_strValueTitle = valueTitle;
    m_strRestTitle = restTitle;
    update();
}

void RingDataBar::SetNumInRadius(bool numInRadius) {
    m_bNumInRadius = numInRadius;
    update();
}

// Places the title on top, the two rows at the bottom if expanded, and the largest centred square
// in between. An expanded widget of 110 by 170 has rows at y 129 and 147 and a ring of side 100 at
// (5, 27), 12 thick.
RingDataBar::Geometry RingDataBar::Layout() const {
    Geometry g;
    QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    g.title = QRect(area.left(), area.top(), area.width(), kTitleHeight);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 here and the - 1 for the
    // rows below.
    area.setTop(g.title.bottom() + 1);
    if (m_bExpand) {
        g.restRow = QRect(area.left(), area.bottom() - kRowHeight + 1, area.width(), kRowHeight);
        g.valueRow = g.restRow.translated(0, -kRowHeight);
        area.setBottom(g.valueRow.top() - 1);
    }
    // A widget too small for its title and rows gets a ring of side 0 instead of a negative one.
    const int side = qMax(0, qMin(area.width(), area.height()));
    g.ring =
        QRect(area.left() + (area.width() - side) / 2, area.top() + (area.height() - side) / 2, side, side);
    g.thickness = qMax(6, side / 8);
    return g;
}

QColor RingDataBar::TrackColor() const {
    // A neutral track that shows on light and dark backgrounds alike.
    return palette().color(QPalette::Window).lightness() > 128 ? QColor(0xd8, 0xdd, 0xe3)
                                                               : QColor(0x3a, 0x3f, 0x45);
}

RingAreaType_e RingDataBar::AreaAt(const QPoint& pos) const {
    const Geometry g = Layout();
    // The rows are tested before the ring, whose distance test would report them as
    // RingArea_Other.
    if (m_bExpand && g.valueRow.contains(pos)) return RingArea_Value;
    if (m_bExpand && g.restRow.contains(pos)) return RingArea_Rest;
    const QPointF centre = QRectF(g.ring).center();
    const double dx = pos.x() - centre.x();
    const double dy = pos.y() - centre.y();
    const double distance = qSqrt(dx * dx + dy * dy);
    const double outer = g.ring.width() / 2.0;
    if (distance > outer) return RingArea_Other;
    // What is left after this test lies on the band itself, where the angle decides.
    if (distance < outer - g.thickness) return RingArea_Centre;
    // Degrees clockwise from twelve o'clock.
    double angle = qRadiansToDegrees(qAtan2(dx, -dy));
    // The left half comes out negative: nine o'clock is -90 and becomes 270.
    if (angle < 0) angle += 360;
    // With 1 of 4 the value covers 0 to 90 degrees; with a value or total of 0 the whole band
    // counts as rest.
    const double valueSpan = m_nTotal > 0 ? 360.0 * m_nValue / m_nTotal : 0;
    return angle < valueSpan ? RingArea_Value : RingArea_Rest;
}

void RingDataBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = Layout();
    const QColor text = palette().color(QPalette::WindowText);

    painter.setPen(text);
    painter.drawText(g.title, Qt::AlignHCenter | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_strTitle, Qt::ElideRight, g.title.width()));

    // The pen is centred on its path, so the path moves in by half the thickness to keep the band
    // within the ring.
    const int inset = g.thickness / 2;
    const QRectF band = QRectF(g.ring).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(TrackColor(), g.thickness, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(band);
    if (m_nTotal > 0 && m_nValue > 0) {
        // Qt's angles run counter-clockwise from three o'clock in 1/16 degree.
        const int span = -qRound(360.0 * 16 * m_nValue / m_nTotal);
        QColor glow = m_shadowColor;
        glow.setAlpha(70);
        // Four pixels wider than the value arc and drawn beneath it, so 2 pixels of glow show on
        // either side.
        painter.setPen(QPen(glow, g.thickness + 4, Qt::SolidLine, Qt::FlatCap));
        // Starts at twelve o'clock; a quarter gives a span of -1440, and the minus sign makes it
        // clockwise, as in AreaAt.
        painter.drawArc(band, 90 * 16, span);
        painter.setPen(QPen(m_textColor, g.thickness, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(band, 90 * 16, span);
    }

    QFont big = font();
    big.setPixelSize(qMax(10, g.ring.height() / 6));
    const QString share = QStringLiteral("%1%").arg(Share(m_nValue, m_nTotal));
    painter.setPen(m_textColor);
    // Either the total stands large above the centre with the share below it, or the share stands
    // alone in the middle.
    if (m_bNumInRadius) {
        const QRect upper(g.ring.left(), g.ring.top(), g.ring.width(), g.ring.height() / 2 + 4);
        const QRect lower(g.ring.left(), g.ring.center().y() + 6, g.ring.width(), g.ring.height() / 4);
        painter.setFont(big);
        painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, QString::number(m_nTotal));
        painter.setFont(font());
        painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, share);
    } else {
        painter.setFont(big);
        painter.drawText(g.ring, Qt::AlignCenter, share);
        painter.setFont(font());
    }

    // The keyboard focus: the whole chart ringed in its text colour.
    if (KBGUI::ShowsKeyboardFocus(this)) KBGUI::PaintFocusRing(painter, rect(), text, kFocusRadius);

    if (!m_bExpand) return;
    auto row = [&painter, &text, this](const QRect& r, const QColor& mark, const QString& title, int n) {
        painter.fillRect(QRect(r.left(), r.center().y() - 4, 8, 8), mark);
        painter.setPen(text);
        // Leaves room for the 8 pixel colour mark and a gap.
        const QRect label = r.adjusted(14, 0, 0, 0);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(QStringLiteral("%1: %2").arg(title).arg(n), Qt::ElideRight,
                                                  label.width()));
    };
    row(g.valueRow, m_textColor, m_strValueTitle, m_nValue);
    row(g.restRow, TrackColor(), m_strRestTitle, m_nTotal - m_nValue);
}

void RingDataBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            // A held key is accepted but counts as one click.
            if (!event->isAutoRepeat()) emit SignalMouseClicked(RingArea_Centre);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void RingDataBar::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the widget cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos())) return;
    // Corners and the title are reported too, as RingArea_Other, so receivers must check the area.
    emit SignalMouseClicked(AreaAt(event->pos()));
}

}  // namespace Groundwork
