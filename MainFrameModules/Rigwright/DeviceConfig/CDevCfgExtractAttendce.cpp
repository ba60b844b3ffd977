/*
 * Pulls a device's card records for a chosen time range, turns those that match a person into
 * attendance data, lists them and, on Apply, saves them and passes them to the external data
 * control. Extract leads through the attendance point check and DrawRecord to a timer, whose end
 * starts the query in OnStartQuery. Batches come back as observer events, are copied in
 * NotifyEvent and handled in OnCardRecEvent. m_vecRecord gathers the accepted records, and
 * m_iDevID decides whose events count. InitPtrInterfaceManager has to run before an extraction, as
 * it sets the managers and registers the observer.
 */
#include "DeviceConfig/CDevCfgExtractAttendce.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>

#include <cinttypes>
#include <ctime>

#include "Bellwork/CFloatDialog.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/DevCfgAttendance.h"
#include "DeviceConfig/DevCfgWaits.h"
#include "Groundwork/QCommon.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBStandardItemModel.h"
#include "KBGui/KBWidgets.h"
#include "KWDXModel/ACSTreeModelExpand.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "Keystone/DevLogin.h"
#include "Tallyhall/ExternalDataCtrl.h"
#include "kbl/DPrintLog.h"
#include "ui_CDevCfgExtractAttendce.h"

namespace Rigwright {

namespace {

constexpr int kPanelWidth = 510;
constexpr int kProgressSteps = 20;
constexpr int kButtonOk = 0x4000;
constexpr int kStartPauseMs = 1000;
constexpr int kAccessModeLogin = 19;
const char kContext[] = "CDevCfgExtractAttendce";
const char kLogTime[] = "yyyy-MM-dd hh:mm:ss";

KBGUI::KBMessageNotify* Notifier() { return KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(); }

// DrawRecord starts a query for these device types; for another type it prepares the page and
// returns.
bool StartsQuery(int deviceType) { return deviceType == 17 || deviceType == 13 || deviceType == 29; }

// A card number is an access credential: only its last two characters
// reach the log.
std::string MaskedCard(const QString& card) {
    // "1234567890" is logged as "********90". A number of one or two characters is masked whole,
    // since showing its last two would show all of it.
    const int shown = card.size() > 2 ? 2 : 0;
    return (QString(card.size() - shown, QLatin1Char('*')) + card.right(shown)).toStdString();
}

void LogCardRec(const char* what, const CDevCfgExtractAttendce::AttendanceCardRec_t& rec) {
    const QString time =
        QDateTime::fromMSecsSinceEpoch(rec.nAttendanceTime).toString(QLatin1String(kLogTime));
    kbl::DPrintLog::instance()->Log("DeviceConfig/DevCfgExtractAttendance", __LINE__, "OnDrawCardRec", "", 4,
                                    "%s DeviceID [%" PRId64
                                    "], ChannelID[%d], CardID[%s], UserID [%s], Time[%s]",
                                    what, rec.nDeviceId, rec.nChannel, MaskedCard(rec.strCardNo).c_str(),
                                    rec.strUserId.toUtf8().constData(), time.toUtf8().constData());
}

// Card numbers that name no card: not letters and digits only, all zero,
// or shorter than 8 characters.
QString UsableCard(const QString& card) {
    // The pattern also matches an empty text, hence the separate test. An empty result tells
    // TakeCardRec to go by the user ID instead: "1234567" is one character short and gives that.
    static const QRegularExpression kLettersAndDigits(QStringLiteral("^[a-zA-Z0-9]*$"));
    if (card.isEmpty() || !kLettersAndDigits.match(card).hasMatch() || card == QLatin1String("00000000") ||
        card.size() < 8) {
        return QString();
    }
    return card;
}

}  // namespace

CDevCfgExtractAttendce::CDevCfgExtractAttendce(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::CDevCfgExtractAttendce),
      m_panel(this, kPanelWidth, tr("Manual Draw"), [this] { OnBtnCancelClicked(); }),
      m_pProgressBar(nullptr),
      m_pAccessControl(nullptr),
      m_pExternalDataCtrl(nullptr),
      m_pDeviceManager(nullptr),
      m_pUserDataManager(nullptr),
      m_pACSTreeModel(nullptr),
      m_iDevID(0),
      m_nExtractedTotal(0),
      m_nStartTime(0),
      m_nEndTime(0),
      m_bFirstChipQkd(false),
      m_nQueryStarted(0),
      m_nExpectedTotal(0),
      m_nStepSize(0),
      m_nProgressStep(1),
      m_nReceived(0),
      m_pRecordModel(nullptr),
      m_pProxyModel(nullptr) {
    hide();
    setObjectName(QStringLiteral("CDevCfgExtractAttendce"));
    InitDialog();
    connect(ui->btnExtract, &QPushButton::clicked, this, &CDevCfgExtractAttendce::OnBtnExtractClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CDevCfgExtractAttendce::OnBtnCancelClicked);
    connect(ui->btnApply, &QPushButton::clicked, this, &CDevCfgExtractAttendce::OnBtnApplyClicked);
    // Queued connections copy their arguments by registered type name, so both types must be known
    // before the first queued emit. The normalized name drops the const and the reference of the
    // signature.
    qRegisterMetaType<int64_t>("int64_t");
    qRegisterMetaType<QVector<AttendanceCardRec_t>>(
        QMetaObject::normalizedType("const QVector<AttendanceCardRec_t>&").constData());
    connect(this, &CDevCfgExtractAttendce::sgnRefreshProgressBar, this,
            &CDevCfgExtractAttendce::OnRefreshProgressBar);
    connect(this, &CDevCfgExtractAttendce::sgnRefreshProgressBarDone, this,
            &CDevCfgExtractAttendce::OnRefreshProgressBarDone);
    connect(this, &CDevCfgExtractAttendce::SignalStopExtract, this, &CDevCfgExtractAttendce::OnStopExtract);
    connect(this, &CDevCfgExtractAttendce::SignalRefreshStatus, this,
            &CDevCfgExtractAttendce::OnRefreshStatus);
    connect(this, &CDevCfgExtractAttendce::sgnShowDrawRecode, this,
            &CDevCfgExtractAttendce::OnShowDrawRecode);
    connect(this, &CDevCfgExtractAttendce::SignalDrawCardRec, this, &CDevCfgExtractAttendce::OnDrawCardRec,
            Qt::QueuedConnection);
    // Queued although OnCardRecEvent emits it on the page's own thread: the stop then runs after
    // that handler has finished with its batch.
    connect(this, &CDevCfgExtractAttendce::SignalStopDrawCardRec, this,
            &CDevCfgExtractAttendce::OnStopDrawCardRec, Qt::QueuedConnection);
    // Carries batches from the observer call to the page's thread, where the widgets and
    // m_vecRecord may be touched.
    connect(this, &CDevCfgExtractAttendce::SignalCardRecEvent, this, &CDevCfgExtractAttendce::OnCardRecEvent,
            Qt::QueuedConnection);
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &CDevCfgExtractAttendce::OnStartQuery);
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    // Paired with UnInstance(this) in the destructor.
    m_pExternalDataCtrl = Tallyhall::ExternalDataCtrl::GetExternalInstance(this);
}

