// The client operation log: search, range checks, paging, the table and its
// sorting, the description texts and the time-text conversions.
#include <QHeaderView>
#include <QStandardItemModel>

#include <cstring>
#include <vector>

#include "WDXMoudleManager.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QStyleTableView.h"
#include "Groundwork/QSystem.h"
#include "QLogSearchCtrl/DecrInfoTexts.h"
#include "QLogSearchCtrl/LogTableCells.h"
#include "QLogSearchCtrl/LogTimeText.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"
#include "kbl/DCharsetConv.h"

namespace {

// FixRange refuses a span of exactly this length, so the widest range allowed is 259199 seconds.
constexpr int kClientRangeSec = 259200;  // three days
// From 00:00:00 to 23:59:59 is 86399 seconds, so one full calendar day just fits.
constexpr int kDeviceRangeSec = 86400;   // one day

}  // namespace

// Checks the range for the kind of log on show and hands it to the matching search. A range that
// had to be corrected ends the attempt: the calendar then holds the corrected range, and the user
// searches again.
void QLogSearchMainDlg::OnBtnSearch() {
    m_bSearched = true;
    KBGUI::KBDateTimeCalendar* calendar = CurrentCalendar();
    if (!calendar) return;
    QDateTime start;
    QDateTime end;
    calendar->DateTimeRange(start, end);
    const bool ranged = m_nSearchKind == 0 ? OnFixClientLogTime(start, end) : OnFixDevLogTime(start, end);
    if (!ranged) return;
    if (m_nSearchKind == 1)
        SearchDevLog(start, end);
    else
        SearchClientLog(start, end);
}

// Serves the client log and also the alarm log, which hangs off it as log type 2. A client search
// keeps its conditions first, then counts, then fetches the first page with those kept values.
void QLogSearchMainDlg::SearchClientLog(const QDateTime& start, const QDateTime& end) {
    if (!m_pClientLogSearch) return;
    std::map<int, int> codes;
    GetOnePosition(m_pDecrInfoCombo->m_llDecrType, codes);
    // No ticked type means no codes. This is refused before the old rows are cleared, so the table
    // keeps its last result.
    if (m_pDecrInfoCombo->m_llDecrType == 0 || codes.empty()) {
        Inform(tr("Select one type of log at least,please!"));
        return;
    }
    DeleteClientRows(m_mapClientLog);
    m_pClientLogProxy->removeRows(0, m_pClientLogProxy->rowCount());
    // The alarm search keeps a condition of its own. Leaving before KeepClientQuery means the last
    // client query survives it.
    if (m_nClientLogType == 2) {
        SearchAlarmLog();
        return;
    }
    // Has to come before the queries, which read the kept members. If they fail, a page turn
    // repeats this same query.
    KeepClientQuery(start, end, codes);
    const auto from = static_cast<unsigned int>(m_tmLastStart);
    const auto to = static_cast<unsigned int>(m_tmLastEnd);
    if (m_pClientLogSearch->QueryClientLogCount(from, to, LastKeyword(), m_mapLastDecr, m_nClientLogCount) !=
        0) {
        Inform(tr("Query client log number failed!"));
        return;
    }
    if (m_pClientLogSearch->QueryClientLog(from, to, LastKeyword(), m_mapLastDecr, 0, m_nPerPage,
                                           m_mapClientLog) != 0) {
        Inform(tr("Query client log failed!"));
        return;
    }
    SortClientLogByOperateTime();
    // Set before the list is shown, because ShowClientlogList derives the row numbers from it.
    m_nClientCurPage = 1;
    ShowClientlogList(&m_mapClientLog);
    ShowPageBtn(m_nClientLogCount);
    ShowCurPageAndPages(1, m_nClientPages);
    if (m_nClientLogCount == 0) Notify(tr("No matching records!"));
    m_pPageComponent->SetGoToEmpty();
    m_pPageComponent->TellCount();
}

