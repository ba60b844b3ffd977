// What the device web page and its helper program "Pagelet" share: the
// program's name, how it is handed the URL, the two shared-memory segments
// and the messages in them.
//
// Each segment holds at most one message: its JSON text (UTF-8) from the
// first byte on, zero bytes after it up to the segment's end; a segment
// whose first byte is zero is empty. The writer zero-fills the segment
// before copying a message in, the reader after taking one out, both under
// the segment's lock. The program creates both segments (System V shared
// memory, readable and writable by its user only) and the page attaches.
// "OpenUrl" carries the device's login beside the URL: neither side uses a
// segment that another user made or could read.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "kbl/Json.h"

class QSharedMemory;

namespace PageletLink {

// The helper program in the application folder.
constexpr const char kProgramName[] = "Pagelet";
// The environment variable that carries the URL to the program. The URL
// never holds the device's login: a URL shows in titles, logs and the
// page's own script.
constexpr const char kUrlVariable[] = "PAGELET_URL";
// The device's login reaches the program at its start on a descriptor of
// its own (kLoginDescriptor, named by this variable): the read end of a pipe
// that holds LoginJson's text and then ends, never in its environment or on
// its command line, which other programs can read.
constexpr const char kLoginVariable[] = "PAGELET_LOGIN_FD";
constexpr int kLoginDescriptor = 3;
// The names of the segment the program writes and the page reads, and of
// the one the page writes and the program reads; SegmentKey makes the keys.
constexpr const char kProgramToPageKey[] = "PagleteWriteMem";
constexpr const char kPageToProgramKey[] = "PagleteReadMem";
// The size the program gives both segments.
constexpr int kSegmentSize = 4096;
// Set to "stdin" by the client that starts the program: the program's
// standard input is then the read end of a pipe whose write end only the
// client holds, so that it reaches its end when the client ends, however the
// client ends (killed included), and the program ends with it.
constexpr const char kLifelineVariable[] = "PAGELET_LIFELINE";
// The keys of the client's window that its embedded page hands back to it
// (its menus' letters, Ctrl+Q, ...): QKeySequence's portable texts, "; "
// between two. Set by the client that starts the program; the program's
// window passes each of them to the client ("ClientKey", with the key's
// text) instead of giving it to the page, as it does Escape, and Tab or
// Shift+Tab out of the page's last or first field.
constexpr const char kClientKeysVariable[] = "PAGELET_CLIENT_KEYS";

// The lock that the one program serving the client of an application folder
// holds for its life: the program of the same folder (and so of the same
// segments) started next finds it held and leaves, and the page tells a
// running program's segments from those a killed one left. The kernel lets
// it go however the holder ends. It is a lock of the open file (not of the
// process), so that a test that plays the program in the page's own process
// can hold it too.
//
// The file lies where only its user can make files (ProgramLockFolder): in a
// folder that others may write in, another user could make it first, under
// its predictable name, and keep the page from ever showing. A file of this
// user's own with another mode is set back to 0600; a file or folder that is
// not this user's own is refused, and Why() says whose it is; so is a file
// with more than one link (another name for it, which could be one of the
// user's own files that the lock would overwrite).
class ProgramLock {
public:
    enum class State { Taken, Held, Refused };
    // Tries to take the folder's lock; makes the lock's folder and file when
    // they are missing.
    explicit ProgramLock(const QString& applicationFolder);
    // Lets it go.
    ~ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;
    State Result() const { return m_state; }
    // Held: the process that holds it (0 when it cannot be told). Refused:
    // no folder for it can be used, the file cannot be opened or locked, or
    // it is not this user's own.
    qint64 Holder() const { return m_holder; }
    QString Why() const { return m_why; }

private:
    State m_state = State::Refused;
    qint64 m_holder = 0;
    QString m_why;
    int m_fd = -1;
};
// The folder of the lock files: the first of these in which only this user
// can make files.
// 1. $XDG_RUNTIME_DIR (the user's own folder for such files, which the
//    system makes), when it names a folder of this user's own that others
//    cannot write in; it is never made or changed here.
// 2. "Pagelet" in the user's cache folder ($XDG_CACHE_HOME when it is an
//    absolute path, else ".cache" in the home folder: $HOME when it is an
//    absolute path, else UserEntryHome()), made with mode 0700 when missing
//    (with the cache folder), set back to 0700, and never reached through a
//    link. A relative value is never used: it would name a folder below
//    whichever folder the client was started in.
// 3. The application folder, when it is this user's own and others cannot
//    write in it; it is never changed here.
// "Others" are every user but the owner: a folder that its group may write
// in is refused as one that everybody may.
// Each of them is made or set back when this is asked. "" when none can be
// used, with why in *why.
QString ProgramLockFolder(const QString& applicationFolder, QString* why = nullptr);
// The lock file: in that folder, named like the segments' keys ("" when
// there is no folder for it).
QString ProgramLockPath(const QString& applicationFolder);
// The home folder of this user's entry in the system's user list (su and
// services may leave $HOME unset); "" when there is none or it is not an
// absolute path.
QString UserEntryHome();
// Whether a program (or anything, in this process too) holds the lock.
bool IsProgramLockHeld(const QString& applicationFolder);
// Why no program of the application folder could take its lock now; ""
// when one could, or holds it. Makes the lock's folder and file as a
// program would, and takes no lock.
QString ProgramLockRefusal(const QString& applicationFolder);

// A program started detached, followed through a process descriptor, so that
// a later process that is given the same id is never taken for it. Where the
// kernel has no process descriptors or refuses them (an older kernel, a
// container's system-call filter), it is followed by its id together with
// its start time: a process of that id that started at another time is
// another process, and is never signalled.
class StartedProgram {
public:
    StartedProgram() = default;
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    void Follow(qint64 pid);
    // Whether it still runs; one that has ended is forgotten.
    bool IsRunning();
    // Kills it (never another process that was given its id since); it runs
    // on until the kernel has ended it. false when it has ended already.
    bool End();
    qint64 Pid() const { return m_pid; }
    // Why the program followed last has no process descriptor (the error of
    // the refusal); 0 when it has one.
    int DescriptorError() const { return m_descriptorError; }

private:
    friend void AlterRecordedStartTime(StartedProgram& program, qint64 ticks);
    void Forget();
    // Without a descriptor: the program's process still runs under its id.
    bool IsSameProcess() const;
    qint64 m_pid = 0;
    int m_fd = -1;
    int m_descriptorError = 0;
    // Clock ticks since the system's start, as /proc/<pid>/stat gives it.
    quint64 m_startTime = 0;
};
// Test seams: behave as if the kernel refused process descriptors; shift
// the start time recorded for a program followed without one; let kills
// take no effect, as on a process stuck in the kernel (End still succeeds).
void RefuseProcessDescriptors(bool refuse);
void AlterRecordedStartTime(StartedProgram& program, qint64 ticks);
void SwallowKills(bool swallow);

namespace Testing {
// Answers the home folder of the user's entry in place of the user list
// (UserEntryHome), so that a test without $HOME makes its cache folder in a
// folder of its own; an empty function restores the user list.
void SetUserEntryHome(std::function<QString()> home);
}  // namespace Testing

// The client's end of that pipe, open for the object's life.
class Lifeline {
public:
    Lifeline();
    ~Lifeline();
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;
    bool IsValid() const { return m_read != -1; }
    // The read end, of which a started program's standard input is a copy;
    // like the write end, no program inherits it otherwise.
    int ProgramEnd() const { return m_read; }

private:
    int m_read = -1;
    int m_write = -1;
};

// {"method": method, "value": value} in the styled (indented) form; a null
// value is left out.
// The key of a segment: its name, the user's id and the application folder,
// so that a program of another user or of another installation is never met.
QString SegmentKey(const char* name, const QString& applicationFolder);
// Whether the segment that the key names now exists, belongs to this user
// (owner and creator) and is readable and writable by it only (mode 0600).
bool IsPrivate(const QSharedMemory& segment);
// Creates the segment with mode 0600; one that exists already (a killed
// program's) is taken over only when it is private. false otherwise.
bool CreatePrivate(QSharedMemory& segment, int size);
// Attaches read-write to an existing segment, only when it is private.
bool AttachPrivate(QSharedMemory& segment);

std::string PacketJson(const std::string& method, const kbl::Json::Value& value);
// The device's login as the program is given it: {"user": …, "password": …}.
std::string LoginJson(const std::string& user, const std::string& password);
// "OpenUrl": the URL as its value, the login beside it ("user", "password").
std::string OpenUrlJson(const std::string& url, const std::string& user, const std::string& password);
// The login of either: false when it names no user.
bool LoginOf(const kbl::Json::Value& root, std::string& user, std::string& password);
// The member as a text: "" unless it is a string.
std::string ParserString(const kbl::Json::Value& root, const char* key);
// The member as a number: -1 unless it is an integer.
int64_t ParserInt(const kbl::Json::Value& root, const char* key);
// false for text that is no JSON or null.
bool Parse(const std::string& text, kbl::Json::Value& root);

// Writes the message into the attached segment: the whole segment zeroed,
// then at most its size of the message copied in. false when the segment is
// not attached or cannot be locked.
bool WriteMessage(QSharedMemory& segment, const std::string& message);
// Takes the message out of the attached segment: the text up to the first
// zero byte (at most the segment's size); a segment that held one is zeroed.
// true when a message was taken.
bool ReadMessage(QSharedMemory& segment, std::string& message);
// true when the segment's first byte is zero (room for a message).
bool IsEmpty(QSharedMemory& segment);

}  // namespace PageletLink
