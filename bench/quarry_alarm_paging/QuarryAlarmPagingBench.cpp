// The alarm log of the log-search page, offscreen, in a temporary application
// folder whose alarm store holds 1,000,000 alarms within one 3-day window (the
// widest range the search allows), spread over the fixture site's devices and
// every alarm type the type filter knows.
//
//   alarm_search_F              the Search button: count, first page, table fill
//   alarm_page_first_p50_F      a turn to the first page (count query, page
//   alarm_page_first_p99_F      query, table fill), 20 per page
//   alarm_page_last_p50_F       the same to the last page, whose rows lie
//   alarm_page_last_p99_F       deepest in the store's order
//   ..._per100                  the same at 100 per page
//   alarm_store_size            the store's files on disk, its WAL checkpointed
//   quarry_first_page_vs_key_floor   the floor's time over a page turn's
//   quarry_last_page_vs_key_floor    (p50, every filter at "All", 20 per
//                                    page): the floor is a small C program
//                                    that opens the store and reads the
//                                    page's 20 rows by key with the SQLite
//                                    API, timed from its start to its exit
//
// F is "all" (every type group, every device, no keyword) or "narrow" (one
// device, one type group, a keyword). A smoke run (bench/common/BenchSmoke.h)
// seeds 1,000 alarms and turns each page once.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "QLogSearchCtrl/QDevNameComboBox.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"
#include "QLogSearchCtrl/QPageComponent.h"
#include "QuarryServices.h"
#include "BenchSmoke.h"
#include "BenchStats.h"
#include "ProgramTime.h"

namespace {

using bench::Percentile;

const int kRows = bench::Sized(1000000, 1000);
constexpr int kWindow = 259199;  // seconds: the widest client range
const int kTurns = bench::Sized(20, 1);
constexpr long long kAllGroups = 0x1fc000000LL;
constexpr long long kIvsGroup = 1LL << 27;
const char kKeyword[] = "object 7";

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Every type code of every group, as the page's type filter lists them.
QStringList AllTypeCodes(QLogSearchMainDlg& dlg) {
    std::map<int, int> codes;
    dlg.GetAlarmType(kAllGroups, codes, 0);
    QStringList out;
    for (const auto& entry : codes)
        if (!out.contains(QString::number(entry.second))) out << QString::number(entry.second);
    return out;
}

// The million rows in one statement: time spread evenly over the window,
// devices and types taken in turn, one in three rows handled.
bool SeedStore(const QStringList& types, qint64 start) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(AlarmEventDBManager::DatabasePath());
    if (!db.open()) return false;
    QSqlQuery q(db);
    QStringList values;
    for (int i = 0; i < types.size(); ++i) values << QStringLiteral("(%1, %2)").arg(i).arg(types[i]);
    const QStringList statements = {
        QStringLiteral("CREATE TEMP TABLE types (k INTEGER PRIMARY KEY, code INTEGER)"),
        QStringLiteral("INSERT INTO types VALUES ") + values.join(QLatin1Char(',')),
        QStringLiteral("CREATE TEMP TABLE devices (k INTEGER PRIMARY KEY, id INTEGER)"),
        QStringLiteral("INSERT INTO devices VALUES (0, 1), (1, 2), (2, 3), (3, 5), (4, 6)"),
        QStringLiteral(
            "INSERT INTO events (source_id, alarm_type, device_id, channel, camera_id, event_state, "
            "picture_path, event_time, object_text, deal_state, remark) "
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "SELECT d.id || '$1$0$' || (i % 4), t.code, d.id, i % 4, d.id || '$1$0$' || (i % 4), 1 + (i % "
            "2), "
            "'', %2 + (i * %3) / %1, 'object ' || (i % 1000), CASE WHEN i % 3 = 0 THEN 2 ELSE 16 END, '' "
            "FROM n JOIN devices d ON d.k = i % 5 JOIN types t ON t.k = (i / 5) % %4")
            .arg(kRows - 1)
            .arg(start)
            .arg(kWindow)
            .arg(types.size())};
    bool ok = db.transaction();
    for (const QString& s : statements) {
        if (!ok) break;
        ok = q.exec(s);
        if (!ok) std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
    }
    ok = ok && db.commit();
    // The size on disk is the store's, not the log of the seeding.
    ok = ok && q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return ok;
}

