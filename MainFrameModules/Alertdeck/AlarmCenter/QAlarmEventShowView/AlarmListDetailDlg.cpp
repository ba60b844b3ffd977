/*
 * Shows today's unhandled events in a floating panel and writes their handling to the event store.
 * This widget stays hidden and drives the panel's controls: SetDate gives the first page, exec
 * runs the panel, and scrolling to an end of the list queries a neighbouring page, which AddItems
 * puts in the view. m_listAlarmInfo holds the current records with their check marks, from which a
 * batch is collected unless "All" is checked. Single and batch handling meet in
 * TakeStoredHandling, which stores first and then fills the page again. SetDate has to come before
 * exec, which fills nothing itself.
 */
#include "AlarmCenter/QAlarmEventShowView/AlarmListDetailDlg.h"

#include <QEvent>
#include <QFont>
#include <QMutexLocker>
#include <QPainter>

#include "AlarmCenter/AlarmHostServices.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "AlarmCenter/QAlarmEventShowView/AlarmItemDrawing.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/HandleAlarmEventDlg.h"
#include "Bellwork/CFloatDialog.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWaitDialog.h"
#include "ui_AlarmListDetailDlg.h"

namespace Alertdeck {

namespace {

constexpr int kPageSize = 18;
constexpr int kLastTenAt = 9;
// A row limit, not a time: the batch over the whole day asks for this many rows from offset 0,
// where a page asks for 18.
constexpr int kWholeDay = 200000;
constexpr int kItemWidth = 580;
constexpr int kItemHeight = 120;
// Left edge of the handle button. It also bounds the type band and the detail, which end at 530 -
// 10 = 520.
constexpr int kHandleButtonX = 530;
// Between an item's texts and its right edge or its handle button.
constexpr int kTextMargin = 10;

void Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

KBGUI::KBWaitDialogWatcher* Watcher() { return KBGUI::KBSingleton<KBGUI::KBWaitDialogWatcher>::Instance(); }

// An item's picture, loaded from the event's picture path.
CustomItemPic EventPicture(const AlarmEventHandleInfo& info) {
    // 114 x 84 leaves 3 pixels on each side of the 120 x 90 picture area. The placeholder's path
    // is relative, so it is found from the working directory; a missing file gives a null pixmap.
    CustomItemPic picture;
    picture.path = info.event.picturePath;
    picture.width = 114;
    picture.height = 84;
    picture.loaded = false;
    picture.pixmap = QPixmap(QStringLiteral("./Skin/theme1/ACS/photo_peopleset.png"));
    return picture;
}

}  // namespace

AlarmListDetailDlg::AlarmListDetailDlg(QWidget* parent) : QWidget(parent), ui(new Ui::AlarmListDetailDlg) {
    // The list itself is never shown: the panel is what the user sees.
    hide();
    m_pFloatDlg = new Bellkit::CFloatDialog(parent);
    // The controls become children of the panel's central widget, not of this widget, so they are
    // shown although this widget is hidden.
    ui->setupUi(m_pFloatDlg->GetCentralWidget());
    setObjectName(QStringLiteral("AlarmListDetailDlg"));
    m_pFloatDlg->SetFixWidth(620);
    // A style sheet set on this widget does not reach the controls, which are not its children; it
    // is passed on to the panel.
    if (ApplyAlarmStyleSheet(this)) m_pFloatDlg->SetCentralWidgetStyle(styleSheet());
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalAnimationFinished, this,
            &AlarmListDetailDlg::OnAnimationFinished);
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalBtnCloseClicked, this,
            &AlarmListDetailDlg::OnBtnCancelClicked);
    // Lets eventFilter see the parent being hidden, which closes the panel.
    if (parent != nullptr) parent->installEventFilter(this);

    const AlarmItemColours colours = ItemColoursForSkin();
    m_clrItemBg = colours.itemBg;
    m_clrHoverFrame = colours.hoverFrame;
    m_clrPicBg = colours.picBg;
    m_clrText = colours.text;
    m_clrDetailText = colours.detailText;
    m_clrTypeText = colours.typeText;
    m_clrTypeBg = colours.typeBg;
    SetUpItemView(ui->wgtAlarmList);

    m_pDataManage = new QAlarmEventDataManage;
    m_pAlarmCommon = new QAlarmCommon(this);
    m_strUserName = GetLoginUserName();

    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmList;
    view->SetLimitNum(1);
    view->InitLayout(0, kItemWidth, kItemHeight);
    view->SetMaxItemNum(kPageSize);

    connect(ui->btnCancel, &QPushButton::clicked, this, &AlarmListDetailDlg::OnBtnCancelClicked);
    connect(ui->btnHandle, &QPushButton::clicked, this, &AlarmListDetailDlg::OnBtnHandleClick);
    // clicked comes from the user alone, stateChanged also from setCheckState in the code.
    // OnCheckAll therefore leaves a partial state set by OnItemCheckStateChanged as it is, while
    // OnChkAllStateChanged hears both.
    connect(ui->chkAll, &QCheckBox::clicked, this, &AlarmListDetailDlg::OnCheckAll);
    connect(ui->chkAll, &QCheckBox::stateChanged, this, &AlarmListDetailDlg::OnChkAllStateChanged);
    connect(view, &Groundwork::CustomItemViewWidget::SignalDrawDataItem, this,
            &AlarmListDetailDlg::OnDrawDataItem);
    connect(view, &Groundwork::CustomItemViewWidget::SignalBtnClick, this, &AlarmListDetailDlg::OnBtnClick);
    connect(view, &Groundwork::CustomItemViewWidget::SignalDoubleClick, this,
            &AlarmListDetailDlg::OnDoubleClick);
    connect(view, &Groundwork::CustomItemViewWidget::SignalVScrollBarValueChanged, this,
            &AlarmListDetailDlg::OnScrollValueChanged);
}

