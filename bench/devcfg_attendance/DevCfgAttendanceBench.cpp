// attendance_extract: records per second from pressing Extract until the
// first page of the table shows, for 100000 card records of one controller;
// attendance_page_p50 / _p99: milliseconds per page turn at 100 rows;
// attendance_rss: resident memory afterwards. A smoke run
// (bench/common/BenchSmoke.h) extracts 1,000 records and turns one page.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTreeView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Bellwork/Testing.h"
#include "CInterfaceSetManager.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgExtractAttendceEx.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/AccessControl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "Keystone/QueltSdk.h"
#include "FakeHost.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"
#include "BenchSmoke.h"
#include "BenchStats.h"

namespace {

using bench::Percentile;

// Both sizes are fixed before main runs, so the environment must already hold the smoke setting
// when the program starts.
const int kRecords = bench::Sized(100000, 1000);
// At 100 rows a page the full run has 1,000 pages and the smoke run 10, so neither count of turns
// reaches the last page.
const int kTurns = bench::Sized(300, 1);

// One access controller holding the records, one a second back from now,
// of three persons in turn.
bool WriteSite(const std::string& path) {
    QJsonArray persons;
    // The ids 1 to 3 give cards 20000001 to 20000003 and users U1 to U3.
    for (int id = 1; id <= 3; ++id)
        persons.append(QJsonObject{{"id", id},
                                   {"card", QString("2000000%1").arg(id)},
                                   {"userId", QString("U%1").arg(id)},
                                   {"name", QString("Person %1").arg(id)}});
    const QJsonObject device{
        {"id", 2},
        {"name", "Access-Bench"},
        {"type", 13},
        {"class", "SimACS"},
        {"model", "QKT-SimACS"},
        {"address", "127.0.0.12:37777"},
        {"cardRecords", kRecords},
        {"cardRecordSpacingSec", 1},
        {"accounts", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "bench-pass"}}}},
        {"units", QJsonArray{QJsonObject{{"id", 2301}, {"type", 6}, {"number", 0}, {"name", "Door 1"}}}}};
    const QJsonObject site{{"timing", QJsonObject{{"replyDelayMs", 1}}},
                           {"generator", QJsonObject{{"enabled", false}}},
                           {"client", QJsonObject{{"user", 1}}},
                           {"persons", persons},
                           {"devices", QJsonArray{device}}};
    QFile file(QString::fromStdString(path));
    // The file is flushed and closed as it goes out of scope, so the caller can load the site once
    // this returns.
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(site).toJson()) > 0;
}

// The host's services: the logic library's and the person data, nothing else.
class Host : public UiFramework::Testing::FakeHost {
public:
    KWDXLogic::IDeviceManager* GetDeviceManager() override { return KWDXLogic::GetDeviceManager(); }
    void* GetAccessControl() override { return KWDXLogic::GetAccessControl(); }
    // Hands out the address of a member, so the host has to outlive whatever uses the person data.
    void* GetUserDataManager() override { return &persons; }
    KWDXModel::ACSUserDataManager persons;
};

// The kernel gives VmRSS in kB: a line with 204800 kB yields 200.0. Gives 0 when no such line is
// found.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is made, which picks its platform then; a platform set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    Bellkit::Testing::SetAnimationsInstant(true);
    kbtest::TempDir folder("devcfg-attendance");
    QDir::setCurrent(QString::fromStdString(folder.path()));
    // The load is tried only after the write succeeded.
    if (!WriteSite(folder / "site.json") || !KWDXLogic::Testing::LoadSite(folder / "site.json")) {
        std::fprintf(stderr, "the site could not be loaded\n");
        return 1;
    }
    Host host;
    Rigwright::CInterfaceSetManager registry;
    registry.AddAbstractLarder(&host);
    registry.GetMoudleManager(theApp);

    QWidget header;
    header.show();
    auto* page = new Rigwright::CDevCfgExtractAttendceEx(&header);
    page->InitPtrInterfaceManager(&registry);
    double extractSeconds = 0;
    std::vector<double> turns;
    double rss = 0;
    int rows = 0;
    // Queued before RefreshWindow and run by the event loop inside it, when the panel is the
    // active modal widget. Its results go to main's locals by reference.
    QTimer::singleShot(0, [&] {
        QWidget* panel = QApplication::activeModalWidget();
        auto* table = panel->findChild<QTreeView*>("m_AttendanceRecord");
        auto* extract = panel->findChild<QPushButton*>("btnExtract");
        // Chosen before the extraction, so that the first page holds the 100 rows checked at the
        // end.
        panel->findChild<QComboBox*>("cmbPerPage")->setCurrentText("100");
        const QDateTime now = QDateTime::currentDateTime();
        // Records one second apart reach back 100,000 s, about 28 hours, so three days cover them
        // all.
        panel->findChild<QDateTimeEdit*>("m_StartTime")->setDateTime(now.addDays(-3));
        panel->findChild<QDateTimeEdit*>("m_EndTime")->setDateTime(now.addSecs(60));
        QElapsedTimer clock;
        clock.start();
        extract->click();
        // Rows alone do not end the wait: the Extract button must be enabled again too. Events are
        // processed while waiting, for at most two minutes.
        kbtest::WaitUntil([&] { return table->model()->rowCount() > 0 && extract->isEnabled(); }, 120000,
                          [] { QCoreApplication::processEvents(); });
        extractSeconds = clock.nsecsElapsed() / 1e9;
        rows = table->model()->rowCount();
        auto* next = panel->findChild<QPushButton*>("btnNext");
        for (int turn = 0; turn < kTurns && next->isEnabled(); ++turn) {
            clock.restart();
            // The loop processes no events itself, so a turn's time is what the click does before
            // it returns.
            next->click();
            turns.push_back(clock.nsecsElapsed() / 1e6);
        }
        // Read while the panel is still open with its records.
        rss = ResidentMiB();
        page->OnBtnCancelClicked();
    });
    page->RefreshWindow(2);
    // Deleted here although header is its parent, so that it is gone before the libraries shut
    // down.
    delete page;
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
    // Figures are printed only for a full first page and at least one turn; otherwise the program
    // ends with 1.
    if (rows != 100 || turns.empty()) {
        std::fprintf(stderr, "the extraction showed %d rows and %zu page turns\n", rows, turns.size());
        return 1;
    }
    // Counts all records asked for, not the 100 shown: 100,000 in 2 s print 50000.
    std::printf("attendance_extract: %.0f records/s\n", kRecords / extractSeconds);
    std::printf("attendance_page_p50: %.2f ms\n", Percentile(turns, 0.50));
    // With 300 turns this is index 297 of the sorted times, the third slowest; with one turn both
    // percentiles are that turn.
    std::printf("attendance_page_p99: %.2f ms\n", Percentile(turns, 0.99));
    std::printf("attendance_rss: %.1f MiB\n", rss);
    return 0;
}
