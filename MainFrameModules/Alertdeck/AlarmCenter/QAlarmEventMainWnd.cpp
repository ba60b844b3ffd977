#include "AlarmCenter/QAlarmEventMainWnd.h"

#include <QResizeEvent>

#include "AlarmCenter/AlarmHostServices.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "AlarmCenter/QAlarmEventShowView/AlarmListDetailDlg.h"
#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"
#include "KBGui/KBRegionKeys.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "kbl/DPrintLog.h"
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

QAlarmEventMainWnd::~QAlarmEventMainWnd() {
    delete m_pAlarmListDlg;
    delete ui;
}

void QAlarmEventMainWnd::InitUI() {
    ui->wgtRealPlay->setFixedWidth(660);
    if (AlarmEventDBManager* store = AlarmEventManager::Instance()->dbManager)
        connect(store, &AlarmEventDBManager::SignalUpdateAlarmName, ui->wgtAlarmStatistic,
                &QAlarmEventShowView::OnUpdateAlarmName);
    m_pDataManage = new QAlarmEventDataManage(this);
    connect(ui->chkShrinkBar, &QCheckBox::clicked, this, &QAlarmEventMainWnd::OnBtnShrinkBarClicked);
    ShowShrinkBarTip();
    // Events reach the list a turn of the event loop later, even on this thread.
    connect(m_pDataManage, &QAlarmEventDataManage::signalAlarmEventOccur, this,
            &QAlarmEventMainWnd::OnAlarmEventOccur, Qt::QueuedConnection);
    connect(m_pDataManage, &QAlarmEventDataManage::signalAlarmEventStopRefresh, this,
            &QAlarmEventMainWnd::OnAlarmEventStopRefresh);
    connect(m_pDataManage, &QAlarmEventDataManage::SignalfreshStatusChanged, this,
            &QAlarmEventMainWnd::OnfreshStatusChanged);
    QAlarmEventListsView* list = ui->wgtAlarmList;
    QAlarmEventShowView* statistics = ui->wgtAlarmStatistic;
    connect(list, &QAlarmEventListsView::SignalAlarmNumberChanged, statistics,
            &QAlarmEventShowView::OnAlarmNumberChanged);
    connect(list, &QAlarmEventListsView::SignalRefreshSevenDayData, statistics,
            &QAlarmEventShowView::OnRefreshSevenDayAlarmData, Qt::QueuedConnection);
    connect(list, &QAlarmEventListsView::SignalClearDate, this, &QAlarmEventMainWnd::OnClearDate);
    connect(statistics, &QAlarmEventShowView::SignalAlarmShow, this, &QAlarmEventMainWnd::OnAlarmShow);
    // "Handle" on a live window goes to the list; handled events hide its bar.
    QRealPlayEventInfo* live = ui->RealPlayWin;
    connect(list, &QAlarmEventListsView::SignalConfirmAlarmEvent, live,
            &QRealPlayEventInfo::OnConfirmAlarmEventMsg, Qt::QueuedConnection);
    connect(live, &QRealPlayEventInfo::SignalConfirmAlarmEvent, list,
            &QAlarmEventListsView::OnConfirmAlarmEventMsg);
    // F6 and Shift+F6 go between the page's parts as it reads: today's
    // counts, the live view, the alarm list with its bar and filters, and
    // the batch bar under it while batch handling shows it.
    new KBGUI::KBRegionKeys(this, {{statistics},
                                   {ui->wgtRealPlay},
                                   {ui->wgtBar, list->findChild<QWidget*>(QStringLiteral("wgtTop")),
                                    list->findChild<QWidget*>(QStringLiteral("wgtAlarmEventView"))},
                                   {list->findChild<QWidget*>(QStringLiteral("wgtBatchHandle"))}});
}

void QAlarmEventMainWnd::ReleaseAlarmListDlg() {
    AlarmListDetailDlg* old = m_pAlarmListDlg;
    m_pAlarmListDlg = nullptr;
    if (old == nullptr) return;
    if (!m_setRunningDlg.contains(old)) {
        delete old;
        return;
    }
    QMetaObject::invokeMethod(old, "OnBtnCancelClicked");
}

void QAlarmEventMainWnd::OnAlarmShow(int iAlarmType, QList<AlarmEventHandleInfo_t>& vecAlarmInfo,
                                     int ialarmNum) {
    ReleaseAlarmListDlg();
    auto* dialog = new AlarmListDetailDlg(ui->wgtMain);
    m_pAlarmListDlg = dialog;
    connect(dialog, &AlarmListDetailDlg::SignalAlarmStatusChanged, ui->wgtAlarmList,
            &QAlarmEventListsView::OnAlarmStatusChanged);
    connect(ui->wgtAlarmList, &QAlarmEventListsView::SignalUpdateAlarmInfo, dialog,
            &AlarmListDetailDlg::OnUpdateAlarmInfo);
    dialog->SetDate(iAlarmType, vecAlarmInfo, ialarmNum);
    m_setRunningDlg.insert(dialog);
    dialog->exec();
    m_setRunningDlg.remove(dialog);
    // Replaced by another ring click while it ran.
    if (m_pAlarmListDlg != dialog) delete dialog;
}

void QAlarmEventMainWnd::OnClearDate() {
    if (m_pAlarmListDlg == nullptr) return;
    int count = 0;
    m_pDataManage->QueryAlarmDateNum(TodayCondition(), 16, count, -1);
    kbl::DPrintLog::instance()->Log("AlarmCenter/QAlarmEventMainWnd", __LINE__, "OnClearDate", "", 4,
                                    "ialarmNum[%d]", count);
    m_pAlarmListDlg->SetDate(-1, QList<AlarmEventHandleInfo>(), count);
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
        ui->wgtAlarmList->SetSettingVisable(true);
    } else {
        // Showing a widget lays out its parents up to the window at once: by
        // then the list has put its settings button away and the live view
        // has its width, else the window's least width would take in the
        // button beside the live view for that moment, and the window would
        // grow to it and stay so.
        ui->wgtAlarmList->SetSettingVisable(false);
        ApplyWidthRule();
        ui->wgtRealPlay->show();
    }
    ShowShrinkBarTip();
}

void QAlarmEventMainWnd::ShowShrinkBarTip() {
    // The toggle has no text: its arrow and this tip say what a click does.
    ui->chkShrinkBar->setToolTip(ui->chkShrinkBar->isChecked() ? tr("Show the live view")
                                                               : tr("Hide the live view"));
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
