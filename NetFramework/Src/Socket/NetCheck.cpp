#include "Socket/NetCheck.h"

namespace Tarsk {
namespace NetFramework {

CNetCheckManager* CNetCheckManager::Instance() {
    static CNetCheckManager mgr;
    return &mgr;
}

bool CNetCheckManager::FilterIP(const DnsIpRecord&, DnsIpInfo&, unsigned short, int, unsigned long long) {
    return false;
}

}  // namespace NetFramework
}  // namespace Tarsk
