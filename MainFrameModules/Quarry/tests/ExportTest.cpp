// The log export: .xml files checked by xmllint and read back by python's
// xml.etree, .xlsx workbooks read by openpyxl and cross-checked with
// xlsx2csv; workbooks of at most 49,999 records; the outcome of every kind of
// failure; exports that hold the last search's rows; the Export button with
// its save dialog.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTimer>

#include <unistd.h>

#include <functional>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "QLogSearchCtrl/QDevNameComboBox.h"
#include "QuarryTestSupport.h"
#include "kbqttest/Dialogs.h"

namespace {

using QuarryTest::PageTest;
using QuarryTest::WaitFor;

// Compared as the whole first line of the file in XmlOfClientLogs, so a changed quote, blank or
// letter case in the declaration fails that case even where the XML stays well formed.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Keeps the name the save dialog offers when it shows.
std::function<void(QFileDialog*)> NameOffered(QString& offered) {
    // The lambda holds a reference, so the caller's string must outlive the dialog that fills it.
    // With nothing selected, value(0) yields an empty string instead of reading past the list.
    return [&offered](QFileDialog* dialog) { offered = dialog->selectedFiles().value(0); };
}

// n counts copies of s, not characters or bytes; zero or less gives an empty string. Cases that
// measure a limit in bytes have to allow for the UTF-8 length of s themselves.
QString Repeat(const QString& s, int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Makes an SQL text literal by doubling the quotes inside it: a<b&c'd becomes 'a<b&c''d'. s is
// taken by value, so replace() changes only the copy. An empty text becomes '', not NULL.
QString Quoted(QString s) {
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Seconds since the epoch for a minute counted from 08:00 local time today: Today(2) is 08:02:00.
// Larger minutes are newer rows, which the expected orders below rely on.
qint64 Today(int minute) {
    return QDateTime(QDate::currentDate(), QTime(8, 0)).addSecs(60 * minute).toSecsSinceEpoch();
}

// Turns the seconds back into local time, the zone Today() starts from, so TimeText(Today(3)) ends
// in 08:03:00 whatever the machine's time zone.
QString TimeText(qint64 at) {
    return QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Base of the export cases. A case seeds the log databases with SQL and searches through the page,
// or puts device rows straight into the page; it then calls ExportToFile on a path in the test's
// own folder and checks both the notifications and the file as ReadExport gives it back.
class ExportPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        int ignored = 0;
        // Both databases are queried once through their managers before a case seeds them with
        // SQL; the counts themselves are not used.
        ClientLogCtrl::GetInstance()->CountRows(ClientLogCtrl::Search(), ignored);
        AlarmEventManager::Instance()->dbManager->QueryAlarmLogCount(AlarmQueryCondition(), ignored);
        Dialog().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
        // Drops whatever was notified while the page was set up. Cases compare Outcome() with an
        // exact list, so a notice left over from here would fail them.
        KBGUI::Testing::TakeNotifications();
    }

    // A client row: logType 1 a system row, 2 an operation row.
    static QString ClientRow(int minute, int code, int logType, const QString& user, const QString& note) {
        // The markers follow the columns, not the parameters: logType fills %3 and code %4. In the
        // exports code 1 reads "User Login", 2 "User Logout" and 5 "Start Record". The note is
        // filled in last, so a percent sign with a digit in it is not taken for a marker; in the
        // user name it would be.
        return QStringLiteral(
                   "INSERT INTO ClientLog (userName, operTime, logType, decrInfo, deviceId, channel, "
                   "devName, chnlName, note) VALUES (%1, %2, %3, %4, 1, 0, 'Recorder-1', 'Camera 1', "
                   "%5);\n")
            .arg(Quoted(user))
            .arg(Today(minute))
            .arg(logType)
            .arg(code)
            .arg(Quoted(note));
    }
    static QString AlarmRow(qint64 at, int type, int device, int channel, const QString& extra = QString(),
                            int deal = 16, const QString& remark = QString()) {
        // %1 and %2 each occur more than once and are replaced everywhere, so the source and
        // camera ids agree with the device and channel: device 3, channel 0 gives '3$1$0$0'. The
        // default deal state 16 is exported as "Unhandled"; 2 with the remark "seen" as
        // "Handled(seen)".
        return QStringLiteral(
                   "INSERT INTO events (source_id, alarm_type, device_id, channel, camera_id, "
                   "event_state, event_time, deal_state, remark, object_text) VALUES "
                   "('%1$1$0$%2', %3, %1, %2, '%1$1$0$%2', 1, %4, %5, %6, %7);\n")
            .arg(device)
            .arg(channel)
            .arg(type)
            .arg(at)
            .arg(deal)
            .arg(Quoted(remark))
            .arg(Quoted(extra));
    }
    // n alarms of type 2 on device 1, one a second from 08:00 today.
    static QString ManyAlarms(int n) {
        // The recursion starts at 0 and adds a row while i is below n - 1, so i runs from 0 to n -
        // 1. For n = 4001 the last i is 4000, which puts the newest alarm at 09:06:40. n must be
        // at least 1: the starting row is made in any case.
        return QStringLiteral(
                   "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                   "INSERT INTO events (source_id, alarm_type, device_id, channel, camera_id, "
                   "event_state, event_time, deal_state) SELECT '1$1$0$0', 2, 1, 0, '1$1$0$0', 1, "
                   "%2 + i, 16 FROM k;\n")
            .arg(n - 1)
            .arg(Today(0));
    }
    // Writes to the database file behind the page's back, so the rows count only for a search made
    // afterwards. A failed ASSERT here leaves just this helper; the case that called it goes on.
    static void SeedClient(const QString& sql) {
        ASSERT_TRUE(QuarryTest::Sqlite(ClientLogCtrl::DatabasePath(), sql));
    }
    static void SeedAlarms(const QString& sql) {
        ASSERT_TRUE(QuarryTest::Sqlite(AlarmEventDBManager::DatabasePath(), sql));
    }

    // The index picks the log: 0 system, 1 operation, 2 alarm. It changes the choice only; the
    // rows come with the next Search().
    void ChooseKind(int index) { Dialog().ui.m_cmLogType->setCurrentIndex(index); }
    void Search() { Dialog().ui.m_pushBtnSearch->click(); }
    // The kind is chosen first, then the filters are widened: row 0 of the device box ticks every
    // device, and the mask has bits 26 to 32 set, which the description box reads as "All" for
    // alarms. A case that needs a narrower device choice sets the boxes itself.
    void SearchAlarms() {
        ChooseKind(2);
        Dialog().m_pClientDevNameCombo->OnChecked(0, true);
        Dialog().m_pDecrInfoCombo->SetDecrTypeState(0x1fc000000LL);
        Search();
    }
    // Leaves the page as if a device search had found these rows, so no device is needed. Keys run
    // from 0 in list order, and that order gives the exported numbers. An empty list stands for a
    // search without results.
    void UseDeviceRows(const QList<Quelt::LogDetail>& rows) {
        Dialog().m_nSearchKind = 1;
        Dialog().m_mapDevLog.clear();
        for (int i = 0; i < rows.size(); ++i) Dialog().m_mapDevLog.insert(i, rows.at(i));
    }
    // The detail comes as bytes because the limit tested on remarks is one of bytes: callers with
    // text beyond ASCII pass it as UTF-8.
    static Quelt::LogDetail DeviceRow(const char* time, const char* type, const char* user,
                                      const QByteArray& detail) {
        Quelt::LogDetail d;
        d.strTime = time;
        d.strType = type;
        d.strUser = user;
        d.strDetail = detail.constData();
        return d;
    }

    QString Path(const QString& name) const { return m_folder.File(name); }

    // A missing "rows" entry gives an empty list, so an unreadable export shows up as a failed
    // comparison and not as a crash.
    static QStringList RowTexts(const QJsonObject& xml) {
        QStringList texts;
        for (const QJsonValue& row : xml.value("rows").toArray())
            texts << row.toObject().value("text").toString();
        return texts;
    }
    // row counts from 1 as in the sheet: 1 is the title, 2 the headings, 3 the first record. A row
    // past the end gives an empty list. toString() turns a JSON value that is not a string into
    // "", so numbers have to arrive as text, as "1" does.
    static QStringList SheetRow(const QJsonObject& xlsx, int row) {
        QStringList cells;
        for (const QJsonValue& v : xlsx.value("rows").toArray().at(row - 1).toArray()) cells << v.toString();
        return cells;
    }

    // The notifications since the last call, as "title|text|kind".
    static QStringList Outcome() {
        // Taking the notifications empties their queue: a second call without an export in between
        // returns an empty list. A case that skips the check after one export finds that notice in
        // front of the next one's.
        QStringList out;
        for (const auto& n : KBGUI::Testing::TakeNotifications())
            out << QStringLiteral("%1|%2|%3").arg(n.title, n.text).arg(n.kind);
        return out;
    }
    // The last of them ("" when there is none: the case fails, the program goes on).
    static QString LastOutcome() {
        // Empties the whole queue, earlier notices included. It suits exports that notify more
        // than once, such as a workbook that cannot be opened, which reports the open failure and
        // then the failed export.
        const QStringList all = Outcome();
        return all.isEmpty() ? QString() : all.last();
    }
    static QString Success(const QString& path) {
        return QStringLiteral("Export successfully!|%1|4").arg(path);
    }
    // Kind 1 shows the text alone.
    static QString Failed() { return QStringLiteral("|Export failed!|1"); }
};

TEST_F(ExportPage, XmlOfClientLogs) {
    // The user name and the note carry markup characters and quotes. They must come back from the
    // parser unchanged while xmllint still accepts the file, which holds only if they are escaped
    // on writing. Of the three rows, the two of logType 1 belong to the system log, newest first.
    SeedClient(ClientRow(1, 1, 1, QStringLiteral("a<b&c'd"), QString()) +
               ClientRow(2, 2, 1, QStringLiteral("admin"), QString()) +
               ClientRow(3, 5, 2, QStringLiteral("admin"), QStringLiteral("x<y & 'z'")));
    ChooseKind(0);
    Search();
    Dialog().ExportToFile(Path("system.xml"));
    EXPECT_EQ(Outcome(), QStringList{Success(Path("system.xml"))});
    QJsonObject xml = QuarryTest::ReadExport("xml", Path("system.xml"));
    EXPECT_EQ(xml.value("xmllint").toInt(), 0);
    EXPECT_EQ(xml.value("first_line").toString(), QLatin1String(kDeclaration));
    EXPECT_EQ(xml.value("root").toString(), QStringLiteral("LogInfo"));
    EXPECT_EQ(RowTexts(xml),
              (QStringList{
                  QStringLiteral("nID = '1' szUserName = 'admin' nOperTime = '%1' DecrInfo = 'User Logout' ")
                      .arg(TimeText(Today(2))),
                  QStringLiteral("nID = '2' szUserName = 'a<b&c'd' nOperTime = '%1' DecrInfo = 'User Login' ")
                      .arg(TimeText(Today(1)))}));
    EXPECT_EQ(xml.value("rows").toArray().at(0).toObject().value("tag").toString(),
              QStringLiteral("loginfo"));

    // The same database under the other kind: only the row of logType 2 is exported, its number
    // starts at 1 again, and the device, channel and note fields join the text.
    ChooseKind(1);
    Search();
    Dialog().ExportToFile(Path("operate.xml"));
    xml = QuarryTest::ReadExport("xml", Path("operate.xml"));
    EXPECT_EQ(xml.value("xmllint").toInt(), 0);
    EXPECT_EQ(RowTexts(xml),
              QStringList{QStringLiteral("nID = '1' szUserName = 'admin' nOperTime = '%1' DecrInfo = "
                                         "'Start Record' DevName = 'Recorder-1' ChnlName = 'Camera 1' "
                                         "Note = 'x<y & 'z'' ")
                              .arg(TimeText(Today(3)))});
}

TEST_F(ExportPage, XmlOfDeviceLogsCleansRemarksAndCutsOnCharacters) {
    // This character takes three bytes in UTF-8. With the "a" in front, 84 of them make 1 + 84 * 3
    // = 253 bytes, and an 85th would end at 256.
    const QString cjk = Repeat(QStringLiteral("\u6f22"), 100);
    // In C++ "x\\ny" is a backslash followed by the letter n, not a line break. Angle brackets
    // turn into dashes, while each quote, the backslash and its n turn into a blank, which is why
    // the expected remark has double blanks and keeps its length.
    UseDeviceRows({DeviceRow("2024-03-05 10:00:00", "LogIn", "admin", "a<b>c \"q\" x\\ny"),
                   DeviceRow("2024-03-05 10:01:00", "Storage", "System", ("a" + cjk).toUtf8())});
    Dialog().ExportToFile(Path("device.xml"));
    EXPECT_EQ(Outcome(), QStringList{Success(Path("device.xml"))});
    const QJsonObject xml = QuarryTest::ReadExport("xml", Path("device.xml"));
    EXPECT_EQ(xml.value("xmllint").toInt(), 0);
    EXPECT_EQ(xml.value("root").toString(), QStringLiteral("DevlogInfo"));
    EXPECT_EQ(xml.value("rows").toArray().at(0).toObject().value("tag").toString(),
              QStringLiteral("devloginfo"));
    // 255 bytes would end inside the 85th character: 84 are kept.
    EXPECT_EQ(RowTexts(xml),
              (QStringList{
                  QStringLiteral("nID = '1' nOperTime = '2024-03-05 10:00:00' szUserName = 'admin' EventType "
                                 "= 'LogIn' Remarks = 'a-b-c  q  x  y' "),
                  QStringLiteral("nID = '2' nOperTime = '2024-03-05 10:01:00' szUserName = 'System' "
                                 "EventType = 'Storage' Remarks = 'a%1' ")
                      .arg(cjk.left(84))}));
}

TEST_F(ExportPage, XmlOfAlarmsNumbersOnAcrossBlocks) {
    SeedAlarms(ManyAlarms(4001));
    SearchAlarms();
    ASSERT_EQ(Dialog().m_nAlarmLogCount, 4001);
    Dialog().ExportToFile(Path("alarms.xml"));
    EXPECT_EQ(Outcome(), QStringList{Success(Path("alarms.xml"))});
    const QJsonObject xml = QuarryTest::ReadExport("xml", Path("alarms.xml"));
    EXPECT_EQ(xml.value("xmllint").toInt(), 0);
    EXPECT_EQ(xml.value("root").toString(), QStringLiteral("AlarmlogInfo"));
    const QStringList rows = RowTexts(xml);
    // Has to be an ASSERT: the loop below indexes the list up to 4000.
    ASSERT_EQ(rows.size(), 4001);
    const QString channel = QString::fromStdString(AlarmSchemeCommon::GetChannelName(1, 0, 2));
    // The store's order is newest first.
    EXPECT_EQ(rows.first(),
              QStringLiteral("nID = '1' nOperTime = '%1' AlarmType = 'External Alarm' EventType = "
                             "'Event Occur' DevName = 'Recorder-1' ChnlName = '%2' Deal message = "
                             "'Unhandled'")
                  .arg(TimeText(Today(0) + 4000), channel));
    // Two neighbours in the middle and the last row: numbering that started again anywhere before
    // them would show here.
    for (int id : {2000, 2001, 4001})
        EXPECT_TRUE(rows.at(id - 1).startsWith(QStringLiteral("nID = '%1' ").arg(id))) << id;
}

TEST_F(ExportPage, XlsxOfOperationLogs) {
    SeedClient(ClientRow(3, 5, 2, QStringLiteral("admin"), QStringLiteral("x<y & 'z'")));
    ChooseKind(1);
    Search();
    Dialog().ExportToFile(Path("operate.xlsx"));
    EXPECT_EQ(Outcome(), QStringList{Success(Path("operate.xlsx"))});
    const QJsonObject xlsx = QuarryTest::ReadExport("xlsx", Path("operate.xlsx"));
    EXPECT_TRUE(xlsx.value("csv_match").toBool());
    EXPECT_EQ(xlsx.value("merged").toArray(), QJsonArray{"A1:G1"});
    EXPECT_EQ(SheetRow(xlsx, 1).value(0), QStringLiteral("Client Log"));
    EXPECT_EQ(SheetRow(xlsx, 2),
              (QStringList{"No.", "Time", "User Name", "Event Type", "Device", "Channel Name", "Remark"}));
    EXPECT_EQ(SheetRow(xlsx, 3), (QStringList{"1", TimeText(Today(3)), "admin", "Start Record", "Recorder-1",
                                              "Camera 1", "x<y & 'z'"}));
    EXPECT_EQ(xlsx.value("rows").toArray().size(), 3);
}

TEST_F(ExportPage, XlsxOfAlarmsAddsTheColumnsOfTheTypesFound) {
    // Type 2 adds no columns of its own, so this export gives the seven common ones, A to G, as
    // the base for the wider sheet below.
    SeedAlarms(AlarmRow(Today(1), 2, 1, 0, QString(), 2, QStringLiteral("seen")));
    SearchAlarms();
    Dialog().ExportToFile(Path("plain.xlsx"));
    QJsonObject xlsx = QuarryTest::ReadExport("xlsx", Path("plain.xlsx"));
    EXPECT_EQ(xlsx.value("merged").toArray(), QJsonArray{"A1:G1"});
    EXPECT_EQ(SheetRow(xlsx, 2), (QStringList{"No.", "Time", "Alarm Type", "Event Type", "Device",
                                              "Channel Name", "Handling Remark"}));
    EXPECT_EQ(
        SheetRow(xlsx, 3).mid(3, 4),
        (QStringList{"Event Occur", "Recorder-1",
                     QString::fromStdString(AlarmSchemeCommon::GetChannelName(1, 0, 2)), "Handled(seen)"}));

    // Each type brings its columns for the whole sheet: 562 the speed after the $, 579 the second
    // and third parts between bars, 183 the temperature. 7 + 4 columns end at K. Rows without a
    // value show "--", and so does a 579 text with only two parts.
    SeedAlarms(AlarmRow(Today(2), 562, 1, 0, QStringLiteral("plate$88")) +
               AlarmRow(Today(3), 579, 1, 0, QStringLiteral("card|u7|Ann")) +
               AlarmRow(Today(4), 579, 1, 0, QStringLiteral("only|two")) +
               AlarmRow(Today(5), 183, 1, 0, QStringLiteral("x$36.5$0$y")));
    SearchAlarms();
    Dialog().ExportToFile(Path("extra.xlsx"));
    // The notice of plain.xlsx was never taken and still waits in the queue, so only the last one
    // is compared.
    EXPECT_EQ(LastOutcome(), Success(Path("extra.xlsx")));
    xlsx = QuarryTest::ReadExport("xlsx", Path("extra.xlsx"));
    EXPECT_TRUE(xlsx.value("csv_match").toBool());
    EXPECT_EQ(xlsx.value("merged").toArray(), QJsonArray{"A1:K1"});
    EXPECT_EQ(SheetRow(xlsx, 2).mid(7), (QStringList{"Car Speed", "User ID", "Person Name", "Temperature"}));
    // The expected text is composed by the page from the second and third parts of "x$36.5$0$y".
    const QString temperature = Dialog().GetTempEventInfo(36.5f, 0);
    // Newest first: 183, 579 (two parts), 579, 562, 2.
    const QStringList extras[] = {{"--", "--", "--", temperature},
                                  {"--", "--", "--", "--"},
                                  {"--", "u7", "Ann", "--"},
                                  {"88", "--", "--", "--"},
                                  {"--", "--", "--", "--"}};
    for (int i = 0; i < 5; ++i) {
        const QStringList row = SheetRow(xlsx, 3 + i);
        EXPECT_EQ(row.value(0), QString::number(i + 1));
        EXPECT_EQ(row.mid(7), extras[i]) << i;
    }
}

// Each size its own case: writing and reading back 100000 records takes a
// while on a busy machine.
struct WorkbookSplit {
    int records;
    std::vector<int> books;  // records of the chosen file, 1_, 2_ …
};

class ExportSplit : public ExportPage, public ::testing::WithParamInterface<WorkbookSplit> {};

TEST_P(ExportSplit, WorkbooksHoldAtMost49999Records) {
    const WorkbookSplit& c = GetParam();
    QList<Quelt::LogDetail> rows;
    for (int i = 0; i < c.records; ++i) rows << DeviceRow("2024-03-05 10:00:00", "LogIn", "admin", "x");
    UseDeviceRows(rows);
    // A folder of its own, so that the count of files below sees this case's workbooks and nothing
    // else.
    const QString dir = Path(QString::number(c.records));
    ASSERT_TRUE(QDir().mkpath(dir));
    Dialog().ExportToFile(dir + "/Log.xlsx");
    // One notice for the whole export, naming the chosen file, even when numbered workbooks were
    // written beside it.
    EXPECT_EQ(Outcome(), QStringList{Success(dir + "/Log.xlsx")});
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), static_cast<int>(c.books.size()));
    for (size_t k = 0; k < c.books.size(); ++k) {
        // The chosen name goes to the first workbook; later ones get their index in front:
        // 1_Log.xlsx, 2_Log.xlsx. Record numbers begin at 1 again in each.
        const QString name = k == 0 ? QStringLiteral("Log.xlsx") : QStringLiteral("%1_Log.xlsx").arg(k);
        const QJsonObject counted = QuarryTest::ReadExport("count", dir + "/" + name);
        EXPECT_EQ(counted.value("records").toInt(), c.books[k]) << name.toStdString();
        EXPECT_EQ(counted.value("first").toString(), QStringLiteral("1"));
        EXPECT_EQ(counted.value("last").toString(), QString::number(c.books[k]));
    }
}

// The sizes sit at the edges: 49999 fills one workbook without starting another, 50000 puts a
// single record into a second, and 100000 needs a third for the last 2.
INSTANTIATE_TEST_SUITE_P(Sizes, ExportSplit,
                         ::testing::Values(WorkbookSplit{49999, {49999}}, WorkbookSplit{50000, {49999, 1}},
                                           WorkbookSplit{100000, {49999, 49999, 2}}),
                         [](const ::testing::TestParamInfo<WorkbookSplit>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, hence "Records50000".
                             return "Records" + std::to_string(info.param.records);
                         });

TEST_F(ExportPage, OutcomeOfEveryPath) {
    UseDeviceRows({DeviceRow("2024-03-05 10:00:00", "LogIn", "admin", "x")});
    // An entry that cannot be replaced stands at the chosen path.
    for (const char* name : {"taken.xml", "taken.xlsx"}) {
        // Makes a folder under the file's name.
        ASSERT_TRUE(QDir().mkpath(Path(name)));
        Dialog().ExportToFile(Path(name));
        EXPECT_EQ(LastOutcome(), Failed()) << name;
    }
    // A folder that is a file cannot take the workbook.
    QFile plain(Path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    Dialog().ExportToFile(Path("plain/log.xlsx"));
    EXPECT_EQ(Outcome(), (QStringList{"|Failure to open,be sure to close file.|1", Failed()}));
    // Root may write whatever the permission bits say, so the export would not fail and there
    // would be nothing to check.
    if (geteuid() != 0) {
        // Without the rights of root, a folder without write permission.
        ASSERT_TRUE(QDir().mkpath(Path("locked")));
        QFile old(Path("locked/old.xml"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        // Comes after old.xml is made, since the folder takes no new entries from here on. The
        // write permission is given back below, as the folder's contents cannot be removed without
        // it.
        QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ExeOwner);
        Dialog().ExportToFile(Path("locked/old.xml"));
        EXPECT_EQ(LastOutcome(), Failed());
        QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Other suffixes write nothing, an existing file of the name included.
    QFile upper(Path("old.XML"));
    // The suffix is compared with its case: .XML is refused just like .txt or no suffix at all.
    ASSERT_TRUE(upper.open(QIODevice::WriteOnly));
    upper.close();
    for (const char* name : {"old.XML", "log.txt", "noSuffix"}) {
        Dialog().ExportToFile(Path(name));
        EXPECT_EQ(Outcome(), QStringList{Failed()}) << name;
    }
    EXPECT_FALSE(QFile::exists(Path("log.txt")));
    // A folder that does not exist is told so (not as a full volume), and
    // is not made.
    KBGUI::Testing::QueueMessageBoxAnswers({0x400});
    Dialog().ExportToFile(Path("missing/log.xml"));
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text,
              QStringLiteral("Path \"%1\" does not exist, please change the path").arg(Path("missing")));
    EXPECT_EQ(Outcome(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    // A path longer than 259 bytes is written under its whole name.
    const QString deep = Path(Repeat("d", 120) + "/" + Repeat("e", 120));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longPath = deep + "/log.xml";
    ASSERT_GT(longPath.toUtf8().size(), 259);
    Dialog().ExportToFile(longPath);
    EXPECT_EQ(Outcome(), QStringList{Success(longPath)});
    EXPECT_TRUE(QFile::exists(longPath));
}

TEST_F(ExportPage, ExportsHoldTheLastSearchsRows) {
    // Three bytes a character, 768 in all. left(85) below is exactly 255 bytes, so a keyword cut
    // there would find the third and the fourth row, the whole one only the third.
    const QString keyword = Repeat(QStringLiteral("\u5b57"), 256);
    SeedClient(ClientRow(1, 5, 2, "admin", "apple") + ClientRow(2, 5, 2, "admin", "pear") +
               ClientRow(3, 5, 2, "admin", "x" + keyword) + ClientRow(4, 5, 2, "admin", keyword.left(85)));
    SeedAlarms(AlarmRow(Today(1), 2, 1, 0) + AlarmRow(Today(2), 2, 3, 0) + AlarmRow(Today(3), 2, 3, 0));
    auto exported = [this](const char* name) {
        Dialog().ExportToFile(Path(name));
        return RowTexts(QuarryTest::ReadExport("xml", Path(name))).size();
    };
    // Client: the keyword of the search, not the one typed since.
    ChooseKind(1);
    Dialog().ui.m_EditKeyword->setText("apple");
    Search();
    // Typed but not searched. "apple" and "pear" match one row each, so the count alone cannot
    // tell them apart; the check of the note does.
    Dialog().ui.m_EditKeyword->setText("pear");
    EXPECT_EQ(exported("client.xml"), 1);
    EXPECT_TRUE(
        RowTexts(QuarryTest::ReadExport("xml", Path("client.xml"))).value(0).contains("Note = 'apple'"));
    // A keyword of 256 characters is kept whole (its first 255 bytes match one more row).
    Dialog().ui.m_EditKeyword->setText(keyword);
    Search();
    ASSERT_EQ(Dialog().m_pClientLogModel->rowCount(), 1);
    EXPECT_EQ(exported("long.xml"), 1);
    // Alarm: the devices of the search, not the ones ticked since.
    ChooseKind(2);
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(0x1fc000000LL);
    QDevNameComboBox* devices = Dialog().m_pClientDevNameCombo;
    // Device 3 has two of the three alarms. Ticking every device after the search must not bring
    // in the third, so the export still holds 2 rows. SearchAlarms() would not do here, as it
    // ticks all devices before searching.
    QuarryTest::ChooseOnlyDevice(devices, 3);
    Search();
    ASSERT_EQ(Dialog().m_nAlarmLogCount, 2);
    devices->OnChecked(0, true);
    EXPECT_EQ(exported("alarm.xml"), 2);
}

TEST_F(ExportPage, SystemLogBeforeAnySearchSearchesFirst) {
    SeedClient(ClientRow(1, 1, 1, "admin", QString()) + ClientRow(2, 2, 1, "admin", QString()));
    // Makes sure that neither the page nor the fixture has searched yet; otherwise the rows could
    // come from an earlier search and the case would prove nothing.
    ASSERT_FALSE(Dialog().m_bSearched);
    Dialog().ExportToFile(Path("first.xml"));
    EXPECT_TRUE(Dialog().m_bSearched);
    EXPECT_EQ(RowTexts(QuarryTest::ReadExport("xml", Path("first.xml"))).size(), 2);
}

TEST_F(ExportPage, TheButtonAsksForANameAndReportsTheFile) {
    // Nothing found yet: the box, no dialog.
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    UseDeviceRows({});
    Dialog().ui.m_pushBtnExport->click();
    ASSERT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);

    UseDeviceRows({DeviceRow("2024-03-05 10:00:00", "LogIn", "admin", "x")});
    QString offered;
    // Set up before the click, because the dialog opens and closes within it; offered is filled by
    // the time click() returns.
    kbqttest::AnswerNextFileDialog(QString(), NameOffered(offered));
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_EQ(Outcome(), QStringList());
    // The default name: the time of day, .xml.
    EXPECT_TRUE(offered.contains(QRegularExpression("/\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.xml$")))
        << offered.toStdString();
    // The dialog proposes .xml, yet the suffix of the chosen name decides the format: this one is
    // read back as a workbook.
    kbqttest::AnswerNextFileDialog(Path("chosen.xlsx"));
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_EQ(Outcome(), QStringList{Success(Path("chosen.xlsx"))});
    EXPECT_EQ(SheetRow(QuarryTest::ReadExport("xlsx", Path("chosen.xlsx")), 1).value(0),
              QStringLiteral("Device Log"));
}

// Save as... opens in the user's documents folder (never the application
// folder among the program's files), then where the last export went.
TEST_F(ExportPage, SaveAsOpensInTheDocumentsFolderThenWhereTheLastFileWent) {
    // The environment belongs to the whole process, so HOME is kept here and put back at the end
    // for the cases that run later.
    const QByteArray home = qgetenv("HOME");
    const QString ownHome = Path("home");
    ASSERT_TRUE(QDir().mkpath(ownHome + "/Documents"));
    qputenv("HOME", ownHome.toLocal8Bit());
    UseDeviceRows({DeviceRow("2024-03-05 10:00:00", "LogIn", "admin", "x")});
    QString offered;
    kbqttest::AnswerNextFileDialog(Path("away/chosen.xml"), NameOffered(offered));
    // Must exist before the click, since an export into a missing folder is refused and the folder
    // is not made.
    ASSERT_TRUE(QDir().mkpath(Path("away")));
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_EQ(QFileInfo(offered).absolutePath(), ownHome + "/Documents");
    EXPECT_EQ(Outcome(), QStringList{Success(Path("away/chosen.xml"))});
    // The second dialog starts in the folder of the file just written, not in Documents again,
    // although HOME is unchanged.
    kbqttest::AnswerNextFileDialog(QString(), NameOffered(offered));
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_EQ(QFileInfo(offered).absolutePath(), Path("away"));
    qputenv("HOME", home);
}

}  // namespace
