#pragma once
// A queue message. Its message type selects the handler that a
// DMessageQueueTpl runs for it.

#include "kbl/DRef.h"

namespace kbl {

class KBL_EXPORT DMessage : public DRefObj {
public:
    explicit DMessage(int msgType = 0) : m_nMsgType(msgType) {}
    ~DMessage() override;

    int GetMsgType() const { return m_nMsgType; }
    void SetMsgType(int msgType) { m_nMsgType = msgType; }

private:
    int m_nMsgType;
};

}  // namespace kbl
