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
#include "DevicePageServer.h"
#include "kbtest/Child.h"

namespace RigwrightTest {

// Both segments made as the helper program makes them; what the page writes
// is read from "PagleteReadMem", what the test writes goes to
// "PagleteWriteMem".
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
    QSharedMemory m_toPage;
    QSharedMemory m_fromPage;
    bool m_created = false;
};

// "PagleteReadMem" can be attached (the segment exists).
bool PageToProgramSegmentExists();

// An application folder with a program "Pagelet" that appends one line per
// start to "started.txt": "args=<count> url=<PAGELET_URL>".
class FakeProgramFolder : public DevCfgAppFolder {
public:
    FakeProgramFolder();
    QStringList Starts() const;
};

// An application folder with the built helper program (a link to it).
class RealProgramFolder : public DevCfgAppFolder {
public:
    RealProgramFolder();
    // The helper programs running from this folder.
    std::vector<pid_t> Programs() const;
    // Waits (bounded) until exactly one runs; its process, or -1.
    pid_t WaitForOneProgram(int ms = 15000) const;
    // What the programs of this folder logged.
    QString ProgramLog() const;
    // Kills every program still running from here.
    void KillPrograms() const;
};

// Python's HTTP server on port 80 of Camera-6's address 127.0.0.16 serving
// a page titled title; null when it did not come up (MayBindHttpPort says
// whether it can).
std::unique_ptr<kbtest::Child> ServeDevicePage(const QString& folder, const QString& title);

// The permission bits ("600") that "ipcs -m" shows for the segment of the
// key; empty when it lists none.
QString SegmentPermissions(const char* key);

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