CDevCfgExtractAttendce::~CDevCfgExtractAttendce() {
    // The query is stopped and the observer removed before anything is deleted, because the access
    // control holds a pointer to this page.
    if (m_pAccessControl != nullptr) {
        m_pAccessControl->StopQueryCardRecord(m_iDevID);
        m_pAccessControl->RemoveObserver(this);
    }
    m_vecRecord.clear();
    Tallyhall::ExternalDataCtrl::UnInstance(this);
    delete m_pProgressBar;
    delete m_pRecordModel;
    delete m_pProxyModel;
    delete ui;
}

void CDevCfgExtractAttendce::InitDialog() {
    ui->setupUi(m_panel.Dialog()->GetCentralWidget());
    m_strExtractText = tr("Extract");
    ui->btnExtract->setText(m_strExtractText);
    InitTime();
    InitTable();
    m_pProgressBar = Attendance::NewProgressBar(this, ui->hLayoutProgress);
    ui->labPoint->hide();
    // Apply stays off until OnShowDrawRecode has put rows into the table.
    ui->btnApply->setEnabled(false);
}

void CDevCfgExtractAttendce::InitTime() { Attendance::InitRange(ui->m_StartTime, ui->m_EndTime); }

void CDevCfgExtractAttendce::InitTable() {
    // Both models are null until this call, and OnShowDrawRecode and ClosePanel use the record
    // model without a test, so the table has to be set up during construction.
    Attendance::InitTable(kContext, this, m_pRecordModel, m_pProxyModel, ui->m_AttendanceRecord);
    GetOriginalMethodName();
}

