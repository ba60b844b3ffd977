// A transparent strip, 36 pixels high, that shows a short value (a time,
// say) in a 45-pixel bubble at a given point, as a floating label above a
// progress or play bar. The bubble comes from
// "./Skin/theme1/common/playbar.png", whatever the skin.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QPixmap;

namespace DCM {

class QProgressLabel : public QWidget {
    Q_OBJECT
public:
    explicit QProgressLabel(QWidget* parent = nullptr);
    ~QProgressLabel() override;

    // Shows the text in the bubble at the global point; repaints only when
    // the point moved.
    void ShowValue(const QString& text, const QPoint& globalPoint);
    void HideValue();
    void SetValue(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    bool m_bShown = false;
    QPoint m_point;
    QPixmap* m_pBubble;
};

}  // namespace DCM
