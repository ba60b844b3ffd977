/*
 * Plays a trace of file operations over a model of a folder and works out what the disk could hold
 * if the run were cut at a given point. ReadTree takes a real folder into a Tree, a Model starts
 * from it, Play applies the records in the order they were made, and Cuts or Unsynced then ask
 * what is not yet synced. Each file keeps its present bytes beside its last synced ones, and each
 * change of a name waits in m_changes until its folder is synced. A possible state is a Choice,
 * which Build turns back into a Tree that WriteTree can lay out on disk.
 */
#include "kbtest/FileStepsModel.h"

#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace kbtest {
namespace steps {
namespace {

// The deepest folder level BuildInto walks, the root being 0. What lies deeper is left out of the
// tree, so the recursion ends whatever the names hold.
constexpr int kMaxDepth = 64;

// The comparison of sizes is strict, so a path that is nothing but the ending does not match.
bool EndsWith(const std::string& path, const char* end) {
    const size_t size = std::char_traits<char>::length(end);
    return path.size() > size && path.compare(path.size() - size, size, end) == 0;
}
bool IsShm(const std::string& path) { return EndsWith(path, "-shm"); }
bool IsLog(const std::string& path) { return EndsWith(path, "-wal"); }

// Splits on slashes and drops empty parts and ".", so "a//./b/" gives a and b, while "" and "."
// give no part, which Find takes for the root. ".." is kept as an ordinary name and is not
// resolved.
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, '/'))
        if (!part.empty() && part != ".") parts.push_back(part);
    return parts;
}

// Adds what folder holds to tree, each path being prefix plus name. An error at one of the entries
// ends this level at once, while a subfolder that fails lets its neighbours still be read. Either
// way the result is false and the tree holds only a part.
bool ReadInto(const std::string& folder, const std::string& prefix, Tree& tree) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool ok = true;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // The names were gathered and the folder closed first, so no folder stays open while the
    // recursion goes down.
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const std::string relative = prefix + name;
        struct stat st {};
        // lstat, not stat: a link is recorded as itself and never followed, so the walk can't
        // leave the folder or run in circles through one. Entries that are no folder, link or
        // regular file are passed over without an error.
        if (::lstat(path.c_str(), &st) != 0) return false;
        Entry entry;
        entry.mode = static_cast<int>(st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
            tree[relative] = entry;
            // The call stands before "&& ok" so that it still runs after an earlier failure.
            ok = ReadInto(path, relative + "/", tree) && ok;
        } else if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            char target[4096];
            const ssize_t size = ::readlink(path.c_str(), target, sizeof(target));
            if (size < 0) return false;
            // readlink puts no terminating zero after the target, so its returned size bounds the
            // string.
            entry.data = MakeBytes(std::string(target, static_cast<size_t>(size)));
            tree[relative] = entry;
        } else if (S_ISREG(st.st_mode)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return false;
            std::string bytes;
            char buffer[65536];
            ssize_t got = 0;
            while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
                bytes.append(buffer, static_cast<size_t>(got));
            ::close(fd);
            if (got < 0) return false;
            entry.data = MakeBytes(std::move(bytes));
            tree[relative] = entry;
        }
    }
    return ok;
}

// Takes each byte in with an xor and then a multiplication. Passing an earlier result as hash
// continues it, which is how Digest chains its entries.
std::uint64_t Fnv(const std::string& bytes, std::uint64_t hash = 1469598103934665603ull) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Of a file whose writes since its sync are lost in part: the first half of
// them.
std::string Partial(const std::string& synced, const std::string& written) {
    // The first half of the written bytes lies over the synced ones, and the synced tail stays.
    // With "AAAA" synced and "BBBBBB" written, half is 3 and the result is "BBBA"; with only "A"
    // synced it is "BBB".
    const size_t half = written.size() / 2;
    std::string bytes = synced;
    bytes.resize(std::max(synced.size(), half), '\0');
    bytes.replace(0, half, written, 0, half);
    return bytes;
}

