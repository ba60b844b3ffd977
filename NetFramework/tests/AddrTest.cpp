// Socket addresses and the name resolver.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Socket/GetHostByName.h"
#include "Socket/IpText.h"
#include "Socket/SockAddr.h"
#include "TestUtil.h"

using namespace Tarsk::NetFramework;
using kbtest::WaitUntil;
using nftest::LogCapture;

namespace {
// GetIpStr reports failure with a null pointer, and the test on it keeps that null out of the
// std::string constructor. The longest IPv4 text has 15 characters, so 32 bytes are ample.
std::string Text(const CSockAddrIPv4& a) {
    char buf[32];
    return a.GetIpStr(buf, sizeof(buf)) ? buf : "";
}
// The longest plain IPv6 text needs 46 bytes with its NUL, hence the larger buffer than in the
// IPv4 overload.
std::string Text(const CSockAddrIPv6& a) {
    char buf[64];
    return a.GetIpStr(buf, sizeof(buf)) ? buf : "";
}
}  // namespace

TEST(SockAddrIPv4, SetIpTable) {
    struct Case {
        const char* in;
        int rc;
        const char* out;
    } cases[] = {{"::ffff:192.168.1.5", 0, "192.168.1.5"},
                 {"2001:db8::1", -1, "9.9.9.9"},
                 {"", 0, "0.0.0.0"},
                 {nullptr, 0, "0.0.0.0"},
                 {"10.1.2.3", 0, "10.1.2.3"},
                 {"localhost", 0, "127.0.0.1"}};
    for (const Case& c : cases) {
        CSockAddrIPv4 a("9.9.9.9", 80);
        EXPECT_EQ(a.SetIp(c.in), c.rc) << (c.in ? c.in : "null");
        EXPECT_EQ(Text(a), c.out) << (c.in ? c.in : "null");
        EXPECT_EQ(a.GetPort(), 80);  // SetIp never touches the port
    }
    // The "localhost" row needs a name lookup, so the resolver singleton is torn down here and
    // does not carry over into the next test.
    CGetHostByName::Destroy();
}

TEST(IpText, FormatIPv4WritesWhatInetNtopWrites) {
    std::vector<uint32_t> hosts = {0u, 0xFFFFFFFFu, 0x7F000001u, 0x0A000001u, 0x09630A64u, 0xC0A800FFu};
    // The seed must not be zero, because xorshift maps zero to zero and would repeat one address.
    // A fixed seed also gives the same 2000 addresses on every run, so a failure can be
    // reproduced.
    uint32_t x = 2463534242u;  // and a spread of others (xorshift)
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        hosts.push_back(x);
    }
    for (uint32_t h : hosts) {
        in_addr a;
        a.s_addr = htonl(h);
        char want[INET_ADDRSTRLEN], got[INET_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET, &a, want, sizeof want), nullptr);
        // On success the function returns the caller's own buffer, as inet_ntop does, so the
        // pointer itself is compared.
        ASSERT_EQ(FormatIPv4(a, got, sizeof got), got);
        ASSERT_STREQ(got, want);
        // Room for the text and its NUL exactly, and one byte short.
        size_t need = strlen(want) + 1;
        EXPECT_EQ(FormatIPv4(a, got, need), got);
        errno = 0;
        EXPECT_EQ(FormatIPv4(a, got, need - 1), nullptr);
        EXPECT_EQ(errno, ENOSPC);
    }
}

