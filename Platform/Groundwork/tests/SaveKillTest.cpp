// Every save of a user's data, killed just before and just after each of
// its file steps in a child process, and read back as the next start reads
// it: the old data whole or the new data whole, what the user was told
// true, no file of the save left behind; and by its end every step durable
// against a power cut. One case per save path; each prints its table.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>

#include "DCM/ClientLog.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/CXlntExcelAPI.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/StartNotices.h"
#include "Groundwork/StoredFiles.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Larder/CLarder.h"
#include "StoredFile/StoredFile.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/FileSizeLimit.h"
#include "kbtest/Child.h"
#include "kbtest/FileSteps.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

namespace {

using Groundwork::QRestoreAndBackup;

bool IsSqliteCompanion(const QString& name) {
    return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"));
}

// Every file below the folders the client keeps its data in, one a line.
QStringList Files() {
    QStringList names;
    for (const QString& root : {QStringLiteral("Conf"), QStringLiteral("UserData")}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) names << it.next();
    }
    names.sort();
    return names;
}

// Their names, without SQLite's log and index, which come and go with the
// connections.
QString Names() {
    QStringList names;
    for (const QString& name : Files())
        if (!IsSqliteCompanion(name)) names << name;
    return names.join('\n');
}

// Every file with a digest of its bytes (the restore's staging folder by
// name only), the log of a database included, its index not.
QString Contents() {
    QStringList lines;
    for (const QString& name : Files()) {
        if (name.endsWith(QLatin1String("-shm"))) continue;
        QFile file(name);
        if (name.startsWith(QLatin1String("UserData/ImportWait/")) || !file.open(QIODevice::ReadOnly)) {
            lines << name;
            continue;
        }
        lines << name + ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    return lines.join('\n');
}

// What the user was told.
QStringList Told() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
    return texts;
}

// Where a save that tells the user something notes what its window showed,
// beside the client's folders: a state is read back with what the user saw
// before it, whichever start showed it.
const char kShown[] = "Shown.txt";

// A save's end, once its window showed what it told.
void SaveShown() {
    const QByteArray shown = Told().join('\n').toUtf8();
    StoredFile::Replace(kShown, shown.constData(), static_cast<size_t>(shown.size()));
    Groundwork::KeptNoticesShown();
}

// What the main window does at start before anything reads a stored file.
void StartUp() {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    if (engine->HasStagedImport()) engine->ApplyStagedImport();
    Groundwork::TellKeptNotices();
    QSystem::GetInstance()->LoadConfing();
    Groundwork::RemoveSaveLeftovers();
}

// What the user saw, the save's window and this start's together, each
// once; then this start's window has shown it.
QString Shown() {
    QStringList texts = Told();
    QFile saved(kShown);
    if (saved.open(QIODevice::ReadOnly))
        for (const QByteArray& line : saved.readAll().split('\n'))
            if (!line.isEmpty()) texts << QString::fromUtf8(line);
    texts.removeDuplicates();
    texts.sort();
    Groundwork::KeptNoticesShown();
    return texts.join('\n');
}

std::string State(const QString& data) {
    const QString shown = Shown();
    return (data + "\n-- told:\n" + shown + "\n-- files:\n" + Names()).toStdString();
}

void MakeUserFolders() {
    QDir().mkpath(QStringLiteral("Conf/User"));
    QDir().mkpath(QStringLiteral("UserData"));
}

class SaveKillTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureCoreApplication();
        // The SQLite driver is loaded once here, not again in every child.
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("driver"));
        QSqlDatabase::removeDatabase(QStringLiteral("driver"));
    }
};

// ------------------------------------------------------------ Alarm schemes

QMap<AlarmTypeInfo, AlarmInfo> Schemes(int count, int duration) {
    QMap<AlarmTypeInfo, AlarmInfo> schemes;
    for (int i = 0; i < count; ++i) {
        AlarmTypeInfo key;
        key.sourceId = QStringLiteral("%1$1$0$%2").arg(i / 16 + 1).arg(1000 + i % 16);
        key.alarmType = 1;
        schemes[key].notify.duration = duration;
        schemes[key].defenceTime[i % 7] = {{3600, 7200}};
    }
    return schemes;
}

kbtest::SavePath AlarmSchemes() {
    return {[] {
                MakeUserFolders();
                AlarmSchemeManager::Instance()->SaveAlarmInfo(Schemes(200, 10), false);
            },
            [] { AlarmSchemeManager::Instance()->SaveAlarmInfo(Schemes(200, 20), false); },
            [] {
                StartUp();
                QMap<AlarmTypeInfo, AlarmInfo> schemes;
                AlarmSchemeManager::Instance()->LoadAlarmInfo(schemes);
                QMap<int, int> durations;
                for (const AlarmInfo& info : schemes) ++durations[info.notify.duration];
                QStringList counts;
                for (auto it = durations.cbegin(); it != durations.cend(); ++it)
                    counts << QStringLiteral("%1 schemes of %2 s").arg(it.value()).arg(it.key());
                return State(counts.join(", "));
            }};
}

// ------------------------------------------------------------ Alarm names

kbtest::SavePath AlarmNames() {
    return {[] {
                MakeUserFolders();
                QCommon::ModifyAlarmName(1, QStringLiteral("Front door"));
                QCommon::ModifyAlarmName(2, QStringLiteral("Back door"));
            },
            [] { QCommon::ModifyAlarmName(3, QStringLiteral("Garage")); },
            [] {
                StartUp();
                QStringList names;
                for (int type : {1, 2, 3}) names << AlarmSchemeCommon::GetAlarmNameByType(type, false, 0);
                return State(names.join(", "));
            }};
}

