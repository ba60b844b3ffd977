// The per-thread SQLite connections: one per thread and tag, the schema run
// on opening, closed with their thread or on request.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>
#include <QVariant>

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "kbl/ThreadDatabase.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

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

// Holds its thread's end (the destruction of its thread_local objects, the
// store's among them) until released, for 10 s at most: what the thread
// leaves open is then still open when its wait() returns.
struct ThreadEndHold {
    std::shared_future<void> released;
    ~ThreadEndHold() {
        if (released.valid()) released.wait_for(std::chrono::seconds(10));
    }
};
thread_local ThreadEndHold t_endHold;

// Runs a function as the thread's QThreadStorage data goes.
struct AtStorageEnd {
    std::function<void()> run;
    ~AtStorageEnd() { run(); }
};

// Where a QThread opens a connection as it finishes.
struct LateOpening {
    const char* name;
    std::function<void(const std::function<void()>& open)> arrange;
};

const LateOpening kLateOpenings[] = {
    {"InALaterFinishedHandler",
     [](const std::function<void()>& open) {
         QObject::connect(QThread::currentThread(), &QThread::finished, open);
     }},
    {"InTheDestructorOfAnObjectDeletedLater",
     [](const std::function<void()>& open) {
         auto* worker = new QObject;
         QObject::connect(worker, &QObject::destroyed, open);
         QObject::connect(QThread::currentThread(), &QThread::finished, worker, &QObject::deleteLater);
     }},
    {"InAThreadStorageDestructor",
     [](const std::function<void()>& open) {
         // Never destroyed: its data goes with threads.
         static auto* const storage = new QThreadStorage<AtStorageEnd*>;
         storage->setLocalData(new AtStorageEnd{open});
     }},
};

// The late opening, and whether the thread opened a connection before it
// (whose closing as the thread finishes comes before the late one) or the
// late one is its first.
using LateCase = std::tuple<LateOpening, bool>;

class ThreadDatabaseOpenedLate : public ::testing::TestWithParam<LateCase> {};

TEST_P(ThreadDatabaseOpenedLate, IsClosedBeforeTheQThreadsWaitReturns) {
    const LateOpening& opening = std::get<0>(GetParam());
    const bool openedBefore = std::get<1>(GetParam());
    // Without an application object Qt delivers no deleteLater.
    int argc = 1;
    char program[] = "kbl_thread_db_tests";
    char* argv[] = {program, nullptr};
    const std::unique_ptr<QCoreApplication> app(
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv));
    kbtest::TempDir dir("kbl-threaddb");
    const QString path = At(dir, "store.db");
    std::promise<void> release;
    QString late;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QSqlDatabase db;
        if (openedBefore && !kbl::OpenThreadDatabase("Store", path, kSchema, db)) return;
        // The store's thread_local objects made before the hold, so that
        // they go after it.
        kbl::CloseThreadDatabase("None");
        t_endHold.released = release.get_future().share();
        opening.arrange([&] {
            QSqlDatabase again;
            if (kbl::OpenThreadDatabase("Late", path, kSchema, again)) late = again.connectionName();
        });
    }));
    worker->start();
    const bool ended = worker->wait(60000);
    const bool open = QSqlDatabase::contains(late);
    release.set_value();
    ASSERT_TRUE(ended);
    ASSERT_FALSE(late.isEmpty());
    EXPECT_FALSE(open);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadDatabaseOpenedLate,
                         ::testing::Combine(::testing::ValuesIn(kLateOpenings), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AfterAnEarlierOne" : "AsTheFirst");
                         });

// A thread that ends once exit() has begun (a pool thread reaped at the
// process's end), by each route that closes a thread's connections: it
// leaves them open, and nothing asks Qt's SQL registry, which is gone by
// then. Each runs in a child process, which opens a connection on the
// thread, holds the thread's end just before its route closes the
// connection, and calls exit(). An exit handler registered before the
// registry was made (so that it runs after the registry's clean-up and the
// store's own handler) releases the thread and waits for its end 10 s at
// most: the child ends with 0 once the thread ended cleanly, 2 when it did
// not end. The child removes its own folder (its test's TempDir is never
// destroyed). The last route closes on request, unordered with exit().
struct EndingThread {
    std::function<void()> release;
    std::function<bool()> join;  // within 10 s
};
EndingThread* g_ending = nullptr;
std::string* g_childFolder = nullptr;

void EndTheThreadAtExit() {
    g_ending->release();
    const bool ended = g_ending->join();
    kbtest::RemoveTree(*g_childFolder);
    if (!ended) std::fputs("the thread did not end within 10 s\n", stderr);
    std::_Exit(ended ? 0 : 2);
}

std::function<bool()> JoinWithin10s(std::thread* worker) {
    return [worker] {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 10;
        return pthread_timedjoin_np(worker->native_handle(), nullptr, &deadline) == 0;
    };
}