TEST(SockAddrIPv4, ValidityReservedAndCompare) {
    LogCapture log;
    EXPECT_TRUE(CSockAddrIPv4("0.0.0.0", 0).IsValid());
    EXPECT_FALSE(CSockAddrIPv4("255.255.255.255", 0).IsValid());
    EXPECT_TRUE(CSockAddrIPv4("255.255.255.255", 1).IsValid());
    for (unsigned short p : {80, 1024, 1900, 8100, 37800})
        EXPECT_TRUE(CSockAddrIPv4(0u, p).IsReserved()) << p;
    // Several of these ports lie just outside a reserved one: 1024 is reserved and 1025 is not, so
    // moving a bound by one breaks the test.
    for (unsigned short p : {1025, 8089, 8122, 37779, 37881, 5060})
        EXPECT_FALSE(CSockAddrIPv4(0u, p).IsReserved()) << p;
    // Port 80 is reserved for the IPv4 class but not for the other two, even when the storage
    // class holds an IPv4 address.
    EXPECT_FALSE(CSockAddrIPv6("::1", 80).IsReserved());
    EXPECT_FALSE(CSockAddrStorage("10.0.0.1", 80).IsReserved());
    // The numeric constructor takes the address in host order, so 0x0A000001 equals the text
    // 10.0.0.1. Equality covers the port as well, as the next check shows.
    EXPECT_TRUE(CSockAddrIPv4("10.0.0.1", 5060) == CSockAddrIPv4(0x0A000001u, 5060));
    EXPECT_FALSE(CSockAddrIPv4("10.0.0.1", 5060) == CSockAddrIPv4("10.0.0.1", 5061));
    CSockAddrIPv4 copy;
    copy = CSockAddrIPv4("1.2.3.4", 9);
    EXPECT_EQ(copy.GetIp(), 0x01020304u);
    EXPECT_EQ(copy.GetAddrLen(), 16);
    char small[6];
    EXPECT_EQ(copy.GetIpStr(small, sizeof(small)), nullptr);
    EXPECT_EQ(copy.GetAddr(nullptr), nullptr);
    // The third argument is the socket type. The value 3 is refused with -1 and a log line,
    // whereas 0 is accepted in the calls below.
    EXPECT_EQ(copy.SetDomainName("x", 1, 3, 100), -1);
    EXPECT_TRUE(log.Has("SetDomainName failed! Invalid socktype :3"));
    EXPECT_EQ(copy.SetDomainName("::ffff:10.0.0.9", 7, 0, 100), 0);
    EXPECT_EQ(Text(copy), "10.0.0.9");
    EXPECT_EQ(copy.SetDomainName("2001:db8::1", 7, 0, 100), -1);
}

TEST(SockAddrIPv6, ParseValidityAndScope) {
    CSockAddrIPv6 a("2001:db8::1", 5060);
    EXPECT_EQ(Text(a), "2001:db8::1");
    EXPECT_EQ(a.GetPort(), 5060);
    EXPECT_TRUE(a.IsValid());
    EXPECT_FALSE(CSockAddrIPv6("2001:db8::1", 0).IsValid());
    EXPECT_FALSE(CSockAddrIPv6("::", 5060).IsValid());
    EXPECT_TRUE(CSockAddrIPv6("::1", 1) == CSockAddrIPv6("::1", 1, 7));  // scope not compared
    CSockAddrIPv6 b("fe80::1", 5060, 3);
    EXPECT_EQ(b.GetScopeID(), 3u);
    EXPECT_EQ(b.GetAddrLen(), 28);
    // "fe80::1" with its NUL takes only 8 bytes, yet a buffer of 16 is refused. The size is
    // therefore not judged by the length of this particular text, and callers need a buffer meant
    // for any IPv6 address.
    char small[16];
    EXPECT_EQ(b.GetIpStr(small, sizeof(small)), nullptr);
    CSockAddrIPv6 mapped;
    EXPECT_EQ(mapped.SetAddr("localhost", 80), 0);
    // Which form "localhost" takes depends on how the machine resolves it, so both the IPv6
    // loopback and the mapped IPv4 loopback are accepted.
    EXPECT_TRUE(Text(mapped) == "::1" || Text(mapped) == "::ffff:127.0.0.1") << Text(mapped);
    // The family field is what tells this 16-byte IPv4 structure from the 28-byte IPv6 one that
    // the parameter type promises, and the mismatch must give -1.
    sockaddr_in bad{};
    bad.sin_family = AF_INET;
    EXPECT_EQ(mapped.SetAddr(reinterpret_cast<sockaddr_in6*>(&bad)), -1);
    CGetHostByName::Destroy();
}

