// The settings file is written only when a group changed, all or nothing,
// and a damaged file is kept as a numbered copy while the store goes on with
// its defaults and the user is told.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/Testing.h"
#include "kbqttest/TestAppFolder.h"

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        QSystem::GetInstance()->LoadConfing();
        KBGUI::Testing::TakeNotifications();
    }
    void TearDown() override { Groundwork::Testing::FailSettingsWriteStep(0); }
    TestAppFolder m_folder;
};

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList Texts() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
    return texts;
}

// What the alarm centre and the pages write while the client starts and
// nothing was changed.
void StartWrites(QSystem& store) {
    EXPECT_TRUE(store.WriteAlarmCenterConfig());
    EXPECT_TRUE(store.WriteAlarmConfig());
    EXPECT_TRUE(store.WriteNorConfig());
    EXPECT_TRUE(store.WriteFileConfig());
    EXPECT_TRUE(store.WriteServerInfoConfig());
    EXPECT_TRUE(store.WriteVIConfigInfo());
}

// A file the store wrote itself, with a non-default value in each group
// written at a save.
void StoreWrittenFile() {
    QSystem* store = QSystem::GetInstance();
    store->m_nLogSaveDays = 90;
    store->m_strSetting[12] = "/data/pictures";
    store->m_nAlarmCenterSplit = 9;
    ASSERT_TRUE(store->WriteConfigs(QSystem::NorConfig | QSystem::FileConfig | QSystem::AlarmConfig));
}

TEST_F(SettingsFileTest, AStartThatChangesNothingLeavesTheFileAlone) {
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    const struct {
        const char* name;
        QByteArray hand;  // written by hand; empty: the store's own file, or none
        bool storeFile;
    } cases[] = {
        {"no file", {}, false},
        {"the store's own file", {}, true},
        {"a file edited by hand",
         "; kept as the installer wrote it\n[Normal]\nLogSaveDays = 45\n\n[Alarm]\nAlarmCenterSplit=1\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppFolder folder;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        const QString path = QSystem::ConfigFilePath();
        QSystem* store = QSystem::GetInstance();
        store->LoadConfing();
        if (c.storeFile) StoreWrittenFile();
        if (!c.hand.isEmpty()) {
            ASSERT_TRUE(Write(path, c.hand));
        }
        if (QFile::exists(path)) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray before = Read(path);

        store->LoadConfing();
        StartWrites(*store);
        EXPECT_EQ(Read(path), before);
        if (QFile::exists(path)) {
            EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), old);
        }
        EXPECT_TRUE(Texts().isEmpty());

        // A change is written, and only then.
        store->m_nAlarmCenterSplit = 4 == store->m_nAlarmCenterSplit ? 9 : 4;
        const int split = store->m_nAlarmCenterSplit;
        ASSERT_TRUE(store->WriteAlarmCenterConfig());
        EXPECT_NE(Read(path), before);
        store->LoadConfing();
        EXPECT_EQ(store->m_nAlarmCenterSplit, split);
        if (!c.hand.isEmpty()) {
            EXPECT_EQ(store->m_nLogSaveDays, 45);
        }
    }
}

QByteArray SeededRandomBytes(int size) {
    QRandomGenerator random(4711);
    QByteArray bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random.bounded(256));
    return bytes;
}

