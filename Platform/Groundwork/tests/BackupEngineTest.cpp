// The backup engine: what a backup holds, staging only well-formed backups of
// the client's own files, and applying a staged restore at the next start all
// or nothing, whatever state the staged file or the disk is in.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <string>

#include "DCM/ClientLog.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/DamagedFile.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/StoredFiles.h"
#include "KBGui/Testing.h"
#include "kbqttest/TestAppFolder.h"

namespace {

using Groundwork::QRestoreAndBackup;

class BackupEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
        KBGUI::Testing::TakeNotifications();
    }

    static void Write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString Staged(const char* name) { return QRestoreAndBackup::StagingFolder() + "/" + name; }
    static QStringList Told() {
        QStringList texts;
        for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
        return texts;
    }
    static QStringList StagingNames() {
        return QDir(QRestoreAndBackup::StagingFolder())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    TestAppFolder m_folder;
};

// A name as a backup file holds it (the stream's text form, without its
// length).
QByteArray Stored(const QString& name) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << name;
    return bytes.mid(4);
}

// The database as a process killed while writing leaves it. In WAL mode the
// rows of the last transactions are only in its write-ahead log. In a
// rollback-journal mode the rows are committed, and a transaction that had
// spilled changed pages into the file was under way: the pages they replaced
// are in the hot journal beside it.
void MakeCrashImage(const QString& path, const QStringList& rows, const QString& mode = "WAL") {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString name = "BackupEngineTestCrash";
    const QStringList files = {path, path + (mode == "WAL" ? "-wal" : "-journal")};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA journal_mode=" + mode));
        ASSERT_TRUE(q.exec("CREATE TABLE t (v TEXT)"));
        for (const QString& row : rows) ASSERT_TRUE(q.exec("INSERT INTO t VALUES ('" + row + "')"));
        if (mode != "WAL") {
            // A cache of a few pages spills the transaction's pages early.
            ASSERT_TRUE(q.exec("PRAGMA cache_size=4"));
            ASSERT_TRUE(q.exec("BEGIN"));
            ASSERT_TRUE(q.exec("UPDATE t SET v = 'changed'"));
            ASSERT_TRUE(
                q.exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200) "
                       "INSERT INTO t SELECT hex(randomblob(1000)) FROM k"));
        }
        // The files as they are at this moment, put in place below once the
        // connection is gone.
        for (const QString& file : files) {
            ASSERT_GT(QFileInfo(file).size(), 0) << file.toStdString();
            QFile::remove(file + ".image");
            ASSERT_TRUE(QFile::copy(file, file + ".image")) << file.toStdString();
        }
        if (mode != "WAL") {
            ASSERT_TRUE(q.exec("ROLLBACK"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    ASSERT_FALSE(QFile::exists(path + "-wal"));
    for (const QString& file : files) {
        QFile::remove(file);
        ASSERT_TRUE(QFile::rename(file + ".image", file)) << file.toStdString();
    }
}

struct DatabaseState {
    QStringList rows;
    QString integrity;
};

DatabaseState ReadDatabase(const QString& path) {
    const QString name = "BackupEngineTestState";
    DatabaseState state;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("PRAGMA integrity_check") && q.next()) state.integrity = q.value(0).toString();
            if (q.exec("SELECT v FROM t ORDER BY rowid"))
                while (q.next()) state.rows << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

TEST_F(BackupEngineTest, ABackupIsStagedAndAppliedAtTheNextStart) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    QSystem* store = QSystem::GetInstance();
    store->m_nLogSaveDays = 77;
    store->m_strDevLoginKey = "device-key";
    ASSERT_TRUE(store->WriteNorConfig());
    Write(QGetUserConfDirPath() + "/Organization/Organization.xml", "<Organization/>");
    MakeCrashImage(QGetUserDataDirPath() + "Alarm.db", {"kept"});
    const QString all = m_folder.File("all.dedata");
    const QString config = m_folder.File("config.sde");
    ASSERT_EQ(engine->BackupSystemData(all), 0);
    ASSERT_EQ(engine->BackupPlatformConfigSystemData(config), 0);
    EXPECT_TRUE(Read(all).startsWith("WDXBAK1"));
    EXPECT_TRUE(Read(all).contains(Stored("UserData/Alarm.db")));
    EXPECT_TRUE(Read(all).contains(Stored("Conf/User/System.ini")));
    EXPECT_FALSE(Read(config).contains(Stored("UserData/Alarm.db")));
    // The settings file's key stays with the installation.
    EXPECT_TRUE(QFile::exists(QGetUserConfDirPath() + "/System.key"));
    EXPECT_FALSE(Read(all).contains(Stored("Conf/User/System.key")));
    EXPECT_FALSE(QFile::permissions(all) & (QFile::ReadGroup | QFile::ReadOther));
    EXPECT_NE(engine->BackupSystemData(m_folder.File("missing/dir/x.dedata")), 0);

    // Everything changes afterwards.
    store->m_nLogSaveDays = 5;
    ASSERT_TRUE(store->WriteNorConfig());
    QFile::remove(QGetUserDataDirPath() + "Alarm.db");
    // As on a client that never saved a device list: the restore makes its
    // folder.
    ASSERT_TRUE(QDir(QGetUserConfDirPath() + "/Organization").removeRecursively());

    EXPECT_TRUE(engine->ApplyStagedImport());  // nothing staged
    ASSERT_TRUE(engine->CopyImportWaitDir(all));
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 5);  // only staged
    KBGUI::Testing::TakeNotifications();
    ASSERT_TRUE(engine->ApplyStagedImport());
    EXPECT_EQ(Told().join('\n').toStdString(),
              "The restore was applied. Brought back from the backup: the settings and the alarm store. Left "
              "as they "
              "were (not in the backup): the operation log.");
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 77);
    EXPECT_EQ(store->m_strDevLoginKey, "device-key");
    EXPECT_EQ(Read(QGetUserConfDirPath() + "/Organization/Organization.xml"), "<Organization/>");
    EXPECT_EQ(ReadDatabase(QGetUserDataDirPath() + "Alarm.db").rows.value(0), "kept");
    EXPECT_FALSE(QFile::exists(QRestoreAndBackup::StagingFolder() + "/Import.dedata"));

    // A platform restore applies the configuration only, even from a
    // backup of all data.
    store->m_nLogSaveDays = 6;
    ASSERT_TRUE(store->WriteNorConfig());
    QFile::remove(QGetUserDataDirPath() + "Alarm.db");
    ASSERT_TRUE(engine->CopyImportPlatConfigWaitDir(all));
    ASSERT_TRUE(engine->ApplyStagedImport());
    EXPECT_EQ(Told().join('\n').toStdString(),
              "The restore was applied. Brought back from the backup: the settings. Left as they were (a "
              "restore of "
              "the settings alone): the alarm store and the operation log.");
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 77);
    EXPECT_FALSE(QFile::exists(QGetUserDataDirPath() + "Alarm.db"));
}