TEST(SockAddrIPv6, InterfaceNamesMatchExactly) {
    // This has to be a writable array and not a pointer to a literal, because mkstemp replaces the
    // six X characters in place.
    char path[] = "/tmp/if_inet6XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The rows follow the Linux if_inet6 layout: address, interface index, prefix length, scope,
    // flags and name, with the numbers in hex. The eth10 row comes first on purpose, so a lookup
    // of eth1 that compared only a prefix would return fe80::10.
    const char* table =
        "fe800000000000000000000000000010 0b 40 20 80     eth10\n"
        "fe800000000000000000000000000001 0a 40 20 80      eth1\n"
        "20010db8000000000000000000000001 0a 40 00 80      eth1\n";
    ASSERT_EQ(write(fd, table, strlen(table)), static_cast<ssize_t>(strlen(table)));
    close(fd);
    // The path is a static shared by the whole process. It is put back before the temporary file
    // is removed, or later lookups would be pointed at a file that no longer exists.
    const char* saved = CSockAddrIPv6::sm_if_inet6_path;
    CSockAddrIPv6::sm_if_inet6_path = path;
    CSockAddrIPv6 a;
    char out[48] = {};
    // The third argument selects the scope column: 32 is hex 20 and picks the link-local row,
    // while 0 picks the global one further down for the same interface. A return of 1 means found.
    // An unknown name or a scope without a row, such as 16, returns 0.
    EXPECT_EQ(a.getAddressInfo("eth1", out, 32), 1);
    EXPECT_STREQ(out, "fe80::1");
    EXPECT_EQ(a.getAddressInfo("eth10", out, 32), 1);
    EXPECT_STREQ(out, "fe80::10");
    EXPECT_EQ(a.getAddressInfo("eth1", out, 0), 1);
    EXPECT_STREQ(out, "2001:db8::1");
    EXPECT_EQ(a.getAddressInfo("eth2", out, 32), 0);
    EXPECT_EQ(a.getAddressInfo("eth1", out, 16), 0);
    CSockAddrIPv6::sm_if_inet6_path = saved;
    unlink(path);
}

