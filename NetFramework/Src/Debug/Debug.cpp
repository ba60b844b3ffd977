/*
 * Implements the text commands of the debug console: a line is split into words, the words are
 * matched by prefix, and the chosen handler prints through the log or changes settings in
 * CDebugControl. ParseRemoteConsoleCmd takes a whole line, looks up its first word in
 * ntfwConsoleCmdLists and passes on the rest, while OnConsoleCommand takes the arguments of ntf
 * alone. InitConsoleDebug registers the same table with the console component, so both routes end
 * in the same handlers. Bad input is answered with a message, and the command functions return 0
 * either way.
 */
#include "Debug/Debug.h"

#include <sys/socket.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/NetLog.h"
#include "Core/NetThread.h"
#include "Debug/DebugControl.h"
#include "Debug/SysWatch.h"
#include "Infra/Component.h"
#include "Infra/Console.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Debug/Debug";

// The level is read anew for each message, so after "ntf -log 2" the console output itself is
// logged at level 2.
#define CON_LOG(...) NF_LOG(CDebugControl::sm_debug_level.load(), kSrc, __VA_ARGS__)

namespace {

const char* kDash79 = "-------------------------------------------------------------------------------\n";
const char* kDash92 =
    "--------------------------------------------------------------------------------------------\n";

void Framed(const std::string& text) { FramedTips(text); }

}  // namespace

void FramedTips(const std::string& text) {
    CON_LOG("%s", kDash79);
    CON_LOG("-                             NetFrameWork tips                               -\n");
    CON_LOG("%s", kDash79);
    // The text can contain words typed by the user, so it is passed as an argument and never as
    // the format; a percent sign in it is printed as it is.
    CON_LOG("%s", text.c_str());
    CON_LOG("%s", kDash79);
}