// A names file that cannot be read cleanly, met by the first start that
// reads the names: kept as a ".bad" copy that lasts a power cut before
// anything is written over it or takes its place, and told to the user at
// the next start too when the start that kept it was stopped before its
// window showed it. The next start finishes what the first began.
kbtest::SavePath DamagedNames(const char* bytes) {
    return {
        [bytes] {
            MakeUserFolders();
            QFile file(QGetUserConfDirPath() + "/AlarmNames.json");
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        },
        [] {
            AlarmSchemeCommon::GetAlarmNameByType(1, false, 0);
            SaveShown();
        },
        [] {
            StartUp();
            QStringList names;
            for (int type : {1, 2, 3}) names << AlarmSchemeCommon::GetAlarmNameByType(type, false, 0);
            const QString shown = Shown();
            return (names.join(", ") + "\n-- told:\n" + shown + "\n-- files:\n" + Contents()).toStdString();
        }};
}

kbtest::SavePath ANamesFileWithNoNameLeft() { return DamagedNames("not a list of names"); }

kbtest::SavePath ANamesFileWithADamagedEntry() {
    return DamagedNames(R"({"1": "Front door", "2": "Back door", "x": 5})");
}

// ------------------------------------------------------------ Settings

// The settings file and, with the first secret saved, the key of the
// settings' secrets.
kbtest::SavePath SettingsWithTheirFirstSecret() {
    return {[] {
                MakeUserFolders();
                QFile ini(QSystem::ConfigFilePath());
                ini.open(QIODevice::WriteOnly);
                ini.write("[Normal]\nLogSaveDays=5\n");
            },
            [] {
                QSystem* store = QSystem::GetInstance();
                store->m_nLogSaveDays = 77;
                store->m_strDevLoginKey = QStringLiteral("device-key");
                store->WriteNorConfig();
            },
            [] {
                StartUp();
                const QSystem* store = QSystem::GetInstance();
                // The key goes in whole before the settings that need it.
                const QString key = QGetUserConfDirPath() + "/System.key";
                const bool keyBroken = QFile::exists(key) && QFileInfo(key).size() != 32;
                QFile::remove(key);
                return State(QStringLiteral("days %1, key '%2', unreadable '%3'%4")
                                 .arg(store->m_nLogSaveDays)
                                 .arg(store->m_strDevLoginKey, store->UnreadableSecrets().join(','),
                                      keyBroken ? ", the key file broken" : ""));
            }};
}

kbtest::SavePath StorageSettings() {
    return {
        [] {
            MakeUserFolders();
            Larder::CLarder::SynSystemGlobalDataCfg({true, 80}, true, 30, {"/old/pictures", "/old/records"});
        },
        [] {
            Larder::CLarder::SynSystemGlobalDataCfg({false, 90}, false, 7, {"/new/pictures", "/new/records"});
        },
        [] {
            StartUp();
            Larder::tagSysCirculateClear circulate;
            bool timing = false;
            int days = 0;
            Larder::tagSysGloalPath path;
            const bool read = Larder::CLarder::GetSystemGlobalDataCfg(circulate, timing, days, path);
            return State(QStringLiteral("read %1: %2 %3 %4 %5 %6 %7")
                             .arg(read)
                             .arg(circulate.bCirculateClear)
                             .arg(circulate.nCirculateClearPercent)
                             .arg(timing)
                             .arg(days)
                             .arg(QString::fromStdString(path.strPicPath),
                                  QString::fromStdString(path.strRecordPath)));
        }};
}

// An ini file changed through QSettings (the page to resume): QSettings' own
// temporary file and lock would bear no mark of the client's, and no start
// would take them away.
kbtest::SavePath AnIniFileChangedThroughQSettings() {
    return {[] {
                MakeUserFolders();
                QFile ini(QStringLiteral("Conf/User/Hearth.ini"));
                ini.open(QIODevice::WriteOnly);
                ini.write("[Resume]\nModule=2\n\n[Other]\nKey=kept\n");
            },
            [] {
                QString why;
                Groundwork::ChangeIniFile(
                    QStringLiteral("Conf/User/Hearth.ini"),
                    [](QSettings& ini) { ini.setValue(QStringLiteral("Resume/Module"), 5); }, why);
            },
            [] {
                StartUp();
                QFile ini(QStringLiteral("Conf/User/Hearth.ini"));
                ini.open(QIODevice::ReadOnly);
                return State(QString::fromUtf8(ini.readAll()));
            }};
}

// ------------------------------------------------------------ The alarm store

// Events stored in one transaction; their ids are 1..count.
void StoreEvents(int count) {
    QVector<AlarmEvent> events(count);
    QVector<AlarmEvent*> group;
    for (int i = 0; i < count; ++i) {
        AlarmEvent& e = events[i];
        e.typeInfo.alarmType = 1;
        e.typeInfo.deviceId = 3;
        e.typeInfo.sourceId = QStringLiteral("3$1$0$1003");
        e.cameraId = QStringLiteral("3$1$0$0");
        e.eventTime = 1000 + i;
        group << &e;
    }
    AlarmEventDBManager().InsertAlarmEvents(group);
}

// The stored events by handling state, and the file's own check.
QString StoredHandling(const QString& path) {
    const QString name = QStringLiteral("reader");
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral(
                "SELECT deal_state, handler, COUNT(*) FROM events GROUP BY 1, 2 ORDER BY 1, 2"));
            while (q.next())
                text += QStringLiteral("state %1 by '%2': %3; ")
                            .arg(q.value(0).toInt())
                            .arg(q.value(1).toString())
                            .arg(q.value(2).toInt());
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next()) text += q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return text;
}

kbtest::SavePath FiveHundredAlarmsHandledInOneTransaction() {
    return {[] {
                MakeUserFolders();
                StoreEvents(500);
            },
            [] {
                QList<AlarmEventHandleInfo> handled;
                for (int id = 1; id <= 500; ++id) {
                    AlarmEventHandleInfo info;
                    info.event.eventId = id;
                    info.event.typeInfo.alarmType = 1;
                    info.dealState = 2;
                    info.handler = QStringLiteral("guard");
                    info.remark = QStringLiteral("checked");
                    handled << info;
                }
                AlarmEventDBManager().BatchHandleAlarmInfoFinished(handled);
            },
            [] {
                StartUp();
                return State(StoredHandling(AlarmEventDBManager::DatabasePath()));
            }};
}

