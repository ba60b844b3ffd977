// The inside of FileSteps.h: a folder as a save's traced steps leave it,
// and as a power cut at any point of them may leave it. Not for tests.
//
// The model keeps, for every file, its bytes and the bytes it had at its
// last sync, and every change of a name (a create, a rename, a link, a
// removal) in order, with the folder whose sync it waits for: it lasts once
// that folder was synced after it. A rename between two folders is two
// changes, the new name and the old name's removal, each waiting for its own
// folder; the removal lasts only with the new name. A power cut keeps what
// lasts; of the rest, it may keep any change of a name and any file's
// writes, whole or in part, independently of the others (a file system that
// reorders them).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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

// A file's bytes, shared by the states that hold them, with their digest.
struct Content {
    explicit Content(std::string b);
    std::string bytes;
    std::uint64_t digest;
};
using Bytes = std::shared_ptr<const Content>;
Bytes MakeBytes(std::string bytes);

// A folder's content, path by path (relative, sorted): 'f' file, 'd'
// folder, 'l' link, with the bytes (a link's target) and the mode.
struct Entry {
    char kind = 'f';
    Bytes data;
    int mode = 0644;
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
    int order = 0;  // among the states of its step
};

class Model {
public:
    explicit Model(const Tree& old);
    // Plays one traced record; false (with why) when it cannot be played.
    bool Play(const Record& record, std::string& why);
    // The folder as it is now (no power cut).
    Tree Now() const;
    // The states a power cut just now may leave that differ from Now():
    // nothing unsynced kept, and every unsynced change kept alone; and
    // where the next step is a sync (the last point before more lasts), or
    // there is none, every unsynced change lost alone, and each file's
    // unsynced writes lost whole or in part.
    std::vector<CutState> Cuts(int step, bool beforeSync) const;
    // What a power cut could still undo: a file renamed before it was
    // synced (as it was met), a name whose change waits for a folder's
    // sync, a file written and not synced since.
    std::vector<std::string> Unsynced() const;

private:
    struct Node {
        char kind = 'f';
        Bytes data;
        Bytes durable;
        int mode = 0644;
    };
    // Each folder's names: folder node -> name -> node.
    using Names = std::map<int, std::map<std::string, int>>;
    // A change of a name: made, removed, renamed within its folder, or two
    // names exchanged. A rename between two folders is two changes, each
    // waiting for its own folder: the file made at its new name, and its old
    // name removed, which lasts only with the first (a file system writes a
    // file's new name before it drops the old one).
    struct Change {
        enum Kind { Make, Remove, Rename, Exchange } kind = Make;
        int folder = 0;
        std::string name;
        int toFolder = 0;
        std::string toName;
        int node = -1;          // the file made, renamed or (a rename's old name) removed
        int after = -1;         // the change this one lasts only with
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
    bool Kept(size_t change, const Choice& choice, const std::vector<bool>& kept) const;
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
    // The part of a file's writes a power cut may keep, made once for each
    // pair of synced and written bytes (which it holds on to).
    struct Partly {
        Bytes synced;
        Bytes written;
        Bytes kept;
    };
    mutable std::map<std::pair<const Content*, const Content*>, Partly> m_partial;
};

}  // namespace steps
}  // namespace kbtest