AlarmListDetailDlg::~AlarmListDetailDlg() {
    // Takes the controls with it, as they are children of its central widget; ui is the struct of
    // pointers to them and is deleted separately.
    delete m_pFloatDlg;
    delete m_pDataManage;
    delete ui;
}

int AlarmListDetailDlg::exec() {
    if (m_pFloatDlg == nullptr) return -1;
    // -1 means open with no result yet: when the opening animation ends, OnAnimationFinished
    // neither accepts nor rejects. Closing sets 0 first, and the end of that animation then makes
    // exec return.
    m_iShowState = -1;
    m_pFloatDlg->AnimaShow(true);
    return m_pFloatDlg->exec();
}

void AlarmListDetailDlg::SetDate(int alarmType, const QList<AlarmEventHandleInfo>& events, int total) {
    m_iCursor = 0;
    m_iPageIndex = 0;
    m_iUnHandleNum = 0;
    m_listAlarmInfo.clear();
    // Done while the list is empty and before AddItems: the state change clears the marks of
    // listed records, and AddItems would check the new events if "All" were still checked.
    ui->chkAll->setCheckState(Qt::Unchecked);
    m_listAlarmInfo = events;
    m_iUnHandleNum = total;
    m_iAlarmType = alarmType;
    AddItems(m_iCursor, kPageSize);
}

// ---- queries and pages ------------------------------------------------------------

void AlarmListDetailDlg::GetAllDevice(AlarmQueryCondition& stuCond) const {
    // The qualified name calls the namespace's function; without it the member would call itself.
    Alertdeck::GetAllDevice(stuCond);
}

// Queries the total and the rows of page m_iPageIndex, 16 being the state of an unhandled event.
// Page index 2 starts at row 2 * 18 = 36. The caller sets m_iPageIndex beforehand.
void AlarmListDetailDlg::QueryUnHandleAlarmDate(QList<AlarmEventHandleInfo_t>& listAlarmInfo) {
    const AlarmQueryCondition cond = TodayCondition();
    m_pDataManage->QueryAlarmDateNum(cond, 16, m_iUnHandleNum, m_iAlarmType);
    m_pDataManage->QueryAlarmCurDayDate(cond, 16, listAlarmInfo, m_iPageIndex * kPageSize, kPageSize,
                                        m_iAlarmType);
}

void AlarmListDetailDlg::QueryUnHandleLastTenAlarm(QList<AlarmEventHandleInfo_t>& listAlarmInfo) {
    m_pDataManage->QueryLastTenAlarmData(TodayCondition(), 16, listAlarmInfo, m_iAlarmType);
}

QList<AlarmEventHandleInfo> AlarmListDetailDlg::QueryPage() {
    QList<AlarmEventHandleInfo> page;
    QueryUnHandleAlarmDate(page);
    // With 40 events, page index 2 holds rows 36 to 39; these 4 are dropped for the last ten, so
    // the page overlaps the one before. With 46 events it has 10 rows and is kept. An empty page
    // is replaced too.
    if (page.size() <= kLastTenAt) {
        page.clear();
        QueryUnHandleLastTenAlarm(page);
    }
    return page;
}

