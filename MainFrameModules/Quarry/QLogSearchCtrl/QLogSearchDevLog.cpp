// The log kept on a device: the batch request through the platform SDK, the
// rows' range checks and cleaning, and the locally paged device table.
#include <QHeaderView>
#include <QRegExp>
#include <QStandardItemModel>

#include "WDXMoudleManager.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QStyleTableView.h"
#include "Keystone/QueltSdk.h"
#include "QLogSearchCtrl/DevLogDeviceList.h"
#include "QLogSearchCtrl/LogTableCells.h"
#include "QLogSearchCtrl/LogTimeText.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"
#include "kbl/DNetUtil.h"

namespace {

constexpr int kUnauthorized = 0x11010029;
constexpr int kDeviceWithoutLog = 15;
constexpr int kAccessByName = 0;
constexpr int kAccessLivePort = 19;
// The state lives in the request object itself: the first send carries start, each batch that
// brought rows is followed by next, and an empty batch is followed by end.
constexpr int kSearchStart = 0;
constexpr int kSearchNext = 1;
constexpr int kSearchEnd = 2;
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// Type filters per device log type: for devices of type 3, and for others.
const char* const kTypeFilters[][2] = {
    {"", ""},
    {"System", "System,StartUp,Abort,Exit,Restart,ShutDown,Reboot,System.Upgrade,Upgrade,SetCurrentTime"},
    {"Config",
     "Config,SaveConfig,RecallConfig,Focus&Zoom,Config.importPackConfig,Config.exportPackConfig,Config."
     "Restore"},
    {"Storage", "Storage"},
    {"Event", "Event,EventStart,EventStop,EventPulse,Event.AlarmLocal"},
    {"Data", "Data"},
    {"Account",
     "Account,LogIn,LogOut,AddUser,DeleteUser,ModifyUser,AddGroup,DeleteGroup,ModifyGroup,Account.ModifyPwd,"
     "Account.LockUser,Account.ModifyContact,Account.PwdReset,Account.DevInit"},
    {"Log.Clear", "Log.Clear"},
    {"File", "File"},
    {"RemoteDevice", "RemoteDevice"},
};

// Entries pair with kTypeFilters by position, not by wording: entry 5 reads "Record Operation" and
// its filter is "Data". A new type needs an entry at the same index in both tables, and the limit
// of 9 in the two lookup functions below must move with it.
const char* const kDevLogTypeTexts[] = {
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "AllType"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "System Operation"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Config Operation"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Data Operation"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Alarm Operation"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Record Operation"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Account"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Clear Log"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "File Operation"),
    QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Remote Operation"),
};

// Can be null; SendDevLogRequest checks for that.
Quelt::IXSDKDevConfigEx* DevConfigEx() {
    return static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
}

// The detail text as the table shows it: line breaks (real and written as
// backslash-n) become blanks, "\/" becomes "/", braces and quotes go.
QString CleanDetail(const char* utf8) {
    // The pattern matches a backslash followed by n as two characters, so the pair becomes one
    // blank. A real CR LF becomes two blanks, as each character is replaced by itself. For example
    // {"a":"b\/c"} comes out as a:b/c.
    QString text = QString::fromUtf8(utf8);
    text.replace(QRegExp(QStringLiteral("[\\\\]n")), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QStringLiteral("\\/"), QStringLiteral("/"));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.remove(QLatin1Char('{'));
    text.remove(QLatin1Char('}'));
    text.remove(QLatin1Char('"'));
    return text;
}

}  // namespace