// Gives the states of one step their place in the list, from 0, replacing the 0 that Cuts puts in
// each.
std::vector<CutState> Numbered(std::vector<CutState> cuts) {
    for (size_t i = 0; i < cuts.size(); ++i) cuts[i].order = static_cast<int>(i);
    return cuts;
}

}  // namespace

// The digest is taken from the member, since b has been moved from by then. Members are
// initialised in the order of their declaration, so bytes must stay declared before digest.
Content::Content(std::string b) : bytes(std::move(b)), digest(Fnv(bytes)) {}

// The content is const and shared: nodes, trees and the cache of partial files can hold the same
// bytes without copying. A change of a file therefore makes a new Content and leaves the other
// holders as they were.
Bytes MakeBytes(std::string bytes) { return std::make_shared<const Content>(std::move(bytes)); }

// The folder itself gets no entry, only what is below it, with paths relative to it.
bool ReadTree(const std::string& folder, Tree& tree) {
    tree.clear();
    return ReadInto(folder, std::string(), tree);
}

// The folder must not exist yet, or mkdir fails and nothing is written. Later failures are
// remembered in ok while the rest is still written, so a false result may leave a partly filled
// folder.
bool WriteTree(const std::string& folder, const Tree& tree) {
    if (::mkdir(folder.c_str(), 0700) != 0) return false;
    bool ok = true;
    // Relies on the tree's path order: "a" sorts before "a/b", so a folder is made before anything
    // is put in it.
    for (const auto& item : tree) {
        const std::string path = folder + "/" + item.first;
        const Entry& e = item.second;
        if (e.kind == 'd') {
            // Made with 0700 whatever its mode in the tree, because its contents have yet to be
            // written into it.
            ok = ::mkdir(path.c_str(), 0700) == 0 && ok;
        } else if (e.kind == 'l') {
            ok = ::symlink(e.data->bytes.c_str(), path.c_str()) == 0 && ok;
        } else {
            // The final mode comes from the chmod after the close: the umask can't alter it then,
            // and a read-only file can still be filled first.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) {
                ok = false;
                continue;
            }
            const char* at = e.data->bytes.data();
            size_t left = e.data->bytes.size();
            while (left > 0) {
                const ssize_t written = ::write(fd, at, left);
                if (written <= 0) break;
                at += written;
                left -= static_cast<size_t>(written);
            }
            ok = ::close(fd) == 0 && left == 0 && ::chmod(path.c_str(), static_cast<mode_t>(e.mode)) == 0 &&
                 ok;
        }
    }
    // The folders' own modes last: a read-only one takes no more names.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
        if (it->second.kind == 'd')
            ok = ::chmod((folder + "/" + it->first).c_str(), static_cast<mode_t>(it->second.mode)) == 0 && ok;
    // The modes were set in reverse path order, so a folder inside another gets its mode while the
    // outer one can still be entered.
    return ok;
}

// Walks both trees side by side in path order, moving both on only when the paths are equal. It
// stops at the first difference and gives an empty string when there is none.
std::string FirstDifference(const Tree& a, const Tree& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        // The smaller path is the one the other tree lacks: with "a" and "c" against "b" and "c",
        // the walk stops at "a", only in the first.
        if (j == b.end() || (i != a.end() && i->first < j->first)) return i->first + " (only in the first)";
        if (i == a.end() || j->first < i->first) return j->first + " (only in the second)";
        const Entry& x = i->second;
        const Entry& y = j->second;
        if (x.kind != y.kind) return i->first + " (of another kind)";
        if (x.mode != y.mode) return i->first + " (of another mode)";
        if (x.kind != 'd' && x.data->bytes != y.data->bytes && !IsShm(i->first))
            return i->first + " (of other bytes)";
        ++i;
        ++j;
    }
    return std::string();
}

// Two trees with the same paths, kinds, modes and contents get the same digest. The bytes of a
// file enter through the digest its Content already holds, so they are not read again. Those of a
// -shm file count here, though FirstDifference passes over them.
std::uint64_t Digest(const Tree& tree) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const auto& item : tree) {
        const Entry& e = item.second;
        // The zero bytes keep neighbouring fields apart, so that a path's end can't run into the
        // next value.
        hash = Fnv(item.first + '\0' + e.kind + std::to_string(e.mode) + '\0' +
                       std::to_string(e.kind == 'd' ? 0 : e.data->digest) + '\0',
                   hash);
    }
    return hash;
}

