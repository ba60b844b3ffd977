// The per-thread SQLite connections: one per thread and tag, the schema run
// on opening, closed with their thread or on request.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "kbl/ThreadDatabase.h"
#include "kbtest/TempDir.h"

namespace {

const QStringList kSchema{QStringLiteral("CREATE TABLE IF NOT EXISTS rows (value INTEGER)")};

QString At(const kbtest::TempDir& dir, const std::string& name) { return QString::fromStdString(dir / name); }

int RowCount(QSqlDatabase& db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM rows")) && q.next() ? q.value(0).toInt() : -1;
}

TEST(ThreadDatabase, EachThreadHasItsOwnConnectionClosedWhenTheThreadEnds) {
    kbtest::TempDir dir("kbl-threaddb");
    const QString path = At(dir, "sub/store.db");
    QSqlDatabase mine;
    ASSERT_TRUE(kbl::OpenThreadDatabase("Store", path, kSchema, mine));
    QString theirs;
    std::thread worker([&] {
        QSqlDatabase db;
        if (!kbl::OpenThreadDatabase("Store", path, kSchema, db)) return;
        theirs = db.connectionName();
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO rows VALUES (1)"));
    });
    worker.join();
    ASSERT_FALSE(theirs.isEmpty());
    EXPECT_NE(theirs, mine.connectionName());
    EXPECT_FALSE(QSqlDatabase::contains(theirs)) << "closed when its thread ended";
    EXPECT_EQ(RowCount(mine), 1);
    kbl::CloseThreadDatabases();
    EXPECT_FALSE(QSqlDatabase::contains(mine.connectionName()));
}

// A QThread's wait() returns before its thread_local objects go: the
// connection must be closed by then (a pool thread reaped while the process
// ends would otherwise close it beside the end of Qt's SQL registry).
TEST(ThreadDatabase, AQThreadsConnectionIsClosedBeforeItsWaitReturns) {
    kbtest::TempDir dir("kbl-threaddb");
    const QString path = At(dir, "store.db");
    QString name;
    bool openAtFinish = true;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QSqlDatabase db;
        if (!kbl::OpenThreadDatabase("Store", path, kSchema, db)) return;
        name = db.connectionName();
        // Told after the store's own handler, still on the finishing thread.
        QObject::connect(QThread::currentThread(), &QThread::finished,
                         [&] { openAtFinish = QSqlDatabase::contains(name); });
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_FALSE(openAtFinish);
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST(ThreadDatabase, ClosingByFileLeavesOtherFilesAndANewPathReplacesTheConnection) {
    kbtest::TempDir dir("kbl-threaddb");
    QSqlDatabase a, b, c;
    ASSERT_TRUE(kbl::OpenThreadDatabase("A", At(dir, "one.db"), kSchema, a));
    ASSERT_TRUE(kbl::OpenThreadDatabase("B", At(dir, "one.db"), kSchema, b));
    ASSERT_TRUE(kbl::OpenThreadDatabase("C", At(dir, "two.db"), kSchema, c));
    kbl::CloseThreadDatabasesAt(At(dir, "one.db"));
    EXPECT_FALSE(QSqlDatabase::contains(a.connectionName()));
    EXPECT_FALSE(QSqlDatabase::contains(b.connectionName()));
    EXPECT_TRUE(c.isOpen());
    ASSERT_TRUE(kbl::OpenThreadDatabase("C", At(dir, "three.db"), kSchema, c));
    EXPECT_EQ(c.databaseName(), At(dir, "three.db"));
    kbl::CloseThreadDatabase("C");
    EXPECT_FALSE(QSqlDatabase::contains(c.connectionName()));
}

TEST(ThreadDatabase, AFolderThatCannotBeMadeOrABadSchemaGivesFalse) {
    kbtest::TempDir dir("kbl-threaddb");
    ASSERT_TRUE(kbtest::WriteFile(dir / "file", "not a folder"));
    QSqlDatabase db;
    EXPECT_FALSE(kbl::OpenThreadDatabase("Bad", At(dir, "file/sub/store.db"), kSchema, db));
    EXPECT_FALSE(kbl::OpenThreadDatabase("Bad", At(dir, "store.db"), {QStringLiteral("NOT SQL")}, db));
    EXPECT_TRUE(QSqlDatabase::connectionNames().filter(QStringLiteral("Bad-")).isEmpty());
}

}  // namespace
