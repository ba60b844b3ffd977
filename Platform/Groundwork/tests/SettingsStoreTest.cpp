// The settings store: defaults without a file, every group survives a reload
// from disk, the device login key is never written in clear, and the
// language list maps names and ids.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTcpServer>

#include <algorithm>

#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "Larder/CLarder.h"
#include "kbqttest/TestAppFolder.h"

namespace {

// Drives the one QSystem instance through save and load against a temporary application folder,
// and checks QCommon's address, port and menu right helpers beside it. The instance outlives each
// test, so SetUp checks the folder first and then calls LoadConfing, which replaces whatever the
// test before left in memory. The storage tests change public fields, call the Write methods, load
// again and compare. Addresses and menu rights are replaced through Groundwork::Testing.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
    }
    TestAppFolder m_folder;
};

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// checks for absent text must first check that something was read.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(SettingsStoreTest, DefaultsWithoutAFile) {
    const QSystem* store = QSystem::GetInstance();
    EXPECT_EQ(store->m_nLogSaveDays, 30);
    EXPECT_EQ(store->m_nInitialPage, 0);
    EXPECT_EQ(store->m_nAutoRegisterPort, 9500);
    EXPECT_EQ(store->m_strSkin, "DustyBlue");
    EXPECT_EQ(store->m_strSkinDir, "DustyBlue");
    EXPECT_EQ(store->language, "en");
    // Loading alone must not create the file; it appears with a save.
    EXPECT_FALSE(QFile::exists(QSystem::ConfigFilePath()));
}

TEST_F(SettingsStoreTest, EveryGroupSurvivesAReloadAndFlagsStayInMemory) {
    QSystem* store = QSystem::GetInstance();
    store->m_nLanguageId = 2;
    store->m_nLogSaveDays = 90;
    store->m_strSkin = "White";
    store->m_nInitialPage = 4;
    store->m_nInstantReplaySeconds = 900;
    store->m_nDevTreeType = 1;
    store->m_strDevLoginUser = "admin";
    store->m_strSetting[12] = "/data/pictures";
    store->m_strSetting[14] = "/data/records";
    store->m_bAutoRegister = true;
    store->m_nAutoRegisterPort = 9600;
    store->m_strAutoRegisterServerIp = "127.0.0.1";
    // Set before the saves and expected false after the reload: the flag belongs to the running
    // client and is not restored from disk.
    store->m_bLanguageChanged = true;
    ASSERT_TRUE(store->WriteNorConfig());
    ASSERT_TRUE(store->WriteFileConfig());
    ASSERT_TRUE(store->WriteAlarmConfig());
    ASSERT_TRUE(store->WriteServerInfoConfig());

    store->LoadConfing();
    EXPECT_EQ(store->m_nLanguageId, 2);
    // Neither the language code nor the skin folder is set by this test. The load derives them: id
    // 2 gives "zh_cn", and skin "White" gives the folder "White".
    EXPECT_EQ(store->language, "zh_cn");
    EXPECT_EQ(store->m_nLogSaveDays, 90);
    EXPECT_EQ(store->m_strSkin, "White");
    EXPECT_EQ(store->m_strSkinDir, "White");
    EXPECT_EQ(store->m_nInitialPage, 4);
    EXPECT_EQ(store->m_nInstantReplaySeconds, 900);
    EXPECT_EQ(store->m_nDevTreeType, 1);
    EXPECT_EQ(store->m_strDevLoginUser, "admin");
    EXPECT_EQ(store->m_strSetting[12], "/data/pictures");
    EXPECT_EQ(store->m_strSetting[14], "/data/records");
    EXPECT_TRUE(store->m_bAutoRegister);
    EXPECT_EQ(store->m_nAutoRegisterPort, 9600);
    EXPECT_EQ(store->m_strAutoRegisterServerIp, "127.0.0.1");
    EXPECT_FALSE(store->m_bLanguageChanged);
}