// A container as the engine writes it, cut to the given size (-1: whole).
QByteArray Container(const QList<QPair<QString, QByteArray>>& entries, int cutTo = -1) {
    QByteArray bytes("WDXBAK1");
    for (const auto& e : entries) {
        QDataStream stream(&bytes, QIODevice::Append);
        stream.setVersion(QDataStream::Qt_5_15);
        stream << e.first << static_cast<quint64>(e.second.size());
        stream.writeRawData(e.second.constData(), e.second.size());
    }
    return cutTo < 0 ? bytes : bytes.left(cutTo);
}

// The same, written as a file.
void WriteContainer(const QString& path, const QList<QPair<QString, QByteArray>>& entries) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Container(entries));
}

TEST_F(BackupEngineTest, OnlyWellFormedBackupsOfOwnFilesAreStaged) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    const QString file = m_folder.File("x.dedata");
    const struct {
        const char* name;
        QList<QPair<QString, QByteArray>> entries;
        bool staged;
    } cases[] = {
        {"own files", {{"Conf/User/System.ini", "[Normal]\n"}, {"UserData/Alarm.db", "db"}}, true},
        {"climbing out", {{"Conf/User/../../evil", "x"}}, false},
        {"absolute", {{"/etc/evil", "x"}}, false},
        {"a foreign folder", {{"Solutions/libHearth.so", "x"}}, false},
        {"a database below the data folder", {{"UserData/Backup/x.db", "x"}}, false},
        {"backslashes", {{"Conf\\User\\System.ini", "x"}}, false},
        {"the settings file's key", {{"Conf/User/System.ini", "x"}, {"Conf/User/System.key", "k"}}, false},
        {"a path named twice", {{"Conf/User/System.ini", "x"}, {"Conf/User/System.ini", "y"}}, false},
        {"only the magic", {}, false},
    };
    for (const auto& c : cases) {
        WriteContainer(file, c.entries);
        EXPECT_EQ(engine->CopyImportWaitDir(file), c.staged) << c.name;
    }
    Write(file, "");
    EXPECT_FALSE(engine->CopyImportWaitDir(file));
    Write(file, "WDXBAK2 not ours");
    EXPECT_FALSE(engine->CopyImportPlatConfigWaitDir(file));
    // A cut-off entry.
    WriteContainer(file, {{"Conf/User/System.ini", "[Normal]\n"}});
    QFile cut(file);
    ASSERT_TRUE(cut.resize(cut.size() - 3));
    EXPECT_FALSE(engine->CopyImportWaitDir(file));
}