TEST(SockAddrStorage, RealAndInputTypes) {
    // In the type columns 1 stands for IPv4 and 2 for IPv6. The mapped address is the only row
    // where they differ: it was entered as IPv6 but really is IPv4, and its length stays 28
    // because the socket still uses the IPv6 form.
    struct Case {
        const char* text;
        int input;
        int real;
        int len;
    } cases[] = {
        {"::ffff:192.168.1.5", 2, 1, 28},
        {"10.0.0.1", 1, 1, 16},
        {"fe80::1", 2, 2, 28},
        {"2001:db8::5", 2, 2, 28},
    };
    for (const Case& c : cases) {
        CSockAddrStorage s(c.text, 5060);
        EXPECT_EQ(s.GetInputType(), c.input) << c.text;
        EXPECT_EQ(s.GetRealType(), c.real) << c.text;
        EXPECT_EQ(s.GetAddrLen(), c.len) << c.text;
        EXPECT_EQ(s.GetPort(), 5060) << c.text;
        EXPECT_TRUE(s.IsValid());
    }
    CSockAddrStorage mapped("::ffff:192.168.1.5", 5060);
    CSockAddrIPv4 v4;
    CSockAddrIPv6 v6;
    // The overload must match the real type: the mapped address fills an IPv4 object and returns
    // 1, while the IPv6 overload returns 0 for the same object.
    EXPECT_EQ(mapped.GetRealSockAddr(&v4), 1);
    EXPECT_EQ(Text(v4), "192.168.1.5");
    EXPECT_EQ(v4.GetPort(), 5060);
    EXPECT_EQ(mapped.GetRealSockAddr(&v6), 0);
    // A new port reaches the IPv6 form the socket uses, not only the IPv4 one.
    mapped.SetPort(6000);
    sockaddr_in6 sa{};
    ASSERT_NE(mapped.GetAddr(reinterpret_cast<sockaddr*>(&sa)), nullptr);
    EXPECT_EQ(ntohs(sa.sin6_port), 6000);
    EXPECT_EQ(mapped.GetRealSockAddr(&v4), 1);
    EXPECT_EQ(v4.GetPort(), 6000);
    // GetIpStr needs room for the terminator.
    CSockAddrStorage t("10.0.0.1", 1);
    char exact[8], more[9];
    EXPECT_EQ(t.GetIpStr(exact, sizeof(exact)), nullptr);
    EXPECT_STREQ(t.GetIpStr(more, sizeof(more)), "10.0.0.1");
    // From a socket address, and comparison.
    sockaddr_in in{};
    // Only family, port and address are filled in. The port goes in network order, so the
    // comparison below with 5070 also proves that it is converted exactly once.
    in.sin_family = AF_INET;
    in.sin_port = htons(5070);
    inet_pton(AF_INET, "127.0.0.3", &in.sin_addr);
    CSockAddrStorage from;
    EXPECT_EQ(from.SetAddr(reinterpret_cast<sockaddr*>(&in)), 0);
    EXPECT_TRUE(from == CSockAddrStorage("127.0.0.3", 5070));
    // A default-constructed object has input type 0, which is neither IPv4 nor IPv6, and length 0,
    // so it must be given an address before it is used with a socket.
    CSockAddrStorage empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetInputType(), 0);
    EXPECT_EQ(empty.GetAddrLen(), 0);
    LogCapture log;
    EXPECT_EQ(empty.SetDomainName("x", 1, 3, 100, 0), -1);
    EXPECT_TRUE(log.Has("Invalid socktype :3"));
}

TEST(SockAddrStorage, DomainNamePriorityWithoutProbes) {
    // The resolver is scripted: "dual.test" has an IPv4 and an IPv6 answer.
    CGetHostByName::SetResolverForTest([](const char* name, const addrinfo* hints, addrinfo** res) {
        if (strcmp(name, "dual.test") != 0) return EAI_NONAME;
        // Copying the caller's hints keeps the requested family and socket type. AI_NUMERICHOST
        // then makes the real getaddrinfo parse the literal address without sending a query, so
        // the test does not depend on a name server.
        addrinfo h = *hints;
        h.ai_flags = AI_NUMERICHOST;
        addrinfo* v6 = nullptr;
        addrinfo* v4 = nullptr;
        // An unrestricted request gets both answers with IPv6 in front. That order matters: the
        // IPv4 priority row can pass only if the answer is picked by family and not taken from the
        // head of the list.
        if (hints->ai_family != AF_INET) getaddrinfo("2001:db8::7", nullptr, &h, &v6);
        if (hints->ai_family != AF_INET6) getaddrinfo("192.0.2.7", nullptr, &h, &v4);
        if (v6) {
            // One literal can yield several entries, for instance one per socket type when the
            // hints name none, so the IPv4 list is joined after the last entry. Joining it to the
            // first would cut off the rest. A null v4 simply ends the list.
            addrinfo* last = v6;
            while (last->ai_next) last = last->ai_next;
            last->ai_next = v4;
            *res = v6;
        } else {
            *res = v4;
        }
        return *res ? 0 : EAI_NONAME;
    });
    struct Case {
        int priority;
        const char* expect;
    } cases[] = {{NTF_IPV4_PRIORITY, "192.0.2.7"},
                 {NTF_IPV6_PRIORITY, "2001:db8::7"},
                 {NTF_DEFAULT_PRIORITY, "2001:db8::7"}};
    for (const Case& c : cases) {
        CSockAddrStorage s;
        ASSERT_EQ(s.SetDomainName("dual.test", 5060, 0, 1000, c.priority), 0) << c.priority;
        char buf[64];
        EXPECT_STREQ(s.GetIpStr(buf, sizeof(buf)), c.expect) << c.priority;
        EXPECT_EQ(s.GetPort(), 5060);
    }
    CSockAddrStorage s;
    // Priority 9 is refused although the name itself resolves. The next line covers the opposite
    // case, a valid priority with an unknown name.
    EXPECT_EQ(s.SetDomainName("dual.test", 5060, 0, 1000, 9), -1);
    EXPECT_EQ(s.SetDomainName("missing.test", 5060, 0, 1000, 0), -1);
    CSockAddrIPv4 v4;
    EXPECT_EQ(v4.SetDomainName("dual.test", 80, 0, 1000), 0);
    EXPECT_EQ(Text(v4), "192.0.2.7");
    // The script is installed through a static method and would otherwise stay in force for the
    // tests that follow.
    CGetHostByName::SetResolverForTest(nullptr);
    CGetHostByName::Destroy();
}

