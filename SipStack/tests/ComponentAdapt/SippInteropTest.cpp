// The stack against sipp on loopback: sipp as caller (call with an
// out-of-order CSeq, cancelled call; UDP and TCP), sipp as callee that
// challenges the stack's INVITE, and sipp registering with digest at the
// stack's registrar, replay included.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../TestSupport.h"
#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"

extern char** environ;

using namespace Tarsk::SipStack;

namespace {

int freePort(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A port free for both UDP and TCP.
int freeBothPort() {
    for (int i = 0; i < 20; ++i) {
        int p = freePort(SOCK_DGRAM);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(p));
        bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(fd);
        if (ok) return p;
    }
    return 0;
}

std::string scenario(const char* name) {
    const char* src = getenv("KB_SOURCE_DIR");
    return std::string(src ? src : "../..") + "/SipStack/tests/ComponentAdapt/sipp/" + name;
}

struct SippRun {
    pid_t pid = -1;
    std::string log;
};

// Starts sipp with its output in a log file.
SippRun startSipp(const std::vector<std::string>& args) {
    SippRun run;
    char tmpl[] = "/tmp/sipp_XXXXXX";
    int fd = mkstemp(tmpl);
    run.log = tmpl;
    std::vector<std::string> all = {"sipp"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    posix_spawn_file_actions_adddup2(&fa, fd, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&run.pid, "sipp", &fa, nullptr, argv.data(), environ) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fd);
    return run;
}

// sipp's exit code (0: every call succeeded), or -1 when it ran too long.
int waitSipp(SippRun& run, int ms = 20000) {
    if (run.pid < 0) return -1;
    for (int waited = 0; waited < ms; waited += 20) {
        int status = 0;
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            run.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
    return -1;
}

std::string logOf(const SippRun& run) {
    std::ifstream in(run.log);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(run.log.c_str());
    return ss.str().substr(0, 4000);
}

class Events {
public:
    void add(const std::string& e) {
        std::lock_guard<std::mutex> l(m_lock);
        m_events.push_back(e);
        m_cv.notify_all();
    }
    bool waitFor(const std::string& e, int ms = 10000) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_cv.wait_for(l, std::chrono::milliseconds(ms), [&] {
            for (auto& x : m_events)
                if (x == e) return true;
            return false;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
};

template <class Base>
class Named : public Base {
public:
    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override { return {}; }
};

// Answers calls at once, except calls to "ring", which only ring.
class Uas : public Named<ISipCallHandler> {
public:
    void onInvite(CSipRequestPdu* req) override {
        char uri[256];
        bool ringOnly = req->getReqUri(uri, sizeof(uri)) && std::string(uri).find("sip:ring@") == 0;
        sendResponse(buildResponse(req->getTid(), 180));
        if (!ringOnly) sendResponse(buildResponse(req->getTid(), 200));
    }
};

class Uac : public Named<ISipCallHandler> {
public:
    Events ev;
    void onInviteRsp(CSipResponsePdu* rsp) override {
        int status = rsp->getStatus();
        if (status >= 200 && status < 300) {
            sendSipRequest(buildReqPduInCall("ACK", rsp->getDid(), 0, 0));
            did = rsp->getDid();
        }
        ev.add("invite " + std::to_string(status));
    }
    int did = 0;
};

// Challenges every REGISTER whose credentials do not verify (no qop, so a
// nonce verifies exactly once).
class Registrar : public Named<ISipPasRegisterHandler> {
public:
    void onRegisterReq(CSipRequestPdu* req, const char* user, const char*, int) override {
        md5DigestVerifyInfo info{"VDP", user, "secret"};
        if (req->hasHeader("Authorization") && doMd5DigestVerification(req, &info) == 0) {
            sendRegisterRsp(buildGeneralRegisterRsp(req->getTid(), 200));
            return;
        }
        CSipResponsePdu* rsp = buildGeneralRegisterRsp(req->getTid(), 401);
        genMd5DigestUnAuthRsp(rsp, nullptr, nullptr, nullptr, nullptr, nullptr, "MD5", nullptr);
        sendRegisterRsp(rsp);
    }
};

class SippInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        siptest::initModule();
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
        m_port = freeBothPort();
        ASSERT_NE(m_port, 0);
        m_uri = "sip:2001@127.0.0.1:" + std::to_string(m_port);
        m_stack = new CSipStack();
        SipConfigInfo info{};
        info.userName = "2001";
        info.userID = "2001";
        info.password = "secret";
        info.localUri = m_uri.c_str();
        info.contactUri = m_uri.c_str();
        info.localPort = m_port;
        info.registerExpires = 60;
        info.registrarEnable = 1;
        info.realm = "VDP";
        info.transportType = 4;  // UDP and TCP
        info.listenIp = "127.0.0.1";
        ASSERT_TRUE(m_stack->setConfig(info));
        ASSERT_TRUE(m_stack->start());
        ASSERT_TRUE(m_stack->attachHandler(0, &m_uas));
        ASSERT_TRUE(m_stack->attachHandler(2, &m_registrar));
    }
    void TearDown() override {
        Tarsk::Component::IUnknown* out = nullptr;
        m_stack->detachHandler(0, &out);
        m_stack->detachHandler(2, &out);
        m_stack->stop();
        delete m_stack;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }
    std::vector<std::string> sippArgs(const char* file, const char* transport, const char* service) {
        return {"127.0.0.1:" + std::to_string(m_port),
                "-sf", scenario(file), "-t", transport, "-s", service, "-m", "1", "-i", "127.0.0.1",
                "-p", std::to_string(freePort(SOCK_DGRAM)), "-timeout", "15s", "-timeout_error", "-nostdin",
                "-au", "1001", "-ap", "secret"};
    }

    int m_port = 0;
    std::string m_uri;
    CSipStack* m_stack = nullptr;
    Uas m_uas;
    Registrar m_registrar;
};

}  // namespace

TEST_F(SippInteropTest, SippCallsTheStack) {
    struct Case {
        const char* file;
        const char* transport;
        const char* service;
    } cases[] = {
        {"uac_call.xml", "u1", "2001"},
        {"uac_call.xml", "t1", "2001"},
        {"uac_cancel.xml", "u1", "ring"},
        {"uac_cancel.xml", "t1", "ring"},
    };
    for (const Case& c : cases) {
        SippRun run = startSipp(sippArgs(c.file, c.transport, c.service));
        int code = waitSipp(run);
        std::string log = logOf(run);
        EXPECT_EQ(code, 0) << c.file << " " << c.transport << "\n" << log;
    }
}

TEST_F(SippInteropTest, SippRegistersWithDigestAndReplayIsRefused) {
    SippRun run = startSipp(sippArgs("register_auth.xml", "u1", "1001"));
    int code = waitSipp(run);
    std::string log = logOf(run);
    EXPECT_EQ(code, 0) << log;
}

TEST_F(SippInteropTest, StackCallsSippThatChallenges) {
    Uac uac;
    // A second stack places the call.
    int port = freePort(SOCK_DGRAM);
    std::string uri = "sip:1001@127.0.0.1:" + std::to_string(port);
    CSipStack caller;
    SipConfigInfo info{};
    info.userName = "1001";
    info.userID = "1001";
    info.password = "secret";
    info.localUri = uri.c_str();
    info.contactUri = uri.c_str();
    info.localPort = port;
    info.listenIp = "127.0.0.1";
    ASSERT_TRUE(caller.setConfig(info));
    ASSERT_TRUE(caller.start());
    ASSERT_TRUE(caller.attachHandler(0, &uac));

    int sippPort = freePort(SOCK_DGRAM);
    SippRun run = startSipp({"-sf", scenario("uas_auth.xml"), "-m", "1", "-i", "127.0.0.1", "-p",
                             std::to_string(sippPort), "-timeout", "15s", "-timeout_error", "-nostdin"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // sipp binds its port
    std::string target = "sip:sipp@127.0.0.1:" + std::to_string(sippPort);
    int did = uac.sendInitialInvite(uac.buildInitialInvite(target.c_str()));
    EXPECT_GT(did, 0);
    EXPECT_TRUE(uac.ev.waitFor("invite 200"));
    EXPECT_TRUE(uac.sendSipRequest(uac.buildReqPduInCall("BYE", did, 0, 0)));
    int code = waitSipp(run);
    std::string log = logOf(run);
    EXPECT_EQ(code, 0) << log;
    Tarsk::Component::IUnknown* out = nullptr;
    caller.detachHandler(0, &out);
    caller.stop();
}
