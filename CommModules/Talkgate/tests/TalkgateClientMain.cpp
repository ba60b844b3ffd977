// talkgate-client: the intercom client facade as a command-line program. It
// registers with one SIP server, then places one call or answers incoming
// ones, and prints every facade event as one line on stdout, so that the
// interop tests and a person at a terminal can watch the client side work.
//
//   talkgate-client --server IP --port N --user NUM --password PW
//                   [--local-ip IP] [--call NUM | --answer | --reject busy|timeout]
//                   [--hangup-ms N] [--duration-ms N] [--wait-unit-ms N]
//   talkgate-client --help    (the options, one a line, on stdout)
//
// Lines: "start R", "registered", "<event code> key=value...", "call R",
// "accept R", "reject R", "hangup local|remote", "audio received=BYTES",
// "stop". The program ends after its call in --call mode, on SIGINT or
// SIGTERM, or when --duration-ms has passed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ComponentAdapt/ISipStack.h"
#include "Core/NetThread.h"
#include "HarnessSupport.h"
#include "Rivulet/Testing.h"
#include "Session/SipClientStackImpl.h"
#include "SipTalkCore.h"
#include "Utils/TextUtils.h"

using namespace Quelt;

namespace {

using Clock = std::chrono::steady_clock;

using TalkgateHarness::g_stop;
using TalkgateHarness::ParseInt;

// Parse fills this once and nothing changes it afterwards. Client keeps only a reference, so the
// object in main has to outlive it.
struct Options {
    std::string server;
    int port = 0;
    std::string user;
    std::string password;
    std::string localIp;
    std::string callee;
    bool answer = false;
    int rejectReason = 0;  // 0: none
    int hangupMs = 0;      // 0: the far end hangs up
    int durationMs = 60000;
    int waitUnitMs = 0;  // 0: real seconds
};

void Usage(std::FILE* out) {
    TalkgateHarness::PrintHelp(
        out, "talkgate-client --server IP --port N --user NUM --password PW [option]...",
        {
            {"--server IP", "address of the SIP server (required)"},
            {"--port N", "port of the SIP server (required)"},
            {"--user NUM", "number to register as (required)"},
            {"--password PW", "digest password of that number"},
            {"--local-ip IP", "local address to use (default: the stack's choice)"},
            {"--call NUM", "place one call to NUM, then stop"},
            {"--answer", "answer incoming calls"},
            {"--reject busy|timeout", "refuse incoming calls with that reason"},
            {"--hangup-ms N", "hang up N ms after the call is up (default: the far end hangs up)"},
            {"--duration-ms N", "stop after N ms (default 60000)"},
            {"--wait-unit-ms N", "length of one second of the facade's waits, in ms (default: real seconds)"},
            {"--help", "print this help and exit"},
        });
}

// Returns false when main should print the usage text and exit with 1. Each option but --answer
// takes the next argument as its value, whatever it looks like, so a forgotten value swallows the
// name of the option that follows. When an option is repeated, the last value wins.
bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        // A last argument that still needs a value is refused here, before ++i below would reach
        // the null pointer that ends argv. This path prints no "bad option" line, only the usage
        // follows.
        if (i + 1 >= argc && key != "--answer") return false;
        bool ok = true;
        if (key == "--answer") {
            o.answer = true;
            continue;
        }
        const char* value = argv[++i];
        if (key == "--server") {
            o.server = value;
        } else if (key == "--port") {
            ok = ParseInt(value, o.port, 1, 65535);
        } else if (key == "--user") {
            o.user = value;
        } else if (key == "--password") {
            o.password = value;
        } else if (key == "--local-ip") {
            o.localIp = value;
        } else if (key == "--call") {
            o.callee = value;
        } else if (key == "--reject") {
            const std::string r = value;
            // -1 marks an unknown word, which the check below turns into a bad option. The enum
            // value itself is stored, and Answer casts it back.
            o.rejectReason = r == "busy" ? RejectReason_Busy : r == "timeout" ? RejectReason_Timeout : -1;
            ok = o.rejectReason > 0;
        } else if (key == "--hangup-ms") {
            ok = ParseInt(value, o.hangupMs);
        } else if (key == "--duration-ms") {
            ok = ParseInt(value, o.durationMs);
        } else if (key == "--wait-unit-ms") {
            ok = ParseInt(value, o.waitUnitMs);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "talkgate-client: bad option %s\n", key.c_str());
            return false;
        }
    }
    // At most one mode may be chosen: "--call 8002 --answer" counts 2 and is refused. Choosing
    // none is accepted, and the program then registers and prints events without placing or
    // answering a call.
    const int modes = (o.callee.empty() ? 0 : 1) + (o.answer ? 1 : 0) + (o.rejectReason > 0 ? 1 : 0);
    return !o.server.empty() && o.port > 0 && !o.user.empty() && modes <= 1;
}

