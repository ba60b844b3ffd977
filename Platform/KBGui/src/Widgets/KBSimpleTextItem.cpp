/*
 * Draws one text inside a fixed rectangle of a graphics scene. Each setter returns early on an
 * unchanged value, so setting the same text, pen or font again costs no repaint.
 */
#include "KBGui/KBSimpleTextItem.h"

#include <QPainter>

namespace KBGUI {

KBSimpleTextItem::KBSimpleTextItem(QGraphicsItem* parent) : QGraphicsItem(parent) {}

KBSimpleTextItem::~KBSimpleTextItem() = default;

void KBSimpleTextItem::setText(const QString& text) {
    if (text == m_strText) return;
    m_strText = text;
    update();
}

void KBSimpleTextItem::setRect(const QRectF& rect) {
    if (rect == m_rect) return;
    // Must come before m_rect changes: the scene still needs the old bounds to find and repaint
    // the area being left. It also schedules the repaint, so no update() follows.
    prepareGeometryChange();
    m_rect = rect;
}

void KBSimpleTextItem::setPen(const QPen& pen) {
    if (pen == m_pen) return;
    m_pen = pen;
    update();
}

void KBSimpleTextItem::setFont(const QFont& font) {
    if (font == m_font) return;
    m_font = font;
    update();
}

void KBSimpleTextItem::setWordWrap(bool wrap) {
    if (wrap == m_bWordWrap) return;
    m_bWordWrap = wrap;
    update();
}

QRectF KBSimpleTextItem::boundingRect() const { return m_rect; }

void KBSimpleTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/,
                             QWidget* /*widget*/) {
    painter->save();
    painter->setPen(m_pen);
    painter->setFont(m_font);
    // Text too long for the rectangle is cut off, keeping the painting within boundingRect() as
    // the scene requires.
    painter->setClipRect(m_rect);
    const int flags =
        Qt::AlignLeft | Qt::AlignVCenter | (m_bWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    painter->drawText(m_rect, flags, m_strText);
    painter->restore();
}

}  // namespace KBGUI
