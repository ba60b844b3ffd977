// Plays the client for the spawn tests: starts a program as the mode says,
// writes its process id into the file named, and waits to be killed.
//   spawn_test_client detached PIDFILE PROGRAM [ARG...]
//       detached, its streams /dev/null
//   spawn_test_client lifeline-pipe PIDFILE PROGRAM [ARG...]
//       attached, its input a pipe whose write end this client holds
//   spawn_test_client lifeline-descriptor PIDFILE PROGRAM [ARG...]
//       detached, its input the read end of a pipe whose write end this
//       client holds (as the device web page starts its program)
//   spawn_test_client detached-inherit PIDFILE PROGRAM [ARG...]
//       detached, its input this client's own
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "SpawnProcess/SpawnProcess.h"

namespace {

bool WritePid(const std::string& path, pid_t pid) {
    const std::string beside = path + ".new";
    FILE* file = std::fopen(beside.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fprintf(file, "%d\n", static_cast<int>(pid)) > 0;
    return std::fclose(file) == 0 && written && std::rename(beside.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MODE PIDFILE PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    SpawnOptions options;
    options.program = argv[3];
    options.arguments.assign(argv + 4, argv + argc);
    options.output = SpawnStream::Null;
    options.errors = SpawnStream::Null;
    pid_t pid = 0;
    std::string error;
    SpawnProcess attached;
    int lifeline[2] = {-1, -1};
    bool started = false;
    if (mode == "detached" || mode == "detached-inherit") {
        if (mode == "detached-inherit") options.input = SpawnStream::Inherit;
        started = SpawnDetached(options, &pid, &error);
    } else if (mode == "lifeline-pipe") {
        options.input = SpawnStream::Pipe;
        started = attached.Start(options);
        pid = attached.Pid();
        error = attached.Error();
    } else if (mode == "lifeline-descriptor") {
        if (pipe2(lifeline, O_CLOEXEC) != 0) return 2;
        options.input = SpawnStream::Descriptor;
        options.inputDescriptor = lifeline[0];
        started = SpawnDetached(options, &pid, &error);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (!started) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!WritePid(argv[2], pid)) return 1;
    for (;;) pause();
}
