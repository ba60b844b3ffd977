/*
 * Shows incoming alarm events as pages of items, newest first, and keeps the day's counts per
 * type. HandleAddAlarmToList counts an event and puts it into a list of at most 100 entries; the
 * paging timer later filters that list and lays out a page with AddItems, so a burst of events
 * costs one layout. Two ThreadTimers work beside the GUI thread, one watching for a new day, one
 * reading the counts again on busy days. m_mutexList guards the entries, m_mutexNum the counts.
 * InitLogic follows construction and reads the first counts.
 */
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventListsView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLayout>
#include <QMutexLocker>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmHostServices.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "AlarmCenter/QAlarmEventShowView/AlarmItemDrawing.h"
#include "AlarmCenter/QAlarmEventShowView/CTreeComboBox.h"
#include "AlarmCenter/QRealPaly/AlarmCenterConfig.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/ThreadTimer.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"
#include "ui_QAlarmEventListsView.h"

namespace Alertdeck {

namespace {

// The list drops its oldest entry beyond this number, handled or not; the counts per type are kept
// apart from it and are not reduced by that.
constexpr int kMaxEntries = 100;
constexpr int kPageSize = 18;
constexpr int kItemWidth = 580;
constexpr int kItemHeight = 120;
// Between an item's texts and its right edge or its handle button.
constexpr int kTextMargin = 10;
// From this many events in the day's counts on, the recount thread reads the store again and
// CountNewEvent records what that reading may miss.
constexpr int kBusyDay = 80000;

// False for an empty path, a missing file and a folder, so a picture whose file is not written yet
// counts as not there and is looked for again later.
bool IsRegularFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// A combo item's data as a type: an int directly, anything else converted
// (0 when it is no number).
int DataAsType(const QVariant& data) {
    // The type combo is filled with strings such as "25", and "-1" for its "All" entry, so the
    // text branch is the one its own items take.
    return data.type() == QVariant::Int ? data.toInt() : data.toString().toInt();
}

// An item's picture from its event's thumbnail, at the given size.
CustomItemPic ThumbnailPicture(const AlarmEventHandleInfo& info, int width, int height) {
    CustomItemPic picture;
    picture.path = info.event.picturePath;
    picture.width = width;
    picture.height = height;
    picture.loaded = true;
    picture.pixmap = info.thumbnail;
    return picture;
}

}  // namespace

QAlarmEventListsView::QAlarmEventListsView(QWidget* parent) : QWidget(parent) {
    // Set before InitThread starts the day watch, which compares against it: an empty day would
    // look like a change of date at the first run.
    m_strCurDate = CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    ui = new Ui::QAlarmEventListsView;
    ui->setupUi(this);
    m_strUserName = GetLoginUserName();
    m_iPageTimerId = startTimer(ListPeriods().pagingMs, Qt::CoarseTimer);
    InitThread();
    // The recount may run before InitLayout has made m_pDataManage. It finds no counts yet, so its
    // sum is 0 and it returns before using the data manager.
    InitGetCurDataThread();
    InitLayout();
    m_pSchemeManager = AlarmSchemeManager::Instance();
    m_mapAlarmDlg.clear();
    m_listPendingHandle.clear();
    // A result the guard confirmed is stored a moment later (not after
    // seconds), together with those confirmed meanwhile: a kill or a power
    // loss after "Confirm" must not lose it.
    m_pUpdateDBTimer = new QTimer(this);
    m_pUpdateDBTimer->setSingleShot(true);
    m_pUpdateDBTimer->setInterval(ListPeriods().writeBackMs);
    connect(m_pUpdateDBTimer, &QTimer::timeout, this, &QAlarmEventListsView::OnUpdateAlarmDB);
    m_pNewAlarmsTimer = new QTimer(this);
    m_pNewAlarmsTimer->setSingleShot(true);
    connect(m_pNewAlarmsTimer, &QTimer::timeout, this, &QAlarmEventListsView::TellNewAlarms);
    setObjectName(QStringLiteral("QAlarmEventListsView"));
    ApplyAlarmStyleSheet(this);
}

QAlarmEventListsView::~QAlarmEventListsView() {
    // Results from the dialogs come through queued calls; those still on
    // their way are taken now, and every result not yet written is written,
    // so closing the page or the client loses none.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The timer is stopped and its work done directly, since no further event loop turn can be
    // counted on to deliver the timeout.
    m_pUpdateDBTimer->stop();
    WritePendingHandle();
    m_pSchemeManager.reset();
    // Both threads end before the members they use are deleted: the recount reads the store
    // through m_pDataManage.
    UnInitThread();
    UnInitGetCurDataThread();
    killTimer(m_iPageTimerId);
    UnInitAlarmEventDlg();
    delete m_pUpdateDBTimer;
    delete m_pConfigPopup;
    delete m_pDataManage;
    delete ui;
}

void QAlarmEventListsView::InitLayout() {
    ui->wgtBatchHandle->hide();
    ui->chkAll->setTristate(false);
    ui->btnSetting->hide();
    ui->cmbAlarmType->SetPopupViewMinimumHeight(200);
    ui->wgtAlarmEventView->SetMaxItemNum(kPageSize);
    // A narrow page has items 30 pixels less than its width, the same rule OnDrawDataItem uses for
    // the item's rectangle. The two must agree, or frame and texts would not fit the item.
    ui->wgtAlarmEventView->InitLayout(0, IsWide() ? kItemWidth : width() - 30, kItemHeight);
    ui->cmbAlarmType->SetCurrentText(tr("Alarm Type"));

    const AlarmItemColours colours = ItemColoursForSkin();
    m_clrItemBg = colours.itemBg;
    m_clrHoverFrame = colours.hoverFrame;
    m_clrPicBg = colours.picBg;
    m_clrText = colours.text;
    m_clrDetailText = colours.detailText;
    m_clrTypeText = colours.typeText;
    m_clrTypeBg = colours.typeBg;
    SetUpItemView(ui->wgtAlarmEventView);

    m_pDataManage = new QAlarmEventDataManage(this);
    m_pAlarmCommon = new QAlarmCommon(this);
    m_pEventManager = AlarmEventManager::Instance();
    m_pConfigPopup = new AlarmCenterConfig(this);
    m_pConfigPopup->Refresh();
    // An empty choice means no device filter: FilterAlarmInfo then skips the device test
    // altogether.
    m_setFilterDevice = DeviceChoice();
    m_setCheckedType.clear();
    InitCmbAlarmType();

    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    connect(view, &Groundwork::CustomItemViewWidget::SignalDrawDataItem, this,
            &QAlarmEventListsView::OnDrawDataItem);
    connect(view, &Groundwork::CustomItemViewWidget::SignalVScrollBarValueChanged, this,
            &QAlarmEventListsView::OnScrollValueChanged);
    connect(view, &Groundwork::CustomItemViewWidget::SignalRowWanted, this,
            &QAlarmEventListsView::OnRowWanted);
    connect(ui->btnBatchHandle, &QPushButton::clicked, this, &QAlarmEventListsView::OnBtnBatchHandleClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QAlarmEventListsView::OnBtnCancelClick);
    connect(ui->btnSetting, &QPushButton::clicked, this, &QAlarmEventListsView::OnBtnSettingClicked);
    connect(view, &Groundwork::CustomItemViewWidget::SignalBtnClick, this, &QAlarmEventListsView::OnBtnClick);
    connect(view, &Groundwork::CustomItemViewWidget::SignalDoubleClick, this,
            &QAlarmEventListsView::OnDoubleClick);
    connect(ui->btnHandle, &QPushButton::clicked, this, &QAlarmEventListsView::OnBtnHandleClick);
    connect(ui->chkAll, &QCheckBox::clicked, this, &QAlarmEventListsView::OnCheckAll);
    connect(ui->chkAll, &QCheckBox::stateChanged, this, &QAlarmEventListsView::OnChkAllStateChanged);
    connect(ui->cmbAlarmType, &Bellkit::CCheckComboBox::SignalItemClicked, this,
            &QAlarmEventListsView::OnCmbAlarmTypeChanged);
    connect(this, &QAlarmEventListsView::SignalClearDate, this, &QAlarmEventListsView::OnClearCurDayDate);
    connect(this, &QAlarmEventListsView::SignalAlarmInfoChanged, this,
            &QAlarmEventListsView::OnModifyCurDayDate);
    // The store may be absent, and the page then works without its signals. SignalHandleEvent is
    // queued, so a result can still be on its way when the page closes; the destructor fetches
    // such calls with sendPostedEvents.
    if (AlarmEventDBManager* store = m_pEventManager->dbManager) {
        connect(store, &AlarmEventDBManager::SignalHandleEvent, this, &QAlarmEventListsView::OnHandleFinish,
                Qt::QueuedConnection);
        connect(store, &AlarmEventDBManager::SignalRemoveAlarmFinish, this,
                &QAlarmEventListsView::OnRemoveDevice);
        connect(store, &AlarmEventDBManager::SignalUpdateAlarmName, this,
                &QAlarmEventListsView::OnUpdateAlarmName);
    }
}

// Call this once after construction. The counts are read through the data manager InitLayout made,
// and the connections are plain ones, so a second call would run each device slot twice for one
// click.
void QAlarmEventListsView::InitLogic(CInterfaceSetManager* pInterfaceSetManager) {
    GetCurDayAlarmData(true);
    ui->cmbDevice->Init(pInterfaceSetManager);
    ui->cmbDevice->SetCurrentText(tr("Device"));
    connect(ui->cmbDevice, &CTreeComboBox::SignalOkClicked, this, &QAlarmEventListsView::OnDeviceOkClicked);
    connect(ui->cmbDevice, &CTreeComboBox::SignalCancelClicked, this,
            &QAlarmEventListsView::OnDeviceCancelClicked);
}

// ---- intake ---------------------------------------------------------------

void QAlarmEventListsView::AddAlarmEventInfoItem(const AlarmEvent& event) {
    // An event arriving by this way also ends a stop of the refreshing, so the next tick of the
    // paging timer shows it.
    m_bStopRefresh = false;
    HandleAddAlarmToList(event);
}

// The event is still counted and listed while refreshing is stopped; only the page, the unhandled
// number and the announcement stay as they are until RefreshStatusChanged(false) or
// AddAlarmEventInfoItem.
void QAlarmEventListsView::HandleStopRefreshAlarm(const AlarmEvent& event) {
    m_bStopRefresh = true;
    HandleAddAlarmToList(event);
}

void QAlarmEventListsView::RefreshStatusChanged(bool stop) {
    if (stop) return;
    // Lays out the page the operator was on. If events came in during the stop, m_bResetPage is
    // still set, and the next timer tick goes to the first page.
    m_bStopRefresh = false;
    AddItems(m_iPageStart, kPageSize);
    ReportUnHandleNum();
    TellNewAlarms();
}

int QAlarmEventListsView::IsCurDateAlarm(int64_t seconds) const { return CompareWithToday(seconds); }

void QAlarmEventListsView::HandleAddAlarmToList(const AlarmEvent_t& tAlarmEvent) {
    const int type = tAlarmEvent.typeInfo.alarmType;
    // Events of this type are dropped before anything else: they are neither handled
    // automatically, nor counted, nor listed.
    if (type == 104) return;
    // The pop-up works on a plain copy of the event, before its conversion.
    AlarmEventHandleInfo plain;
    plain.event = tAlarmEvent;
    AutoHandleAlarmEvent(plain);
    // CompareWithToday gives 0 for an event of the current day. Others still enter the list but
    // leave the day's counts alone.
    if (IsCurDateAlarm(tAlarmEvent.eventTime) == 0) {
        QMutexLocker lock(&m_mutexNum);
        CountNewEvent(tAlarmEvent);
    }
    // Only marks the counts as changed; timerEvent sends them out once per tick, however many
    // events came.
    m_bNumChanged = true;
    // Comes before AddAlarmInfoToView, whose filter reads the types checked in the combo: the
    // first event of a new type needs its entry there to be judged by it.
    RefreshAlarmType(type);
    AddAlarmInfoToView(tAlarmEvent);
}

// Turns a stored event into the record that the list, the items and the dialogs work with.
// dealState 16 is the value this page tests for "unhandled"; types not named in the switch keep
// the state and remark a new record starts with.
void QAlarmEventListsView::AlarmDataConversion(const AlarmEvent_t& tAlarmEvent,
                                               AlarmEventHandleInfo_t& tAlarmEventHandleInfo) {
    AlarmEventHandleInfo& info = tAlarmEventHandleInfo;
    // Copied first, because GetCurType below works on the whole record and not on the bare event.
    info.event = tAlarmEvent;
    const QString state = m_pAlarmCommon->GetCurType(info, CurrentDisplayState());
    const QString currentState = QObject::tr("current state: ");
    switch (tAlarmEvent.typeInfo.alarmType) {
        case 49:
        case 50:
        case 52:
        case 53:
            info.remark = currentState + state;
            info.dealState = 16;
            break;
        case 42:
        case 47:
        case 55:
            info.remark = currentState + QCoreApplication::translate("QObject", tAlarmEvent.objectText);
            info.dealState = 16;
            break;
        case 183:
        case 562:
        case 579:
            // The object text stays as the device sent it: the handling goes
            // back to the store with this record, and the log search reads
            // the fields out of that text. The items show it converted
            // (QAlarmCommon::ShownRecord).
            info.dealState = 16;
            break;
        default:
            break;
    }
    // Without a file hasPicture is left as it is, and IsAllPicLoaded or TakeLatePicture loads the
    // thumbnail once the file is there.
    if (IsRegularFile(tAlarmEvent.picturePath)) {
        info.hasPicture = true;
        info.thumbnail = AlarmThumbnail(tAlarmEvent.picturePath);
    }
}

// Puts the event at the front of the list and leaves the drawing to the timer. It must run on the
// GUI thread, as FilterAlarmInfo and the "All" box use widgets.
void QAlarmEventListsView::AddAlarmInfoToView(const AlarmEvent& event) {
    AlarmEventHandleInfo info;
    AlarmDataConversion(event, info);
    {
        QMutexLocker lock(&m_mutexList);
        // Makes room before the insertion: with 100 entries the last, oldest one goes, and the
        // list is back at 100 after prepend.
        if (m_listAlarmInfo.size() >= kMaxEntries) m_listAlarmInfo.removeLast();
        m_listAlarmInfo.prepend(info);
    }
    m_bResetPage = true;
    // Events that the filter hides or that arrive during a stop are not announced, neither now nor
    // after the stop, as they never enter these two numbers.
    if (!m_bStopRefresh && FilterAlarmInfo(info)) {
        const bool ended = info.event.eventState == 2;
        // An event with eventState 2 is told as an end and not as a new alarm. Only the latest
        // record of either kind is kept, which is enough because a record is read out only when
        // its number is 1.
        ++(ended ? m_iEndedAlarms : m_iNewAlarms);
        (ended ? m_endedAlarm : m_newAlarm) = info;
    }
    // In batch mode the new event comes unticked: "All" says no longer that
    // every unhandled event is ticked (a tick on it ticks them all again).
    if (m_bCheckMode && info.dealState == 16 && ui->chkAll->checkState() == Qt::Checked)
        ui->chkAll->setCheckState(Qt::PartiallyChecked);
}

// Counts over the whole list, whatever the filter shows, so changing the filter does not change
// the reported number.
void QAlarmEventListsView::GetUnHandleRealAlarmNum() {
    QMutexLocker lock(&m_mutexList);
    m_iUnHandleNum = 0;
    for (const AlarmEventHandleInfo& info : m_listAlarmInfo)
        if (info.dealState == 16) ++m_iUnHandleNum;
}

void QAlarmEventListsView::ReportUnHandleNum() {
    GetUnHandleRealAlarmNum();
    m_pDataManage->AlarmUnHandleNumChanged(m_iUnHandleNum);
}

void QAlarmEventListsView::UpdateAlarmShowNum() {
    if (!m_bStopRefresh) ReportUnHandleNum();
}

// ---- paging and drawing ---------------------------------------------------

void QAlarmEventListsView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_iPageTimerId) return;
    // Stands before the stop test: the statistics go on while the page itself is held still.
    if (m_bNumChanged) {
        RefreshAlarmStatisticData();
        m_bNumChanged = false;
    }
    if (m_bStopRefresh) return;
    // New events bring the operator back to the first page. This comes before the picture check,
    // so a layout for late pictures already uses the new page start.
    if (m_bResetPage) {
        m_iPageStart = 0;
        AddItems(0, kPageSize);
        m_bResetPage = false;
    }
    // IsAllPicLoaded gives false when this very call loaded a picture, so the page is laid out
    // again only in ticks that found a new one.
    if (!IsAllPicLoaded()) AddItems(m_iPageStart, kPageSize);
    ReportUnHandleNum();
    TellNewAlarms();
}

