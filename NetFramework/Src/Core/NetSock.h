#pragma once
#include "Core/Event.h"
#include "Core/NetTimer.h"

namespace Tarsk {
namespace NetFramework {

class CNetHandler;
class CThreadPool;
class CSock;

// Mask bits.
enum : unsigned int {
    NF_MASK_NONE = 0,
    NF_MASK_READ = 0x1,
    NF_MASK_WRITE = 0x2,
    NF_MASK_EXCEPT = 0x4,
    NF_MASK_TIMEOUT = 0x8,
    NF_MASK_DEALING = 0x10,
    NF_MASK_DELETE = 0x20,
    NF_MASK_PROTECT = 0x800,
    // The handler reads in short turns and says when a turn grows long
    // (CThreadPool::HandOnWait): the worker that finds the socket ready runs
    // it without first passing the wait on to another worker.
    NF_MASK_BRIEF = 0x1000,
};

// Readiness bits.
enum : unsigned short {
    TK_NOPOLL = 0,
    TK_POLLIN = 0x1,
    TK_POLLPRI = 0x2,
    TK_POLLOUT = 0x4,
    TK_POLLERR = 0x8,
    TK_POLLHUP = 0x10,
    TK_POLLIN_TIMEOUT = 0x100,
    TK_POLLOUT_TIMEOUT = 0x200,
    TK_POLLDEL = 0x400,
};

// Socket registration with the reactor and dispatch of socket events.
class CNetSock {
public:
    static int RegisterSock(CNetHandler* h, CSock& sock, unsigned int mask, int timeoutUs);
    static int generalRegisterSock(CNetHandler* h, CSock& sock, unsigned int mask, int timeoutUs);
    static int UnregisterSock(CNetHandler* h, CSock& sock, unsigned int mask);
    static int generalUnregisterSock(CNetHandler* h, CSock& sock, unsigned int mask);
    static int RemoveSock(CNetHandler* h, CSock& sock);
    static int generalRemoveSock(CNetHandler* h, CSock& sock);
    static int handle_netevent(SEvent* ev);
    static int InitEnvironment();
    static int UnInit();
    static int UnInitEnvironment();
    static int check_valid(int fd);
    static bool check_owner(SEvent* ev, long long id);

    static CSockTimer m_sock_timer;

private:
    static int Register(CNetHandler* h, int fd, unsigned int mask, int timeoutUs);
    static int Unregister(CNetHandler* h, int fd, unsigned int mask);
    static int Remove(CNetHandler* h, int fd);
    static int modify_exist_event(CNetHandler* h, SEvent* ev, unsigned int mask, int ms);
    static void remove_sock(CThreadPool* pool, SEvent* ev);
    static void reset_timer(SEvent* ev, int ms);
    static int handle_net(SEvent* ev, bool& ownerGone);
    static void handle_timeout(SEvent* ev, bool& ownerGone);
};

}  // namespace NetFramework
}  // namespace Tarsk
