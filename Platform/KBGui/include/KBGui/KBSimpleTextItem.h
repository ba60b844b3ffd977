// A one-line text in a graphics scene, drawn with its own pen and font into
// its own rectangle (cut at the right edge, never wrapped unless asked).
// Setters that change nothing schedule no repaint, so an owner may set the
// item from inside its parent's painting.
#pragma once

#include <QFont>
#include <QGraphicsItem>
#include <QPen>
#include <QString>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBSimpleTextItem : public QGraphicsItem {
public:
    explicit KBSimpleTextItem(QGraphicsItem* parent = nullptr);
    ~KBSimpleTextItem() override;

    void setText(const QString& text);
    QString text() const { return m_strText; }
    void setRect(const QRectF& rect);
    QRectF rect() const { return m_rect; }
    void setPen(const QPen& pen);
    QPen pen() const { return m_pen; }
    void setFont(const QFont& font);
    QFont font() const { return m_font; }
    void setWordWrap(bool wrap);
    bool wordWrap() const { return m_bWordWrap; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString m_strText;
    QRectF m_rect;
    QPen m_pen;
    QFont m_font;
    bool m_bWordWrap = false;
};

}  // namespace KBGUI
