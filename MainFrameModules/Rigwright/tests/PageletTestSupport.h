// What the device web page's tests share: the program's side of the two
// segments played by the test, a stand-in program that records how it was
// started, the page's log, and the module messages the main window gets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedMemory>
#include <QString>
#include <QWidget>

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "DevCfgTestSupport.h"
#include "PageletLink.h"
#include "kbqttest/DevicePageServer.h"
#include "kbtest/Child.h"

namespace RigwrightTest {

using kbqttest::DevicePagePort;
using kbqttest::kCameraIp;
using kbqttest::RouteCameraPageToTestPort;
using kbqttest::ServeDevicePage;

// The key of the named segment for the current (application) folder.
QString SegmentKeyHere(const char* name);

// Both segments of the current folder made as the helper program makes
// them, and its lock held; what the page writes is read from
// "PagleteReadMem"'s, what the test writes goes to "PagleteWriteMem"'s.
class ProgramSegments {
public:
    ProgramSegments();
    bool Created() const { return m_created; }
    // Why a segment could not be made ("" once both are).
    std::string Error() const;
    // The page's next message ("" when there is none).
    std::string TakeFromPage();
    bool SendToPage(const std::string& message);

private:
    PageletLink::ProgramLock m_lock;
    QSharedMemory m_toPage;
    QSharedMemory m_fromPage;
    bool m_created = false;
};

// "PagleteReadMem"'s segment of the current folder can be attached.
bool PageToProgramSegmentExists();

// A segment made by the test at the key that the named segment of the
// current folder has, with the mode given (not the helper program's 0600),
// as another local user could make it; removed when the object goes.
class ForeignSegment {
public:
    ForeignSegment(const char* name, int mode);
    ~ForeignSegment();
    ForeignSegment(const ForeignSegment&) = delete;
    ForeignSegment& operator=(const ForeignSegment&) = delete;
    bool Made() const { return m_id != -1; }
    // The segment's bytes up to the first zero byte.
    std::string Text() const;

private:
    QString m_keyFile;
    int m_id = -1;
};

// An application folder with a program "Pagelet" that appends one line per
// start to "started.txt": "args=<count> url=<PAGELET_URL>", and the login it
// is given to "login.txt".
class FakeProgramFolder : public DevCfgAppFolder {
public:
    FakeProgramFolder();
    // Also removes the folder's program lock file, which lies outside it.
    ~FakeProgramFolder();
    QStringList Starts() const;
    // Whether a program started from here still runs.
    bool Running() const;
};

// An application folder with the built helper program (a link to it).
class RealProgramFolder : public DevCfgAppFolder {
public:
    RealProgramFolder();
    // Also removes the folder's program lock file, which lies outside it.
    ~RealProgramFolder();
    // The helper programs running from this folder.
    std::vector<pid_t> Programs() const;
    // Waits (bounded) until exactly one runs and is up as the page sees it
    // (it holds the folder's lock); its process, or -1.
    pid_t WaitForOneProgram(int ms = 15000) const;
    // What the programs of this folder logged.
    QString ProgramLog() const;
    // Kills every program still running from here.
    void KillPrograms() const;
};

// The fixture site with the password the client holds for Camera-6's login
// replaced, loaded in its place.
bool LoadSiteWithCameraLogin(const QString& folder, const QString& loginPassword);

// What the program prints on its standard output (bounded), its standard
// error left out.
std::string ToolOutput(const std::string& program, const std::vector<std::string>& args);

// The System V key of the named segment of the current folder; -1 while no
// segment of that name exists (its key file goes with it).
key_t SegmentSystemKey(const char* name);
// The permission bits ("600") that "ipcs -m" shows for the segment of the
// key; empty when it lists none.
QString ListedPermissions(key_t key);
// The same for the named segment of the current folder.
QString SegmentPermissions(const char* name);

// The hostile device page (data/HostilePage.py, its page of the kind given)
// where the engines reach the camera's URL, with its two other hosts; the
// device's login is "USER:PASSWORD", which it asks for when challenge is
// set. Null when it did not come up.
std::unique_ptr<kbtest::Child> ServeHostilePage(const std::string& page, const std::string& login,
                                                bool challenge);
// What one host of that server (its role: "device", "device2", "other1",
// "other2") was sent, as its log tells it.
struct Received {
    int requests = 0;
    int withDeviceLogin = 0;
    int withOtherLogin = 0;
};
Received ReceivedBy(const std::string& log, const std::string& role);
// The role's address ("IP:PORT"), as its log tells it; "" before it is up.
std::string AddressOf(const std::string& log, const std::string& role);

// The Base64 login text of the device's URL.
QByteArray LoginText(const char* user, const char* password);

// Records the codes of the module messages an object is sent, once
// installed as its event filter.
class ModuleMessageProbe : public QObject {
public:
    QList<qint64> codes;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace RigwrightTest