QByteArray RandomBytes(int size) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The bytes of a closed database holding the rows.
QByteArray DatabaseBytes(const QString& scratch, const QStringList& rows) {
    MakeCrashImage(scratch, rows);
    ReadDatabase(scratch);  // recovers and checkpoints the log
    QFile file(scratch);
    return !QFile::exists(scratch + "-wal") && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(BackupEngineTest, ADamagedStagedRestoreChangesNothingAndIsKeptAsANumberedBadCopy) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    const QString ini = QGetUserConfDirPath() + "/System.ini";
    const QString key = QGetUserConfDirPath() + "/System.key";
    Write(ini, "[Normal]\nLogSaveDays=5\n");
    Write(key, QByteArray(32, 'k'));
    const QList<QPair<QString, QByteArray>> two = {{"Conf/User/System.ini", "[Normal]\nLogSaveDays=77\n"},
                                                   {"Conf/User/Organization/Organization.xml", "<Org/>"}};
    const int firstEnd = Container(two.mid(0, 1)).size();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", RandomBytes(300)},
        {"random bytes after the magic", "WDXBAK1" + RandomBytes(300)},
        {"cut inside the last entry", Container(two, Container(two).size() - 3)},
        {"cut inside the second entry's name", Container(two, firstEnd + 6)},
        {"only the magic", "WDXBAK1"},
        {"the settings file's key", Container({two[0], {"Conf/User/System.key", QByteArray(32, 'x')}})},
        {"a path named twice", Container({two[0], two[1], two[0]})},
        {"climbing out", Container({two[0], {"Conf/User/../../Solutions/x.so", "x"}})},
    };
    QStringList kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Staged("Import.dedata"), c.bytes);
        EXPECT_TRUE(engine->HasStagedImport());
        const QString copy = Groundwork::NextDamagedCopyName(Staged("Import.dedata"));
        EXPECT_FALSE(engine->ApplyStagedImport());
        EXPECT_EQ(Read(ini), "[Normal]\nLogSaveDays=5\n");
        EXPECT_EQ(Read(key), QByteArray(32, 'k'));
        EXPECT_FALSE(QFile::exists(QGetUserConfDirPath() + "/Organization/Organization.xml"));
        EXPECT_FALSE(engine->HasStagedImport());
        EXPECT_EQ(Read(copy), c.bytes);
        kept << copy;
    }
    // Every refused file has a copy of its own, and the user heard of each.
    EXPECT_EQ(kept.removeDuplicates(), 0);
    EXPECT_EQ(StagingNames().size(), static_cast<int>(std::size(cases)));
    const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(told.size(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(told[0].text,
              "Import.dedata could not be read (damaged or no backup). It is kept as Import.dedata.bad. The "
              "restore was not applied; nothing was changed.");
    EXPECT_TRUE(engine->ApplyStagedImport());  // nothing staged any more
}

TEST_F(BackupEngineTest, ARestoreThatCannotReplaceEveryFilePutsEveryLiveFileBack) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    const QString ini = QGetUserConfDirPath() + "/System.ini";
    const QString db = QGetUserDataDirPath() + "Alarm.db";
    Write(ini, "[Normal]\nLogSaveDays=5\n");
    MakeCrashImage(db, {"live1", "live2"});
    // A plain file where the backup needs a folder: its entry cannot go in.
    Write(QGetUserConfDirPath() + "/Blocked", "a file");
    Write(Staged("Import.dedata"),
          Container({{"Conf/User/System.ini", "[Normal]\nLogSaveDays=77\n"},
                     {"UserData/Alarm.db", DatabaseBytes(m_folder.File("backup.db"), {"kept"})},
                     {"Conf/User/Blocked/x.json", "{}"}}));

    EXPECT_FALSE(engine->ApplyStagedImport());
    EXPECT_EQ(Read(ini), "[Normal]\nLogSaveDays=5\n");
    EXPECT_EQ(Read(QGetUserConfDirPath() + "/Blocked"), "a file");
    // The live database keeps its log, and with it every committed row.
    EXPECT_TRUE(QFile::exists(db + "-wal"));
    const DatabaseState state = ReadDatabase(db);
    EXPECT_EQ(state.rows, (QStringList{"live1", "live2"}));
    EXPECT_EQ(state.integrity, "ok");
    // Not a damaged file: it waits for a start that can apply it.
    EXPECT_EQ(StagingNames(), QStringList{"Import.dedata"});
    const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].text.startsWith("The restore was not applied (cannot replace " +
                                        QGetUserConfDirPath() + "/Blocked/x.json"))
        << told[0].text.toStdString();
    EXPECT_TRUE(told[0].text.contains(". Nothing was changed; the backup waits in "))
        << told[0].text.toStdString();
}

