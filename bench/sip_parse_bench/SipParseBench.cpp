// Parse and print throughput of the SIP message model and its heap
// allocations per message, for a 1 KB INVITE with SDP, a 200 OK with four
// Vias and a REGISTER with Authorization. libosip2 parses (and prints) the
// same bytes in the same run as the reference (left out when the build found
// no libosip2). A smoke run (bench/common/BenchSmoke.h) times one batch of
// each.
#include <Infra/Log.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "BenchSmoke.h"
#include "Message/SipMessage.h"

#ifdef SIP_BENCH_HAVE_OSIP
#include <osipparser2/osip_parser.h>
#endif

// Every heap allocation of the process is counted (both parsers allocate with malloc).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
// Only ever grows, so readers take the difference of two readings. It is a plain integer without
// synchronisation: the figures are exact as long as one thread at a time allocates.
static unsigned long long g_allocs;
// Defined in the program itself, this takes the place of glibc's malloc for the libraries too, so
// operator new and the parsers are counted alike. It has to forward to the __libc_ entry point,
// since a call to malloc here would recurse.
extern "C" void* malloc(size_t n) {
    ++g_allocs;
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
    ++g_allocs;
    return __libc_calloc(a, b);
}
// Counts as one allocation whether the block grows in place or moves.
extern "C" void* realloc(void* p, size_t n) {
    ++g_allocs;
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

// The samples are written with bare \n while SIP and SDP lines end in \r\n. Text that already
// holds \r\n would come out as \r\r\n, so pass each text through once only.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string withBody(const std::string& head, const std::string& body) {
    // Converted before it is measured, because Content-Length counts the bytes sent: the 15 lines
    // of the SDP sample make the body 15 bytes longer than its literal. An empty body gives
    // "Content-Length: 0" and the blank line.
    std::string b = crlf(body);
    // The head must end in \n, otherwise Content-Length would run on from its last header.
    return crlf(head) + "Content-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b;
}

struct Sample {
    const char* name;
    std::string bytes;
};

std::vector<Sample> samples() {
    const std::string sdp =
        "v=0\no=door 2890844526 2890844526 IN IP4 192.0.2.20\ns=-\nc=IN IP4 192.0.2.20\nt=0 0\n"
        "m=audio 49170 RTP/AVP 0 8 101\na=rtpmap:0 PCMU/8000\na=rtpmap:8 PCMA/8000\n"
        "a=rtpmap:101 telephone-event/8000\na=fmtp:101 0-15\na=sendrecv\nm=video 51372 RTP/AVP 96\n"
        "a=rtpmap:96 H264/90000\na=fmtp:96 profile-level-id=42e01f;packetization-mode=1\na=recvonly\n";
    return {
        {"invite", withBody("INVITE sip:8001@192.0.2.10:5060 SIP/2.0\n"
                            "Via: SIP/2.0/UDP 192.0.2.20:5060;rport;branch=z9hG4bK776asdhds\n"
                            "Max-Forwards: 70\n"
                            "To: \"Indoor 8001\" <sip:8001@192.0.2.10>\n"
                            "From: \"Door 1\" <sip:9901@192.0.2.20>;tag=1928301774\n"
                            "Call-ID: a84b4c76e66710@192.0.2.20\n"
                            "CSeq: 314159 INVITE\n"
                            "Contact: <sip:9901@192.0.2.20:5060>\n"
                            "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, MESSAGE\n"
                            "Supported: replaces, timer\n"
                            "User-Agent: DoorStation/2.1 (build 77)\n"
                            "Content-Type: application/sdp\n",
                            sdp)},
        {"ok_4via",
         withBody("SIP/2.0 200 OK\n"
                  "Via: SIP/2.0/UDP proxy3.example.com;branch=z9hG4bK4b43c2ff8.1;received=192.0.2.3\n"
                  "Via: SIP/2.0/UDP proxy2.example.com:5070;branch=z9hG4bK721e418c4.1;received=192.0.2.2\n"
                  "Via: SIP/2.0/UDP proxy1.example.com;branch=z9hG4bK2d4790.1;received=192.0.2.1\n"
                  "Via: SIP/2.0/UDP pc33.example.com;rport=5060;branch=z9hG4bK776asdhds;received=192.0.2.4\n"
                  "To: Bob <sip:bob@example.com>;tag=a6c85cf\n"
                  "From: Alice <sip:alice@example.com>;tag=1928301774\n"
                  "Call-ID: a84b4c76e66710@pc33.example.com\n"
                  "CSeq: 314159 INVITE\n"
                  "Contact: <sip:bob@192.0.2.4>\n",
                  "")},
        {"register_auth", withBody("REGISTER sip:192.0.2.10 SIP/2.0\n"
                                   "Via: SIP/2.0/UDP 192.0.2.30:5070;rport;branch=z9hG4bKnashds7\n"
                                   "Max-Forwards: 70\n"
                                   "To: <sip:8002@192.0.2.10>\n"
                                   "From: <sip:8002@192.0.2.10>;tag=a73kszlfl\n"
                                   "Call-ID: 1j9FpLxk3uxtm8tn@192.0.2.30\n"
                                   "CSeq: 2 REGISTER\n"
                                   "Contact: <sip:8002@192.0.2.30:5070>;expires=3600\n"
                                   "Authorization: Digest username=\"8002\", realm=\"VDP\", "
                                   "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"sip:192.0.2.10\", "
                                   "response=\"6629fae49393a05397450978507c4ef1\", algorithm=MD5\n"
                                   "Expires: 3600\n",
                                   "")},
    };
}

