// What the tests of the password, network and time pages share: a pinned
// time zone, a scripted SDK module that keeps what it was sent, a scripted
// network interface, modal runs driven from inside, replies delivered as the
// header delivers them, and Python as an oracle.
#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Keystone/QueltMessages.h"
#include "Keystone/QueltSdk.h"

namespace RigwrightTest {

// The process's time zone (TZ) for the object's life; the time page's clock
// and zone arithmetic go through the PC's local time.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

// The extended device-configuration module, scripted: it answers nothing by
// itself and keeps every record it is sent alive (a reference of its own)
// until it goes.
class RecordingDevConfigEx : public Quelt::IXSDKDevConfigEx {
public:
    ~RecordingDevConfigEx() override;

    int RegisterCallBack(Quelt::fQUELTCallBack, void*) override { return 0; }
    int RemoveCallBack(Quelt::fQUELTCallBack, void*) override { return 0; }
    int SendGetConfigEx(Quelt::DevConfigEx_Base* config) override { return Keep(gets, config); }
    int SendSetConfigEx(Quelt::DevConfigEx_Base* config) override { return Keep(sets, config); }
    int SendOperatorEx(Quelt::DevConfigEx_Base* config) override { return Keep(operators, config); }
    int SetConfig(Quelt::DevConfigEx_Base*) override { return -1; }

    // Gives back every record kept and forgets it.
    void Clear();

    // The request id of the next sends; negative: refused at once.
    int nextId = 1;
    std::vector<Quelt::DevConfigEx_Base*> gets;
    std::vector<Quelt::DevConfigEx_Base*> sets;
    std::vector<Quelt::DevConfigEx_Base*> operators;

private:
    int Keep(std::vector<Quelt::DevConfigEx_Base*>& sent, Quelt::DevConfigEx_Base* config);
};

// The SDK's device manager, scripted for the network calls.
class ScriptedNetInterface : public Quelt::IQUELTDeviceManager {
public:
    int ImportDeviceConfig(int64_t, const char*, int) override { return -1; }
    int ExportDeviceConfig(int64_t, char*, int, int&) override { return -1; }
    int GetDeviceNetInterface(int64_t key, std::string address, Quelt::tagNetInterfaceInfo& info) override;
    int SetDeviceNetInterface(int64_t key, std::string address,
                              const Quelt::tagNetInterfaceInfo& info) override;

    int getResult = 0;
    int setResult = 0;
    Quelt::tagNetInterfaceInfo reported;  // what a read gives
    std::vector<Quelt::tagNetInterfaceInfo> written;
    std::vector<std::string> addresses;  // of every call, in order
    int gets = 0;
};

// Calls open (a page's modal RefreshData) and, from inside its modal run,
// inside; the panel is rejected afterwards when it is still open. A run
// that never starts, or a panel still open after 20 s, fails the case and
// is closed: a failed test never hangs.
void RunModal(QWidget* panel, const std::function<void()>& open, const std::function<void()>& inside);

// A reply to the page, as the header hands it on.
template <class Message, class Page>
void Reply(Page* page, int result, Quelt::DevConfigEx_Base* config) {
    Message message;
    message.result = result;
    message.config = config;
    page->DealCBMessage(&message);
}

// Runs python3 with the script and the input text (its path is argv[1]);
// what the script writes to the path argv[2], or "" with error set.
std::string RunPython(const std::string& script, const std::string& input, std::string& error);

}  // namespace RigwrightTest