// ------------------------------------------------------------ The operation log

QString LogNotes() {
    const QString name = QStringLiteral("reader");
    QStringList notes;
    QString integrity;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(ClientLogCtrl::DatabasePath());
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT note FROM ClientLog ORDER BY id"));
            while (q.next()) notes << q.value(0).toString();
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                integrity = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return notes.join(", ") + "; " + integrity;
}

kbtest::SavePath AnOperationLogLine() {
    return {[] {
                MakeUserFolders();
                ClientLogCtrl::GetInstance()->WriteClientOperateLog(DCM::CLIENTLOG_USER_LOGIN, -1, -1,
                                                                    "first");
            },
            [] {
                ClientLogCtrl::GetInstance()->WriteClientOperateLog(DCM::CLIENTLOG_BACKUP_SUCCESS, -1, -1,
                                                                    "second");
            },
            [] {
                StartUp();
                return State(LogNotes());
            }};
}

// ------------------------------------------------------------ Backups

// A user's data of every kind: settings, schemes, renamed types, alarms,
// the operation log.
void MakeUserData(int days, int duration, int events, const char* name) {
    MakeUserFolders();
    QSystem* store = QSystem::GetInstance();
    store->m_nLogSaveDays = days;
    store->WriteNorConfig();
    AlarmSchemeManager::Instance()->SaveAlarmInfo(Schemes(20, duration), false);
    QCommon::ModifyAlarmName(1, QString::fromLatin1(name));
    StoreEvents(events);
    ClientLogCtrl::GetInstance()->WriteClientOperateLog(DCM::CLIENTLOG_USER_LOGIN, -1, -1, name);
}

// A backup of a data set of its own into file, made in a process of its own
// (the stores keep what they read); the data folders are gone afterwards.
void BackupOfOtherData(int days, int events, const char* name, const QString& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        MakeUserData(days, 20, events, name);
        QRestoreAndBackup::GetInstance()->BackupSystemData(QDir::current().absoluteFilePath(file));
        _exit(0);
    }
    kbtest::WaitExit(pid, 60000);
    QDir(QStringLiteral("Conf")).removeRecursively();
    QDir(QStringLiteral("UserData")).removeRecursively();
}

const char kBackup[] = "UserData/Backup/WardexLite.dedata";

kbtest::SavePath ABackup() {
    return {
        [] {
            MakeUserData(5, 10, 20, "live");
            QDir().mkpath(QStringLiteral("UserData/Backup"));
        },
        [] { QRestoreAndBackup::GetInstance()->BackupSystemData(QDir::current().absoluteFilePath(kBackup)); },
        [] {
            // What the backup folder held when the process died: readable by
            // its owner alone from the first byte.
            bool exposed = false;
            for (const QFileInfo& f : QDir(QStringLiteral("UserData/Backup")).entryInfoList(QDir::Files))
                exposed = exposed || (f.permissions() & (QFile::ReadGroup | QFile::ReadOther));
            StartUp();
            const QString backup = QDir::current().absoluteFilePath(kBackup);
            QString found = QStringLiteral("no backup");
            if (QFile::exists(backup))
                found = QStringLiteral("a backup, mode %1, %2")
                            .arg(QFile::permissions(backup), 0, 16)
                            .arg(QRestoreAndBackup::GetInstance()->CopyImportWaitDir(backup) ? "whole"
                                                                                             : "damaged");
            return State(found + (exposed ? ", a file others could read" : ""));
        }};
}

// The device list that the device manager writes before a backup.
kbtest::SavePath TheDeviceListOfABackup() {
    static const char kList[] = "Conf/User/Organization/Organization.xml";
    struct Answer : KWDXLogic::IKWDXLogicObserver {
        int ResponseEvent(const KWDXLogic::KWDXLogicEvent* e) const override {
            std::lock_guard<std::mutex> lock(mutex);
            if (e->eventId == KWDXLogic::EVENT_SAVE_DEVICE_INFO) answered = true;
            return 0;
        }
        int NotifyEvent(const KWDXLogic::KWDXLogicEvent*) const override { return 0; }
        mutable std::mutex mutex;
        mutable bool answered = false;
    };
    return {[] {
                MakeUserFolders();
                QDir().mkpath(QStringLiteral("Conf/User/Organization"));
                QFile old(kList);
                old.open(QIODevice::WriteOnly);
                old.write("<Organization/>\n");
            },
            [] {
                KWDXLogic::Testing::LoadSite(
                    kbtest::SourcePath("Platform/Keystone/tests/data/site-fixture.json"));
                KWDXLogic::IDeviceManager* manager = KWDXLogic::GetDeviceManager();
                Answer answer;
                manager->AddObserver(&answer);
                manager->SaveDeviceInfo(QDir::current().absoluteFilePath(kList).toUtf8().constData());
                kbtest::WaitUntil([&] {
                    std::lock_guard<std::mutex> lock(answer.mutex);
                    return answer.answered;
                });
                manager->RemoveObserver(&answer);
            },
            [] {
                StartUp();
                QFile list(kList);
                const QByteArray xml = list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray("<none>");
                return State(QCryptographicHash::hash(xml, QCryptographicHash::Sha1).toHex() + ' ' +
                             QString::number(xml.count("<Device ")) + " devices");
            }};
}

// ------------------------------------------------------------ Exports

// The spreadsheet export over an earlier export of the same name: the file
// under that name is the old one or a whole new workbook (its partial file
// is in the user's folder, which no start tidies).
kbtest::SavePath ASpreadsheetExport() {
    static const char kExport[] = "Exports/alarms.xlsx";
    return {[] {
                QDir().mkpath(QStringLiteral("Exports"));
                QFile old(kExport);
                old.open(QIODevice::WriteOnly);
                old.write("the earlier export");
            },
            [] {
                CXlntExcelAPI excel;
                excel.OpenExcel(QDir::current().absoluteFilePath(kExport).toStdString(), true, "Alarms");
                for (int row = 1; row <= 50; ++row)
                    excel.SetCellValue(row, 1, "alarm " + std::to_string(row));
                excel.Save();
            },
            [] {
                QFile file(kExport);
                const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                // A zip file ends with its central directory's end record.
                const bool whole = bytes.startsWith("PK") && bytes.right(22).startsWith("PK\x05\x06");
                return std::string(bytes == "the earlier export" ? "the earlier export"
                                   : whole                       ? "a whole workbook"
                                                                 : "a damaged file");
            }};
}