// Announces the alarms collected since the last announcement, at most once per gap. Called too
// early, it keeps the numbers and comes back by timer; with a gap of 10000 ms and the last words
// 4000 ms ago, the timer waits 6000 ms and then tells everything in one sentence.
void QAlarmEventListsView::TellNewAlarms() {
    if (m_iNewAlarms == 0 && m_iEndedAlarms == 0) return;
    const qint64 now = CurrentDateTime().toMSecsSinceEpoch();
    const qint64 since = now - m_newAlarmsToldAt;
    const int gap = ListPeriods().newAlarmsToldMs;
    // A clock set back since tells at once.
    if (m_bNewAlarmsTold && since >= 0 && since < gap) {
        if (!m_pNewAlarmsTimer->isActive()) m_pNewAlarmsTimer->start(static_cast<int>(gap - since));
        return;
    }
    QStringList told;
    if (m_iNewAlarms == 1)
        told << tr("New alarm: %1").arg(EventSourceAndType(*m_pAlarmCommon, m_newAlarm));
    else if (m_iNewAlarms > 1)
        told << tr("%1 new alarms").arg(m_iNewAlarms);
    // An end is no new alarm: it is told by the state's own name.
    if (m_iEndedAlarms == 1)
        told << tr("Event Disappear: %1").arg(EventSourceAndType(*m_pAlarmCommon, m_endedAlarm, false));
    else if (m_iEndedAlarms > 1)
        told << tr("Event Disappear: %1 alarms").arg(m_iEndedAlarms);
    const QString text = told.join(QStringLiteral(". "));
    // The numbers start again only here, after the early returns, so alarms that had to wait are
    // still in the next text.
    m_iNewAlarms = 0;
    m_iEndedAlarms = 0;
    m_bNewAlarmsTold = true;
    m_newAlarmsToldAt = now;
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->Announce(text);
}