// The conditions of a client query, kept for its page turns and the export.
void QLogSearchMainDlg::KeepClientQuery(const QDateTime& start, const QDateTime& end,
                                        const std::map<int, int>& codes) {
    const QString keyword = ui.m_EditKeyword->text();
    m_tmLastStart = start.toTime_t();
    m_tmLastEnd = end.toTime_t();
    m_baLastKeyword = keyword.toUtf8();
    // Remembered apart from the bytes so that LastKeyword can tell the queries "no keyword" with a
    // null pointer.
    m_bLastHasKeyword = !keyword.isEmpty();
    // A copy in a fixed buffer. The queries in LastKeyword's care use the byte array above, not
    // this one.
    kbl::DStr::sprintf_x(m_szLastKeyword, sizeof m_szLastKeyword, "%s", m_baLastKeyword.constData());
    m_mapLastDecr = codes;
    m_bHaveLastQuery = true;
}

const char* QLogSearchMainDlg::LastKeyword() const {
    // The pointer leads into m_baLastKeyword and is valid only until KeepClientQuery stores the
    // next keyword.
    return m_bLastHasKeyword ? m_baLastKeyword.constData() : nullptr;
}

bool QLogSearchMainDlg::OnFixClientLogTime(const QDateTime& start, const QDateTime& end) {
    // At least one day, since FixRange takes 0 as having no age rule.
    return FixRange(ui.dateTimesClient, start, end, qMax(1, QSystem::GetInstance()->m_nLogSaveDays),
                    kClientRangeSec, tr("The interval time of query is greater than 3 days!"));
}

bool QLogSearchMainDlg::OnFixDevLogTime(const QDateTime& start, const QDateTime& end) {
    return FixRange(ui.dateTimesDev, start, end, 0, kDeviceRangeSec,
                    tr("The interval time of query is greater than 1 day!"));
}

// The range checks, each on what the one before left: a start older than the
// journal keeps (journalDays 0: no such rule), an end before the start, a
// span of maxSpan seconds or more. A corrected range goes back into the
// calendar and the first message is shown; true when nothing was corrected.
bool QLogSearchMainDlg::FixRange(KBGUI::KBDateTimeCalendar* calendar, const QDateTime& start,
                                 const QDateTime& end, int journalDays, int maxSpan,
                                 const QString& spanMessage) {
    QStringList messages;
    const QDate today = QDate::currentDate();
    QDateTime s = start;
    QDateTime e = end;
    // The days kept include today: with 3 days and today the 10th, a start on the 8th passes,
    // while one on the 7th is moved to the 8th at 00:00.
    if (journalDays > 0 && s.date().addDays(journalDays - 1) < today) {
        messages << tr("Client log is valid within %1 days.").arg(journalDays);
        s = QDateTime(today.addDays(-(journalDays - 1)), QTime(0, 0, 0, 0));
    }
    // Looks at the corrected start. If the age rule moved the start past the end, this step moves
    // the end to the close of the start's day.
    if (e < s) {
        messages << tr("The start time is more than end time!");
        e = QDateTime(s.date(), QTime(23, 59, 59, 999));
    }
    if (s.secsTo(e) >= maxSpan) {
        messages << spanMessage;
        // One second short of the limit, so that the corrected range passes the same test next
        // time. Three days from 00:00:00 on the 1st end at 23:59:59 on the 3rd.
        e = s.addSecs(maxSpan - 1);
    }
    if (messages.isEmpty()) return true;
    // Later corrections go into the calendar as well, though only the first message is shown.
    calendar->SetSelDate(s, e);
    Notify(messages.first());
    return false;
}

// Sends a page turn to the log on show. Device rows are paged from the map already held, while
// alarm and client pages are fetched anew with the conditions of their last search.
void QLogSearchMainDlg::OnPage(int nPage) {
    QDateTime start;
    QDateTime end;
    GetStartAndEndTime(start, end);
    if (m_nSearchKind == 1) {
        m_nDevCurPage = nPage;
        ShowDevClientlogList(nPage, m_mapDevLog);
        return;
    }
    if (m_nSearchKind != 0) return;
    if (m_nClientLogType == 2) {
        TurnAlarmPage(nPage);
        return;
    }
    if (!m_pClientLogSearch) return;
    if (!m_bHaveLastQuery) {
        // Nothing searched yet (the page opening): the filters as they stand.
        std::map<int, int> codes;
        GetOnePosition(m_pDecrInfoCombo->m_llDecrType, codes);
        // After this the query counts as the last one, and further page turns use it even if the
        // filters change.
        KeepClientQuery(start, end, codes);
    }
    QueryClientPage(nPage);
}