// The record of an interrupted restore that cannot be read: nothing is put
// back or applied on a guess, what was set aside and the staged restore
// are kept, and the user is told where.
TEST_F(BackupEngineTest, AnInterruptedRestoreWhoseRecordCannotBeReadChangesNothing) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    const QString ini = QGetUserConfDirPath() + "/System.ini";
    const QString scratch = QRestoreAndBackup::StagingFolder() + "/Scratch";
    const QString aside = scratch + "/old/Conf/User/System.ini";
    const QByteArray staged = Container({{"Conf/User/System.ini", "[Normal]\nLogSaveDays=77\n"}});
    const struct {
        const char* name;
        QByteArray record;
    } cases[] = {
        {"random bytes", RandomBytes(300)},
        {"cut short", "WDXRESTORE1 applying\nImport.dedata\n1\tConf/User/System.ini\n1\tConf/Us"},
        {"of another kind", "WDXBAK1 applying\nImport.dedata\n1\tConf/User/System.ini\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(ini, "[Normal]\nLogSaveDays=99\n");
        Write(aside, "[Normal]\nLogSaveDays=5\n");
        Write(scratch + "/Journal", c.record);
        Write(Staged("Import.dedata"), staged);
        EXPECT_FALSE(engine->ApplyStagedImport());
        EXPECT_EQ(Read(ini), "[Normal]\nLogSaveDays=99\n");
        EXPECT_EQ(Read(aside), "[Normal]\nLogSaveDays=5\n");
        EXPECT_EQ(Read(scratch + "/Journal"), c.record);
        EXPECT_EQ(Read(Staged("Import.dedata")), staged);
        const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].text.startsWith("A restore was interrupted, and its record"))
            << told[0].text.toStdString();
    }
}

// Every file below the user configuration and data folders (the staging
// folder aside), one line each: its path and a digest of its bytes.
std::string UserFiles() {
    QStringList files;
    for (const QString& root : {QString("Conf"), QString("UserData")}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.startsWith("UserData/ImportWait/")) continue;
            QFile in(file);
            const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>");
            files << file + " " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
        }
    }
    files.sort();
    return files.join('\n').toStdString();
}

