// scripts/bench answers --help, an unknown name and more than one argument
// with the list of benchmark names before it installs or builds anything. It
// runs from a copy of the tree that holds only the script and the benchmark
// folders' lists, so that any step beyond the answer would fail.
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

QDir BenchFolder() { return QDir(QString(KB_SOURCE_ROOT) + "/bench"); }

// The folders under bench/ that have a list (CMakeLists.txt).
QStringList ListedFolders() {
    QStringList folders;
    const QDir bench = BenchFolder();
    for (const QString& folder : bench.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo::exists(bench.filePath(folder + "/CMakeLists.txt"))) folders << folder;
    return folders;
}

QString FolderList(const QString& folder) {
    QFile list(BenchFolder().filePath(folder + "/CMakeLists.txt"));
    return list.open(QIODevice::ReadOnly) ? QString::fromUtf8(list.readAll()) : QString();
}

// The "  name  from bench/folder/" lines of the script's answer.
QList<Benchmark> Answered(const QString& text) {
    QList<Benchmark> found;
    const QRegularExpression line(R"(^  (\w+) +from bench/(\w+)/$)", QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.append({m.captured(1), m.captured(2)});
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
        for (const QString& name : ListedFolders()) {
            const QString folder = m_tree.path() + "/bench/" + name;
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(root + "/bench/" + name + "/CMakeLists.txt", folder + "/CMakeLists.txt"));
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

    // One line for each folder of bench/ that adds a benchmark program
    // (by any of the project's functions), naming that program; the folders
    // without a line add none (they hold what benchmarks share).
    static void ExpectList(const QString& text) {
        const QList<Benchmark> answered = Answered(text);
        ASSERT_FALSE(answered.isEmpty()) << text.toStdString();
        QStringList answeredFolders;
        for (const Benchmark& b : answered) {
            answeredFolders << b.folder;
            const QRegularExpression call(R"(\bkb_add_\w*bench\(\s*)" + b.name + R"(\b)");
            EXPECT_TRUE(call.match(FolderList(b.folder)).hasMatch()) << b.name.toStdString();
        }
        const QRegularExpression anyCall(R"(\bkb_add_\w*bench\()");
        for (const QString& folder : ListedFolders()) {
            EXPECT_EQ(answeredFolders.count(folder), anyCall.match(FolderList(folder)).hasMatch() ? 1 : 0)
                << folder.toStdString() << "\n"
                << text.toStdString();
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

TEST_F(BenchScript, MoreThanOneArgumentIsRefusedWithTheList) {
    ASSERT_EQ(Run({"--help"}), 0);
    const QList<Benchmark> benchmarks = Answered(m_out);
    ASSERT_FALSE(benchmarks.isEmpty());
    for (const QStringList& args :
         {QStringList{benchmarks[0].name, "extra"}, QStringList{"--help", "extra"}}) {
        EXPECT_EQ(Run(args), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(m_err.startsWith("scripts/bench takes one name at most\n")) << m_err.toStdString();
        ExpectList(m_err);
    }
    EXPECT_TRUE(NothingBuilt());
}

TEST_F(BenchScript, EveryListedNameAndFolderIsTaken) {
    ASSERT_EQ(Run({"--help"}), 0);
    const QList<Benchmark> benchmarks = Answered(m_out);
    ASSERT_FALSE(benchmarks.isEmpty());
    // Taken: the script goes on to install and build, which this copy of the
    // tree cannot do.
    for (const Benchmark& b : benchmarks) {
        for (const QString& name : {b.name, b.folder, "bench/" + b.folder}) {
            EXPECT_NE(Run({name}), 2) << name.toStdString();
            EXPECT_FALSE(m_err.contains("no benchmark named")) << name.toStdString() << "\n"
                                                               << m_err.toStdString();
        }
    }
    EXPECT_TRUE(NothingBuilt());
}

}  // namespace
