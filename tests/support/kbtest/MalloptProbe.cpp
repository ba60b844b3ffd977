// Preloaded into a real program (LD_PRELOAD), records each change of the
// allocator's settings the program makes, then makes it: one line per call,
// "<parameter> <value> <threads of the process then>", appended to the file
// that KB_MALLOPT_RECORD names, which the probe makes empty as it loads (a
// file with no line: a program that made no setting). Nothing is recorded
// without the variable.
// The program itself is left as built: the probe sees what its own code
// asks of the C library, in the order it asks it.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int Threads() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

int OpenRecord(int flags) {
    const char* path = std::getenv("KB_MALLOPT_RECORD");
    return path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600) : -1;
}

__attribute__((constructor)) void Loaded() {
    const int fd = OpenRecord(O_TRUNC);
    if (fd >= 0) ::close(fd);
}

void Record(int parameter, int value) {
    const int fd = OpenRecord(O_APPEND);
    if (fd < 0) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%d %d %d\n", parameter, value, Threads());
    if (::write(fd, line, static_cast<size_t>(length)) != length) std::perror("KB_MALLOPT_RECORD");
    ::close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int mallopt(int parameter, int value) {
    using Mallopt = int (*)(int, int);
    static const auto real = reinterpret_cast<Mallopt>(::dlsym(RTLD_NEXT, "mallopt"));
    Record(parameter, value);
    return real != nullptr ? real(parameter, value) : 0;
}