// A backup chosen for a restore at the next start, over one chosen before:
// the next start applies one of them whole.
kbtest::SavePath ARestoreChosenForTheNextStart() {
    return {[] {
                for (const char* name : {"earlier", "chosen"})
                    BackupOfOtherData(name[0] == 'e' ? 33 : 77, 5, name,
                                      QString::fromLatin1(name) + ".dedata");
                MakeUserData(5, 10, 5, "live");
                QRestoreAndBackup::GetInstance()->CopyImportWaitDir(QStringLiteral("earlier.dedata"));
            },
            [] { QRestoreAndBackup::GetInstance()->CopyImportWaitDir(QStringLiteral("chosen.dedata")); },
            [] {
                StartUp();
                return (Contents() + "\n-- told:\n" + Shown()).toStdString();
            }};
}

// ------------------------------------------------------------ Restores

// Live data, and a backup of other data staged for the next start.
kbtest::SavePath Restore(bool reapplyFails) {
    return {[] {
                BackupOfOtherData(77, 30, "restored", QStringLiteral("saved.dedata"));
                MakeUserData(5, 10, 20, "live");
                QRestoreAndBackup::GetInstance()->CopyImportWaitDir(QStringLiteral("saved.dedata"));
                QFile::remove(QStringLiteral("saved.dedata"));
            },
            [] {
                QRestoreAndBackup::GetInstance()->ApplyStagedImport();
                SaveShown();
            },
            [reapplyFails] {
                // A disk that takes no more bytes: every file the restore
                // would write fails.
                std::unique_ptr<kbtest::FileSizeLimit> full;
                if (reapplyFails) full = std::make_unique<kbtest::FileSizeLimit>(1);
                StartUp();
                full.reset();
                return (Contents() + "\n-- told:\n" + Shown()).toStdString();
            }};
}

// The restore's set-asides (a live file renamed into the scratch folder)
// last a power cut, both their folders synced, before its first move-in (a
// restored file renamed into the live folders): what a restored file
// replaces is never lost with it. What falls short, one text each.
std::vector<std::string> SetAsidesNotDurable(const std::vector<kbtest::FileStep>& steps) {
    const std::string old = "UserData/ImportWait/Scratch/old/";
    const std::string fresh = "UserData/ImportWait/Scratch/new/";
    const auto folderOf = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    };
    size_t firstMoveIn = steps.size();
    for (size_t i = 0; i < steps.size() && firstMoveIn == steps.size(); ++i)
        if (steps[i].op == "rename" && steps[i].path.compare(0, fresh.size(), fresh) == 0) firstMoveIn = i;
    std::vector<std::string> faults;
    for (size_t i = 0; i < firstMoveIn; ++i) {
        const kbtest::FileStep& s = steps[i];
        const size_t arrow = s.path.find(" -> ");
        if (s.op != "rename" || s.failed || s.path.compare(arrow + 4, old.size(), old) != 0) continue;
        for (const std::string& folder :
             {folderOf(s.path.substr(0, arrow)), folderOf(s.path.substr(arrow + 4))}) {
            bool synced = false;
            for (size_t j = i + 1; j < firstMoveIn && !synced; ++j)
                synced = steps[j].op == "fsync" && steps[j].path == folder && !steps[j].failed;
            if (!synced)
                faults.push_back("set aside (" + s.path + "), its folder " + folder +
                                 " not synced before the first move-in");
        }
    }
    if (firstMoveIn == steps.size()) faults.push_back("no file was moved in");
    return faults;
}

kbtest::SavePath ARestoreAppliedAtStart() { return Restore(false); }
kbtest::SavePath ARestoreKilledThenAFailingReapply() { return Restore(true); }

// ------------------------------------------------------------ The tables

// Every save path, with the number of cases its table runs in: each case
// runs a share of the kill points and power-cut states (the whole save and
// both states in each), so that a large table stays well inside a case's
// time on a loaded machine.
struct Table {
    const char* name;
    kbtest::SavePath (*path)();
    const char* title;
    int shares;
    // The next start finishes the save whatever it finds.
    bool alwaysNew = false;
    // A restore: its set-asides last before its first move-in.
    bool restore = false;
};

const Table kTables[] = {
    {"AlarmSchemes", AlarmSchemes, "alarm schemes", 2},
    {"AlarmNames", AlarmNames, "alarm names", 1},
    {"ANamesFileWithNoNameLeft", ANamesFileWithNoNameLeft, "AlarmNames.json with no name left", 2, true},
    {"ANamesFileWithADamagedEntry", ANamesFileWithADamagedEntry, "AlarmNames.json with a damaged entry", 2,
     true},
    {"SettingsWithTheirFirstSecret", SettingsWithTheirFirstSecret, "System.ini and System.key", 2},
    {"StorageSettings", StorageSettings, "GlobalData.ini", 1},
    {"AnIniFileChangedThroughQSettings", AnIniFileChangedThroughQSettings, "Hearth.ini", 1},
    {"FiveHundredAlarmsHandledInOneTransaction", FiveHundredAlarmsHandledInOneTransaction,
     "Alarm.db: 500 alarms handled", 3},
    {"AnOperationLogLine", AnOperationLogLine, "ClientLog.db", 2},
    {"ABackup", ABackup, "a backup", 4},
    {"TheDeviceListOfABackup", TheDeviceListOfABackup, "the device list", 1},
    {"ASpreadsheetExport", ASpreadsheetExport, "a spreadsheet export", 1},
    {"ARestoreChosenForTheNextStart", ARestoreChosenForTheNextStart, "a restore chosen for the next start",
     2},
    {"ARestoreAppliedAtStart", ARestoreAppliedAtStart, "a restore applied at start", 12, true, true},
    {"ARestoreKilledThenAFailingReapply", ARestoreKilledThenAFailingReapply,
     "a restore applied at start, then a failing re-apply", 12, false, true},
};

