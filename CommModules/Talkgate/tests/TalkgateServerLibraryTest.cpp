// The server facade as the platform SDK reaches it: through the shared
// library alone, where the library's load has installed the real server
// manager. A REGISTER sent to the started server is challenged.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TalkgateServerCore.h"
#include "kbtest/Ports.h"

namespace {

// Sends one REGISTER from 127.0.0.51 and returns the status of the final answer (0: none).
int RegisterStatus(int port, const std::string& user) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.51", &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    socklen_t len = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    const std::string lport = std::to_string(ntohs(local.sin_port));
    const std::string uri = "sip:127.0.0.1:" + std::to_string(port);
    const std::string msg = "REGISTER " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.51:" + lport +
                            ";branch=z9hG4bKlib" + lport + "\r\nMax-Forwards: 70\r\nFrom: <sip:" + user +
                            "@127.0.0.1>;tag=t" + lport + "\r\nTo: <sip:" + user +
                            "@127.0.0.1>\r\nCall-ID: lib" + lport +
                            "@127.0.0.51\r\nCSeq: 1 REGISTER\r\nContact: <sip:" + user +
                            "@127.0.0.51:" + lport + ">\r\nExpires: 60\r\nContent-Length: 0\r\n\r\n";
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(port));
    sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
    int status = 0;
    for (int round = 0; round < 10 && status < 200; ++round) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof(buffer) - 1, 0);
        if (n <= 0) continue;
        buffer[n] = '\0';
        std::sscanf(buffer, "SIP/2.0 %d", &status);
    }
    close(fd);
    return status;
}

TEST(TalkgateServerLibraryTest, FacadeRunsTheRealServer) {
    Quelt::CTalkgateServerCore* core = Quelt::CTalkgateServerCore::Instance(0);
    ASSERT_NE(core, nullptr);
    const int port = kbtest::FreePort(kbtest::Proto::Udp);
    core->Init("127.0.0.1", port);
    Quelt::tagSIP_NUMADNDEV_INFO info;
    info.strNum = "8301";
    info.strIp = "127.0.0.51";
    info.strPassword = "pw";
    info.emDevType = Quelt::EM_SIPDEV_DOOR;
    info.nDevId = 17;
    info.nOperate = 0;
    EXPECT_EQ(core->OperateOneSipDev(info), 0);
    ASSERT_EQ(core->Start(), 0);
    EXPECT_EQ(RegisterStatus(port, "8301"), 401);
    EXPECT_EQ(RegisterStatus(port, "8399"), 404);
    EXPECT_EQ(core->Stop(), 0);
    Quelt::CTalkgateServerCore::Release();
}

}  // namespace