TEST_F(SettingsStoreTest, TheDeviceLoginKeyIsEncipheredAndReadBack) {
    QSystem* store = QSystem::GetInstance();
    // The two escapes become two characters outside ASCII, U+00C3 and U+00A9, so the round trip
    // also covers text that takes more than one byte per character in UTF-8.
    const QString key = QStringLiteral("S3cret-Pass\xc3\xa9");
    store->m_strDevLoginKey = key;
    ASSERT_TRUE(store->WriteNorConfig());

    const QByteArray onDisk = FileBytes(QSystem::ConfigFilePath());
    // Without this check the two searches below would pass on a missing file.
    EXPECT_FALSE(onDisk.isEmpty());
    EXPECT_FALSE(onDisk.contains("S3cret"));
    // Base64 is only an encoding, so finding the key in that form counts as finding it in clear.
    EXPECT_FALSE(onDisk.contains(key.toUtf8().toBase64()));
    const QFile::Permissions perms = QFile::permissions(m_folder.File("Conf/User/System.key"));
    EXPECT_TRUE(perms & QFile::ReadOwner);
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther));

    store->LoadConfing();
    EXPECT_EQ(store->m_strDevLoginKey, key);

    // A tampered or foreign value is dropped, never taken as the key.
    QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
    ini.setValue("Normal/DevLoginKey", "plain-text-key");
    // The QSettings object is still alive at the reload, so its change must be flushed to disk
    // here for LoadConfing to see it.
    ini.sync();
    store->LoadConfing();
    EXPECT_TRUE(store->m_strDevLoginKey.isEmpty());
}

TEST_F(SettingsStoreTest, LanguagesMapNamesAndIdsAndImportPersists) {
    QSystem* store = QSystem::GetInstance();
    ASSERT_GE(store->m_vecLanguage.size(), 2);
    EXPECT_EQ(store->getLanguageIDByName("English"), 1);
    EXPECT_EQ(store->getLanguageNameByID(1), "English");
    EXPECT_EQ(store->getLanguageIDByName(store->getLanguageNameByID(2)), 2);
    // Ids count from 1, so 0 lies before the list and 3 after its two languages; both give an
    // empty name.
    EXPECT_EQ(store->getLanguageNameByID(0), QString());
    EXPECT_EQ(store->getLanguageNameByID(3), QString());
    // An unknown name keeps the language in use rather than storing junk.
    EXPECT_EQ(store->getLanguageIDByName("Klingon"), store->m_nLanguageId);
}

TEST_F(SettingsStoreTest, LocalAddressesAndPortTest) {
    Groundwork::Testing::SetLocalAddresses({"127.0.0.1", "192.0.2.10"});
    std::vector<QString> ips;
    QCommon::GetAllIP(ips);
    EXPECT_EQ(ips, (std::vector<QString>{"127.0.0.1", "192.0.2.10"}));
    // The loopback address comes first in the list, yet the other one is chosen; loopback is
    // returned only when nothing else is there, as the next case shows.
    EXPECT_EQ(QCommon::GetLocalIP(), "192.0.2.10");
    Groundwork::Testing::SetLocalAddresses({"127.0.0.1"});
    EXPECT_EQ(QCommon::GetLocalIP(), "127.0.0.1");
    Groundwork::Testing::SetLocalAddresses({});
    QCommon::GetAllIP(ips);
    EXPECT_NE(std::find(ips.begin(), ips.end(), QString("127.0.0.1")), ips.end());

    // Zero means the port can be used. The values -1 and 65536 lie just outside the range 0 to
    // 65535.
    EXPECT_NE(QCommon::GetPortUse(-1), 0);
    EXPECT_NE(QCommon::GetPortUse(65536), 0);
    EXPECT_EQ(QCommon::GetPortUse(0), 0);
    QTcpServer holder;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed one.
    ASSERT_TRUE(holder.listen(QHostAddress("127.0.0.1"), 0));
    EXPECT_NE(QCommon::GetPortUse(holder.serverPort()), 0);
    holder.close();
    EXPECT_EQ(QCommon::GetPortUse(holder.serverPort()), 0);
}

TEST_F(SettingsStoreTest, MenuRights) {
    EXPECT_TRUE(QCommon::CheckMenuRight(1));
    // Rights are a bit mask: 4 is binary 100, which shares no bit with 1 or 2.
    Groundwork::Testing::SetMenuRights(4);
    EXPECT_FALSE(QCommon::CheckMenuRight(1));
    EXPECT_FALSE(QCommon::CheckMenuRight(2));
    EXPECT_TRUE(QCommon::CheckMenuRight(4));
    // Sets every bit again, since the mask would otherwise stay reduced for later tests in this
    // process.
    Groundwork::Testing::SetMenuRights(~quint64(0));
}

}  // namespace
