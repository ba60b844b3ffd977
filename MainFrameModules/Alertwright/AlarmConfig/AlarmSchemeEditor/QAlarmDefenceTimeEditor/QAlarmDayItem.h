// The hour scale ("0" to "24" with ticks) above the first day bar. Its owner
// places it and sets its width, margin pixels wider than the bar.
#pragma once

#include <QColor>
#include <QWidget>

class QAlarmDayItem : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmDayItem(QWidget* parent = nullptr);
    ~QAlarmDayItem() override;

    int Margin() const { return m_nMargin; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nMargin = 20;
    QColor m_tickColor;
    QColor m_tickShadeColor;
    QColor m_labelColor;
    QColor m_disabledLabelColor;
};