// Files the installation did not have, swapped in ahead of an entry that
// cannot go in, are taken away again with the rest of the restore.
TEST_F(BackupEngineTest, ARestoreThatFailsPartWayLeavesNoFileItBrought) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    Write(QGetUserConfDirPath() + "/System.ini", "[Normal]\nLogSaveDays=5\n");
    MakeCrashImage(QGetUserDataDirPath() + "Alarm.db", {"live1", "live2"});
    // A plain file where the backup needs a folder: its entry cannot go in.
    Write(QGetUserConfDirPath() + "/Blocked", "a file");
    const QByteArray database = DatabaseBytes(m_folder.File("backup.db"), {"kept"});
    const std::string before = UserFiles();
    const QPair<QString, QByteArray> names = {"Conf/User/AlarmNames.json", "{\"1\": \"Front door\"}"};
    const struct {
        const char* name;
        QList<QPair<QString, QByteArray>> ahead;
    } cases[] = {
        {"renamed alarm types", {names}},
        {"a database", {{"UserData/Face.db", database}}},
        {"a file in a folder of its own", {{"Conf/User/Organization/Organization.xml", "<Org/>"}}},
        {"among replaced files",
         {{"Conf/User/System.ini", "[Normal]\nLogSaveDays=77\n"},
          names,
          {"UserData/Alarm.db", database},
          {"Conf/User/AlarmScheme.json", "[]\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Staged("Import.dedata"),
              Container(c.ahead + QList<QPair<QString, QByteArray>>{{"Conf/User/Blocked/x.json", "{}"}}));
        EXPECT_FALSE(engine->ApplyStagedImport());
        // Byte for byte: the live database with its log too.
        EXPECT_EQ(UserFiles(), before);
        const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].text.endsWith("Nothing was changed; the backup waits in " +
                                          QDir::toNativeSeparators(Staged("Import.dedata")) +
                                          ", and the next start tries it again."))
            << told[0].text.toStdString();
    }
}

TEST_F(BackupEngineTest, ARestoredDatabaseHoldsOnlyTheBackupsRows) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    const QString db = QGetUserDataDirPath() + "Alarm.db";
    MakeCrashImage(db, {"live1", "live2"});
    Write(db + "-shm", QByteArray(32768, '\0'));
    Write(Staged("Import.dedata"),
          Container({{"UserData/Alarm.db", DatabaseBytes(m_folder.File("backup.db"), {"kept"})}}));
    ASSERT_TRUE(engine->ApplyStagedImport());
    for (const char* companion : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFile::exists(db + companion)) << companion;
    const DatabaseState state = ReadDatabase(db);
    EXPECT_EQ(state.rows, QStringList{"kept"});
    EXPECT_EQ(state.integrity, "ok");
    EXPECT_TRUE(StagingNames().isEmpty());
}

// A hot journal beside the live database, left by a writer killed in any
// of the rollback-journal modes, is not played back onto the restored one.
TEST_F(BackupEngineTest, ARestoredDatabaseTakesNoOldJournal) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    const QString db = QGetUserDataDirPath() + "Alarm.db";
    const QByteArray backup = DatabaseBytes(m_folder.File("backup.db"), {"kept"});
    for (const char* mode : {"DELETE", "TRUNCATE", "PERSIST"}) {
        SCOPED_TRACE(mode);
        QFile::remove(db);
        MakeCrashImage(db, {"live1", "live2"}, mode);
        Write(Staged("Import.dedata"), Container({{"UserData/Alarm.db", backup}}));
        ASSERT_TRUE(engine->ApplyStagedImport());
        EXPECT_FALSE(QFile::exists(db + "-journal"));
        const DatabaseState state = ReadDatabase(db);
        EXPECT_EQ(state.rows.join(',').toStdString(), "kept");
        EXPECT_EQ(state.integrity, "ok");
        EXPECT_TRUE(StagingNames().isEmpty());
    }
}