// Node 0 is the root, which Find, Paths and BuildInto count on. The old tree counts as synced
// throughout: durable equals data, and its names go into m_initial without any waiting change.
Model::Model(const Tree& old) {
    Node root;
    root.kind = 'd';
    m_nodes.push_back(root);
    for (const auto& item : old) {
        int folder = 0;
        std::string name;
        // Parent looks the folder up in m_now, so this works because a folder comes before its
        // contents in the tree and m_now is filled along the way.
        if (!Parent(item.first, folder, name)) continue;
        Node node;
        node.kind = item.second.kind;
        node.data = item.second.data;
        node.durable = item.second.data;
        node.mode = item.second.mode;
        const int id = Add(node);
        m_initial[folder][name] = id;
        m_now[folder][name] = id;
    }
}

// The index is the node's identity and stays valid, as nodes are not removed even when their last
// name goes. References into m_nodes may not survive this call, because the vector can move its
// elements.
int Model::Add(const Node& node) {
    m_nodes.push_back(node);
    return static_cast<int>(m_nodes.size()) - 1;
}

// Gives -1 when a part is missing or when something other than a folder stands in the middle of
// the path. Links are not followed. A folder has no entry in names until a first name is put in
// it, so a missing entry means an empty folder.
int Model::Find(const Names& names, const std::string& path) const {
    int node = 0;
    for (const std::string& part : Parts(path)) {
        const auto folder = names.find(node);
        if (m_nodes[static_cast<size_t>(node)].kind != 'd' || folder == names.end()) return -1;
        const auto it = folder->second.find(part);
        if (it == folder->second.end()) return -1;
        node = it->second;
    }
    return node;
}

// Splits path into the node of its folder, as the names stand now, and its last name. The last
// name need not exist, which lets callers use this for names about to be made. It fails for the
// root, which has no name.
bool Model::Parent(const std::string& path, int& folder, std::string& name) const {
    std::vector<std::string> parts = Parts(path);
    if (parts.empty()) return false;
    name = parts.back();
    parts.pop_back();
    std::string above;
    for (const std::string& part : parts) above += part + "/";
    folder = Find(m_now, above);
    return folder >= 0 && m_nodes[static_cast<size_t>(folder)].kind == 'd';
}

// The descriptor goes before the path, since a file written through it may have been renamed or
// removed after it was opened, or never had a name.
int Model::NodeOf(const Record& record) const {
    const auto it = m_open.find({record.pid, record.fd});
    return it != m_open.end() ? it->second : Find(m_now, record.path);
}

// Works on whichever names it is given: m_now when a change happens, or a replay in NamesOf that
// may have left out earlier changes. Hence the checks that a name is still there and still means
// the same node.
void Model::Apply(const Change& c, Names& names) {
    switch (c.kind) {
        case Change::Make:
            names[c.folder][c.name] = c.node;
            break;
        case Change::Remove: {
            // A rename's old name goes only where it still names the file.
            auto& in = names[c.folder];
            const auto it = in.find(c.name);
            // A negative node removes the name whatever it stands for.
            if (it != in.end() && (c.node < 0 || it->second == c.node)) in.erase(it);
            break;
        }
        case Change::Rename: {
            auto& in = names[c.folder];
            const auto it = in.find(c.name);
            // Old and new name change in one step, so a rename within one folder is either wholly
            // there or wholly missing in a state. A file that had the new name is replaced.
            if (it != in.end() && it->second == c.node) in.erase(it);
            in[c.toName] = c.node;
            break;
        }
        case Change::Exchange: {
            auto& from = names[c.folder];
            auto& into = names[c.toFolder];
            const auto a = from.find(c.name);
            const auto b = into.find(c.toName);
            if (a != from.end() && b != into.end()) std::swap(a->second, b->second);
            break;
        }
    }
}

// The change shows in m_now at once but counts as lasting only when waiting is empty, that is
// after a sync of the folder whose names it alters. The order of m_changes is the order of the
// replay, and Change::after holds an index into it.
void Model::Note(Change change) {
    change.waiting = {change.folder};
    Apply(change, m_now);
    m_changes.push_back(std::move(change));
}