struct EndingRoute {
    const char* name;
    // Starts the thread, which opens a connection to path, tells opened,
    // and holds its end until end is released.
    std::function<std::function<bool()>(const QString& path, std::promise<bool>& opened,
                                        std::shared_future<void> end)>
        start;
};

const EndingRoute kEndingRoutes[] = {
    {"AThreadQtDidNotStartThroughItsThreadLocalObjects",
     [](const QString& path, std::promise<bool>& opened, std::shared_future<void> end) {
         auto* worker = new std::thread([path, &opened, end] {
             bool ok = false;
             {
                 QSqlDatabase db;
                 ok = kbl::OpenThreadDatabase("Store", path, kSchema, db);
             }
             opened.set_value(ok);
             end.wait();
         });
         return JoinWithin10s(worker);
     }},
    {"AQThreadThroughItsFinishedHandler",
     [](const QString& path, std::promise<bool>& opened, std::shared_future<void> end) {
         QThread* worker = QThread::create([path, &opened, end] {
             bool ok = false;
             {
                 QSqlDatabase db;
                 ok = kbl::OpenThreadDatabase("Store", path, kSchema, db);
             }
             opened.set_value(ok);
             end.wait();
         });
         worker->start();
         return std::function<bool()>([worker] { return worker->wait(10000); });
     }},
    {"AQThreadThroughItsThreadStorage",
     [](const QString& path, std::promise<bool>& opened, std::shared_future<void> end) {
         QThread* worker = QThread::create([path, &opened, end] {
             // Opened as the thread finishes: closed as its QThreadStorage
             // data goes, after the handlers.
             QObject::connect(QThread::currentThread(), &QThread::finished, [path, &opened] {
                 QSqlDatabase db;
                 const bool ok = kbl::OpenThreadDatabase("Late", path, kSchema, db);
                 opened.set_value(ok);
             });
             QObject::connect(QThread::currentThread(), &QThread::finished, [end] { end.wait(); });
         });
         worker->start();
         return std::function<bool()>([worker] { return worker->wait(10000); });
     }},
    {"AThreadClosingItsConnectionsUnorderedWithExit",
     [](const QString& path, std::promise<bool>& opened, std::shared_future<void> end) {
         // The thread closes its connections on request and exit() is called
         // after that, yet nothing orders the closes before the store's exit
         // handler but the store's own lock: the thread says it is done
         // through a relaxed flag, which orders nothing, as two threads that
         // never talk. A close that reads the end mark without the lock is
         // then a data race with the handler that sets it, which the
         // ThreadSanitizer tree reports.
         static std::atomic<int> closed{-1};
         auto* worker = new std::thread([path, end] {
             bool ok = true;
             for (int i = 0; i < 3 && ok; ++i) {
                 QSqlDatabase db;
                 ok = kbl::OpenThreadDatabase(QStringLiteral("Store%1").arg(i), path, kSchema, db);
             }
             for (int i = 0; i < 3; ++i) kbl::CloseThreadDatabase(QStringLiteral("Store%1").arg(i));
             closed.store(ok ? 1 : 0, std::memory_order_relaxed);
             end.wait();
         });
         std::thread([&opened] {
             int state = -1;
             kbtest::WaitUntil([&] { return (state = closed.load(std::memory_order_relaxed)) != -1; }, 20000);
             opened.set_value(state == 1);
         }).detach();
         return JoinWithin10s(worker);
     }},
};

void EndAThreadWithTheProcess(const EndingRoute& route, const kbtest::TempDir& dir) {
    // Qt's table of QThreadStorage clean-ups made before the exit handler
    // (as a real process has made it long before), so that it lasts while
    // the thread ends.
    QThreadStorage<int*> early;
    const QString path = At(dir, "store.db");
    g_childFolder = new std::string(dir.path());
    std::atexit(EndTheThreadAtExit);
    auto* end = new std::promise<void>;
    auto* opened = new std::promise<bool>;
    g_ending =
        new EndingThread{[end] { end->set_value(); }, route.start(path, *opened, end->get_future().share())};
    std::future<bool> open = opened->get_future();
    if (open.wait_for(std::chrono::seconds(20)) != std::future_status::ready || !open.get()) std::_Exit(3);
    std::exit(0);
}

class ThreadDatabaseDeathTest : public ::testing::TestWithParam<EndingRoute> {};

TEST_P(ThreadDatabaseDeathTest, AThreadEndingWithTheProcessLeavesItsConnectionsAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kbtest::TempDir dir("kbl-threaddb");
    EXPECT_EXIT(EndAThreadWithTheProcess(GetParam(), dir), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Routes, ThreadDatabaseDeathTest, ::testing::ValuesIn(kEndingRoutes),
                         [](const ::testing::TestParamInfo<EndingRoute>& info) { return info.param.name; });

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
