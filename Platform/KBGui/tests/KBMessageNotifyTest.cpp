/*
 * Exercises the one shared notifier from worker threads and from the thread that owns the
 * application. Notifications are added, then read back either by draining the kept ones with
 * TakeNotifications or through a connected signal. The tests run no event loop, so those that
 * connect deliver the notifier's posted calls themselves with sendPostedEvents, after joining the
 * worker. What one test leaves in the notifier would show up in the next, so the fixture drains it
 * before each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"

using KBGUI::KBMessageNotify;
using KBGUI::KBSingleton;

namespace {

class NotifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            // QCoreApplication keeps referring to argc and argv as long as it lives, so they are
            // static rather than locals of this function.
            static int argc = 1;
            static char name[] = "KBMessageNotifyTest";
            static char* argv[] = {name, nullptr};
            app_ = new QCoreApplication(argc, argv);
        }
    }
    void SetUp() override { KBGUI::Testing::TakeNotifications(); }

    static QCoreApplication* app_;
};

QCoreApplication* NotifierTest::app_ = nullptr;

// Must run first in this program: it checks that the very first creation may
// happen on worker threads, racing each other.
TEST_F(NotifierTest, FirstUseFromWorkerThreadsCreatesOneNotifierOnTheGuiThread) {
    constexpr int kThreads = 8;
    // Sized before any thread starts: each worker writes only its own slot, so no lock is needed,
    // and the joins make the writes visible here.
    std::vector<KBMessageNotify*> seen(kThreads, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i]() {
            // Workers wait here until all eight have been started, so that their first calls to
            // Instance overlap.
            while (!go.load()) {
                std::this_thread::yield();
            }
            seen[i] = KBSingleton<KBMessageNotify>::Instance();
            seen[i]->AddTextNotification(QString("from worker %1").arg(i));
        });
    }
    go = true;
    for (std::thread& t : threads) {
        t.join();
    }

    KBMessageNotify* notifier = KBSingleton<KBMessageNotify>::Instance();
    for (KBMessageNotify* p : seen) {
        EXPECT_EQ(p, notifier);
    }
    // A QObject handles posted calls on the thread it belongs to; one left on a finished worker
    // would never get them.
    EXPECT_EQ(notifier->thread(), QCoreApplication::instance()->thread());

    const auto kept = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(kept.size(), kThreads);
    // The workers finish in no fixed order, so only the common prefix is checked.
    for (const auto& n : kept) {
        EXPECT_EQ(n.kind, KBMessageNotify::Text);
        EXPECT_TRUE(n.title.isEmpty());
        EXPECT_TRUE(n.text.startsWith("from worker "));
    }
}

TEST_F(NotifierTest, EachAddOperationKeepsItsKindTitleAndText) {
    KBMessageNotify* notifier = KBSingleton<KBMessageNotify>::Instance();
    notifier->AddPictureNotification("p-title", "p-text");
    notifier->AddRecordNotification("r-title", "r-text");
    notifier->AddFileNotification("f-title", "f-text");
    notifier->AddTextNotification("t-text");

    const auto kept = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(kept.size(), 4);
    EXPECT_EQ(kept[0].kind, KBMessageNotify::Picture);
    EXPECT_EQ(kept[0].title, "p-title");
    EXPECT_EQ(kept[0].text, "p-text");
    EXPECT_EQ(kept[1].kind, KBMessageNotify::Record);
    EXPECT_EQ(kept[1].title, "r-title");
    EXPECT_EQ(kept[2].kind, KBMessageNotify::File);
    EXPECT_EQ(kept[2].text, "f-text");
    EXPECT_EQ(kept[3].kind, KBMessageNotify::Text);
    EXPECT_EQ(kept[3].text, "t-text");
}

TEST_F(NotifierTest, KeepsOnlyTheLatest200WhileNothingIsConnected) {
    KBMessageNotify* notifier = KBSingleton<KBMessageNotify>::Instance();
    for (int i = 0; i < 250; ++i) {
        notifier->AddTextNotification(QString::number(i));
    }
    const auto kept = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(kept.size(), 200);
    // Of 0 to 249, the oldest fifty (0 to 49) are dropped, which leaves 50 to 249.
    EXPECT_EQ(kept.front().text, "50");
    EXPECT_EQ(kept.back().text, "249");
    EXPECT_TRUE(KBGUI::Testing::TakeNotifications().isEmpty());
}

TEST_F(NotifierTest, ReceiverGetsKeptNotificationsThenLiveOnesOnTheGuiThread) {
    KBMessageNotify* notifier = KBSingleton<KBMessageNotify>::Instance();
    notifier->AddTextNotification("before connect");
    // Running the posted calls while nobody is connected must not use up the kept notification.
    QCoreApplication::sendPostedEvents(notifier, QEvent::MetaCall);

    struct Received {
        QString text;
        QThread* thread;
    };
    std::vector<Received> received;
    QObject context;
    QObject::connect(notifier, &KBMessageNotify::SignalNotification, &context,
                     [&](int, const QString&, const QString& text) {
                         received.push_back({text, QThread::currentThread()});
                     });
    std::thread worker([notifier]() { notifier->AddFileNotification("title", "from worker"); });
    worker.join();
    // Only the notifier's own posted calls are run. A signal emitted on the worker would be queued
    // for context instead and would not arrive here.
    QCoreApplication::sendPostedEvents(notifier, QEvent::MetaCall);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].text, "before connect");
    EXPECT_EQ(received[1].text, "from worker");
    for (const Received& r : received) {
        EXPECT_EQ(r.thread, QCoreApplication::instance()->thread());
    }
    EXPECT_TRUE(KBGUI::Testing::TakeNotifications().isEmpty());

    QObject::disconnect(notifier, &KBMessageNotify::SignalNotification, &context, nullptr);
    // With its receiver gone, the notifier goes back to keeping what is added.
    notifier->AddTextNotification("after disconnect");
    EXPECT_EQ(KBGUI::Testing::TakeNotifications().size(), 1);
}

TEST_F(NotifierTest, ModalProgressBarRequestReachesTheGuiThread) {
    KBMessageNotify* notifier = KBSingleton<KBMessageNotify>::Instance();
    std::vector<bool> shown;
    QObject context;
    QObject::connect(notifier, &KBMessageNotify::SignalModalProgressBar, &context,
                     [&](bool show) { shown.push_back(show); });
    std::thread worker([notifier]() {
        notifier->ShowModalProgressBar(true);
        notifier->ShowModalProgressBar(false);
    });
    worker.join();
    // Even after the worker has ended nothing has arrived: the requests wait for the delivery
    // below, which must keep their order.
    EXPECT_TRUE(shown.empty());
    QCoreApplication::sendPostedEvents(notifier, QEvent::MetaCall);
    // The outer parentheses stop the macro from splitting its argument at the comma in the braces.
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

}  // namespace