// Takes one record, and they must come in the order of the steps. False means that the trace and
// the model no longer agree, with the reason in why.
bool Model::Play(const Record& r, std::string& why) {
    // An operation that failed changed nothing, so there is nothing to play.
    if (r.head.failed != 0) return true;
    const std::string shown =
        std::string(OpName(r.head.op)) + ' ' + r.path + (r.path2.empty() ? "" : " -> " + r.path2);
    const auto fail = [&why, &shown](const char* what) {
        why = std::string(what) + ": " + shown;
        return false;
    };
    int folder = -1;
    std::string name;
    switch (r.head.op) {
        // A mode takes effect at once and is not tracked as unsynced, so each state built later
        // shows the newest one.
        case kMode: {
            const int node = NodeOf(r);
            if (node >= 0) m_nodes[static_cast<size_t>(node)].mode = r.head.mode;
            return true;
        }
        case kOpen: {
            // Compared with the whole mask because on Linux O_TMPFILE contains the bit of
            // O_DIRECTORY: a test for any common bit would also take a plain opening of a folder
            // for this case.
            if ((r.head.flags & O_TMPFILE) == O_TMPFILE) {
                // A file without a name until a link gives it one.
                Node file;
                file.data = file.durable = MakeBytes(std::string());
                file.mode = r.head.mode;
                if (r.fd >= 0) m_open[{r.pid, r.fd}] = Add(file);
                return true;
            }
            int node = Find(m_now, r.path);
            if (node < 0) {
                if (!(r.head.flags & O_CREAT)) return fail("opened a file the model does not hold");
                if (!Parent(r.path, folder, name))
                    return fail("made a file in a folder the model does not hold");
                // A new file is empty in both its present and synced bytes. What waits is its
                // name, noted below as a change of the folder.
                Node file;
                file.data = file.durable = MakeBytes(std::string());
                file.mode = r.head.mode;
                node = Add(file);
                Change made;
                made.folder = folder;
                made.name = name;
                made.node = node;
                made.text = shown;
                Note(made);
            } else if ((r.head.flags & O_TRUNC) && m_nodes[static_cast<size_t>(node)].kind == 'f') {
                // Only the present bytes are emptied. The synced ones stay, so a cut before the
                // next sync can bring the old content back.
                m_nodes[static_cast<size_t>(node)].data = MakeBytes(std::string());
            }
            // Folders are entered here too, which lets a later fsync on that descriptor find the
            // folder. An open that gets the same number in the same process replaces the entry.
            if (r.fd >= 0) m_open[{r.pid, r.fd}] = node;
            return true;
        }
        case kWrite:
        case kTruncate: {
            const int node = NodeOf(r);
            if (node < 0 || m_nodes[static_cast<size_t>(node)].kind != 'f')
                return fail("wrote a file the model does not hold");
            Bytes& bytes = m_nodes[static_cast<size_t>(node)].data;
            std::string data = bytes->bytes;
            if (r.head.op == kTruncate) {
                data.resize(static_cast<size_t>(r.head.offset), '\0');
            } else {
                // A negative offset appends. A write past the end fills the gap with zeros: 2
                // bytes at offset 5 of a 3-byte file make it 7 long, with zeros at 3 and 4.
                const size_t at = r.head.offset < 0 ? data.size() : static_cast<size_t>(r.head.offset);
                if (data.size() < at + r.data.size()) data.resize(at + r.data.size(), '\0');
                data.replace(at, r.data.size(), r.data);
            }
            bytes = MakeBytes(std::move(data));
            return true;
        }
        // Syncing a file makes its bytes last but not its name; syncing a folder makes the changes
        // of its own names last but not the bytes of the files in it, nor the names in its
        // subfolders.
        case kFsync: {
            const int node = NodeOf(r);
            if (node < 0) return fail("synced a file the model does not hold");
            Node& n = m_nodes[static_cast<size_t>(node)];
            if (n.kind != 'd') {
                n.durable = n.data;
                return true;
            }
            for (Change& change : m_changes) change.waiting.erase(node);
            return true;
        }
        case kRename:
        case kLink: {
            Change change;
            change.text = shown;
            const auto unnamed = m_open.find({r.pid, r.fd});
            // A link with no source path names the file behind the descriptor, the way a file
            // opened with O_TMPFILE gets its first name.
            if (r.head.op == kLink && r.path.empty() && unnamed != m_open.end()) {
                if (!Parent(r.path2, change.folder, change.name))
                    return fail("linked into a folder the model does not hold");
                change.node = unnamed->second;
                Note(change);
                return true;
            }
            if (!Parent(r.path, change.folder, change.name) ||
                !Parent(r.path2, change.toFolder, change.toName))
                return fail("renamed in a folder the model does not hold");
            const auto& from = m_now[change.folder];
            const auto it = from.find(change.name);
            if (it == from.end()) return fail("renamed a name the model does not hold");
            const Node& moved = m_nodes[static_cast<size_t>(it->second)];
            // Noted at the moment of the rename or link, and kept even if the file is synced
            // later: until that sync, a cut could leave the new name on old or missing bytes.
            if (moved.kind == 'f' && moved.data->bytes != moved.durable->bytes && !IsShm(r.path))
                m_renamedUnsynced.push_back(r.path + " got its name " + r.path2 + " before it was synced");
            if (r.head.op == kLink) {
                Change made;
                made.folder = change.toFolder;
                made.name = change.toName;
                made.node = it->second;
                made.text = shown;
                Note(made);
                return true;
            }
            // Copied before Note runs, because Note changes m_now, and the iterator may point at
            // the very name it erases.
            change.node = it->second;
            if (r.head.flags & RENAME_EXCHANGE) {
                if (change.folder != change.toFolder || !m_now[change.toFolder].count(change.toName))
                    return fail("exchanged with a name the model does not hold");
                change.kind = Change::Exchange;
                Note(change);
                return true;
            }
            if (change.folder == change.toFolder) {
                change.kind = Change::Rename;
                Note(change);
                return true;
            }
            // Across folders the rename becomes two changes, each waiting for its own folder. With
            // only the new folder synced, a state can show the file under both names.
            Change made;
            made.folder = change.toFolder;
            made.name = change.toName;
            made.node = change.node;
            made.text = shown;
            Note(made);
            Change removed;
            removed.kind = Change::Remove;
            removed.folder = change.folder;
            removed.name = change.name;
            removed.node = change.node;
            // Ties the removal to the change just noted: if that one got index 4, after is 4, and
            // Kept drops the removal wherever 4 is dropped. So no state loses the file from both
            // folders. It must be read before the removal itself is noted.
            removed.after = static_cast<int>(m_changes.size()) - 1;
            removed.text = shown;
            Note(removed);
            return true;
        }
        case kSymlink:
        case kMkdir: {
            if (!Parent(r.path, folder, name)) return fail("made a name in a folder the model does not hold");
            Node node;
            node.kind = r.head.op == kMkdir ? 'd' : 'l';
            // Linux reports 0777 for a link's mode, so this agrees with what ReadTree finds.
            node.mode = r.head.op == kMkdir ? r.head.mode : 0777;
            // A link's target is its data and counts as durable from the start; only its name can
            // be lost.
            node.data = node.durable = MakeBytes(r.data);
            Change made;
            made.folder = folder;
            made.name = name;
            made.node = Add(node);
            made.text = shown;
            Note(made);
            return true;
        }
        // Only the name goes. The node stays in m_nodes, so a process that still has the file open
        // can go on writing it.
        case kUnlink:
        case kRmdir: {
            if (!Parent(r.path, folder, name)) return fail("removed from a folder the model does not hold");
            Change removed;
            removed.kind = Change::Remove;
            removed.folder = folder;
            removed.name = name;
            removed.text = shown;
            Note(removed);
            return true;
        }
        default:
            return true;
    }
}

