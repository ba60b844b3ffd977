/*
 * Copies each outgoing audio block into a message of its own, so the caller's buffer is no longer
 * needed once the message is built, and passes that copy to the media sink on the queue's thread.
 */
#include "Logic/VTalkLogic/TalkDataHandle.h"

#include <algorithm>

namespace Quelt {

// 70000 bytes are cut to 65536; a null pointer gives an empty block with nLen 0, whatever len
// says.
CTalkDataHandle::TalkDataMsg::TalkDataMsg(const char* bytes, size_t len)
    : kbl::DMessage(kTalkDataMsgId), nLen(static_cast<int>(std::min(len, kMaxBlock))) {
    if (bytes != nullptr && nLen > 0) {
        data.assign(bytes, bytes + nLen);
    } else {
        nLen = 0;
    }
}

CTalkDataHandle::TalkDataMsg::~TalkDataMsg() = default;

CTalkDataHandle::CTalkDataHandle(Rivulet::ISendAudioAble* sink) : m_pSink(sink) {
    RegisterMsgHandler(kTalkDataMsgId, &CTalkDataHandle::OnHandleTalkDataMsg);
}

CTalkDataHandle::~CTalkDataHandle() { kbl::DMessageQueue::Stop(); }

int CTalkDataHandle::Start() {
    if (IsRunning()) {
        return 0;
    }
    return kbl::DMessageQueue::Start();
}

int CTalkDataHandle::Stop() {
    if (IsRunning()) {
        kbl::DMessageQueue::Stop();
    }
    return 0;
}

void CTalkDataHandle::OnHandleTalkDataMsg(kbl::DMessage* msg) {
    auto* talk = dynamic_cast<TalkDataMsg*>(msg);
    if (talk == nullptr || m_pSink == nullptr) {
        return;
    }
    m_pSink->send(talk->data.data(), talk->nLen);
}

void CTalkDataHandle::OnUnknownMsg(kbl::DMessage* /*msg*/) {}

}  // namespace Quelt