// A page of the last client query, whatever the filters show now: the count
// and the page total belong to that query.
void QLogSearchMainDlg::QueryClientPage(int page) {
    // Emptied first because the query fills the same map.
    DeleteClientRows(m_mapClientLog);
    m_nClientCurPage = page;
    // Pages count from 1 and the offset from 0: page 3 at 20 per page starts at record 40.
    const int offset = (page - 1) * m_nPerPage;
    if (m_pClientLogSearch->QueryClientLog(static_cast<unsigned int>(m_tmLastStart),
                                           static_cast<unsigned int>(m_tmLastEnd), LastKeyword(),
                                           m_mapLastDecr, offset, m_nPerPage, m_mapClientLog) != 0) {
        Inform(tr("Query client log failed!"));
        return;
    }
    QHeaderView* header = m_pClientLogTable->horizontalHeader();
    // An ascending order in whichever column is reset to time, newest first. A descending order
    // stays, and ShowClientlogList applies it to the new page.
    if (header->sortIndicatorOrder() == Qt::AscendingOrder) {
        m_pClientLogProxy->sort(1, Qt::DescendingOrder);
        header->setSortIndicator(1, Qt::DescendingOrder);
    }
    ShowClientlogList(&m_mapClientLog);
}

void QLogSearchMainDlg::OnPerPage(int nCount) {
    m_nPerPage = nCount;
    // The bar may report a size that has not changed, and that must not start another search.
    if (nCount == m_nLastPerPage) return;
    m_bQueryFinished = false;
    m_nLastPerPage = nCount;
    if (m_nSearchKind == 0) {
        if (m_nClientLogType == 2) {
            OnBtnSearch();
        } else if (!m_mapClientLog.empty()) {
            OnBtnSearch();
            // The search starts again at page 1, and this call then puts the rows in the order of
            // the column the header marks.
            OnTableViewHeaderClicked(m_pClientLogTable->horizontalHeader()->sortIndicatorSection());
        }
        return;
    }
    // Device rows are all in memory, so a new size only needs a new page total and a fresh first
    // page, without a query.
    if (m_nSearchKind != 1 || m_mapDevLog.isEmpty()) return;
    m_pDevLogProxy->removeRows(0, m_pDevLogProxy->rowCount());
    m_nDevCurPage = 1;
    m_nDevPages = PagesFor(m_mapDevLog.size());
    SetPagingBar(m_mapDevLog.size(), m_nDevPages, 1);
    OnPage(1);
}

void QLogSearchMainDlg::ShowClientlogList(std::map<int, DCM::ClientLogInfo*>* rows) {
    if (!rows) return;
    m_pClientLogModel->removeRows(0, m_pClientLogModel->rowCount());
    // Page 3 at 20 per page starts at 20 * 2 + 1 = 41. The number moves on only for rows really
    // added, so a null entry leaves no gap.
    int number = m_nPerPage * (m_nClientCurPage - 1) + 1;
    for (const auto& entry : *rows) {
        const DCM::ClientLogInfo* info = entry.second;
        if (!info) continue;
        // System entries show no device or channel, and those two texts are left out of their sort
        // keys below.
        const bool system = info->logType == 1;
        const QString time = LogTableCells::TimeText(info->operTime);
        const QString user = QString::fromUtf8(info->userName);
        const QString decr = ConvertDecrInfoTypeToText(info->decrInfo);
        const QString device = system ? QString() : QString::fromUtf8(info->devName);
        const QString channel = system ? QString() : QString::fromUtf8(info->chnlName);
        QList<QStandardItem*> cells{LogTableCells::Number(number++),
                                    LogTableCells::Text(time),
                                    LogTableCells::Text(user),
                                    LogTableCells::Text(decr),
                                    LogTableCells::Text(device),
                                    LogTableCells::Text(channel),
                                    LogTableCells::Text(QString::fromUtf8(info->note))};
        if (system) {
            LogTableCells::SetKeys(cells[1], {time, user, decr});
            LogTableCells::SetKeys(cells[2], {user, time, decr});
            LogTableCells::SetKeys(cells[3], {decr, time, user});
        } else {
            LogTableCells::SetKeys(cells[1], {time, user, decr, device, channel});
            LogTableCells::SetKeys(cells[2], {user, time, decr, device, channel});
            LogTableCells::SetKeys(cells[3], {decr, time, user, device, channel});
            LogTableCells::SetKeys(cells[4], {device, time, user, decr, channel});
            LogTableCells::SetKeys(cells[5], {channel, time, user, decr, device});
        }
        m_pClientLogModel->appendRow(cells);
    }
    // Sorts the new rows by the header's current column and renumbers them, so the numbers follow
    // the order seen on screen.
    OnTableViewHeaderClicked(m_pClientLogTable->horizontalHeader()->sortIndicatorSection());
    FitColumns(m_pClientLogTable);
    repaint();
}

