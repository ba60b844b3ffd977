/*
 * Makes a uniquely named scratch folder and deletes its tree on destruction, with small file
 * helpers beside it. Failures show in return values, not exceptions: an empty path, false, an
 * empty text or an empty list.
 */
#include "kbtest/TempDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kbtest {

TempDir::TempDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) m_path = buf.data();
}

TempDir::~TempDir() {
    if (!m_path.empty()) RemoveTree(m_path);
}

bool RemoveTree(const std::string& path) {
    struct stat st {};
    // lstat sees a link itself, so a link to a folder is unlinked and its target left alone.
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    // A folder we may not write or list cannot be emptied.
    chmod(path.c_str(), 0700);
    bool ok = true;
    // The recursive call stands before ok, so one failure does not stop the remaining entries from
    // being removed.
    for (const std::string& name : List(path)) ok = RemoveTree(path + "/" + name) && ok;
    return rmdir(path.c_str()) == 0 && ok;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool AppendFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
    return static_cast<bool>(out);
}

// Follows links: a dangling one counts as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> List(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // Without skipping "." and "..", RemoveTree would climb out of its folder.
            if (n != "." && n != ".." && n.compare(0, prefix.size(), prefix) == 0) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Counts newlines, so "a\nb" gives 1.
int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace kbtest
