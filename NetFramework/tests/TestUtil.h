/*
 * Lets a test count log lines and run against a live thread pool. LogCapture diverts log output
 * into a locked list for as long as it lives, and PoolFixture creates the pool before each test
 * and destroys it afterwards. Both change process-wide settings, so captures should not overlap.
 */
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Core/NetThread.h"
#include "Core/NetTimer.h"
#include "Core/ThreadPool.h"
#include "Infra/Log.h"
#include "Infra/Testing.h"
#include "Infra/Thread.h"
#include "kbtest/Wait.h"

namespace nftest {

// Collects log lines that contain a text.
class LogCapture {
public:
    explicit LogCapture(int level = 6) : m_saved(Tarsk::Infra::getPrintLogLevel()) {
        Tarsk::Infra::setPrintLogLevel(level);
        Tarsk::Infra::Testing::SetLogSink([this](int lvl, const char*, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Level 3 with text "open failed" is kept as "3|open failed", so a needle can match
            // the level too.
            m_lines.push_back(std::to_string(lvl) + "|" + text);
        });
    }
    ~LogCapture() {
        // The sink holds this, so it is removed before the members it uses are destroyed.
        Tarsk::Infra::Testing::SetLogSink(nullptr);
        Tarsk::Infra::setPrintLogLevel(m_saved);
    }
    int Count(const std::string& needle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& l : m_lines)
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }
    bool Has(const std::string& needle) { return Count(needle) > 0; }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    int m_saved;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The public pool for one test, with short daemon and socket-timer passes.
class PoolFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        Tarsk::NetFramework::CSockTimer::sm_pass_ms = 20;
        // The intervals are set first, so the pool never starts with the previous ones.
        ASSERT_EQ(CreateThreadPool(Workers(), 0), 0);
    }
    void TearDown() override {
        EXPECT_EQ(DestroyThreadPool(), 0);
        EXPECT_FALSE(Tarsk::NetFramework::CNetThread::IsInitialised());
        Tarsk::NetFramework::CSockTimer::sm_pass_ms = 200;
    }
    // Called from SetUp, after construction, so a derived fixture's override takes effect.
    virtual unsigned int Workers() { return 0x80000000u | 4; }
};

}  // namespace nftest
