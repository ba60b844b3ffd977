/*
 * Runs one extraction at a time for the device given to RefreshWindow and shows the result page by
 * page. OnBtnExtractClicked checks the range and starts the worker; the worker's signals move the
 * progress bar, and its finish signal leads through OnRefreshProgressBarDone to OnShowDrawRecode,
 * which copies the records of the range into m_vecRecord. The paging slots then draw from that
 * copy, with m_nRecordCount as its size. InitPtrInterfaceManager has to come before the first
 * extraction, since without a worker Extract, Cancel and Apply have nothing to drive. Cancel and
 * Apply both end in ClosePanel, which drops the copy.
 */
#include "DeviceConfig/CDevCfgExtractAttendceEx.h"

#include <QEvent>

#include "Bellwork/CFloatDialog.h"
#include "CInterfaceSetManager.h"
#include "DeviceConfig/DevCfgAttendance.h"
#include "Groundwork/CInterfaceSetManager.h"
#include "Groundwork/ExtractAttRecord.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBStandardItemModel.h"
#include "KBGui/KBWidgets.h"
#include "ui_CDevCfgExtractAttendceEx.h"

namespace Rigwright {

// The worker reads the plug-in's registry as its own.
static_assert(sizeof(CInterfaceSetManager) == sizeof(Groundwork::CInterfaceSetManager),
              "the registries must share their layout");

namespace {

constexpr int kPanelWidth = 600;
// The full value of the progress bar: an extraction starts it at 0 and the finish handler sets it
// to this.
constexpr int kProgressSteps = 20;
constexpr int kButtonOk = 0x4000;
const char kContext[] = "CDevCfgExtractAttendceEx";
// The worker takes its range as text to the whole second, so milliseconds in the edits do not
// reach it.
const char kWorkerTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

}  // namespace

// The panel is built before InitDialog runs, because the form is set up on the panel's central
// widget. Its callback only captures this and leads to the same slot as the Cancel button.
CDevCfgExtractAttendceEx::CDevCfgExtractAttendceEx(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::CDevCfgExtractAttendceEx),
      m_panel(this, kPanelWidth, tr("Manual Draw"), [this] { OnBtnCancelClicked(); }),
      m_pProgressBar(nullptr),
      m_iDevID(0),
      m_pRecordModel(nullptr),
      m_pProxyModel(nullptr),
      m_pExtractAttRecord(nullptr),
      m_nStartTime(0),
      m_nEndTime(0),
      m_nRecordCount(0) {
    hide();
    setObjectName(QStringLiteral("CDevCfgExtractAttendceEx"));
    InitDialog();
    connect(ui->btnExtract, &QPushButton::clicked, this, &CDevCfgExtractAttendceEx::OnBtnExtractClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CDevCfgExtractAttendceEx::OnBtnCancelClicked);
    connect(ui->btnApply, &QPushButton::clicked, this, &CDevCfgExtractAttendceEx::OnBtnApplyClicked);
    connect(this, &CDevCfgExtractAttendceEx::sgnShowDrawRecode, this,
            &CDevCfgExtractAttendceEx::OnShowDrawRecode);
    m_vecRecord.clear();
    // The page count is set before the paging signals are connected, so setting it here cannot
    // call the paging slots.
    DisplayPageCount();
    connect(ui->personAttendacePage, &Groundwork::QPageComponent::SignalOnPerPage, this,
            &CDevCfgExtractAttendceEx::OnPerPage);
    connect(ui->personAttendacePage, &Groundwork::QPageComponent::SignalOnPage, this,
            &CDevCfgExtractAttendceEx::OnPage);
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
}

// The worker is stopped before it is deleted. The bar and the models go by hand; deleting a
// QObject also takes it off its parent's list, so a parent does not delete it again.
CDevCfgExtractAttendceEx::~CDevCfgExtractAttendceEx() {
    if (m_pExtractAttRecord != nullptr) {
        m_pExtractAttRecord->StopExtractRecord();
        delete m_pExtractAttRecord;
    }
    delete m_pProgressBar;
    delete m_pRecordModel;
    delete m_pProxyModel;
    delete ui;
}

void CDevCfgExtractAttendceEx::InitDialog() {
    // Everything below reaches the widgets through ui, so the form has to be set up first.
    ui->setupUi(m_panel.Dialog()->GetCentralWidget());
    m_strExtractText = tr("Extract");
    ui->btnExtract->setText(m_strExtractText);
    InitTime();
    InitTable();
    m_pProgressBar = Attendance::NewProgressBar(this, ui->hLayoutProgress);
    ui->labPoint->hide();
    ui->personAttendacePage->SetGoToEmpty();
    ui->btnApply->setEnabled(false);
}

void CDevCfgExtractAttendceEx::InitTime() {
    Attendance::InitRange(ui->m_StartTime, ui->m_EndTime);
    const QString style = Attendance::EditStyle();
    ui->m_StartTime->setStyleSheet(style);
    ui->m_EndTime->setStyleSheet(style);
}

void CDevCfgExtractAttendceEx::InitTable() {
    Attendance::InitTable(kContext, this, m_pRecordModel, m_pProxyModel, ui->m_AttendanceRecord);
    GetOriginalMethodName();
}

void CDevCfgExtractAttendceEx::GetOriginalMethodName() { Attendance::FillMethodMap(m_mapMethod); }

QString CDevCfgExtractAttendceEx::ConvertAttendanceMethodToString(int method) {
    return Attendance::MethodName(kContext, m_mapMethod, method);
}

void CDevCfgExtractAttendceEx::InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager) {
    // A second worker would leak the first and connect the slots to both.
    if (m_pExtractAttRecord != nullptr) {
        return;
    }
    m_pExtractAttRecord = new Groundwork::ExtractAttRecord();
    // The two registry classes are unrelated types to the compiler. The static_assert compares
    // only their sizes, so a change to the members or their order has to be made in both.
    m_pExtractAttRecord->InitPtrInterfaceManager(
        reinterpret_cast<Groundwork::CInterfaceSetManager*>(pInterfaceSetManager));
    m_pExtractAttRecord->SetManualInsertEnable(true);
    connect(m_pExtractAttRecord, &Groundwork::ExtractAttRecord::sgnRefreshProgressBar, this,
            &CDevCfgExtractAttendceEx::OnRefreshProgressBar);
    connect(m_pExtractAttRecord, &Groundwork::ExtractAttRecord::sgnExtractTextNotify, this,
            &CDevCfgExtractAttendceEx::OnExtractNotify);
    connect(m_pExtractAttRecord, &Groundwork::ExtractAttRecord::sgnExtractFinish, this,
            &CDevCfgExtractAttendceEx::OnRefreshProgressBarDone);
}