// Resets the table and the held rows, builds a fresh request for the selected device and sends its
// first step. The rows arrive later through DealCBMessage and OnGetDevLogInfo, which keep the
// request going batch by batch.
void QLogSearchMainDlg::SearchDevLog(const QDateTime& start, const QDateTime& end) {
    m_pDevLogProxy->removeRows(0, m_pDevLogProxy->rowCount());
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (m_pDeviceDevNameCombo->count() == 0 || m_nSelDevId == -1 || !devices) return;
    // A local copy keeps the whole search on one id, even if m_nSelDevId changes while the combo
    // box is altered below.
    const int64_t id = m_nSelDevId;
    const QVariant idData = QVariant::fromValue<qint64>(id);
    KWDXLogic::tagOrgDevice record;
    const bool known = devices->GetOrgDevice(id, record) == 0;
    // A known device missing from the combo box is added first, so that the lookup on the next
    // line finds it. If an unknown one is missing, findData gives -1 and the combo box ends up
    // with no selection.
    if (known && m_pDeviceDevNameCombo->findData(idData) < 0) m_pDevLogDevices->Append(id);
    m_pDeviceDevNameCombo->setCurrentIndex(m_pDeviceDevNameCombo->findData(idData));

    // Cleared ahead of the early returns below, so that rows of the previous search cannot be
    // paged or exported under the newly chosen device.
    m_mapDevLog.clear();
    m_nDevCurPage = 1;
    m_nDevPages = 0;
    SetPagingBar(0, 0, 1);
    if (devices->GetDeviceType(id) == kDeviceWithoutLog) {
        Inform(tr("No matching records!"));
        return;
    }
    if (!known) {
        m_pPageComponent->SetGoToEmpty();
        return;
    }
    // The pointer is set to null at once because a failed name lookup below returns before a new
    // request exists, and the later functions test it for null.
    if (m_pDevLogRequest) {
        m_pDevLogRequest->Release();
        m_pDevLogRequest = nullptr;
    }
    if (record.nAccessMode == kAccessByName) {
        char address[46] = {};
        if (kbl::DNetUtil::ResolveAddr(record.strIp.c_str(), address) != 0) {
            Inform(tr("Resolve domain name failed!"));
            return;
        }
    }
    Quelt::DevLogin_Info login;
    login.nDeviceId = record.nDeviceId;
    login.strIp = record.strIp.c_str();
    login.nPort = record.nPort;
    login.strUser = record.strUser.c_str();
    login.strPassword = record.strPassword.c_str();
    // The port stored in the record is the fallback: it stays in use when GetDevice gives no
    // object. The object obtained here is released again after its port is read.
    if (record.nAccessMode == kAccessLivePort) {
        login.byLoginMode = 1;
        if (KWDXLogic::IDevice* device = devices->GetDevice(id)) {
            login.nPort = device->GetPort();
            device->Release();
        }
    }
    m_pDevLogRequest = Quelt::ConfigExFactory<Quelt::DevConfigEx_Log>(login, false);
    // Both texts are used twice. They go out with the request, and the two range checks read them
    // back from it to drop rows outside the period.
    m_pDevLogRequest->strStartTime = start.toString(QLatin1String(kTimeFormat)).toLatin1().constData();
    m_pDevLogRequest->strEndTime = end.toString(QLatin1String(kTimeFormat)).toLatin1().constData();
    m_pDevLogRequest->strLogType = GetDevSearchType(m_pCmbDevLogType->currentIndex(), id);
    m_pDevLogRequest->nSearchState = kSearchStart;
    // Disabled after the last early return, so each path that leaves above keeps the buttons as
    // they were. An empty batch, EndDevLogQuery or FinishDevLogQuery enables them again.
    ui.m_pushBtnSearch->setEnabled(false);
    ui.m_pushBtnExport->setEnabled(false);
    m_pPageComponent->SetGoToEmpty();
    SendDevLogRequest();
}

// A send the SDK refuses ends the query like a failed answer, so the buttons
// never stay disabled waiting for an answer that cannot come.
void QLogSearchMainDlg::SendDevLogRequest() {
    Quelt::IXSDKDevConfigEx* sdk = DevConfigEx();
    const int sent = sdk ? sdk->SendGetConfigEx(m_pDevLogRequest) : -1;
    if (sent < 0) EndDevLogQuery(sent);
}

// Passes the answer on as a signal and touches no widget itself. A config of another kind becomes
// null in the cast, and OnGetDevLogInfo ignores null.
void QLogSearchMainDlg::DealCBMessage(Quelt::DevGetConfigExMsg* message) {
    if (!message) return;
    emit sgnGetDevLogInfo(message->result, dynamic_cast<Quelt::DevConfigEx_Log*>(message->config));
}