TEST(GetHostByName, HostsFileNames) {
    CGetHostByName* r = CGetHostByName::Instance();
    ADDR_INFO req{"localhost", AF_INET, 0};
    DnsIpInfo info{};
    ASSERT_TRUE(r->getAddrInfo(req, info, 3000));
    EXPECT_STREQ(info.ip, "127.0.0.1");
    EXPECT_EQ(info.family, AF_INET);
    // An IPv6 structure serves as the buffer because its 28 bytes can hold either family. The size
    // passed with it is what counts: 16 bytes are enough for the IPv4 answer here and too few for
    // the IPv6 one below.
    sockaddr_in6 raw{};
    ASSERT_TRUE(r->getAddrInfo(req, &raw, sizeof(sockaddr_in), 3000));
    EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&raw)->sin_family, AF_INET);
    // A buffer shorter than the answer's socket address.
    ADDR_INFO req6{"ip6-localhost", AF_INET6, 0};
    // Not every system lists this name in its hosts file, so the checks that need it run only when
    // a first lookup succeeds.
    bool haveIp6Name = r->getAddrInfo(req6, info, 3000);
    if (!haveIp6Name) std::printf("note: ip6-localhost is not in /etc/hosts here; its checks are skipped\n");
    if (haveIp6Name) {
        EXPECT_STREQ(info.ip, "::1");
        LogCapture log;
        EXPECT_FALSE(r->getAddrInfo(req6, &raw, sizeof(sockaddr_in), 3000));
        EXPECT_TRUE(log.Has("the buffer too short"));
        // The family restricts the answer: a name with only an IPv6 address fails for AF_INET,
        // while family 0 accepts whatever the name has.
        ADDR_INFO v4only{"ip6-localhost", AF_INET, 0};
        EXPECT_FALSE(r->getAddrInfo(v4only, info, 3000));
        ADDR_INFO any{"ip6-localhost", 0, 0};
        ASSERT_TRUE(r->getAddrInfo(any, info, 3000));
        EXPECT_STREQ(info.ip, "::1");
    }
    DnsIpRecord all{};
    ADDR_INFO every{"localhost", 0, 3};
    ASSERT_TRUE(r->getAddrInfoAll(every, all, 3000));
    // The hosts file may give localhost one address or several, so only the lower limit is fixed.
    EXPECT_GE(all.count, 1);
    LogCapture log;
    ADDR_INFO null{nullptr, 0, 0};
    EXPECT_FALSE(r->getAddrInfo(null, info, 100));
    EXPECT_TRUE(log.Has("getAddrInfo failed, Invalid parameter"));
    // Failed and refused requests must give their slots back too, not only those that succeeded.
    EXPECT_EQ(r->BusySlots(), 0);
    CGetHostByName::Destroy();
}