void AlarmListDetailDlg::QueryAlarmInfo() { m_listAlarmInfo = QueryPage(); }

void AlarmListDetailDlg::ShowTitle() {
    m_pFloatDlg->SetTitle(tr("Unhandled event") + QStringLiteral(" (%1)").arg(m_iUnHandleNum));
}

void AlarmListDetailDlg::GetOperatBtnInfo(QVector<CustomItemBtn>& buttons,
                                          const AlarmEventHandleInfo& info) const {
    buttons = EventItemButtons(true, info.checked);
}

void AlarmListDetailDlg::AddItems(int cursor, int count) {
    // Keeps OnScrollValueChanged from turning the page while the view is laid out and filled,
    // which can move the scroll bar.
    m_bBusy = true;
    ShowTitle();
    const bool allChecked = ui->chkAll->checkState() == Qt::Checked;
    QList<AlarmEventHandleInfo> taken;
    // Takes up to count records from cursor on. m_iCursor moves only when records are left over:
    // with 20 records, cursor 0 and count 18 it becomes 18; with 18 records it stays 0.
    for (int i = cursor; i < m_listAlarmInfo.size(); ++i) {
        if (taken.size() == count) {
            m_iCursor = i;
            break;
        }
        // A reference, so that the mark set under "All" stays in m_listAlarmInfo, where
        // BtnHandleAlarmInfo looks for it, and is also in the copy given to the view.
        AlarmEventHandleInfo& entry = m_listAlarmInfo[i];
        if (allChecked) entry.checked = true;
        // The record keeps its object text as stored: it goes back to the
        // store with the handling. The drawing converts a copy.
        taken << entry;
    }
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmList;
    if (taken.isEmpty()) view->ResetScence();
    view->ReLayout();
    view->update();
    const QString defaultPicture = AlarmSkinFile(QStringLiteral("default_ivsPic.png"));
    for (int i = taken.size() - 1; i >= 0; --i) {
        const AlarmEventHandleInfo& info = taken.at(i);
        QVector<CustomItemBtn> buttons;
        GetOperatBtnInfo(buttons, info);
        view->AddVariantItem(QVariant::fromValue(info), {EventPicture(info)}, buttons, defaultPicture);
    }
    m_bBusy = false;
}

void AlarmListDetailDlg::OnScrollValueChanged(int iMininum, int iMaxinum, int iValue) {
    // Only the two ends of the bar turn a page. Where minimum and maximum are equal, the value
    // counts as the bottom.
    if (m_bBusy || (iValue != iMininum && iValue != iMaxinum)) return;
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmList;
    if (iValue == iMaxinum) {
        ++m_iPageIndex;
        QList<AlarmEventHandleInfo> page;
        // QueryPage would not do here: it replaces an empty page by the last ten, and the empty
        // page is what shows that there is no next one, so that the index is taken back.
        QueryUnHandleAlarmDate(page);
        if (page.isEmpty()) {
            --m_iPageIndex;
            return;
        }
        if (page.size() <= kLastTenAt) {
            page.clear();
            QueryUnHandleLastTenAlarm(page);
        }
        m_listAlarmInfo = page;
        // Leaves the bottom before the new page is filled. m_bBusy is not set yet, so this change
        // can come back to this slot; it is ignored there as long as 5 is neither end of the bar.
        view->SetVScrollBarValue(5);
        AddItems(m_iCursor, kPageSize);
        return;
    }
    const int oldCursor = m_iCursor;
    // One page back, not below 0: a cursor of 30 becomes 12, one of 10 becomes 0. On the first
    // page nothing is queried.
    m_iCursor = oldCursor < kPageSize ? 0 : oldCursor - kPageSize;
    if (m_iPageIndex == 0) return;
    --m_iPageIndex;
    QueryAlarmInfo();
    AddItems(m_iCursor, kPageSize);
    // Going back, the reader arrives near the bottom of the earlier page; 10 short of the maximum,
    // so that the move does not turn the page forward again.
    if (oldCursor > kPageSize) view->SetVScrollBarValue(iMaxinum - 10);
    if (m_iPageIndex > 0) view->SetVScrollBarValue(iMaxinum - 10);
}

// ---- drawing ------------------------------------------------------------------------