// Handles one answer and sends the next step. A device with two batches of rows goes through start
// (rows), next (rows), next (no rows), end, and the answer to end leads to FinishDevLogQuery.
void QLogSearchMainDlg::OnGetDevLogInfo(int result, Quelt::DevConfigEx_Log* config) {
    if (!config || config != m_pDevLogRequest) return;
    if (result != 0) {
        EndDevLogQuery(result);
        return;
    }
    if (config->nSearchState == kSearchEnd) {
        FinishDevLogQuery();
        return;
    }
    if (config->nLogCount == 0) {
        // Must be set before sending: EndDevLogQuery reads this state to tell a failed end
        // request, which still counts as a finished search, from a failed batch.
        config->nSearchState = kSearchEnd;
        ui.m_pushBtnSearch->setEnabled(true);
        ui.m_pushBtnExport->setEnabled(true);
        SendDevLogRequest();
        return;
    }
    // Keys run from 0 without gaps, and paging and export rely on it by counting up to the size.
    // With keys 0 to 2 held, a batch of four whose second row is out of range adds 3, 4 and 5.
    int next = m_mapDevLog.size();
    // The second limit keeps the index inside stuLogs should the reported count exceed it.
    for (int i = 0; i < config->nLogCount && i < Quelt::DevConfigEx_Log::kMaxRows; ++i) {
        Quelt::LogDetail row = config->stuLogs[i];
        // The UTC check does more than test: for a row in range it also overwrites row.strTime
        // with local time. This works on the copy made above, not on the request's own row.
        const bool inRange =
            row.strUTCTime.empty()
                ? CheckSearchLogTime(QString::fromLatin1(row.strTime.c_str()))
                : CheckSearchLogTimeRealUTC(QString::fromLatin1(row.strUTCTime.c_str()), row.strTime);
        if (!inRange) continue;
        row.strDetail = CleanDetail(row.strDetail.c_str()).toUtf8().constData();
        m_mapDevLog.insert(next++, row);
    }
    ShowDevClientlogList(m_nDevCurPage, m_mapDevLog);
    const int pages = PagesFor(m_mapDevLog.size());
    m_pPageComponent->SetTotalPage(pages);
    m_pPageComponent->SetCurPage(m_nDevCurPage);
    m_nDevPages = pages;
    m_pPageComponent->SetCount(m_mapDevLog.size());
    // Zero has returned above, so here a negative count alone selects the end state.
    config->nSearchState = config->nLogCount < 1 ? kSearchEnd : kSearchNext;
    // The same object is sent again, so the old count and rows are wiped; otherwise they could be
    // taken for part of the next answer.
    config->nLogCount = 0;
    for (Quelt::LogDetail& row : config->stuLogs) row = Quelt::LogDetail();
    SendDevLogRequest();
}

// A failed or refused step. Rows already received stay and can be paged; the
// failure is reported all the same. A failure of the end request, after the
// device said it had no more rows, only ends the search.
void QLogSearchMainDlg::EndDevLogQuery(int result) {
    if (m_pDevLogRequest && m_pDevLogRequest->nSearchState == kSearchEnd) {
        FinishDevLogQuery();
        return;
    }
    ui.m_pushBtnSearch->setEnabled(true);
    ui.m_pushBtnExport->setEnabled(true);
    // The refusal can show up in the call's result or in the error code the request carries, so
    // both are compared.
    const bool unauthorized =
        result == kUnauthorized || (m_pDevLogRequest && m_pDevLogRequest->nErrorCode == kUnauthorized);
    Notify(unauthorized ? tr("Unauthorized!") : tr("Search device log is fail!"));
    if (!m_mapDevLog.isEmpty()) ShowHeldDevRows();
}

void QLogSearchMainDlg::FinishDevLogQuery() {
    ui.m_pushBtnSearch->setEnabled(true);
    ui.m_pushBtnExport->setEnabled(true);
    // Also reached when the device did send rows but all of them failed the range check.
    if (m_mapDevLog.isEmpty()) {
        Notify(tr("No matching records!"));
        return;
    }
    ShowHeldDevRows();
    m_pPageComponent->TellCount();
}

void QLogSearchMainDlg::ShowHeldDevRows() {
    ui.m_pushBtnExport->show();
    m_nDevPages = PagesFor(m_mapDevLog.size());
    SetPagingBar(m_mapDevLog.size(), m_nDevPages, m_nDevCurPage);
}

// Both ends count as inside: for 08:00:00 to 09:00:00 a row at 09:00:00 is kept and one at
// 09:00:01 is dropped. Without a request, or when one of the three times cannot be read, the row
// is dropped too.
bool QLogSearchMainDlg::CheckSearchLogTime(const QString& time) {
    if (!m_pDevLogRequest) return false;
    QDateTime start;
    QDateTime end;
    QDateTime at;
    if (!FormatTimeStringToDateTime(QString::fromLatin1(m_pDevLogRequest->strStartTime.c_str()), start) ||
        !FormatTimeStringToDateTime(QString::fromLatin1(m_pDevLogRequest->strEndTime.c_str()), end) ||
        !FormatTimeStringToDateTime(time, at))
        return false;
    return start <= at && at <= end;
}