// Rebuilds the view from the entries that pass the filter. start and count refer to those entries
// and not to the raw list: with start 18 and count 18 the 19th to 36th passing entries are shown.
void QAlarmEventListsView::AddItems(int start, int count) {
    // Rebuilding moves the scroll bar. The flag makes OnScrollValueChanged ignore that, or a
    // layout could turn the page again.
    m_bAddingItems = true;
    QList<AlarmEventHandleInfo> page;
    int passed = 0;
    {
        QMutexLocker lock(&m_mutexList);
        for (const AlarmEventHandleInfo& info : m_listAlarmInfo) {
            if (!FilterAlarmInfo(info)) continue;
            if (passed >= start && passed < start + count) page.append(info);
            // Counted past the page's end as well, since SetListRows below needs the number of all
            // passing entries.
            ++passed;
        }
    }
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    // The keyboard stays on its event where the new page shows it.
    QGraphicsItem* current = view->CurrentItem();
    const int currentEvent =
        current != nullptr ? view->GetVariantItem(current).value<AlarmEventHandleInfo>().event.eventId : -1;
    // Only the event id is carried across the rebuild; the pointer is set again if an item made
    // below shows the same event.
    current = nullptr;
    if (page.isEmpty()) view->ResetScence();
    view->ReLayout();
    update();
    const QString defaultPicture = AlarmSkinFile(QStringLiteral("default_ivsPic.png"));
    // Entries are handed over from the last of the page to the first, so the page's newest event
    // is added last.
    for (int i = page.size() - 1; i >= 0; --i) {
        const AlarmEventHandleInfo& info = page.at(i);
        QVector<CustomItemBtn> buttons;
        GetOperatBtnInfo(buttons, info);
        QGraphicsItem* item = view->AddVariantItem(
            QVariant::fromValue(info), {ThumbnailPicture(info, 114, 84)}, buttons, defaultPicture);
        if (currentEvent != -1 && info.event.eventId == currentEvent) current = item;
    }
    // A reader reads the whole list, the entries not on this page too.
    view->SetListRows(passed, start, [this](int row) { return RowReading(row); });
    if (current != nullptr) view->KeepCurrentItem(current);
    m_bAddingItems = false;
}

