// Loopback ports for tests: one allocator for the whole test program, and
// the kernel's socket tables for whether a peer has bound its port.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <string>
#include <vector>

namespace kbtest {

enum class Proto { Udp = 1, Tcp = 2, UdpAndTcp = 3 };

// A port on ip that nothing holds now and that no test program of the
// machine (this one included) has been handed while it lives; with span > 1
// the span - 1 ports above it are free as well (a peer's media ports). The
// ports come from below the kernel's ephemeral range, starting at a place
// given by the process id, so that bind(0) never hands them to anybody. Each
// port handed out is claimed (a lock on a file under /tmp) until its program
// ends: a port a test binds only now and then (a transport that connects
// from its listen port) is not handed to a program running beside it.
// "0.0.0.0" as ip: free on every local address. 0 when none is found.
int FreePort(Proto proto = Proto::UdpAndTcp, int span = 1, const std::string& ip = "127.0.0.1");

// Whether a live test program of the machine (this one too) holds the
// port's claim.
bool PortClaimed(int port);

// 127.0.0.1:port.
sockaddr_in Loopback(int port);

// Whether a UDP socket is bound to the port, or a TCP socket listens on it
// (both for UdpAndTcp), read from the kernel's tables: probing with a bind of
// our own could take the port at the very moment the peer binds it. A
// non-empty ip also has to match the local address (IPv4 only).
bool PortBound(Proto proto, int port, const std::string& ip = std::string());

// Waits (bounded) until PortBound holds.
bool WaitPortBound(Proto proto, int port, int ms = 10000, const std::string& ip = std::string());

// The socket inodes bound to (UDP) or listening on (TCP) the port.
std::vector<unsigned long> PortInodes(Proto proto, int port, const std::string& ip = std::string());

// Whether a thread of this process is blocked in select() or pselect(), as
// the kernel tells it: a reactor waiting on what it had in its sets when it
// began to wait.
bool AThreadWaitsInSelect();

// Calls start with free ports until it reports success, at most attempts
// times: a port found free may be taken by another program before the peer
// binds it, and the peer then tries another. The port that worked, or 0.
int RetryOnFreePort(const std::function<bool(int port)>& start, Proto proto = Proto::Udp, int span = 1,
                    int attempts = 3, const std::string& ip = "127.0.0.1");

}  // namespace kbtest
