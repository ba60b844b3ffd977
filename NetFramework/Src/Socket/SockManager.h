/*
 * Keeps the status objects of the framework's sockets reachable by three keys: descriptor number,
 * socket object and listening descriptor. The maps hold shared pointers, so a status outlives its
 * map entry for as long as some holder keeps a pointer to it. CSocketStatus carries a validity
 * flag that one holder clears and the others test, while CListenSocketStatus owns a small record
 * about a listening descriptor. The registry's constructor is private, so outside code reaches it
 * through instance().
 */
#pragma once
#include <atomic>
#include <map>

#include "Infra/Mutex.h"
#include "Infra/SharedPtr.h"

namespace Tarsk {
namespace NetFramework {

class CSock;

// Shared status of one descriptor: closing it through any object clears the
// valid flag, so other objects holding the same number stop touching it.
class CSocketStatus {
public:
    explicit CSocketStatus(int fd) : m_fd(fd), m_valid(true) {}
    ~CSocketStatus() {
        m_fd = -1;
        m_valid = false;
    }
    bool isValid() const { return m_valid; }
    // Clears the flag for all who share this object; the descriptor itself is not closed here.
    void setInvalid() { m_valid = false; }
    int fd() const { return m_fd; }

private:
    int m_fd;
    // Atomic, so one thread may clear it while another tests it.
    std::atomic<bool> m_valid;
};

class CListenSocketStatus {
public:
    struct Record {
        int fd;
        int port;
        int addrType;
        int first = -1;
        int second = -1;
        int third = -1;
        bool stalled = false;
    };
    // The three given values start the record; its remaining fields keep their defaults of -1 and
    // false.
    CListenSocketStatus(int fd, unsigned short port, int addrType) : m_rec(new Record{fd, port, addrType}) {}
    ~CListenSocketStatus() { delete m_rec; }
    // The destructor deletes m_rec, so a copy would delete the same record a second time.
    CListenSocketStatus(const CListenSocketStatus&) = delete;
    CListenSocketStatus& operator=(const CListenSocketStatus&) = delete;
    Record* rec() { return m_rec; }

private:
    Record* m_rec;
};

using SocketStatusPtr = Tarsk::Memory::TSharedPtr<CSocketStatus>;
using ListenStatusPtr = Tarsk::Memory::TSharedPtr<CListenSocketStatus>;

// Process-wide registry of the descriptors the framework's sockets open.
class CSockManager {
public:
    static CSockManager* instance();

    void insertValueByFD(int fd, const SocketStatusPtr& st);
    int findValueByFD(int fd, SocketStatusPtr& out);
    void deleteValueByFD(int fd);
    void insertValueBySock(CSock* sock, const SocketStatusPtr& st);
    int findValueBySock(CSock* sock, SocketStatusPtr& out);
    void updateValueBySock(CSock* sock, const SocketStatusPtr& st);
    void deleteValueBySock(CSock* sock);
    void insertValueByListenFD(int fd, const ListenStatusPtr& st);
    int findValueByListenFD(int fd, ListenStatusPtr& out);
    void deleteValueByListenFD(int fd);
    void findValueByPort(int port, unsigned int queueLen);
    void dealTheInfo(const ListenStatusPtr& st);

private:
    CSockManager() = default;
    Tarsk::Infra::CMutex m_fd_mutex;
    Tarsk::Infra::CReadWriteMutex m_sock_lock;
    Tarsk::Infra::CReadWriteMutex m_listen_lock;
    std::map<int, SocketStatusPtr> MapFdStatus;
    std::map<CSock*, SocketStatusPtr> MapSockStatus;
    std::map<int, ListenStatusPtr> MapListenFdStatus;
};

}  // namespace NetFramework
}  // namespace Tarsk
