// The log export, offscreen, in a temporary application folder holding
// 100,000 client operation-log rows and 100,000 alarms of today. Each case
// (client or alarm, .xml or .xlsx) runs in a child process of its own, which
// searches, exports, and reports:
//
//   export_<kind>_<format>_time       the export alone (query, build, write)
//   export_<kind>_<format>_peak_rss   the child's VmHWM after the export
//   export_<kind>_<format>_size       the files written (every workbook)
//
// and the exports against reference writers of the same rows, each timed
// from its start to its exit (the reference's time over the export's):
//
//   alarm_xml_export_vs_plain_writer   a C program reading the rows with the
//   client_xml_export_vs_plain_writer  SQLite API and writing the lines with
//                                      stdio
//   alarm_xlsx_export_vs_openpyxl      openpyxl in write-only mode
//
// A smoke run (bench/common/BenchSmoke.h) exports 1,000 rows of each; a
// reference that does not run (openpyxl not installed) is left out, with a
// note.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"
#include "BenchSmoke.h"
#include "ProgramTime.h"
#include "QuarryServices.h"

namespace {

const int kRows = bench::Sized(100000, 1000);

bool Run(const QString& database, const QString& statement) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(database);
    bool ok = db.open();
    if (ok) {
        QSqlQuery q(db);
        ok = q.exec(statement);
        if (!ok) std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return ok;
}

// Today's rows, 0.8 s apart from midnight; texts of a realistic length.
bool Seed() {
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    int ignored = 0;
    ClientLogCtrl::GetInstance()->CountRows(ClientLogCtrl::Search(), ignored);
    AlarmEventManager::Instance()->dbManager->QueryAlarmLogCount(AlarmQueryCondition(), ignored);
    const QString rows =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(kRows - 1);
    return Run(ClientLogCtrl::DatabasePath(),
               rows + QStringLiteral(
                          "INSERT INTO ClientLog (userName, operTime, logType, decrInfo, deviceId, "
                          "channel, devName, chnlName, note) SELECT 'admin', %1 + (i * 4) / 5, 2, 5, 1, "
                          "0, 'Recorder-1', 'Camera ' || (1 + i % 4), 'record started by the schedule "
                          "of camera ' || (i % 4) FROM n")
                          .arg(midnight)) &&
           Run(AlarmEventDBManager::DatabasePath(),
               rows + QStringLiteral(
                          "INSERT INTO events (source_id, alarm_type, device_id, channel, camera_id, "
                          "event_state, event_time, object_text, deal_state, remark) SELECT "
                          "'1$1$0$' || (i % 4), 2, 1, i % 4, '1$1$0$' || (i % 4), 1 + i % 2, %1 + (i * "
                          "4) / 5, '', CASE WHEN i % 3 = 0 THEN 2 ELSE 16 END, CASE WHEN i % 3 = 0 THEN "
                          "'checked on site' ELSE '' END FROM n")
                          .arg(midnight));
}

double PeakRssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double FilesMiB(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) bytes += f.size();
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The child: one search and one export; prints its three figures.
int Child(const QString& kind, const QString& format) {
    KBGUI::Testing::SetHeadless(true);
    if (!KWDXLogic::Testing::LoadSite(KB_QUARRY_SITE)) return 1;
    QSystem::GetInstance()->LoadConfing();
    QuarryTest::FillTheApp();
    const QString out =
        QDir::current().absoluteFilePath(QStringLiteral("out-") + kind + QLatin1Char('-') + format);
    QDir().mkpath(out);
    double ms = 0;
    {
        QLogSearchMainDlg dlg(nullptr);
        dlg.show();
        QCoreApplication::processEvents();
        const bool alarm = kind == QLatin1String("alarm");
        dlg.ui.m_cmLogType->setCurrentIndex(alarm ? 2 : 1);
        if (alarm) {
            dlg.m_pClientDevNameCombo->OnChecked(0, true);
            dlg.m_pDecrInfoCombo->SetDecrTypeState(0x1fc000000LL);
        }
        dlg.ui.m_pushBtnSearch->click();
        KBGUI::Testing::TakeNotifications();
        QElapsedTimer t;
        t.start();
        dlg.ExportToFile(out + QStringLiteral("/log.") + format);
        ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        const auto notes = KBGUI::Testing::TakeNotifications();
        if (notes.isEmpty() || notes.last().kind != 4) {
            std::fprintf(stderr, "the %s %s export failed\n", qPrintable(kind), qPrintable(format));
            return 1;
        }
    }
    const QString name = QStringLiteral("export_%1_%2").arg(kind, format);
    std::printf("%s_time: %.2f s\n", qPrintable(name), ms / 1000.0);
    std::printf("%s_peak_rss: %.1f MiB\n", qPrintable(name), PeakRssMiB());
    std::printf("%s_size: %.1f MiB\n", qPrintable(name), FilesMiB(out));
    std::fflush(stdout);
    AlarmEventManager::Shutdown();
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
    return 0;
}

// The export's seconds from a child's output line "<name>_time: S s".
double ExportMs(const QByteArray& output, const QString& name) {
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith((name + QStringLiteral("_time: ")).toUtf8()))
            return line.mid(name.size() + 7).split(' ').value(0).toDouble() * 1000.0;
    return 0;
}