double StoreMiB() {
    const QString path = AlarmEventDBManager::DatabasePath();
    qint64 bytes = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal")})
        bytes += QFileInfo(path + suffix).size();
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Clicks the check box of a row of the filter's open popup, as a user does,
// the row scrolled to; the row's tick after the click.
bool ClickRow(QDevNameComboBox* devices, int row) {
    QAbstractItemView* list = devices->view();
    list->scrollTo(list->model()->index(row, 0));
    const QPoint at = devices->RowCheckBoxRect(row).center();
    if (!list->isVisible() || !list->viewport()->rect().contains(at)) {
        bench::Fail("the device filter's popup does not show row %d", row);
        return false;
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return devices->IsRowChecked(row);
}

// Only the device of that row, chosen as a user chooses it: the filter's
// popup opened, every row unticked through "All" (which a first click may
// tick), the row ticked, the popup closed.
bool ChooseOnlyDevice(QLogSearchMainDlg& dlg, int row) {
    QDevNameComboBox* devices = dlg.m_pClientDevNameCombo;
    devices->showPopup();
    if (ClickRow(devices, 0)) ClickRow(devices, 0);
    ClickRow(devices, row);
    devices->hidePopup();
    return devices->m_vecSelectDev.size() == 1;
}

// The ids of a page of the whole window, in the log's order (newest first).
std::vector<std::string> PageIds(qint64 start, int first, int count) {
    std::vector<std::string> ids;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ids"));
    db.setDatabaseName(AlarmEventDBManager::DatabasePath());
    if (db.open()) {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("SELECT id FROM events WHERE event_time BETWEEN ? AND ? ORDER BY event_time DESC, "
                           "id DESC LIMIT ? OFFSET ?"));
        q.addBindValue(start);
        q.addBindValue(start + kWindow);
        q.addBindValue(count);
        q.addBindValue(first);
        if (q.exec())
            while (q.next()) ids.push_back(q.value(0).toString().toStdString());
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("ids"));
    return ids;
}

// The floor's p50 for the page's rows.
double FloorMs(const std::vector<std::string>& ids) {
    const std::string floor =
        (QCoreApplication::applicationDirPath() + "/helpers/quarry_key_floor").toStdString();
    std::vector<std::string> args{AlarmEventDBManager::DatabasePath().toStdString()};
    args.insert(args.end(), ids.begin(), ids.end());
    std::vector<double> ms;
    for (int i = 0; i < kTurns; ++i) ms.push_back(bench::ProgramMs(floor, args));
    if (ids.empty() || *std::min_element(ms.begin(), ms.end()) < 0)
        bench::Fail("the key floor %s did not read the page's %zu rows", floor.c_str(), ids.size());
    return Percentile(ms, 0.5);
}

// p50 of the page turns of the last Measure, by page ("first", "last").
std::map<std::string, double> g_turnP50;

void Measure(QLogSearchMainDlg& dlg, const char* filter, int perPageIndex, const char* perPage) {
    dlg.m_pPageComponent->findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentIndex(perPageIndex);
    QElapsedTimer t;
    t.start();
    dlg.ui.m_pushBtnSearch->click();
    const double search = Ms(t);
    if (perPage[0] == '\0') std::printf("alarm_search_%s: %.1f ms\n", filter, search);
    std::fprintf(stderr, "(%s%s: %d records, %d pages)\n", filter, perPage, dlg.m_nAlarmLogCount,
                 dlg.m_nAlarmPages);
    if (std::strcmp(filter, "all") == 0 && dlg.m_nAlarmLogCount != kRows)
        bench::Fail("the search over every filter found %d of %d alarms", dlg.m_nAlarmLogCount, kRows);
    for (const char* which : {"first", "last"}) {
        const int page = which[0] == 'f' ? 1 : dlg.m_nAlarmPages;
        std::vector<double> ms;
        for (int i = 0; i < kTurns; ++i) {
            t.restart();
            QMetaObject::invokeMethod(&dlg, "OnPage", Q_ARG(int, page));
            ms.push_back(Ms(t));
        }
        g_turnP50[which] = Percentile(ms, 0.5);
        std::printf("alarm_page_%s_p50_%s%s: %.1f ms\n", which, filter, perPage, Percentile(ms, 0.5));
        std::printf("alarm_page_%s_p99_%s%s: %.1f ms\n", which, filter, perPage, Percentile(ms, 0.99));
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    if (!KWDXLogic::Testing::LoadSite(KB_QUARRY_SITE)) {
        std::fprintf(stderr, "the site %s did not load\n", KB_QUARRY_SITE);
        return 1;
    }
    QSystem::GetInstance()->LoadConfing();
    QuarryTest::FillTheApp();
    {
        QLogSearchMainDlg dlg(nullptr);
        dlg.resize(1200, 800);
        dlg.show();
        QCoreApplication::processEvents();
        int ignored = 0;
        AlarmEventManager::Instance()->dbManager->QueryAlarmLogCount(AlarmQueryCondition(), ignored);
        const QDateTime start(QDate::currentDate().addDays(-2), QTime(0, 0));
        if (!SeedStore(AllTypeCodes(dlg), start.toSecsSinceEpoch())) return 1;
        std::printf("alarm_store_size: %.1f MiB\n", StoreMiB());

        dlg.ui.m_cmLogType->setCurrentIndex(2);
        dlg.ui.dateTimesClient->SetSelDate(start, start.addSecs(kWindow));
        dlg.m_pClientDevNameCombo->OnChecked(0, true);
        dlg.m_pDecrInfoCombo->SetDecrTypeState(kAllGroups);
        Measure(dlg, "all", 0, "");
        const int count = dlg.m_nAlarmLogCount;
        const double firstFloor = FloorMs(PageIds(start.toSecsSinceEpoch(), 0, 20));
        const double lastFloor = FloorMs(PageIds(start.toSecsSinceEpoch(), (dlg.m_nAlarmPages - 1) * 20, 20));
        std::fprintf(stderr, "(key floor: first page %.2f ms, last page %.2f ms; %d records)\n", firstFloor,
                     lastFloor, count);
        std::printf("quarry_first_page_vs_key_floor: %.2f x\n", firstFloor / g_turnP50["first"]);
        std::printf("quarry_last_page_vs_key_floor: %.2f x\n", lastFloor / g_turnP50["last"]);
        Measure(dlg, "all", 2, "_per100");

        if (!ChooseOnlyDevice(dlg, 1)) bench::Fail("the device filter did not take one device");
        dlg.m_pDecrInfoCombo->SetDecrTypeState(kIvsGroup);
        dlg.ui.m_EditKeyword->setText(QLatin1String(kKeyword));
        Measure(dlg, "narrow", 0, "");
        Measure(dlg, "narrow", 2, "_per100");
    }
    AlarmEventManager::Shutdown();
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
    return bench::ExitCode();
}
