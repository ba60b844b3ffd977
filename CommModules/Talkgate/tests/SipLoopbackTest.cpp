// The client manager on the real SIP stack registers with a registrar on
// loopback (digest challenge and answer) and sends a JSON MESSAGE.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Logic/TalkLogic/VtCallManager.h"
#include "Rivulet/Testing.h"
#include "SipTalkCore.h"
#include "Session/SipClientStackImpl.h"
#include "Utils/TextUtils.h"
#include "kbtest/Component.h"
#include "kbtest/Ports.h"
#include "kbtest/Wait.h"

using namespace Tarsk::SipStack;
using namespace Quelt;

namespace {

// What one side saw, awaited with a bound.
using Log = kbtest::EventLog<std::string>;

using kbtest::Named;

// A registrar that knows one password.
class Registrar : public Named<ISipPasRegisterHandler> {
public:
    explicit Registrar(Log& log) : m_log(log) {}
    // Written on the stack's thread and read by the test, which needs the client's port to address
    // a call to it.
    std::atomic<int> clientPort{0};
    void onRegisterReq(CSipRequestPdu* req, const char* user, const char*, int port) override {
        clientPort = port;
        md5DigestVerifyInfo info{"VDP", user, "secret"};
        const int tid = req->getTid();
        if (req->hasHeader("Authorization")) {
            // Logged before the check, so an attempt with a wrong password is counted too. The
            // wrong-password test relies on this to count retries.
            m_log.Add("credentials");
            if (doMd5DigestVerification(req, &info) == 0) {
                sendRegisterRsp(buildGeneralRegisterRsp(tid, 200));
                return;
            }
        }
        // Reached both without credentials and after a failed check, so a client with the wrong
        // password is challenged again; it is up to the client to stop.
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
        // Goes in as the room available and comes back as the body length. One byte is held back
        // so that the zeroed buffer stays terminated.
        int len = sizeof(body) - 1;
        req->getContent(body, len);
        m_log.Add(std::string(body, static_cast<size_t>(len > 0 ? len : 0)));
        sendSipOutcallMsg(buildSipOutcallMsgRspPdu(req->getTid(), 200));
    }

private:
    Log& m_log;
};

// The far end of calls: answers INVITEs with 180 and 200 with SDP, places
// INVITEs of its own and acknowledges their answers.
class Callee : public Named<ISipCallHandler> {
public:
    explicit Callee(Log& log) : m_log(log) {}
    // Must be filled before the first INVITE arrives, because onInvite sends it as it stands.
    // SetUp does so once the peer's audio port is known.
    std::string sdp;
    std::atomic<int> offeredAudioPort{0};
    void onInvite(CSipRequestPdu* req) override {
        char body[2048] = {0};
        int len = sizeof(body) - 1;
        req->getContent(body, len);
        const char* audio = std::strstr(body, "m=audio ");
        // Skips the eight characters of "m=audio " so that the number read is the port: "m=audio
        // 16000 RTP/AVP" gives 16000.
        if (audio != nullptr) offeredAudioPort = std::atoi(audio + 8);
        // Added after the port has been stored, so a test that has waited for this entry can read
        // offeredAudioPort.
        m_log.Add(std::string(body).find("a=rtpmap:97 PCM/16000") != std::string::npos ? "invite with offer"
                                                                                       : "invite");
        const int tid = req->getTid();
        sendResponse(buildResponse(tid, 180));
        CSipResponsePdu* ok = buildResponse(tid, 200);
        ok->setContent("application/sdp", sdp.data(), static_cast<int>(sdp.size()));
        sendResponse(ok);
    }
    void onAck(CSipRequestPdu*) override { m_log.Add("ack"); }
    void onBye(CSipRequestPdu*) override { m_log.Add("bye"); }
    void onCancel(CSipRequestPdu*) override { m_log.Add("cancel"); }
    void onInviteRsp(CSipResponsePdu* rsp) override {
        const int status = rsp->getStatus();
        m_log.Add("answer " + std::to_string(status));
        if (status == 200) {
            char body[2048] = {0};
            int len = sizeof(body) - 1;
            rsp->getContent(body, len);
            if (std::string(body, static_cast<size_t>(len > 0 ? len : 0)).find("m=audio ") !=
                std::string::npos) {
                m_log.Add("answer with sdp");
            }
            // A 200 to an INVITE has to be acknowledged or the answering side keeps repeating it.
            // Provisional answers such as 180 get no ACK and are only logged.
            sendSipRequest(buildReqPduInCall("ACK", rsp->getDid(), 0, 0));
        }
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

// Running totals, added to by the media callbacks while the test polls them. They are not reset,
// so a second test using them would have to compare with a starting value.
std::atomic<int> g_pcAudioBytes{0};
void OnPcMedia(void*, MediaDataType, char*, int32_t len, void*) { g_pcAudioBytes += len; }

std::atomic<int> g_peerAudioBytes{0};
int OnPeerMedia(Rivulet::rtsp_media_func_e, const char*, int, char*, int len, void*) {
    g_peerAudioBytes += len;
    return 0;
}

class SipLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set ahead of CreateThreadPool, so that the pool works with the short times from its
        // start.
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
        initSipStackComponentLibrary();
        // Lets a manager built without a stack argument find the real one. TearDown clears it
        // again, so that later tests in the process do not pick it up.
        InstallComponentSipClientStack();

        port = kbtest::FreePort(kbtest::Proto::Udp);
        // Kept in a member because the configuration below holds plain pointers into this string.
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
        // Registration, messages and calls each have their own handler id; TearDown has to detach
        // the same three.
        ASSERT_TRUE(server->attachHandler(2, &registrar));
        ASSERT_TRUE(server->attachHandler(3, &messages));
        ASSERT_TRUE(server->attachHandler(0, &callee));
        peer.SetDefaultIP("127.0.0.1");
        Rivulet::tagPreStartVtCallParam p{};
        // Has to come before the SDP is written, since it yields the audio port the SDP announces.
        ASSERT_EQ(peer.PreStartVtCall(p, peerPorts, &OnPeerMedia, nullptr), 0);
        callee.sdp =
            "v=0\r\no=- 7 7 IN IP4 127.0.0.1\r\ns=vtcall\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
            std::to_string(peerPorts.nAudioPort) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    }
    void TearDown() override {
        Tarsk::Component::IUnknown* out = nullptr;
        // The handlers belong to the fixture, so they are detached before the stack is stopped and
        // deleted. The thread pool goes last, after a pause that gives work still running time to
        // end.
        server->detachHandler(2, &out);
        server->detachHandler(3, &out);
        server->detachHandler(0, &out);
        server->stop();
        peer.StopVtCall();
        delete server;
        SetSipClientStackFactory(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }

    // The handlers below keep references to these logs, so the logs have to be declared first:
    // they are then built earlier and destroyed later.
    Log serverLog, clientLog;
    Registrar registrar{serverLog};
    Messages messages{serverLog};
    Callee callee{serverLog};
    Rivulet::CRTSPVtCall peer;
    Rivulet::tagPreStartVtCallResp peerPorts{};
    CSipStack* server = nullptr;
    int port = 0;
    std::string uri;
};

TEST_F(SipLoopbackTest, RegistersWithDigestAndSendsJsonMessages) {
    kbl::DTimerMgr timers;
    Recorder recorder(clientLog);
    {
        // The inner scope destroys the manager while the timers, the recorder and the thread pool
        // still exist.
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

        // The log holds the whole message body, so the expected text has to match to the last
        // character, including the line feed that ends the JSON.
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
    // Leaves time for further attempts to show up. The first REGISTER carries no credentials, the
    // second does and is refused, and after that the count has to stay at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(serverLog.Count("credentials"), 1u) << "one authenticated retry, not a loop";
    manager.UnRegisterEventObserver(&recorder);
    manager.Stop();
}

struct FacadeEvents {
    Log* log;
};

// Registration and invite events are logged with a detail, other codes as the bare number, which
// is why the test waits for "430 1" and "431 SC" but plain "433". The user pointer must stay valid
// for as long as the core can raise events.
void OnFacadeEvent(const VtCallNotifyParam& p, void* user) {
    Log* log = static_cast<FacadeEvents*>(user)->log;
    if (p.nCode == QUELT_VTCALL_EVENT_REGISTER) {
        log->Add("430 " + std::to_string(static_cast<QUELT_VTCALL_REGISTER_NOTIFY*>(p.pData)->nOnline));
    } else if (p.nCode == QUELT_VTCALL_EVENT_INVITE) {
        log->Add("431 " + TextOf(static_cast<QUELT_VTCALL_INVITE_NOTIFY*>(p.pData)->szPeerUser));
    } else {
        log->Add(std::to_string(p.nCode));
    }
}

TEST_F(SipLoopbackTest, FacadePlacesAndAnswersCalls) {
    // With ten units the answer wait becomes two seconds, more than the scripted stack gets, since
    // real packets have to travel here.
    Rivulet::Testing::SetWaitUnitMs(200);
    FacadeEvents events{&clientLog};
    {
        SipTalkCore core;
        core.SetUserName("8001");
        core.SetPassword("secret");
        core.SetLocalIp("127.0.0.1");
        core.setVICallCallBack(&OnFacadeEvent, &events);
        ASSERT_EQ(core.Start(), 0);
        const void* handle = core.Register("127.0.0.1", port);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(clientLog.WaitFor("430 1"));

        // Outgoing: INVITE with the offer, 180, 200 with SDP, ACK; BYE at the end.
        EXPECT_EQ(core.StartTalk(handle, "2001", &OnPcMedia, nullptr, "127.0.0.1"), 0);
        EXPECT_TRUE(serverLog.WaitFor("invite with offer"));
        EXPECT_TRUE(serverLog.WaitFor("ack"));
        EXPECT_TRUE(clientLog.WaitFor("433")) << "ringing reported";
        EXPECT_EQ(core.GetVtCallState(handle), 8);

        // Talk audio both ways between the PC and the far end's media.
        Rivulet::tagStartVtCallParam media{};
        std::strcpy(media.szRemoteIp, "127.0.0.1");
        // Set by the time "invite with offer" is in the log, which was awaited above. It sends the
        // far end's audio to the port the PC has offered.
        media.nRemoteAudioPort = callee.offeredAudioPort;
        media.nAudioType = 5;
        ASSERT_EQ(peer.StartVtCall(media), 0);
        // 8 bytes of header and 160 of audio. The core is given the whole block, while the peer
        // sends just the 160.
        char block[168] = {0};
        // Audio travels as datagrams, so blocks are repeated until both directions have delivered
        // something, at most 200 rounds of 5 ms, about a second.
        for (int i = 0; i < 200 && (g_pcAudioBytes.load() == 0 || g_peerAudioBytes.load() == 0); ++i) {
            core.SendTalk(handle, block, sizeof(block));
            peer.send(block, 160);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GT(g_pcAudioBytes.load(), 0) << "the PC hears the far end";
        EXPECT_GT(g_peerAudioBytes.load(), 0) << "the far end hears the PC";
        // A header passed through would make each block 168 bytes and leave a remainder of 8 after
        // the first.
        EXPECT_EQ(g_peerAudioBytes.load() % 160, 0) << "blocks lose their 8-byte header";
        peer.StopVtCall();
        core.StopTalk(handle, "");
        EXPECT_TRUE(serverLog.WaitFor("bye"));

        // Incoming: the server calls the PC, which rings and answers with its SDP.
        const std::string target = "sip:8001@127.0.0.1:" + std::to_string(registrar.clientPort.load());
        // Built and sent through the call handler, which is attached to the server's stack. The
        // address uses the port the registrar saw, so the call reaches the client where it
        // registered from.
        CSipRequestPdu* invite = callee.buildInitialInvite(target.c_str());
        ASSERT_NE(invite, nullptr);
        invite->setContent("application/sdp", callee.sdp.data(), static_cast<int>(callee.sdp.size()));
        ASSERT_GT(callee.sendInitialInvite(invite), 0);
        // "SC" is the user part of the server's own URI, set in SetUp, and appears here as the
        // caller. AcceptTalk names the same caller to pick the call.
        ASSERT_TRUE(clientLog.WaitFor("431 SC"));
        EXPECT_TRUE(serverLog.WaitFor("answer 180"));
        EXPECT_EQ(core.AcceptTalk(handle, nullptr, nullptr, "SC"), 0);
        EXPECT_TRUE(serverLog.WaitFor("answer with sdp"));
        // Ends the accepted call before the core stops, and both happen before the inner scope
        // destroys the core.
        core.StopTalk(handle, "");
        core.Stop();
    }
    Rivulet::Testing::SetWaitUnitMs(1000);
}

}  // namespace
