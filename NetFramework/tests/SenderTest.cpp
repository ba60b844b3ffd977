// Stream sender and the remote runner's command registry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "Core/NetSock.h"
#include "R3/R3Server.h"
#include "Socket/Sock.h"
#include "TestHandler.h"
#include "TestUtil.h"
#include "Tool/StreamSender.h"

using namespace Tarsk::NetFramework;
using kbtest::WaitUntil;
using nftest::LogCapture;
using nftest::Receiver;
using nftest::TestHandler;

namespace {

// For handlers made with new: handle_close runs on a worker after Close returns, so the delete
// comes after the wait.
void CloseHandler(TestHandler* h) {
    h->Close();
    WaitUntil([h] { return h->closes.load() == 1; });
    delete h;
}

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, byte 256 is (1792 +
    // 1) & 0xff = 1. A lost or shifted block therefore shows up in a comparison.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

// A connected pair of non-blocking local stream sockets; the sender writes
// to `local`, the test reads `peer`.
class SenderFixture : public nftest::PoolFixture {
protected:
    void SetUp() override {
        nftest::PoolFixture::SetUp();
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        // Small kernel buffers fill quickly, so that what is put afterwards stays in the sender's
        // own buffer, where the tests can count it.
        int small = 4096;
        setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        fcntl(sv[0], F_SETFL, O_NONBLOCK);
        fcntl(sv[1], F_SETFL, O_NONBLOCK);
        peer = sv[1];
        ASSERT_EQ(local.Attach(sv[0]), 0);
        owner = new TestHandler();
        recv = new Receiver();
        sender = CStreamSender::Create();
        // The reactor reports a writable socket to the owner, which passes it on to the sender to
        // write out its buffer. It is set before the registration, as events may come at once
        // after that.
        owner->onOutput = [this](int fd) { return sender->handle_output(fd); };
        ASSERT_EQ(owner->RegisterSock(local, 1), 0);
        ASSERT_EQ(sender->Attach(owner, &local), 0);
    }
    void TearDown() override {
        // Taken apart in reverse: the sender lets go of owner and socket, the socket leaves the
        // reactor, then the handlers close. The pool goes last because its workers run those
        // closes.
        sender->Detach();
        owner->RemoveSock(local);
        sender->Close();
        CloseHandler(owner);
        CloseHandler(recv);
        local.Close();
        // A test that closes the peer itself sets it to -1, so the descriptor is not closed twice.
        if (peer >= 0) close(peer);
        nftest::PoolFixture::TearDown();
    }
    // Fills the socket so that it takes nothing more.
    size_t FillSocket() {
        std::string chunk(4096, 'F');
        size_t total = 0;
        for (int i = 0; i < 10000; ++i) {
            // Writes past the sender, straight to the descriptor. These bytes arrive ahead of the
            // sender's, so a caller has to skip the returned number of them.
            ssize_t n = send(local.GetHandle(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            total += static_cast<size_t>(n);
        }
        return total;
    }
    std::string Drain(size_t want) {
        std::string got;
        char buf[65536];
        // Sleeps 1 ms after each empty read and gives up after 5000 tries, so the result can be
        // shorter than wanted. It can also be longer, as a read takes whatever is there.
        for (int i = 0; i < 5000 && got.size() < want; ++i) {
            ssize_t n = read(peer, buf, sizeof(buf));
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
            else
                Tarsk::Infra::CThread::sleep(1);
        }
        return got;
    }
    CSockStream local;
    int peer = -1;
    TestHandler* owner = nullptr;
    Receiver* recv = nullptr;
    CStreamSender* sender = nullptr;
};

}  // namespace

TEST_F(SenderFixture, AcceptAndRefuseLimits) {
    LogCapture log;
    // The size counts units of 32768 bytes: 8 is 262144 bytes, and the 4 tried below is 131072.
    EXPECT_EQ(sender->GetBufferSize(), 8u);
    EXPECT_EQ(sender->Put(nullptr, 10), -1);
    std::string big = Pattern(262145);
    EXPECT_EQ(sender->Put(big.data(), 262145), -1);
    EXPECT_TRUE(log.Has("buf size :262144 smaller than data len :262145!"));
    ASSERT_EQ(sender->Put(big.data(), 262144), 0);
    EXPECT_EQ(Drain(262144), big.substr(0, 262144));
    ASSERT_TRUE(WaitUntil([this] { return sender->GetUsedBufferSize() == 0; }));
    // With the socket full, nothing that is put leaves the buffer, so the used sizes below are
    // exact.
    size_t prefill = FillSocket();
    std::string first = Pattern(1000);
    ASSERT_EQ(sender->Put(first.data(), 1000), 0);
    EXPECT_EQ(sender->GetUsedBufferSize(), 1000u);
    // 1000 + 261145 is one byte over 262144. The whole block is refused and no part of it is kept;
    // 261144 then fits exactly.
    EXPECT_EQ(sender->Put(big.data(), 261145), -1);
    EXPECT_EQ(sender->GetUsedBufferSize(), 1000u);
    EXPECT_EQ(sender->Put(big.data(), 261144), 0);
    EXPECT_EQ(sender->GetUsedBufferSize(), 262144u);
    EXPECT_EQ(sender->Put("x", 1), -1);
    // A smaller size is refused while the bytes would not fit.
    sender->SetBufferSize(4);
    EXPECT_EQ(sender->GetBufferSize(), 8u);
    EXPECT_TRUE(log.Has("buf size:131072 smaller than data len:262144!"));

    // The buffer is full here, so both waits stay open until the drain below makes room.
    sender->WaitBufferSize(recv->GetID(), 100000);
    sender->WaitSendFinish(recv->GetID());
    std::string all = Drain(prefill + 262144);
    ASSERT_EQ(all.size(), prefill + 262144);
    EXPECT_EQ(all.substr(prefill, 1000), first);
    EXPECT_EQ(all.substr(prefill + 1000), big.substr(0, 261144));
    ASSERT_TRUE(WaitUntil([this] { return recv->Count(CStreamSender::MSG_FINISHED) == 1; }));
    EXPECT_EQ(recv->Count(CStreamSender::MSG_ROOM), 1);
    EXPECT_GE(recv->LastInfo(CStreamSender::MSG_ROOM), 100000);
    EXPECT_EQ(sender->GetUsedBufferSize(), 0u);
    // A satisfied room waiter is told again only after a new wait.
    sender->Put("abc", 3);
    EXPECT_EQ(Drain(3), "abc");
    Tarsk::Infra::CThread::sleep(20);
    EXPECT_EQ(recv->Count(CStreamSender::MSG_ROOM), 1);
    // The buffer is empty, so the 10 bytes are free already and the message comes without any
    // further sending.
    sender->WaitBufferSize(recv->GetID(), 10);
    ASSERT_TRUE(WaitUntil([this] { return recv->Count(CStreamSender::MSG_ROOM) == 2; }));
    sender->SetBufferSize(16);
    EXPECT_EQ(sender->GetBufferSize(), 16u);
}

TEST_F(SenderFixture, SocketFailureReachesTheExceptionReceiver) {
    LogCapture log;
    sender->WaitException(5);
    EXPECT_TRUE(log.Has("WaitException : Invalid receiver id: receiver_id:5"));
    // The receiver is valid here; it is the size of 0 that gets the call refused.
    sender->WaitBufferSize(recv->GetID(), 0);
    EXPECT_TRUE(log.Has("Invalid parameter: receiver_id"));
    sender->WaitException(recv->GetID());
    // Keeps the 5000 bytes in the buffer, so there is still something to send when the peer goes
    // away.
    FillSocket();
    std::string data = Pattern(5000);
    ASSERT_EQ(sender->Put(data.data(), 5000), 0);
    EXPECT_EQ(sender->GetUsedBufferSize(), 5000u);
    close(peer);
    peer = -1;
    ASSERT_TRUE(WaitUntil([this] { return recv->Count(CStreamSender::MSG_EXCEPTION) >= 1; }));
    EXPECT_TRUE(log.Has("CStreamSender socket exception!"));
    sender->Clear();
    EXPECT_EQ(sender->GetUsedBufferSize(), 0u);
    // Clear empties the buffer but does not undo the socket failure, so new data is still refused.
    EXPECT_EQ(sender->Put("abc", 3), -1);
}

TEST(R3Registry, RegistrationRulesAndDisabledServer) {
    LogCapture log;
    // Both commands are registered before the test starts; nothing here adds them.
    ASSERT_NE(R3Lookup("threadpool"), nullptr);
    ASSERT_NE(R3Lookup("streamsender"), nullptr);
    auto fn = reinterpret_cast<void*>(&_r3_cmd_threadpool);
    EXPECT_EQ(R3Register(fn, "threadpool", "again"), -1);
    EXPECT_TRUE(log.Has("TFuncBox::Register already exist!"));
    EXPECT_EQ(R3Register(nullptr, "x", "y"), -1);
    EXPECT_EQ(R3Register(fn, nullptr, "y"), -1);
    TFuncBox box;
    // Each entry has a name buffer of its own that lasts as long as the process, so no name
    // changes while the box is in use.
    static char names[TFuncBox::MAX_FUNCS + 1][16];
    // Runs one past the capacity: the entries from 0 to MAX_FUNCS - 1 are accepted, and the last
    // one is refused.
    for (int i = 0; i <= TFuncBox::MAX_FUNCS; ++i) {
        snprintf(names[i], sizeof(names[i]), "c%d", i);
        EXPECT_EQ(box.Register(fn, names[i], ""), i < TFuncBox::MAX_FUNCS ? 0 : -1) << i;
    }
    EXPECT_TRUE(log.Has("CR3Daemon::Register func box full!"));
    EXPECT_EQ(R3ServerStart(42323, nullptr, true), -1);
    EXPECT_TRUE(log.Has("R3 has been disable."));

    // The registry holds a plain pointer, which has to be cast back to the command's type before
    // the call.
    auto cmd = reinterpret_cast<R3CmdFunc>(R3Lookup("threadpool")->func);
    cmd(1);
    EXPECT_EQ(r3_thread.load(), 1);
    EXPECT_TRUE(CNetThread::sm_r3_trace.load());
    // Also switches the process-wide trace off again for the tests that follow.
    cmd(0);
    EXPECT_FALSE(CNetThread::sm_r3_trace.load());
}

TEST_F(SenderFixture, EnableR3Refuses) {
    LogCapture log;
    // The refusal comes from R3ServerStart, and EnableR3 passes it on as -1; the log shows a line
    // for each.
    EXPECT_EQ(CNetThread::EnableR3(), -1);
    EXPECT_TRUE(log.Has("R3 has been disable."));
    EXPECT_TRUE(log.Has("R3ServerStart failed!!"));
}