// Called by the header's click and directly after rows were filled; sender() tells the two apart.
// Sorting works on the proxy, and the numbers are rewritten afterwards.
void QLogSearchMainDlg::OnTableViewHeaderClicked(int logicIndex) {
    QHeaderView* header = m_pClientLogTable->horizontalHeader();
    const auto stored = static_cast<Qt::SortOrder>(m_nClientSortOrder);
    // Number and note cannot be sorted by. The header has already moved its arrow on the click, so
    // the last valid column and order are put back.
    if (sender() == header && (logicIndex == 0 || logicIndex == 6)) {
        header->setSortIndicator(m_nClientSortColumn, stored);
        return;
    }
    // A direct call with the number column falls back to sorting by time.
    int column = logicIndex == 0 ? 1 : logicIndex;
    if (column == 6) {
        header->setSortIndicator(m_nClientSortColumn, stored);
    } else {
        // Changing to another text column sorts by time first and only then by that column. Time
        // itself, column 1, needs no such pass.
        if (column >= 2 && column != m_nClientSortKey) {
            m_nClientSortKey = column;
            m_pClientLogProxy->sort(1, Qt::AscendingOrder);
        }
        header->setSortIndicatorShown(true);
        const Qt::SortOrder order = header->sortIndicatorOrder();
        m_pClientLogProxy->sort(column, order);
        header->setSortIndicator(column, order);
        // What a refused click on number or note restores.
        m_nClientSortColumn = column;
        m_nClientSortOrder = order;
    }
    Renumber(m_pClientLogProxy, m_nClientCurPage);
}

void QLogSearchMainDlg::SortClientLogByOperateTime() {
    QHeaderView* header = m_pClientLogTable->horizontalHeader();
    // Only an ascending order is turned round. A new search keeps a descending order on whichever
    // column it is.
    if (header->sortIndicatorOrder() != Qt::AscendingOrder) return;
    m_pClientLogProxy->sort(1, Qt::DescendingOrder);
    header->setSortIndicator(1, Qt::DescendingOrder);
}

// Sorts the held page itself rather than the view. Records are exchanged between the map's keys,
// which stay as they are.
void QLogSearchMainDlg::SortClientLog(int column, Qt::SortOrder order) {
    m_nClientSortKey = column;
    if (column < 1 || column > 5) return;
    auto text = [this, column](const DCM::ClientLogInfo* info) {
        switch (column) {
            case 2:
                return QString::fromUtf8(info->userName);
            case 3:
                return ConvertDecrInfoTypeToText(info->decrInfo);
            case 4:
                return QString::fromUtf8(info->devName);
            default:
                return QString::fromUtf8(info->chnlName);
        }
    };
    // Addresses of the map's value slots. They stay valid because nothing is inserted or erased
    // while sorting.
    std::vector<DCM::ClientLogInfo**> held;
    for (auto& entry : m_mapClientLog) held.push_back(&entry.second);
    for (size_t i = 0; i < held.size(); ++i) {
        // Every pair is compared, so the work grows with the square of the row count, and text
        // columns are converted anew for each pair. Both records are read, so no slot may hold
        // null.
        for (size_t j = i + 1; j < held.size(); ++j) {
            DCM::ClientLogInfo*& a = *held[i];
            DCM::ClientLogInfo*& b = *held[j];
            bool swap = false;
            if (column == 1)
                swap = order == Qt::AscendingOrder ? a->operTime > b->operTime : a->operTime < b->operTime;
            else
                swap = NeedChange(text(a), text(b), static_cast<long>(a->operTime),
                                  static_cast<long>(b->operTime), order);
            if (swap) std::swap(a, b);
        }
    }
}