TEST_F(SettingsFileTest, ADamagedFileIsKeptAsANumberedCopyAndTheDefaultsAreUsed) {
    StoreWrittenFile();
    const QByteArray good = Read(QSystem::ConfigFilePath());
    ASSERT_TRUE(good.contains("LogSaveDays=90\n"));
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList earlier;  // copies of earlier damaged files
        const char* copy;
        const char* cause;
    } cases[] = {
        {"cut in its last line",
         good.left(good.size() - 4),
         {},
         "System.ini.bad",
         "it ends in the middle of a line"},
        {"cut in a value",
         good.left(good.indexOf("LogSaveDays=90") + 13),
         {},
         "System.ini.bad",
         "it ends in the middle of a line"},
        {"random bytes", SeededRandomBytes(600), {}, "System.ini.bad", "it holds bytes that are no text"},
        {"a line that is no setting",
         "[Normal]\nLogSaveDays=90\nthis is no setting\n",
         {},
         "System.ini.bad",
         "line 3 is no setting"},
        {"empty", "", {}, "System.ini.bad", "it is empty"},
        {"after two earlier damaged files",
         good.left(100),
         {"System.ini.bad", "System.ini.1.bad"},
         "System.ini.2.bad",
         "it ends in the middle of a line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppFolder folder;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        for (const QString& earlier : c.earlier)
            ASSERT_TRUE(Write("Conf/User/" + earlier, "earlier " + earlier.toUtf8()));
        const QString path = QSystem::ConfigFilePath();
        ASSERT_TRUE(Write(path, c.bytes));

        QSystem* store = QSystem::GetInstance();
        store->LoadConfing();
        EXPECT_EQ(store->m_nLogSaveDays, 30);
        EXPECT_EQ(store->m_nAlarmCenterSplit, 4);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(Read(QStringLiteral("Conf/User/") + c.copy), c.bytes);
        for (const QString& earlier : c.earlier)
            EXPECT_EQ(Read("Conf/User/" + earlier), "earlier " + earlier.toUtf8());
        EXPECT_EQ(Texts(),
                  QStringList{QStringLiteral("System.ini could not be read (%1). It is kept as %2. The "
                                             "default settings are in use.")
                                  .arg(c.cause, c.copy)});

        // The next start finds no damage; the next save writes a clean file.
        store->LoadConfing();
        StartWrites(*store);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(Texts().isEmpty());
        store->m_nLogSaveDays = 12;
        ASSERT_TRUE(store->WriteNorConfig());
        store->LoadConfing();
        EXPECT_EQ(store->m_nLogSaveDays, 12);
        EXPECT_TRUE(Texts().isEmpty());
        EXPECT_EQ(Read(QStringLiteral("Conf/User/") + c.copy), c.bytes);
    }
}

// One value of each group of the file, the modules group (which only an
// installer or a hand edit writes) included.
QStringList GroupValues(const QSystem& store) {
    return {QString::number(store.m_nLogSaveDays),
            store.m_strSetting[12],
            QString::number(store.m_nAlarmCenterSplit),
            QString::number(store.m_nAutoRegisterPort),
            QString::number(store.m_nSipServerPort),
            store.m_vecLanguage.value(1).bInstalled ? "Chinese installed" : "Chinese not installed",
            QStringList(store.m_vecEnableModules.toList()).join('+')};
}

std::string Joined(const QStringList& values) { return values.join(" | ").toStdString(); }

