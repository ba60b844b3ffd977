// The inside of FileSteps.h: a folder as a save's traced steps leave it,
// and as a power cut at any point of them may leave it. Not for tests.
//
// The model keeps, for every file, its bytes and the bytes it had at its
// last sync, and every change of a name (a create, a rename, a link, a
// removal) in order, with the folders whose sync it waits for: it lasts once
// each of them (both of a rename's) was synced after it. A power cut keeps
// what lasts; of the rest, it may keep any change of a name and any file's
// writes, whole or in part, independently of the others (a file system that
// reorders them).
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
    // synced (as it was met), a name whose change waits for a folder's
    // sync, a file written and not synced since.
    std::vector<std::string> Unsynced() const;

private:
    struct Node {
        char kind = 'f';
        std::string data;
        std::string durable;
        int mode = 0644;
    };
    // Each folder's names: folder node -> name -> node.
    using Names = std::map<int, std::map<std::string, int>>;
    // A change of a name: made (node set), removed (node -1), renamed from
    // folder/name to toFolder/toName, or two names exchanged.
    struct Change {
        enum Kind { Make, Remove, Rename, Exchange } kind = Make;
        int folder = 0;
        std::string name;
        int toFolder = 0;
        std::string toName;
        int node = -1;
        std::set<int> waiting;  // the folders not synced since
        std::string text;       // the step that made it
    };
    // The choices of one state: which base, and what differs from it.
    struct Choice {
        bool durable = false;
        std::set<size_t> flipped;     // changes that waiting, taken otherwise than the base
        std::map<int, char> content;  // 'd' synced, 'p' in part, 'v' as written
    };

    int Add(const Node& node);
    int Find(const Names& names, const std::string& path) const;
    bool Parent(const std::string& path, int& folder, std::string& name) const;
    int NodeOf(const Record& record) const;
    static void Apply(const Change& change, Names& names);
    void Note(Change change);
    Names NamesOf(const Choice& choice) const;
    Tree Build(const Choice& choice) const;
    void BuildInto(const Choice& choice, const Names& names, int folder, const std::string& prefix, int depth,
                   Tree& tree) const;
    std::map<int, std::string> Paths() const;

    std::vector<Node> m_nodes;  // 0 is the watched folder
    Names m_initial;
    Names m_now;
    std::vector<Change> m_changes;
    std::map<std::pair<int, int>, int> m_open;  // (pid, fd) -> node
    std::vector<std::string> m_renamedUnsynced;
};

}  // namespace steps
}  // namespace kbtest
