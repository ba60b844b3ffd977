// Bounded waits: a condition that comes true on another thread, one that
// never does, and events taken from a log as they arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "kbtest/Wait.h"

namespace {

TEST(Wait, UntilAConditionOrTheBound) {
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    EXPECT_TRUE(kbtest::WaitUntil([&] { return flag.load(); }, 10000));
    setter.join();
    int polls = 0;
    EXPECT_FALSE(kbtest::WaitUntil([] { return false; }, 20, [&] { ++polls; }));
    EXPECT_GT(polls, 0);
}

TEST(Wait, EventsAreAwaitedCountedAndTaken) {
    kbtest::EventLog<std::string> log;
    std::thread producer([&] {
        log.Add("a");
        log.Add("b");
        log.Add("a");
    });
    EXPECT_TRUE(log.WaitFor("a", 2, 10000));
    producer.join();
    EXPECT_FALSE(log.WaitFor("c", 1, 10));
    EXPECT_EQ(log.Count("a"), 2u);
    std::string taken;
    EXPECT_TRUE(log.Take([](const std::string& e) { return e == "b"; }, taken, 10));
    EXPECT_EQ(taken, "b");
    EXPECT_EQ(log.All(), (std::vector<std::string>{"a", "a"}));
    EXPECT_FALSE(log.Take([](const std::string& e) { return e == "b"; }, taken, 10));
}

}  // namespace
