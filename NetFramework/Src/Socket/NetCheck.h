#pragma once
#include "Socket/GetHostByName.h"

namespace Tarsk {
namespace NetFramework {

// Chooses, among several resolved addresses, the one that accepts a TCP
// connection first. Probing is not part of this build: FilterIP makes no
// choice, and its callers fall back to their default choice (the first
// answer, or the first of the preferred family).
class CNetCheckManager {
public:
    static CNetCheckManager* Instance();
    bool FilterIP(const DnsIpRecord& answers, DnsIpInfo& chosen, unsigned short port, int sockType,
                  unsigned long long timeoutMs);
};

}  // namespace NetFramework
}  // namespace Tarsk