// Says whether change i is part of the state. kept must already hold the answers for all earlier
// changes, since a change that follows a dropped one is dropped too.
bool Model::Kept(size_t i, const Choice& choice, const std::vector<bool>& kept) const {
    const Change& c = m_changes[i];
    if (c.after >= 0 && !kept[static_cast<size_t>(c.after)]) return false;
    // A synced change is in. An unsynced one is out by default when choice.durable is set and in
    // when it is not, and flipped turns that round for the changes it lists.
    return c.waiting.empty() || choice.durable == (choice.flipped.count(i) > 0);
}

Model::Names Model::NamesOf(const Choice& choice) const {
    // With nothing left out, the replay would only arrive at m_now again.
    if (!choice.durable && choice.flipped.empty()) return m_now;
    // The replay starts from the first names rather than undoing changes in m_now, since a dropped
    // change can alter what later ones find.
    Names names = m_initial;
    std::vector<bool> kept(m_changes.size(), false);
    for (size_t i = 0; i < m_changes.size(); ++i) {
        kept[i] = Kept(i, choice, kept);
        if (kept[i]) Apply(m_changes[i], names);
    }
    return names;
}

void Model::BuildInto(const Choice& choice, const Names& names, int folder, const std::string& prefix,
                      int depth, Tree& tree) const {
    const auto f = names.find(folder);
    if (depth > kMaxDepth || f == names.end()) return;
    for (const auto& n : f->second) {
        const Node& node = m_nodes[static_cast<size_t>(n.second)];
        const std::string path = prefix + n.first;
        Entry entry;
        entry.kind = node.kind;
        entry.mode = node.mode;
        entry.data = node.data;
        if (node.kind == 'f') {
            // The choice for one node wins over the general rule: 'd' is the synced bytes, 'v' the
            // present ones, 'p' the mix Partial makes. It goes by node, so each hard link of a
            // file shows the same content.
            const auto c = choice.content.find(n.second);
            const char how = c != choice.content.end() ? c->second : (choice.durable ? 'd' : 'v');
            if (how == 'd') entry.data = node.durable;
            if (how == 'p') {
                // The key is a pair of plain addresses, so the entry also holds both contents:
                // while they live, no other content can take their address and be mistaken for
                // them. Later states with the same pair reuse the mixed bytes.
                Partly& part = m_partial[{node.durable.get(), node.data.get()}];
                if (!part.kept)
                    part = {node.durable, node.data,
                            MakeBytes(Partial(node.durable->bytes, node.data->bytes))};
                entry.data = part.kept;
            }
        }
        tree[path] = entry;
        if (node.kind == 'd') BuildInto(choice, names, n.second, path + "/", depth + 1, tree);
    }
}