// The row counts passing entries from 0, as in AddItems. The entry is copied under the lock and
// read out after it; if the list has shrunk meanwhile and the row is gone, the reading is that of
// an empty record.
QString QAlarmEventListsView::RowReading(int row) {
    AlarmEventHandleInfo entry;
    {
        QMutexLocker lock(&m_mutexList);
        int passed = 0;
        for (const AlarmEventHandleInfo& info : m_listAlarmInfo) {
            if (!FilterAlarmInfo(info)) continue;
            if (passed++ != row) continue;
            entry = info;
            break;
        }
    }
    return EventReading(*m_pAlarmCommon, entry, ReadingPlaces());
}

// Shared by RowReading and DrawItemBody, so what a screen reader says and what is painted use the
// same label and the same choice of texts. The positions are added by DrawItemBody alone.
AlarmItemTextPlaces QAlarmEventListsView::ReadingPlaces() const {
    AlarmItemTextPlaces places;
    places.detailLabel = tr("Event Detail:");
    places.preferTimeText = true;
    places.handledText = tr("Handled");
    return places;
}

// Turns to a page that holds the wanted row. With 50 passing entries and the page starting at 18,
// row 17 gives start 17 - 18 + 1 = 0, and row 36 gives the smaller of 36 and 50 - 18, so 32.
void QAlarmEventListsView::OnRowWanted(int row) {
    int passed = 0;
    {
        QMutexLocker lock(&m_mutexList);
        for (const AlarmEventHandleInfo& info : m_listAlarmInfo)
            if (FilterAlarmInfo(info)) ++passed;
    }
    if (row < 0 || row >= passed) return;
    // The page before ends at the row, the page after begins at it (the
    // last page is a whole one).
    m_iPageStart = row < m_iPageStart ? qMax(0, row - kPageSize + 1) : qMax(0, qMin(row, passed - kPageSize));
    AddItems(m_iPageStart, kPageSize);
    ui->wgtAlarmEventView->SetCurrentRow(row);
}

void QAlarmEventListsView::GetOperatBtnInfo(QVector<CustomItemBtn>& buttons,
                                            const AlarmEventHandleInfo& info) const {
    buttons = EventItemButtons(m_bCheckMode, info.checked);
}

// Does more than its name says: it loads the thumbnail of each entry whose file has appeared since
// the last call, and gives false when there was at least one.
bool QAlarmEventListsView::IsAllPicLoaded() {
    bool none = true;
    QMutexLocker lock(&m_mutexList);
    for (AlarmEventHandleInfo& info : m_listAlarmInfo) {
        if (info.hasPicture || !IsRegularFile(info.event.picturePath)) continue;
        // Set before the thumbnail is made, so a file that yields no usable picture is tried once
        // here and not at every tick.
        info.hasPicture = true;
        info.thumbnail = AlarmThumbnail(info.event.picturePath);
        none = false;
    }
    return none;
}

