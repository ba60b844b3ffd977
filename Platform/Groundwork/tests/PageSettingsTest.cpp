// The store's part for the later settings pages: every new group survives a
// reload, the built-in logins stay enciphered, sound paths take their
// stored form, folder rights and free space.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <limits>
#include <string>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "kbqttest/TestAppFolder.h"

namespace {

// Checks the settings store and the path helpers against real files in a temporary application
// folder. The store is a single instance shared by the tests, so each test starts by loading it
// with its own folder in place. A round trip sets fields, writes them, loads again and compares.
// Disk space is answered by replaceable hooks, which are global too and are put back after each
// test.
class PageSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
    }
    // Runs after a failed assertion as well, so a hook set by one test does not reach the next.
    void TearDown() override {
        Groundwork::Testing::SetDiskFreeSpaceMB(-2);
        Groundwork::Testing::SetDiskFreeSpaceQuery(nullptr);
    }

    // Creates missing parent folders first. A failed assertion leaves this helper only, and the
    // calling test goes on. The file is closed, and so flushed, when it goes out of scope on
    // return.
    static void Write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An empty result can mean an empty file or one that could not be opened.
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The fields set by the tests are spread over four writers. The first one to fail ends the
    // helper, so the later ones are then not run.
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

    // The values differ from the defaults, so a field that is not written, or not read back, shows
    // up as a mismatch after the reload.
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
    // Left alone above, like the stop-refresh flag below: a neighbour of a changed field has to
    // keep its default through the round trip.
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
    // Searches the raw bytes of the file, because the store itself would hand back the deciphered
    // text. One key was changed and the other still has its default, so both kinds are covered.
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
    // Dots are resolved and backslashes count as separators before the folder is compared, so
    // "sub/../bell.wav" becomes "bell.wav". The row with "x" after the folder name is a sibling
    // that merely shares its leading text, and stays absolute. Paths already relative, and the
    // empty one, pass through as they are.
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
    // None of the three levels exists, so the answer comes from the application folder above them.
    EXPECT_FALSE(store->NeedModify(m_folder.File("not/yet/made")));
    Write(m_folder.File("file"), "x");
    EXPECT_TRUE(store->NeedModify(m_folder.File("file")));
    // The nearest existing entry is a plain file, in which no folder can be made, so the answer is
    // the same as for the file itself.
    EXPECT_TRUE(store->NeedModify(m_folder.File("file/below")));
}

// Which folder is measured, not how much is free there: other programs write
// to the same disk, and two readings of it need not agree.
TEST_F(PageSettingsTest, FreeSpaceOfTheNearestExistingFolder) {
    EXPECT_GE(QCommon::GetDiskFreeSpaceMB(QFile::encodeName(m_folder.File("a/b")).toStdString()), 0);

    QStringList measured;
    // The hook holds a reference to the local list, so it must not be called once this test body
    // has ended; the loop further down replaces it.
    Groundwork::Testing::SetDiskFreeSpaceQuery([&measured](const QString& folder) {
        measured << folder;
        // One byte over 5 MB, to show that the result is rounded down to 5.
        return qint64(5) * 1024 * 1024 + 1;
    });
    Write(m_folder.File("file"), "x");
    // Dots are resolved even through a folder that does not exist, and relative or empty paths
    // start from the current directory. For "file/below" the file itself is measured, not the
    // folder holding it.
    const struct {
        QString path;
        QString measured;
    } rows[] = {
        {m_folder.File("a/b"), m_folder.Path()},
        {m_folder.File("gone/../a/b"), m_folder.Path()},
        {"relative/nowhere/at/all", QDir::currentPath()},
        {"", QDir::currentPath()},
        {m_folder.Path(), m_folder.Path()},
        {m_folder.File("file/below"), m_folder.File("file")},
        {"/", "/"},
    };
    for (const auto& row : rows) {
        measured.clear();
        EXPECT_EQ(QCommon::GetDiskFreeSpaceMB(QFile::encodeName(row.path).toStdString()), 5)
            << row.path.toStdString();
        // Joining the list also catches a second query for the same path, which would appear after
        // a bar.
        EXPECT_EQ(measured.join(" | ").toStdString(), row.measured.toStdString()) << row.path.toStdString();
    }

    // MB, at most what an int holds; no volume is -1.
    const struct {
        qint64 bytes;
        // One byte short of a megabyte gives 0. 2^60 bytes are 2^40 MB, more than an int holds, so
        // the result stops at its maximum.
        int mb;
    } answers[] = {{1024 * 1024 - 1, 0}, {qint64(1) << 60, std::numeric_limits<int>::max()}, {-1, -1}};
    for (const auto& answer : answers) {
        Groundwork::Testing::SetDiskFreeSpaceQuery([bytes = answer.bytes](const QString&) { return bytes; });
        EXPECT_EQ(QCommon::GetDiskFreeSpaceMB("/"), answer.mb) << answer.bytes;
    }

    // The hook from the last round still answers -1 here, so 1023 shows that the fixed figure goes
    // before the hook.
    Groundwork::Testing::SetDiskFreeSpaceMB(1023);
    EXPECT_EQ(QCommon::GetDiskFreeSpaceMB("/"), 1023);
}

}  // namespace
