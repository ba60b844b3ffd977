// scripts/bench answers --help and an unknown name with the list of
// benchmark names before it installs or builds anything. It runs from a copy
// of the tree that holds only the script and the benchmark folders' lists, so
// that any step beyond the answer would fail.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Benchmark {
    QString name;
    QString folder;
};

// The benchmarks of the source tree: each bench/<folder> whose list adds one.
QList<Benchmark> SourceBenchmarks() {
    QList<Benchmark> found;
    const QDir bench(QString(KB_SOURCE_ROOT) + "/bench");
    const QRegularExpression call(R"(^\s*kb_add_bench\((\w+))", QRegularExpression::MultilineOption);
    for (const QString& folder : bench.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile list(bench.filePath(folder + "/CMakeLists.txt"));
        if (!list.open(QIODevice::ReadOnly)) continue;
        const QRegularExpressionMatch m = call.match(QString::fromUtf8(list.readAll()));
        if (m.hasMatch()) found.append({m.captured(1), folder});
    }
    return found;
}

class BenchScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tree.isValid());
        const QString root = KB_SOURCE_ROOT;
        ASSERT_TRUE(QDir().mkpath(m_tree.path() + "/scripts"));
        ASSERT_TRUE(QFile::copy(root + "/scripts/bench", m_tree.path() + "/scripts/bench"));
        for (const Benchmark& b : SourceBenchmarks()) {
            const QString folder = m_tree.path() + "/bench/" + b.folder;
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(
                QFile::copy(root + "/bench/" + b.folder + "/CMakeLists.txt", folder + "/CMakeLists.txt"));
        }
    }

    int Run(const QStringList& args) {
        QProcess p;
        p.start("bash", QStringList{m_tree.path() + "/scripts/bench"} + args);
        if (!p.waitForFinished(30000)) return -1;
        m_out = QString::fromUtf8(p.readAllStandardOutput());
        m_err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    // Every benchmark has a line naming its program and its folder.
    static void ExpectList(const QString& text) {
        const QList<Benchmark> benchmarks = SourceBenchmarks();
        ASSERT_FALSE(benchmarks.isEmpty());
        for (const Benchmark& b : benchmarks) {
            const QRegularExpression line("^  " + b.name + " +from bench/" + b.folder + "/$",
                                          QRegularExpression::MultilineOption);
            EXPECT_TRUE(line.match(text).hasMatch()) << b.name.toStdString() << "\n" << text.toStdString();
        }
    }

    bool NothingBuilt() const { return !QFileInfo::exists(m_tree.path() + "/build-bench"); }

    QTemporaryDir m_tree;
    QString m_out, m_err;
};

TEST_F(BenchScript, HelpListsTheBenchmarksWithTheirFolders) {
    for (const char* flag : {"--help", "-h"}) {
        EXPECT_EQ(Run({flag}), 0) << m_err.toStdString();
        EXPECT_TRUE(m_out.startsWith("usage: scripts/bench [NAME]")) << m_out.toStdString();
        ExpectList(m_out);
        EXPECT_TRUE(NothingBuilt());
    }
}

TEST_F(BenchScript, AnUnknownNameIsRefusedWithTheList) {
    EXPECT_EQ(Run({"no_such_bench"}), 2);
    EXPECT_TRUE(m_err.startsWith("no benchmark named no_such_bench\n")) << m_err.toStdString();
    ExpectList(m_err);
    EXPECT_TRUE(NothingBuilt());
}

}  // namespace