struct TableShare {
    const Table* table;
    int index;
};

std::vector<TableShare> TableShares() {
    std::vector<TableShare> shares;
    for (const Table& table : kTables)
        for (int i = 0; i < table.shares; ++i) shares.push_back({&table, i});
    return shares;
}

void PrintTo(const TableShare& share, std::ostream* out) {
    *out << share.table->name << ", share " << share.index;
}

class SaveKillTableTest : public SaveKillTest, public ::testing::WithParamInterface<TableShare> {};

TEST_P(SaveKillTableTest, ReadBack) {
    const Table& t = *GetParam().table;
    const kbtest::KillTable table = kbtest::KillAtEveryStep(t.path(), {GetParam().index, t.shares});
    std::cout << kbtest::Describe(table, t.title + (" (share " + std::to_string(GetParam().index + 1) +
                                                    " of " + std::to_string(t.shares) + ")"))
              << std::flush;
    for (const std::string& fault : kbtest::Faults(table, t.alwaysNew)) ADD_FAILURE() << fault;
    if (!t.restore) return;
    for (const std::string& fault : SetAsidesNotDurable(table.steps)) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveKillTableTest, ::testing::ValuesIn(TableShares()),
                         [](const ::testing::TestParamInfo<TableShare>& info) {
                             return std::string(info.param.table->name) + "_" +
                                    std::to_string(info.param.index);
                         });

// ------------------------------------------------------------ What a start tells

// An application folder of its own, with live data and a backup of other
// data staged for the next start; and the same restored by a start that met
// no failure, for comparison.
class StagedRestoreTest : public SaveKillTest {
protected:
    void SetUp() override {
        ASSERT_EQ(kbtest::ThreadCount(), 1);
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
        std::string error;
        kbtest::RunInChild(
            m_folder,
            [] {
                Restore(false).prepare();
                return std::string();
            },
            error);
        ASSERT_TRUE(error.empty()) << error;
        std::filesystem::copy(m_folder, m_reference, std::filesystem::copy_options::recursive);
        std::filesystem::copy(m_folder, m_pristine, std::filesystem::copy_options::recursive);
        m_applied = Start(m_reference, {});
    }

    // A start with the calls refused: what it left, and what the user saw.
    static std::string Start(const std::string& folder, const std::vector<kbtest::Refusal>& refused) {
        std::string error;
        const std::string state = kbtest::RunRefusingInChild(
            folder, refused,
            [] {
                StartUp();
                const QString shown = Shown();
                return (Contents() + "\n-- told:\n" + shown).toStdString();
            },
            error);
        return error.empty() ? state : error;
    }
    static std::string FilesOf(const std::string& state) {
        return state.substr(0, state.find("\n-- told:\n"));
    }
    // The files without the staging folder's.
    static std::string LiveOnly(const std::string& files) {
        std::string live;
        size_t at = 0;
        while (at < files.size()) {
            const size_t end = std::min(files.find('\n', at), files.size());
            const std::string line = files.substr(at, end - at);
            if (line.compare(0, 20, "UserData/ImportWait/") != 0) live += line + '\n';
            at = end + 1;
        }
        return live;
    }
    // A copy of the application folder as the test began, of its own.
    std::string Fresh(const std::string& name) const {
        const std::string copy = m_base / name;
        std::filesystem::copy(m_pristine, copy, std::filesystem::copy_options::recursive);
        return copy;
    }
    static std::string ToldIn(const std::string& state) {
        const size_t told = state.find("\n-- told:\n");
        return told == std::string::npos ? std::string() : state.substr(told + 10);
    }

    kbtest::TempDir m_base{"stagedrestore"};
    const std::string m_folder = m_base / "app";
    const std::string m_reference = m_base / "reference";
    const std::string m_pristine = m_base / "pristine";
    std::string m_applied;  // after a start that applied it
};

// The live data and the staged file's name as a state lists them, before a
// start applied it (the state itself is read by a start, which applies).
std::string LiveBefore(const std::string& folder) {
    std::string error;
    return kbtest::RunInChild(
        folder, [] { return Contents().toStdString(); }, error);
}

// A start that cannot put back a file an interrupted restore set aside says
// so, keeps the file and applies nothing over it; a later start puts it
// back and then applies the restore, as a start after the kill alone would
// have.
TEST_F(StagedRestoreTest, ARestoreWhoseFilesCannotBePutBackWaitsForALaterStart) {
    // Killed once the restored alarm store took the live one's place.
    ASSERT_TRUE(kbtest::RunKilledAfter(m_folder, "rename", "-> UserData/Alarm.db",
                                       [] { QRestoreAndBackup::GetInstance()->ApplyStagedImport(); }));
    // Something else took that place meanwhile: the live store cannot go back.
    const std::string store = m_folder + "/UserData/Alarm.db";
    ASSERT_EQ(unlink(store.c_str()), 0);
    ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
    ASSERT_TRUE(kbtest::WriteFile(store + "/other", "x"));
    const std::string stuck = Start(m_folder, {});
    EXPECT_NE(
        stuck.find("The restore was not applied, and 1 of the files it had set aside could not be put back "
                   "yet. They are kept in "),
        std::string::npos)
        << stuck;
    EXPECT_NE(stuck.find("UserData/ImportWait/Scratch/old/UserData/Alarm.db\n"), std::string::npos) << stuck;
    EXPECT_NE(stuck.find("UserData/ImportWait/Import.dedata\n"), std::string::npos) << "still staged:\n"
                                                                                    << stuck;
    // Once the place is free, the next start puts the store back.
    ASSERT_TRUE(kbtest::RemoveTree(store));
    EXPECT_EQ(Start(m_folder, {}), m_applied);
}

