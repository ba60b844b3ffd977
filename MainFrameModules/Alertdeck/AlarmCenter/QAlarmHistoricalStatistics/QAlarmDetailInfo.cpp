/*
 * Shows a colour and a name, and turns hovering into signals that carry the line number last given
 * to SetAlarmInfo, or -1 before that.
 */
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmDetailInfo.h"

#include "ui_QAlarmDetailInfo.h"

namespace Alertdeck {

QAlarmDetailInfo::QAlarmDetailInfo(QWidget* parent) : QWidget(parent), ui(new Ui::QAlarmDetailInfo) {
    ui->setupUi(this);
}

QAlarmDetailInfo::~QAlarmDetailInfo() { delete ui; }

void QAlarmDetailInfo::SetAlarmInfo(int iLine, QColor color, QString strName) {
    m_iLine = iLine;
    ui->lbColor->setText(QString());
    const QString rgb =
        QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
    // The colour is written as decimal channels, without its alpha: red gives rgb(255, 0, 0).
    ui->lbColor->setStyleSheet(QStringLiteral("QLabel{background-color:%1;}").arg(rgb));
    QFont font = ui->lbAlarmName->font();
    font.setPointSize(7);
    ui->lbAlarmName->setFont(font);
    ui->lbAlarmName->setText(strName);
    // The tool tip keeps the name readable where the label is too narrow for it.
    ui->lbAlarmName->setToolTip(strName);
}

void QAlarmDetailInfo::enterEvent(QEvent* event) {
    QWidget::enterEvent(event);
    emit SignalLineInfo(m_iLine);
    emit SignalLineSelect(m_iLine, true);
}

void QAlarmDetailInfo::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit SignalLineSelect(m_iLine, false);
}

}  // namespace Alertdeck
