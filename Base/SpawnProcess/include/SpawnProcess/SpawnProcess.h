// Starting programs without copying the client. A fork (QProcess's way)
// gives the child a copy of the client's page tables and marks every page of
// the client copy-on-write: a client holding hundreds of megabytes then pays
// a fault for each page it writes next, thousands of them, tenths of a second
// on a big site. posix_spawn's child shares the client's memory until it runs
// the program (glibc clones it with CLONE_VM | CLONE_VFORK), so nothing of
// the client is copied or marked.
//
// A program started here gets the descriptors it is given (its standard
// streams and SpawnOptions::descriptors) and no other: a descriptor of the
// client's that lacks close-on-exec is closed in it too, so that no program
// holds a lifeline's write end, a listening socket or a lock of the client's.
// Its signal mask is empty, whatever the thread that started it blocks. A
// signal the client ignores stays ignored in it, as over any exec. SIGPIPE,
// as QProcess gave it: an attached program (on the client's pipes) has its
// default action, a detached one ignores it (it may write to a terminal or a
// pipe gone with the client).
//
// Errors are return values with a text that names the program and the cause;
// nothing here throws or logs: the caller logs in its own log.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Where a standard stream of the program leads.
enum class SpawnStream {
    // The client's own.
    Inherit,
    // /dev/null.
    Null,
    // A pipe to the client: the client reads an output (SpawnProcess::Output)
    // and holds the input's write end, whose close (CloseInput, the object's
    // end, the client's end however it comes) is the end of the program's
    // input. Attached programs only.
    Pipe,
    // Outputs only: the file (SpawnOptions::outputFile, errorsFile), made or
    // emptied; a relative path is taken from the client's working folder.
    File,
    // The input only: a copy of the client's descriptor
    // (SpawnOptions::inputDescriptor); the client keeps its own.
    Descriptor,
    // Standard error only: where standard output leads.
    Output,
};

struct SpawnOptions {
    // A path, or a name looked up in PATH when it holds no '/'. A relative
    // path is taken from the working folder.
    std::string program;
    // The arguments after the program's name, which is its argv[0].
    std::vector<std::string> arguments;
    // "" keeps the client's.
    std::string workingFolder;
    // Changes to the client's environment: "NAME=value" sets the variable,
    // "NAME" alone removes it.
    std::vector<std::string> environment;
    SpawnStream input = SpawnStream::Null;
    SpawnStream output = SpawnStream::Inherit;
    SpawnStream errors = SpawnStream::Inherit;
    int inputDescriptor = -1;
    std::string outputFile;
    std::string errorsFile;
    // Further descriptors of the client's, each handed to the program under a
    // number of its own above 2: {the client's, the program's}.
    std::vector<std::pair<int, int>> descriptors;
};

// How a program ended.
struct SpawnEnd {
    bool ended = false;
    // Ended by a signal (signal); else it exited (code). code stays -1 for a
    // program whose status somebody else took (a client that ignores SIGCHLD
    // has its children reaped by the kernel).
    bool signalled = false;
    int code = -1;
    int signal = 0;
    bool Success() const { return ended && !signalled && code == 0; }
    // "exit code 3", "killed by signal 9 (Killed)", "still running".
    std::string Text() const;
};

// A program started attached: the client learns its end and reaps it, and
// reads what its output pipes carry into Output() and Errors(). One thread
// uses an object at a time. An object destroyed while its program runs kills
// the program (SIGKILL) and reaps it, as a QProcess does.
class SpawnProcess {
public:
    SpawnProcess() = default;
    ~SpawnProcess();
    SpawnProcess(const SpawnProcess&) = delete;
    SpawnProcess& operator=(const SpawnProcess&) = delete;

    // One start per object. false when the program did not start, with why
    // in Error(): a program that does not exist or may not be run is told
    // here, not by an exit code.
    bool Start(const SpawnOptions& options);
    const std::string& Error() const { return m_error; }
    // 0 until started.
    pid_t Pid() const { return m_pid; }

    // Whether it still runs; a program found ended is reaped.
    bool Running();
    // Waits at most ms (a negative ms: without bound) for the program's end,
    // reading its output pipes meanwhile; true once it has ended. What the
    // pipes hold at its end is read too (not what a program it left running
    // writes later).
    bool WaitForEnd(int ms);
    // Reads what the output pipes hold now, without waiting.
    void ReadAvailable();
    // Closes the input pipe: the program reads the end of its input.
    void CloseInput();
    // Sends the signal; false when the program has ended already.
    bool Kill(int signal = SIGKILL);

    const SpawnEnd& End() const { return m_end; }
    const std::string& Output() const { return m_output; }
    const std::string& Errors() const { return m_errors; }

    // For a notifier on the client's event loop: readable once the program
    // has ended (then call Running()), and from then on; open as long as the
    // object. -1 where the kernel gives no process descriptors (Running()
    // alone tells then).
    int EndDescriptor() const { return m_endFd; }
    // The read ends of the output pipes; -1 without one, or once the program
    // closed it.
    int OutputDescriptor() const { return m_outputFd; }
    int ErrorsDescriptor() const { return m_errorsFd; }

private:
    void NoteEnd(int status);
    pid_t m_pid = 0;
    int m_endFd = -1;
    int m_inputFd = -1;
    int m_outputFd = -1;
    int m_errorsFd = -1;
    std::string m_output;
    std::string m_errors;
    std::string m_error;
    SpawnEnd m_end;
};

// Starts the program detached, for a program that is to outlive the client
// (a restart of it, an installer) or that the client follows by its process
// id: in a session of its own, and the system's child, never the client's.
// A short-lived intermediate process starts it and ends at once, so that the
// program is handed to the system's reaper from the start: whenever it ends,
// no zombie of it waits for the client. No Pipe streams (nobody would read
// them). Its process id in *pid; false with why in *error.
bool SpawnDetached(const SpawnOptions& options, pid_t* pid = nullptr, std::string* error = nullptr);