void CDevCfgExtractAttendce::GetOriginalMethodName() { Attendance::FillMethodMap(m_mapMethod); }

QString CDevCfgExtractAttendce::ConvertAttendanceMethodToString(int method) {
    return Attendance::MethodName(kContext, m_mapMethod, method);
}

// May be called again when the managers change: the page leaves the old access control before it
// takes the new one, so it is neither registered twice nor left behind on the old object.
void CDevCfgExtractAttendce::InitPtrInterfaceManager() {
    m_pUserDataManager = static_cast<KWDXModel::ACSUserDataManager*>(theApp.pUserDataManager);
    if (m_pAccessControl != nullptr) {
        m_pAccessControl->RemoveObserver(this);
    }
    m_pAccessControl = static_cast<KWDXLogic::IAccessControl*>(theApp.pAccessControl);
    if (m_pAccessControl != nullptr) {
        m_pAccessControl->AddObserver(this);
    }
    m_pDeviceManager = theApp.pDeviceManager;
    m_pACSTreeModel = theApp.pACSTreeModelExpand;
}

// Returns -1 without a device manager, for device -1, or when the basic login data cannot be made.
// The login mode is set only if the device is found; if not, the result is still 0 and the mode
// stays as it was filled in.
int CDevCfgExtractAttendce::CreateDevLoginInfo(int64_t iDevID, Quelt::DevLogin_Info& login) {
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (devices == nullptr || iDevID == -1 ||
        CDeviceConfigManager::CreateSelectedDevLoginInfo(iDevID, login) != 0) {
        return -1;
    }
    KWDXLogic::tagOrgDevice device;
    if (devices->GetOrgDevice(iDevID, device) == 0) {
        login.byLoginMode = device.nAccessMode == kAccessModeLogin ? 1 : 0;
    }
    return 0;
}

// Only remembers the device and runs the panel; nothing is asked of the device until Extract is
// clicked.
void CDevCfgExtractAttendce::RefreshWindow(int64_t iDevID) {
    m_iDevID = iDevID;
    emit sgnEnableParentWgt(false);
    m_panel.Run();
}

// Type 17 counts as an attendance point by itself; any other device must be in the configured
// list. TakeCardRec asks this for each record, and the list is fetched anew each time.
bool CDevCfgExtractAttendce::CheckIsAttendancePoint(int64_t iDevID) {
    if (m_pDeviceManager != nullptr && m_pDeviceManager->GetDeviceType(iDevID) == 17) {
        return true;
    }
    std::vector<KWDXLogic::tagAccessAttendancePoint> points;
    if (m_pAccessControl != nullptr) {
        m_pAccessControl->GetAttendancePoints(points);
    }
    for (const KWDXLogic::tagAccessAttendancePoint& point : points) {
        if (point.nDeviceId == iDevID) return true;
    }
    return false;
}

void CDevCfgExtractAttendce::OnBtnExtractClicked() {
    // Compared in whole seconds, and an equal start and end is refused as well.
    if (ui->m_EndTime->dateTime().toSecsSinceEpoch() <= ui->m_StartTime->dateTime().toSecsSinceEpoch()) {
        KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), tr("Begin time can't exceed end time!"),
                                             kButtonOk);
        return;
    }
    m_nExtractedTotal = 0;
    const int64_t iDevID = m_iDevID;
    // The list is fetched here only to tell two cases apart for the user: no attendance point at
    // all, or points of which this device is none.
    if (m_pDeviceManager == nullptr || m_pDeviceManager->GetDeviceType(iDevID) != 17) {
        std::vector<KWDXLogic::tagAccessAttendancePoint> points;
        if (m_pAccessControl != nullptr) {
            m_pAccessControl->GetAttendancePoints(points);
        }
        if (points.empty()) {
            Notifier()->AddTextNotification(tr("There is no attendance point"));
            return;
        }
        if (!CheckIsAttendancePoint(iDevID)) {
            Notifier()->AddTextNotification(tr("Current device is not attendance point!"));
            return;
        }
    }
    // Connected before the drawing starts, so that a log sync finishing meanwhile can start the
    // query over.
    ConnectTreeModel(true);
    DrawRecord(iDevID);
    ui->m_StartTime->setEnabled(false);
    ui->m_EndTime->setEnabled(false);
    ui->lblInfo->hide();
}

