// scripts/orca-walk.sh, the walk of the client with a real screen reader,
// runs for minutes and by hand; what it is made of is checked here: it
// parses, shellcheck finds nothing to warn of, --help names every walk it
// has (and --check says so), an unknown walk is refused before anything is
// installed or started, and the plain Qt dialog it runs beside the client
// builds and answers --help.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const char kOrcaWalkInstallerStub[] = "#!/bin/sh\ntouch \"$(dirname \"$0\")/../installer-ran\"\nexit 1\n";

struct Ran {
    int code = -1;
    QString out;
    QString err;
};

Ran RunProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Ran ran;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        ran.err = QStringLiteral("%1 did not end within 60 s").arg(program);
        return ran;
    }
    ran.out = QString::fromUtf8(p.readAllStandardOutput());
    ran.err = QString::fromUtf8(p.readAllStandardError());
    ran.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    return ran;
}

// The script in a copy of the tree whose package installer only leaves a
// mark and fails: nothing beyond it could run.
class OrcaWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tree.isValid());
        ASSERT_TRUE(QDir().mkpath(m_tree.filePath("scripts")));
        ASSERT_TRUE(QFile::copy(Script(), m_tree.filePath("scripts/orca-walk.sh")));
        QFile installer(m_tree.filePath("scripts/install-deps.sh"));
        ASSERT_TRUE(installer.open(QIODevice::WriteOnly));
        installer.write(kOrcaWalkInstallerStub);
        installer.close();
        ASSERT_TRUE(installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner));
    }

    static QString Script() { return QStringLiteral(KB_SOURCE_ROOT "/scripts/orca-walk.sh"); }
    Ran Walk(const QStringList& args) {
        return RunProgram("bash", QStringList{m_tree.filePath("scripts/orca-walk.sh")} + args);
    }
    bool InstallerRan() const { return QFileInfo::exists(m_tree.filePath("installer-ran")); }

    QTemporaryDir m_tree;
};

TEST_F(OrcaWalk, ParsesAndShellcheckFindsNothingToWarnOf) {
    const Ran parsed = RunProgram("bash", {"-n", Script()});
    EXPECT_EQ(parsed.code, 0) << parsed.err.toStdString();
    const QString shellcheck = QStandardPaths::findExecutable("shellcheck");
    if (shellcheck.isEmpty()) GTEST_SKIP() << "no shellcheck (scripts/packages.txt installs it)";
    const Ran checked = RunProgram(shellcheck, {"--severity=warning", "--format=gcc", Script()});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString() << checked.err.toStdString();
}

TEST_F(OrcaWalk, HelpNamesEveryWalkItHasAndRunsNothing) {
    const Ran help = Walk({"--help"});
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: scripts/orca-walk.sh")) << help.out.toStdString();
    for (const char* walk : {"time", "event", "alarm", "log", "settings", "tabdelay", "eventdelays", "page"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  %1 ").arg(walk))) << walk;
    const Ran check = Walk({"--check"});
    EXPECT_EQ(check.code, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QRegularExpression("^orca-walk: \\d+ walks, each named by --help\n$")))
        << check.out.toStdString();
    EXPECT_FALSE(InstallerRan());
}

// The check itself: a walk that --help does not name, or one it names that
// the script does not have, is told.
TEST_F(OrcaWalk, CheckTellsAWalkThatHelpAndTheScriptDoNotShare) {
    QFile script(m_tree.filePath("scripts/orca-walk.sh"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(script.readAll());
    script.close();
    ASSERT_TRUE(text.contains("\nwalk_log() {"));
    text.replace("\nwalk_log() {", "\nwalk_logbook() {");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(text.toUtf8());
    script.close();
    const Ran check = Walk({"--check"});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.err.contains("orca-walk: --help names a walk it does not have: log\n"))
        << check.err.toStdString();
    EXPECT_TRUE(check.err.contains("orca-walk: a walk --help does not name: logbook\n"))
        << check.err.toStdString();
    EXPECT_TRUE(check.err.contains("orca-walk: the default walk log does not exist\n"))
        << check.err.toStdString();
}

TEST_F(OrcaWalk, AnUnknownWalkIsRefusedBeforeAnythingStarts) {
    for (const QStringList& args :
         {QStringList{"--walk", "nosuch"}, QStringList{"--walk", "time", "--walk", "tim"}}) {
        const Ran walked = Walk(args);
        EXPECT_EQ(walked.code, 2) << args.join(' ').toStdString();
        EXPECT_EQ(walked.err, QStringLiteral("orca-walk: no walk %1 (see --help)\n").arg(args.last()));
        EXPECT_FALSE(InstallerRan());
    }
}

TEST(OrcaWalkPlainDialog, BuildsAndAnswersHelp) {
    const Ran help = RunProgram(KB_ORCA_WALK_PLAIN_DIALOG, {"--help"});
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: PlainDialog")) << help.out.toStdString();
    const Ran wrong = RunProgram(KB_ORCA_WALK_PLAIN_DIALOG, {"--bogus"});
    EXPECT_EQ(wrong.code, 2) << wrong.err.toStdString();
}

}  // namespace
