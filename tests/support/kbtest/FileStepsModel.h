// The inside of FileSteps.h: a folder as a save's traced steps leave it,
// and as a power cut at any point of them may leave it. Not for tests.
//
// The model keeps, for every file, its bytes and the bytes it had at its
// last sync, and for every folder its names and the names it had at its last
// sync. A power cut keeps what was synced; of what was not, it may keep any
// name change of a folder (a create, a rename's either end, a removal) and
// any file's writes, whole or in part, independently of the others.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kbtest/FileStepsHooks.h"

namespace kbtest {
namespace steps {

struct Record {
    RecordHead head{};
    int pid = 0;
    int fd = -1;
    std::string path;
    std::string path2;
    std::string data;
};

// A folder's content, path by path (relative, sorted): 'f' file, 'd'
// folder, 'l' link, with the bytes (a link's target) and the mode.
struct Entry {
    char kind = 'f';
    std::string data;
    int mode = 0644;
    bool operator==(const Entry& o) const { return kind == o.kind && data == o.data && mode == o.mode; }
};
using Tree = std::map<std::string, Entry>;

// Reads a folder from disk; false when a part of it cannot be read.
bool ReadTree(const std::string& folder, Tree& tree);
// Writes the tree into folder, which must not exist.
bool WriteTree(const std::string& folder, const Tree& tree);
// The first path where the two differ (SQLite's shared-memory index, which
// the model does not hold, left out); empty when none.
std::string FirstDifference(const Tree& a, const Tree& b);
std::uint64_t Digest(const Tree& tree);

// One state a power cut may leave, and what it differs in from the folder
// the steps left.
struct CutState {
    int step = 0;  // after this many steps
    std::string change;
    Tree tree;
};

class Model {
public:
    explicit Model(const Tree& old);
    // Plays one traced record; false (with why) when it cannot be played.
    bool Play(const Record& record, std::string& why);
    // The folder as it is now (no power cut).
    Tree Now() const;
    // The states a power cut just now may leave that differ from Now():
    // every unsynced change lost alone, every one kept alone, each file's
    // unsynced writes lost whole or in part.
    std::vector<CutState> Cuts(int step) const;
    // What a power cut could still undo: a file renamed before it was
    // synced (as it was met), a name changed in a folder not synced since, a
    // file written and not synced since.
    std::vector<std::string> Unsynced() const;

private:
    struct Node {
        char kind = 'f';
        std::string data;
        std::string durable;
        int mode = 0644;
        std::map<std::string, int> names;
        std::map<std::string, int> durableNames;
    };
    // The choices of one state: which base, and what differs from it.
    struct Choice {
        bool durable = false;
        std::set<std::pair<int, std::string>> flipped;
        std::map<int, char> content;  // 'd' synced, 'p' in part, 'v' as written
    };

    int Add(const Node& node);
    int Find(const std::string& path) const;
    bool Parent(const std::string& path, int& folder, std::string& name) const;
    int NodeOf(const Record& record) const;
    Tree Build(const Choice& choice) const;
    void BuildInto(const Choice& choice, int folder, const std::string& prefix, int depth, Tree& tree) const;
    void Reachable(std::set<int>& folders, std::set<int>& files) const;

    std::vector<Node> m_nodes;  // 0 is the watched folder
    std::map<std::pair<int, int>, int> m_open;  // (pid, fd) -> node
    // The step that last changed a name of a folder, and the renames of
    // files not synced.
    std::map<std::pair<int, std::string>, std::string> m_changedBy;
    std::vector<std::string> m_renamedUnsynced;
};

}  // namespace steps
}  // namespace kbtest