// A restore that cannot be applied for a cause other than its file (a full
// disk, a failing one, a refused folder) says so, changes nothing, and
// keeps the staged file, which the next start applies.
TEST_F(StagedRestoreTest, ARestoreNotAppliedSaysWhyAndWaitsForTheNextStart) {
    const struct {
        const char* name;
        kbtest::Refusal refusal;
        const char* cause;
    } cases[] = {
        {"a full disk", {"write", "UserData/ImportWait/Scratch/new/", ENOSPC}, "No space left on device"},
        {"a failing disk", {"rename", "-> UserData/ImportWait/Scratch/old/", EIO}, "Input/output error"},
        {"a refused folder", {"open", "UserData/ImportWait/Scratch/Journal", EACCES}, "Permission denied"},
        {"a failing sync", {"fsync", "UserData/ImportWait/Scratch/new/", EIO}, "Input/output error"},
    };
    const std::string live = LiveBefore(m_folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refused = Start(m_folder, {c.refusal});
        EXPECT_EQ(FilesOf(refused), live);
        const std::string told = ToldIn(refused);
        EXPECT_EQ(told.find("The restore was not applied ("), 0u) << told;
        EXPECT_NE(told.find(c.cause), std::string::npos) << told;
        EXPECT_NE(told.find("Nothing was changed; the backup waits in "), std::string::npos) << told;
        EXPECT_EQ(told.find("could not be read"), std::string::npos) << told;
        EXPECT_EQ(told.find("Unknown error"), std::string::npos) << told;
    }
    EXPECT_EQ(Start(m_folder, {}), m_applied);
}

// A restore whose own roll-back could not put a file back says so, and
// never that nothing was changed; the next start puts the file back and
// applies the restore.
TEST_F(StagedRestoreTest, ARestoreThatCannotPutAFileBackSaysSo) {
    const std::string stuck =
        Start(m_folder, {{"rename", "UserData/ImportWait/Scratch/new/UserData/Alarm.db -> ", EIO},
                         {"rename", "UserData/ImportWait/Scratch/old/Conf/User/System.ini -> ", EIO}});
    const std::string told = ToldIn(stuck);
    EXPECT_EQ(
        told.find(
            "The restore was not applied, and 1 of the files it had set aside could not be put back yet."),
        0u)
        << told;
    EXPECT_NE(told.find("Input/output error"), std::string::npos) << told;
    EXPECT_EQ(told.find("othing was changed"), std::string::npos) << told;
    EXPECT_NE(FilesOf(stuck).find("UserData/ImportWait/Scratch/old/Conf/User/System.ini"), std::string::npos)
        << stuck;
    EXPECT_NE(FilesOf(stuck).find("UserData/ImportWait/Import.dedata\n"), std::string::npos) << stuck;
    EXPECT_EQ(FilesOf(Start(m_folder, {})), FilesOf(m_applied));
}

// What a start finds of the data the user changes after a restore, and what
// it told.
std::string StartAndData() {
    StartUp();
    const QString shown = Shown();
    return (QString::number(QSystem::GetInstance()->m_nLogSaveDays) + ' ' +
            AlarmSchemeCommon::GetAlarmNameByType(1, false, 0) + ' ' +
            StoredHandling(AlarmEventDBManager::DatabasePath()) + "\n-- told:\n" + shown)
        .toStdString();
}

