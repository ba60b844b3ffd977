#pragma once
#include <atomic>

#include "Core/Event.h"
#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

class CSock;
class CNetHandler;

// The object index's record of a handler; the id first so that it is the key.
struct SObjIdx : SIndex {
    CNetHandler* handler;
};

// Message type of the close request (sender == receiver).
enum { NETHANDLER_MSG_CLOSE = 12 };

// Base of every socket, timer and message handler. Handlers live in a thread
// pool (0 public, 1-63 private) that must exist before one is constructed;
// they are closed asynchronously with Close(), and handle_close runs once,
// on the thread that drops the last reference.
class CNetHandler {
public:
    CNetHandler();
    explicit CNetHandler(int poolIndex);
    virtual ~CNetHandler();
    CNetHandler(const CNetHandler&) = delete;
    CNetHandler& operator=(const CNetHandler&) = delete;

    // Results of the socket operations: > 0 new socket time-out in us,
    // 0 keep, < 0 cancel the time-out.
    virtual int handle_input(int fd);
    virtual int handle_output(int fd);
    virtual int handle_exception(int fd);
    virtual int handle_input_timeout(int fd);
    virtual int handle_output_timeout(int fd);
    virtual int handle_exception_timeout(int fd);
    // > 0 next interval in us, 0 same interval, < 0 end the timer.
    virtual long handle_timeout(long timerId);
    virtual int handle_close(CNetHandler* self);
    virtual int handle_message(long sender, unsigned int type, long info);
    virtual void Close();

    long GetID() const;
    int GetPoolIndex() const;
    void AddRef();
    void DecRef();
    void AddSock();
    void DecSock();
    long long RefCount() const;
    long long SockCount() const;
    bool IsOpen();

    int RegisterSock(CSock& sock, unsigned int mask, int timeoutUs = 0);
    int generalRegisterSock(CSock& sock, unsigned int mask, int timeoutUs = 0);
    int UnregisterSock(CSock& sock, unsigned int mask);
    int RemoveSock(CSock& sock);
    int generalUnregisterSock(CSock& sock, unsigned int mask);
    int generalRemoveSock(CSock& sock);
    long SetTimer(long long intervalUs);
    void DestroyTimer(long timerId);

    void Notify(long receiver, unsigned int type, long info);
    void Notify(unsigned int type, long info);
    // The file I/O threads are not part of this build: I/O messages are
    // delivered on the receiver's pool like any other.
    void NotifyIO(long receiver, unsigned int type, long info);
    void NotifyIO(unsigned int type, long info);
    void NotifySerial(long receiver, unsigned int type, long info, unsigned int flag);
    void NotifySerial(unsigned int type, long info, unsigned int flag);
    void SetDefaultRcer(long id);

    void* Malloc(unsigned int size);
    void Free(void* p);
    void* TsMalloc(unsigned int size);
    void TsFree(void* p);

    int CheckSock(CSock& sock);

    SObjIdx* ObjIdx();

private:
    struct Record {
        unsigned short m_magic;
        unsigned short closeReported;
        SObjIdx objIdx;
        Tarsk::Infra::CMutex mutex;
        std::atomic<long long> refCount{0};
        std::atomic<long long> sockCount{0};
        std::atomic<long long> defaultReceiver{0};
    };
    void Open(int poolIndex);
    bool EnterOpen();

    Record* m_rec;
};

}  // namespace NetFramework
}  // namespace Tarsk
