// The intercom client behind kamailio, a real registrar and proxy, called by
// baresip through it, all on loopback. kamailio challenges the REGISTER with
// digest (realm "VDP", one static password: no database modules), keeps the
// location and relays the INVITE with Record-Route; baresip calls the PC's
// number, talks a 440 Hz tone in PCMU and plays into a null device. The
// talkgate-client harness answers, talks, and hangs up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TalkgateInterop.h"
#include "kbtest/Peers.h"

using namespace TalkgateInterop;
using kbtest::Child;

namespace {

std::string KamailioConfig(int port) {
    return kbtest::KamailioConfigHead(port, 1,
                                      {"tm", "sl", "pv", "maxfwd", "textops", "siputils", "xlog", "auth",
                                       "usrloc", "registrar", "rr"}) +
           "request_route {\n"
           "    if (!mf_process_maxfwd_header(\"10\")) { sl_send_reply(\"483\", \"Too Many Hops\"); exit; }\n"
           "    if (has_totag()) {\n"
           "        if (loose_route()) { t_relay(); exit; }\n"
           "        if (is_method(\"ACK\")) { if (t_check_trans()) { t_relay(); } exit; }\n"
           "        sl_send_reply(\"404\", \"Not here\");\n"
           "        exit;\n"
           "    }\n"
           "    if (is_method(\"CANCEL\")) { if (t_check_trans()) { t_relay(); } exit; }\n"
           "    if (is_method(\"REGISTER\")) {\n"
           "        if (!pv_www_authenticate(\"VDP\", \"secret\", \"0\")) {\n"
           "            www_challenge(\"VDP\", \"1\");\n"
           "            exit;\n"
           "        }\n"
           "        xlog(\"L_NOTICE\", \"registered $fU\\n\");\n"
           "        save(\"location\");\n"
           "        exit;\n"
           "    }\n"
           "    if (is_method(\"INVITE\")) { record_route(); }\n"
           "    if (!lookup(\"location\")) { sl_send_reply(\"404\", \"Not Found\"); exit; }\n"
           "    xlog(\"L_NOTICE\", \"relay $rm to $ru\\n\");\n"
           "    t_relay();\n"
           "}\n";
}

// Headless: UDP SIP, G.711, a sine source and the bridge device as a player
// that nothing reads (no sound card), commands from the command line.
std::string BaresipConfig(int sipPort, int rtpPort) {
    return "poll_method epoll\n"
           "sip_listen 127.0.0.1:" +
           std::to_string(sipPort) +
           "\n"
           "rtp_ports " +
           std::to_string(rtpPort) + "-" + std::to_string(rtpPort + 3) +
           "\n"
           "audio_player aubridge,nul\n"
           "audio_source ausine,440\n"
           "ausrc_srate 48000\nauplay_srate 48000\nausrc_channels 2\n"
           "module_path /usr/lib/baresip/modules\n"
           "module g711.so\nmodule ausine.so\nmodule aubridge.so\n"
           "module_app menu.so\nmodule_app account.so\n";
}

TEST(TalkgateKamailioInteropTest, BaresipCallsThePcThroughKamailioWithAudioBothWays) {
    kbtest::Kamailio kamailio(KamailioConfig);
    ASSERT_TRUE(kamailio.Start()) << kamailio.Log();
    const int sipPort = kamailio.Port();
    const std::string bs = kamailio.Folder() + "/baresip";
    ASSERT_EQ(mkdir(bs.c_str(), 0700), 0);
    std::ofstream(bs + "/accounts") << "<sip:door@127.0.0.1>;regint=0;outbound=\"sip:127.0.0.1:" << sipPort
                                    << "\"\n";

    Child client(Harness(), {"--server", "127.0.0.1", "--port", std::to_string(sipPort), "--user", "8001",
                             "--password", "secret", "--local-ip", "127.0.0.1", "--answer", "--hangup-ms",
                             "1500", "--duration-ms", "20000"});
    ASSERT_TRUE(client.WaitForLog("registered\n", 10000)) << client.Log() << "\n" << kamailio.Log();

    // baresip listens on UDP and TCP at its port and on TCP one above (TLS);
    // its media ports come from the allocator too.
    int baresipPort = 0;
    std::unique_ptr<Child> peer = kbtest::StartListening(
        [&](int port) {
            std::ofstream(bs + "/config") << BaresipConfig(port, kbtest::FreePort(kbtest::Proto::Udp, 4));
            return std::unique_ptr<Child>(
                new Child("baresip", {"-n", "127.0.0.1", "-f", bs, "-e",
                                      "/dial sip:8001@127.0.0.1:" + std::to_string(sipPort), "-t", "15"}));
        },
        baresipPort, kbtest::Proto::UdpAndTcp, 2);
    ASSERT_TRUE(peer) << "baresip did not start";
    Child& baresip = *peer;

    // The PC answers the relayed INVITE, talks, and hangs up after 1.5 s.
    EXPECT_TRUE(client.WaitForLog("431 peer=door ", 10000)) << client.Log() << "\n" << baresip.Log();
    EXPECT_TRUE(client.WaitForLog("accept 0\n", 5000)) << client.Log();
    EXPECT_TRUE(client.WaitForLog("hangup local\n", 10000)) << client.Log() << "\n" << baresip.Log();
    ASSERT_TRUE(client.WaitForLog("audio received=", 5000)) << client.Log();
    // baresip's tone reached the PC ...
    EXPECT_EQ(client.Log().find("audio received=0\n"), std::string::npos) << client.Log();
    // ... and the PC's talk audio reached baresip, which took the call as established.
    EXPECT_TRUE(baresip.WaitForLog("Call established", 5000)) << baresip.Log();
    EXPECT_TRUE(baresip.WaitForLog("incoming rtp for 'audio' established", 5000)) << baresip.Log();
    // The BYE went through and ended the call at baresip.
    EXPECT_TRUE(baresip.WaitForLog("terminated", 5000)) << baresip.Log();

    EXPECT_EQ(client.Terminate(), 0) << client.Log();
    EXPECT_NE(client.Log().find("\nstop\n"), std::string::npos) << client.Log();
    baresip.Terminate();
    kamailio.Stop();
}

}  // namespace
