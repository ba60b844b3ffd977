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

#include <sys/stat.h>
#include <unistd.h>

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
#include "Groundwork/StoredFiles.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Larder/CLarder.h"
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
QString Told() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
    return texts.join('\n');
}

// What the main window does at start before anything reads a stored file.
void StartUp() {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    if (engine->HasStagedImport()) engine->ApplyStagedImport();
    QSystem::GetInstance()->LoadConfing();
    Groundwork::RemoveSaveLeftovers();
}

std::string State(const QString& data) {
    return (data + "\n-- told:\n" + Told() + "\n-- files:\n" + Names()).toStdString();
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

    // alwaysNew: the next start finishes the save whatever it finds.
    static void Check(const kbtest::SavePath& path, const char* title, bool alwaysNew = false) {
        const kbtest::KillTable table = kbtest::KillAtEveryStep(path);
        std::cout << kbtest::Describe(table, title) << std::flush;
        for (const std::string& fault : kbtest::Faults(table, alwaysNew)) ADD_FAILURE() << fault;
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

TEST_F(SaveKillTest, AlarmSchemes) {
    Check({[] {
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
           }},
          "alarm schemes");
}

// ------------------------------------------------------------ Alarm names

TEST_F(SaveKillTest, AlarmNames) {
    Check({[] {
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
           }},
          "alarm names");
}

// ------------------------------------------------------------ Settings

// The settings file and, with the first secret saved, the key of the
// settings' secrets.
TEST_F(SaveKillTest, SettingsWithTheirFirstSecret) {
    Check({[] {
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
           }},
          "System.ini and System.key");
}

TEST_F(SaveKillTest, StorageSettings) {
    Check(
        {[] {
             MakeUserFolders();
             Larder::CLarder::SynSystemGlobalDataCfg({true, 80}, true, 30, {"/old/pictures", "/old/records"});
         },
         [] {
             Larder::CLarder::SynSystemGlobalDataCfg({false, 90}, false, 7,
                                                     {"/new/pictures", "/new/records"});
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
         }},
        "GlobalData.ini");
}

// An ini file changed through QSettings (the page to resume): QSettings' own
// temporary file and lock would bear no mark of the client's, and no start
// would take them away.
TEST_F(SaveKillTest, AnIniFileChangedThroughQSettings) {
    Check({[] {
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
           }},
          "Hearth.ini");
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

TEST_F(SaveKillTest, FiveHundredAlarmsHandledInOneTransaction) {
    Check({[] {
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
           }},
          "Alarm.db: 500 alarms handled");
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

TEST_F(SaveKillTest, AnOperationLogLine) {
    Check({[] {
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
           }},
          "ClientLog.db");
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

const char kBackup[] = "UserData/Backup/WardexLite.dedata";

TEST_F(SaveKillTest, ABackup) {
    Check({[] {
               MakeUserData(5, 10, 20, "live");
               QDir().mkpath(QStringLiteral("UserData/Backup"));
           },
           [] {
               QRestoreAndBackup::GetInstance()->BackupSystemData(QDir::current().absoluteFilePath(kBackup));
           },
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
           }},
          "a backup");
}

// The device list that the device manager writes before a backup.
TEST_F(SaveKillTest, TheDeviceListOfABackup) {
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
    Check({[] {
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
           }},
          "the device list");
}

// ------------------------------------------------------------ Exports

// The spreadsheet export over an earlier export of the same name: the file
// under that name is the old one or a whole new workbook (its partial file
// is in the user's folder, which no start tidies).
TEST_F(SaveKillTest, ASpreadsheetExport) {
    static const char kExport[] = "Exports/alarms.xlsx";
    Check({[] {
               QDir().mkpath(QStringLiteral("Exports"));
               QFile old(kExport);
               old.open(QIODevice::WriteOnly);
               old.write("the earlier export");
           },
           [] {
               CXlntExcelAPI excel;
               excel.OpenExcel(QDir::current().absoluteFilePath(kExport).toStdString(), true, "Alarms");
               for (int row = 1; row <= 50; ++row) excel.SetCellValue(row, 1, "alarm " + std::to_string(row));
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
           }},
          "a spreadsheet export");
}

// A backup chosen for a restore at the next start, over one chosen before:
// the next start applies one of them whole.
TEST_F(SaveKillTest, ARestoreChosenForTheNextStart) {
    Check({[] {
               // Each backup of data of its own, made in a process of its own.
               for (const char* name : {"earlier", "chosen"}) {
                   const pid_t pid = fork();
                   if (pid == 0) {
                       MakeUserData(name[0] == 'e' ? 33 : 77, 20, 5, name);
                       QRestoreAndBackup::GetInstance()->BackupSystemData(
                           QDir::current().absoluteFilePath(QString::fromLatin1(name) + ".dedata"));
                       _exit(0);
                   }
                   kbtest::WaitExit(pid, 60000);
                   QDir(QStringLiteral("Conf")).removeRecursively();
                   QDir(QStringLiteral("UserData")).removeRecursively();
               }
               MakeUserData(5, 10, 5, "live");
               QRestoreAndBackup::GetInstance()->CopyImportWaitDir(QStringLiteral("earlier.dedata"));
           },
           [] { QRestoreAndBackup::GetInstance()->CopyImportWaitDir(QStringLiteral("chosen.dedata")); },
           [] {
               StartUp();
               return (Contents() + "\n-- told:\n" + Told()).toStdString();
           }},
          "a restore chosen for the next start");
}

// ------------------------------------------------------------ Restores

// Live data, and a backup of other data staged for the next start.
kbtest::SavePath Restore(bool reapplyFails) {
    return {[] {
                // Each data set in a process of its own: the stores keep
                // what they read.
                const pid_t pid = fork();
                if (pid == 0) {
                    MakeUserData(77, 20, 30, "restored");
                    QRestoreAndBackup::GetInstance()->BackupSystemData(
                        QDir::current().absoluteFilePath(QStringLiteral("saved.dedata")));
                    _exit(0);
                }
                kbtest::WaitExit(pid, 60000);
                QDir(QStringLiteral("Conf")).removeRecursively();
                QDir(QStringLiteral("UserData")).removeRecursively();
                MakeUserData(5, 10, 20, "live");
                QRestoreAndBackup::GetInstance()->CopyImportWaitDir(QStringLiteral("saved.dedata"));
                QFile::remove(QStringLiteral("saved.dedata"));
            },
            [] { QRestoreAndBackup::GetInstance()->ApplyStagedImport(); },
            [reapplyFails] {
                // A disk that takes no more bytes: every file the restore
                // would write fails.
                std::unique_ptr<kbtest::FileSizeLimit> full;
                if (reapplyFails) full = std::make_unique<kbtest::FileSizeLimit>(1);
                StartUp();
                full.reset();
                return (Contents() + "\n-- told:\n" + Told()).toStdString();
            }};
}

// A start that cannot put back a file an interrupted restore set aside says
// so, keeps the file and applies nothing over it; a later start puts it
// back and then applies the restore.
TEST_F(SaveKillTest, ARestoreWhoseFilesCannotBePutBackWaitsForALaterStart) {
    ASSERT_EQ(kbtest::ThreadCount(), 1);
    kbtest::TempDir base("stuckrestore");
    const std::string folder = base / "app";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string error;
    kbtest::RunInChild(
        folder,
        [] {
            Restore(false).prepare();
            return std::string();
        },
        error);
    ASSERT_TRUE(error.empty()) << error;
    // The same data restored by a start that met no kill, for comparison.
    const std::string reference = base / "reference";
    std::filesystem::copy(folder, reference, std::filesystem::copy_options::recursive);
    // Killed once the restored alarm store took the live one's place.
    ASSERT_TRUE(kbtest::RunKilledAfter(folder, "rename", "-> UserData/Alarm.db",
                                       [] { QRestoreAndBackup::GetInstance()->ApplyStagedImport(); }));
    // Something else took that place meanwhile: the live store cannot go back.
    const std::string store = folder + "/UserData/Alarm.db";
    ASSERT_EQ(unlink(store.c_str()), 0);
    ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
    ASSERT_TRUE(kbtest::WriteFile(store + "/other", "x"));
    const auto start = [] {
        StartUp();
        return (Contents() + "\n-- told:\n" + Told()).toStdString();
    };
    const std::string stuck = kbtest::RunInChild(folder, start, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_NE(
        stuck.find("The restore was not applied, and 1 of the files it had set aside could not be put back "
                   "yet. They are kept in "),
        std::string::npos)
        << stuck;
    EXPECT_NE(stuck.find("UserData/ImportWait/Scratch/old/UserData/Alarm.db\n"), std::string::npos) << stuck;
    EXPECT_NE(stuck.find("UserData/ImportWait/Import.dedata\n"), std::string::npos) << "still staged:\n"
                                                                                    << stuck;
    // Once the place is free, the next start puts the store back and applies
    // the restore, as a start after the kill alone would have.
    ASSERT_TRUE(kbtest::RemoveTree(store));
    const std::string later = kbtest::RunInChild(folder, start, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(later, kbtest::RunInChild(reference, start, error));
}

TEST_F(SaveKillTest, ARestoreAppliedAtStart) { Check(Restore(false), "a restore applied at start", true); }

TEST_F(SaveKillTest, ARestoreKilledThenAFailingReapply) {
    Check(Restore(true), "a restore applied at start, then a failing re-apply");
}

}  // namespace