void AlarmListDetailDlg::OnDrawDataItem(QPainter* painter, QGraphicsItem* pGraphicsItem) {
    if (pGraphicsItem == nullptr) return;
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmList;
    const AlarmEventHandleInfo info = view->GetVariantItem(pGraphicsItem).value<AlarmEventHandleInfo>();
    // While bit 0 of the load status is clear, a draw asks for the picture; an event without a
    // picture path never does.
    if ((view->GetPictureLoadStatus(pGraphicsItem) & 1) == 0 && !info.event.picturePath.isEmpty())
        view->LoadPicPath(pGraphicsItem, {EventPicture(info)},
                          AlarmSkinFile(QStringLiteral("default_ivsPic.png")));
    const QList<QPixmap> pictures = view->GetPicPixmap(pGraphicsItem);
    const bool hover = view->GetMouseHover(pGraphicsItem);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);

    view->SetBtnShow(pGraphicsItem, 0, true);
    const QList<Groundwork::CustomItemBtnItem*> buttons = view->GetOperateBtnItem(pGraphicsItem);
    // The texts and the picture start at x0, so the select box is placed before anything is
    // painted.
    const int x0 = PlaceSelectBox(view, pGraphicsItem, buttons, info.dealState == 16);

    // Filled by position: the order has to match the members of AlarmItemColours.
    const AlarmItemColours colours{m_clrItemBg,     m_clrHoverFrame, m_clrPicBg, m_clrText,
                                   m_clrDetailText, m_clrTypeText,   m_clrTypeBg};
    const QRect itemRect(0, 0, kItemWidth, kItemHeight);
    // The background goes first, as it would cover whatever was painted before it. The font is set
    // before the texts because they take the painter's font.
    DrawItemPicture(painter, itemRect, x0, pictures, colours);
    painter->setFont(font);
    AlarmItemTextPlaces places;
    places.x0 = x0;
    // 580 - 1 - 10 = 569 for the source line, which passes above the handle button; the type and
    // the detail stop at 520, left of it.
    places.lineRight = kItemWidth - 1 - kTextMargin;
    places.right = kHandleButtonX - kTextMargin;
    places.detailLabel = tr("Event Detail:");
    DrawItemTexts(painter, view, pGraphicsItem, *m_pAlarmCommon, info, colours, places);

    for (Groundwork::CustomItemBtnItem* button : buttons) {
        // Button 1 is the handle button. It is placed only for an event in state 16; its picture
        // is set when it first becomes visible or when its data changed.
        if (button->Info().id != 1 || !button->Info().shown || info.dealState != 16) continue;
        button->setPos(kHandleButtonX, 48);
        if (!button->isVisible()) button->SetPicture(button->Info().pictureIndex);
        button->setVisible(true);
        if (!button->Info().changed) continue;
        button->SetPicture(button->Info().pictureIndex);
        button->setToolTip(tr("Handle"));
        view->SetBtnIsChecked(pGraphicsItem, 1, false);
    }

    // Painted last, so that the frame lies over the background and the picture.
    if (!hover) return;
    painter->setPen(m_clrHoverFrame);
    painter->drawRect(itemRect);
}

// ---- selection ----------------------------------------------------------------------

QList<QGraphicsItem*> AlarmListDetailDlg::NotHandledItems() const {
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmList;
    QList<QGraphicsItem*> items;
    for (QGraphicsItem* item : view->GetGraphicsItems())
        if (view->GetVariantItem(item).value<AlarmEventHandleInfo>().dealState != 2) items << item;
    return items;
}

void AlarmListDetailDlg::OnBtnClick(int iBtnIndex, const QVariant& varDate) {
    const AlarmEventHandleInfo info = varDate.value<AlarmEventHandleInfo>();
    if (iBtnIndex == 1)
        HandleAlarmEventClicked(info);
    else if (iBtnIndex == 0)
        OnItemCheckStateChanged(info);
}

void AlarmListDetailDlg::OnDoubleClick(const QVariant& varDate) {
    HandleAlarmEventClicked(varDate.value<AlarmEventHandleInfo>());
}