// Turns the page when the scroll bar reaches either end; values between the ends do nothing. The
// bounds are those of the page shown before the turn.
void QAlarmEventListsView::OnScrollValueChanged(int iMininum, int iMaxinum, int iValue) {
    if ((iValue != iMaxinum && iValue != iMininum) || m_bAddingItems) return;
    int passed = 0;
    {
        QMutexLocker lock(&m_mutexList);
        for (const AlarmEventHandleInfo& info : m_listAlarmInfo)
            if (FilterAlarmInfo(info)) ++passed;
    }
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    if (iValue == iMaxinum && m_iPageStart + kPageSize >= passed) return;
    if (iValue == iMaxinum && iValue != iMininum) {
        // With 50 passing entries, start 0 goes to 18, and 18 goes to 50 - 18 = 32 because fewer
        // than two pages remain, so the last page is a full one. The result is not negative: the
        // test above let only passed > start + 18 through.
        m_iPageStart = passed < m_iPageStart + 2 * kPageSize ? passed - kPageSize : m_iPageStart + kPageSize;
        AddItems(m_iPageStart, kPageSize);
        // Two steps away from the top, since a bar resting at its minimum would be taken for a
        // wish to turn back.
        view->SetVScrollBarValue(2);
        return;
    }
    if (m_iPageStart == 0) return;
    m_iPageStart = qMax(0, m_iPageStart - kPageSize);
    AddItems(m_iPageStart, kPageSize);
    // Near the bottom, so that scrolling upwards carries on from where the previous page ended,
    // without touching the end that turns forward.
    view->SetVScrollBarValue(iMaxinum - 2);
    if (iMaxinum == iValue) view->SetVScrollBarValue(2);
}

// Fits as many item columns as the width allows and spreads the rest evenly. At 1300 pixels there
// are 1300 / 580 = 2 columns, 140 pixels remain, and the 3 gaps (left, middle, right) get 46 each.
void QAlarmEventListsView::resizeEvent(QResizeEvent* event) {
    const int w = width();
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    view->SetLimitNum(w >= kItemWidth ? w / kItemWidth : 1);
    const QMargins margins = view->GetScenceMargins();
    if (w >= kItemWidth) {
        const int gap = (w % kItemWidth) / (w / kItemWidth + 1);
        view->SetScenceMargins(gap, margins.top(), gap, margins.bottom());
        view->SetVerticalSpacing(gap);
    } else {
        view->SetScenceMargins(10, margins.top(), 10, margins.bottom());
    }
    view->RefreshLayout();
    QWidget::resizeEvent(event);
}

// Paints one item from the record stored with it. The late picture is fetched first, as
// DrawItemBody asks the view for the item's pixmap, and the hover frame is drawn last so that
// nothing covers it.
void QAlarmEventListsView::OnDrawDataItem(QPainter* painter, QGraphicsItem* pGraphicsItem) {
    if (pGraphicsItem == nullptr) return;
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    AlarmEventHandleInfo info = view->GetVariantItem(pGraphicsItem).value<AlarmEventHandleInfo>();
    TakeLatePicture(pGraphicsItem, info);
    QFont font(QStringLiteral("Arial"));
    // The font must be set before the helpers run: they measure the painter's font to find where
    // the word "Handled" begins.
    font.setPointSize(12);
    painter->setFont(font);
    view->SetBtnShow(pGraphicsItem, 0, m_bCheckMode);
    const QList<Groundwork::CustomItemBtnItem*> buttons = view->GetOperateBtnItem(pGraphicsItem);
    const bool unhandled = info.dealState == 16;
    // The left edge of picture and texts depends on the select box, so that box is placed first.
    const int x0 = PlaceSelectBox(view, pGraphicsItem, buttons, unhandled);
    const QRect itemRect(0, 0, IsWide() ? kItemWidth : width() - 30, kItemHeight);
    DrawItemBody(painter, pGraphicsItem, info, itemRect, x0);
    PlaceHandleButton(painter, pGraphicsItem, buttons, unhandled);
    if (!view->GetMouseHover(pGraphicsItem)) return;
    painter->setPen(m_clrHoverFrame);
    painter->drawRect(itemRect);
}

// While refreshing is stopped the timer does not reach IsAllPicLoaded, so this is where a picture
// that came late gets onto an item already shown.
void QAlarmEventListsView::TakeLatePicture(QGraphicsItem* item, AlarmEventHandleInfo& info) {
    if (info.hasPicture || !IsRegularFile(info.event.picturePath)) return;
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    info.thumbnail = AlarmThumbnail(info.event.picturePath);
    view->LoadPicPath(item, {ThumbnailPicture(info, 112, 82)},
                      AlarmSkinFile(QStringLiteral("default_ivsPic.png")));
    info.hasPicture = true;
    // info is a copy. Without this and the list update below, the item would load the file again
    // at the next painting.
    view->UpdateItemInfo(item, QVariant::fromValue(info));
    QMutexLocker lock(&m_mutexList);
    for (AlarmEventHandleInfo& entry : m_listAlarmInfo) {
        if (entry.event.eventId != info.event.eventId) continue;
        entry.hasPicture = true;
        entry.thumbnail = info.thumbnail;
    }
}

void QAlarmEventListsView::DrawItemBody(QPainter* painter, QGraphicsItem* item,
                                        const AlarmEventHandleInfo& info, const QRect& itemRect, int x0) {
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    // The braces fill AlarmItemColours by position, so the order here has to follow the order of
    // its fields.
    const AlarmItemColours colours{m_clrItemBg,     m_clrHoverFrame, m_clrPicBg, m_clrText,
                                   m_clrDetailText, m_clrTypeText,   m_clrTypeBg};
    DrawItemPicture(painter, itemRect, x0, view->GetPicPixmap(item), colours);
    AlarmItemTextPlaces places = ReadingPlaces();
    places.x0 = x0;
    places.lineRight = itemRect.right() - kTextMargin;
    // Texts beside the right column stop short of it. For an unhandled event on a wide page that
    // is 530 - 10 = 520, while lineRight, for lines that may run the full width, is 579 - 10 =
    // 569.
    places.right = RightColumnX(QFontMetrics(painter->font()), info.dealState == 16) - kTextMargin;
    places.typeTextTop = 66;
    places.typeBandTop = 64;
    places.detailLabelY = 95;
    places.detailItemY = 80;
    DrawItemTexts(painter, view, item, *m_pAlarmCommon, info, colours, places);
}

int QAlarmEventListsView::HandleButtonX() const { return IsWide() ? 530 : width() - 60; }

int QAlarmEventListsView::HandledCentre() const { return IsWide() ? 540 : width() - 75; }

int QAlarmEventListsView::RightColumnX(const QFontMetrics& metrics, bool unhandled) const {
    if (unhandled) return HandleButtonX();
    // A long translation can start left of the button's place. On a wide page a word 70 pixels
    // wide starts at 540 - 35 = 505, so 505 counts and not 530.
    return std::min(HandleButtonX(), HandledCentre() - metrics.horizontalAdvance(tr("Handled")) / 2);
}

