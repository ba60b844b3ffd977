// Lets a transport's reports reach the transaction manager until the
// transport is released, and makes the release wait for the reports in
// progress, with no lock held across a report: the manager takes its own
// locks inside one, and releases transports under them.
#pragma once

#include <condition_variable>
#include <mutex>

#include "Transport/Com/TportDefs.h"

namespace Tarsk {
namespace SipStack {

class CCallbackGate {
public:
    // Runs cb (when set) unless the gate is closed.
    void Call(SipTportMsgCallback cb, TportMsg* msg, void* user);
    // Closes the gate and returns once no report runs on another thread; a
    // report that the calling thread is running (the manager releases the
    // transport from within it) goes on.
    void Close();

private:
    std::mutex m_lock;
    std::condition_variable m_idle;
    bool m_closed = false;
    int m_running = 0;
};

}  // namespace SipStack
}  // namespace Tarsk
