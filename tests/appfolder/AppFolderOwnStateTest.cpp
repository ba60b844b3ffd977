// A test's application folder borrows, as links, only what the build made
// and a program merely reads. The user's state (Conf, UserData, Log, Tmp) is
// the folder's own: a link into the build's application folder would let
// every test write the user's settings, key and stores there, and pass.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "Groundwork/QSystem.h"
#include "kbqttest/HostRun.h"

namespace {

const QStringList kUserState = {QStringLiteral("Conf"), QStringLiteral("UserData"), QStringLiteral("Log"),
                                QStringLiteral("Tmp")};

QString BuildAppDir() { return QFileInfo(qEnvironmentVariable("KB_APP_DIR")).canonicalFilePath(); }

// Whether the path, links followed, is the folder or below it.
bool Inside(const QString& path, const QString& folder) {
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString base = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !base.isEmpty() && (real == base || real.startsWith(base + QLatin1Char('/')));
}

// Each entry of the user's state in the folder, where there is one, is a
// folder of its own in it.
void ExpectOwnState(const QString& folder) {
    for (const QString& name : kUserState) {
        const QFileInfo entry(QDir(folder).filePath(name));
        if (!entry.exists() && !entry.isSymLink()) continue;
        EXPECT_FALSE(entry.isSymLink())
            << name.toStdString() << " -> " << entry.symLinkTarget().toStdString();
        EXPECT_TRUE(entry.isDir()) << name.toStdString();
        EXPECT_TRUE(Inside(entry.filePath(), folder)) << name.toStdString();
    }
}

TEST(AppFolderOwnStateTest, TheHelperLinksOnlyWhatTheBuildMadeForReading) {
    const QString app = BuildAppDir();
    ASSERT_FALSE(app.isEmpty());
    for (const QString& name : kUserState)
        EXPECT_FALSE(TestAppFolder::BuiltParts().contains(name)) << name.toStdString();

    kbqttest::HostAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    EXPECT_FALSE(Inside(folder.Path(), app));
    EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(),
              QFileInfo(folder.Path()).canonicalFilePath());
    // A broken link is listed too (System).
    const QFileInfoList entries =
        QDir(folder.Path())
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int links = 0;
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink()) continue;
        ++links;
        EXPECT_TRUE(TestAppFolder::BuiltParts().contains(entry.fileName()))
            << entry.fileName().toStdString() << " -> " << entry.symLinkTarget().toStdString();
    }
    // The check above saw the links the helper made.
    EXPECT_TRUE(QFileInfo(folder.File("Solutions")).isSymLink());
    EXPECT_GE(links, 1);
    ExpectOwnState(folder.Path());
}

// The program's own folder (APP_FOLDER), as every case of the programs that
// run the host has it: the settings and their key are written there, and
// nothing of them reaches the build's folder.
TEST(AppFolderOwnStateTest, SettingsAndTheirKeyStayInTheProgramsFolder) {
    const QString here = QDir::currentPath();
    const QString app = BuildAppDir();
    ASSERT_FALSE(app.isEmpty());
    ASSERT_FALSE(Inside(here, app));
    // Before anything is written: through a link, the writes below would land
    // in the user's folder.
    ExpectOwnState(here);
    for (const QString& name : kUserState)
        ASSERT_FALSE(QFileInfo(QDir(here).filePath(name)).isSymLink()) << name.toStdString();

    QSystem* store = QSystem::GetInstance();
    store->LoadConfing();
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store->m_strBackupPath = QDir(here).filePath(QStringLiteral("UserData/") + mark);
    // A secret makes the key.
    store->m_strDevLoginKey = mark;
    ASSERT_TRUE(store->WriteNorConfig());
    ASSERT_TRUE(store->WriteFileConfig());
    ASSERT_TRUE(QDir().mkpath(store->m_strBackupPath));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Log")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Tmp/Packet")));

    for (const char* file : {"Conf/User/System.ini", "Conf/User/System.key"}) {
        const QString path = QDir(here).filePath(QString::fromLatin1(file));
        EXPECT_TRUE(QFileInfo(path).isFile()) << file;
        EXPECT_TRUE(Inside(path, here)) << file;
        EXPECT_FALSE(Inside(path, app)) << file;
    }
    EXPECT_TRUE(Inside(QSystem::ConfigFilePath(), here)) << QSystem::ConfigFilePath().toStdString();
    QFile theirs(app + QStringLiteral("/Conf/User/System.ini"));
    if (theirs.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(theirs.readAll().contains(mark.toUtf8()));
    }
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/UserData/") + mark));
    ExpectOwnState(here);
    for (const QString& name : kUserState) EXPECT_TRUE(QFileInfo(QDir(here).filePath(name)).isDir());
}

}  // namespace