// While connected, a finished offline log sync of the page's device restarts its query. The stop,
// failure and cancel paths therefore disconnect, or a later sync would begin an extraction nobody
// asked for.
void CDevCfgExtractAttendce::ConnectTreeModel(bool bConnect) {
    if (m_pACSTreeModel == nullptr) {
        return;
    }
    if (!bConnect) {
        disconnect(m_pACSTreeModel, &KWDXModel::ACSTreeModelExpand::SignalStopSyncSubOfflineLog, this,
                   &CDevCfgExtractAttendce::OnStopSyncSubOfflineLog);
        disconnect(m_pACSTreeModel, &KWDXModel::ACSTreeModelExpand::SignalSyncSubOfflineLogFinshed, this,
                   &CDevCfgExtractAttendce::OnSyncSubOfflineLogFinshed);
        return;
    }
    // Unique: a second Extract must not make the page start over twice.
    const auto type = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(m_pACSTreeModel, &KWDXModel::ACSTreeModelExpand::SignalStopSyncSubOfflineLog, this,
            &CDevCfgExtractAttendce::OnStopSyncSubOfflineLog, type);
    connect(m_pACSTreeModel, &KWDXModel::ACSTreeModelExpand::SignalSyncSubOfflineLogFinshed, this,
            &CDevCfgExtractAttendce::OnSyncSubOfflineLogFinshed, type);
}

// Begins a run from zero, both for the Extract button and after a log sync. The counters and the
// gathered records are cleared together, since a restarted query delivers its records again from
// the start.
void CDevCfgExtractAttendce::DrawRecord(int64_t iDevID) {
    ui->btnExtract->setEnabled(false);
    m_iDevID = iDevID;
    m_nExpectedTotal = 0;
    m_nProgressStep = 1;
    m_nReceived = 0;
    m_vecRecord.clear();
    m_pProgressBar->setRange(0, kProgressSteps);
    m_pProgressBar->setValue(0);
    m_pProgressBar->show();
    ui->labPoint->show();
    // The range is fixed here in milliseconds, so the query and the range check in OnCardRecEvent
    // work with the same values.
    m_nStartTime = ui->m_StartTime->dateTime().toMSecsSinceEpoch();
    m_nEndTime = ui->m_EndTime->dateTime().toMSecsSinceEpoch();
    m_bFirstChipQkd = m_pACSTreeModel != nullptr && m_pACSTreeModel->IsFirstChipQkd(iDevID);
    ui->labPoint->setText(tr("Device %1 extracting").arg(Attendance::DeviceName(iDevID)));
    const int type = m_pDeviceManager != nullptr ? m_pDeviceManager->GetDeviceType(iDevID) : 0;
    if (!StartsQuery(type) || m_pAccessControl == nullptr) {
        return;
    }
    // A query still running is ended first. The timer is single-shot and starting it again
    // restarts the wait, so two quick calls lead to one query.
    m_pAccessControl->StopQueryCardRecord(iDevID);
    // The device needs a moment between one query and the next.
    m_startTimer.start(DevCfgWaitMs(kStartPauseMs));
}

// Reached only through the timer, which DrawRecord starts only with an access control at hand. A
// result of 0 leaves the query marked as not started, and OnCardRecEvent then ignores its batches.
void CDevCfgExtractAttendce::OnStartQuery() {
    const int64_t iDevID = m_iDevID;
    Notifier()->AddTextNotification(tr("Device %1 start to extract").arg(Attendance::DeviceName(iDevID)));
    Quelt::DevLogin_Info login;
    CreateDevLoginInfo(iDevID, login);
    m_nQueryStarted = m_pAccessControl->StartQueryCardRecord(iDevID, m_nStartTime, m_nEndTime, login, 0);
}

// Handles only the failed end of a query. The observer interface makes the method const while the
// signal is not, hence the cast; the automatic connection queues the slot if this runs on another
// thread.
int CDevCfgExtractAttendce::ResponseEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const {
    if (pEvent->eventId == KWDXLogic::EVENT_CARD_QUERY_END && pEvent->result != 0) {
        emit const_cast<CDevCfgExtractAttendce*>(this)->SignalStopExtract();
    }
    return 0;
}

