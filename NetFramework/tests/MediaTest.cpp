// Media stream receivers and their pacing threads.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "TestHandler.h"
#include "TestUtil.h"
#include "Tool/MediaStreamReceiver.h"

using namespace Tarsk::NetFramework;
using kbtest::WaitUntil;
using nftest::LogCapture;
using nftest::Receiver;
using nftest::TestHandler;

namespace {

// A clock that moves only when the test moves it, which makes the number of frames per turn exact.
std::atomic<long long> g_now{0};
long long FakeNow() { return g_now.load(); }

// Kept apart from the receiver, which deletes itself when closed, so that the counts can be read
// afterwards. The two timestamps are plain values because only handle_passive_input touches them.
struct Shared {
    std::atomic<int> inputs{0}, frames{0}, writes{0}, closes{0};
    std::atomic<int> inputResult{0};
    long long frameStep = 40000;
    long long nextTs = 40000;
};

class TestReceiver : public CMediaStreamReceiver {
public:
    explicit TestReceiver(Shared* s) : m_s(s) {}
    int handle_stream_input() override {
        ++m_s->inputs;
        return m_s->inputResult.load();
    }
    long long handle_passive_input() override {
        ++m_s->frames;
        // Returns the timestamp of the frame just read: 40000 first, then 80000, in microseconds.
        long long ts = m_s->nextTs;
        m_s->nextTs += m_s->frameStep;
        return ts;
    }
    int handle_stream_write() override {
        ++m_s->writes;
        return 0;
    }
    int handle_close(CNetHandler*) override {
        // Counted before the delete, as m_s is a member. From then on the receiver no longer
        // touches the Shared, so a test that saw the count may let it go.
        ++m_s->closes;
        delete this;
        return 0;
    }
    using CMediaStreamReceiver::SetStateForTest;

private:
    Shared* m_s;
};

// The processor count is set before the pool is created, because the rows of readers and writers
// are sized from it. The fake clock is taken away first in the teardown, so the remaining
// receivers close under the real one.
class MediaFixture : public nftest::PoolFixture {
protected:
    void SetUp() override {
        CSystemInfo::SetCpuNumForTest(4);
        nftest::PoolFixture::SetUp();
        recv = new Receiver();
    }
    void TearDown() override {
        CMediaRecvManager::SetClock(nullptr);
        recv->Close();
        WaitUntil([this] { return recv->closes.load() == 1; });
        delete recv;
        nftest::PoolFixture::TearDown();
        CSystemInfo::SetCpuNumForTest(0);
    }
    Receiver* recv = nullptr;
    // Receivers left to the shutdown use these after the test body.
    Shared w, again;
};

}  // namespace

