// REGISTER handling of the SIP server over the real SIP stack on loopback,
// each device on its own 127.0.0.x address: the digest round trip (RFC 3261
// section 22.4, RFC 2617), refresh, expiry with an injected clock, and the
// probes that must be refused (replay, forged Via, refresh without
// credentials, malformed From values).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Infra/Md5.h"
#include "ServerTestSupport.h"
#include "SipServer/SipServer.h"
#include "kbtest/Ports.h"
#include "kbtest/Wait.h"

namespace {

using TalkgateTest::StatusRecorder;

using namespace Quelt;

std::string Md5Hex(const std::string& text) {
    Tarsk::Utils::CMd5 md5;
    md5.update(text.data(), text.size());
    unsigned char digest[16];
    md5.final(digest);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

// Value of a parameter ("nonce", "qop", ...) inside a challenge header line.
std::string ChallengeParam(const std::string& challenge, const std::string& name) {
    size_t pos = challenge.find(name + "=");
    if (pos == std::string::npos) return "";
    pos += name.size() + 1;
    if (pos < challenge.size() && challenge[pos] == '"') {
        size_t end = challenge.find('"', pos + 1);
        return end == std::string::npos ? "" : challenge.substr(pos + 1, end - pos - 1);
    }
    size_t end = challenge.find_first_of(",\r\n", pos);
    return challenge.substr(pos, end - pos);
}

// A header line's value of a SIP message; empty when absent.
std::string Header(const std::string& message, const std::string& name) {
    size_t pos = message.find("\r\n" + name + ":");
    if (pos == std::string::npos) return "";
    pos += name.size() + 3;
    size_t end = message.find("\r\n", pos);
    std::string value = message.substr(pos, end - pos);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    return value;
}

int Status(const std::string& message) {
    int status = 0;
    return std::sscanf(message.c_str(), "SIP/2.0 %d", &status) == 1 ? status : 0;
}

// One UDP endpoint on a loopback address.
class Peer {
public:
    explicit Peer(const std::string& ip) : m_ip(ip) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Peer() { close(m_fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    const std::string& Ip() const { return m_ip; }
    int Port() const { return m_port; }

    void Send(const std::string& text, int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(static_cast<uint16_t>(port));
        sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    // The next final answer (provisional ones skipped); empty after ms.
    std::string Final(int ms = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
            char buffer[8192];
            ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0) continue;
            std::string message(buffer, static_cast<size_t>(n));
            if (Status(message) >= 200) return message;
        }
        return "";
    }

private:
    std::string m_ip;
    int m_fd = -1;
    int m_port = 0;
};

struct RegisterOptions {
    std::string user;
    std::string viaHost;   // empty: the peer's address
    std::string viaExtra;  // appended to the Via parameters
    std::string from;      // empty: <sip:user@127.0.0.1>
    std::string expires = "60";
    std::string authorization;  // empty: none
    std::string userAgent = "Gatepost";
};

class RegisterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_recorder = new StatusRecorder();
        s_port = kbtest::FreePort(kbtest::Proto::Udp);
        s_server = new CSipServer("127.0.0.1", s_port, s_recorder, 0);
        CSipServer::Timing timing;
        timing.nFirstTimerMs = 1;
        timing.nTimerPeriodMs = 5;
        timing.clock = [] { return s_now.load(); };
        s_server->SetTiming(timing);
        struct {
            const char* num;
            const char* ip;
            const char* password;
        } devices[] = {
            {"8001", "127.0.0.21", "pw8001"}, {"8002", "127.0.0.22", "pw8002"},
            {"8003", "127.0.0.24", "pw8003"}, {"8004", "127.0.0.25", "pw8004"},
            {"8005", "127.0.0.26", "pw8005"}, {"8006", "127.0.0.27", "pw8006"},
        };
        for (const auto& d : devices) {
            tagSIP_NUMADNDEV_INFO info;
            info.strNum = d.num;
            info.strIp = d.ip;
            info.strPassword = d.password;
            info.emDevType = EM_SIPDEV_DOOR;
            ASSERT_EQ(s_server->AddOneSipDev(info), 0);
        }
        ASSERT_EQ(s_server->Start(), 0);
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        delete s_recorder;
        s_recorder = nullptr;
    }

    // The final answer; empty when none came within ms.
    std::string Register(Peer& peer, const RegisterOptions& o, int ms = 3000) {
        const std::string host = o.viaHost.empty() ? peer.Ip() : o.viaHost;
        const std::string from = o.from.empty() ? "<sip:" + o.user + "@127.0.0.1>" : o.from;
        std::string msg = "REGISTER " + Uri() + " SIP/2.0\r\n";
        msg += "Via: SIP/2.0/UDP " + host + ":" + std::to_string(peer.Port()) + ";branch=z9hG4bK" + Next() +
               ";rport" + o.viaExtra + "\r\n";
        msg += "Max-Forwards: 70\r\n";
        msg += "From: " + from + ";tag=" + Next() + "\r\n";
        msg += "To: <sip:" + o.user + "@127.0.0.1>\r\n";
        msg += "Call-ID: reg" + Next() + "@" + peer.Ip() + "\r\n";
        msg += "CSeq: " + std::to_string(++m_cseq) + " REGISTER\r\n";
        msg += "Contact: <sip:" + o.user + "@" + peer.Ip() + ":" + std::to_string(peer.Port()) + ">\r\n";
        if (!o.userAgent.empty()) msg += "User-Agent: " + o.userAgent + "\r\n";
        if (!o.expires.empty()) msg += "Expires: " + o.expires + "\r\n";
        if (!o.authorization.empty()) msg += "Authorization: " + o.authorization + "\r\n";
        msg += "Content-Length: 0\r\n\r\n";
        m_lastRequest = msg;
        peer.Send(msg, s_port);
        return peer.Final(ms);
    }

    // Credentials answering a challenge (qop=auth when offered).
    std::string Credentials(const std::string& challenge, const std::string& user,
                            const std::string& password) {
        const std::string auth = Header(challenge, "WWW-Authenticate");
        const std::string nonce = ChallengeParam(auth, "nonce");
        const std::string realm = ChallengeParam(auth, "realm");
        const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
        const std::string ha2 = Md5Hex("REGISTER:" + Uri());
        std::string value = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                            "\", uri=\"" + Uri() + "\", algorithm=MD5";
        if (ChallengeParam(auth, "qop").find("auth") != std::string::npos) {
            const std::string cnonce = "c" + Next();
            value += ", qop=auth, nc=00000001, cnonce=\"" + cnonce + "\", response=\"" +
                     Md5Hex(ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2) + "\"";
        } else {
            value += ", response=\"" + Md5Hex(ha1 + ":" + nonce + ":" + ha2) + "\"";
        }
        return value;
    }

    // Challenge and answer; returns the final answer to the credentials.
    std::string RegisterWithDigest(Peer& peer, const std::string& user, const std::string& password,
                                   const std::string& expires = "60") {
        RegisterOptions o;
        o.user = user;
        o.expires = expires;
        const std::string challenge = Register(peer, o);
        EXPECT_EQ(Status(challenge), 401) << challenge;
        o.authorization = Credentials(challenge, user, password);
        m_lastAuthorization = o.authorization;
        return Register(peer, o);
    }

    static std::string Uri() { return "sip:127.0.0.1:" + std::to_string(s_port); }
    std::string Next() { return std::to_string(++s_counter) + "x" + std::to_string(s_port); }

    static CSipServer* s_server;
    static StatusRecorder* s_recorder;
    static int s_port;
    static std::atomic<int32_t> s_now;
    // Shared by the tests so that no branch or Call-ID repeats within a run.
    static std::atomic<int> s_counter;
    int m_cseq = 0;
    std::string m_lastRequest;
    std::string m_lastAuthorization;
};

CSipServer* RegisterTest::s_server = nullptr;
StatusRecorder* RegisterTest::s_recorder = nullptr;
int RegisterTest::s_port = 0;
std::atomic<int32_t> RegisterTest::s_now{1000};
std::atomic<int> RegisterTest::s_counter{0};

TEST_F(RegisterTest, DigestRegistrationRefreshAndExpiry) {
    Peer peer("127.0.0.21");
    const size_t before = s_recorder->Events().size();
    const std::string ok = RegisterWithDigest(peer, "8001", "pw8001", "3600");
    ASSERT_EQ(Status(ok), 200) << ok;
    EXPECT_EQ(Header(ok, "Expire"), "60") << "the granted lifetime is capped";
    ASSERT_TRUE(s_recorder->WaitFor(before + 1));
    EXPECT_EQ(s_recorder->Events().back(), "8001@127.0.0.21 on");
    auto dev = s_server->GetOneDevInfoForNum("8001");
    ASSERT_TRUE(dev);
    EXPECT_TRUE(dev->bRegistered);
    EXPECT_EQ(dev->nPort, peer.Port());
    EXPECT_EQ(dev->nExpireTime, s_now.load() + 180);

    // A refresh without credentials is challenged, not accepted.
    RegisterOptions bare;
    bare.user = "8001";
    EXPECT_EQ(Status(Register(peer, bare)), 401);
    // With credentials it is accepted, without "Expire" and without a second event.
    const std::string refreshed = RegisterWithDigest(peer, "8001", "pw8001", "30");
    ASSERT_EQ(Status(refreshed), 200) << refreshed;
    EXPECT_EQ(Header(refreshed, "Expire"), "");
    EXPECT_EQ(s_recorder->Events().size(), before + 1);
    EXPECT_TRUE(kbtest::WaitUntil(
        [] { return s_server->GetOneDevInfoForNum("8001")->nExpireTime == s_now.load() + 90; }));

    // The registration ends once the injected clock passes its end.
    s_now += 90;
    ASSERT_TRUE(s_recorder->WaitFor(before + 2));
    EXPECT_EQ(s_recorder->Events().back(), "8001@127.0.0.21 off");
    EXPECT_FALSE(s_server->GetOneDevInfoForNum("8001")->bRegistered);
}

TEST_F(RegisterTest, RefusedRegistrations) {
    Peer right("127.0.0.22");
    Peer other("127.0.0.23");
    struct Case {
        const char* what;
        Peer* peer;
        RegisterOptions options;
        int status;
    };
    auto opts = [](const char* user, const char* viaHost, const char* viaExtra) {
        RegisterOptions o;
        o.user = user;
        o.viaHost = viaHost;
        o.viaExtra = viaExtra;
        return o;
    };
    RegisterOptions noExpires = opts("8002", "", "");
    noExpires.expires = "";
    // The stack passes any whole number of up to 32 bits; the registrar
    // reads it as a lifetime (capped) and goes on to the challenge.
    RegisterOptions longExpires = opts("8002", "", "");
    longExpires.expires = "3000000000";
    const Case cases[] = {
        {"unknown number", &right, opts("9999", "", ""), 404},
        {"registered address, other source", &other, opts("8002", "", ""), 404},
        {"forged received", &other, opts("8002", "", ";received=127.0.0.22"), 404},
        {"forged Via host", &other, opts("8002", "127.0.0.22", ""), 404},
        {"forged Via host and received", &other, opts("8002", "127.0.0.22", ";received=127.0.0.22"), 404},
        {"no Expires", &right, noExpires, 404},
        {"Expires beyond 31 bits, no credentials", &right, longExpires, 401},
        {"right source, no credentials", &right, opts("8002", "", ""), 401},
    };
    for (const Case& c : cases) {
        const std::string answer = Register(*c.peer, c.options);
        EXPECT_EQ(Status(answer), c.status) << c.what << "\n" << answer;
    }
    // Wrong password.
    RegisterOptions o = opts("8002", "", "");
    const std::string challenge = Register(right, o);
    ASSERT_EQ(Status(challenge), 401);
    o.authorization = Credentials(challenge, "8002", "wrong");
    EXPECT_EQ(Status(Register(right, o)), 404);
    EXPECT_FALSE(s_server->GetOneDevInfoForNum("8002")->bRegistered);
}

TEST_F(RegisterTest, ReplayedCredentialsAreRefused) {
    Peer peer("127.0.0.24");
    ASSERT_EQ(Status(RegisterWithDigest(peer, "8003", "pw8003")), 200);
    ASSERT_TRUE(
        kbtest::WaitUntil([&] { return s_server->GetOneDevInfoForNum("8003")->nPort == peer.Port(); }));
    const int port = peer.Port();

    // The same credentials in a new transaction, from the device's address
    // but another port, as a replaying sender would send them.
    Peer replayer("127.0.0.24");
    RegisterOptions o;
    o.user = "8003";
    o.authorization = m_lastAuthorization;
    EXPECT_EQ(Status(Register(replayer, o)), 404);
    // A refresh without credentials from there does not move the binding.
    o.authorization.clear();
    EXPECT_EQ(Status(Register(replayer, o)), 401);
    EXPECT_EQ(s_server->GetOneDevInfoForNum("8003")->nPort, port);
}

TEST_F(RegisterTest, MalformedFromValuesAreRefusedAndTheServerGoesOn) {
    Peer peer("127.0.0.25");
    const std::string longUser(2000, '7');
    const char* froms[] = {
        "<sip:@127.0.0.1>",
        "garbage",
        "<sip:8004@>",
        "\"unterminated <sip:8004@127.0.0.1>",
        "<sip:8004%00@127.0.0.1>",
        "<>",
        "<sip:%23%23%23@127.0.0.1>",
    };
    for (const char* from : froms) {
        RegisterOptions o;
        o.user = "8004";
        o.from = from;
        const std::string answer = Register(peer, o, 1000);
        EXPECT_NE(Status(answer), 200) << from;
    }
    RegisterOptions longFrom;
    longFrom.user = longUser;
    EXPECT_NE(Status(Register(peer, longFrom, 1000)), 200);
    EXPECT_EQ(Status(RegisterWithDigest(peer, "8004", "pw8004")), 200) << "the server still serves";
}

TEST_F(RegisterTest, RequestsOutsideACallAreAnswered) {
    Peer peer("127.0.0.26");
    for (const char* method : {"NOTIFY", "OPTIONS"}) {
        std::string msg = std::string(method) + " " + Uri() + " SIP/2.0\r\n";
        msg += "Via: SIP/2.0/UDP 127.0.0.26:" + std::to_string(peer.Port()) + ";branch=z9hG4bK" + Next() +
               "\r\n";
        msg += "Max-Forwards: 70\r\nFrom: <sip:8005@127.0.0.1>;tag=" + Next() + "\r\n";
        msg += "To: <sip:SC@127.0.0.1>\r\nCall-ID: o" + Next() + "@127.0.0.26\r\n";
        msg += "CSeq: 1 " + std::string(method) + "\r\n";
        if (std::string(method) == "NOTIFY") msg += "Event: dialog\r\nSubscription-State: active\r\n";
        msg += "Content-Length: 0\r\n\r\n";
        peer.Send(msg, s_port);
        EXPECT_EQ(Status(peer.Final()), 200) << method;
    }
}

}  // namespace