// Tells whether a and b must change places. The texts are compared byte by byte after conversion
// to the target character set, so the order is that of its codes, not of UTF-8.
bool QLogSearchMainDlg::NeedChange(QString a, QString b, long timeA, long timeB, Qt::SortOrder order) {
    const QByteArray utfA = a.toUtf8();
    const QByteArray utfB = b.toUtf8();
    kbl::DCharsetConv conv(1, 2);
    conv.SetCP(1, 5);
    // Three bytes for each input byte and ten spare, all set to zero: 4 bytes of text get 22. The
    // zeros end the string for strcmp as long as the output does not fill the buffer.
    std::vector<char> bufA(static_cast<size_t>(utfA.size()) * 3 + 10);
    std::vector<char> bufB(static_cast<size_t>(utfB.size()) * 3 + 10);
    conv.Convert(utfA.constData(), static_cast<size_t>(utfA.size()), bufA.data(), bufA.size());
    conv.Convert(utfB.constData(), static_cast<size_t>(utfB.size()), bufB.data(), bufB.size());
    const int compared = std::strcmp(bufA.data(), bufB.data());
    if (order == Qt::AscendingOrder && compared > 0) return true;
    if (order == Qt::DescendingOrder && compared < 0) return true;
    // Equal texts go earlier time first, in both sort orders.
    return compared == 0 && timeA > timeB;
}

void QLogSearchMainDlg::GetOnePosition(long long mask, std::map<int, int>& codes) {
    int index = static_cast<int>(codes.size());
    // Each set bit yields its number plus one: mask 5, bits 0 and 2, gives codes 1 and 3. The
    // shift is unsigned so that bit 63 can be tested too.
    for (int bit = 0; bit < 64; ++bit)
        if (static_cast<unsigned long long>(mask) & (1ULL << bit)) codes[index++] = bit + 1;
}

QString QLogSearchMainDlg::ConvertDecrInfoTypeToText(int code) { return DecrInfoTexts::TableText(code); }

QString QLogSearchMainDlg::ConvertDevTypeToText(int /*type*/) { return QString(); }

QString QLogSearchMainDlg::GetLogTypeByIndex(int index) {
    switch (index) {
        case 0:
            return tr("System Log");
        case 1:
            return tr("Operate Log");
        case 2:
            return tr("Alarm Log");
        default:
            return QString();
    }
}

int QLogSearchMainDlg::GetDisplayNumByIndex(int index) {
    switch (index) {
        case 1:
            return 50;
        case 2:
            return 100;
        // Covers index 0 and also an index outside the list, so the page size can never be zero.
        default:
            return 20;
    }
}

bool QLogSearchMainDlg::FormatTimeStringToDateTime(const QString& text, QDateTime& dateTime) {
    LogTimeText::Fields f;
    bool dateOk = false;
    const bool ok = LogTimeText::Parse(text, f, &dateOk);
    // A readable date is taken over even when the time of day is not. The result is then false,
    // with the new date already in dateTime and its time unchanged.
    if (dateOk) dateTime.setDate(QDate(f.year, f.month, f.day));
    if (!ok) return false;
    dateTime.setTime(QTime(f.hour, f.minute, f.second, 0));
    return true;
}

bool QLogSearchMainDlg::FormatTimeStringToTimeStamp(const QString& text, long long& seconds) {
    LogTimeText::Fields f;
    // Unreadable text leaves seconds untouched, whereas a date before 1970 or a zero month or day
    // sets it to 0. Both return false.
    if (!LogTimeText::Parse(text, f)) return false;
    if (f.year < 1970 || f.month < 1 || f.day < 1) {
        seconds = 0;
        return false;
    }
    // The fields are read as local time, not as UTC.
    seconds = LogTimeText::LocalToEpoch(f);
    return true;
}

// Returns the offset from UTC, not a time of day.
long QLogSearchMainDlg::GetUTCTime() { return LogTimeText::CurrentUtcOffset(); }