TEST_F(BackupEngineTest, TheOperationLogOpenInThisProcessGoesOnInTheRestoredDatabase) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    ClientLogCtrl* log = ClientLogCtrl::GetInstance();
    const QString backup = m_folder.File("all.dedata");
    ASSERT_EQ(log->WriteClientOperateLog(DCM::CLIENTLOG_BACKUP_SUCCESS, -1, -1, "in the backup"), 0);
    ASSERT_EQ(engine->BackupSystemData(backup), 0);
    ASSERT_EQ(log->WriteClientOperateLog(DCM::CLIENTLOG_BACKUP_SUCCESS, -1, -1, "after the backup"), 0);
    ASSERT_TRUE(engine->CopyImportWaitDir(backup));
    ASSERT_TRUE(engine->ApplyStagedImport());
    ASSERT_EQ(log->WriteClientOperateLog(DCM::CLIENTLOG_BACKUP_SUCCESS, -1, -1, "after the restore"), 0);

    const QString name = "BackupEngineTestLog";
    QStringList notes;
    QString integrity;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(ClientLogCtrl::DatabasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT note FROM ClientLog ORDER BY id"));
        while (q.next()) notes << q.value(0).toString();
        ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
        integrity = q.value(0).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(notes, (QStringList{"in the backup", "after the restore"}));
    EXPECT_EQ(integrity, "ok");
}