// Gives the right column either the handle button (id 1) or the painted word. RightColumnX
// reserves the room for both, so the places used here and there must stay the same.
void QAlarmEventListsView::PlaceHandleButton(QPainter* painter, QGraphicsItem* item,
                                             const QList<Groundwork::CustomItemBtnItem*>& buttons,
                                             bool unhandled) {
    for (Groundwork::CustomItemBtnItem* button : buttons) {
        if (button->Info().id != 1) continue;
        button->setPos(HandleButtonX(), 48);
        if (button->Info().shown && unhandled) {
            button->setVisible(true);
            // Picture, tip and check state are set only when the button reports a change, not at
            // each painting.
            if (!button->Info().changed) continue;
            button->SetPicture(button->Info().pictureIndex);
            button->setToolTip(tr("Handle"));
            ui->wgtAlarmEventView->SetBtnIsChecked(item, 1, false);
            continue;
        }
        button->setVisible(false);
        const QString handled = tr("Handled");
        const QFontMetrics metrics(painter->font());
        const int centre = HandledCentre();
        // drawText takes the left end and the baseline of the word, so half its width is
        // subtracted from the centre.
        painter->drawText(centre - metrics.horizontalAdvance(handled) / 2, 72 - metrics.height() / 2,
                          handled);
    }
}

// ---- filters --------------------------------------------------------------

void QAlarmEventListsView::InitCmbAlarmType() {
    // Fills the combo once, from InitLayout, while m_setAlarmType is still empty: a type already
    // in that set is skipped, which also keeps repeated types from the store out of the list.
    QVector<int> types;
    m_pDataManage->QueryAllAlarmType(types);
    Bellkit::CCheckComboBox* combo = ui->cmbAlarmType;
    combo->RemoveAllItem();
    combo->AppendItem(tr("All"), QStringLiteral("-1"), Bellkit::CCheckComboBox::AllItem, false);
    combo->SetAllCheckState(true);
    for (int type : types) {
        if (m_setAlarmType.contains(type)) continue;
        m_setAlarmType.insert(type);
        combo->AppendItem(AlarmSchemeCommon::GetAlarmNameByType(type, false, 0), QString::number(type),
                          Bellkit::CCheckComboBox::OrdinaryItem, true);
    }
    // With no type known there is nothing to choose; RefreshAlarmType enables the box when the
    // first event arrives.
    combo->setEnabled(!m_setAlarmType.isEmpty());
    // The box shows a text of its own, not an item: without a current item
    // a reader takes its name, as the screen shows it, for its value too.
    combo->setCurrentIndex(-1);
}

// Adds a type the store did not know when the combo was filled, so its events can be filtered
// without opening the page anew.
void QAlarmEventListsView::RefreshAlarmType(const int& type) {
    if (!m_setAlarmType.contains(type)) {
        m_setAlarmType.insert(type);
        ui->cmbAlarmType->AppendItem(AlarmSchemeCommon::GetAlarmNameByType(type, false, 0),
                                     QString::number(type), Bellkit::CCheckComboBox::OrdinaryItem, true);
    }
    ui->cmbAlarmType->setEnabled(true);
}

void QAlarmEventListsView::OnCmbAlarmTypeChanged(const QString& /*strText*/) {
    // Another filter lets another number of entries through, so the old start could lie beyond the
    // end. AddItems reads the checked types itself.
    m_iPageStart = 0;
    AddItems(0, kPageSize);
}

void QAlarmEventListsView::OnUpdateAlarmName(int iAlarmType, QString strName) {
    for (const QVariant& data : ui->cmbAlarmType->GetAllData()) {
        // The entry is found by its type, not by its shown name, so renaming works whatever the
        // old name was.
        if (DataAsType(data) != iAlarmType) continue;
        ui->cmbAlarmType->ModifyItem(strName, data);
        return;
    }
}

void QAlarmEventListsView::OnDeviceOkClicked(DeviceChoice listDevice) {
    m_setFilterDevice = listDevice;
    if (m_setFilterDevice.IsEmpty()) ui->cmbDevice->SetCurrentText(tr("Device"));
    m_iPageStart = 0;
    AddItems(0, kPageSize);
}

void QAlarmEventListsView::OnDeviceCancelClicked() {
    // After a cancel the drop-down reports no choice: the filter ends empty.
    ui->cmbDevice->GetCheckItemID(m_setFilterDevice);
    ui->cmbDevice->SetCurrentText(tr("Device"));
    m_iPageStart = 0;
    AddItems(0, kPageSize);
}

// Decides whether an entry is shown, by device first and then by type. The combo is read anew in
// each call, so no change signal can be missed, but this ties the method to the GUI thread.
bool QAlarmEventListsView::FilterAlarmInfo(const AlarmEventHandleInfo& info) {
    m_setCheckedType.clear();
    for (const QVariant& data : ui->cmbAlarmType->GetAllCheckedData())
        m_setCheckedType.insert(DataAsType(data));
    const int type = info.event.typeInfo.alarmType;
    if (!m_setFilterDevice.IsEmpty()) {
        int channel = 0;
        const int64_t deviceId = QCommon::GetDevInfo(info.event.cameraId, &channel);
        // For types 25 and 26 of the ACS module a chosen device is enough. Other events must match
        // the device and the channel, so choosing channel 2 hides an event of channel 1.
        const bool anyChannel = AlarmSchemeCommon::IsTypeBelongACSModule(type) && (type == 25 || type == 26);
        if (anyChannel ? !m_setFilterDevice.HasDevice(deviceId)
                       : !m_setFilterDevice.Contains(deviceId, channel))
            return false;
    }
    // Nothing checked shows nothing, while the "All" entry, whose data is -1, lets each type
    // through.
    if (m_setCheckedType.isEmpty()) return false;
    return m_setCheckedType.contains(type) || m_setCheckedType.contains(-1);
}

// ---- counts and the day watch -----------------------------------------------

void QAlarmEventListsView::GetAllDevice(AlarmQueryCondition& cond) const { Alertdeck::GetAllDevice(cond); }

