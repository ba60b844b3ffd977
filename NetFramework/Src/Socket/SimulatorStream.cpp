/*
 * Throttles writes to another stream: Send counts the bytes passed on in the current window and
 * offers the real stream no more than what is left of the budget. WriteV is built on Send, so both
 * draw on the same count. Until SetBandWidth is called the budget is 0 and Send returns 0.
 */
#include "Socket/SimulatorStream.h"

#include "Core/NetLog.h"
#include "Infra/Time.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/SimulatorStream";

CSimulatorStream::CSimulatorStream()
    : CSock(-1, SOCK_TYPE_SIMULATOR),
      m_window_start(static_cast<long long>(Tarsk::Infra::CTime::getCurrentMilliSecond())) {}

CSimulatorStream::~CSimulatorStream() { m_sockfd = -1; }  // the real stream owns the descriptor

void CSimulatorStream::SetRealSocket(CSockStream* stream) {
    m_real = stream;
    m_sockfd = stream ? stream->GetHandle() : -1;
}

int CSimulatorStream::SetBandWidth(unsigned int mbps) {
    // 131072 bytes are one mebibit, so 8 gives 1048576 bytes per window.
    m_budget = (mbps % 4096) * 131072;
    return 0;
}

int CSimulatorStream::Send(const char* buf, unsigned int len) {
    long long now = static_cast<long long>(Tarsk::Infra::CTime::getCurrentMilliSecond());
    if (now - m_window_start > 1000) {
        m_sent = 0;
        m_window_start = now;
    }
    if (m_sent >= m_budget) return 0;
    unsigned long long room = m_budget - m_sent;
    int n = static_cast<int>(len < room ? len : room);
    // Without a real stream the bytes count as sent, though nothing is written.
    if (m_real) n = m_real->Send(buf, static_cast<unsigned int>(n));
    if (n > 0) m_sent += static_cast<unsigned long long>(n);
    return n;
}

int CSimulatorStream::WriteV(const struct iovec* iov, int count) {
    if (!iov) return -1;
    if (count <= 0) return 0;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        int r = Send(static_cast<const char*>(iov[i].iov_base), static_cast<unsigned int>(iov[i].iov_len));
        if (r <= 0) {
            if (r < 0)
                NF_LOG(NF_WARN, kSrc, "this:%p %s : Send failed! vector[%d].iov_base:%p, len:%lu, fd:%d\n",
                       static_cast<void*>(this), "WriteV", i, iov[i].iov_base,
                       static_cast<unsigned long>(iov[i].iov_len), m_sockfd);
            // Bytes already passed on win over an error: with 100 sent and the second vector
            // failing, the caller gets 100.
            return total > 0 ? total : r;
        }
        total += r;
        if (static_cast<size_t>(r) < iov[i].iov_len) break;
    }
    return total;
}

}  // namespace NetFramework
}  // namespace Tarsk