// The type, device and channel names the alarm rows show, for the references.
std::vector<std::string> AlarmNames() {
    std::vector<std::string> names{QCommon::GetAlarmNameByType(2, 0).toStdString(),
                                   QCommon::GetDeviceName(1)};
    for (int channel = 0; channel < 4; ++channel)
        names.push_back(AlarmSchemeCommon::GetChannelName(1, channel, 2));
    return names;
}

// ownReference: the reference is a program of the benchmark's, whose failure
// is the benchmark's.
void PrintRatio(const char* name, double referenceMs, double exportMs, bool ownReference) {
    std::fprintf(stderr, "(%s: reference %.0f ms, export %.0f ms)\n", name, referenceMs, exportMs);
    if (referenceMs < 0 && ownReference) bench::Fail("%s: the reference failed", name);
    if (referenceMs > 0 && exportMs > 0) std::printf("%s: %.2f x\n", name, referenceMs / exportMs);
}

// The references over the rows the children exported.
void CompareWithReferences(const QString& folder, const std::map<QString, double>& exportMs) {
    if (!KWDXLogic::Testing::LoadSite(KB_QUARRY_SITE)) {
        bench::Fail("the site %s did not load", KB_QUARRY_SITE);
        return;
    }
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    const std::string from = std::to_string(midnight);
    const std::string to = std::to_string(midnight + 86399);
    const std::string writer =
        (QCoreApplication::applicationDirPath() + "/helpers/quarry_plain_writer").toStdString();
    const std::string out = (folder + QStringLiteral("/reference")).toStdString();
    std::vector<std::string> alarmArgs{"alarm", AlarmEventDBManager::DatabasePath().toStdString(),
                                       out + ".xml", from, to};
    const std::vector<std::string> names = AlarmNames();
    alarmArgs.insert(alarmArgs.end(), names.begin(), names.end());
    PrintRatio("alarm_xml_export_vs_plain_writer", bench::ProgramMs(writer, alarmArgs),
               exportMs.at(QStringLiteral("export_alarm_xml")), true);
    PrintRatio("client_xml_export_vs_plain_writer",
               bench::ProgramMs(writer, {"client", ClientLogCtrl::DatabasePath().toStdString(),
                                         out + "-client.xml", from, to}),
               exportMs.at(QStringLiteral("export_client_xml")), true);
    std::vector<std::string> pyArgs{KB_OPENPYXL_WRITER, AlarmEventDBManager::DatabasePath().toStdString(),
                                    out + ".xlsx", from, to};
    pyArgs.insert(pyArgs.end(), names.begin(), names.end());
    PrintRatio("alarm_xlsx_export_vs_openpyxl", bench::ProgramMs("/usr/bin/python3", pyArgs),
               exportMs.at(QStringLiteral("export_alarm_xlsx")), false);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0) return Child(argv[2], argv[3]);

    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    if (!Seed()) return 1;
    AlarmEventManager::Shutdown();
    int status = 0;
    std::map<QString, double> exportMs;
    for (const char* kind : {"client", "alarm"}) {
        for (const char* format : {"xml", "xlsx"}) {
            QProcess child;
            child.setWorkingDirectory(folder.path());
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--case"), QLatin1String(kind), QLatin1String(format)});
            if (!child.waitForFinished(600000) || child.exitCode() != 0) status = 1;
            const QByteArray output = child.readAllStandardOutput();
            const QString name =
                QStringLiteral("export_%1_%2").arg(QLatin1String(kind), QLatin1String(format));
            exportMs[name] = ExportMs(output, name);
            std::fputs(output.constData(), stdout);
            std::fflush(stdout);
        }
    }
    CompareWithReferences(folder.path(), exportMs);
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
    return status != 0 ? status : bench::ExitCode();
}
