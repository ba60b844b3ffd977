/*
 * Stands in for, watches and cleans up after the parties to a device page: the helper program, the
 * shared memory between program and page, and the device's web server. The segment and lock keys
 * come from the current directory, so the test's folder has to be current before these helpers are
 * used. Fake and real program folders put an executable where the page looks for it, then report
 * on it from the files it writes and from /proc. The remaining functions read segment permissions
 * out of ipcs, start a hostile page server and pick its log apart.
 */
#include "PageletTestSupport.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

#include "kbtest/Wait.h"

#include "KBPluginAPI/ModuleMessageEvent.h"
#include "PageletLink.h"

namespace RigwrightTest {

QString SegmentKeyHere(const char* name) { return PageletLink::SegmentKey(name, QDir::currentPath()); }

// Plays the program's part towards the page. The lock comes first and && stops at the first
// failure, so without the lock no segment is created here, and the second segment is not tried
// once the first has failed.
ProgramSegments::ProgramSegments()
    : m_lock(QDir::currentPath()),
      m_toPage(SegmentKeyHere(PageletLink::kProgramToPageKey)),
      m_fromPage(SegmentKeyHere(PageletLink::kPageToProgramKey)) {
    m_created = m_lock.Result() == PageletLink::ProgramLock::State::Taken &&
                m_toPage.create(PageletLink::kSegmentSize) && m_fromPage.create(PageletLink::kSegmentSize);
}

// Joins the texts of all three steps, since m_created does not tell which of them failed.
std::string ProgramSegments::Error() const {
    if (m_created) return std::string();
    return (m_lock.Why() + QLatin1String("; ") + m_toPage.errorString() + QLatin1String("; ") +
            m_fromPage.errorString())
        .toStdString();
}

std::string ProgramSegments::TakeFromPage() {
    std::string text;
    PageletLink::ReadMessage(m_fromPage, text);
    return text;
}

bool ProgramSegments::SendToPage(const std::string& message) {
    return PageletLink::WriteMessage(m_toPage, message);
}

// The probe detaches when it goes out of scope, so asking leaves no attachment behind.
bool PageToProgramSegmentExists() {
    QSharedMemory probe(SegmentKeyHere(PageletLink::kPageToProgramKey));
    return probe.attach();
}

// Makes a segment by hand under the key that QSharedMemory would use, with permissions of the
// test's choosing. The temporary QSharedMemory is there just to work out the key file's path; it
// is not attached.
ForeignSegment::ForeignSegment(const char* name, int mode)
    : m_keyFile(QSharedMemory(SegmentKeyHere(name)).nativeKey()) {
    QFile file(m_keyFile);
    // ftok needs an existing file. One that is already there is not opened, because WriteOnly
    // would truncate it.
    if (!file.exists() && !file.open(QIODevice::WriteOnly)) return;
    file.close();
    const key_t key = ftok(QFile::encodeName(m_keyFile).constData(), 'Q');
    // With IPC_EXCL an existing segment makes shmget fail instead of being taken over, and the
    // mode applies to a new segment without the umask.
    if (key != -1) m_id = shmget(key, PageletLink::kSegmentSize, IPC_CREAT | IPC_EXCL | mode);
}

ForeignSegment::~ForeignSegment() {
    if (m_id != -1) shmctl(m_id, IPC_RMID, nullptr);
    QFile::remove(m_keyFile);
}

std::string ForeignSegment::Text() const {
    if (m_id == -1) return std::string();
    void* data = shmat(m_id, nullptr, SHM_RDONLY);
    // shmat reports failure as -1, not as a null pointer.
    if (data == reinterpret_cast<void*>(-1)) return std::string();
    const char* bytes = static_cast<const char*>(data);
    // The search stops at the first NUL or at the segment's end, so a text that fills the segment
    // is not read past it.
    const std::string text(bytes, std::find(bytes, bytes + PageletLink::kSegmentSize, '\0'));
    shmdt(data);
    return text;
}

FakeProgramFolder::FakeProgramFolder() {
    QFile program(File(QString::fromLatin1(PageletLink::kProgramName)));
    program.open(QIODevice::WriteOnly);
    program.write(
        "#!/bin/sh\necho \"args=$# url=$PAGELET_URL\" >> started.txt\n"
        "[ \"$PAGELET_LOGIN_FD\" = 3 ] && cat <&3 >> login.txt\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

FakeProgramFolder::~FakeProgramFolder() { QFile::remove(PageletLink::ProgramLockPath(Path())); }

// One entry per start; the list is empty while the script has not run and the file does not exist.
QStringList FakeProgramFolder::Starts() const {
    QFile file(File(QStringLiteral("started.txt")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

RealProgramFolder::RealProgramFolder() {
    QFile::link(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/" + PageletLink::kProgramName,
                File(QString::fromLatin1(PageletLink::kProgramName)));
}

// For a script the kernel runs the interpreter with the script's path as an argument, so the path
// is sought anywhere in the command line. Names such as "self" convert to 0 and are passed over.
bool FakeProgramFolder::Running() const {
    const QByteArray program = QFile::encodeName(File(QString::fromLatin1(PageletLink::kProgramName)));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (entry.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(program))
            return true;
    }
    return false;
}

RealProgramFolder::~RealProgramFolder() { QFile::remove(PageletLink::ProgramLockPath(Path())); }

// Matches on both executable and working directory, so the same program running for another folder
// is not counted. The /proc links give resolved paths, hence the canonical form on this side: the
// folder holds just a link to the program.
std::vector<pid_t> RealProgramFolder::Programs() const {
    const QString program =
        QFileInfo(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/" + PageletLink::kProgramName)
            .canonicalFilePath();
    const QString folder = QFileInfo(Path()).canonicalFilePath();
    std::vector<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) continue;
        const QString base = QStringLiteral("/proc/") + entry;
        // A process that has ended but not been reaped links nowhere.
        if (QFileInfo(base + "/exe").symLinkTarget() == program &&
            QFileInfo(base + "/cwd").symLinkTarget() == folder)
            pids.push_back(pid);
    }
    return pids;
}

// A process is found by its executable as soon as its exec has replaced its
// memory, before the kernel has set up its arguments: its command line then
// reads empty, and the program has run none of its code. The lock, which the
// page itself takes as the sign that the program is up, is taken in its main.
pid_t RealProgramFolder::WaitForOneProgram(int ms) const {
    std::vector<pid_t> pids;
    bool up = false;
    kbtest::WaitUntil(
        [&] {
            // Kept outside the lambda so that the pid returned is from the same poll that found
            // the lock held.
            pids = Programs();
            // The folder's lock as the page looks for it.
            up = pids.size() == 1 && PageletLink::IsProgramLockHeld(QDir::currentPath());
            return up;
        },
        ms);
    // On a timeout this is -1, which a caller has to rule out before passing it to kill.
    return up ? pids[0] : -1;
}

QString RealProgramFolder::ProgramLog() const {
    QString text;
    for (const QFileInfo& file :
         QDir(File(QStringLiteral("Log"))).entryInfoList({"Pagelet_*.log"}, QDir::Files)) {
        QFile log(file.filePath());
        if (log.open(QIODevice::ReadOnly)) text += QString::fromUtf8(log.readAll());
    }
    return text;
}

void RealProgramFolder::KillPrograms() const {
    for (pid_t pid : Programs()) kill(pid, SIGKILL);
    // Waits for the processes to be gone, as kill returns before they have ended.
    kbtest::WaitUntil([&] { return Programs().empty(); });
}

// QJson values are copies, so each change is written back outwards: device into the array, then
// the array into the site.
bool LoadSiteWithCameraLogin(const QString& folder, const QString& loginPassword) {
    return LoadFixtureSiteWith(folder, [loginPassword](QJsonObject& site) {
        QJsonArray devices = site.value("devices").toArray();
        for (int i = 0; i < devices.size(); ++i) {
            QJsonObject device = devices[i].toObject();
            if (device.value("name").toString() == QLatin1String("Camera-6")) {
                device["login"] = QJsonObject{{"user", "admin"}, {"password", loginPassword}};
                devices[i] = device;
            }
        }
        site["devices"] = devices;
    });
}

// Repeats QSharedMemory's own derivation, ftok with 'Q' on the key file. The file goes away with
// the segment and ftok then gives -1, so take the key while the segment exists.
key_t SegmentSystemKey(const char* name) {
    QSharedMemory probe(SegmentKeyHere(name));
    return ftok(QFile::encodeName(probe.nativeKey()).constData(), 'Q');
}

QString SegmentPermissions(const char* name) { return ListedPermissions(SegmentSystemKey(name)); }

std::string ToolOutput(const std::string& program, const std::vector<std::string>& args) {
    kbtest::ChildOptions options;
    options.quietStderr = true;
    kbtest::Child tool(program, args, options);
    tool.Wait(10000);
    return tool.Log();
}

QString ListedPermissions(key_t native) {
    if (native == -1) return QString();
    // Matches how ipcs prints keys: eight hex digits, zero-padded, so 0x51 becomes "0x00000051".
    // The cast keeps a negative key_t from printing with a minus sign.
    const QString keyText = QStringLiteral("0x%1").arg(static_cast<uint>(native), 8, 16, QLatin1Char('0'));
    for (const QString& line : QString::fromStdString(ToolOutput("ipcs", {"-m"})).split('\n')) {
        const QStringList columns = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        // The columns start with key, shmid, owner and perms, so index 3 holds a value such as
        // "600".
        if (columns.size() >= 4 && columns[0] == keyText) return columns[3];
    }
    return QString();
}

std::unique_ptr<kbtest::Child> ServeHostilePage(const std::string& page, const std::string& login,
                                                bool challenge) {
    RouteCameraPageToTestPort();
    std::vector<std::string> args{kbtest::SourcePath("MainFrameModules/Rigwright/tests/data/HostilePage.py"),
                                  "--device",
                                  std::string(kCameraIp) + ":" + std::to_string(DevicePagePort()),
                                  "--page",
                                  page,
                                  "--login",
                                  login};
    if (!challenge) args.push_back("--no-challenge");
    auto server = std::make_unique<kbtest::Child>("python3", args);
    // Both signs are needed: the port is held, and the script has logged that it serves. Otherwise
    // its log is printed and the caller gets null.
    if (server->WaitHolding(kbtest::Proto::Tcp, DevicePagePort(), 15000) && server->WaitForLog("serving"))
        return server;
    std::fprintf(stderr, "the hostile page did not come up: %s\n", server->Log().c_str());
    return nullptr;
}

Received ReceivedBy(const std::string& log, const std::string& role) {
    Received received;
    for (const QString& line : QString::fromStdString(log).split('\n')) {
        const QStringList words = line.split(' ');
        // A request line has four words with the role first; "at" as the second word marks the
        // line that AddressOf reads. With role "other", "other GET / auth=other" adds one to
        // requests and one to withOtherLogin, while an unlisted auth value adds to requests alone.
        if (words.size() != 4 || words[0] != QString::fromStdString(role) || words[1] == "at") continue;
        ++received.requests;
        if (words[3] == "auth=device-login") ++received.withDeviceLogin;
        if (words[3] == "auth=other") ++received.withOtherLogin;
    }
    return received;
}

// The multiline option lets ^ and $ match at each line of the log. The role goes into the pattern
// unescaped, so it has to be free of regex characters.
std::string AddressOf(const std::string& log, const std::string& role) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^%1 at (\\S+)$").arg(QString::fromStdString(role)),
                           QRegularExpression::MultilineOption)
            .match(QString::fromStdString(log));
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

// The encoded form of the login, so that tests can look for it where the plain password would not
// show.
QByteArray LoginText(const char* user, const char* password) {
    return (QByteArray("username=") + user + "&password=" + password).toBase64();
}

// Returning false lets the event go on to its receiver, so the probe records codes without
// changing what happens.
bool ModuleMessageProbe::eventFilter(QObject*, QEvent* event) {
    if (event->type() == ModuleMessageEvent::EventType) {
        codes.append(static_cast<ModuleMessageEvent*>(event)->code);
    }
    return false;
}

}  // namespace RigwrightTest
