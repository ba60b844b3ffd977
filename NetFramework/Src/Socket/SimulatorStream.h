#pragma once
#include <sys/uio.h>

#include "Socket/Sock.h"

namespace Tarsk {
namespace NetFramework {

class CSockStream;

// A stream that sends through a real stream but never more than its budget
// of bytes per one-second window.
class CSimulatorStream : public CSock {
public:
    CSimulatorStream();
    ~CSimulatorStream() override;
    void SetRealSocket(CSockStream* stream);
    int SetBandWidth(unsigned int mbps);
    int Send(const char* buf, unsigned int len);
    int WriteV(const struct iovec* iov, int count);

private:
    unsigned int m_budget = 0;
    unsigned long long m_sent = 0;
    long long m_window_start;
    CSockStream* m_real = nullptr;
};

}  // namespace NetFramework
}  // namespace Tarsk