void CDevCfgExtractAttendceEx::RefreshWindow(int64_t iDevID) {
    m_iDevID = iDevID;
    // Emitted before Run, which returns only after the panel has closed; the matching true comes
    // from ClosePanel or eventFilter.
    emit sgnEnableParentWgt(false);
    m_panel.Run();
}

void CDevCfgExtractAttendceEx::OnBtnExtractClicked() {
    const QDateTime start = ui->m_StartTime->dateTime();
    const QDateTime end = ui->m_EndTime->dateTime();
    m_nStartTime = start.toMSecsSinceEpoch();
    m_nEndTime = end.toMSecsSinceEpoch();
    // Compared in whole seconds, as the worker sees them: 10:00:00.200 to 10:00:00.900 counts as
    // equal and is refused.
    if (end.toSecsSinceEpoch() <= start.toSecsSinceEpoch()) {
        KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), tr("Begin time can't exceed end time!"),
                                             kButtonOk);
        return;
    }
    m_pProgressBar->setRange(0, kProgressSteps);
    m_pProgressBar->setValue(0);
    ui->labPoint->setText(tr("Device %1 extracting").arg(Attendance::DeviceName(m_iDevID)));
    QString startText = start.toString(QLatin1String(kWorkerTimeFormat));
    QString endText = end.toString(QLatin1String(kWorkerTimeFormat));
    if (m_pExtractAttRecord == nullptr) {
        return;
    }
    m_pExtractAttRecord->SetIsExtractPic(ui->downPicCbx->isChecked());
    // Any answer but 0 means nothing was started, so the controls stay usable and no progress is
    // shown.
    if (m_pExtractAttRecord->StartExtractRecordByDevID(startText, endText, m_iDevID) != 0) {
        return;
    }
    m_pProgressBar->show();
    ui->labPoint->show();
    // Locked until OnRefreshProgressBarDone, which keeps a second start out and the edits in line
    // with the range stored for filtering.
    ui->btnExtract->setEnabled(false);
    ui->m_StartTime->setEnabled(false);
    ui->m_EndTime->setEnabled(false);
    ui->lblInfo->hide();
}

void CDevCfgExtractAttendceEx::OnRefreshProgressBar(int value) {
    Attendance::ShowProgress(m_pProgressBar, ui->m_StartTime, ui->m_EndTime);
    m_pProgressBar->setValue(value);
}

void CDevCfgExtractAttendceEx::OnRefreshProgressBarDone() {
    Attendance::ShowProgress(m_pProgressBar, ui->m_StartTime, ui->m_EndTime);
    m_pProgressBar->setValue(kProgressSteps);
    m_pProgressBar->hide();
    ui->labPoint->hide();
    ui->btnExtract->setEnabled(true);
    ui->m_StartTime->setEnabled(true);
    ui->m_EndTime->setEnabled(true);
    emit sgnShowDrawRecode();
}