void AlarmListDetailDlg::OnItemCheckStateChanged(const AlarmEventHandleInfo_t& info) {
    if (info.dealState == 2) return;
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmList;
    const int selected = view->GetAllSelectItems().size();
    // Sets "All" from the boxes in the view: with 18 open events, 18 selected give checked, 5
    // partial and 0 unchecked. Checked and unchecked run OnChkAllStateChanged, which marks or
    // clears the whole list; partial changes no marks.
    if (NotHandledItems().size() == selected)
        ui->chkAll->setCheckState(Qt::Checked);
    else
        ui->chkAll->setCheckState(selected > 0 ? Qt::PartiallyChecked : Qt::Unchecked);
    // Copies the box's state to the records with the same event id, since a batch is collected
    // from the records and not from the view.
    for (QGraphicsItem* item : view->GetGraphicsItems()) {
        if (view->GetVariantItem(item).value<AlarmEventHandleInfo>().event.eventId != info.event.eventId)
            continue;
        const bool checked = view->GetItemIsSelected(item);
        for (AlarmEventHandleInfo& entry : m_listAlarmInfo)
            if (entry.event.eventId == info.event.eventId) entry.checked = checked;
        return;
    }
}

void AlarmListDetailDlg::OnCheckAll() {
    // Once a partial state was set, Qt's check box steps through three states, so a click on an
    // empty box lands on partial. It is carried on to checked, which then selects everything.
    if (ui->chkAll->checkState() == Qt::PartiallyChecked) ui->chkAll->setCheckState(Qt::Checked);
}

void AlarmListDetailDlg::OnChkAllStateChanged(int iState) {
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmList;
    if (iState == Qt::Unchecked) {
        for (QGraphicsItem* item : view->GetGraphicsItems()) view->SetBtnChecked(item, 0, false);
        for (AlarmEventHandleInfo& entry : m_listAlarmInfo) entry.checked = false;
    } else if (iState == Qt::Checked) {
        for (QGraphicsItem* item : NotHandledItems()) view->SetBtnChecked(item, 0, true);
        for (AlarmEventHandleInfo& entry : m_listAlarmInfo) entry.checked = true;
    }
}

// ---- handling -----------------------------------------------------------------------

void AlarmListDetailDlg::HandleAlarmEventClicked(const AlarmEventHandleInfo& info) {
    // The slots run while exec is open: the result goes to OnHandleFinish, and updates from
    // outside reach the dialog through SignalUpdateAlarmInfo. Both connections end with the
    // dialog.
    auto* dialog = new HandleAlarmEventDlg(this);
    dialog->InitUpdateRemarks(info, m_strUserName, 2);
    const QMetaObject::Connection result =
        connect(dialog, &HandleAlarmEventDlg::SignalHandleFinish, this, &AlarmListDetailDlg::OnHandleFinish);
    const QMetaObject::Connection update = connect(this, &AlarmListDetailDlg::SignalUpdateAlarmInfo, dialog,
                                                   &HandleAlarmEventDlg::OnUpdateAlarmInfo);
    dialog->exec();
    disconnect(result);
    disconnect(update);
    delete dialog;
}

void AlarmListDetailDlg::OnHandleFinish(const AlarmEventHandleInfo_t& tAlarmInfo, bool bHandled,
                                        bool bRemoveAlarm) {
    // A result that is not in state 2, or comes with bHandled set, touches neither the device, the
    // store nor the page.
    if (tAlarmInfo.dealState != 2 || bHandled) return;
    if (bRemoveAlarm) {
        // The result says "Manual remove": the alarm is ended on the device
        // as the real-time list does, or the result is not taken.
        const RemoveRefusal refusal =
            RemoveAlarmOnDevice(tAlarmInfo.event.typeInfo.sourceId, tAlarmInfo.event.typeInfo.alarmType);
        if (refusal != RemoveRefusal::None) {
            Notify(RemoveRefusalText(refusal));
            return;
        }
    }
    TakeStoredHandling({tAlarmInfo}, false);
}

bool AlarmListDetailDlg::StoreHandling(const QList<AlarmEventHandleInfo>& infos) {
    // Reset first, so that a result left from an earlier write cannot pass for this one.
    // BatchHandleFinish sets it on the pool thread.
    m_bStored = false;
    Watcher()->WaitFunction(this, &AlarmListDetailDlg::BatchHandleFinish, infos, nullptr, this);
    if (m_bStored) return true;
    Notify(tr("The handling could not be saved; the events stay unhandled."));
    return false;
}

void AlarmListDetailDlg::TakeStoredHandling(const QList<AlarmEventHandleInfo>& infos, bool batch) {
    if (!StoreHandling(infos)) return;
    emit SignalAlarmStatusChanged(infos);
    if (batch) m_iCursor = 0;
    // BatchHandleFinish has already removed the handled records. One handled out of 18 leaves 17,
    // and the page is queried again to fill up. After a batch with "All" checked there is no
    // query.
    if (!(batch && ui->chkAll->checkState() == Qt::Checked) && m_listAlarmInfo.size() <= kPageSize - 1)
        QueryAlarmInfo();
    AddItems(m_iCursor, kPageSize);
    // Comes last because the test above and AddItems read the box. The change to unchecked also
    // clears the marks of the records that remain.
    ui->chkAll->setCheckState(Qt::Unchecked);
}

