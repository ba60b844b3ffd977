#include "AlarmCenter/QAlarmEventMainWnd.h"

#include <QResizeEvent>

#include "AlarmCenter/AlarmHostServices.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "ui_QAlarmEventMainWnd.h"

namespace Alertdeck {

QAlarmEventMainWnd::QAlarmEventMainWnd(QWidget* parent) : QWidget(parent), ui(new Ui::QAlarmEventMainWnd) {
    ui->setupUi(this);
    // A widget class paints its style sheet's background only when asked.
    setAttribute(Qt::WA_StyledBackground);
    InitUI();
    setObjectName(QStringLiteral("QAlarmEventMainWnd"));
    ApplyAlarmStyleSheet(this);
}

QAlarmEventMainWnd::~QAlarmEventMainWnd() { delete ui; }

void QAlarmEventMainWnd::InitUI() {
    ui->wgtRealPlay->setFixedWidth(660);
    m_pDataManage = new QAlarmEventDataManage(this);
    connect(ui->chkShrinkBar, &QCheckBox::clicked, this, &QAlarmEventMainWnd::OnBtnShrinkBarClicked);
    // Events reach the list a turn of the event loop later, even on this thread.
    connect(m_pDataManage, &QAlarmEventDataManage::signalAlarmEventOccur, this,
            &QAlarmEventMainWnd::OnAlarmEventOccur, Qt::QueuedConnection);
    connect(m_pDataManage, &QAlarmEventDataManage::signalAlarmEventStopRefresh, this,
            &QAlarmEventMainWnd::OnAlarmEventStopRefresh);
    connect(m_pDataManage, &QAlarmEventDataManage::SignalfreshStatusChanged, this,
            &QAlarmEventMainWnd::OnfreshStatusChanged);
}

void QAlarmEventMainWnd::InitLogic(CInterfaceSetManager* pInterfaceSetManager) {
    ui->wgtAlarmList->InitLogic(pInterfaceSetManager);
}

void QAlarmEventMainWnd::GetAllDevice(AlarmQueryCondition& cond) const { Alertdeck::GetAllDevice(cond); }

int QAlarmEventMainWnd::ResponseEvent(const KWDXLogic::KWDXLogicEvent* /*event*/) const { return 0; }

int QAlarmEventMainWnd::NotifyEvent(const KWDXLogic::KWDXLogicEvent* /*event*/) const { return 0; }

void QAlarmEventMainWnd::ApplyWidthRule() {
    const int w = width();
    const int h = height();
    ui->wgtRealPlay->setFixedWidth(w >= 1280 && h >= 800 ? w - ui->wgtBar->width() - 624 : 660);
}

void QAlarmEventMainWnd::OnBtnShrinkBarClicked(bool bCheck) {
    if (bCheck) {
        ui->wgtRealPlay->hide();
    } else {
        ui->wgtRealPlay->show();
        ApplyWidthRule();
    }
    ui->wgtAlarmList->SetSettingVisable(bCheck);
}

void QAlarmEventMainWnd::resizeEvent(QResizeEvent* event) {
    if (!ui->chkShrinkBar->isChecked()) ApplyWidthRule();
    QWidget::resizeEvent(event);
}

void QAlarmEventMainWnd::OnAlarmEventOccur(const AlarmEvent_t& aAlarmEvent) {
    ui->wgtAlarmList->AddAlarmEventInfoItem(aAlarmEvent);
}

void QAlarmEventMainWnd::OnAlarmEventStopRefresh(const AlarmEvent_t& aAlarmEvent) {
    ui->wgtAlarmList->HandleStopRefreshAlarm(aAlarmEvent);
}

void QAlarmEventMainWnd::OnfreshStatusChanged(bool bStop) { ui->wgtAlarmList->RefreshStatusChanged(bStop); }

}  // namespace Alertdeck