// Copies the batch and hands it to the GUI thread; nothing else here.
int CDevCfgExtractAttendce::NotifyEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const {
    if (pEvent->eventId != KWDXLogic::EVENT_CARD_RECORDS) {
        return 0;
    }
    // An event without a payload is still passed on, with an empty batch, because OnCardRecEvent
    // takes an empty batch as the end of the records.
    QVector<AttendanceCardRec_t> records;
    if (const auto* cards =
            static_cast<const std::vector<KWDXLogic::tagAccessCardRecInfo>*>(pEvent->payload)) {
        records.reserve(static_cast<int>(cards->size()));
        for (const KWDXLogic::tagAccessCardRecInfo& card : *cards) {
            AttendanceCardRec_t rec;
            rec.nDeviceId = pEvent->deviceId;
            rec.nChannel = card.nChannel;
            rec.strCardNo = QString::fromLatin1(card.strCardNo.c_str());
            rec.nAttendanceTime = card.nTime;
            // A time not given in UTC is shifted by the device's offset, multiplied by 1000 to
            // match the milliseconds: an offset of 3600 adds 3,600,000.
            if (!card.bUTC) {
                rec.nAttendanceTime +=
                    static_cast<int64_t>(QCommon::GetDeviceUTCTime(pEvent->deviceId)) * 1000;
            }
            rec.strUserId = QString::fromUtf8(card.strUserId.c_str());
            rec.nPassCode = card.nPassCode;
            rec.nAttendanceMethod = card.nAttendanceMethod;
            // Only the file name is kept: "a/b/1.jpg" becomes "1.jpg".
            rec.strPicture = QFileInfo(QString::fromUtf8(card.strPicturePath.c_str())).fileName();
            rec.bUTC = card.bUTC;
            rec.nPassValue = card.nPassValue;
            records.push_back(rec);
        }
    }
    emit SignalCardRecEvent(pEvent->deviceId, pEvent->result, pEvent->total, records);
    return 0;
}

void CDevCfgExtractAttendce::OnCardRecEvent(int64_t iDevID, int nResult, int nTotal,
                                            QVector<AttendanceCardRec_t> records) {
    // Events wait in the queue, so one may arrive after the page has moved on to another device;
    // its records must not mix with the current ones.
    const int64_t iPageDevID = m_iDevID;
    if (iDevID != iPageDevID) {
        kbl::DPrintLog::instance()->Log(
            "DeviceConfig/DevCfgExtractAttendance", __LINE__, "NotifyEvent", "", 5,
            "current record devID[%" PRId64 "], report devID[%" PRId64 "], ignore notify!", iPageDevID,
            iDevID);
        return;
    }
    m_nExpectedTotal = nTotal;
    // Whole division: 1000 records give steps of 50. Below 20 records the step is 0, and then each
    // batch moves the bar.
    m_nStepSize = nTotal / kProgressSteps;
    if (nResult != 0) {
        emit SignalStopDrawCardRec(true);
        return;
    }
    KWDXLogic::tagOrgDevice device;
    // Also drops batches that were still queued when the query was stopped, since
    // OnStopDrawCardRec sets the mark back to 0.
    if (m_nQueryStarted == 0 || m_pDeviceManager == nullptr ||
        m_pDeviceManager->GetOrgDevice(iDevID, device) != 0) {
        return;
    }
    // Taken at once, so that the table shows them when the progress below
    // reports the end.
    OnDrawCardRec(records);
    m_nReceived += records.size();
    // The bar moves one step per batch at most. With 1000 records in batches of 100, the first
    // batch passes 1 x 50 and shows 2, the second passes 2 x 50 and shows 3. The limit keeps the
    // value within 20, and OnRefreshStatus fills the rest at the end.
    if (m_nReceived >= m_nProgressStep * m_nStepSize) {
        const int before = m_nProgressStep++;
        if (before <= kProgressSteps - 1) {
            emit sgnRefreshProgressBar(m_nProgressStep);
        }
    }
    // Runs the slot directly, so the table is filled and Extract enabled before the next
    // statement.
    if (m_nReceived == m_nExpectedTotal) {
        emit sgnRefreshProgressBarDone();
    }
    // For such a device, a batch whose last record is older than the range ends the query. The
    // test for an empty batch has to come first, as last() needs an element.
    if (m_bFirstChipQkd && !records.isEmpty() && records.last().nAttendanceTime < m_nStartTime) {
        m_pAccessControl->StopQueryCardRecord(iDevID);
    }
    // An empty batch closes the extraction. The number reported counts the records accepted, not
    // those received.
    if (records.isEmpty()) {
        Notifier()->AddTextNotification(tr("Had extracted attendance rec %1").arg(m_nExtractedTotal));
        emit SignalStopDrawCardRec(true);
    }
}

