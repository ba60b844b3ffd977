// The client's alarm history: the query condition built from the filters,
// the count and page queries on the alarm event store, the alarm table with
// its link buttons, and the texts of alarm codes.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <vector>

#include "WDXMoudleManager.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/CDictionaryInfo.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QStyleTableView.h"
#include "QLogSearchCtrl/LogTableCells.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"
#include "QLogSearchCtrl/QPageComponent.h"

namespace {

// The store answers a device list of at most this many ids.
constexpr int kMaxDevices = 256;
// Same value that GetAlarmEventType turns into "Event Disappear". ShowAlarmlogList gives such rows
// no link buttons.
constexpr int kDisappear = 2;
// A device kind as GetDeviceType returns it. GetAlarmDevTranID leaves the ids of access control
// alarms from such a device untransferred.
constexpr int kAcsWholeDevice = 22;

// Type names completed by their extra text.
struct Detail {
    int type;
    // Compared whole and case-sensitively with the record's extra text, so "Human" would not find
    // "human".
    const char* extra;
    // Source text only. The macro marks it for the translation files, and tr() looks it up when
    // the name is built, so the language can change after this table is set up.
    const char* detail;
};
// Searched from the top for a matching type and extra text. A new type must also join the list of
// detailed types in AlarmNameWithDetail, or its entries are never reached. Type 826 is on that
// list without entries here, because its text carries a number and is split instead.
const Detail kDetails[] = {
    {178, "host", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "host")},
    {178, "Sub", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Secondary")},
    {302, "human", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Human")},
    {303, "human", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Human")},
    {302, "vehicle", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Vehicle")},
    {303, "vehicle", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Vehicle")},
    {302, "nonmotor", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Non-motor Vehicle")},
    {303, "nonmotor", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Non-motor Vehicle")},
    {302, "motor", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Motor Vehicle")},
    {303, "motor", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Motor Vehicle")},
    {316, "number_enter", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Enter")},
    {316, "number_exit", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Exit")},
    {316, "number_inside", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "number_inside")},
    {856, "crowd_exceed", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "crowd_area")},
    {856, "crowd_density", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "crowd_overall")},
    {856, "crowd_density_exceed", QT_TRANSLATE_NOOP("QLogSearchMainDlg", "area and overall")},
};

// Looks texts up in the "QObject" translation context. The tr() of the dialog searches the context
// of its own class and would not find strings marked for this one.
QString QObjectText(const char* text) { return QCoreApplication::translate("QObject", text); }

// The first part followed by ";" when it is not empty.
QString Lead(const QString& part) { return part.isEmpty() ? QString() : part + QLatin1Char(';'); }

// The parent owns the button. The caller still has to connect it and put it into a layout. The
// object name is the handle for style sheets, and the tip doubles as the accessible name because
// the button has no text.
QPushButton* LinkButton(QWidget* parent, const char* name, const QString& tip) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(18, 18);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Keeps the group's order and drops no duplicates, so a code found in two groups is appended
// twice.
void Append(std::vector<int>& codes, const QList<int>& group) {
    for (int code : group) codes.push_back(code);
}

}  // namespace

// The alarm store through the process's alarm event manager. false when the
// condition names no alarm type (the store would read that as every type).
bool QLogSearchMainDlg::QueryAlarmCount(const AlarmQueryCondition& cond, int& count) {
    if (cond.alarmTypes.empty()) {
        // CountLastAlarmSearch ignores the return value and relies on this zero. Without it the
        // count of the search before would stay on the paging bar.
        count = 0;
        return false;
    }
    AlarmEventManager::Instance()->dbManager->QueryAlarmLogCount(cond, count);
    return true;
}

// Runs a new alarm search from the filters: the old rows go first, then the condition is built and
// kept, counted, and its first page shown. With no device selected, or more than kMaxDevices, the
// bar is set to zero and no condition is kept, so later page turns do nothing.
void QLogSearchMainDlg::SearchAlarmLog() {
    m_bQueryFinished = false;
    m_mapAlarmLog.clear();
    m_pAlarmLogProxy->removeRows(0, m_pAlarmLogProxy->rowCount());
    // A search that queries nothing leaves nothing to page or export.
    m_bHaveAlarmQuery = false;
    if (m_pClientDevNameCombo->m_vecSelectDev.empty()) {
        m_nAlarmLogCount = 0;
        ShowPageBtn(0);
        ShowCurPageAndPages(0, 0);
        return;
    }
    // Both buttons stay off while the store is queried. The early return above comes before this
    // point, so it has nothing to switch back on.
    ui.m_pushBtnSearch->setEnabled(false);
    ui.m_pushBtnExport->setEnabled(false);
    AlarmQueryCondition cond;
    // Page and size are zero here because ShowAlarmlogList fills them in for each page it fetches.
    GetAlarmQueryCond(0, 0, cond);
    // 256 selected devices are still searched, 257 are refused with a message.
    if (static_cast<int>(m_pClientDevNameCombo->m_vecSelectDev.size()) <= kMaxDevices) {
        // Must be stored before the count, since CountLastAlarmSearch writes the event bound into
        // this member and counts with it.
        m_lastAlarmCond = cond;
        m_bHaveAlarmQuery = true;
        CountLastAlarmSearch();
        SetQueryFinishFlag(true);
    } else {
        m_nAlarmLogCount = 0;
        Notify(tr("device list too larger!"));
        ShowPageBtn(0);
        ShowCurPageAndPages(0, 0);
    }
    ui.m_pushBtnSearch->setEnabled(true);
    ui.m_pushBtnExport->setEnabled(true);
}

// The last search's count, bounded by the newest event stored now: its pages
// and its export hold exactly the records counted. The stamp tells a later
// page turn whether the count still holds.
void QLogSearchMainDlg::CountLastAlarmSearch() {
    AlarmEventDBManager* store = AlarmEventManager::Instance()->dbManager;
    // Taken before the bound and the count. An event written in between then makes the stamp
    // differ at the next page turn and forces a recount; read last, the stamp would hide that
    // write.
    m_nAlarmStamp = store->ChangeStamp();
    m_lastAlarmCond.lastEventId = store->LastEventId();
    QueryAlarmCount(m_lastAlarmCond, m_nAlarmLogCount);
}

// A page of the last search, whatever the filters show now; counted again
// only when the store was written since.
void QLogSearchMainDlg::TurnAlarmPage(int page) {
    m_nAlarmCurPage = page;
    // Before any successful search only the page number is remembered, and the table is left as it
    // is.
    if (!m_bHaveAlarmQuery) return;
    if (AlarmEventManager::Instance()->dbManager->ChangeStamp() != m_nAlarmStamp) {
        CountLastAlarmSearch();
        m_nAlarmPages = PagesFor(m_nAlarmLogCount);
        // A count that shrank below the page asked for puts the bar on its
        // new last page, and that page is the one shown. The bar's report of
        // the move would turn the page again in the middle of this turn.
        {
            const QSignalBlocker quiet(m_pPageComponent);
            m_pPageComponent->SetCount(m_nAlarmLogCount);
        }
        // If page 5 was asked for and the bar now ends at page 3, page 3 is shown. If the bar
        // stands on a higher page than the one asked for, the asked one wins.
        page = qMin(page, m_pPageComponent->GetCurPage());
        m_nAlarmCurPage = page;
    }
    ShowAlarmlogList(page);
}

// With false this only clears the flag. With true it also presents the search: page total,
// message, bar and first page. The count must therefore already be in m_nAlarmLogCount.
void QLogSearchMainDlg::SetQueryFinishFlag(bool done) {
    m_bQueryFinished = done;
    if (!done) return;
    // Worked out before SetPagingBar, which is handed this total.
    m_nAlarmPages = PagesFor(m_nAlarmLogCount);
    if (m_nAlarmLogCount == 0) Notify(tr("No matching records!"));
    ui.m_pushBtnExport->show();
    ShowPageBtn(m_nAlarmLogCount);
    SetPagingBar(m_nAlarmLogCount, m_nAlarmPages, 1);
    m_nAlarmCurPage = 1;
    // Drawing the page can itself raise the count and the page total, so TellCount comes after it.
    ShowAlarmlogList(1);
    m_pPageComponent->TellCount();
}

// True once an alarm search has been presented. A new search or a changed page size clears it, and
// a search that was refused leaves it false.
bool QLogSearchMainDlg::IsQueryFinished() { return m_bQueryFinished; }

// The lists are built whole, however many codes and devices they hold.
void QLogSearchMainDlg::GetAlarmQueryCond(int page, int pageSize, AlarmQueryCondition& cond) {
    KBGUI::KBDateTimeCalendar* calendar = CurrentCalendar();
    // Without a calendar the caller's condition stays exactly as it was passed in.
    if (!calendar) return;
    QDateTime start;
    QDateTime end;
    calendar->DateTimeRange(start, end);
    std::map<int, int> types;
    GetAlarmType(m_pDecrInfoCombo->m_llDecrType, types, 0);
    std::string typeList;
    // The map runs through keys 0, 1, 2 and so on, so the codes keep the order GetAlarmType gave
    // them. Codes 2 and 15 become "(2,15)". No codes give an empty string rather than "()", and
    // that is what QueryAlarmCount and ShowAlarmlogList test for.
    for (const auto& entry : types) typeList += (typeList.empty() ? "(" : ",") + std::to_string(entry.second);
    if (!typeList.empty()) typeList += ")";
    std::string deviceList;
    for (const QDevNameComboBox::ItemInfo& device : m_pClientDevNameCombo->m_vecSelectDev)
        deviceList += (deviceList.empty() ? "(" : ",") + std::to_string(device.nDevId);
    if (!deviceList.empty()) deviceList += ")";
    // Whole seconds since 1970. The milliseconds of the calendar's range are dropped.
    cond.startTime = start.toTime_t();
    cond.endTime = end.toTime_t();
    cond.alarmTypes = typeList;
    cond.filterText = ui.m_EditKeyword->text().toUtf8().toStdString();
    cond.deviceIds = deviceList;
    cond.pageIndex = page;
    cond.pageSize = pageSize;
    cond.eventState = m_nEventState;
    cond.dealState = m_nHandleState;
}

// Turns the ticked log types, one bit each from 26 to 32, into alarm codes. A bit may stand for
// several groups of codes, and other bits are ignored. GetOnePosition reads the same kind of mask
// but yields bit numbers instead of alarm codes.
void QLogSearchMainDlg::GetAlarmType(long long mask, std::map<int, int>& out, int /*unused*/) {
    // The mask is tested as 64 bits wide because bit 32 lies beyond an int.
    auto bit = [mask](int n) { return (static_cast<unsigned long long>(mask) & (1ULL << n)) != 0; };
    std::vector<int> codes;
    if (bit(26)) {
        Append(codes, AlarmSchemeCommon::ChannelAlarm());
        Append(codes, AlarmSchemeCommon::AlarmTPCEvent());
    }
    if (bit(27)) Append(codes, AlarmSchemeCommon::IVSAlarm());
    if (bit(28)) codes.push_back(2);
    if (bit(29)) Append(codes, AlarmSchemeCommon::DeviceError());
    if (bit(30)) {
        Append(codes, AlarmSchemeCommon::ACSDeveceError());
        Append(codes, AlarmSchemeCommon::ACSAlarmEvent());
        Append(codes, AlarmSchemeCommon::GatepostAlarmEvent());
        Append(codes, AlarmSchemeCommon::RoomsetAlarmEvent());
        Append(codes, AlarmSchemeCommon::VILLAAlarmEvent());
    }
    if (bit(32)) Append(codes, AlarmSchemeCommon::ACSAbnormalEvent());
    if (bit(31)) Append(codes, AlarmSchemeCommon::ACSNormalEvent());
    // Numbering goes on after what the map already holds: with three entries the first new key is
    // 3. This relies on the existing keys running from 0 without gaps, otherwise entries would be
    // overwritten.
    int key = static_cast<int>(out.size());
    for (int code : codes) out[key++] = code;
}

// Fetches one page, counted from 1, and rebuilds the table from it. Text rows go in first, and the
// button cells follow in a second pass once every row exists. The page size is read from the bar
// at this moment, so it can differ from the size at the time of the search.
void QLogSearchMainDlg::ShowAlarmlogList(int page) {
    const int pageSize = m_pPageComponent->GetNumPerPage();
    // A copy, so the page number and size never get into the kept condition.
    AlarmQueryCondition cond = m_lastAlarmCond;
    // With no kept search the filters as they stand now supply the condition.
    if (!m_bHaveAlarmQuery) GetAlarmQueryCond(page, pageSize, cond);
    cond.pageIndex = page;
    cond.pageSize = pageSize;
    std::vector<Quelt::ADSAlarmInfo> rows;
    if (!cond.alarmTypes.empty())
        AlarmEventManager::Instance()->dbManager->QueryAlarmLogPage(cond, m_nAlarmLogCount, rows);
    m_mapAlarmLog.clear();
    // The key is the position on the page, starting at 0. The cells refer back to a record by this
    // key.
    for (size_t i = 0; i < rows.size(); ++i) m_mapAlarmLog.insert(static_cast<int>(i), rows[i]);
    // Rows past the known total raise it; an empty page proves nothing.
    const int shown = (page - 1) * pageSize + static_cast<int>(rows.size());
    // Page 3 at 20 per page with 7 rows proves 47 records, so a known count of 45 is raised to 47
    // and the bar is told.
    if (!rows.empty() && shown > m_nAlarmLogCount) {
        m_nAlarmLogCount = shown;
        m_nAlarmPages = PagesFor(shown);
        m_pPageComponent->SetCount(shown);
    }
    m_pAlarmLogProxy->removeRows(0, m_pAlarmLogProxy->rowCount());
    for (int t = 0; t < static_cast<int>(rows.size()); ++t) {
        const Quelt::ADSAlarmInfo& row = m_mapAlarmLog[t];
        const QString time = LogTableCells::TimeText(row.nAlarmTime);
        const QString type = GetLogAlarmNameByType(row.nAlarmType, row.szExtraInfo, 0);
        const QString event = GetAlarmEventType(row.nEventType);
        const QString device =
            QString::fromStdString(QCommon::GetDeviceName(QCommon::StringToNumber<long long>(row.szDevId)));
        const QString channel = ChannelText(row);
        QString handling = GetAlarmState(row.nHandleState);
        // A remark follows the state in brackets, as in "Handled(checked)". Without one the state
        // stands alone.
        if (row.szHandleRemark[0] != '\0')
            handling = QString::fromUtf8(QStringLiteral("%1(%2)")
                                             .arg(handling, QString::fromUtf8(row.szHandleRemark))
                                             .toUtf8()
                                             .left(1023));
        // Numbers run on across pages: the fifth row (t = 4) of page 3 at 20 per page is 2 * 20 +
        // 4 + 1 = 45.
        QStandardItem* number = LogTableCells::Number((page - 1) * pageSize + t + 1);
        // The key into m_mapAlarmLog travels with the row. The visible number cannot serve for
        // this, as it does not restart on each page.
        number->setData(t, Qt::UserRole);
        // The cells follow the table's columns. Column 7 is left blank because the button cell is
        // laid over it below, so moving a column also means changing the index there.
        QList<QStandardItem*> cells{
            number,
            LogTableCells::Text(time),
            LogTableCells::Text(type),
            LogTableCells::Text(event),
            LogTableCells::Text(device),
            LogTableCells::Text(channel),
            LogTableCells::Text(handling),
            LogTableCells::Text(QString()),
            LogTableCells::Text(GetAlarmEventState(row.nAlarmType, row.szExtraInfo, row.nClothesState))};
        // The keys begin with the cell's own text, and the other texts follow with time foremost,
        // so rows equal in one column can still be told apart.
        LogTableCells::SetKeys(cells[1], {time, type, event, device, channel});
        LogTableCells::SetKeys(cells[2], {type, time, event, device, channel});
        LogTableCells::SetKeys(cells[3], {event, time, type, device, channel});
        LogTableCells::SetKeys(cells[4], {device, time, type, event, channel});
        LogTableCells::SetKeys(cells[5], {channel, time, type, event, device});
        m_pAlarmLogModel->insertRow(t, cells);
    }
    for (int t = 0; t < static_cast<int>(rows.size()); ++t) {
        const Quelt::ADSAlarmInfo& row = m_mapAlarmLog[t];
        // The end of an event gets no buttons, and its column 7 stays blank.
        if (row.nEventType == kDisappear) continue;
        auto* cell = new QWidget;
        cell->setObjectName(QStringLiteral("wndOperation"));  // the skins let the row's stripe show through
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // Together with the stretch after the last button this centres the buttons, whether there
        // is one or two.
        layout->addStretch();
        if (HasPictureButton(row.nAlarmType)) {
            QPushButton* picture = LinkButton(cell, "btnPic", tr("Alarm Picture"));
            connect(picture, &QPushButton::clicked, this, &QLogSearchMainDlg::OnLinkAlarmPicture);
            layout->addWidget(picture);
        }
        QPushButton* record = LinkButton(cell, "btnRecord", tr("Alarm Record"));
        connect(record, &QPushButton::clicked, this, &QLogSearchMainDlg::OnLinkAlarmRecord);
        layout->addWidget(record);
        layout->addStretch();
        // The view takes ownership of the cell, which was created without a parent. Row t of the
        // proxy is taken to be record t, so the proxy must still hold the rows in the order they
        // were inserted.
        m_pAlarmLogTable->setIndexWidget(m_pAlarmLogProxy->index(t, 7), cell);
    }
    FitColumns(m_pAlarmLogTable);
    repaint();
}

// The unit's name behind the row's id; where the id names the channel by its
// number rather than a unit, the device's channel of that number.
QString QLogSearchMainDlg::ChannelText(const Quelt::ADSAlarmInfo& row) {
    const QStringList ids = AlarmSchemeCommon::ParseStrId(GetAlarmDevTranID(row), row.nAlarmType);
    // An id of fewer than three parts has no unit name to offer, and the column stays empty.
    if (ids.size() < 3) return QString();
    // A negative channel number cannot be looked up, so the name is returned even when it is
    // empty.
    if (!ids.at(2).isEmpty() || row.nChannel < 0) return ids.at(2);
    return QString::fromStdString(
        AlarmSchemeCommon::GetChannelName(QCommon::StringToNumber<long long>(row.szDevId), row.nChannel, 1));
}

// Both ends of each range count. Types 200 to 299 and 4501 to 4999 fall between the ranges and get
// no picture button, and 118 is taken out of the first hundred.
bool QLogSearchMainDlg::HasPictureButton(int type) {
    return (type >= 300 && type <= 4500) || (type >= 100 && type <= 199 && type != 118) ||
           (type >= 5000 && type <= 5199);
}

void QLogSearchMainDlg::OnAlarmTableViewHeaderClicked(int /*logicIndex*/) {}

void QLogSearchMainDlg::OnEventStateChanged(int nIndex) {
    // Entries 1 and 2 are the event codes of GetAlarmEventType, and entry 0 gives -1, which is
    // neither. An index outside the list, such as -1 from an emptied combo box, keeps the earlier
    // choice. The value reaches the store with the next condition built.
    if (nIndex >= 0 && nIndex <= 2) m_nEventState = nIndex == 0 ? -1 : nIndex;
}

void QLogSearchMainDlg::OnHandleStateChanged(int nIndex) {
    // 2 and 16 are the codes GetAlarmState shows as handled and unhandled.
    static const int kStates[] = {-1, 2, 16};
    if (nIndex >= 0 && nIndex <= 2) m_nHandleState = kStates[nIndex];
}

QString QLogSearchMainDlg::GetLogAlarmNameByType(int const& type, const char* extra, int /*unused*/) {
    return AlarmNameWithDetail(QCommon::GetAlarmNameByType(type, 0), type, extra);
}

// The type's name completed by the detail its extra text names.
QString QLogSearchMainDlg::AlarmNameWithDetail(const QString& name, int type, const char* extra) {
    // This type replaces the name altogether. It is tested before the null check because it needs
    // no extra text.
    if (type == 2005) return QObjectText(QT_TRANSLATE_NOOP("QObject", "WorkClothesDetect Nonstandard Alarm"));
    if (!extra) return name;
    const bool detailed =
        type == 178 || type == 302 || type == 303 || type == 316 || type == 856 || type == 826;
    if (!detailed) return name;
    const QString text = QString::fromLatin1(extra);
    for (const Detail& d : kDetails) {
        // Type 302 with extra text "human" gives the name followed by "/Human". A text not in the
        // table leaves the name bare.
        if (d.type != type || text != QLatin1String(d.extra)) continue;
        const QString detail = tr(d.detail);
        return detail.isEmpty() ? name : name + QLatin1Char('/') + detail;
    }
    if (type == 826 && text.startsWith(QLatin1String("NumDetection"))) {
        const QStringList parts = text.split(QLatin1Char('$'));
        // "NumDetection$5" splits into two parts and adds "(5person)" to the name. Any other
        // number of parts leaves the name as it is.
        if (parts.size() == 2)
            return name + QLatin1Char('(') + parts.at(1) + QStringLiteral("person") + QLatin1Char(')');
    }
    return name;
}

QString QLogSearchMainDlg::GetAlarmEventType(int type) {
    if (type == 1) return tr("Event Occur");
    if (type == 2) return tr("Event Disappear");
    return QString();
}

QString QLogSearchMainDlg::GetAlarmState(int state) {
    // Compared as whole values although they are powers of two: a state of 3 is unknown, not
    // pending and handled at once.
    switch (state) {
        case 1:
            return tr("Pending");
        case 2:
            return tr("Handled");
        case 4:
            return tr("Suggestted");
        case 8:
            return tr("Ignore");
        case 16:
            return tr("Unhandled");
        default:
            return tr("Unknow");
    }
}

// Builds the remark column. The extra text is split in a way that depends on the alarm type, and
// the work clothes finding is appended to it. A text without the expected number of parts is shown
// unsplit.
QString QLogSearchMainDlg::GetAlarmEventState(int const& type, const char* extra, int const& clothes) {
    // These types get no remark at all, not even the work clothes one. For 302, 303, 316, 826 and
    // 856 the type column already carries the extra text.
    static const int kInAlarmTypeColumn[] = {302, 303, 316, 826, 856, 910, 911};
    if (std::find(std::begin(kInAlarmTypeColumn), std::end(kInAlarmTypeColumn), type) !=
        std::end(kInAlarmTypeColumn))
        return QString();
    // The extra text itself is the lookup key. A text with no translation comes back unchanged, so
    // structured values reach the splits below intact.
    QString s = extra ? QCoreApplication::translate("QObject", extra) : QString();
    if (type == 969) {
        s = ClothesRemark(extra);
    } else if (!s.isEmpty()) {
        // "A|17|B" becomes "A;User ID:17;Person Name:B". With an empty first part the leading "A;"
        // is missing.
        if (type == 15 || type == 579) {
            const QStringList p = s.split(QLatin1Char('|'));
            if (p.size() == 3)
                s = Lead(p.at(0)) + QObjectText("User ID") + QLatin1Char(':') + p.at(1) + QLatin1Char(';') +
                    QObjectText("Person Name") + QLatin1Char(':') + p.at(2);
        } else if (type == 183) {
            const QStringList p = s.split(QLatin1Char('$'));
            if (p.size() == 4)
                s = Lead(p.at(0)) + QObjectText("Temperature:") +
                    GetTempEventInfo(p.at(1).toFloat(), p.at(2).toInt());
        } else if (type == 562) {
            const QStringList p = s.split(QLatin1Char('$'));
            if (p.size() == 2) s = Lead(p.at(0)) + QObjectText("Car Speed") + QLatin1Char(':') + p.at(1);
        } else if (type == 191 || type == 1161) {
            s = tr("Appears %1 times").arg(s);
        } else {
            s = QObjectText("current state: ") + s;
        }
    }
    if (clothes == 0) return s;
    if (!s.isEmpty()) s += QLatin1Char(';');
    static const char* const kClothes[] = {
        QT_TRANSLATE_NOOP("QObject", "protective"), QT_TRANSLATE_NOOP("QObject", "Coverall"),
        QT_TRANSLATE_NOOP("QObject", "Helmet"), QT_TRANSLATE_NOOP("QObject", "Helmet and Coverall")};
    // The codes start at 1 and the table at 0: code 3 picks the third text and reads
    // "WorkClothesDetect (Helmet Nonstandard)".
    if (clothes >= 1 && clothes <= 4)
        s += QObjectText("WorkClothesDetect (%1 Nonstandard)").arg(QObjectText(kClothes[clothes - 1]));
    return s;
}

// Type 969: "mask||hat||clothes||colour", each a number.
QString QLogSearchMainDlg::ClothesRemark(const char* extra) {
    const QStringList p = QString::fromLatin1(extra ? extra : "").split(QStringLiteral("||"));
    // A null text is split as an empty one, gives a single part and ends here with no remark.
    if (p.size() != 4) return QString();
    const int mask = p.at(0).toInt();
    const int hat = p.at(1).toInt();
    const int clothes = p.at(2).toInt();
    QString s;
    // For each item 1 means missing and 0 means unknown, while other values add nothing.
    // "1||0||2||5" gives "NoHasMask;CookHat:Unknown;". A part that is not a number reads as 0 and
    // so counts as unknown.
    if (mask == 1) s += tr("NoHasMask") + QLatin1Char(';');
    if (mask == 0) s += tr("CookMask:") + tr("Unknown") + QLatin1Char(';');
    if (hat == 1) s += tr("NoHasHat") + QLatin1Char(';');
    if (hat == 0) s += tr("CookHat:") + tr("Unknown") + QLatin1Char(';');
    if (clothes == 1) {
        DictionaryInfo colour;
        if (m_pDictionaryInfo) m_pDictionaryInfo->GetColorDictionaryByCode(p.at(3).toInt(), colour);
        s += tr("NoHasClothes") + QLatin1Char(';') + tr("ClothesColor:") +
             QString::fromStdString(colour.strName);
    }
    if (clothes == 0) s += tr("CookClothes:") + tr("Unknown") + QLatin1Char(';');
    return s;
}

QString QLogSearchMainDlg::GetTempEventInfo(float value, int unit) const {
    // Zero stands for no reading. It is also what toFloat returns for text that is not a number.
    if (value == 0.0f) return QString();
    const QString number = QString::number(static_cast<double>(value), 'f', 1);
    switch (unit) {
        case 0:
            return number + QChar(0x00B0) + QLatin1Char('C');
        case 1:
            return number + QChar(0x00B0) + QLatin1Char('F');
        case 2:
            return number + QLatin1Char('K');
        // With an unknown unit the number is dropped too, rather than shown without its unit.
        default:
            return QString();
    }
}

// Builds the id that names a row's channel and, for the alarm types that need it, has it
// transferred to the unit's own id. ChannelText takes the name out of the result.
QString QLogSearchMainDlg::GetAlarmDevTranID(Quelt::ADSAlarmInfo const& row) {
    // Device "100" and channel 3 give "100$1$0$3". The cast makes a channel of -1 appear as
    // 4294967295.
    const QString id = QStringLiteral("%1$1$0$%2")
                           .arg(QString::fromLatin1(row.szDevId))
                           .arg(static_cast<uint32_t>(row.nChannel));
    // Carries the id into the transfer calls and the transferred one back: after a success the
    // result is read from typeInfo.sourceId.
    AlarmEvent event;
    event.typeInfo.sourceId = id;
    event.typeInfo.alarmType = row.nAlarmType;
    event.cameraId = id;
    QString result = id;
    // Without a device manager the kind is 0, which none of the tests below single out.
    const int kind =
        theApp.pDeviceManager ? theApp.pDeviceManager->GetDeviceType(QCommon::GetDevInfo(id)) : 0;
    if (AlarmSchemeCommon::IsTypeBelongACSModule(row.nAlarmType)) {
        if (row.nAlarmType == 25 || row.nAlarmType == 26) {
            result = event.typeInfo.sourceId;
        } else if (kind == kAcsWholeDevice) {
            return event.typeInfo.sourceId;
        } else if (QCommon::TransferACSiUniqueID(event, result)) {
            result = event.typeInfo.sourceId;
        }
    }
    // Can follow a transfer made above, in which case it works on the event as that one left it.
    // Devices of these three kinds skip this step.
    if (kind != 13 && kind != 22 && kind != 29 &&
        AlarmSchemeCommon::IsTypeBelongAlarmModule(row.nAlarmType) &&
        QCommon::TransferiUniqueID(event, result))
        result = event.typeInfo.sourceId;
    return result;
}