// An extraction that brought no record of the range empties the table and
// leaves nothing to apply: Apply stores only what the operator was shown.
void CDevCfgExtractAttendceEx::OnShowDrawRecode() {
    // Fetched before the lock is taken, so the lock does not cover the worker's copying.
    std::vector<KWDXLogic::tagAccessAttendanceData> fetched;
    if (m_pExtractAttRecord != nullptr) {
        m_pExtractAttRecord->GetExtractDataVec(fetched);
    }
    kbl::DMutexGuard guard(m_recordLock);
    m_vecRecord.clear();
    m_nRecordCount = 0;
    for (const KWDXLogic::tagAccessAttendanceData& record : fetched) {
        // Both ends belong to the range, in milliseconds: with a range of 1000 to 2000, a record
        // at 2000 stays and one at 2001 is dropped.
        if (m_nStartTime <= record.nAttendanceTime && record.nAttendanceTime <= m_nEndTime) {
            m_vecRecord.push_back(record);
            // Has to equal the size of m_vecRecord, because DisplayRecordByPageCount checks its
            // index against this count alone.
            ++m_nRecordCount;
        }
    }
    DisplayPageCount();
    DisplayRecordByPageCount();
    ui->btnApply->setEnabled(m_nRecordCount > 0);
}

void CDevCfgExtractAttendceEx::DisplayPageCount() {
    const int perPage = ui->personAttendacePage->GetNumPerPage();
    int pages = 0;
    if (perPage > 0) {
        // Rounds up: 45 records at 20 per page give 2 + 1 = 3 pages, 40 give 2, and none give 0.
        // The test above keeps a page size of 0 out of the division.
        pages = m_nRecordCount / perPage + (m_nRecordCount % perPage != 0 ? 1 : 0);
    }
    ui->personAttendacePage->SetTotalPage(pages);
}

void CDevCfgExtractAttendceEx::DisplayRecordByPageCount() {
    const int page = ui->personAttendacePage->GetCurPage();
    const int perPage = ui->personAttendacePage->GetNumPerPage();
    // The old rows go before the checks below, so a page outside the records leaves an empty
    // table.
    m_pRecordModel->removeRows(0, m_pRecordModel->rowCount());
    kbl::DMutexGuard guard(m_recordLock);
    // Pages count from 1: page 3 at 20 per page starts at record 40, and with 45 records the loop
    // fills rows 0 to 4. Page 0 gives a negative start and is turned away.
    const int first = perPage * (page - 1);
    if (first < 0 || first >= m_nRecordCount || perPage < 1) {
        return;
    }
    for (int row = 0; row < perPage && first + row < m_nRecordCount; ++row) {
        const KWDXLogic::tagAccessAttendanceData& record = m_vecRecord[static_cast<size_t>(first + row)];
        Attendance::InsertRow(m_pRecordModel, row, record,
                              ConvertAttendanceMethodToString(record.nAttendanceMethod));
    }
}

void CDevCfgExtractAttendceEx::OnPerPage(int) {
    // A new page size changes the number of pages, so the total is set before the rows are drawn;
    // OnPage needs only the rows.
    DisplayPageCount();
    DisplayRecordByPageCount();
}

void CDevCfgExtractAttendceEx::OnPage(int) { DisplayRecordByPageCount(); }

void CDevCfgExtractAttendceEx::OnExtractNotify(QString text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

void CDevCfgExtractAttendceEx::OnBtnCancelClicked() {
    if (m_pExtractAttRecord != nullptr) {
        // Stopping does not unlock the extract controls; the worker's finish signal does.
        m_pExtractAttRecord->StopExtractRecord();
    }
    ClosePanel();
}

void CDevCfgExtractAttendceEx::OnBtnApplyClicked() {
    if (m_pExtractAttRecord != nullptr) {
        // No records are passed: the worker stores from what it holds itself, and m_vecRecord
        // serves only the display.
        m_pExtractAttRecord->ExtractDataInsertDB();
    }
    ClosePanel();
}

// The records go with the panel; the progress and the extract controls stay
// until the worker reports its end.
void CDevCfgExtractAttendceEx::ClosePanel() {
    m_panel.Close();
    emit sgnEnableParentWgt(true);
    ui->btnApply->setEnabled(false);
    m_pRecordModel->removeRows(0, m_pRecordModel->rowCount());
    m_vecRecord.clear();
    // Reset together with the vector, so that DisplayPageCount sets 0 pages and a later paging
    // signal draws nothing.
    m_nRecordCount = 0;
    DisplayPageCount();
}

// The worker and the records stay.
bool CDevCfgExtractAttendceEx::eventFilter(QObject* watched, QEvent* event) {
    if (Attendance::Panel::HidesParent(this, watched, event)) {
        m_panel.Close();
        emit sgnEnableParentWgt(true);
    }
    // The event is only observed; false lets the parent handle its own hiding.
    return false;
}

}  // namespace Rigwright