// The alarm store and the settings changed after a restore, whose staged file
// the staging folder would not let go (read-only, damaged): the restore is
// not applied again over them, at any later start, whatever its journal
// holds (one of the version before has no digest of the file) or whether
// the file can be read, and the user hears why the file stays, and once
// that the restore was applied.
TEST_F(StagedRestoreTest, ARestoreIsAppliedOnceThoughItsFileCannotBeRemoved) {
    const kbtest::Refusal kept{"unlink", "UserData/ImportWait/Import.dedata", EACCES, false, true};
    const struct {
        const char* name;
        bool olderJournal;
        std::vector<kbtest::Refusal> later;  // at the start after the changes
    } cases[] = {
        {"its journal", false, {kept}},
        {"a journal without the file's digest", true, {kept}},
        {"its file not opened at first",
         false,
         {kept, {"open", "UserData/ImportWait/Import.dedata", EACCES, true, true}}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Fresh("case" + std::to_string(++row));
        const std::string first = Start(folder, {kept});
        EXPECT_NE(ToldIn(first).find("The restore was applied."), std::string::npos) << first;
        EXPECT_NE(ToldIn(first).find("is not applied again, but it cannot be removed (remove "),
                  std::string::npos)
            << first;
        std::string error;
        const std::string changed = kbtest::RunRefusingInChild(
            folder, {kept},
            [] {
                StartUp();
                Shown();
                QSystem* store = QSystem::GetInstance();
                store->m_nLogSaveDays = 12;
                store->WriteNorConfig();
                QCommon::ModifyAlarmName(1, QStringLiteral("Changed since"));
                StoreEvents(40);
                return StartAndData();
            },
            error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(changed.substr(0, 17), "12 Changed since ");
        ASSERT_NE(changed.find(": 70; ok"), std::string::npos) << changed;
        const std::string data = changed.substr(0, changed.find("\n-- told:\n"));
        if (c.olderJournal) {
            const std::string journal = folder + "/UserData/ImportWait/Scratch/Journal";
            std::string text = kbtest::ReadFile(journal);
            const size_t tab = text.find('\t');
            ASSERT_NE(tab, std::string::npos) << text;
            text.erase(tab, text.find('\n', tab) - tab);
            ASSERT_TRUE(kbtest::WriteFile(journal, text));
        }
        const std::string again = kbtest::RunRefusingInChild(folder, c.later, StartAndData, error);
        EXPECT_EQ(again.substr(0, again.find("\n-- told:\n")), data);
        EXPECT_EQ(again.find("The restore was applied."), std::string::npos) << again;
        // Once the file can go, it goes, and the data stays.
        EXPECT_EQ(kbtest::RunInChild(folder, StartAndData, error), data + "\n-- told:\n");
        EXPECT_FALSE(kbtest::Exists(folder + "/UserData/ImportWait/Import.dedata"));
        EXPECT_FALSE(kbtest::Exists(folder + "/UserData/ImportWait/Scratch"));
    }
}

// A restore held (its staged file would not go), then another backup chosen
// under the same name: the next start applies that one, the user's latest
// choice, and does not take it for the one applied.
TEST_F(StagedRestoreTest, ABackupChosenWhileARestoreIsHeldIsAppliedNext) {
    Start(m_folder, {{"unlink", "UserData/ImportWait/Import.dedata", EACCES, false, true}});
    const std::string other = m_base / "other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    std::string error;
    kbtest::RunInChild(
        other,
        [] {
            BackupOfOtherData(33, 5, "second", QStringLiteral("second.dedata"));
            return std::string();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    const std::string chosen = kbtest::RunInChild(
        m_folder,
        [&other] {
            return std::to_string(QRestoreAndBackup::GetInstance()->CopyImportWaitDir(
                QString::fromStdString(other + "/second.dedata")));
        },
        error);
    ASSERT_EQ(chosen, "1") << error;
    const std::string next = kbtest::RunInChild(m_folder, StartAndData, error);
    EXPECT_EQ(next.substr(0, 10), "33 second ") << next;
    EXPECT_NE(next.find("The restore was applied."), std::string::npos) << next;
}

// A roll-back whose folders could not be synced after the files it set aside
// went back: those are in place, and the user hears so, with what a power
// cut may still undo (never that a file was not put back, nor that nothing
// was changed); the next start makes them last and applies the restore.
TEST_F(StagedRestoreTest, ARollBackWhoseFolderCannotBeSyncedIsToldAsNotYetSafe) {
    const std::string live = LiveOnly(LiveBefore(m_folder));
    const std::string refused = Start(m_folder, {{"fsync", "UserData", EIO, false, true}});
    EXPECT_EQ(LiveOnly(FilesOf(refused)), live);
    const std::string told = ToldIn(refused);
    EXPECT_EQ(
        told.find("The restore was not applied. The files it had set aside are back in place, but not yet "
                  "safe from a power cut (sync the folder "),
        0u)
        << told;
    EXPECT_NE(told.find("Input/output error"), std::string::npos) << told;
    EXPECT_EQ(told.find("could not be put back"), std::string::npos) << told;
    EXPECT_EQ(told.find("othing was changed"), std::string::npos) << told;
    EXPECT_EQ(Start(m_folder, {}), m_applied);
}

// The staged file of a restore applied, removed but its folder not synced:
// the user hears the restore was applied and nothing of a file that stays;
// the restore is held (a power cut may bring its file back) until the next
// start clears it away, silently.
TEST_F(StagedRestoreTest, AStagedFileRemovedButNotSyncedIsNoFileThatStays) {
    // The staging folder's second sync: the first makes the scratch folder.
    const std::string first = Start(m_folder, {{"fsync", "UserData/ImportWait", EIO, true, true, 1}});
    EXPECT_NE(ToldIn(first).find("The restore was applied."), std::string::npos) << first;
    EXPECT_EQ(ToldIn(first).find("cannot be removed"), std::string::npos) << first;
    EXPECT_FALSE(kbtest::Exists(m_folder + "/UserData/ImportWait/Import.dedata"));
    const std::string next = Start(m_folder, {});
    EXPECT_EQ(FilesOf(next), FilesOf(m_applied));
    EXPECT_EQ(ToldIn(next), "");
}

// Notices the user has seen, whose file cannot be removed then: no later
// start tells them again.
TEST_F(StagedRestoreTest, NoticesSeenAreNotToldAgainThoughTheirFileCannotBeRemoved) {
    const std::string first = Start(m_folder, {{"unlink", "UserData/Notices", EIO, false, true}});
    EXPECT_NE(ToldIn(first).find("The restore was applied."), std::string::npos) << first;
    EXPECT_EQ(ToldIn(Start(m_folder, {})), "");
}

// With the user data on a file system of its own, a restore cannot move
// files between the staging folder and the settings: it is refused before
// anything moves, and says so.
TEST_F(SaveKillTest, ARestoreAcrossAMountIsRefusedBeforeAnythingMoves) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    kbtest::TempDir base("mountedrestore");
    const std::string folder = base / "app";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string error;
    const std::string result = kbtest::RunInChild(
        folder,
        [] {
            // A mount of this child's own: the user data on a memory file
            // system.
            if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("skip");
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mkdir("UserData", 0700) != 0 || mount("userdata", "UserData", "tmpfs", 0, "size=64m") != 0)
                return std::string("skip");
            Restore(false).prepare();
            const QString before = Contents();
            StartUp();
            const QString shown = Shown();
            return ((Contents() == before ? "unchanged" : "changed:\n" + Contents()) + "\n-- told:\n" + shown)
                .toStdString();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    if (result == "skip") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(result.find("unchanged\n-- told:\nThe restore was not applied: "), 0u) << result;
    EXPECT_NE(result.find("/Conf/User is on another file system than "), std::string::npos) << result;
    // Every start would refuse it alike: the user hears what it takes, and
    // no promise of the next start.
    EXPECT_NE(result.find("Nothing was changed. The backup waits in "), std::string::npos) << result;
    EXPECT_NE(
        result.find(" and is applied at the first start after the two folders are on one file system; to "
                    "give the restore up, remove that file."),
        std::string::npos)
        << result;
    EXPECT_EQ(result.find("the next start tries it again"), std::string::npos) << result;
}

// ------------------------------------------------------------ Damaged names, no copy

// A names file with some good entries that no copy of can be kept is not
// written over, neither at once nor by a rename.
TEST_F(SaveKillTest, ANamesFileNoCopyOfWhichCanBeKeptIsNotWrittenOver) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    kbtest::TempDir base("unkeptnames");
    const std::string folder = base / "app";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/Conf").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/Conf/User").c_str(), 0700), 0);
    const std::string names = R"({"1": "Front door", "2": "Back door", "x": 5})";
    ASSERT_TRUE(kbtest::WriteFile(folder + "/Conf/User/AlarmNames.json", names));
    std::string error;
    const std::string told = kbtest::RunRefusingInChild(
        folder, {{"link", "AlarmNames.json.bad", ENOSPC}, {"rename", "AlarmNames.json.bad", ENOSPC}},
        [] {
            const QString first = AlarmSchemeCommon::GetAlarmNameByType(1, false, 0);
            const int renamed = QCommon::ModifyAlarmName(3, QStringLiteral("Garage"));
            return (first + ' ' + QString::number(renamed) + ' ' + Told().join('\n')).toStdString();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(told,
              "Front door 1 AlarmNames.json could not be read (1 damaged entry), and no copy of it could be "
              "kept. 2 "
              "renamed alarm types are in use.");
    EXPECT_EQ(kbtest::ReadFile(folder + "/Conf/User/AlarmNames.json"), names);
}

// A names file with no name left is taken away with its copy: the start
// after the one that told it (its window showed the notice) says nothing of
// it again and keeps no other copy.
TEST_F(SaveKillTest, ANamesFileWithNoNameLeftIsToldOnce) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    kbtest::TempDir base("namesonce");
    const std::string folder = base / "app";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string error;
    kbtest::RunInChild(
        folder,
        [] {
            DamagedNames("not a list of names").prepare();
            return std::string();
        },
        error);
    const auto start = [] {
        StartUp();
        AlarmSchemeCommon::GetAlarmNameByType(1, false, 0);
        const QString shown = Shown();
        return (shown + "\n-- files:\n" + Names()).toStdString();
    };
    EXPECT_EQ(
        kbtest::RunInChild(folder, start, error),
        "AlarmNames.json could not be read (it is no list of names). It is kept as AlarmNames.json.bad. The "
        "alarm types show their own names.\n-- files:\nConf/User/AlarmNames.json.bad");
    EXPECT_EQ(kbtest::RunInChild(folder, start, error), "\n-- files:\nConf/User/AlarmNames.json.bad");
}

// A damaged names file met by a start after one that was stopped once it had
// kept the file's copy, before it finished: the notice that start kept and
// the one this start makes as it finishes are one notice, told once.
TEST_F(SaveKillTest, ADamagedNamesFileIsToldOnceAfterAStartStoppedWhileItKeptTheCopy) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    for (const char* bytes : {"not a list of names", R"({"1": "Front door", "2": "Back door", "x": 5})"}) {
        SCOPED_TRACE(bytes);
        kbtest::TempDir base("namesstopped");
        const std::string folder = base / "app";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::string error;
        kbtest::RunInChild(
            folder,
            [bytes] {
                DamagedNames(bytes).prepare();
                return std::string();
            },
            error);
        ASSERT_TRUE(kbtest::RunKilledAfter(folder, "rename", "-> Conf/User/AlarmNames.json.bad",
                                           [] { AlarmSchemeCommon::GetAlarmNameByType(1, false, 0); }));
        const std::string told = kbtest::RunInChild(
            folder,
            [] {
                StartUp();
                AlarmSchemeCommon::GetAlarmNameByType(1, false, 0);
                return Told().join('\n').toStdString();
            },
            error);
        EXPECT_EQ(told.find("AlarmNames.json could not be read ("), 0u) << told;
        EXPECT_EQ(told.find('\n'), std::string::npos) << told;
    }
}

