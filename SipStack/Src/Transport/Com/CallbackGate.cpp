#include "Transport/Com/CallbackGate.h"

namespace Tarsk {
namespace SipStack {

namespace {

// The reports the calling thread is running, innermost first.
struct SReport {
    const CCallbackGate* gate;
    SReport* outer;
};
thread_local SReport* t_reports = nullptr;

}  // namespace

void CCallbackGate::Call(SipTportMsgCallback cb, TportMsg* msg, void* user) {
    if (!cb) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed) return;
        ++m_running;
    }
    SReport report{this, t_reports};
    t_reports = &report;
    cb(msg, user);
    t_reports = report.outer;
    // Notified under the lock: the closing thread may free the gate as soon
    // as it sees the count down.
    std::lock_guard<std::mutex> lock(m_lock);
    --m_running;
    m_idle.notify_all();
}

void CCallbackGate::Close() {
    int own = 0;
    for (SReport* r = t_reports; r; r = r->outer) own += r->gate == this;
    std::unique_lock<std::mutex> lock(m_lock);
    m_closed = true;
    m_idle.wait(lock, [&] { return m_running == own; });
}

}  // namespace SipStack
}  // namespace Tarsk
