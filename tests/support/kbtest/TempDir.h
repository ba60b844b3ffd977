// A scratch folder per test, removed with everything in it afterwards, and
// the file helpers tests use on it.
#pragma once

#include <string>
#include <vector>

namespace kbtest {

class TempDir {
public:
    // $TMPDIR/<prefix>.XXXXXX (/tmp without TMPDIR).
    explicit TempDir(const std::string& prefix = "kbtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Removes a file or a folder with everything in it; links are removed, not
// followed, and folders a test made read-only are opened up first.
bool RemoveTree(const std::string& path);

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& text);
bool AppendFile(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// The names in a folder that start with prefix, sorted.
std::vector<std::string> List(const std::string& dir, const std::string& prefix = std::string());
int CountLines(const std::string& text);

}  // namespace kbtest