TEST(GetHostByName, EleventhRequestRefusedAndLateAnswersStayInTheirSlot) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> started{0};
    CGetHostByName::SetResolverForTest([&](const char* name, const addrinfo* hints, addrinfo** res) {
        ++started;
        std::unique_lock<std::mutex> l(m);
        // Each lookup parks here until release is set, which keeps its slot occupied for as long
        // as the test needs. The predicate also covers a lookup that arrives after the
        // notification.
        cv.wait(l, [&] { return release; });
        addrinfo h = *hints;
        h.ai_flags = AI_NUMERICHOST;
        // Each request answers its own number, so a mixed-up answer shows.
        return getaddrinfo(name + 5, nullptr, &h, res);
    });
    CGetHostByName* r = CGetHostByName::Instance();
    std::vector<std::thread> callers;
    std::atomic<int> ok{0}, wrong{0};
    std::vector<std::string> names;
    // The names are complete before the first thread starts, because each request keeps only a
    // c_str pointer into this vector and a later push_back could move the strings.
    for (int i = 0; i < 10; ++i) names.push_back("slow-10.0.0." + std::to_string(i + 1));
    for (int i = 0; i < 10; ++i) {
        callers.emplace_back([&, i] {
            ADDR_INFO req{names[i].c_str(), AF_INET, 0};
            DnsIpInfo info{};
            if (r->getAddrInfo(req, info, 5000)) {
                if (names[i].substr(5) == info.ip)
                    ++ok;
                else
                    ++wrong;
            }
        });
    }
    // The eleventh request proves something only once ten lookups are really running, so the test
    // waits for all ten to enter the script.
    ASSERT_TRUE(WaitUntil([&] { return started.load() == 10; }));
    LogCapture log;
    ADDR_INFO eleventh{"slow-10.0.0.99", AF_INET, 0};
    DnsIpInfo info{};
    EXPECT_FALSE(r->getAddrInfo(eleventh, info, 1000));
    EXPECT_TRUE(log.Has("there is no more resouce to deal the request"));
    // A caller that gives up does not free a slot whose lookup still runs.
    std::thread quitter([&] {
        ADDR_INFO req{"slow-10.0.0.50", AF_INET, 0};
        DnsIpInfo out{};
        EXPECT_FALSE(r->getAddrInfo(req, out, 20));
    });
    quitter.join();
    EXPECT_EQ(r->BusySlots(), 10);
    {
        // The flag changes under the mutex, so a lookup cannot test it, miss the notification and
        // then sleep for good.
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    for (auto& t : callers) t.join();
    EXPECT_EQ(ok.load(), 10);
    EXPECT_EQ(wrong.load(), 0);
    // The script refers to m, cv and release on this stack, so the slots must be empty before the
    // test returns. Having joined the callers is not proof that each lookup has ended.
    ASSERT_TRUE(WaitUntil([&] { return r->BusySlots() == 0; }));
    CGetHostByName::SetResolverForTest(nullptr);
    CGetHostByName::Destroy();
}

