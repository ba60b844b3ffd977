// The platform SDK's extended device-configuration module as the pages see
// it, with a record of every request they send: it passes each request on to
// the SDK, or answers a chosen one with a failure, or passes nothing on.
#pragma once

#include <QString>

#include <atomic>
#include <string>
#include <vector>

#include "Keystone/DevConfigEx.h"
#include "Keystone/QueltSdk.h"

namespace RigwrightTest {

class RecordingDevConfigEx : public Quelt::IXSDKDevConfigEx {
public:
    struct Sent {
        QString kind;  // "get" or "set"
        int type = 0;
        int index = -1;       // the local alarm input
        QString name;         // the local alarm input's name
        int outstanding = 0;  // requests unanswered when this one left
        int mode = -1;        // the firewall mode
        std::vector<Quelt::NetFilterAddrInfo_t> allow;
        std::vector<Quelt::NetFilterAddrInfo_t> forbid;
        Quelt::DevConfigEx_Base* record = nullptr;  // not held: the sender's
    };

    explicit RecordingDevConfigEx(Quelt::IXSDKDevConfigEx* real);
    ~RecordingDevConfigEx() override;

    int RegisterCallBack(Quelt::fQUELTCallBack fn, void* user) override;
    int RemoveCallBack(Quelt::fQUELTCallBack fn, void* user) override;
    int SendGetConfigEx(Quelt::DevConfigEx_Base* config) override;
    int SendSetConfigEx(Quelt::DevConfigEx_Base* config) override;
    int SendOperatorEx(Quelt::DevConfigEx_Base* config) override;
    int SetConfig(Quelt::DevConfigEx_Base* config) override;

    // The set request of that local alarm input is answered with a failure
    // carrying the error code; it never reaches the device.
    void FailSetOf(int index, int errorCode);
    // The requests of that config type are recorded but not passed on.
    int swallowType = -1;
    // Negative: every request is refused at once with this value.
    int refuseWith = 0;

    std::vector<Sent> sent;  // GUI thread
    std::atomic<int> replies{0};

private:
    static int CountReply(int module, Quelt::QUELTCBMessage* message, void* user);
    Sent Note(const char* kind, Quelt::DevConfigEx_Base* config);
    int Answer(int messageId, Quelt::DevConfigEx_Base* config, int errorCode);

    Quelt::IXSDKDevConfigEx* m_pReal;
    int m_nFailIndex = -1;
    int m_nFailCode = 0;
    int m_nNextId = 1000000;
    int m_nRequests = 0;  // of the pages' types, ever sent
};

}  // namespace RigwrightTest