bool QAlarmEventListsView::IsAlarmMoreThanMax(const QMap<int, QPair<int, int>>& counts) const {
    qint64 sum = 0;
    for (const QPair<int, int>& c : counts) sum += c.first + c.second;
    // The same as sum >= kBusyDay, so 80000 is busy here just as in OnGetCurDataThreadRun, which
    // returns below 80000.
    return sum > kBusyDay - 1;
}

// The caller holds m_mutexNum. Events up to m_countedUpTo are already in the counts read from the
// store: after a reading up to id 500, event 498 delivered late is skipped and 501 is counted.
void QAlarmEventListsView::CountNewEvent(const AlarmEvent& event) {
    if (event.eventId <= m_countedUpTo) return;
    m_countedUpTo = event.eventId;
    const int type = event.typeInfo.alarmType;
    auto it = m_mapAlarmNum.find(type);
    if (it == m_mapAlarmNum.end())
        m_mapAlarmNum.insert(type, qMakePair(1, 0));
    else
        ++it->first;
    // Kept for a recount that may be running at this moment; below the busy limit none runs to its
    // end, so nothing is recorded.
    if (IsAlarmMoreThanMax(m_mapAlarmNum)) m_countedSinceRead.append({event.eventId, type});
}

qint64 QAlarmEventListsView::ReadTodayCounts(QMap<int, QPair<int, int>>& counts) const {
    counts.clear();
    // An empty store has nothing to count (and a bound of 0 would be none):
    // the condition, a list of every device of the site, is not even made.
    const qint64 lastEventId = m_pDataManage->LastEventId();
    if (lastEventId <= 0) return lastEventId;
    AlarmQueryCondition cond = TodayCondition();
    // The last id is taken before the query and bounds it. An event stored while the query runs is
    // left out here and counted by CountNewEvent, not by both.
    cond.lastEventId = lastEventId;
    m_pDataManage->QueryAlarmHandleDate(cond, counts);
    return lastEventId;
}

void QAlarmEventListsView::GetCurDayAlarmData(bool first) {
    // Held during the whole reading, so no event can be counted between the store's answer and the
    // new m_countedUpTo.
    QMutexLocker lock(&m_mutexNum);
    m_countedUpTo = ReadTodayCounts(m_mapAlarmNum);
    // Makes a recount that is under way stale: OnModifyCurDayDate refuses results that began with
    // an older number.
    ++m_countsRead;
    m_countedSinceRead.clear();
    // Sent with m_mutexNum held, so a directly connected receiver runs inside the lock.
    emit SignalAlarmNumberChanged(m_mapAlarmNum, true, first);
}

// Sends the counts out, unless one of them is negative. Such counts cannot be right, so they are
// read from the store again instead of being shown.
void QAlarmEventListsView::RefreshAlarmStatisticData() {
    bool negative = false;
    {
        QMutexLocker lock(&m_mutexNum);
        for (const QPair<int, int>& c : m_mapAlarmNum) negative = negative || c.first < 0 || c.second < 0;
        if (!negative) {
            emit SignalAlarmNumberChanged(m_mapAlarmNum, false, false);
            return;
        }
    }
    kbl::DPrintLog::instance()->Log("AlarmCenter/QAlarmEventShowView/QAlarmEventListsView", __LINE__,
                                    "RefreshAlarmStatisticData", "", 4, "Alarm Num Less Than Zero!");
    // Called after the block has released m_mutexNum, because GetCurDayAlarmData takes that mutex
    // itself.
    GetCurDayAlarmData(false);
}

// Makes the timer on first use and starts it with the given slot. The connection is made before
// Start, so the first run already finds it.
void QAlarmEventListsView::StartThreadTimer(ThreadTimer*& timer, int periodMs,
                                            void (QAlarmEventListsView::*slot)()) {
    if (timer == nullptr) timer = new ThreadTimer;
    timer->Stop();
    timer->InitTmer(periodMs);
    // The slot runs on the timer's own thread.
    connect(timer, &ThreadTimer::SignalThreadRun, this, slot, Qt::DirectConnection);
    timer->Start();
}

// Ends the thread before the object goes, and clears the caller's pointer, so a second call finds
// null and returns.
void QAlarmEventListsView::EndThreadTimer(ThreadTimer*& timer) {
    if (timer == nullptr) return;
    timer->Stop();
    timer->ExitTimer();
    delete timer;
    timer = nullptr;
}

void QAlarmEventListsView::InitThread() {
    StartThreadTimer(m_pDateTimer, ListPeriods().dateWatchMs, &QAlarmEventListsView::OnTimerRun);
}

void QAlarmEventListsView::UnInitThread() { EndThreadTimer(m_pDateTimer); }

void QAlarmEventListsView::InitGetCurDataThread() {
    StartThreadTimer(m_pRecountTimer, ListPeriods().recountMs, &QAlarmEventListsView::OnGetCurDataThreadRun);
}

void QAlarmEventListsView::UnInitGetCurDataThread() { EndThreadTimer(m_pRecountTimer); }

void QAlarmEventListsView::OnTimerRun() {
    const QString today = CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    if (today.compare(m_strCurDate, Qt::CaseSensitive) == 0) return;
    // Sent from the timer's thread, so Qt queues OnClearCurDayDate to the GUI thread, where the
    // list and the widgets may be changed.
    emit SignalClearDate();
    m_strCurDate = today;
}

// Starts the new day: the counts are read for the new date and the entries of the old one leave
// the list. Results waiting in m_listPendingHandle are not touched and are still written.
void QAlarmEventListsView::OnClearCurDayDate() {
    GetCurDayAlarmData(true);
    {
        QMutexLocker lock(&m_mutexList);
        m_listAlarmInfo.clear();
    }
    m_iPageStart = 0;
    AddItems(0, kPageSize);
    ReportUnHandleNum();
}