// The main loop and the event callback print from different threads. The lock keeps a line and its
// newline together.
std::mutex g_outMutex;
void Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_outMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // A pipe makes stdout fully buffered. Without the flush, a test waiting for a line would not
    // see it until the buffer filled or the program ended.
    std::fflush(stdout);
}

// The events the main loop acts on, copied out of the callback (whose
// payload is valid only while it runs).
struct Event {
    int code = 0;
    int online = 0;
    std::string peer;
};

// Hands events from the callback's thread to the main loop in order of arrival, so that calls into
// the core as a reaction to an event are made by the main loop and not inside the callback.
class EventQueue {
public:
    void Push(Event e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(e));
        m_cond.notify_all();
    }
    // Waits up to ms for an event. On a timeout it returns false and leaves e as it was.
    bool Pop(Event& e, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers an event pushed before the wait began, whose notification nobody
        // heard, as well as spurious wake-ups.
        if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_events.empty(); })) {
            return false;
        }
        e = std::move(m_events.front());
        m_events.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Event> m_events;
};

// The parameter binds only to arrays of exactly 64 chars, so a payload field of another size fails
// to compile here.
std::string Text(const char (&field)[64]) { return TextOf(field); }

// Runs on the client manager's queue thread: print at once, act later.
void OnEvent(const VtCallNotifyParam& p, void* user) {
    auto* queue = static_cast<EventQueue*>(user);
    Event e;
    e.code = p.nCode;
    std::string line = std::to_string(p.nCode);
    // Without a payload the switch gets 0, so no case casts the null pointer. The bare code is
    // still printed and the event still queued, with online 0 and an empty peer.
    switch (p.pData == nullptr ? 0 : p.nCode) {
        case QUELT_VTCALL_EVENT_REGISTER:
            e.online = static_cast<const QUELT_VTCALL_REGISTER_NOTIFY*>(p.pData)->nOnline;
            line += " online=" + std::to_string(e.online);
            break;
        case QUELT_VTCALL_EVENT_INVITE: {
            const auto* n = static_cast<const QUELT_VTCALL_INVITE_NOTIFY*>(p.pData);
            // The peer number travels with the event because the main loop passes it to AcceptTalk
            // or RejectTalk.
            e.peer = Text(n->szPeerUser);
            line += " peer=" + e.peer + " media=" + Text(n->szMediaIp) + ":" + std::to_string(n->nAudioPort) +
                    " audio_type=" + std::to_string(n->nAudioType) +
                    " call_type=" + std::to_string(n->nCallType);
            break;
        }
        case QUELT_VTCALL_EVENT_GROUP_INVITE: {
            const auto* n = static_cast<const QUELT_VTCALL_GROUP_INVITE_NOTIFY*>(p.pData);
            line += " num=" + Text(n->szCallNum) + " media=" + Text(n->szMediaIp) + ":" +
                    std::to_string(n->nRtpPort) + " call_type=" + std::to_string(n->nCallType);
            break;
        }
        case QUELT_VTCALL_EVENT_BYE: {
            const auto* n = static_cast<const QUELT_VTCALL_BYE_NOTIFY*>(p.pData);
            line += " from=" + Text(n->szByeFrom) + " to=" + Text(n->szByeTo);
            break;
        }
        case QUELT_VTCALL_EVENT_RING:
            line += " local=" + Text(static_cast<const QUELT_VTCALL_RING_NOTIFY*>(p.pData)->szLocalUser);
            break;
        case QUELT_VTCALL_EVENT_CANCEL:
            e.peer = Text(static_cast<const QUELT_VTCALL_CANCEL_NOTIFY*>(p.pData)->szPeerUser);
            line += " peer=" + e.peer;
            break;
        case QUELT_VTCALL_EVENT_BUSY:
            line += " callee=" + Text(static_cast<const QUELT_VTCALL_BUSY_NOTIFY*>(p.pData)->szCallee);
            break;
        default:
            break;
    }
    // Printing comes before queueing, so the event's line precedes whatever the main loop prints
    // in answer to it, such as "accept 0".
    Print(line);
    queue->Push(std::move(e));
}