// ------------------------------------------------------------ Saved, not yet safe

// A save whose new file took the old one's place but whose folder could not
// be synced is saved, and told so with what a power cut may still undo; the
// next start reads it.
TEST_F(SaveKillTest, ASaveWhoseFolderCannotBeSyncedIsToldAsSavedButNotYetSafe) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    const struct {
        const char* what;
        std::function<std::string()> save;
        const char* saved;  // what the save returned
        std::function<std::string()> read;
        const char* readBack;  // what the next start read
    } cases[] = {
        {"the settings",
         [] {
             QSystem* store = QSystem::GetInstance();
             store->m_nLogSaveDays = 33;
             return std::to_string(store->WriteNorConfig());
         },
         "1", [] { return std::to_string(QSystem::GetInstance()->m_nLogSaveDays); }, "33"},
        {"the names of the alarm types",
         [] { return std::to_string(QCommon::ModifyAlarmName(1, QStringLiteral("Gate"))); }, "0",
         [] { return AlarmSchemeCommon::GetAlarmNameByType(1, false, 0).toStdString(); }, "Gate"},
        {"Hearth.ini",
         [] {
             QString why;
             return std::to_string(Groundwork::ChangeIniFile(
                 QGetUserConfDirPath() + "/Hearth.ini",
                 [](QSettings& ini) { ini.setValue(QStringLiteral("Resume/Module"), 5); }, why));
         },
         "1",
         [] {
             return QSettings(QGetUserConfDirPath() + "/Hearth.ini", QSettings::IniFormat)
                 .value(QStringLiteral("Resume/Module"))
                 .toString()
                 .toStdString();
         },
         "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kbtest::TempDir base("notyetsafe");
        const std::string folder = base / "app";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::string error;
        kbtest::RunInChild(
            folder,
            [] {
                MakeUserFolders();
                QSystem::GetInstance()->WriteNorConfig();
                return std::string();
            },
            error);
        const std::string saved = kbtest::RunRefusingInChild(
            folder, {{"fsync", "Conf/User", EIO, false, true}},
            [&c] {
                QSystem::GetInstance()->LoadConfing();
                const std::string result = c.save();
                return result + ' ' + Told().join('\n').toStdString();
            },
            error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(saved.find(std::string(c.saved) + " Saved, but not yet safe from a power cut: " + c.what +
                             " (sync the folder "),
                  0u)
            << saved;
        EXPECT_NE(saved.find("/Conf/User: Input/output error)."), std::string::npos) << saved;
        const std::string next = kbtest::RunInChild(
            folder,
            [&c] {
                QSystem::GetInstance()->LoadConfing();
                return c.read();
            },
            error);
        EXPECT_EQ(next, c.readBack);
    }
}

}  // namespace