// A device that reports UTC: the text is read as UTC and the range check
// uses true seconds; the local time of the row's own date replaces its time.
bool QLogSearchMainDlg::CheckSearchLogTimeRealUTC(const QString& utcTime, kbl::DStr& localTime) {
    if (!m_pDevLogRequest) return false;
    long long start = 0;
    long long end = 0;
    LogTimeText::Fields utc;
    if (!FormatTimeStringToTimeStamp(QString::fromLatin1(m_pDevLogRequest->strStartTime.c_str()), start) ||
        !FormatTimeStringToTimeStamp(QString::fromLatin1(m_pDevLogRequest->strEndTime.c_str()), end) ||
        !LogTimeText::Parse(utcTime, utc))
        return false;
    const long long at = LogTimeText::UtcToEpoch(utc);
    if (at < start || at > end) return false;
    // Written only for a row in range. The cut to 19 characters is the length of a text in
    // kTimeFormat, such as 2024-03-05 07:08:09.
    localTime = LogTimeText::EpochToLocalText(at).left(19).toLatin1().constData();
    return true;
}

void QLogSearchMainDlg::ShowDevClientlogList(int page, QMap<int, Quelt::LogDetail>& rows) {
    m_pDevLogModel->removeRows(0, m_pDevLogModel->rowCount());
    // With 20 rows per page and 45 rows held, page 3 covers keys 40 to 44, numbered 41 to 45. Page
    // 0 would give start -20 and stop 0, so the loop adds nothing.
    const int start = m_nPerPage * (page - 1);
    const int stop = qMin(start + m_nPerPage, rows.size());
    for (int key = qMax(0, start); key < stop; ++key) {
        const Quelt::LogDetail& row = rows[key];
        const QString time = QString::fromLatin1(row.strTime.c_str());
        const QString user = QString::fromUtf8(row.strUser.c_str());
        const QString type = QString::fromUtf8(row.strType.c_str());
        QList<QStandardItem*> cells{LogTableCells::Number(key + 1), LogTableCells::Text(time),
                                    LogTableCells::Text(user), LogTableCells::Text(type),
                                    LogTableCells::Text(QString::fromUtf8(row.strDetail.c_str()))};
        // Each list begins with the column's own text and goes on with the other two, so equal
        // texts still have something to be ordered by. The number and detail columns get no keys,
        // as the table is not sorted by them.
        LogTableCells::SetKeys(cells[1], {time, user, type});
        LogTableCells::SetKeys(cells[2], {user, time, type});
        LogTableCells::SetKeys(cells[3], {type, time, user});
        m_pDevLogModel->appendRow(cells);
    }
    // The model was refilled, so the current sort and the row numbers have to be applied again.
    OnDevTableViewHeaderClicked(m_pDevLogTable->horizontalHeader()->sortIndicatorSection());
    FitColumns(m_pDevLogTable);
}

void QLogSearchMainDlg::OnDevTableViewHeaderClicked(int logicIndex) {
    QHeaderView* header = m_pDevLogTable->horizontalHeader();
    const auto stored = static_cast<Qt::SortOrder>(m_nDevSortOrder);
    // sender() tells a click from a direct call. A click on the number or detail column only puts
    // the arrow back where it was; a direct call goes on, taking column 1 in place of column 0.
    if (sender() == header && (logicIndex == 0 || logicIndex == 4)) {
        header->setSortIndicator(m_nDevSortColumn, stored);
        return;
    }
    const int column = logicIndex == 0 ? 1 : logicIndex;
    if (column == 4) {
        header->setSortIndicator(m_nDevSortColumn, stored);
    } else {
        const Qt::SortOrder order = header->sortIndicatorOrder();
        m_pDevLogProxy->sort(column, order);
        header->setSortIndicator(column, order);
        m_nDevSortColumn = column;
        m_nDevSortOrder = order;
    }
    // Sorting moves whole rows, number cells included, so the numbering comes after it.
    Renumber(m_pDevLogProxy, m_nDevCurPage);
}

QString QLogSearchMainDlg::GetDevLogTypeByIndex(int index) {
    if (index < 0 || index > 9) return QString();
    return tr(kDevLogTypeTexts[index]);
}

// Index 0, "AllType", and indexes out of range give an empty filter. Index 1 gives "System" for a
// device of type 3 and the long list starting "System,StartUp" for others, which is also the
// choice when there is no device manager.
kbl::DStr QLogSearchMainDlg::GetDevSearchType(int index, long long deviceId) {
    if (index < 1 || index > 9) return kbl::DStr("");
    const bool typeThree = theApp.pDeviceManager && theApp.pDeviceManager->GetDeviceType(deviceId) == 3;
    return kbl::DStr(kTypeFilters[index][typeThree ? 0 : 1]);
}
