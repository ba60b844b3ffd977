// The log export: the Export button, the .xml files, and the .xlsx workbooks
// of at most 49,999 records each. An export reports success only when every
// write and save of it succeeded.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QStandardItemModel>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdlib>

#include "WDXMoudleManager.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/CXlntExcelAPI.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "KBGui/KBMessageNotify.h"
#include "QLogSearchCtrl/LogTableCells.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"
#include "StoredFile/StoredFile.h"
#include "kbl/DPrintLog.h"

namespace {

// Rows asked for per read. ForEachExportAlarm takes a shorter block as the end of the result.
constexpr int kAlarmBlock = 2000;
constexpr int kRecordsPerBook = 49999;
// Counted in bytes of UTF-8, not characters: 63 bytes hold 21 characters of three bytes each.
constexpr int kNameCut = 63;

// The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
void LogLine(const char* text) {
    kbl::DPrintLog::instance()->Log("QLogSearchCtrl/qlogsearchmaindlg", 0, "OnBtnExport", "", 2, "%s", text);
}

void TextNotify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

// Looks the text up in the "QObject" translation context; the dialog's own tr() would search under
// a different one.
QString ObjectText(const char* text) { return QCoreApplication::translate("QObject", text); }

// The XML writer's output, gathered.
class BytesWriter : public kbl::pugi::xml_writer {
public:
    // The XML library may hand over the document in several pieces, so each is appended to those
    // before it.
    void write(const void* data, size_t size) override {
        m_bytes.append(static_cast<const char*>(data), static_cast<int>(size));
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The document at path, whole or not at all and lasting a power cut
// (StoredFile.h); a failed write leaves what was there.
bool SaveXml(const kbl::pugi::xml_document& doc, const QString& path) {
    // The document is built in memory first, because StoredFile::Replace takes the whole content
    // in a single call.
    BytesWriter writer;
    doc.save(writer, "\t", kbl::pugi::format_indent, kbl::pugi::encoding_auto);
    return StoredFile::Replace(QFile::encodeName(path).toStdString(), writer.Bytes().constData(),
                               static_cast<size_t>(writer.Bytes().size()));
}

// At most max bytes of a UTF-8 text, never half a character.
QByteArray CutUtf8(const QByteArray& text, int max) {
    if (text.size() <= max) return text;
    // Looks at the first byte to be dropped: if it continues a character, the cut moves back to
    // that character's first byte. One letter followed by 21 three-byte characters is 64 bytes;
    // with max 63, end goes from 63 to 61 and the last character is dropped whole.
    int end = max;
    while (end > 0 && (static_cast<unsigned char>(text.at(end)) & 0xC0) == 0x80) --end;
    return text.left(end);
}

// One line of an .xml row: "nID = '1' name = 'value' …", cut to the row's
// buffer less one byte.
using Pairs = std::initializer_list<std::pair<const char*, QByteArray>>;
// Id 1 with szUserName bob and a trailing blank gives nID = '1' szUserName = 'bob' and the blank.
// The cut comes last and applies to the whole line, so an overlong row loses its end; a buffer of
// 512 leaves at most 511 bytes.
QByteArray XmlLine(int id, Pairs pairs, bool trailingBlank, int buffer) {
    QByteArray line = "nID = '" + QByteArray::number(id) + '\'';
    for (const auto& p : pairs) line += QByteArray(" ") + p.first + " = '" + p.second + '\'';
    if (trailingBlank) line += ' ';
    return CutUtf8(line, buffer - 1);
}

// The device remark as the .xml file holds it: quotes become blanks, angle
// brackets dashes, and a backslash-n two blanks.
QByteArray DeviceRemark(const QByteArray& detail) {
    // Each replacement swaps one byte for one byte, so the length set by this cut does not change
    // afterwards. For example a\nb<c> with a written backslash-n becomes a, two blanks, then b-c-.
    QByteArray s = CutUtf8(detail, 255);
    char* c = s.data();
    for (int i = 0; i < s.size(); ++i) {
        if (c[i] == '"') c[i] = ' ';
        if (c[i] == '<' || c[i] == '>') c[i] = '-';
        // The bound check leaves a backslash at the very end as it is. The increment in the second
        // assignment below steps over the n.
        if (c[i] == '\\' && i + 1 < s.size() && c[i + 1] == 'n') {
            c[i] = ' ';
            c[++i] = ' ';
        }
    }
    return s;
}

// The device id of an alarm row's text, read as QCommon::StringToNumber reads
// it (0 for no number) without a stream per row.
long long DeviceIdOf(const char* text) {
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would turn a good id
    // into 0. "12abc" gives 12, "abc" gives 0.
    errno = 0;
    char* end = nullptr;
    const long long id = std::strtoll(text, &end, 10);
    return end == text || errno == ERANGE ? 0 : id;
}

// The folder of a path with its last "/", and the file name.
QString BookPath(const QString& path, int k) {
    // Book 2 of /data/log.xlsx is /data/2_log.xlsx. Without a slash the index is -1, the folder
    // part is empty and the number goes before the whole text.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + QString::number(k) + QLatin1Char('_') + path.mid(slash + 1);
}

// Workbooks of one export: the chosen path first, then "1_", "2_" … before
// the file name, each with the title over every column, the header row and
// at most 49,999 records. A further workbook opens only when a record
// follows a full one.
class WorkbookSeries {
public:
    // Stores the settings and opens nothing. Callers run Open, then Add for each record, then
    // Finish, and go on only if Open returned true.
    WorkbookSeries(const QString& path, const QString& title, const QStringList& headers)
        : m_path(path), m_title(title), m_headers(headers) {}

    bool Open() { return OpenBook(m_path); }

    // Reports no error itself: after a failure further records are skipped, and Finish returns
    // false. The values belong to the columns from the second on, since the first holds the record
    // number.
    void Add(const QStringList& values) {
        if (m_failed) return;
        // Record 50,000 finds m_record at 49,999, so the full book is saved and the one prefixed
        // "1_" is opened. OpenBook resets the counters, so that record becomes number 1 in row 3
        // there.
        if (m_record == kRecordsPerBook && !NextBook()) return;
        ++m_record;
        Write(m_row, 1, QString::number(m_record));
        for (int c = 0; c < values.size(); ++c) Write(m_row, c + 2, values.at(c));
        ++m_row;
    }

    // Saves the last workbook; NextBook has saved those before it. After an earlier failure
    // nothing more is saved.
    bool Finish() {
        if (m_failed) return false;
        if (m_excel.Save()) return true;
        TextNotify(QLogSearchMainDlg::tr("Open excel file failed."));
        return false;
    }

private:
    bool OpenBook(const QString& path) {
        if (!m_excel.OpenExcel(path.toUtf8().toStdString(), true, std::string())) {
            TextNotify(QLogSearchMainDlg::tr("Failure to open,be sure to close file."));
            m_failed = true;
            return false;
        }
        // The three property calls stand just before the title, the header row and the records
        // they are meant for, so this order has to be kept.
        m_excel.SetTitleProperty();
        if (!m_excel.SetMergeCellValue(1, 1, 1, m_headers.size(), m_title.toUtf8().toStdString()))
            m_failed = true;
        m_excel.SetCellHeaderProperty();
        for (int c = 0; c < m_headers.size(); ++c) Write(2, c + 1, m_headers.at(c));
        m_excel.SetCellContextProperty();
        // Row 1 holds the title and row 2 the headers, so records begin in row 3.
        m_row = 3;
        m_record = 0;
        return !m_failed;
    }
    bool NextBook() {
        // Saved before Reset and before the next file is opened, as the same m_excel object serves
        // all books of the series.
        if (!m_excel.Save()) {
            TextNotify(QLogSearchMainDlg::tr("Open excel file failed."));
            m_failed = true;
            return false;
        }
        m_excel.Reset();
        return OpenBook(BookPath(m_path, ++m_books));
    }
    // A failed cell does not stop the current record; it sets m_failed, which makes later Add
    // calls return at once and Finish report failure.
    void Write(int row, int column, const QString& text) {
        if (!m_excel.SetCellValue(row, column, text.toUtf8().toStdString())) m_failed = true;
    }

    CXlntExcelAPI m_excel;
    QString m_path;
    QString m_title;
    QStringList m_headers;
    // Sheet row the next record goes to.
    int m_row = 3;
    // Records in the current workbook, which is also the number last written to column 1.
    int m_record = 0;
    int m_books = 0;
    // Once set it stays set, so one failure in any workbook fails the whole export.
    bool m_failed = false;
};

// Takes the captions from the table's model, so the workbook shows the same words as the table. A
// smaller count leaves out the columns at the end.
QStringList Headers(const QStandardItemModel* model, int count) {
    QStringList headers;
    for (int c = 0; c < count; ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    return headers;
}

}  // namespace

// What the rows of one export share, each asked once for the export: the
// time zone, and the names of alarm types, devices, channels and states.
struct QLogSearchMainDlg::ExportNames {
    LogTimeText::LocalTimeTexts times;
    QHash<int, QString> types;
    QHash<long long, QString> devices;
    // Keyed by device and channel together, since different devices can use the same channel
    // number.
    QHash<QPair<long long, int>, QString> channels;
    QHash<int, QString> events;
    QHash<int, QString> states;
    QHash<int, QString> descriptions;

    QString Time(long long secs) { return times.Text(secs); }
    template <typename Key, typename Make>
    static const QString& Of(QHash<Key, QString>& cache, const Key& key, Make make) {
        // make runs only when the key is absent. An empty name is stored like any other, so it is
        // not looked up again either.
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.insert(key, make());
        return it.value();
    }
};

// The texts of one alarm row, as the table, the .xml file and the workbook
// show them.
QLogSearchMainDlg::AlarmRowTexts QLogSearchMainDlg::ExportAlarmTexts(const Quelt::ADSAlarmInfo& row,
                                                                     ExportNames& names) {
    const long long device = DeviceIdOf(row.szDevId);
    const int type = row.nAlarmType;
    AlarmRowTexts t;
    t.time = names.Time(row.nAlarmTime);
    // Only the plain type name is cached. The detail comes from this row's extra text and has to
    // be worked out for each row.
    t.type = AlarmNameWithDetail(
        ExportNames::Of(names.types, type, [type] { return QCommon::GetAlarmNameByType(type, 0); }), type,
        row.szExtraInfo);
    t.event =
        ExportNames::Of(names.events, row.nEventType, [&] { return GetAlarmEventType(row.nEventType); });
    t.device = ExportNames::Of(names.devices, device,
                               [device] { return QString::fromStdString(QCommon::GetDeviceName(device)); });
    t.channel = ExportNames::Of(names.channels, qMakePair(device, row.nChannel), [&] {
        return QString::fromStdString(AlarmSchemeCommon::GetChannelName(device, row.nChannel, type));
    });
    t.handling =
        ExportNames::Of(names.states, row.nHandleState, [&] { return GetAlarmState(row.nHandleState); });
    // A remark follows the state in brackets: state "Done" with remark "ok" reads Done(ok). Both
    // texts are filled in by one arg call, so a %1 or %2 inside them is left alone.
    if (row.szHandleRemark[0] != '\0')
        t.handling = QStringLiteral("%1(%2)").arg(t.handling, QString::fromUtf8(row.szHandleRemark));
    return t;
}

// Every record of the last alarm search, the rows it counted and no other:
// blocks read on from the key of the previous block's last row.
bool QLogSearchMainDlg::ForEachExportAlarm(const std::function<void(const Quelt::ADSAlarmInfo&)>& take) {
    if (!m_bHaveAlarmQuery || m_lastAlarmCond.alarmTypes.empty()) return false;
    AlarmEventDBManager* store = AlarmEventManager::Instance()->dbManager;
    AlarmEventDBManager::LogKey after;
    std::vector<Quelt::ADSAlarmInfo> rows;
    rows.reserve(kAlarmBlock);
    // A full block means there may be more. 4,500 records come as 2,000, 2,000 and 500; exactly
    // 4,000 need a third, empty read to end the loop.
    do {
        rows.clear();
        store->QueryAlarmLogAfter(m_lastAlarmCond, after, kAlarmBlock, rows);
        // The row handed to take lives in the block buffer, which is emptied for the next read, so
        // a callback must copy what it wants to keep.
        for (const Quelt::ADSAlarmInfo& row : rows) take(row);
    } while (static_cast<int>(rows.size()) == kAlarmBlock);
    return true;
}

// Follows the same choice of log as the export itself: device rows for a search kind other than 0,
// then alarm records for client log type 2, and client rows for the remaining types.
bool QLogSearchMainDlg::HasRowsToExport() const {
    if (m_nSearchKind != 0) return !m_mapDevLog.isEmpty();
    if (m_nClientLogType == 2) return m_nAlarmLogCount != 0;
    return !m_mapClientLog.empty();
}

void QLogSearchMainDlg::OnBtnExport() {
    if (!HasRowsToExport()) {
        Inform(tr("No matching records!"));
        return;
    }
    // Proposed name only, such as 2024-03-05_07_08_09.xml. The extension of the path finally
    // chosen decides the format.
    const QString name =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")) + QStringLiteral(".xml");
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save as..."), QUserFileFolder(name), QString());
    if (path.isEmpty()) return;
    QRememberUserFile(path);
    ExportToFile(path);
}

// Needs no file dialog, only a path. It checks the target folder first, then fetches client rows
// if needed, then writes, and ends with a single notification for success or failure.
void QLogSearchMainDlg::ExportToFile(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // For a file directly under the root the part before the slash is empty, so the root is named
    // explicitly.
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    // A folder that is not there is told as such, not as a full volume.
    if (slash >= 0 && !QFileInfo::exists(folder)) {
        Inform(tr("Path \"%1\" does not exist, please change the path").arg(folder));
        return;
    }
    const QStorageInfo storage(folder);
    // bytesFree() is -1 for a volume that cannot be determined, so the comparison covers that case
    // as well as a full one.
    if (slash < 0 || storage.bytesFree() <= 0) {
        Inform(tr("Path \"%1\" Not enough free storage space please change the path").arg(folder));
        return;
    }
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // Compared exactly and with case: for .XML or another extension no writer runs, written stays
    // false and the failure notice appears.
    const QString suffix = dot < 0 ? path : path.mid(dot);
    const bool client = m_nSearchKind == 0 && m_nClientLogType != 2;
    // Both client writers read m_mapExportClientLog, so it is filled before the format is chosen.
    // Device rows are already held in m_mapDevLog, and alarm rows are read block by block while
    // writing.
    if (client && !QueryExportClientRows()) {
        Inform(tr("Query client log failed!"));
        return;
    }
    bool written = false;
    if (suffix == QLatin1String(".xml")) {
        written = ExportToXml(path);
    } else if (suffix == QLatin1String(".xlsx")) {
        if (m_nSearchKind != 0)
            written = ExportDevlogToExcel(path);
        else if (m_nClientLogType == 2)
            written = ExportAlarmlogToExcel(path);
        else
            written = ExportClientlogToExcel(path);
    }
    if (written)
        theApp.AddNotification(tr("Export successfully!"), path, 4);
    else
        theApp.AddNotification(tr("Prompt"), tr("Export failed!"), 1);
}

// The rows of the last client search, whole keyword included; a System Log
// export before any search searches first.
bool QLogSearchMainDlg::QueryExportClientRows() {
    // Drops the rows of an earlier export first, so that they do not mix with the new result.
    DeleteClientRows(m_mapExportClientLog);
    if (!m_bSearched && m_nClientLogType == 0) OnBtnSearch();
    if (!m_pClientLogSearch) return false;
    return m_pClientLogSearch->QueryClientLog(static_cast<unsigned int>(m_tmLastStart),
                                              static_cast<unsigned int>(m_tmLastEnd), LastKeyword(),
                                              m_mapLastDecr, 0, 0, m_mapExportClientLog) == 0;
}

bool QLogSearchMainDlg::ExportToXml(const QString& path) {
    // The document is a member and still holds the previous export, so it is emptied before the
    // new tree is built.
    m_xmlDoc.reset();
    kbl::pugi::xml_node declaration = m_xmlDoc.append_child(kbl::pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    // Chosen together with the kind of log, but written to the program log only if saving fails.
    const char* failure = nullptr;
    if (m_nSearchKind != 0) {
        failure = "fail to xport dev log.";
        AppendDevXmlRows();
    } else if (m_nClientLogType == 2) {
        failure = "fail to export alarm log.";
        AppendAlarmXmlRows();
    } else {
        failure = "fail to export client log.";
        AppendClientXmlRows();
    }
    if (SaveXml(m_xmlDoc, path)) return true;
    LogLine(failure);
    return false;
}

namespace {

kbl::pugi::xml_node AppendRow(kbl::pugi::xml_node root, const char* name, const QByteArray& line) {
    kbl::pugi::xml_node row = root.append_child(kbl::pugi::node_element);
    row.set_name(name);
    // The pairs become the element's text, not XML attributes. Characters such as < and & in the
    // text are escaped when the document is saved.
    row.append_child(kbl::pugi::node_pcdata).set_value(line.constData());
    return row;
}

}  // namespace

void QLogSearchMainDlg::AppendClientXmlRows() {
    kbl::pugi::xml_node root = m_xmlDoc.append_child("LogInfo");
    const bool operate = m_nClientLogType == 1;
    // Counts the rows written, independent of the map's keys, so nID starts at 1 and has no gaps.
    int id = 0;
    ExportNames names;
    for (const auto& entry : m_mapExportClientLog) {
        const DCM::ClientLogInfo& r = *entry.second;
        const QByteArray time = CutUtf8(names.Time(r.operTime).toUtf8(), kNameCut);
        const QByteArray decr = CutUtf8(ExportNames::Of(names.descriptions, r.decrInfo,
                                                        [&] { return ConvertDecrInfoTypeToText(r.decrInfo); })
                                            .toUtf8(),
                                        kNameCut);
        // Log type 1 carries three more fields: device, channel and note. Time and description are
        // cut singly above, while the other texts are bounded only by the 2,047 bytes of the whole
        // line.
        const QByteArray line =
            operate ? XmlLine(++id,
                              {{"szUserName", r.userName},
                               {"nOperTime", time},
                               {"DecrInfo", decr},
                               {"DevName", r.devName},
                               {"ChnlName", r.chnlName},
                               {"Note", r.note}},
                              true, 2048)
                    : XmlLine(++id, {{"szUserName", r.userName}, {"nOperTime", time}, {"DecrInfo", decr}},
                              true, 2048);
        AppendRow(root, "loginfo", line);
    }
}

void QLogSearchMainDlg::AppendDevXmlRows() {
    kbl::pugi::xml_node root = m_xmlDoc.append_child("DevlogInfo");
    // Relies on the gapless keys from OnGetDevLogInfo: on a missing key, operator[] of this map
    // would insert an empty row and change the size being counted to.
    for (int key = 0; key < m_mapDevLog.size(); ++key) {
        const Quelt::LogDetail& r = m_mapDevLog[key];
        auto cut = [](const kbl::DStr& s) { return CutUtf8(QByteArray(s.c_str()), kNameCut); };
        // The line limit can still take effect after the single cuts: three values of 63 bytes and
        // a remark of 255 make 444, names, quotes and blanks add 68, and the id at least 1,
        // against 511 allowed.
        AppendRow(root, "devloginfo",
                  XmlLine(key + 1,
                          {{"nOperTime", cut(r.strTime)},
                           {"szUserName", cut(r.strUser)},
                           {"EventType", cut(r.strType)},
                           {"Remarks", DeviceRemark(r.strDetail.c_str())}},
                          true, 512));
    }
}

// nID runs on across the blocks, as the workbook's numbers do.
void QLogSearchMainDlg::AppendAlarmXmlRows() {
    kbl::pugi::xml_node root = m_xmlDoc.append_child("AlarmlogInfo");
    int id = 0;
    // Declared outside the callback, so the names looked up for one block serve all later ones.
    ExportNames names;
    ForEachExportAlarm([&](const Quelt::ADSAlarmInfo& row) {
        const AlarmRowTexts t = ExportAlarmTexts(row, names);
        auto cut = [](const QString& s) { return CutUtf8(s.toUtf8(), kNameCut); };
        AppendRow(root, "alarmloginfo",
                  XmlLine(++id,
                          {{"nOperTime", cut(t.time)},
                           {"AlarmType", cut(t.type)},
                           {"EventType", cut(t.event)},
                           {"DevName", cut(t.device)},
                           {"ChnlName", cut(t.channel)},
                           {"Deal message", CutUtf8(t.handling.toUtf8(), 2047)}},
                          false, 4096));
    });
}

// With no rows it returns false before a file is opened, unlike the .xml export, which then writes
// a document with just its root element.
bool QLogSearchMainDlg::ExportClientlogToExcel(QString path) {
    if (m_mapExportClientLog.empty()) return false;
    const bool operate = m_nClientLogType == 1;
    // The four columns are the number and the three values each row has. Type 1 takes all columns
    // of the model, and the three extra values are added below under the same condition.
    const int columns = operate ? m_pClientLogModel->columnCount() : 4;
    WorkbookSeries books(path, tr("Client Log"), Headers(m_pClientLogModel, columns));
    if (!books.Open()) return false;
    ExportNames names;
    for (const auto& entry : m_mapExportClientLog) {
        const DCM::ClientLogInfo& r = *entry.second;
        QStringList values{names.Time(r.operTime), QString::fromUtf8(r.userName),
                           ExportNames::Of(names.descriptions, r.decrInfo,
                                           [&] { return ConvertDecrInfoTypeToText(r.decrInfo); })};
        if (operate)
            values << QString::fromUtf8(r.devName) << QString::fromUtf8(r.chnlName)
                   << QString::fromUtf8(r.note);
        books.Add(values);
    }
    return books.Finish();
}

bool QLogSearchMainDlg::ExportDevlogToExcel(QString path) {
    if (m_mapDevLog.isEmpty()) return false;
    // Five headers: the number that WorkbookSeries writes itself, and the four values added per
    // row.
    WorkbookSeries books(path, tr("Device Log"), Headers(m_pDevLogModel, 5));
    if (!books.Open()) return false;
    for (int key = 0; key < m_mapDevLog.size(); ++key) {
        const Quelt::LogDetail& r = m_mapDevLog[key];
        books.Add({QString::fromUtf8(r.strTime.c_str()), QString::fromUtf8(r.strUser.c_str()),
                   QString::fromUtf8(r.strType.c_str()), QString::fromUtf8(r.strDetail.c_str())});
    }
    return books.Finish();
}

// The extra columns follow the alarm types of the whole result: "Car Speed"
// (562), "User ID" and "Person Name" (579, 15), "Temperature" (183).
bool QLogSearchMainDlg::ExportAlarmlogToExcel(QString path) {
    if (m_nAlarmLogCount < 1 || !m_bHaveAlarmQuery) return false;
    // Asked before the first row is read, because the header row is written when the workbook
    // opens and the columns must be settled by then.
    const QSet<int> types = AlarmEventManager::Instance()->dbManager->GetExportAlarmType(m_lastAlarmCond);
    const bool speed = types.contains(562);
    const bool person = types.contains(579) || types.contains(15);
    const bool temperature = types.contains(183);
    // The model's last two columns are left out. The rest must match the record number and the six
    // texts each row starts with below, or the extra columns would stand under the wrong captions.
    QStringList headers = Headers(m_pAlarmLogModel, m_pAlarmLogModel->columnCount() - 2);
    if (speed) headers << ObjectText("Car Speed");
    if (person) headers << ObjectText("User ID") << ObjectText("Person Name");
    if (temperature) headers << ObjectText("Temperature");
    WorkbookSeries books(path, tr("Alarm Log"), headers);
    if (!books.Open()) return false;
    const QString none = QStringLiteral("--");
    ExportNames names;
    ForEachExportAlarm([&](const Quelt::ADSAlarmInfo& row) {
        const AlarmRowTexts t = ExportAlarmTexts(row, names);
        QStringList values{t.time,   t.type,    t.event,
                           t.device, t.channel, QString::fromUtf8(CutUtf8(t.handling.toUtf8(), 1023))};
        const QString extra = QString::fromUtf8(row.szExtraInfo);
        // Once the column exists each row fills it, with "--" for other alarm types or an
        // unexpected form, so that later columns stay aligned. A type 562 text of a$60 gives 60.
        if (speed) {
            const QStringList p = extra.split(QLatin1Char('$'));
            values << (row.nAlarmType == 562 && p.size() == 2 ? p.at(1) : none);
        }
        // Two columns hang on this one flag, so two values are added in either case. For types 579
        // and 15, a|17|b gives 17 and b.
        if (person) {
            const QStringList p = extra.split(QLatin1Char('|'));
            const bool ok = (row.nAlarmType == 579 || row.nAlarmType == 15) && p.size() == 3;
            values << (ok ? p.at(1) : none) << (ok ? p.at(2) : none);
        }
        // Needs exactly four parts between the $ signs; the second is read as a decimal number and
        // the third as a whole one. A part that is not a number is passed on as 0.
        if (temperature) {
            const QStringList p = extra.split(QLatin1Char('$'));
            values << (row.nAlarmType == 183 && p.size() == 4
                           ? GetTempEventInfo(p.at(1).toFloat(), p.at(2).toInt())
                           : none);
        }
        books.Add(values);
    });
    return books.Finish();
}