// Bytes received since the program started; it is not reset between calls. It is atomic because
// the media callback may add to it while the main loop reads it.
std::atomic<long> g_receivedAudio{0};
void OnMedia(void*, MediaDataType, char*, int32_t len, void*) {
    if (len > 0) g_receivedAudio += len;
}

// Drives one registration and its calls from the thread that calls Run. The callbacks touch only
// the event queue and the audio counter, so the members below need no lock.
class Client {
public:
    Client(const Options& o, SipTalkCore& core, EventQueue& events)
        : m_o(o), m_core(core), m_events(events) {}

    // Returns the program's exit code: 0 after a normal end, 2 when the core did not start, 3 when
    // Register gave no handle. The early returns leave stopping the core to main, which does it in
    // every case.
    int Run() {
        m_core.SetUserName(m_o.user);
        m_core.SetPassword(m_o.password);
        m_core.SetLocalIp(m_o.localIp);
        // Set before Start, so that no early event is missed. The queue's address comes back to
        // OnEvent as its user pointer.
        m_core.setVICallCallBack(&OnEvent, &m_events);
        const int started = m_core.Start();
        Print("start " + std::to_string(started));
        if (started != 0) return 2;
        m_handle = m_core.Register(m_o.server, m_o.port);
        if (m_handle == nullptr) {
            Print("register failed");
            return 3;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_o.durationMs);
        while (!g_stop && !m_done && Clock::now() < deadline) {
            Event e;
            // A signal does not wake Pop, so the timeout bounds how long g_stop goes unnoticed
            // when idle, about 50 ms. During a call it drops to 20 ms, the spacing of the audio
            // blocks.
            if (m_events.Pop(e, m_talking ? 20 : 50)) Handle(e);
            if (m_talking) Talk();
        }
        // Reached with a call still up when a signal or the deadline ended the loop.
        if (m_talking) HangUp("local");
        return 0;
    }

private:
    void Handle(const Event& e) {
        switch (e.code) {
            case QUELT_VTCALL_EVENT_REGISTER:
                // Only the first successful registration counts. m_registered stays set, so a
                // later online event does not place the call again.
                if (e.online == 1 && !m_registered) {
                    m_registered = true;
                    Print("registered");
                    if (!m_o.callee.empty()) Call();
                }
                break;
            case QUELT_VTCALL_EVENT_INVITE:
                Answer(e.peer);
                break;
            case QUELT_VTCALL_EVENT_BYE:
                // A BYE that arrives when no call is up, for example after a local hangup, must
                // not print a second "hangup" line.
                if (m_talking) HangUp("remote");
                break;
            default:
                break;
        }
    }

