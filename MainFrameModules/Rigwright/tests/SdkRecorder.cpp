/*
 * Stands in front of a real device configuration interface and notes each get and set request
 * before it refuses it, swallows it, answers it with a failure or passes it on. Its own callback
 * on the real interface counts replies of types 69 and 121, and each note stores how many such
 * requests were still unanswered. The real interface must outlive the recorder, whose destructor
 * takes the callback off again.
 */
#include "SdkRecorder.h"

#include <memory>

#include "Keystone/QueltMessages.h"
#include "Keystone/Testing.h"

namespace RigwrightTest {

namespace {
bool IsPageType(int type) { return type == 69 || type == 121; }
}  // namespace

RecordingDevConfigEx::RecordingDevConfigEx(Quelt::IXSDKDevConfigEx* real) : m_pReal(real) {
    m_pReal->RegisterCallBack(&RecordingDevConfigEx::CountReply, this);
}

RecordingDevConfigEx::~RecordingDevConfigEx() {
    m_pReal->RemoveCallBack(&RecordingDevConfigEx::CountReply, this);
}

// Failed replies count too, since only the record's type is looked at; a message without a record
// is skipped.
int RecordingDevConfigEx::CountReply(int, Quelt::QUELTCBMessage* message, void* user) {
    if (message->config != nullptr && IsPageType(message->config->GetType())) {
        ++static_cast<RecordingDevConfigEx*>(user)->replies;
    }
    return 0;
}

int RecordingDevConfigEx::RegisterCallBack(Quelt::fQUELTCallBack fn, void* user) {
    return m_pReal->RegisterCallBack(fn, user);
}

int RecordingDevConfigEx::RemoveCallBack(Quelt::fQUELTCallBack fn, void* user) {
    return m_pReal->RemoveCallBack(fn, user);
}

RecordingDevConfigEx::Sent RecordingDevConfigEx::Note(const char* kind, Quelt::DevConfigEx_Base* config) {
    Sent sent;
    sent.kind = QString::fromLatin1(kind);
    sent.type = config->GetType();
    sent.record = config;
    // Taken before this request is counted, so it tells how many others are open: 0 for the first,
    // 1 for a second sent before any reply. Refused and swallowed requests are counted as well.
    sent.outstanding = m_nRequests - replies.load();
    if (IsPageType(sent.type)) ++m_nRequests;
    if (auto* alarm = dynamic_cast<Quelt::DevConfigEx_LocalAlarm*>(config)) {
        sent.index = alarm->alarmIndex;
        sent.name = QString::fromUtf8(alarm->name.c_str());
    }
    if (auto* firewall = dynamic_cast<Quelt::DevConfigEx_FireWallFilterRule*>(config)) {
        sent.mode = firewall->nMode;
        sent.allow = firewall->vecAllowList;
        sent.forbid = firewall->vecForbidList;
    }
    this->sent.push_back(sent);
    return sent;
}

// The failure code travels in the record while the message result is -1; the id returned is the
// one the injected message carries.
int RecordingDevConfigEx::Answer(int messageId, Quelt::DevConfigEx_Base* config, int errorCode) {
    config->nErrorCode = errorCode;
    std::shared_ptr<Quelt::QUELTCBMessage> message;
    if (messageId == 762) {
        message = std::make_shared<Quelt::DevSetConfigExMsg>();
    } else {
        message = std::make_shared<Quelt::DevGetConfigExMsg>();
    }
    message->messageId = messageId;
    message->requestId = ++m_nNextId;
    message->result = -1;
    message->config = config;
    Quelt::Testing::InjectMessage(Quelt::Testing::Module::DevConfigEx, message);
    return m_nNextId;
}

int RecordingDevConfigEx::SendGetConfigEx(Quelt::DevConfigEx_Base* config) {
    const Sent sent = Note("get", config);
    if (refuseWith < 0) return refuseWith;
    if (sent.type == swallowType) return ++m_nNextId;
    return m_pReal->SendGetConfigEx(config);
}

// Noting comes first, so refused requests are recorded too. After FailSetOf(2, 9), a type 69 set
// with alarm index 2 is answered with code 9 and never reaches the real interface, while index 3
// does.
int RecordingDevConfigEx::SendSetConfigEx(Quelt::DevConfigEx_Base* config) {
    const Sent sent = Note("set", config);
    if (refuseWith < 0) return refuseWith;
    if (sent.type == swallowType) return ++m_nNextId;
    if (sent.type == 69 && sent.index == m_nFailIndex) return Answer(762, config, m_nFailCode);
    return m_pReal->SendSetConfigEx(config);
}

int RecordingDevConfigEx::SendOperatorEx(Quelt::DevConfigEx_Base* config) {
    return m_pReal->SendOperatorEx(config);
}

int RecordingDevConfigEx::SetConfig(Quelt::DevConfigEx_Base* config) { return m_pReal->SetConfig(config); }

void RecordingDevConfigEx::FailSetOf(int index, int errorCode) {
    m_nFailIndex = index;
    m_nFailCode = errorCode;
}

}  // namespace RigwrightTest
