// ./test.sh and ./run.sh answer --help with what they do and the environment
// they read, before they install or build anything; test.sh refuses any other
// argument with that answer, while run.sh hands its arguments to the client.
// Each runs from a copy of the tree whose package installer only leaves a
// mark and fails, so that nothing beyond it runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const char kInstaller[] = "#!/bin/sh\ntouch \"$(dirname \"$0\")/../installer-ran\"\nexit 1\n";

class EntryScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tree.isValid());
        ASSERT_TRUE(QDir().mkpath(m_tree.filePath("scripts")));
        for (const char* script : {"test.sh", "run.sh"})
            ASSERT_TRUE(QFile::copy(QString(KB_SOURCE_ROOT) + "/" + script, m_tree.filePath(script)));
        QFile installer(m_tree.filePath("scripts/install-deps.sh"));
        ASSERT_TRUE(installer.open(QIODevice::WriteOnly));
        installer.write(kInstaller);
        installer.close();
        ASSERT_TRUE(installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner));
    }

    int Run(const QString& script, const QStringList& args) {
        QProcess p;
        p.start("bash", QStringList{m_tree.filePath(script)} + args);
        if (!p.waitForFinished(30000)) return -1;
        m_out = QString::fromUtf8(p.readAllStandardOutput());
        m_err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    bool InstallerRan() {
        const bool ran = QFileInfo::exists(m_tree.filePath("installer-ran"));
        QFile::remove(m_tree.filePath("installer-ran"));
        return ran;
    }

    QTemporaryDir m_tree;
    QString m_out, m_err;
};

TEST_F(EntryScript, HelpSaysWhatTheScriptDoesAndWhatItReadsAndRunsNothing) {
    const struct {
        const char* script;
        QStringList knobs;
    } scripts[] = {
        {"test.sh", {"CMAKE_BUILD_PARALLEL_LEVEL", "CTEST_PARALLEL_LEVEL"}},
        {"run.sh", {"CMAKE_BUILD_PARALLEL_LEVEL", "WDX_SIM_ALARMS", "WDX_DISPLAY_LINGER"}},
    };
    for (const auto& s : scripts) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(s.script) + " " + flag);
            EXPECT_EQ(Run(s.script, {flag}), 0) << m_err.toStdString();
            EXPECT_TRUE(m_out.startsWith(QStringLiteral("usage: ./%1").arg(s.script))) << m_out.toStdString();
            for (const QString& knob : s.knobs) EXPECT_TRUE(m_out.contains(knob)) << knob.toStdString();
            EXPECT_FALSE(InstallerRan());
        }
    }
    // Before the client is built, the client's own options are only named.
    Run("run.sh", {"--help"});
    EXPECT_TRUE(m_out.contains("build/app/WardexLite --help")) << m_out.toStdString();
}

TEST_F(EntryScript, TestShRefusesAnyOtherArgumentWithItsUsage) {
    for (const QStringList& args :
         {QStringList{"--bogus"}, QStringList{"build"}, QStringList{"--help", "x"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(Run("test.sh", args), 2);
        EXPECT_TRUE(m_err.startsWith("./test.sh: unknown argument " + args[0])) << m_err.toStdString();
        EXPECT_TRUE(m_err.contains("usage: ./test.sh\n")) << m_err.toStdString();
        EXPECT_TRUE(m_out.isEmpty());
        EXPECT_FALSE(InstallerRan());
    }
}

// Continuous integration runs test.sh without arguments; run.sh hands any
// other arguments to the client: both go to work (here they stop at the
// installer).
TEST_F(EntryScript, WithoutHelpTheScriptsGoToWork) {
    EXPECT_NE(Run("test.sh", {}), 0);
    EXPECT_TRUE(InstallerRan());
    for (const QStringList& args : {QStringList{}, QStringList{"-crash"}, QStringList{"--help", "x"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_NE(Run("run.sh", args), 0);
        EXPECT_TRUE(InstallerRan());
    }
}

}  // namespace