void CDevCfgExtractAttendce::OnDrawCardRec(QVector<AttendanceCardRec_t> records) {
    // The growth of the list is what counts: of 30 records with 4 turned down, 26 are added to the
    // total.
    const size_t before = m_vecRecord.size();
    for (const AttendanceCardRec_t& rec : records) {
        TakeCardRec(rec);
    }
    m_nExtractedTotal += static_cast<int>(m_vecRecord.size() - before);
}

void CDevCfgExtractAttendce::TakeCardRec(const AttendanceCardRec_t& rec) {
    LogCardRec("Extract Attendance:", rec);
    if (!CheckIsAttendancePoint(rec.nDeviceId)) {
        LogCardRec("Extract Attendance continue:not Atteandance, Point", rec);
        return;
    }
    // The card is tried first and the user ID only if the card finds nobody. Person 0 means no
    // match, and such a record is logged and left out.
    const QString card = UsableCard(rec.strCardNo);
    unsigned int personId = 0;
    if (m_pUserDataManager != nullptr) {
        QString text;
        if (!card.isEmpty()) {
            m_pUserDataManager->GetPersonByID(card, personId, text);
        }
        if (personId == 0 && !rec.strUserId.isEmpty()) {
            personId = m_pUserDataManager->GetPersonCode(rec.strUserId);
        }
    }
    if (personId == 0) {
        LogCardRec("Extract Attendance continue:PersonID = 0,", rec);
        return;
    }
    KWDXLogic::tagAccessAttendanceData record;
    record.nPersonId = personId;
    record.nAttendanceTime = rec.nAttendanceTime;
    record.nPassValue = rec.nPassValue;
    record.nPassCode = rec.nPassCode;
    record.nAttendanceMethod = rec.nAttendanceMethod;
    // The filtered number is stored, so a card number that names no card is saved as empty.
    record.strCardNo = card.toStdString();
    record.strRemark = std::string();
    record.nDeviceId = rec.nDeviceId;
    record.nChannel = rec.nChannel;
    record.strPicture = rec.strPicture.toStdString();
    m_vecRecord.push_back(record);
}

// Without bStop the query is only marked as ended. Otherwise SignalRefreshStatus leads on to the
// table, so records taken before an error result are shown too.
void CDevCfgExtractAttendce::OnStopDrawCardRec(bool bStop) {
    m_nQueryStarted = 0;
    if (!bStop) {
        return;
    }
    if (m_pAccessControl != nullptr) {
        m_pAccessControl->StopQueryCardRecord(m_iDevID);
    }
    emit SignalRefreshStatus(false);
    ConnectTreeModel(false);
}

// Ignores its argument. The done signal may already have come when the total was reached; a second
// one does no harm, because the table is rebuilt from the same list.
void CDevCfgExtractAttendce::OnRefreshStatus(bool) {
    m_pProgressBar->setValue(kProgressSteps);
    emit sgnRefreshProgressBarDone();
}

void CDevCfgExtractAttendce::OnRefreshProgressBar(int value) {
    // The bar may have been hidden by an earlier done signal; if more records follow, it returns
    // and the range is locked again.
    if (m_pProgressBar->isHidden()) {
        m_pProgressBar->show();
        ui->m_StartTime->setEnabled(false);
        ui->m_EndTime->setEnabled(false);
    }
    m_pProgressBar->setValue(value);
}

void CDevCfgExtractAttendce::OnRefreshProgressBarDone() {
    m_pProgressBar->hide();
    ui->labPoint->hide();
    ui->btnExtract->setEnabled(true);
    ui->m_StartTime->setEnabled(true);
    ui->m_EndTime->setEnabled(true);
    emit sgnShowDrawRecode();
}

void CDevCfgExtractAttendce::OnShowDrawRecode() {
    // With nothing gathered, the table and the Apply button stay as they are.
    if (m_vecRecord.empty()) {
        return;
    }
    // Old rows go first, since this can run more than once for one extraction.
    m_pRecordModel->removeRows(0, m_pRecordModel->rowCount());
    for (size_t i = 0; i < m_vecRecord.size(); ++i) {
        const KWDXLogic::tagAccessAttendanceData& record = m_vecRecord[i];
        Attendance::InsertRow(m_pRecordModel, static_cast<int>(i), record,
                              ConvertAttendanceMethodToString(record.nAttendanceMethod));
    }
    ui->btnApply->setEnabled(true);
}

