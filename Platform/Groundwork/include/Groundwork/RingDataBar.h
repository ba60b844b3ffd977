#pragma once
// A ring chart of one value out of a total: a title above, the ring with the
// value's arc from twelve o'clock clockwise, a number in the middle, and in
// expanded mode a legend row for the value and one for the rest. A click
// reports the area it hit; Space or Enter, once Tab has brought the focus to
// it, report the middle, and a screen reader reads it as a button named by
// its title, with its value out of the total.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include "Groundwork/DataBarCommon.h"
#include "Groundwork_export.h"

namespace Groundwork {

class GROUNDWORK_EXPORT RingDataBar : public QWidget {
    Q_OBJECT
public:
    explicit RingDataBar(QWidget* parent = nullptr);
    ~RingDataBar() override;

    // value out of total (both clamped at 0; value at most total). The ring
    // is drawn at once; animate is taken for the callers' sake only.
    void SetData(int value, int total, bool animate);
    void SetTitle(const QString& title);
    // The glow under the value's arc.
    void SetShadowColor(const QColor& color);
    // The value's arc, the middle number and the value's legend mark.
    void SetTextColor(const QColor& color);
    // Shows the two legend rows below the ring.
    void SetExpand(bool expand);
    void SetExpandTitle(const QString& valueTitle, const QString& restTitle);
    // true: the total in the middle, the value's share below it; false: the
    // share alone.
    void SetNumInRadius(bool numInRadius);

    int Value() const { return m_nValue; }
    int Total() const { return m_nTotal; }
    QString Title() const { return m_strTitle; }
    QColor ShadowColor() const { return m_shadowColor; }
    QColor TextColor() const { return m_textColor; }
    bool IsExpand() const { return m_bExpand; }
    QString ValueTitle() const { return m_strValueTitle; }
    QString RestTitle() const { return m_strRestTitle; }
    // The area a point of the widget belongs to.
    RingAreaType_e AreaAt(const QPoint& pos) const;

signals:
    void SignalMouseClicked(Groundwork::RingAreaType_e area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Geometry {
        QRect title;
        QRect ring;  // the ring's bounding square
        int thickness = 0;
        QRect valueRow;
        QRect restRow;
    };
    Geometry Layout() const;
    QColor TrackColor() const;

    int m_nValue = 0;
    int m_nTotal = 0;
    QString m_strTitle;
    QColor m_shadowColor;
    QColor m_textColor;
    bool m_bExpand = false;
    QString m_strValueTitle;
    QString m_strRestTitle;
    bool m_bNumInRadius = false;
};

}  // namespace Groundwork