Tree Model::Build(const Choice& choice) const {
    Tree tree;
    BuildInto(choice, NamesOf(choice), 0, std::string(), 0, tree);
    return tree;
}

Tree Model::Now() const { return Build(Choice()); }

// A path for each node the folder holds now.
std::map<int, std::string> Model::Paths() const {
    std::map<int, std::string> paths;
    for (const auto& item : Now()) {
        const int node = Find(m_now, item.first);
        // A file with several names gets the first in path order. A node without a name now has no
        // entry, which is why users of this map fall back to "?".
        if (node >= 0 && !paths.count(node)) paths[node] = item.first;
    }
    paths[0] = ".";
    return paths;
}

// Lists states a cut at this step could leave. With 2 waiting changes and 1 unsynced file, that is
// 3 states without beforeSync (nothing kept, then each change alone) and 7 with it: 2 more for
// each change lost alone and 2 for the file. States that come out equal are not merged.
std::vector<CutState> Model::Cuts(int step, bool beforeSync) const {
    const std::map<int, std::string> paths = Paths();
    const auto pathOf = [&paths](int node) {
        const auto it = paths.find(node);
        return it == paths.end() ? std::string("?") : it->second;
    };
    std::vector<CutState> cuts;
    Choice lost;
    lost.durable = true;
    cuts.push_back({step, "nothing unsynced kept", Build(lost), 0});
    for (size_t i = 0; i < m_changes.size(); ++i) {
        if (m_changes[i].waiting.empty()) continue;
        Choice only;
        only.durable = true;
        only.flipped.insert(i);
        cuts.push_back({step, "only the unsynced change (" + m_changes[i].text + ") kept", Build(only), 0});
        if (!beforeSync) continue;
        // The opposite of the state above: all present names and bytes stay except this change and
        // those that depend on it.
        Choice alone;
        alone.flipped.insert(i);
        cuts.push_back({step, "the unsynced change (" + m_changes[i].text + ") lost", Build(alone), 0});
    }
    if (!beforeSync) return Numbered(std::move(cuts));
    // A set of nodes, so a file with two hard links is tried once.
    std::set<int> files;
    for (const auto& folder : m_now)
        for (const auto& n : folder.second)
            if (m_nodes[static_cast<size_t>(n.second)].kind == 'f') files.insert(n.second);
    for (int file : files) {
        const Node& n = m_nodes[static_cast<size_t>(file)];
        if (n.data->bytes == n.durable->bytes) continue;
        for (const char how : {'d', 'p'}) {
            Choice choice;
            // All else is as it is now, so a fault seen in this state comes from this one file's
            // bytes.
            choice.content[file] = how;
            cuts.push_back(
                {step, "the unsynced writes of " + pathOf(file) + (how == 'd' ? " lost" : " lost in part"),
                 Build(choice), 0});
        }
    }
    return Numbered(std::move(cuts));
}

