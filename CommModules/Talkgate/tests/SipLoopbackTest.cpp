// The client manager on the real SIP stack registers with a registrar on
// loopback (digest challenge and answer) and sends a JSON MESSAGE.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Logic/TalkLogic/VtCallManager.h"
#include "Session/SipClientStackImpl.h"
#include "Utils/TextUtils.h"

using namespace Tarsk::SipStack;
using namespace Quelt;

namespace {

int FreePort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class Log {
public:
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_lines.push_back(e);
        m_cond.notify_all();
    }
    bool WaitFor(const std::string& e, int count = 1, int ms = 5000) {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cond.wait_for(l, std::chrono::milliseconds(ms), [&] { return Count(e) >= count; });
    }
    int CountOf(const std::string& e) {
        std::lock_guard<std::mutex> l(m_mutex);
        return Count(e);
    }

private:
    int Count(const std::string& e) {
        int n = 0;
        for (const auto& x : m_lines) n += x == e ? 1 : 0;
        return n;
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_lines;
};

template <class Base>
class Named : public Base {
public:
    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override { return {}; }
};

// A registrar that knows one password.
class Registrar : public Named<ISipPasRegisterHandler> {
public:
    explicit Registrar(Log& log) : m_log(log) {}
    void onRegisterReq(CSipRequestPdu* req, const char* user, const char*, int) override {
        md5DigestVerifyInfo info{"VDP", user, "secret"};
        const int tid = req->getTid();
        if (req->hasHeader("Authorization")) {
            m_log.Add("credentials");
            if (doMd5DigestVerification(req, &info) == 0) {
                sendRegisterRsp(buildGeneralRegisterRsp(tid, 200));
                return;
            }
        }
        CSipResponsePdu* rsp = buildGeneralRegisterRsp(tid, 401);
        genMd5DigestUnAuthRsp(rsp, nullptr, nullptr, nullptr, nullptr, nullptr, "MD5", "auth");
        m_log.Add("challenge");
        sendRegisterRsp(rsp);
    }

private:
    Log& m_log;
};

class Messages : public Named<ISipOutcallHandler> {
public:
    explicit Messages(Log& log) : m_log(log) {}
    void onSipOutcallReq(CSipRequestPdu* req) override {
        char body[512] = {0};
        int len = sizeof(body) - 1;
        req->getContent(body, len);
        m_log.Add(std::string(body, static_cast<size_t>(len > 0 ? len : 0)));
        sendSipOutcallMsg(buildSipOutcallMsgRspPdu(req->getTid(), 200));
    }

private:
    Log& m_log;
};

class Recorder : public IVtCallObserver {
public:
    explicit Recorder(Log& log) : m_log(log) {}
    void NotifyVtCallState(const VtCallNotifyParam& p) override {
        if (p.nCode == QUELT_VTCALL_EVENT_REGISTER) {
            m_log.Add("430 " + std::to_string(static_cast<QUELT_VTCALL_REGISTER_NOTIFY*>(p.pData)->nOnline));
        }
    }
    void NotifyVtCallServer(const tagServerCallBackNotifyParam&) override {}

private:
    Log& m_log;
};

class SipLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
        initSipStackComponentLibrary();
        InstallComponentSipClientStack();

        port = FreePort();
        uri = "sip:SC@127.0.0.1:" + std::to_string(port);
        server = new CSipStack();
        SipConfigInfo info{};
        info.localUri = uri.c_str();
        info.contactUri = uri.c_str();
        info.localPort = port;
        info.registerExpires = 60;
        info.registrarEnable = 1;
        info.realm = "VDP";
        info.listenIp = "127.0.0.1";
        ASSERT_TRUE(server->setConfig(info) && server->start());
        ASSERT_TRUE(server->attachHandler(2, &registrar));
        ASSERT_TRUE(server->attachHandler(3, &messages));
    }
    void TearDown() override {
        Tarsk::Component::IUnknown* out = nullptr;
        server->detachHandler(2, &out);
        server->detachHandler(3, &out);
        server->stop();
        delete server;
        SetSipClientStackFactory(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }

    Log serverLog, clientLog;
    Registrar registrar{serverLog};
    Messages messages{serverLog};
    CSipStack* server = nullptr;
    int port = 0;
    std::string uri;
};

TEST_F(SipLoopbackTest, RegistersWithDigestAndSendsJsonMessages) {
    kbl::DTimerMgr timers;
    Recorder recorder(clientLog);
    {
        CVtCallManager manager(&timers);
        manager.RegisterEventObserver(&recorder);
        manager.SetCallNum("8001");
        manager.SetUserID("8001");
        manager.SetPassword("secret");
        manager.SetLocalIP("127.0.0.1");
        ASSERT_EQ(manager.Start(), 0);
        sip_server_info target{};
        CopyText(target.ip, "127.0.0.1");
        target.port = port;
        void* handle = nullptr;
        ASSERT_TRUE(manager.Register(target, &handle));
        EXPECT_TRUE(serverLog.WaitFor("challenge"));
        EXPECT_TRUE(clientLog.WaitFor("430 1")) << "online after the authenticated REGISTER";

        PublishInfoReq pub;
        pub.strMsgId = "m-1";
        pub.pSipClient = handle;
        EXPECT_EQ(manager.PublishInfo(pub), 0);
        EXPECT_TRUE(
            serverLog.WaitFor("{\"id\":\"m-1\",\"method\":\"InstantMessage.startPublish\",\"params\":{"
                              "\"msgID\":\"m-1\",\"sender\":"
                              "\"8001\"}}\n"));
        manager.UnRegisterEventObserver(&recorder);
        manager.Stop();
    }
}

TEST_F(SipLoopbackTest, WrongPasswordIsTriedOncePerChallenge) {
    kbl::DTimerMgr timers;
    Recorder recorder(clientLog);
    CVtCallManager manager(&timers);
    manager.RegisterEventObserver(&recorder);
    manager.SetCallNum("8001");
    manager.SetUserID("8001");
    manager.SetPassword("wrong");
    manager.SetLocalIP("127.0.0.1");
    ASSERT_EQ(manager.Start(), 0);
    sip_server_info target{};
    CopyText(target.ip, "127.0.0.1");
    target.port = port;
    void* handle = nullptr;
    ASSERT_TRUE(manager.Register(target, &handle));
    EXPECT_TRUE(clientLog.WaitFor("430 0")) << "reported offline";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(serverLog.CountOf("credentials"), 1) << "one authenticated retry, not a loop";
    manager.UnRegisterEventObserver(&recorder);
    manager.Stop();
}

}  // namespace
