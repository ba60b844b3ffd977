// A scratch folder per test, removed with everything in it afterwards.
#ifndef TRACEWELL_TESTS_TEMPDIR_H
#define TRACEWELL_TESTS_TEMPDIR_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testutil {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        tmpl += "/tracewell.XXXXXX";
        // mkdtemp replaces the six X in place, so it needs a writable, terminated copy of the
        // template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // If the folder cannot be made, the path stays empty and the destructor has nothing to
        // remove.
        path_ = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::string cmd = "rm -rf '" + path_ + "'";
            if (std::system(cmd.c_str()) != 0) {
            }
        }
    }
    const std::string& path() const { return path_; }
    // The name is simply appended, so it may contain further slashes; nothing is created.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file that cannot be opened reads as empty text, so the result does not tell a missing file
// from an empty one.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void AppendFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as not existing.
    return stat(path.c_str(), &st) == 0;
}

inline std::vector<std::string> List(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n.compare(0, prefix.size(), prefix) == 0) names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets a caller compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// Counts newlines, so a last line without one is left out.
inline int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace testutil

#endif
