// The device manager's events gathered for the GUI thread: those met before
// it takes them come in one call, in order; a backlog larger than a turn
// holds is taken run by run, the thread answering in between, and what
// comes meanwhile waits behind it; the gatherers of a thread take their runs
// in turn, within one budget; a device's id whole, however large.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "KWDXModel/DeviceEventGatherer.h"
#include "CoreApp.h"
#include "KWDXModel/Testing.h"

using namespace KWDXModel;
using KWDXModelTest::CoreApp;

namespace {

std::vector<int64_t> Ids(int64_t first, int64_t last) {
    std::vector<int64_t> ids;
    for (int64_t id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

class DeviceEventGathererTest : public ::testing::Test {
protected:
    void TearDown() override { Testing::ResetGatheredRuns(); }

    // Events for the devices, told on another thread as the device
    // manager's is: presence and removals taking turns.
    static void Tell(DeviceEventGatherer& gatherer, const std::vector<int64_t>& ids) {
        std::thread teller([&] {
            for (int64_t id : ids) {
                KWDXLogic::KWDXLogicEvent event;
                event.eventId =
                    id % 3 == 0 ? KWDXLogic::EVENT_DEVICE_REMOVED : KWDXLogic::EVENT_DEVICE_STATUS;
                event.result = static_cast<int32_t>(id % 2);
                event.deviceId = id;
                event.online = id % 2 == 0 ? 1 : 0;
                gatherer.Add(event);
            }
        });
        teller.join();
    }

    CoreApp app;
    // The runs the handler took, each the ids in it.
    std::vector<std::vector<int64_t>> runs;
    std::unique_ptr<DeviceEventGatherer> gatherer =
        std::make_unique<DeviceEventGatherer>([this](const DeviceEvent* first, const DeviceEvent* last) {
            runs.emplace_back();
            for (const DeviceEvent* e = first; e != last; ++e) {
                runs.back().push_back(e->deviceId);
                EXPECT_EQ(e->eventId, e->deviceId % 3 == 0 ? KWDXLogic::EVENT_DEVICE_REMOVED
                                                           : KWDXLogic::EVENT_DEVICE_STATUS);
                EXPECT_EQ(e->result, e->deviceId % 2);
                EXPECT_EQ(e->online, e->deviceId % 2 == 0);
            }
        });
};

}  // namespace

TEST_F(DeviceEventGathererTest, TheEventsOfATurnComeInOneCallInTheOrderTheyCame) {
    Testing::SetGatheredRuns(100000, 60000);
    Tell(*gatherer, Ids(1, 5000));
    EXPECT_TRUE(runs.empty()) << "nothing before the thread takes them";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], Ids(1, 5000));
    Tell(*gatherer, Ids(5001, 5002));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], Ids(5001, 5002));
}

// Runs of three, one run a turn: what the thread had to do meanwhile (a
// call posted after the events) runs after the first run, and events told
// after it wait behind the backlog.
TEST_F(DeviceEventGathererTest, ABacklogIsTakenRunByRunAndTheThreadAnswersInBetween) {
    Testing::SetGatheredRuns(3, 0);
    Tell(*gatherer, Ids(1, 10));
    bool answered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answered = true; }, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(answered);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], Ids(1, 3));
    Tell(*gatherer, Ids(11, 12));
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::sendPostedEvents();
    const std::vector<std::vector<int64_t>> expected = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10}, {11, 12}};
    EXPECT_EQ(runs, expected);
}

// Two gatherers with a backlog each, runs of two, one run a turn: each turn
// of the event loop hands one run, the gatherers taking turns.
TEST_F(DeviceEventGathererTest, TheGatherersOfAThreadTakeTurnsWithinOneBudget) {
    Testing::SetGatheredRuns(2, 0);
    std::vector<std::vector<int64_t>> otherRuns;
    DeviceEventGatherer other([&](const DeviceEvent* first, const DeviceEvent* last) {
        otherRuns.emplace_back();
        for (const DeviceEvent* e = first; e != last; ++e) otherRuns.back().push_back(e->deviceId);
    });
    Tell(*gatherer, Ids(1, 4));
    Tell(other, Ids(101, 104));
    std::vector<size_t> handled;
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::sendPostedEvents();
        handled.push_back(runs.size() + otherRuns.size());
    }
    EXPECT_EQ(handled, (std::vector<size_t>{1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(runs, (std::vector<std::vector<int64_t>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(otherRuns, (std::vector<std::vector<int64_t>>{{101, 102}, {103, 104}}));
    EXPECT_EQ(Testing::DeviceEventsWaiting(), 0);
}

// Another gatherer of the thread, with events of its own, still takes them
// (the one gone is no longer among the thread's gatherers with events).
TEST_F(DeviceEventGathererTest, EventsThatWaitWhenItGoesAreDropped) {
    std::vector<int64_t> otherIds;
    DeviceEventGatherer other([&](const DeviceEvent* first, const DeviceEvent* last) {
        for (const DeviceEvent* e = first; e != last; ++e) otherIds.push_back(e->deviceId);
    });
    Tell(*gatherer, Ids(1, 10));
    Tell(other, Ids(101, 103));
    gatherer.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(otherIds, Ids(101, 103));
    EXPECT_EQ(Testing::DeviceEventsWaiting(), 0);
}

// The device manager's ids are 64 bits: one past 32 bits, signed or not,
// reaches the handler as it was told.
TEST_F(DeviceEventGathererTest, ADevicesIdComesWholeHoweverLarge) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const std::vector<int64_t> ids = {INT64_C(1) << 31,       (INT64_C(1) << 32) - 1, INT64_C(1) << 32,
                                      (INT64_C(1) << 32) + 7, (INT64_C(1) << 62) + 5, kMax};
    Tell(*gatherer, ids);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], ids);
}