// The base is the time rounded down to 100000, plus slot * index / row. For reader 2 of 4 that is
// 1234500000 + 20000 * 2 / 4. An empty row adds no offset, so 250000 gives 200000 and nothing is
// divided by 0.
TEST(MediaSchedule, RowOffsets) {
    struct {
        long long slot;
        int index;
        unsigned int row;
        long long now, want;
    } cases[] = {
        {20000, 2, 4, 1234567890, 1234500000 + 10000},  // reader 2 of 4
        {40000, 2, 4, 1234567890, 1234500000 + 20000},  // writer 2 of 4
        {20000, 0, 4, 1234599999, 1234500000},
        {20000, 3, 4, 100000, 100000 + 15000},
        {20000, 1, 0, 250000, 200000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMediaRecvHandler::ScheduleBase(c.slot, c.index, c.row, c.now), c.want)
            << c.index << " " << c.now;
}

TEST_F(MediaFixture, RowsFollowTheProcessorCount) {
    ASSERT_NE(CMediaRecvManager::Reader(3), nullptr);
    // Four processors give the indexes 0 to 3, and one beyond them yields null instead of failing.
    EXPECT_EQ(CMediaRecvManager::Reader(4), nullptr);
    EXPECT_EQ(CMediaRecvManager::Reader(2)->TimeSlot(), 20000);
    EXPECT_EQ(CMediaRecvManager::Writer(2)->TimeSlot(), 40000);
    CNetThread::SetRcvPriority(0);
    EXPECT_EQ(CMediaRecvManager::DEFAULT_TIME_SLOT.load(), 10000);
    // Leaves the static slot at 20000, the same value the readers above have.
    CNetThread::SetRcvPriority(9);
    EXPECT_EQ(CMediaRecvManager::DEFAULT_TIME_SLOT.load(), 20000);
}

// Frames are 40000 apart, so a clock step of 200000 allows 200000 / 40000 = 5 in a turn after the
// first. A step of 2000000 would allow 50, and a lead of 500000 would allow 12, but both are cut
// to 8.
TEST_F(MediaFixture, PassivePacing) {
    // No rows: StartReceive keeps the receiver idle and the test gives the turns.
    CMediaRecvManager::Destroy();
    CMediaRecvManager::SetClock(&FakeNow);
    struct Case {
        float rate;
        long long fastStart;
        long long clockStep;
        int turns;
        int wantFrames;
    } cases[] = {
        {2.0f, 0, 20000, 10, 10},          // one frame per 20 ms slot
        {1.0f, 0, 20000, 10, 6},           // two at the start, then every second slot
        {1.0f, 0, 200000, 3, 1 + 5 + 5},   // behind: reads until caught up
        {1.0f, 0, 2000000, 3, 1 + 8 + 8},  // far behind: 8 frames a turn at most
        {1.0f, 500000, 20000, 1, 8},       // the fast start is a lead
        {1.5f, 500000, 20000, 1, 1},       // ignored at another rate
    };
    for (const auto& c : cases) {
        Shared s;
        auto* r = new TestReceiver(&s);
        r->SetReceiveMode(CMediaStreamReceiver::PASSIVE_INPUT);
        // Set back for each case, before StartReceive, so every case begins at the same time.
        g_now = 1000000;
        r->StartReceive(c.fastStart, c.rate);
        EXPECT_EQ(r->GetState(), CMediaStreamReceiver::ST_IDLE);
        // Forced by hand, since without rows there is no thread to take the receiver on.
        r->SetStateForTest(CMediaStreamReceiver::ST_RUNNING);
        for (int t = 0; t < c.turns; ++t) {
            r->do_receive();
            g_now += c.clockStep;
        }
        EXPECT_EQ(s.frames.load(), c.wantFrames) << c.rate << " " << c.clockStep << " " << c.fastStart;
        // Back to idle, so that Close can finish by itself with no row thread to do it.
        r->SetStateForTest(CMediaStreamReceiver::ST_IDLE);
        r->Close();
        // The receiver still uses s, which ends with this pass of the loop.
        ASSERT_TRUE(WaitUntil([&] { return s.closes.load() == 1; }));
    }
    // Puts the rows back before the fixture is taken down.
    CMediaRecvManager::Init(4, 64, 0, 0);
}

// A refused call only logs and leaves the receiver idle, so one object can go through all of them
// in turn.
TEST_F(MediaFixture, ArgumentChecks) {
    LogCapture log;
    Shared s;
    auto* r = new TestReceiver(&s);
    r->StartReceive(0, 0.00005f);
    EXPECT_TRUE(log.Has("StartReceive failed! Invalid parameter"));
    EXPECT_EQ(r->GetState(), CMediaStreamReceiver::ST_IDLE);
    r->StartReceive(-1, 1.0f);
    EXPECT_EQ(r->GetState(), CMediaStreamReceiver::ST_IDLE);
    r->SetReceiveMode(3);
    EXPECT_TRUE(log.Has("SetReceiveMode failed! Invalid parameter!"));
    r->WaitException(7);
    EXPECT_TRUE(log.Has("invalid receiver id: 7"));
    r->SetFrameRate(25);
    EXPECT_TRUE(log.Has("SetFrameRate is discarded!!"));
    r->StopReceive();
    EXPECT_TRUE(log.Has("Can't stop a receiver not in running state!"));
    // An idle receiver is closed at once.
    r->WaitException(recv->GetID());
    r->Close();
    ASSERT_TRUE(WaitUntil([&] { return recv->Count(CMediaStreamReceiver::MSG_CLOSED) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return s.closes.load() == 1; }));
}

TEST_F(MediaFixture, ThreadGivesTurnsUntilStoppedAndClosesOnItsNextPass) {
    Shared s;
    auto* r = new TestReceiver(&s);
    r->WaitException(recv->GetID());
    r->StartReceive(0, 1.0f);
    ASSERT_EQ(r->GetState(), CMediaStreamReceiver::ST_RUNNING);
    int loaded = 0;
    for (unsigned int i = 0; i < 4; ++i) loaded += CMediaRecvManager::Reader(i)->Stat();
    // The sum shows that the receiver sits in one reader only, and the next check that it is the
    // first.
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(CMediaRecvManager::Reader(0)->Stat(), 1);
    ASSERT_TRUE(WaitUntil([&] { return s.inputs.load() >= 3; }));
    r->StopReceive();
    // Lets a turn already under way finish before the count is taken. The 80 ms after it cover
    // four slots of 20 ms, in which no input may be added.
    Tarsk::Infra::CThread::sleep(50);
    int stopped = s.inputs.load();
    Tarsk::Infra::CThread::sleep(80);
    EXPECT_EQ(s.inputs.load(), stopped);
    r->StartReceive(0, 1.0f);
    ASSERT_TRUE(WaitUntil([&] { return s.inputs.load() >= stopped + 2; }));
    // A failing turn reaches the exception receiver; the receiver keeps its turns.
    s.inputResult = -1;
    // Two messages are needed: a second failure can only come from a receiver that was given
    // another turn.
    ASSERT_TRUE(WaitUntil([&] { return recv->Count(CMediaStreamReceiver::MSG_EXCEPTION) >= 2; }));
    r->Close();
    ASSERT_TRUE(WaitUntil([&] { return recv->Count(CMediaStreamReceiver::MSG_CLOSED) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return s.closes.load() == 1; }));
    // Polled, because the reader's count may drop slightly after the receiver has gone.
    ASSERT_TRUE(WaitUntil([] { return CMediaRecvManager::Reader(0)->Stat() == 0; }));

    // A writer joins the writer row; the reader handler starts again later.
    auto* wr = new TestReceiver(&w);
    wr->SetReceiveMode(CMediaStreamReceiver::STREAM_WRITE);
    wr->StartReceive(0, 1.0f);
    EXPECT_EQ(CMediaRecvManager::Writer(0)->Stat(), 1);
    ASSERT_TRUE(WaitUntil([&] { return w.writes.load() >= 2; }));
    // Reader 0 has run empty by now, so this shows that an emptied reader takes up work again.
    auto* r2 = new TestReceiver(&again);
    r2->StartReceive(0, 1.0f);
    ASSERT_TRUE(WaitUntil([&] { return again.inputs.load() >= 2; }));
    // Shutdown closes what is left in the rows.
}