    void Call() {
        const int ret = m_core.StartTalk(m_handle, m_o.callee, &OnMedia, nullptr, m_o.localIp);
        Print("call " + std::to_string(ret));
        if (ret == 0) {
            StartTalking();
        } else {
            // A call that could not be placed ends the loop. Run still returns 0, so the result
            // shows in the "call R" line and not in the exit code.
            m_done = true;
        }
    }

    void Answer(const std::string& peer) {
        if (m_o.answer && !m_talking) {
            const int ret = m_core.AcceptTalk(m_handle, &OnMedia, nullptr, peer);
            Print("accept " + std::to_string(ret));
            if (ret == 0) StartTalking();
        } else if (m_o.rejectReason > 0) {
            const int ret = m_core.RejectTalk(m_handle, static_cast<RejectReason>(m_o.rejectReason), peer);
            Print("reject " + std::to_string(ret));
        }
    }

    // The first block is due at once, and the main loop calls Talk in the same pass that started
    // the call.
    void StartTalking() {
        m_talking = true;
        m_talkStart = Clock::now();
        m_nextBlock = m_talkStart;
    }

    // One 20 ms block of PCMU silence behind the 8-byte block header.
    void Talk() {
        const auto now = Clock::now();
        // The hangup is checked before the pacing below, so it does not wait for the next block to
        // fall due.
        if (m_o.hangupMs > 0 && now - m_talkStart >= std::chrono::milliseconds(m_o.hangupMs)) {
            HangUp("local");
            return;
        }
        if (now < m_nextBlock) return;
        // 160 bytes make 20 ms, as PCMU carries 8000 one-byte samples a second.
        char block[8 + 160];
        std::memset(block, 0, 8);
        std::memset(block + 8, 0xFF, 160);
        m_core.SendTalk(m_handle, block, sizeof(block));
        // Counted from the planned time and not from now, so one late block does not shift the due
        // times of those after it.
        m_nextBlock += std::chrono::milliseconds(20);
    }

    // Ends the call for either side. The side only changes the printed word; StopTalk is called
    // after a remote BYE too.
    void HangUp(const char* side) {
        m_core.StopTalk(m_handle, m_o.callee);
        m_talking = false;
        Print(std::string("hangup ") + side);
        Print("audio received=" + std::to_string(g_receivedAudio.load()));
        // With --call the program is finished after its call. In answer mode m_done stays false
        // and the loop waits for the next invite.
        if (!m_o.callee.empty()) m_done = true;
    }

    const Options& m_o;
    SipTalkCore& m_core;
    EventQueue& m_events;
    // Given by Register and passed to each talk call; null until then.
    const void* m_handle = nullptr;
    bool m_registered = false;
    bool m_talking = false;
    bool m_done = false;
    Clock::time_point m_talkStart;
    Clock::time_point m_nextBlock;
};

}  // namespace

int main(int argc, char** argv) {
    // Checked before Parse, which would refuse --help for lack of the required options.
    if (TalkgateHarness::WantsHelp(argc, argv)) {
        Usage(stdout);
        return 0;
    }
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage(stderr);
        return 1;
    }
    TalkgateHarness::InstallStopSignals();
    // Set before the core exists, so that its waits use the shortened second from the start.
    if (o.waitUnitMs > 0) Rivulet::Testing::SetWaitUnitMs(o.waitUnitMs);

    // The pool comes first and goes last: the stack and the core are set up after it and are gone
    // before DestroyThreadPool.
    if (CreateThreadPool(0x80000000u | 4, 0) != 0) {
        Print("start -1");
        return 2;
    }
    initSipStackComponentLibrary();
    InstallComponentSipClientStack();
    int code = 0;
    {
        // Declared before the core and so destroyed after it, because the core holds the queue's
        // address for its callback. The enclosing block ends all three objects before the factory
        // is cleared and the pool destroyed.
        EventQueue events;
        SipTalkCore core;
        Client client(o, core, events);
        code = client.Run();
        core.Stop();
    }
    SetSipClientStackFactory(nullptr);
    DestroyThreadPool();
    Print("stop");
    return code;
}
