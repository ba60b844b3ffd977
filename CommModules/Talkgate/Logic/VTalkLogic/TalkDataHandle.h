// The talk-audio queue of one call: outgoing audio blocks are handed to the
// media library on the queue's own thread, in the order they were queued.
#pragma once

#include <cstddef>
#include <vector>

#include "Rivulet/RTSPVtCall.h"
#include "kbl/DMessage.h"
#include "kbl/DMessageQueue.h"

namespace Quelt {

class CTalkDataHandle : public kbl::DMessageQueueTpl<CTalkDataHandle> {
public:
    enum { kTalkDataMsgId = 1 };
    // Largest block handed over at once.
    static constexpr size_t kMaxBlock = 65536;

    class TalkDataMsg : public kbl::DMessage {
    public:
        // Holds exactly len bytes (at most kMaxBlock).
        TalkDataMsg(const char* data, size_t len);
        ~TalkDataMsg() override;
        std::vector<char> data;
        int nLen;
    };

    explicit CTalkDataHandle(Rivulet::ISendAudioAble* sink);
    ~CTalkDataHandle() override;

    // Starts the thread unless it runs (0 then as well).
    int Start() override;
    int Stop() override;

    void OnHandleTalkDataMsg(kbl::DMessage* msg);

protected:
    void OnUnknownMsg(kbl::DMessage* msg) override;

private:
    Rivulet::ISendAudioAble* m_pSink;
};

}  // namespace Quelt
