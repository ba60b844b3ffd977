// Debug log, folder getters and module messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <stdexcept>

#include "Groundwork/CDebugLog.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "kbl/DPrintLog.h"
#include "kbtest/Wait.h"

namespace {

// Runs the test body with a temporary folder as the current folder.
class InTempFolder : public ::testing::Test {
protected:
    // The old folder is noted before the switch, so that TearDown can go back to it.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    // The log is closed first because its file lies in the temporary folder, and the current
    // folder is left before the m_dir member is destroyed and removes it.
    void TearDown() override {
        CDebugLog::Instance()->UnInit();
        QDir::setCurrent(m_old);
    }
    QTemporaryDir m_dir;
    QString m_old;
};

class Receiver : public QObject {
public:
    QList<ModuleMessageEvent> got;
    bool event(QEvent* e) override {
        if (e->type() == ModuleMessageEvent::EventType) {
            // Qt deletes a posted event once it is delivered, so a copy is kept.
            got.append(*static_cast<ModuleMessageEvent*>(e));
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

TEST_F(InTempFolder, DebugLogWritesTheDaysFileAndStopsOnUnInit) {
    // The day is read before and after: a run across midnight may name either.
    const auto dayFile = [this](const QDate& day) {
        return m_dir.path() + "/Log/WardexLite_" + day.toString("yyyyMMdd") + ".log";
    };
    const QString before = dayFile(QDate::currentDate());
    CDebugLog::Instance()->Init();
    const QString expected = CDebugLog::Instance()->FilePath();
    EXPECT_TRUE(expected == before || expected == dayFile(QDate::currentDate())) << expected.toStdString();
    // The percent sign is in the argument, not in the format, and must reach the file as plain
    // text.
    kbl::DPrintLog::instance()->Log("Launcher/main", 1, "main", "", 4, "%s", "started 100%");
    CDebugLog::Instance()->UnInit();
    EXPECT_FALSE(CDebugLog::Instance()->IsInit());
    // The logger is still there after UnInit; this line must simply not reach the file.
    kbl::DPrintLog::instance()->Log("Launcher/main", 2, "main", "", 4, "%s", "after the end");
    QFile f(expected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("started 100%"));
    EXPECT_FALSE(text.contains("after the end"));
}

TEST_F(InTempFolder, DebugLogThrowsWhenTheFolderCannotBeMade) {
    QFile blocker(m_dir.path() + "/Log");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder belongs
    blocker.close();
    EXPECT_THROW(CDebugLog::Instance()->Init(), std::runtime_error);
    EXPECT_FALSE(CDebugLog::Instance()->IsInit());
}

TEST_F(InTempFolder, FolderGettersFollowTheCurrentFolder) {
    const QString root = m_dir.path();
    // This getter alone gives a relative path. A closing slash is part of some results and not of
    // others, so callers that append a name depend on each exact form.
    EXPECT_EQ(QGetSolutionsDirPath(), "Solutions/");
    EXPECT_EQ(QgetConfBasePath(), root + "/Conf");
    EXPECT_EQ(QGetUserConfDirPath(), root + "/Conf/User");
    EXPECT_EQ(QGetSoundDirPath(), root + "/Sound");
    EXPECT_EQ(QGetUserDataDirPath(), root + "/UserData/");
    // A relative name is resolved under UserData, not under the current folder.
    EXPECT_EQ(QGetAbsolutePath("Capture"), root + "/UserData/Capture");
}

TEST(QCommon, QtSendMessagePostsModuleMessages) {
    // QCoreApplication keeps a reference to argc and uses argv while it lives, so both are
    // declared before it and outlive it.
    int argc = 1;
    char arg0[] = "groundwork_host_tests";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    Receiver r;
    QCommon::QtSendMessage(&r, 102, 1, 2, 3);
    QCommon::QtSendMessage(nullptr, 102);  // ignored
    EXPECT_TRUE(r.got.isEmpty());          // posted, not sent
    // Delivers the queued event by hand, as no event loop runs here.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(r.got.size(), 1);
    EXPECT_EQ(r.got[0].code, 102);
    EXPECT_EQ(r.got[0].arg1, 1);
    EXPECT_EQ(r.got[0].arg2, 2);
    EXPECT_EQ(r.got[0].arg3, 3);
}

TEST(DeviceHelpers, SupportDevCfgAcceptsTheTypesWithBuiltInPages) {
    for (int type : {2, 10, 13, 16, 23}) EXPECT_TRUE(QCommon::SupportDevCfg(type)) << type;
    // 17 is refused although 16 and 23 are accepted, so the accepted types are not one range.
    for (int type : {0, 1, 17, 58}) EXPECT_FALSE(QCommon::SupportDevCfg(type)) << type;
}

TEST_F(InTempFolder, EnabledModulesDefaultToAttendanceAndComeFromTheSettingsFile) {
    QSystem* store = QSystem::GetInstance();
    ASSERT_TRUE(QDir().mkpath("Conf/User"));
    // Without a settings file the load must fall back to the defaults.
    QFile::remove(QSystem::ConfigFilePath());
    store->LoadConfing();
    EXPECT_TRUE(store->m_vecEnableModules.contains("Attendance"));
    {
        // The inner block ends the QSettings object, which writes its changes to disk when
        // destroyed, before the file is loaded again.
        QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
        ini.setValue("Modules/EnableModules", QStringList{"Visitor", "LedDisplay"});
    }
    store->LoadConfing();
    // The list in the file replaces the default: Attendance is no longer in it.
    EXPECT_EQ(store->m_vecEnableModules, (QVector<QString>{"Visitor", "LedDisplay"}));
    // Puts the singleton back to its defaults, so later tests do not see these modules.
    QFile::remove(QSystem::ConfigFilePath());
    store->LoadConfing();
}

TEST(DeviceHelpers, SetDeviceTimeAsLocalPCTimeReachesEveryOnlineDevice) {
    // KB_SOURCE_DIR must be set to the source root, where the fixture lies.
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    QSystem::GetInstance()->SetDeviceTimeAsLocalPCTime();
    auto lastLog = [](int64_t id) {
        Quelt::Testing::DeviceStateView state;
        Quelt::Testing::DeviceState(id, state);
        // A device with no entries gives an empty string, since front() needs at least one
        // element.
        return state.logTypes.empty() ? std::string() : state.logTypes.front();
    };
    // The call may return before the devices have logged the change, so each one is polled.
    for (int64_t id : {1, 2, 5, 6, 7})
        EXPECT_TRUE(kbtest::WaitUntil([&] { return lastLog(id) == "SetCurrentTime"; })) << id;
    // Checked after the online devices have their entries, when a command sent to this one too
    // would have had time to show.
    EXPECT_NE(lastLog(12), "SetCurrentTime");  // offline
    // The SDK and the device manager are process-wide, so both are shut down to leave no loaded
    // site behind.
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}