TEST(GetHostByName, AsynchronousCallbacksExactlyOnce) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    CGetHostByName::SetResolverForTest([&](const char* name, const addrinfo* hints, addrinfo** res) {
        if (strncmp(name, "late", 4) == 0) {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return release; });
        }
        addrinfo h = *hints;
        h.ai_flags = AI_NUMERICHOST;
        return getaddrinfo("127.0.0.9", nullptr, &h, res);
    });
    CGetHostByName* r = CGetHostByName::Instance();
    std::atomic<int> calls{0}, okCalls{0};
    ADDR_INFO fast{"fast", AF_INET, 0};
    ASSERT_TRUE(r->getAddrInfo(
        fast,
        [&](DnsIpInfo& info, bool ok) {
            ++calls;
            if (ok && strcmp(info.ip, "127.0.0.9") == 0) ++okCalls;
        },
        2000));
    ASSERT_TRUE(WaitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(okCalls.load(), 1);
    // The late lookup is still held when its limit of 30 ms runs out, so the callback must come
    // from the timeout, with ok false. The lookup is released only after that call has been seen.
    std::atomic<int> lateCalls{0}, lateOk{0};
    ADDR_INFO late{"late", AF_INET, 0};
    ASSERT_TRUE(r->getAddrInfoAll(
        late,
        [&](DnsIpRecord&, bool ok) {
            ++lateCalls;
            if (ok) ++lateOk;
        },
        30));
    ASSERT_TRUE(WaitUntil([&] { return lateCalls.load() == 1; }));
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    // The count is read again only after the slot is free, that is, once the late answer has been
    // dealt with. Reading it earlier could miss a second callback.
    ASSERT_TRUE(WaitUntil([&] { return r->BusySlots() == 0; }));
    EXPECT_EQ(lateCalls.load(), 1);
    EXPECT_EQ(lateOk.load(), 0);
    CGetHostByName::SetResolverForTest(nullptr);
    CGetHostByName::Destroy();
}

TEST(GetHostByName, FamilyFilterAndTenAnswerLimit) {
    // Scripted answers: "v6only.test" has one IPv6 address; "many.test" has 12 IPv4 ones.
    CGetHostByName::SetResolverForTest([](const char* name, const addrinfo* hints, addrinfo** res) {
        addrinfo h = *hints;
        h.ai_flags = AI_NUMERICHOST;
        if (strcmp(name, "v6only.test") == 0) {
            // Mimics a name without an IPv4 record: an AF_INET request fails, and any other family
            // gets the IPv6 address.
            if (hints->ai_family == AF_INET) return EAI_NONAME;
            return getaddrinfo("2001:db8::9", nullptr, &h, res);
        }
        if (strcmp(name, "many.test") == 0) {
            addrinfo* head = nullptr;
            addrinfo* tail = nullptr;
            // Twelve answers are chained in rising order, two more than the record keeps. The tail
            // moves to the last entry of each partial list, so several entries for one address are
            // not lost.
            for (int i = 1; i <= 12; ++i) {
                addrinfo* one = nullptr;
                std::string ip = "192.0.2." + std::to_string(i);
                if (getaddrinfo(ip.c_str(), nullptr, &h, &one) != 0) continue;
                if (tail)
                    tail->ai_next = one;
                else
                    head = one;
                tail = one;
                while (tail->ai_next) tail = tail->ai_next;
            }
            *res = head;
            return head ? 0 : EAI_NONAME;
        }
        return EAI_NONAME;
    });
    CGetHostByName* r = CGetHostByName::Instance();
    DnsIpInfo info{};
    ADDR_INFO v4{"v6only.test", AF_INET, 0};
    EXPECT_FALSE(r->getAddrInfo(v4, info, 1000));
    ADDR_INFO any{"v6only.test", 0, 0};
    ASSERT_TRUE(r->getAddrInfo(any, info, 1000));
    EXPECT_STREQ(info.ip, "2001:db8::9");
    EXPECT_EQ(info.family, AF_INET6);
    LogCapture log;
    DnsIpRecord all{};
    ADDR_INFO many{"many.test", AF_INET, 0};
    ASSERT_TRUE(r->getAddrInfoAll(many, all, 1000));
    EXPECT_EQ(all.count, 10);
    EXPECT_STREQ(all.info[0].ip, "192.0.2.1");
    EXPECT_STREQ(all.info[9].ip, "192.0.2.10");
    EXPECT_TRUE(log.Has("The buffer too short to save the address information!"));
    ADDR_INFO missing{"missing.test", 0, 0};
    EXPECT_FALSE(r->getAddrInfo(missing, info, 1000));
    EXPECT_TRUE(log.Has("convert : getaddrinfo failed"));
    CGetHostByName::SetResolverForTest(nullptr);
    CGetHostByName::Destroy();
}