using Clock = std::chrono::steady_clock;
// With 0 the do-while loops below stop after their first pass, which still times one full batch.
const double kSecondsPerFigure = bench::Sized(1.0, 0.0);
// Calls between two clock readings, enough to make the cost of reading the clock small beside the
// work.
constexpr int kBatch = 200;

struct Figure {
    double perSecond;
    double allocsPerMessage;
};

// Times batches of fn: the rate of the fastest batch (the machine's other
// load only ever slows a batch down) and the heap allocations per call over
// all batches.
struct Batches {
    // Longer than any real batch, so the first one always replaces it.
    double best = 1e30;
    unsigned long long runs = 0;
    unsigned long long allocs = 0;

    template <class Fn>
    void run(Fn& fn) {
        // Only the difference over this batch is added, which keeps out the warm-up and the other
        // candidate's batches.
        const unsigned long long before = g_allocs;
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) fn();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        allocs += g_allocs - before;
        runs += kBatch;
        if (seconds < best) best = seconds;
    }
    // Needs at least one run() before it, or the division is 0/0. Example: a fastest batch of
    // 0.002 s gives 200 / 0.002 = 100000 per second, and 2400 allocations over 400 runs give 6.0
    // per message.
    Figure figure() const { return {kBatch / best, static_cast<double>(allocs) / runs}; }
};

template <class Fn>
void warmUp(Fn& fn) {
    // Neither timed nor counted: first-use costs such as cold caches and one-time allocations fall
    // here rather than in a batch.
    for (int i = 0; i < 200; ++i) fn();
}

// Runs fn in batches for about kSecondsPerFigure seconds.
template <class Fn>
Figure measure(Fn fn) {
    warmUp(fn);
    Batches b;
    const auto start = Clock::now();
    do {
        b.run(fn);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < kSecondsPerFigure);
    return b.figure();
}

// Runs two candidates in alternating batches for twice as long, so that
// both meet the same load of the machine.
template <class FnA, class FnB>
std::pair<Figure, Figure> measurePair(FnA a, FnB b) {
    // Both are warmed before the first timed batch, so neither starts colder than the other.
    warmUp(a);
    warmUp(b);
    Batches ba, bb;
    const auto start = Clock::now();
    // Each pass runs one batch of both, so they end with equal run counts; the slower one takes
    // the larger share of the time.
    do {
        ba.run(a);
        bb.run(b);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < 2 * kSecondsPerFigure);
    return {ba.figure(), bb.figure()};
}

