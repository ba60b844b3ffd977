// The store's part for the later settings pages: every new group survives a
// reload, the built-in logins stay enciphered, sound paths take their
// stored form, folder rights, free space, and the backup engine.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <string>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "TestAppFolder.h"

namespace {

using Groundwork::QRestoreAndBackup;

class PageSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
    }
    void TearDown() override { Groundwork::Testing::SetDiskFreeSpaceMB(-2); }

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
    static void PersistAll() {
        QSystem* store = QSystem::GetInstance();
        ASSERT_TRUE(store->WriteNorConfig());
        ASSERT_TRUE(store->WriteFileConfig());
        ASSERT_TRUE(store->WriteAlarmConfig());
        ASSERT_TRUE(store->WriteVIConfigInfo());
    }

    TestAppFolder m_folder;
};

TEST_F(PageSettingsTest, DefaultsAndEveryNewGroupSurviveAReload) {
    QSystem* store = QSystem::GetInstance();
    EXPECT_EQ(store->m_strSetting[12], QGetAbsolutePath("Capture"));
    EXPECT_EQ(store->m_strSetting[14], QGetAbsolutePath("Record"));
    EXPECT_EQ(store->m_strBackupPath, QGetUserDataDirPath() + "Backup");
    EXPECT_EQ(store->m_strPlatConfigBackupPath, QGetUserDataDirPath() + "BackupPlatConfig");
    EXPECT_EQ(store->m_nSipServerPort, 5080);
    EXPECT_EQ(store->m_nAudioEnhanceLevel, -1);

    store->m_lstExtractTime = QStringList{"01:00", "05:00"};
    store->m_nDataSaveDays = 120;
    store->m_strAttDayTime2 = "09:00";
    store->m_nVideoScale = 1;
    store->m_bFaceAttrBeard = false;
    store->m_bGlobalAlarmSound = true;
    store->m_strAlarmSound[158] = "last.wav";
    store->m_bAlarmDisableLinkVideo = true;
    store->m_strBackupPath = "/backups";
    store->m_nPlatConfigBackupFileNum = 3;
    store->m_nSipServerPort = 5090;
    store->m_bOrgUnit = true;
    PersistAll();
    store->LoadConfing();
    EXPECT_EQ(store->m_lstExtractTime, (QStringList{"01:00", "05:00"}));
    EXPECT_EQ(store->m_nDataSaveDays, 120);
    EXPECT_EQ(store->m_strAttDayTime2, "09:00");
    EXPECT_EQ(store->m_strAttDayTime1, "select time");
    EXPECT_EQ(store->m_nVideoScale, 1);
    EXPECT_FALSE(store->m_bFaceAttrBeard);
    EXPECT_TRUE(store->m_bGlobalAlarmSound);
    EXPECT_EQ(store->m_strAlarmSound[158], "last.wav");
    EXPECT_TRUE(store->m_bAlarmDisableLinkVideo);
    EXPECT_FALSE(store->m_bAlarmStopRefresh);
    EXPECT_EQ(store->m_strBackupPath, "/backups");
    EXPECT_EQ(store->m_nPlatConfigBackupFileNum, 3);
    EXPECT_EQ(store->m_nSipServerPort, 5090);
    EXPECT_TRUE(store->m_bOrgUnit);
}

TEST_F(PageSettingsTest, BuiltInLoginsAreSettingsKeptEnciphered) {
    QSystem* store = QSystem::GetInstance();
    EXPECT_EQ(store->m_strLocalRecorderUser, "admin");
    EXPECT_EQ(store->m_strLocalRecorderKey, "vexor");
    EXPECT_EQ(store->m_strLanguagePackageKey, "qwykop41957163");
    store->m_strLocalRecorderKey = "changed-recorder-key";
    ASSERT_TRUE(store->WriteNorConfig());
    const QByteArray onDisk = Read(QSystem::ConfigFilePath());
    EXPECT_FALSE(onDisk.contains("changed-recorder-key"));
    EXPECT_FALSE(onDisk.contains("qwykop41957163"));
    store->LoadConfing();
    EXPECT_EQ(store->m_strLocalRecorderKey, "changed-recorder-key");
    EXPECT_EQ(store->m_strLanguagePackageKey, "qwykop41957163");
}