void CDevCfgExtractAttendce::OnStopExtract() {
    if (m_pAccessControl != nullptr) {
        m_pAccessControl->StopQueryCardRecord(m_iDevID);
    }
    ui->btnExtract->setEnabled(true);
    // The red text stays until the next extraction hides it.
    ui->lblInfo->setText(tr("Extract attendance records failed."));
    ui->lblInfo->setStyleSheet(QStringLiteral("color: red;"));
    m_pProgressBar->hide();
    ui->lblInfo->show();
    ConnectTreeModel(false);
}

// Only a sync of the page's own device starts its query over.
void CDevCfgExtractAttendce::OnSyncSubOfflineLogFinshed(int64_t iDevID) {
    if (iDevID != m_iDevID) {
        return;
    }
    // Batches of the former query are ignored from here until OnStartQuery sets the mark again.
    m_nQueryStarted = 0;
    DrawRecord(iDevID);
}

// Only informs the user of a failed sync; a running query goes on untouched.
void CDevCfgExtractAttendce::OnStopSyncSubOfflineLog(int64_t iDevID, int nSubId, bool bOk) {
    KWDXLogic::tagOrgDevice device;
    if (m_pDeviceManager != nullptr) {
        m_pDeviceManager->GetOrgDevice(iDevID, device);
    }
    KWDXModel::ACSTreeModelExpand::tagACSSubControlInfo sub;
    if (m_pACSTreeModel != nullptr && m_pACSTreeModel->GetSubControlInfo(iDevID, nSubId, sub) && !bOk) {
        Notifier()->AddTextNotification(
            tr("%1-%2 sync offline log failed.").arg(QString::fromUtf8(device.strName.c_str()), sub.strName));
    }
}

void CDevCfgExtractAttendce::OnBtnCancelClicked() {
    m_vecRecord.clear();
    // Stops a start that is still waiting, which would otherwise launch a query after the panel
    // has closed.
    m_startTimer.stop();
    if (m_pAccessControl != nullptr) {
        m_pAccessControl->StopQueryCardRecord(m_iDevID);
    }
    ConnectTreeModel(false);
    ClosePanel();
}

// The records are handed on before the common way out through OnBtnCancelClicked, because that
// clears the list.
void CDevCfgExtractAttendce::OnBtnApplyClicked() {
    if (!m_vecRecord.empty()) {
        if (m_pAccessControl != nullptr) {
            m_pAccessControl->SaveAttendanceData(m_vecRecord);
        }
        m_pExternalDataCtrl->AddExternalATNDData(m_vecRecord);
        m_vecRecord.clear();
    }
    OnBtnCancelClicked();
}

void CDevCfgExtractAttendce::ClosePanel() {
    m_panel.Close();
    emit sgnEnableParentWgt(true);
    // The next opening starts with an empty table and nothing to apply.
    ui->btnApply->setEnabled(false);
    m_pRecordModel->removeRows(0, m_pRecordModel->rowCount());
}

bool CDevCfgExtractAttendce::eventFilter(QObject* watched, QEvent* event) {
    if (Attendance::Panel::HidesParent(this, watched, event)) {
        m_panel.Close();
        emit sgnEnableParentWgt(true);
    }
    // False lets the watched parent handle its event as usual.
    return false;
}

// Seconds by which local time is ahead of UTC, 3600 for UTC+1. If the system gives -1, the offset
// is worked out from text: local 10:00 and UTC 09:00 are both read back as local times, and their
// distance is 3600.
int CDevCfgExtractAttendce::GetUTCTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (local.tm_gmtoff != -1) {
        return static_cast<int>(local.tm_gmtoff);
    }
    const QString format = QStringLiteral("yyyyMMdd hhmmss");
    const QDateTime current = QDateTime::currentDateTime();
    const QDateTime localRead = QDateTime::fromString(current.toString(format), format);
    const QDateTime utcRead = QDateTime::fromString(current.toUTC().toString(format), format);
    return static_cast<int>(utcRead.secsTo(localRead));
}

}  // namespace Rigwright