// The caller owns the returned message and gives it back with sip_msgDecRef. A sample that does
// not parse ends the program, since a rate of failed parses would mean nothing.
SipMsg* parseOurs(const std::string& bytes) {
    SipMsg* msg = sip_msgCreate();
    // The call wants these three outputs; their values are not used here.
    int32_t s, e, m;
    if (sip_msgParse(bytes.data(), static_cast<int32_t>(bytes.size()), 0, msg, &s, &e, &m) != 0) {
        fprintf(stderr, "parse failed\n");
        exit(1);
    }
    return msg;
}

void report(const std::string& name, const Figure& f, const char* unitName) {
    printf("%s: %.0f %s\n", name.c_str(), f.perSecond, unitName);
    printf("%s_allocs: %.1f allocs/msg\n", name.c_str(), f.allocsPerMessage);
}

}  // namespace

int main() {
    Tarsk::Infra::setPrintLogLevel(1);
    if (sip_msgInit() != 0) return 1;
#ifdef SIP_BENCH_HAVE_OSIP
    parser_init();
#endif
    for (const Sample& s : samples()) {
        const std::string base = std::string("sip_parse_") + s.name;
        // One call covers creating, parsing and releasing a message, the same cycle that osipParse
        // goes through.
        auto parseOnce = [&] { sip_msgDecRef(parseOurs(s.bytes)); };
        // Parsed once outside the timing and reused by every print, so it must stay alive until
        // the last print measurement is over.
        SipMsg* parsed = parseOurs(s.bytes);
        // Allocated once here, so the buffer does not show up in the allocations per print.
        std::vector<char> out(8192);
        auto printOnce = [&] { sip_msgPrint(parsed, out.data(), static_cast<int32_t>(out.size())); };
#ifdef SIP_BENCH_HAVE_OSIP
        auto osipParse = [&] {
            osip_message_t* m = nullptr;
            osip_message_init(&m);
            if (osip_message_parse(m, s.bytes.data(), s.bytes.size()) != 0) {
                fprintf(stderr, "osip parse failed\n");
                exit(1);
            }
            osip_message_free(m);
        };
        auto parse = measurePair(parseOnce, osipParse);
        report(base, parse.first, "msg/s");
        report(std::string("osip_parse_") + s.name, parse.second, "msg/s");
        // Above 1 means this parser is faster: 250000 against 100000 msg/s prints 2.50 x.
        printf("%s_vs_osip: %.2f x\n", base.c_str(), parse.first.perSecond / parse.second.perSecond);

        osip_message_t* m = nullptr;
        osip_message_init(&m);
        osip_message_parse(m, s.bytes.data(), s.bytes.size());
        auto osipPrint = [&] {
            char* text = nullptr;
            size_t len = 0;
            // libosip2 keeps the text of a message it has printed; without this, later calls would
            // time a copy of that text instead of a print.
            osip_message_force_update(m);
            osip_message_to_str(m, &text, &len);
            // osip_message_to_str allocates the text and leaves it to the caller, so that
            // allocation is part of the reference's print figure.
            osip_free(text);
        };
        auto print = measurePair(printOnce, osipPrint);
        // Only after measurePair, because osipPrint refers to m.
        osip_message_free(m);
        report(std::string("sip_print_") + s.name, print.first, "msg/s");
        report(std::string("osip_print_") + s.name, print.second, "msg/s");
        printf("sip_print_%s_vs_osip: %.2f x\n", s.name, print.first.perSecond / print.second.perSecond);
#else
        // Without a reference there is nothing to alternate with, so each is measured alone, under
        // the same figure names as in the other branch.
        report(base, measure(parseOnce), "msg/s");
        report(std::string("sip_print_") + s.name, measure(printOnce), "msg/s");
#endif
        sip_msgDecRef(parsed);
    }
    return 0;
}
