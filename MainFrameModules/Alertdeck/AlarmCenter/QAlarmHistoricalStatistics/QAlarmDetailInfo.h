// One line of the trend's legend: a colour swatch and an alarm type's name.
// Hovering over it asks the chart to highlight the matching line.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace Ui {
class QAlarmDetailInfo;
}

namespace Alertdeck {

class QAlarmDetailInfo : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmDetailInfo(QWidget* parent = nullptr);
    ~QAlarmDetailInfo() override;

    void SetAlarmInfo(int iLine, QColor color, QString strName);
    int Line() const { return m_iLine; }

signals:
    void SignalLineInfo(int iLine);
    void SignalLineSelect(int iLine, bool bSelect);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Ui::QAlarmDetailInfo* ui;
    int m_iLine = -1;
};

}  // namespace Alertdeck