// Gives a line for each thing a cut after the last played record could still undo: first the early
// renames Play noted, then names, then bytes. Empty when it finds none.
std::vector<std::string> Model::Unsynced() const {
    std::vector<std::string> problems = m_renamedUnsynced;
    const std::map<int, std::string> paths = Paths();
    Choice lasting;
    lasting.durable = true;
    const Names durable = NamesOf(lasting);
    const auto namesIn = [](const Names& names, int folder) {
        const auto it = names.find(folder);
        return it == names.end() ? std::map<std::string, int>() : it->second;
    };
    for (const auto& p : paths) {
        const int folder = p.first;
        if (m_nodes[static_cast<size_t>(folder)].kind != 'd') continue;
        // Compares what each reachable folder holds now with what it would hold if only synced
        // changes lasted. A name made and removed again without a sync is the same in both, so it
        // is no problem.
        const auto now = namesIn(m_now, folder);
        const auto kept = namesIn(durable, folder);
        std::set<std::string> names;
        for (const auto& n : now) names.insert(n.first);
        for (const auto& n : kept) names.insert(n.first);
        for (const std::string& name : names) {
            const auto v = now.find(name);
            const auto d = kept.find(name);
            // Compares nodes, with -1 for a missing name, so a name that now stands for another
            // file counts as a difference too.
            if ((v == now.end() ? -1 : v->second) == (d == kept.end() ? -1 : d->second)) continue;
            // SQLite removes a log its checkpoint emptied without syncing
            // the folder: a log that comes back holds only what the database
            // has.
            if (IsShm(name) || (v == now.end() && IsLog(name))) continue;
            // Stays the bare name if no waiting change matches. Otherwise the last one that
            // touched the name is reported, as later matches overwrite earlier ones. An unsynced
            // rename of a to b differs at both names, so its text appears twice.
            std::string by = name;
            std::set<int> waiting;
            for (const Change& c : m_changes)
                if (!c.waiting.empty() &&
                    ((c.folder == folder && c.name == name) ||
                     (c.folder == folder && c.toName == name && c.kind == Change::Rename))) {
                    by = c.text;
                    waiting = c.waiting;
                }
            std::string folders;
            for (int w : waiting)
                folders += (folders.empty() ? "" : " and ") + (paths.count(w) ? paths.at(w) : "?");
            problems.push_back(by + ": its folder " + (folders.empty() ? p.second : folders) +
                               " was not synced");
        }
    }
    // Only files that have a name now are looked at: bytes written to a removed file no longer
    // matter.
    for (const auto& p : paths) {
        const Node& n = m_nodes[static_cast<size_t>(p.first)];
        if (n.kind == 'f' && n.data->bytes != n.durable->bytes && !IsShm(p.second))
            problems.push_back(p.second + " was written and not synced");
    }
    return problems;
}

}  // namespace steps
}  // namespace kbtest