// Runs on the recount timer's thread. The lock covers only the sum and the number of the current
// reading; the long store query runs without it, so new events can be counted meanwhile.
void QAlarmEventListsView::OnGetCurDataThreadRun() {
    qint64 sum = 0;
    quint64 read = 0;
    {
        QMutexLocker lock(&m_mutexNum);
        for (const QPair<int, int>& c : m_mapAlarmNum) sum += c.first + c.second;
        read = m_countsRead;
    }
    if (sum < kBusyDay) return;
    QMap<int, QPair<int, int>> counts;
    const qint64 upTo = ReadTodayCounts(counts);
    // Nothing is stored from this thread: the result is handed to the GUI thread together with the
    // reading it started from.
    emit SignalAlarmInfoChanged(counts, upTo, read);
}

void QAlarmEventListsView::OnModifyCurDayDate(const QMap<int, QPair<int, int>>& counts, qint64 countedUpTo,
                                              quint64 read) {
    QMutexLocker lock(&m_mutexNum);
    // The counts were read again (a removal, a new day, a negative count) or
    // another recount was taken since this one started: it may hold events
    // those left out, or miss events they hold.
    if (read != m_countsRead) return;
    QMap<int, QPair<int, int>> taken = counts;
    // The events taken while the recount read, stored after what it read.
    for (const QPair<qint64, int>& counted : m_countedSinceRead) {
        // With a recount up to id 900, a recorded event 899 is already in it and is skipped, while
        // 902 is added to its type.
        if (counted.first <= countedUpTo) continue;
        auto it = taken.find(counted.second);
        if (it == taken.end())
            taken.insert(counted.second, qMakePair(1, 0));
        else
            ++it->first;
    }
    // The records have served their purpose: another recount still running is refused through the
    // raised m_countsRead, and a later one starts from the store again.
    m_countedSinceRead.clear();
    m_mapAlarmNum = taken;
    ++m_countsRead;
    // Taking the larger id keeps events that came in during the recount from being counted a
    // second time if they are delivered again.
    m_countedUpTo = std::max(m_countedUpTo, countedUpTo);
    emit SignalAlarmNumberChanged(m_mapAlarmNum, true, false);
}

// Takes out what belongs to a removed device: list entries, then results still waiting to be
// written. A result other than 0 means there is nothing to take out.
void QAlarmEventListsView::OnRemoveDevice(int result, int64_t deviceId) {
    if (result != 0) return;
    {
        QMutexLocker lock(&m_mutexList);
        for (auto it = m_listAlarmInfo.begin(); it != m_listAlarmInfo.end();) {
            if (QCommon::GetDevInfo(it->event.cameraId) == deviceId)
                it = m_listAlarmInfo.erase(it);
            else
                ++it;
        }
    }
    // A handling still to be written for the device's events has no row to
    // go into any more: kept, it would fail every write after it.
    for (auto it = m_listPendingHandle.begin(); it != m_listPendingHandle.end();) {
        if (it->second.event.typeInfo.deviceId == deviceId)
            it = m_listPendingHandle.erase(it);
        else
            ++it;
    }
    // The store tells its removals one device at a time, thousands at once
    // where a site's worth of devices goes: the counts are read again and the
    // page laid out anew once, after the removals of this turn. A recount
    // begun before the removal is stale from now on.
    {
        QMutexLocker lock(&m_mutexNum);
        ++m_countsRead;
    }
    m_bRemovalsUntaken = true;
    // One queued call serves a whole run of removals: 500 devices removed in one turn cause 500
    // passes over the list but a single reading of the counts and a single layout.
    if (m_bRemovalsPosted) return;
    m_bRemovalsPosted = true;
    QMetaObject::invokeMethod(this, &QAlarmEventListsView::TakeRemovals, Qt::QueuedConnection);
}

void QAlarmEventListsView::TakeRemovals() {
    // Cleared first, so a removal reported from now on posts a call of its own.
    m_bRemovalsPosted = false;
    if (!m_bRemovalsUntaken) return;
    m_bRemovalsUntaken = false;
    GetCurDayAlarmData(true);
    m_iPageStart = 0;
    ReportUnHandleNum();
    AddItems(0, kPageSize);
}

// ---- batch mode and settings --------------------------------------------------

void QAlarmEventListsView::OnBtnBatchHandleClick() {
    // Pressed by a key, the button hands the keyboard to the list, where
    // the rows are ticked (a click leaves the focus where it is).
    const bool byKey = ui->btnBatchHandle->hasFocus();
    ui->wgtBatchHandle->show();
    // No new layout is needed for the select boxes: OnDrawDataItem passes this flag to SetBtnShow
    // whenever an item is painted.
    m_bCheckMode = true;
    if (byKey) ui->wgtAlarmEventView->setFocus(Qt::TabFocusReason);
}

void QAlarmEventListsView::OnBtnCancelClick() {
    // setCheckState raises stateChanged but not clicked, so OnCheckAll does not run here; the
    // items on the page are unticked one by one below.
    ui->chkAll->setCheckState(Qt::Unchecked);
    ui->wgtBatchHandle->hide();
    m_bCheckMode = false;
    for (QGraphicsItem* item : ui->wgtAlarmEventView->GetGraphicsItems())
        ui->wgtAlarmEventView->SetBtnChecked(item, 0, false);
}

void QAlarmEventListsView::SetSettingVisable(bool visible) {
    ui->btnSetting->setVisible(visible);
    // The popup belongs to the button and would otherwise stay open with nothing left to close it
    // from.
    if (!visible && m_pConfigPopup != nullptr) m_pConfigPopup->hide();
    // The list's least width follows the button at once, not once the
    // posted layout requests are handled: the page may show the live view
    // beside the list next, which lays the window out there and then.
    for (QWidget* up = ui->btnSetting->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (QLayout* layout = up->layout()) layout->activate();
        if (up == this) break;
    }
}

// The button works as a switch: a second click closes the popup. On a page 1200 pixels wide it
// opens at x = 1200 - 146 = 1054 and y = 40, turned into screen coordinates.
void QAlarmEventListsView::OnBtnSettingClicked() {
    if (m_pConfigPopup == nullptr) return;
    if (m_pConfigPopup->isVisible()) {
        m_pConfigPopup->hide();
        return;
    }
    m_pConfigPopup->move(mapToGlobal(QPoint(width() - 146, 40)));
    // Read again at each opening, so the popup does not show the values of the last time.
    m_pConfigPopup->Refresh();
    m_pConfigPopup->show();
}

}  // namespace Alertdeck