void AlarmListDetailDlg::OnBtnHandleClick() {
    m_listBatchInfo.clear();
    auto* dialog = new BatchHandleAlarmEventDlg(this);
    // Read here because BtnHandleAlarmInfo runs on a pool thread, where widgets must not be
    // touched.
    m_bAllChecked = ui->chkAll->checkState() == Qt::Checked;
    Watcher()->WaitFunction(this, &AlarmListDetailDlg::BtnHandleAlarmInfo, nullptr, this);
    if (m_bAllChecked) ShowTitle();
    if (m_listBatchInfo.isEmpty()) {
        Notify(tr("Check at least one event to be processed!"));
    } else {
        dialog->InitUpdateRemarks(m_strUserName, m_listBatchInfo);
        connect(dialog, &BatchHandleAlarmEventDlg::SignalHandleFinish, this,
                &AlarmListDetailDlg::OnBatchHandleFinish);
        dialog->exec();
    }
    delete dialog;
}

void AlarmListDetailDlg::BtnHandleAlarmInfo() {
    // With 40 unhandled events and 18 listed, "All" takes all 40 from the store, those on other
    // pages included; otherwise the marked records of the current list are taken.
    if (m_bAllChecked) {
        m_pDataManage->QueryAlarmCurDayDate(TodayCondition(), 16, m_listBatchInfo, 0, kWholeDay,
                                            m_iAlarmType);
        return;
    }
    for (const AlarmEventHandleInfo& entry : m_listAlarmInfo)
        if (entry.checked) m_listBatchInfo << entry;
}

void AlarmListDetailDlg::OnBatchHandleFinish(const QList<AlarmEventHandleInfo_t>& infos) {
    if (infos.isEmpty()) return;
    TakeStoredHandling(infos, true);
}

void AlarmListDetailDlg::BatchHandleFinish(const QList<AlarmEventHandleInfo_t>& infos) {
    // The page and the total change only once the store holds the handling:
    // after a refused write the events are still unhandled.
    m_bStored = m_pDataManage->BatchHandleAlarmInfoFinished(infos);
    if (!m_bStored) return;
    for (const AlarmEventHandleInfo& r : infos) {
        if (r.dealState != 2) continue;
        for (auto it = m_listAlarmInfo.begin(); it != m_listAlarmInfo.end(); ++it) {
            if (it->event.eventId != r.event.eventId) continue;
            // erase invalidates the iterator, so the search stops there.
            m_listAlarmInfo.erase(it);
            break;
        }
        // Counts events that are not listed too: a batch of 40 with 18 listed removes 18 records
        // and lowers the total by 40. The total is kept from going below 0.
        --m_iUnHandleNum;
    }
    if (m_iUnHandleNum < 0) m_iUnHandleNum = 0;
}

void AlarmListDetailDlg::OnUpdateAlarmInfo(const AlarmEventHandleInfo_t& info, QString user) {
    // Passes the update on to a handling dialog that is open; HandleAlarmEventClicked makes the
    // connection.
    emit SignalUpdateAlarmInfo(info, user);
}

// ---- closing -----------------------------------------------------------------------

void AlarmListDetailDlg::OnBtnCancelClicked() {
    // Set before the animation starts, since OnAnimationFinished reads it to reject the panel and
    // so end exec.
    m_iShowState = 0;
    m_pFloatDlg->AnimaShow(false);
}

void AlarmListDetailDlg::OnAnimationFinished() {
    if (m_iShowState == 1)
        m_pFloatDlg->accept();
    else if (m_iShowState == 0)
        m_pFloatDlg->reject();
}

bool AlarmListDetailDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only the host page's hiding matters here; every event goes on to the
    // parent, which must still paint, resize and take the mouse.
    if (event->type() == QEvent::Hide || event->type() == QEvent::HideToParent) {
        // A panel that is open but no longer visible is shown directly first, then closed the way
        // Cancel does it. Before the first exec the state is 0, and this step is left out.
        if (m_iShowState == -1 && !m_pFloatDlg->isVisible()) m_pFloatDlg->DirectShow();
        m_iShowState = 0;
        m_pFloatDlg->AnimaShow(false);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace Alertdeck