// The file damaged on disk after the store read it, then one group saved:
// the damaged file is kept as a numbered copy, and the new file holds every
// other group as the store read it, not its defaults.
TEST_F(SettingsFileTest, ASaveAfterTheFileWasDamagedKeepsEveryOtherGroup) {
    const QStringList stored = {
        "90", "/data/pictures", "9", "9600", "5090", "Chinese not installed", "Visitor+LedDisplay"};
    const struct {
        const char* name;
        unsigned group;
        void (*change)(QSystem&);
        int index;  // of the changed value in GroupValues
        const char* changed;
    } cases[] = {
        {"general", QSystem::NorConfig, [](QSystem& s) { s.m_nLogSaveDays = 12; }, 0, "12"},
        {"folders", QSystem::FileConfig, [](QSystem& s) { s.m_strSetting[12] = "/elsewhere"; }, 1,
         "/elsewhere"},
        {"alarm centre", QSystem::AlarmConfig, [](QSystem& s) { s.m_nAlarmCenterSplit = 1; }, 2, "1"},
        {"auto-register", QSystem::ServerInfoConfig, [](QSystem& s) { s.m_nAutoRegisterPort = 9700; }, 3,
         "9700"},
        {"intercom", QSystem::VIConfig, [](QSystem& s) { s.m_nSipServerPort = 5100; }, 4, "5100"},
        {"languages", QSystem::LanguageConfig, [](QSystem& s) { s.m_vecLanguage[1].bInstalled = true; }, 5,
         "Chinese installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppFolder folder;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        const QString path = QSystem::ConfigFilePath();
        ASSERT_TRUE(Write(path, "[Modules]\nEnableModules=Visitor, LedDisplay\n"));
        QSystem* store = QSystem::GetInstance();
        store->LoadConfing();
        store->m_nLogSaveDays = 90;
        store->m_strSetting[12] = "/data/pictures";
        store->m_nAlarmCenterSplit = 9;
        store->m_nAutoRegisterPort = 9600;
        store->m_nSipServerPort = 5090;
        store->m_vecLanguage[1].bInstalled = false;
        ASSERT_TRUE(store->WriteConfigs(QSystem::NorConfig | QSystem::FileConfig | QSystem::AlarmConfig |
                                        QSystem::ServerInfoConfig | QSystem::VIConfig |
                                        QSystem::LanguageConfig));
        store->LoadConfing();
        ASSERT_EQ(Joined(GroupValues(*store)), Joined(stored));

        // Its last bytes are lost on disk while the client runs.
        QByteArray damaged = Read(path);
        damaged.chop(4);
        ASSERT_TRUE(Write(path, damaged));
        Texts();
        c.change(*store);
        ASSERT_TRUE(store->WriteConfigs(c.group));

        EXPECT_EQ(Read("Conf/User/System.ini.bad"), damaged);
        EXPECT_EQ(Texts(),
                  QStringList{"System.ini could not be read (it ends in the middle of a line). It is "
                              "kept as System.ini.bad. It is written anew."});
        store->LoadConfing();
        QStringList expected = stored;
        expected[c.index] = c.changed;
        EXPECT_EQ(Joined(GroupValues(*store)), Joined(expected));
        EXPECT_TRUE(Texts().isEmpty());
    }
}

// The file written anew after damage fails at one of its steps (one of the
// file's seven groups, the modules group among them, or the replacement):
// the damaged file stays as it was, and the save that then succeeds holds
// every group as the store read it.
TEST_F(SettingsFileTest, ARewriteAfterDamageThatFailsAtAnyStepLeavesTheFileAsItWas) {
    const QString path = QSystem::ConfigFilePath();
    ASSERT_TRUE(Write(path, "[Modules]\nEnableModules=Visitor, LedDisplay\n"));
    QSystem* store = QSystem::GetInstance();
    store->LoadConfing();
    StoreWrittenFile();
    QByteArray damaged = Read(path);
    damaged.chop(4);
    ASSERT_TRUE(Write(path, damaged));
    const int steps = 7 + 1;
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE(step);
        store->m_nLogSaveDays = 10 + step;
        Groundwork::Testing::FailSettingsWriteStep(step);
        EXPECT_FALSE(store->WriteNorConfig());
        EXPECT_EQ(Read(path), damaged);
    }
    Groundwork::Testing::FailSettingsWriteStep(0);
    ASSERT_TRUE(store->WriteNorConfig());
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 10 + steps);
    EXPECT_EQ(store->m_strSetting[12], "/data/pictures");
    EXPECT_EQ(store->m_nAlarmCenterSplit, 9);
    EXPECT_EQ(QStringList(store->m_vecEnableModules.toList()).join('+'), "Visitor+LedDisplay");
}

// Step n of a save fails: the groups it changes, in the file's order, then
// the replacement of the file.
TEST_F(SettingsFileTest, ASaveThatFailsAtAnyStepLeavesTheFileAsItWas) {
    const QString path = QSystem::ConfigFilePath();
    StoreWrittenFile();
    const QByteArray before = Read(path);
    QSystem* store = QSystem::GetInstance();
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        store->LoadConfing();
        store->m_nLogSaveDays = 7;
        store->m_strSetting[12] = "/elsewhere";
        store->m_nAlarmCenterSplit = 1;
        Groundwork::Testing::FailSettingsWriteStep(step);
        EXPECT_FALSE(store->WriteConfigs(QSystem::NorConfig | QSystem::FileConfig | QSystem::AlarmConfig));
        EXPECT_EQ(Read(path), before);
        EXPECT_TRUE(QDir("Conf/User").entryList({"System.ini.*"}, QDir::Files).isEmpty())
            << "no file is left beside it";
        // Nothing counts as written: the same values are written the next time.
        ASSERT_TRUE(store->WriteConfigs(QSystem::NorConfig | QSystem::FileConfig | QSystem::AlarmConfig));
        store->LoadConfing();
        EXPECT_EQ(store->m_nLogSaveDays, 7);
        EXPECT_EQ(store->m_strSetting[12], "/elsewhere");
        EXPECT_EQ(store->m_nAlarmCenterSplit, 1);
        ASSERT_TRUE(Write(path, before));
    }
}

}  // namespace