namespace {

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Cuts the result at 511 characters. Returning a std::string copies the text out of the local
// buffer before that buffer goes away.
std::string Fmt(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

// True when word starts with the whole keyword, so extra characters are accepted but abbreviations
// are not: "-socket" matches "-sock", "-so" does not. Where one keyword begins with another, the
// longer one would have to be tested first.
bool Prefix(const char* word, const char* keyword) { return strncmp(word, keyword, strlen(keyword)) == 0; }

// Joins argv[from] onwards with single spaces, for display only; the text is cut at 127
// characters.
std::string JoinWords(int argc, char** argv, int from) {
    char text[128] = {};
    size_t used = 0;
    for (int i = from; i < argc && used < sizeof(text) - 1; ++i) {
        int n = snprintf(text + used, sizeof(text) - used, "%s%s", i > from ? " " : "", argv[i]);
        if (n < 0) break;
        // snprintf returns the length it wanted to write, so used can pass the end of the buffer.
        // With 120 characters used, a space and a 10-letter word make it 131, and the loop
        // condition then stops before sizeof(text) - used could wrap around.
        used += static_cast<size_t>(n);
    }
    return text;
}

const char* kUsage[16] = {
    "- ntf  -v                           Display version iformation.                            -\n",
    "- ntf  -h                           Display help iformation.                               -\n",
    "- ntf  -log                         Display the current log level.                         -\n",
    "- ntf  -log   1|2|3|4|5|6           Set the log level to Fatal|Error|Warn|Info|Trace|Debug -\n",
    "- ntf  -sock  on/off                Turn on/off socket event flow dump.                    -\n",
    "- ntf  -sock  more/mid/less         Dump socket event flow more/mid/less[default].         -\n",
    "- ntf  -sock  -fd  <all>|<fd-list>  Dump socket event flow (all) or (fd in fd-list).       -\n",
    "- ntf  -sock  dump                  Display socket event flow filer condition.             -\n",
    "- ntf  -dump  -fd  [all]            Dump SEvent all (all fd Sevent).                       -\n",
    "- ntf  -dump  -fd  <fd-list>        Dump SEvent that fd in fd-list                         -\n",
    "- ntf  -dump  -obj [all]            Dump SEvent all, (obj-id, obj-type) only.              -\n",
    "- ntf  -dump  -obj <obj-id>         Dump SEvent that id = obj-id                           -\n",
    "- ntf  -thd   [all]                 Dump NetFramework thread info all                      -\n",
    "- ntf  -thd   <thread-id>           Dump NetFramework thread(thread-id)                    -\n",
    "- ntf  -man   mask [all]|<value>    Display the meaning of mask [all] or <value>           -\n",
    "- ntf  -man   revents [all]|<value> Display the meaning of revents [all] or <value>        -\n",
};

// Handles "ntf -sock ...", with argv[0] being "-sock" itself. Turning the dump on, choosing its
// level and choosing the descriptors are separate settings, so they can be given in separate
// commands.
int SockCmd(int argc, char** argv) {
    if (argc < 2) {
        Framed(
            "command error: ntf -sock <on|off|more|less|dump|-fd <value>>, reinput it! (ntf -h for help)\n");
        return 0;
    }
    const char* w = argv[1];
    if (Prefix(w, "on")) {
        CDebugControl::sm_sock_on = true;
        Framed(
            "Turn on socket event flow dump, please run 'ntf -sock -fd <all>|<fd-list>' to set sock event "
            "dump\n");
    } else if (Prefix(w, "off")) {
        CDebugControl::ResetSockDumpRule();
        Framed("Turn off socket event flow dump, reset dump rule to default\n");
    } else if (Prefix(w, "dump")) {
        CDebugControl::ShowSockDumpRule();
    } else if (Prefix(w, "more")) {
        CDebugControl::sm_sock_level = 2;
        Framed(Fmt("Display socket event flow level %d[more]\n", 2));
    } else if (Prefix(w, "mid")) {
        CDebugControl::sm_sock_level = 1;
        Framed(Fmt("Display socket event flow level %d[middle]\n", 1));
    } else if (Prefix(w, "less")) {
        CDebugControl::sm_sock_level = 0;
        Framed(Fmt("Display socket event flow level %d[less]\n", 0));
    } else if (Prefix(w, "-fd")) {
        if (argc < 3) {
            Framed("command error: ntf -dump -fd <all|fd-list>, reinput it! (ntf -h for help)\n");
        } else if (Prefix(argv[2], "all")) {
            CDebugControl::sm_sock_dump_all = true;
            Framed("Display socket event flow. [ALL]\n");
        } else {
            // The set and the flag change under one lock, so a reader that takes sm_map_mutex
            // never meets a half-filled list. The new list replaces the old one: after "-fd 5 7"
            // and then "-fd 9", only 9 is left.
            CDebugControl::sm_map_mutex.enter();
            CDebugControl::sm_sock_set.clear();
            for (int i = 2; i < argc; ++i) CDebugControl::sm_sock_set.insert(atoi(argv[i]));
            CDebugControl::sm_sock_dump_all = false;
            CDebugControl::sm_map_mutex.leave();
            Framed(Fmt("Display socket event flow, fd: %s\n", JoinWords(argc, argv, 2).c_str()));
        }
    } else {
        Framed(Fmt("command error, unknow param[%s], reinput it! (ntf -h for help)\n", w));
    }
    return 0;
}

// Handles "ntf -dump ...". A missing value means the same as "all", for descriptors and for
// objects.
int DumpCmd(int argc, char** argv) {
    if (argc < 2) {
        Framed("command error: ntf -dump <-fd|-obj <value>>, reinput it! (ntf -h for help)\n");
        return 0;
    }
    const char* w = argv[1];
    if (Prefix(w, "-fd")) {
        if (argc < 3 || Prefix(argv[2], "all")) {
            Framed("Display all fd info\n");
            CNetThread::DumpSockEvent(0);
        } else {
            Framed(Fmt("Display Sevent info socket: %s\n", JoinWords(argc, argv, 2).c_str()));
            std::vector<int> fds;
            // The descriptors start at index 2, after "-dump" and "-fd". atoi turns a word that is
            // not a number into 0.
            for (int i = 2; i < argc; ++i) fds.push_back(atoi(argv[i]));
            CNetThread::DumpSockArrayEvent(fds.data(), static_cast<int>(fds.size()));
        }
    } else if (Prefix(w, "-obj")) {
        if (argc < 3 || Prefix(argv[2], "all")) {
            Framed("Display all obj info\n");
            CNetThread::DumpNethandlerEvent(0);
        } else {
            // Text that is not a number becomes 0, which is also the argument used for "all"
            // above.
            long long id = atoll(argv[2]);
            Framed(Fmt("Display obj[%d] info\n", static_cast<int>(id)));
            CNetThread::DumpNethandlerEvent(id);
        }
    } else {
        Framed(Fmt("command error, unknow param[%s], reinput it! (ntf -h for help)\n", w));
    }
    return 0;
}

// Explains mask and revents numbers, either as a full table or for one value. Values are read as
// decimal, so "0x10" is taken as 0.
int ManCmd(int argc, char** argv) {
    if (argc < 2) {
        Framed("command error: ntf -man mask|revents, reinput it! (ntf -h for help)\n");
        return 0;
    }
    char text[128];
    if (Prefix(argv[1], "mask")) {
        if (argc < 3 || Prefix(argv[2], "all")) {
            Framed("Display all mask info\n");
            const char* names[] = {"None",    "Read",    "Write",  "Except",
                                   "Timeout", "Dealing", "Delete", "Protect"};
            // values and names are parallel arrays: an entry added to one needs its partner in the
            // other and a higher loop bound. SockMaskType has its own copy of these bits, which
            // has to change with them.
            const int values[] = {0, 1, 2, 4, 8, 16, 32, 2048};
            for (int i = 0; i < 8; ++i) CON_LOG("<NetFrameWork Debug>mask[%d] = %s\n", values[i], names[i]);
        } else {
            // SockMaskType fills text and returns it, and Fmt copies the result into its own
            // string, so the local buffer is no longer needed once Framed starts.
            Framed(Fmt("event mask type[%s] = %s\n", argv[2],
                       SockMaskType(static_cast<unsigned int>(atoi(argv[2])), sizeof(text), text)));
        }
    } else if (Prefix(argv[1], "revents")) {
        if (argc < 3 || Prefix(argv[2], "all")) {
            Framed("Display all revents info\n");
            const char* names[] = {"TK_NOPOLL",         "TK_POLLIN",          "TK_POLLPRI",
                                   "TK_POLLOUT",        "TK_POLLERR",         "TK_POLLHUP",
                                   "TK_POLLIN_TIMEOUT", "TK_POLLOUT_TIMEOUT", "TK_POLLDEL"};
            // These values are paired by index with the names above and repeated in ReventsType,
            // so a change belongs in both places.
            const int values[] = {0, 1, 2, 4, 8, 16, 256, 512, 1024};
            for (int i = 0; i < 9; ++i)
                CON_LOG("<NetFrameWork Debug>revents[%d] = %s\n", values[i], names[i]);
        } else {
            Framed(Fmt("revents type[%s] = %s\n", argv[2],
                       ReventsType(static_cast<unsigned int>(atoi(argv[2])), sizeof(text), text)));
        }
    } else {
        Framed("Please reinput ntf -man mask|revents value for help\n");
    }
    return 0;
}

// Sets the level when given 1 to 6. With no argument, or one outside that range, level fails the
// test and the reply shows the syntax and the current level without changing it.
int LogCmd(int argc, char** argv) {
    // The empty entry at index 0 lets the level serve directly as the index: names[4] is "Info".
    static const char* names[] = {"", "Fatal", "Error", "Warn", "Info", "Trace", "Debug"};
    int level = argc >= 2 ? atoi(argv[1]) : 0;
    if (level >= 1 && level <= 6) {
        // The level is stored before the reply is printed, so the confirmation already goes out at
        // the new level.
        CDebugControl::sm_debug_level = level;
        Framed(Fmt("The current log level is %s\n", names[level]));
    } else {
        Framed(Fmt("command error: ntf -log 1|2|3|4|5|6, The current log level is %d\n",
                   CDebugControl::sm_debug_level.load()));
    }
    return 0;
}

}  // namespace

void Version() {
    CON_LOG("<NetFrameWork Debug>%s", kDash79);
    CON_LOG("<NetFrameWork Debug>-           NetFrameWork Build:%s, Version:%-7s           -\n",
            "2021-04-15-14:23:21", "");
    CON_LOG("<NetFrameWork Debug>%s", kDash79);
}

void Usage() {
    CON_LOG("%s", kDash92);
    CON_LOG("-                                 NetFrameWork Debug help                                  -\n");
    CON_LOG("%s", kDash92);
    for (const char* line : kUsage) CON_LOG("%s", line);
    CON_LOG("%s", kDash92);
}

// Entry point of the ntf command, with argv[0] being the first word after "ntf". The argc test
// comes first because an empty command leaves no valid word to read. The option handlers get the
// argument list unshifted, so they find their own value at index 1.
int OnConsole(int argc, char** argv) {
    if (argc < 1 || !argv || Prefix(argv[0], "-h")) {
        Usage();
        return 0;
    }
    const char* w = argv[0];
    if (Prefix(w, "-v"))
        Version();
    else if (Prefix(w, "-sock"))
        SockCmd(argc, argv);
    else if (Prefix(w, "-dump"))
        DumpCmd(argc, argv);
    else if (Prefix(w, "-thd")) {
        if (argc < 2 || Prefix(argv[1], "all")) {
            Framed("Display all thread info\n");
            CDebugControl::DumpThreadModALL();
        } else {
            Framed(Fmt("Display thread[%d] info\n", atoi(argv[1])));
            CDebugControl::DumpThreadModInfo(static_cast<uint64_t>(atoll(argv[1])));
        }
    } else if (Prefix(w, "-man"))
        ManCmd(argc, argv);
    else if (Prefix(w, "-log"))
        LogCmd(argc, argv);
    else
        Framed("command error, Please refer to the help manual to reinput it! ( ntf -h )\n");
    return 0;
}

// Splits at spaces, tabs and line ends and returns the number of words stored; a run of separators
// counts as one, so "ntf  -sock -fd 5" gives 4. The caller must supply maxWords buffers of
// wordSize bytes each. Longer words are cut to wordSize - 1 characters, and words beyond maxWords
// are dropped.
int ParseCommandLine(const char* line, int maxWords, int wordSize, char** words) {
    if (!line || maxWords <= 0 || wordSize <= 0 || !words) return 0;
    char buf[512];
    // strtok_r writes into the text it splits, so it works on a copy. The copy holds 511
    // characters; what follows them in a longer line is ignored.
    snprintf(buf, sizeof(buf), "%s", line);
    int n = 0;
    char* save = nullptr;
    for (char* tok = strtok_r(buf, " \r\n\t", &save); tok && n < maxWords;
         tok = strtok_r(nullptr, " \r\n\t", &save))
        snprintf(words[n++], static_cast<size_t>(wordSize), "%s", tok);
    return n;
}

// Expects the line without the leading "ntf": "-log 4" becomes argv[0] = "-log" and argv[1] = "4".
// A null or blank line gives 0 words, which OnConsole answers with the help text.
int OnConsoleCommand(const char* line) {
    char store[64][128];
    char* words[64];
    for (int i = 0; i < 64; ++i) words[i] = store[i];
    int n = ParseCommandLine(line, 64, 128, words);
    return OnConsole(n, words);
}

// Gets the console component through its factory and registers the commands with it. Returns false
// when no console can be obtained.
bool InitConsoleDebug() {
    using namespace Tarsk::Component;
    IFactoryUnknown* f = CComponentHelper::getComponentFactory("Console", "Local", nullptr);
    auto* factory = dynamic_cast<Tarsk::Manager::IConsole::IFactory*>(f);
    IUnknown* inst = factory ? CComponentHelper::makeComponentInstance(factory->create()) : nullptr;
    auto* console = dynamic_cast<Tarsk::Manager::IConsole*>(inst);
    // One test covers every failure above, because a missing factory, a factory of another type
    // and a failed creation all end in a null console. An instance that exists but is not an
    // IConsole still has to be released here.
    if (!console) {
        if (inst) inst->release();
        CComponentHelper::release(f);
        NF_LOG(NF_WARN, kSrc, "Get IConsole component failed. 0x%X\n", Tarsk::Infra::getLastError());
        return false;
    }
    TComPtr<Tarsk::Manager::IConsole> ptr(console);
    RegisterConsoleDebugCmd(ptr);
    CComponentHelper::release(f);
    return true;
}

// compareLen equals the length of name, for example 14 for "sysGetCpuUsage", and has to be kept in
// step when a row is changed. Both lookup and registration walk this table.
const ConsoleCmdRow ntfwConsoleCmdLists[5] = {
    {"sysWatch", "sysWatch -h", 8, &OnSysWatch},
    {"ntf", "ntf -h", 3, &OnConsole},
    {"sysGetCpuUsage", "sysGetCpuUsage -h", 14, &OnSysGetCpuUsage},
    {"sysGetMemUsage", "sysGetMemUsage -h", 14, &OnSysGetMemUsage},
    {"sysGetMaxFd", "sysGetMaxFd -h", 11, &OnSysGetMaxFd},
};

// Only the first compareLen characters are compared, so "ntfx" also finds the ntf row. The first
// matching row wins, which makes the order matter if one name ever begins with another. Returns
// null for a null or unknown word.
const ConsoleCmdRow* FindConsoleCmd(const char* word) {
    if (!word) return nullptr;
    for (const ConsoleCmdRow& row : ntfwConsoleCmdLists)
        if (strncmp(word, row.name, static_cast<size_t>(row.compareLen)) == 0) return &row;
    return nullptr;
}

// A command that cannot be registered is logged and the others are still tried. The result is true
// in either case, so failures show only in the log.
bool RegisterConsoleDebugCmd(Tarsk::Component::TComPtr<Tarsk::Manager::IConsole>& console) {
    for (const ConsoleCmdRow& row : ntfwConsoleCmdLists) {
        if (!console || !console->registerCommand(row.handler, row.name, row.help))
            NF_LOG(NF_WARN, kSrc, "Register IConsole cmd %s failed. 0x%X\n", row.name,
                   Tarsk::Infra::getLastError());
    }
    return true;
}

// These lines are written out by hand rather than built from ntfwConsoleCmdLists, so a new command
// has to be added in both places.
void ConsoleCmdUsage() {
    CON_LOG("%s", kDash92);
    CON_LOG("-                                 NetFrameWork Console Cmd help                            -\n");
    CON_LOG("%s", kDash92);
    CON_LOG("- sysWatch [option] <command>     sysWatch monitor cmd, see sysWatch -h.                   -\n");
    CON_LOG("- ntf [option]                    ntf debug cmd, see ntf -h.                               -\n");
    CON_LOG("- sysGetCpuUsage                  get current system cpu usage.                            -\n");
    CON_LOG("- sysGetMemUsage                  get current system memory usage.                         -\n");
    CON_LOG("- sysGetMaxFd                     get max fd usage.    \t\t                              -\n");
    CON_LOG("%s", kDash92);
}

// Runs one full command line, command word included. A blank line does nothing; "?" or "help"
// prints the list of commands, as does an unknown command after its error message.
int ParseRemoteConsoleCmd(const char* line) {
    char store[64][128];
    char* words[64];
    for (int i = 0; i < 64; ++i) words[i] = store[i];
    int n = ParseCommandLine(line, 64, 128, words);
    // Has to come before words[0] is read, since the buffers are not initialised and hold text
    // only up to index n - 1.
    if (n < 1) return 0;
    if (words[0][0] == '?' || Prefix(words[0], "help")) {
        ConsoleCmdUsage();
        return 0;
    }
    const ConsoleCmdRow* row = FindConsoleCmd(words[0]);
    if (!row) {
        Framed(Fmt("command error, cmd %s not support\n", words[0]));
        ConsoleCmdUsage();
        return 0;
    }
    CON_LOG("do cmd callback: ");
    for (int i = 0; i < n; ++i) CON_LOG("%s ", words[i]);
    CON_LOG("\n");
    // The command word is dropped: "ntf -log 4" calls OnConsole with argc 2 and argv[0] = "-log".
    // For a bare "ntf" argc is 0 and argv points at an unfilled buffer, so a handler must check
    // argc first.
    row->handler(n - 1, words + 1);
    return 0;
}

// Formats into a buffer that the next call on the same thread overwrites, so the result must be
// used or copied before then, and two calls cannot feed one expression. Text beyond 2047
// characters is cut.
const char* fmtmk(const char* fmt, ...) {
    // One buffer per thread: console commands run on whatever thread the
    // console uses, and a shared buffer would mix their texts.
    static thread_local char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

// Writes the number followed by the names of its set bits: 21 is 16 + 4 + 1 and gives
// "21|Read|Except|Dealing|". A bit without a name shows only in the number, so 64 gives "64|".
// size must be the real size of buf; longer text is cut to fit, and a null buf or a size of 0 or
// less writes nothing.
char* SockMaskType(unsigned int mask, int size, char* buf) {
    if (size <= 0 || !buf) return buf;
    memset(buf, 0, static_cast<size_t>(size));
    std::string s = Fmt("%u|", mask);
    if (mask == 0) s += "None|";
    const unsigned int bits[] = {1, 2, 4, 8, 16, 32, 2048};
    const char* names[] = {"Read|", "Write|", "Except|", "Timeout|", "Dealing|", "Delete|", "Protect|"};
    for (int i = 0; i < 7; ++i)
        if (mask & bits[i]) s += names[i];
    snprintf(buf, static_cast<size_t>(size), "%s", s.c_str());
    return buf;
}

// Works like SockMaskType with the poll event bits: 261 is 256 + 4 + 1 and gives
// "261|TK_POLLIN|TK_POLLOUT|TK_POLLIN_TIMEOUT|". The names follow the order of the bits array,
// lowest first.
char* ReventsType(unsigned int revents, int size, char* buf) {
    if (size <= 0 || !buf) return buf;
    memset(buf, 0, static_cast<size_t>(size));
    std::string s = Fmt("%u|", revents);
    if (revents == 0) s += "TK_NOPOLL|";
    const unsigned int bits[] = {1, 2, 4, 8, 16, 256, 512, 1024};
    const char* names[] = {"TK_POLLIN|",  "TK_POLLPRI|",        "TK_POLLOUT|",         "TK_POLLERR|",
                           "TK_POLLHUP|", "TK_POLLIN_TIMEOUT|", "TK_POLLOUT_TIMEOUT|", "TK_POLLDEL|"};
    for (int i = 0; i < 8; ++i)
        if (revents & bits[i]) s += names[i];
    snprintf(buf, static_cast<size_t>(size), "%s", s.c_str());
    return buf;
}

// Asks the kernel for the socket type, so a descriptor that is closed or is not a socket makes
// getsockopt fail and gives "ERR". The results are string literals, which the caller must not free
// or change.
const char* SocketFdType(int fd) {
    int type = 0;
    socklen_t len = sizeof(type);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return "ERR";
    switch (type) {
        case 0:
            return "ERR";
        case SOCK_STREAM:
            return "TCP";
        case SOCK_DGRAM:
            return "UDP";
        case SOCK_RAW:
            return "RAW";
        default:
            return "Unkown";
    }
}

}  // namespace NetFramework
}  // namespace Tarsk