TEST_F(PageSettingsTest, SoundFilesInsideTheSoundFolderAreKeptRelative) {
    const QSystem* store = QSystem::GetInstance();
    const QString sounds = QGetSoundDirPath();
    const struct {
        QString path;
        QString stored;
    } cases[] = {
        {sounds + "/alarm.wav", "alarm.wav"},
        {sounds + "/sub/../bell.wav", "bell.wav"},
        {sounds + "\\deep\\chime.wav", "deep/chime.wav"},
        {"/opt/other/alarm.wav", "/opt/other/alarm.wav"},
        {sounds + "x/alarm.wav", sounds + "x/alarm.wav"},
        {"alarm.wav", "alarm.wav"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store->MakeRelativeSoundPath(c.path), c.stored) << c.path.toStdString();
}

TEST_F(PageSettingsTest, NeedModifyLooksAtTheNearestExistingFolder) {
    const QSystem* store = QSystem::GetInstance();
    EXPECT_FALSE(store->NeedModify(m_folder.Path()));
    EXPECT_FALSE(store->NeedModify(m_folder.File("not/yet/made")));
    Write(m_folder.File("file"), "x");
    EXPECT_TRUE(store->NeedModify(m_folder.File("file")));
    EXPECT_TRUE(store->NeedModify(m_folder.File("file/below")));
}

TEST_F(PageSettingsTest, FreeSpaceOfTheNearestExistingFolder) {
    const int mb = QCommon::GetDiskFreeSpaceMB(QFile::encodeName(m_folder.File("a/b")).toStdString());
    EXPECT_GE(mb, 0);
    EXPECT_EQ(QCommon::GetDiskFreeSpaceMB("relative/nowhere/at/all"), QCommon::GetDiskFreeSpaceMB("."));
    Groundwork::Testing::SetDiskFreeSpaceMB(1023);
    EXPECT_EQ(QCommon::GetDiskFreeSpaceMB("/"), 1023);
}

// ---------------------------------------------------------- Backup engine

// A name as a backup file holds it (the stream's text form, without its
// length).
QByteArray Stored(const QString& name) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << name;
    return bytes.mid(4);
}

// A database with a row still in its write-ahead log.
void MakeDatabase(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString name = "PageSettingsTest";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(q.exec("CREATE TABLE t (v TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO t VALUES ('kept')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString CountRows(const QString& path) {
    const QString name = "PageSettingsTestRead";
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT v FROM t") && q.next()) value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

TEST_F(PageSettingsTest, ABackupIsStagedAndAppliedAtTheNextStart) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    QSystem* store = QSystem::GetInstance();
    store->m_nLogSaveDays = 77;
    store->m_strDevLoginKey = "device-key";
    ASSERT_TRUE(store->WriteNorConfig());
    Write(QGetUserConfDirPath() + "/Organization/Organization.xml", "<Organization/>");
    MakeDatabase(QGetUserDataDirPath() + "Alarm.db");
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
    QFile::remove(QGetUserConfDirPath() + "/Organization/Organization.xml");

    EXPECT_TRUE(engine->ApplyStagedImport());  // nothing staged
    ASSERT_TRUE(engine->CopyImportWaitDir(all));
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 5);  // only staged
    ASSERT_TRUE(engine->ApplyStagedImport());
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 77);
    EXPECT_EQ(store->m_strDevLoginKey, "device-key");
    EXPECT_EQ(Read(QGetUserConfDirPath() + "/Organization/Organization.xml"), "<Organization/>");
    EXPECT_EQ(CountRows(QGetUserDataDirPath() + "Alarm.db"), "kept");
    EXPECT_FALSE(QFile::exists(QRestoreAndBackup::StagingFolder() + "/Import.dedata"));

    // A platform restore applies the configuration only, even from a
    // backup of all data.
    store->m_nLogSaveDays = 6;
    ASSERT_TRUE(store->WriteNorConfig());
    QFile::remove(QGetUserDataDirPath() + "Alarm.db");
    ASSERT_TRUE(engine->CopyImportPlatConfigWaitDir(all));
    ASSERT_TRUE(engine->ApplyStagedImport());
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 77);
    EXPECT_FALSE(QFile::exists(QGetUserDataDirPath() + "Alarm.db"));
}

// A container with the entries given, as a foreign tool could write it.
void WriteContainer(const QString& path, const QList<QPair<QString, QByteArray>>& entries) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QDataStream stream(&out);
    stream.setVersion(QDataStream::Qt_5_15);
    stream.writeRawData("WDXBAK1", 7);
    for (const auto& e : entries) {
        stream << e.first << static_cast<quint64>(e.second.size());
        stream.writeRawData(e.second.constData(), e.second.size());
    }
}

TEST_F(PageSettingsTest, OnlyWellFormedBackupsOfOwnFilesAreStaged) {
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

}  // namespace