// Only what the client marked as its own is removed at start and left out of
// a backup: the temporary files of its saves and backups cut short, and its
// working folders. Whatever a person put beside the client's files, under
// any other name (an older client's unmarked leftovers among them), is kept
// by every start and taken into every backup.
TEST_F(BackupEngineTest, OnlyTheClientsMarkedLeftoversGoAtStartAndFromBackups) {
    const QStringList clientFiles = {
        "System.ini",       "System.key",      "GlobalData.ini",      "Hearth.ini",
        "AlarmScheme.json", "AlarmNames.json", "AlarmCenterWnd.json", "Organization/Organization.xml"};
    // Beside each client file: what a person or an older client named so.
    const struct {
        const char* suffix;
        bool leftover;
    } beside[] = {
        {".backup", false}, {".v2copy", false},   {".bak", false},        {"~", false},
        {".orig", false},   {".Ab3xYz", false},   {".lock", false},       {".~1~", false},
        {".bad", false},    {".~wdx~new", false}, {".~wdx~Ab3xYz", true}, {".~wdx~000000", true},
    };
    const QString app = m_folder.Path() + "/";
    QMap<QString, bool> files;  // relative to the application folder: a leftover of the client's
    for (const QString& client : clientFiles) {
        files["Conf/User/" + client] = false;
        for (const auto& b : beside) files["Conf/User/" + client + b.suffix] = b.leftover;
    }
    files["Conf/User/Organization/notes.xml"] = false;
    files["Conf/User/Mine/System.ini.~wdx~Ab3xYz"] = true;  // only the client writes the mark
    // Beside the language file the settings copy into place.
    files["DE-DAD/Config/Lang.ini"] = false;
    files["DE-DAD/Config/Lang.ini.backup"] = false;
    files["DE-DAD/Config/Lang.ini.~wdx~q1W2e3"] = true;
    // A whole backup copied under a name of the user's, and backups cut short.
    const QByteArray backup = "WDXBAK1 whole";
    files["UserData/Backup/2025.dedata"] = false;
    files["UserData/Backup/2025.dedata.backup"] = false;
    files["UserData/Backup/2025.dedata.Ab3xYz"] = false;
    files["UserData/Backup/WardexLite_1.dedata.~wdx~Ab3xYz"] = true;
    files["UserData/Backup/WardexLite_2.dedata.~wdx~Ab3xYz"] = true;
    files["UserData/Backup/mine.txt.~wdx~Ab3xYz"] = false;     // no backup's name: not the backup writer's
    files["UserData/Backup/mine.dedata.~wdx~Ab3xYz"] = false;  // not a backup's beginning
    // Restores whose staging was stopped (each a whole backup), and a
    // person's copy of a staged one.
    files["UserData/ImportWait/Import.dedata.~wdx~Ab3xYz"] = true;
    files["UserData/ImportWait/ImportPlatConfig.dedata.~wdx~q1W2e3"] = true;
    files["UserData/ImportWait/Import.dedata.copy"] = false;
    // Folders a person made beside the languages, and the client's own.
    files["Languages/zh.qm"] = false;
    files["Languages.old/zh.qm"] = false;
    files["Languages.new/zh.qm"] = false;
    files["Languages.~wdx~new/zh.qm"] = true;
    for (auto f = files.cbegin(); f != files.cend(); ++f) Write(app + f.key(), f.key().toUtf8());
    // A link of the mark's pattern below the settings is somebody else's.
    const QString link = app + "Conf/User/Mine/Linked.ini.~wdx~Ab3xYz";
    ASSERT_TRUE(QFile::link(app + "Conf/User/Organization/notes.xml", link));
    for (const char* name :
         {"2025.dedata", "2025.dedata.backup", "2025.dedata.Ab3xYz", "WardexLite_1.dedata.~wdx~Ab3xYz"})
        Write(app + "UserData/Backup/" + name, backup);
    Write(app + "UserData/Backup/WardexLite_2.dedata.~wdx~Ab3xYz", backup.left(3));
    QSystem::GetInstance()->m_strBackupPath = app + "UserData/Backup/";

    const QString all = m_folder.File("all.dedata");
    ASSERT_EQ(QRestoreAndBackup::GetInstance()->BackupSystemData(all), 0);
    const QByteArray held = Read(all);
    for (auto f = files.cbegin(); f != files.cend(); ++f) {
        if (!f.key().startsWith("Conf/User/") || f.key() == "Conf/User/System.key") continue;
        EXPECT_EQ(held.contains(Stored(f.key())), !f.value()) << f.key().toStdString();
    }

    const int leftovers = static_cast<int>(std::count(files.cbegin(), files.cend(), true));
    EXPECT_EQ(Groundwork::RemoveSaveLeftovers(), leftovers);
    for (auto f = files.cbegin(); f != files.cend(); ++f)
        EXPECT_EQ(QFile::exists(app + f.key()), !f.value()) << f.key().toStdString();
    EXPECT_EQ(Read(app + "UserData/Backup/2025.dedata.backup"), backup);
    EXPECT_EQ(Read(app + "Languages.old/zh.qm"), "Languages.old/zh.qm");
    EXPECT_FALSE(QFileInfo::exists(app + "Languages.~wdx~new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Groundwork::RemoveSaveLeftovers(), 0);
}

TEST_F(BackupEngineTest, OnAnotherComputerUnreadableSecretsFallBackToTheirDefaults) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    QSystem* store = QSystem::GetInstance();
    store->m_strDevLoginKey = "device-key";
    store->m_strLocalRecorderKey = "changed-recorder-key";
    ASSERT_TRUE(store->WriteNorConfig());
    const QString backup = m_folder.File("all.dedata");
    ASSERT_EQ(engine->BackupSystemData(backup), 0);

    // The other computer has a key of its own.
    const QString keyFile = QGetUserConfDirPath() + "/System.key";
    const QByteArray otherKey = RandomBytes(32);
    ASSERT_TRUE(QFile::remove(keyFile));
    Write(keyFile, otherKey);
    ASSERT_TRUE(engine->CopyImportWaitDir(backup));
    ASSERT_TRUE(engine->ApplyStagedImport());
    EXPECT_EQ(Read(keyFile), otherKey);

    store->LoadConfing();
    EXPECT_EQ(store->m_strLanguagePackageKey, "qwykop41957163");
    EXPECT_EQ(store->m_strLocalRecorderKey, "vexor");
    EXPECT_TRUE(store->m_strDevLoginKey.isEmpty());
    EXPECT_EQ(store->UnreadableSecrets(),
              (QStringList{"DevLoginKey", "LocalRecorderKey", "LanguagePackageKey"}));

    // Saved again, they are this computer's.
    store->m_strDevLoginKey = "entered-again";
    ASSERT_TRUE(store->WriteNorConfig());
    store->LoadConfing();
    EXPECT_TRUE(store->UnreadableSecrets().isEmpty());
    EXPECT_EQ(store->m_strDevLoginKey, "entered-again");
    EXPECT_EQ(store->m_strLanguagePackageKey, "qwykop41957163");
}

}  // namespace
