// The address holder's view of the network framework's storage address: a
// host text of either family turned into its numeric form.
#pragma once

#include "Socket/SockAddrStorage.h"

namespace sipstack_net {

using SockAddrStorage = Tarsk::NetFramework::CSockAddrStorage;
enum { SOCKADDR_REAL_IPV4 = 1, SOCKADDR_REAL_IPV6 = 2 };

}  // namespace sipstack_net
