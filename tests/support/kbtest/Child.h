// A program run as a child process for a test: in a process group of its
// own, its output in a log file, every wait bounded, and stopped for good
// when the test lets go of it.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "kbtest/Ports.h"

namespace kbtest {

// How a child starts beyond its program and arguments.
struct ChildOptions {
    // Standard input a pipe held open until the child is stopped (for
    // programs that quit when their input ends) instead of /dev/null.
    bool holdInput = false;
    // "NAME=value" entries that override the environment.
    std::vector<std::string> env;
    // Standard error to /dev/null instead of the log (a log of standard
    // output alone).
    bool quietStderr = false;
};

class Child {
public:
    // program is looked up in PATH when it holds no '/'.
    Child(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options = {});
    // Kills what is left of the process group and removes the log.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0 || m_exited; }
    pid_t Pid() const { return m_pid; }
    const std::string& LogPath() const { return m_log; }
    // Standard output and error so far.
    std::string Log() const;
    // The last maxChars characters of the log.
    std::string LogTail(size_t maxChars) const;

    bool Running();
    // The exit code; -1 when it died of a signal or ran longer than ms (it
    // is then killed with its process group).
    int Wait(int ms);
    // Asks the process group to end (SIGTERM), then waits as Wait does.
    int Terminate(int ms = 10000);
    // Waits until the log holds text.
    bool WaitForLog(const std::string& text, int ms = 15000) const;
    // Waits until the process itself holds a socket bound to the port (UDP)
    // or listening on it (TCP), both for UdpAndTcp; false as soon as it has
    // ended. Unlike the kernel's table alone, this tells a peer that bound its
    // port from one that found it taken by somebody else (and one that bound
    // the port for one protocol on its way to failing on the other).
    bool WaitHolding(Proto proto, int port, int ms = 10000);

private:
    bool Holds(const std::vector<unsigned long>& inodes) const;
    bool HoldsPort(Proto proto, int port) const;

    pid_t m_pid = -1;
    bool m_exited = false;
    int m_code = -1;
    int m_input = -1;
    std::string m_log;
};

// The environment variable's value, or fallback when it is not set.
std::string Env(const char* name, const std::string& fallback);
// A file of the source tree: $KB_SOURCE_DIR/relative ("../.." without it).
std::string SourcePath(const std::string& relative);
// A program of the build's test folder: $KB_TESTS_DIR/name ("." without it).
std::string TestProgram(const std::string& name);

// The program's full path from PATH (then /usr/sbin and /sbin, where
// Debian puts servers), or "" when it is not installed.
std::string FindProgram(const std::string& name);

// A symbol that a shared library defines in its dynamic table: nm's type
// letter and the (mangled) name.
struct DynamicSymbol {
    char type = '?';
    std::string name;
};
// What "nm -D --defined-only" lists for the library (bounded); empty when nm
// failed.
std::vector<DynamicSymbol> DefinedDynamicSymbols(const std::string& library);

// What this process's descriptors above the standard streams refer to, as
// their /proc links read ("socket:[1234]", "pipe:[99]", a path).
std::set<std::string> OpenDescriptors();
// The same, read by a program that this process starts by fork and exec
// (its own listing left out): the descriptors a child inherits. False when
// the program did not run to its end.
bool DescriptorsOfAForkedProgram(std::set<std::string>& targets);
// How many of the descriptors refer to a kind ("socket:", "pipe:").
size_t CountOf(const std::set<std::string>& descriptors, const std::string& kind);

// The descriptors this process opened since the object was made.
class NewDescriptors {
public:
    NewDescriptors() : m_before(OpenDescriptors()) {}
    // Those still open.
    std::set<std::string> Opened() const;
    // Those still open that a program started by fork and exec now holds,
    // separated by spaces; false when the program did not run to its end.
    bool HeldByAForkedProgram(std::string& held) const;

private:
    std::set<std::string> m_before;
};

// The exit code of a child (not necessarily a Child) once it ended within
// ms; -1 when it died of a signal or ran longer (it is then killed).
int WaitExit(pid_t pid, int ms);

}  // namespace kbtest
