// An application folder two accounts share through their group, used by one
// and then by the other: the stores and files the client makes keep the
// write permission the user's umask gives the group, so that the second
// account stores its alarms and its operation log too; secrets stay the
// owner's alone. Each run is a child process, as each account's client is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/Wait.h"

namespace {

constexpr gid_t kShared = 64100;
constexpr uid_t kFirst = 64101;
constexpr uid_t kSecond = 64102;
constexpr int kChildMs = 60000;

// Runs fn in a child process as the account (none: this process's own),
// with the umask, in the folder; what fn returned, or why the child failed.
std::string RunAs(uid_t account, mode_t mask, const QString& folder, const std::function<std::string()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string text;
        if (account != 0 && (setgroups(0, nullptr) != 0 || setgid(kShared) != 0 || setuid(account) != 0)) {
            text = "cannot become the account";
        } else if (account != 0 && setenv("TMPDIR", "/tmp", 1) != 0) {
            // The account's own temporary folder: the test's is not its.
            text = "no temporary folder";
        } else if (chdir(QFile::encodeName(folder).constData()) != 0) {
            text = "cannot enter the folder";
        } else {
            umask(mask);
            text = fn();
        }
        const ssize_t written = write(fds[1], text.data(), text.size());
        // Ended as a killed client ends: no clean-up of the stores (their
        // log and index stay).
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return "no child";
    }
    int status = -1;
    const bool ended = kbtest::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, kChildMs);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (!ended) return "the run did not end: " + text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the run failed: " + text;
}

int Count(const QString& file, const QString& table) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
    db.setDatabaseName(file);
    int count = -1;
    if (db.open()) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && query.next())
            count = query.value(0).toInt();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

// What a client of the account stores while it runs: an operation log row
// and an alarm; the first also saves the settings with a password (its key
// made then). What each store took.
std::string ClientRun(bool first) {
    std::string told;
    told += ClientLogCtrl::GetInstance()->WriteClientOperateLog(static_cast<DCM::clientlog_decrinfo_e>(5), -1,
                                                                -1, "a start") == 0
                ? "log stored"
                : "log not stored";
    AlarmEventDBManager alarms;
    AlarmEvent event;
    event.typeInfo.alarmType = 1;
    event.typeInfo.deviceId = 1;
    event.typeInfo.sourceId = QStringLiteral("1$1$0$1001");
    event.eventTime = 1700000000;
    told += alarms.InsertAlarmEvent(event) ? ", alarm stored" : ", alarm not stored";
    if (first) {
        QSystem* settings = QSystem::GetInstance();
        settings->LoadConfing();
        settings->m_strDevLoginKey = QStringLiteral("a password");
        told += settings->WriteNorConfig() ? ", settings saved" : ", settings not saved";
    }
    return told;
}

// The mode of each file the runs left that the client made, one a line.
std::string Modes(const QString& folder) {
    std::string modes;
    for (const char* file : {"UserData/Alarm.db", "UserData/Alarm.db-wal", "UserData/Alarm.db-shm",
                             "UserData/ClientLog.db", "UserData/ClientLog.db-wal",
                             "UserData/ClientLog.db-shm", "Conf/User/System.ini", "Conf/User/System.key"}) {
        struct stat st {};
        const QString path = folder + QLatin1Char('/') + QLatin1String(file);
        char mode[8];
        snprintf(mode, sizeof mode, "%04o",
                 ::stat(QFile::encodeName(path).constData(), &st) == 0
                     ? static_cast<unsigned>(st.st_mode & 07777)
                     : 0u);
        modes += std::string(file) + ' ' + mode + '\n';
    }
    return modes;
}

std::string Expected(const char* store, const char* settings) {
    std::string modes;
    for (const char* file :
         {"UserData/Alarm.db", "UserData/Alarm.db-wal", "UserData/Alarm.db-shm", "UserData/ClientLog.db",
          "UserData/ClientLog.db-wal", "UserData/ClientLog.db-shm"})
        modes += std::string(file) + ' ' + store + '\n';
    return modes + "Conf/User/System.ini " + settings + "\nConf/User/System.key 0600\n";
}

class SharedFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureCoreApplication();
        // The SQLite driver is loaded once here, not in every child.
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("driver"));
        QSqlDatabase::removeDatabase(QStringLiteral("driver"));
    }
};

// The rows of one account take the modes its umask gives; the two accounts
// of a group, in turn, both store what they run into (root alone can be two
// accounts: that row is skipped elsewhere).
TEST_F(SharedFolderTest, TheStoresKeepTheWriteTheUmaskGivesTheGroup) {
    const struct {
        const char* name;
        mode_t mask;
        bool twoAccounts;
        const char* store;
        const char* settings;
    } cases[] = {
        {"one account, umask 022", 022, false, "0644", "0644"},
        {"one account, umask 002", 002, false, "0664", "0664"},
        {"one account, umask 007", 007, false, "0660", "0660"},
        {"two accounts of a group, umask 002", 002, true, "0664", "0664"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.twoAccounts && geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": two accounts need root" << std::endl;
            continue;
        }
        TestAppFolder folder;
        const QString app = folder.Path();
        if (c.twoAccounts) {
            // The folder the group shares: its files the group's.
            ASSERT_EQ(chown(QFile::encodeName(app).constData(), 0, kShared), 0);
            ASSERT_EQ(chmod(QFile::encodeName(app).constData(), 02775), 0);
        }
        const uid_t first = c.twoAccounts ? kFirst : 0;
        EXPECT_EQ(RunAs(first, c.mask, app, [] { return ClientRun(true); }),
                  "log stored, alarm stored, settings saved");
        EXPECT_EQ(Modes(app), Expected(c.store, c.settings));
        if (!c.twoAccounts) continue;
        EXPECT_EQ(RunAs(kSecond, c.mask, app, [] { return ClientRun(false); }), "log stored, alarm stored")
            << "the second account cannot write what the first made";
        EXPECT_EQ(Count(app + "/UserData/Alarm.db", "events"), 2);
        EXPECT_EQ(Count(app + "/UserData/ClientLog.db", "ClientLog"), 2);
    }
}

}  // namespace
