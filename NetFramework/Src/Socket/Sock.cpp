/*
 * Wraps TCP descriptors and keeps CSockManager informed of them: a status object is mapped both by
 * descriptor and by CSock, and a successful close marks it invalid, so that another CSock sharing
 * it refuses to act on a number the system may have reused. A stream gets its descriptor from a
 * connect call or through Attach, an acceptor from Open; Accept passes each new connection to a
 * stream through Attach. Send, WriteV and Recv return 0 for "try again later" and -1 for failure.
 * m_block is only a wish until set_block_opt applies it to a descriptor.
 */
#include "Socket/Sock.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Core/NetLog.h"
#include "Infra/Time.h"
#include "Socket/SockAddr.h"
#include "Socket/SockManager.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSockSrc = "Src/Socket/Sock";
static const char* kStreamSrc = "Src/Socket/SockStream";
static const char* kAcceptSrc = "Src/Socket/SockAcceptor";

// A storage address can hold either family, so its own type does not tell which socket to create;
// callers need the type of what was put into it. A result of 1 leads to an AF_INET socket and 2 to
// AF_INET6; the openers reject other values.
int SockAddrCallType(const CSockAddr& addr) {
    if (addr.GetType() == SOCKADDR_TYPE_STORAGE)
        return static_cast<const CSockAddrStorage&>(addr).GetInputType();
    return addr.GetType();
}

// Fills a peer or local address object from a socket-address answer.
static int FillAddr(CSockAddr* addr, const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET && addr->GetType() == SOCKADDR_TYPE_IPV4)
        return static_cast<CSockAddrIPv4*>(addr)->SetAddr(reinterpret_cast<const sockaddr_in&>(ss));
    if (ss.ss_family == AF_INET6 && addr->GetType() == SOCKADDR_TYPE_IPV6)
        return static_cast<CSockAddrIPv6*>(addr)->SetAddr(reinterpret_cast<const sockaddr_in6*>(&ss));
    if (addr->GetType() == SOCKADDR_TYPE_STORAGE)
        return static_cast<CSockAddrStorage*>(addr)->SetAddr(reinterpret_cast<const sockaddr*>(&ss));
    // Reached when the address object cannot take the family, such as an IPv6 answer for a
    // CSockAddrIPv4. The separate code lets GetRemoteAddr log the mismatch; both getters turn it
    // into -1.
    return -2;
}

CSock::CSock() : m_sockfd(-1), m_type(SOCK_TYPE_PLAIN), m_block(false) {}

CSock::CSock(int fd, unsigned int type) : m_sockfd(fd), m_type(type), m_block(false) {}

CSock::~CSock() {
    // real_Close instead of Close, because Close turns SSL types away and would leave their
    // descriptor open. It has to run while this object is still mapped in the manager, since it
    // finds the status through that mapping. With m_sockfd at -1 it does nothing, which is how a
    // subclass keeps a borrowed descriptor from being closed.
    real_Close();
    CSockManager::instance()->deleteValueBySock(this);
    m_sockfd = -1;
}

int CSock::doProxyRegister(CNetHandler*, CSock&, unsigned int, int) { return 0; }
int CSock::doProxyUnregisterSock(CNetHandler*, CSock&, unsigned int) { return 0; }
int CSock::doProxyRemoveSock(CNetHandler*, CSock&) { return 0; }

int CSock::StatusCheck(const char* op, bool closeForm) {
    SocketStatusPtr st;
    // A socket the manager cannot find passes; the check fails for a status that is found and
    // marked invalid. closeForm changes nothing but the wording of the log line.
    if (CSockManager::instance()->findValueBySock(this, st) == 0 && !st->isValid()) {
        if (closeForm)
            NF_LOG(NF_WARN, kSockSrc, "this:%p SockManager error! %s failed! fd: %d is INVALID\n",
                   static_cast<void*>(this), op, m_sockfd);
        else
            NF_LOG(NF_WARN, kSockSrc, "this:%p SockManager error! %s failed! sockfd: %d is INVALID\n",
                   static_cast<void*>(this), op, m_sockfd);
        return -1;
    }
    return 0;
}

void CSock::BindNewDescriptor(int fd) {
    // The same status object goes into both maps. A later Attach of this descriptor finds it by
    // number and shares it, so a close through one socket shows up as invalid in the other.
    SocketStatusPtr st(new CSocketStatus(fd));
    CSockManager::instance()->insertValueByFD(fd, st);
    CSockManager::instance()->updateValueBySock(this, st);
}

void CSock::SetBlockOpt(bool block) {
    bool old = m_block;
    // The wish is stored even without a descriptor: set_block_opt then returns 0, and Connect,
    // Open or Attach apply the value later. An unchanged value costs no system call.
    m_block = block;
    if (old != block && set_block_opt() != 0)
        NF_LOG(NF_ERROR, kSockSrc, "this:%p %s : SetBlockOpt failed! fd[%d], error:%d,%s\n",
               static_cast<void*>(this), "SetBlockOpt", m_sockfd, errno, strerror(errno));
}

int CSock::set_block_opt() {
    if (m_sockfd == -1) return 0;
    if (StatusCheck("set_block_opt") != 0) return -1;
    int fl = fcntl(m_sockfd, F_GETFL);
    if (fl >= 0) {
        // F_SETFL replaces the whole set of status flags, so the current ones are read first and
        // only O_NONBLOCK is changed.
        fl = m_block ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK);
        if (fcntl(m_sockfd, F_SETFL, fl) == 0) return 0;
    }
    NF_LOG(NF_WARN, kSockSrc, "this:%p %s : set socket block failed! fd[%d], error:%d,%s\n",
           static_cast<void*>(this), "set_block_opt", m_sockfd, errno, strerror(errno));
    return -1;
}

int CSock::Close() {
    if (m_sockfd < 0) return -1;
    // An SSL type is refused with its descriptor left open, so -1 from Close does not mean that
    // the socket is gone. real_Close makes no such distinction.
    if (m_type == SOCK_TYPE_SSL || m_type == SOCK_TYPE_SSL_OTHER) {
        NF_LOG(NF_ERROR, kSockSrc, "this:%p CSock::Close ssl_socket fd: %d, Type: %u\n",
               static_cast<void*>(this), m_sockfd, m_type);
        return -1;
    }
    return real_Close();
}

int CSock::real_Close() {
    if (m_sockfd < 0) return -1;
    SocketStatusPtr st;
    bool found = CSockManager::instance()->findValueBySock(this, st) == 0;
    // An invalid status means that a socket sharing it has already closed the descriptor, and the
    // number may belong to a new connection by now. Closing it again could cut that one off.
    // m_sockfd keeps its value, which is why PrepareConnect clears it after this failure.
    if (found && !st->isValid()) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p SockManager error! %s failed! fd: %d is INVALID\n",
               static_cast<void*>(this), "real_Close", m_sockfd);
        return -1;
    }
    // Both entries are deleted before close: once the number is free, another thread may receive
    // and register it, and a late delete would remove the newcomer's entry.
    CSockManager::instance()->deleteValueByFD(m_sockfd);
    CSockManager::instance()->deleteValueByListenFD(m_sockfd);
    if (close(m_sockfd) != 0) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p CSock::Close failed! fd[%d], error:%d,%s\n",
               static_cast<void*>(this), m_sockfd, errno, strerror(errno));
        m_sockfd = -1;
        return -1;
    }
    // Sockets sharing this status now fail StatusCheck instead of touching the freed number.
    if (found) st->setInvalid();
    m_sockfd = -1;
    return 0;
}

int CSock::GetLocalAddr(CSockAddr* addr) {
    if (!addr) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : Invalid local addresst type! fd:%d\n",
               static_cast<void*>(this), "GetLocalAddr", m_sockfd);
        return -1;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    if (getsockname(m_sockfd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : getsockname failed! fd[%d], error:%d,%s\n",
               static_cast<void*>(this), "GetLocalAddr", m_sockfd, errno, strerror(errno));
        return -1;
    }
    int rc = FillAddr(addr, ss);
    return rc == -2 ? -1 : rc;
}

int CSock::GetRemoteAddr(CSockAddr* addr) {
    if (!addr) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : Invalid remote addresst type! fd:%d\n",
               static_cast<void*>(this), "GetRemoteAddr", m_sockfd);
        return -1;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    if (getpeername(m_sockfd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : getpeername failed! fd[%d], error:%d,%s\n",
               static_cast<void*>(this), "GetRemoteAddr", m_sockfd, errno, strerror(errno));
        return -1;
    }
    int rc = FillAddr(addr, ss);
    if (rc == -2) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : Unkonw Sockaddr Type[%u].\n", static_cast<void*>(this),
               "GetRemoteAddr", static_cast<unsigned int>(addr->GetType()));
        return -1;
    }
    return rc;
}

int CSock::Attach(int fd) {
    // Taking a second descriptor would lose track of the first, so an object that holds one must
    // Detach or Close before it can attach again.
    if (m_sockfd != -1) {
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : Attach sockfd failed, m_sockfd: %d is valid, sockfd :%d\n",
               static_cast<void*>(this), "Attach", m_sockfd, fd);
        return -1;
    }
    SocketStatusPtr st;
    // A descriptor that Accept registered, or that another CSock gave up through Detach, already
    // has a status, and this object shares it. One made elsewhere gets a status of its own.
    if (CSockManager::instance()->findValueByFD(fd, st) == 0) {
        CSockManager::instance()->updateValueBySock(this, st);
    } else {
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : Externally created sockfd: %d\n", static_cast<void*>(this),
               "Attach", fd);
        BindNewDescriptor(fd);
    }
    m_sockfd = fd;
    // Starting at -1 makes a failed getsockopt show up in the second log line too. A pending
    // socket error is only logged and does not stop the attach. Reading SO_ERROR also clears it,
    // so a later GetConnectStatus will not see that error.
    int err = -1;
    socklen_t len = sizeof(err);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : getsockopt error, fd: %d, error:%d, %s\n",
               static_cast<void*>(this), "Attach", fd, errno, strerror(errno));
    if (err != 0)
        NF_LOG(NF_WARN, kSockSrc, "this:%p %s : error: %d\n", static_cast<void*>(this), "Attach", err);
    // m_sockfd is already set here, so after a failure the object still owns the descriptor
    // although -1 is returned. Accept checks for this to decide who closes it.
    return set_block_opt() == -1 ? -1 : 0;
}

int CSock::Detach() {
    // Cuts only this object's link to the status; the entry under the descriptor number stays for
    // the next Attach to find. The returned descriptor is still open and belongs to the caller,
    // and it is -1 if nothing was attached.
    CSockManager::instance()->updateValueBySock(this, SocketStatusPtr());
    int fd = m_sockfd;
    m_sockfd = -1;
    return fd;
}

// Serves streams and acceptors alike: src puts the log line under the calling class, op names the
// public method.
int CSock::SetIntOpt(const char* src, const char* op, int level, int opt, int value) {
    if (StatusCheck(op) != 0) return -1;
    if (setsockopt(m_sockfd, level, opt, &value, sizeof(value)) != 0) {
        NF_LOG(NF_WARN, src, "this:%p %s : setsockopt failed! fd[%d], error:%d, %s\n",
               static_cast<void*>(this), op, m_sockfd, errno, strerror(errno));
        return -1;
    }
    return 0;
}

int CSock::GetIntOpt(const char* src, const char* op, int level, int opt) {
    if (StatusCheck(op) != 0) return -1;
    int value = 0;
    socklen_t len = sizeof(value);
    if (getsockopt(m_sockfd, level, opt, &value, &len) != 0) {
        NF_LOG(NF_WARN, src, "this:%p %s : getsockopt failed! fd[%d], error:%d, %s\n",
               static_cast<void*>(this), op, m_sockfd, errno, strerror(errno));
        return -1;
    }
    // The value and the failure code share one int. That works for the buffer sizes read through
    // here, which are not negative.
    return value;
}

int CSock::SetQos(const char* src, int value) {
    if (StatusCheck("SetSockQos") != 0) return -1;
    // The value is written as the whole TOS byte, hence 0 to 255. A DSCP takes the upper six bits
    // of that byte, so DSCP 46 has to be passed as 184 (46 * 4), although the log text calls the
    // parameter dscp.
    if (value < 0 || value > 255) {
        NF_LOG(NF_WARN, src, "this:%p %s : SetSockQos failed! Invalid parameter: dscp:%d, fd:%d\n",
               static_cast<void*>(this), "SetSockQos", value, m_sockfd);
        return -1;
    }
    if (setsockopt(m_sockfd, IPPROTO_IP, IP_TOS, &value, sizeof(value)) != 0) {
        NF_LOG(NF_WARN, src, "this:%p %s : setsockopt failed! fd:%d, error:%d, %s\n",
               static_cast<void*>(this), "SetSockQos", m_sockfd, errno, strerror(errno));
        return -1;
    }
    return 0;
}

int CSock::SetPriority(const char* src) {
    if (StatusCheck("SetSockPriority") != 0) return -1;
    NF_LOG(NF_WARN, src,
           "this:%p %s : Invalid setting, This feature is not supported on this platform! fd: %d\n",
           static_cast<void*>(this), "SetSockPriority", m_sockfd);
    return -1;
}

// ---- stream -------------------------------------------------------------------

CSockStream::CSockStream() : CSock(-1, SOCK_TYPE_STREAM) {
    // Enters the stream with an empty status, as it has no descriptor yet; BindNewDescriptor or
    // Attach puts a real one in its place.
    CSockManager::instance()->insertValueBySock(this, SocketStatusPtr());
}

int CSockStream::PrepareConnect(const char* op, CSockAddr& remote, CSockAddr* local) {
    // Both addresses are checked before the old connection is touched, so a call with a wrong type
    // leaves an open socket working. The local type has to match because the socket is created for
    // one family and is used for both bind and connect.
    int type = SockAddrCallType(remote);
    if (type != 1 && type != 2) {
        NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : SockAddr remote type[%u] error\n", static_cast<void*>(this),
               op, static_cast<unsigned int>(type));
        return -1;
    }
    if (local && SockAddrCallType(*local) != type) {
        NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : SockAddr local type[%u] error\n", static_cast<void*>(this),
               op, static_cast<unsigned int>(SockAddrCallType(*local)));
        return -1;
    }
    if (m_sockfd >= 0) {
        // Re-opening: the old descriptor goes through the real close so that
        // the socket manager forgets it.
        NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : socket fd[%d] has opened, close old first\n",
               static_cast<void*>(this), op, m_sockfd);
        // real_Close refuses a descriptor whose status is invalid and leaves m_sockfd set. The
        // stale number and status are then dropped by hand, so that the new descriptor starts
        // without them.
        if (real_Close() != 0) {
            m_sockfd = -1;
            CSockManager::instance()->updateValueBySock(this, SocketStatusPtr());
        }
    }
    int fd = socket(type == 1 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : create socket failed! error:%d, %s\n",
               static_cast<void*>(this), op, errno, strerror(errno));
        return -1;
    }
    BindNewDescriptor(fd);
    m_sockfd = fd;
    return 0;
}

int CSockStream::BindAndConnect(const char* op, CSockAddr& remote, CSockAddr* local) {
    sockaddr_storage ss{};
    if (local) {
        local->GetAddr(reinterpret_cast<sockaddr*>(&ss));
        if (bind(m_sockfd, reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(local->GetAddrLen())) !=
            0) {
            NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : bind failed! port[%d], fd[%d], error:%d, %s\n",
                   static_cast<void*>(this), op, ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port),
                   m_sockfd, errno, strerror(errno));
            return -1;
        }
    }
    // ss serves both addresses; clearing it keeps bytes of the local one out of the remote one.
    memset(&ss, 0, sizeof(ss));
    remote.GetAddr(reinterpret_cast<sockaddr*>(&ss));
    // On a non-blocking socket connect reports EINPROGRESS while the handshake is still running,
    // and that is accepted here. For such a socket 0 means started, not connected; the outcome
    // comes from GetConnectStatus once the socket is writable.
    if (connect(m_sockfd, reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(remote.GetAddrLen())) ==
            0 ||
        errno == EINPROGRESS || errno == EAGAIN)
        return 0;
    NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : connect faield! fd[%d], error:%d, %s\n",
           static_cast<void*>(this), op, m_sockfd, errno, strerror(errno));
    Close();
    m_sockfd = -1;
    return -1;
}

int CSockStream::Connect(CSockAddr& remote, CSockAddr* local) {
    if (PrepareConnect("Connect", remote, local) != 0) return -1;
    // A new descriptor starts out blocking, so the stored mode has to be applied before connect,
    // or the call would wait for the handshake.
    if (set_block_opt() == -1) return -1;
    return BindAndConnect("Connect", remote, local);
}

static int SetTimeo(int fd, int opt, int ms) {
    timeval tv;
    // 2500 ms becomes 2 s and 500000 us. Zero in both fields switches the timeout off.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof(tv));
}

int CSockStream::synConnect(CSockAddr& remote, CSockAddr* local, int timeoutMs) {
    const char* op = "synConnect";
    if (PrepareConnect(op, remote, local) != 0) return -1;
    bool wasBlocking = m_block;
    // The new descriptor is blocking by default, so a change is needed only if the stored mode is
    // non-blocking. SetBlockOpt updates m_block as well, which the next test reads.
    if (!wasBlocking) SetBlockOpt(true);
    if (m_block) {
        NF_LOG(NF_INFO, kStreamSrc,
               "this:%p %s : The sockfd: %d is block! Set TCP connection timeout to: %dms\n",
               static_cast<void*>(this), op, m_sockfd, timeoutMs);
        // Linux applies SO_SNDTIMEO to a blocking connect, and that is what limits the wait.
        if (SetTimeo(m_sockfd, SO_RCVTIMEO, timeoutMs) != 0 ||
            SetTimeo(m_sockfd, SO_SNDTIMEO, timeoutMs) != 0) {
            NF_LOG(NF_WARN, kStreamSrc,
                   "this:%p %s :Set SO_RCVTIMEO failed! fd[%d], send_t[%d], recv_t[%d], errno:%d,%s\n",
                   static_cast<void*>(this), op, m_sockfd, timeoutMs, timeoutMs, errno, strerror(errno));
            return -1;
        }
    }
    int rc = BindAndConnect(op, remote, local);
    // Done before rc is looked at, so the non-blocking mode is back after a failed connect too. If
    // the descriptor is already gone, only m_block changes.
    if (!wasBlocking) SetBlockOpt(false);
    if (rc != 0) return -1;
    // The limits would otherwise stay on the descriptor and apply to later blocking sends and
    // reads.
    if (SetTimeo(m_sockfd, SO_RCVTIMEO, 0) != 0 || SetTimeo(m_sockfd, SO_SNDTIMEO, 0) != 0) {
        NF_LOG(NF_WARN, kStreamSrc,
               "this:%p %s :Set SO_RCVTIMEO failed! fd[%d], send_t[%d], recv_t[%d], errno:%d,%s\n",
               static_cast<void*>(this), op, m_sockfd, 0, 0, errno, strerror(errno));
        return -1;
    }
    return 0;
}

int CSockStream::GetConnectStatus() {
    // SO_ERROR is cleared by reading it, so a failed connect is reported once and a second call
    // can return 0. It also reads 0 while the connect is still pending, so ask only after the
    // socket has become writable.
    int err = -1;
    socklen_t len = sizeof(err);
    if (getsockopt(m_sockfd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : getsockopt error, fd[%d], error:%d, %s\n",
               static_cast<void*>(this), "GetConnectStatus", m_sockfd, errno, strerror(errno));
        return -2;
    }
    if (err == 0) return 0;
    NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : error: %d\n", static_cast<void*>(this), "GetConnectStatus",
           err);
    return -2;
}

int CSockStream::Send(const char* buf, unsigned int len) {
    if (!buf || len == 0) {
        NF_LOG(NF_ERROR, kStreamSrc, "this:%p %s : send failed! buf[%p], len[%d], fd[%d]\n",
               static_cast<void*>(this), "Send", static_cast<const void*>(buf), static_cast<int>(len),
               m_sockfd);
        return -1;
    }
    // MSG_NOSIGNAL: a reset peer must not raise SIGPIPE.
    ssize_t n = send(m_sockfd, buf, len, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    // A full send buffer or an interrupting signal is no failure: 0 tells the caller to keep the
    // data and try again. A positive result can also be smaller than len. EPIPE, a peer that has
    // gone, returns -1 without a log line.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    if (errno == EPIPE) return -1;
    NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : send failed! buf[%p], len[%u], fd[%d], error:%d, %s\n",
           static_cast<void*>(this), "Send", static_cast<const void*>(buf), len, m_sockfd, errno,
           strerror(errno));
    return -1;
}

int CSockStream::WriteV(const struct iovec* iov, int count) {
    if (!iov || count <= 0) {
        NF_LOG(NF_ERROR, kStreamSrc, "this:%p %s : writev failed! iovec[%p], count[%d], fd[%d]\n",
               static_cast<void*>(this), "WriteV", static_cast<const void*>(iov), count, m_sockfd);
        return -1;
    }
    // Linux accepts at most 1024 vectors in one call and fails a longer list as a whole. The
    // result then covers only the first 1024, and the caller sends the rest as after any short
    // write.
    if (count > 1024) count = 1024;
    msghdr msg{};
    msg.msg_iov = const_cast<struct iovec*>(iov);
    msg.msg_iovlen = static_cast<size_t>(count);
    // sendmsg instead of writev, because writev has no flags argument and could not ask for
    // MSG_NOSIGNAL.
    ssize_t n = sendmsg(m_sockfd, &msg, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    if (errno == EPIPE) return -1;
    NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : send failed! iovec[%p], count:%d, fd[%d], error:%d, %s\n",
           static_cast<void*>(this), "WriteV", static_cast<const void*>(iov), count, m_sockfd, errno,
           strerror(errno));
    return -1;
}

int CSockStream::Recv(char* buf, unsigned int len) {
    if (!buf || len == 0) {
        NF_LOG(NF_ERROR, kStreamSrc, "this:%p %s : recv failed! buf[%p], len[%d], fd[%d]\n",
               static_cast<void*>(this), "Recv", static_cast<void*>(buf), static_cast<int>(len), m_sockfd);
        return -1;
    }
    ssize_t n = recv(m_sockfd, buf, len, 0);
    if (n > 0) return static_cast<int>(n);
    // recv reports the end of the stream as 0, but from this method 0 means that nothing has
    // arrived yet. The close has to become -1, or a caller would go on waiting for data that
    // cannot come.
    if (n == 0) {
        errno = ECONNRESET;  // one code for a connection that is gone
        return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    if (errno == ECONNRESET) return -1;
    NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : recv failed, buf[%p], len[%u], fd[%d], error:%d, %s\n",
           static_cast<void*>(this), "Recv", static_cast<void*>(buf), len, m_sockfd, errno, strerror(errno));
    return -1;
}

int CSockStream::Send_n(const char* buf, unsigned int len, int timeoutUs) {
    // The first attempt goes through Send, which rejects a null buffer or a zero length and may
    // take everything without a select. With a timeout of 0 or less it is the only attempt. The
    // clock starts after it.
    int first = Send(buf, len);
    if (first < 0) return first;
    unsigned int sent = static_cast<unsigned int>(first);
    uint64_t begin = Tarsk::Infra::CTime::getCurrentMicroSecond();
    while (sent < len && timeoutUs > 0) {
        uint64_t spent = Tarsk::Infra::CTime::getCurrentMicroSecond() - begin;
        // FD_SET with a number of FD_SETSIZE or more would write outside the set, so such a
        // descriptor ends the loop and the count so far is returned.
        if (spent >= static_cast<uint64_t>(timeoutUs) || m_sockfd < 0 || m_sockfd >= FD_SETSIZE) break;
        // With 2500000 us allowed and 1000000 spent, select may wait 1 s and 500000 us. The sets
        // are rebuilt in each round because select overwrites them.
        uint64_t left = static_cast<uint64_t>(timeoutUs) - spent;
        fd_set wr, ex;
        FD_ZERO(&wr);
        FD_ZERO(&ex);
        FD_SET(m_sockfd, &wr);
        FD_SET(m_sockfd, &ex);
        timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        int n = select(m_sockfd + 1, nullptr, &wr, &ex, &tv);
        if (n < 0) {
            // The next round works out the remaining time anew, so signals cannot stretch the
            // total.
            if (errno == EINTR) continue;
            NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : Send_n select failed, fd[%d], error:%d, %s\n",
                   static_cast<void*>(this), "Send_n", m_sockfd, errno, strerror(errno));
            return -1;
        }
        if (n == 0) return static_cast<int>(sent);
        if (FD_ISSET(m_sockfd, &ex)) {
            NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : Send_n error, socket exception! fd[%d], error:%d, %s\n",
                   static_cast<void*>(this), "Send_n", m_sockfd, errno, strerror(errno));
            return -1;
        }
        if (!FD_ISSET(m_sockfd, &wr)) return -1;
        ssize_t w = send(m_sockfd, buf + sent, len - sent, MSG_NOSIGNAL);
        // A short write or a try-again error leads back to select. Other errors return -1, which
        // does not tell how many bytes had already gone out.
        if (w >= 0) {
            sent += static_cast<unsigned int>(w);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            NF_LOG(NF_WARN, kStreamSrc, "this:%p %s : send error, fd[%d], error:%d, %s\n",
                   static_cast<void*>(this), "Send_n", m_sockfd, errno, strerror(errno));
            return -1;
        }
    }
    return static_cast<int>(sent);
}

int CSockStream::Recv_n(char* buf, unsigned int len, int timeoutUs) {
    if (!buf || len == 0) {
        NF_LOG(NF_ERROR, kStreamSrc, "this:%p %s : recv_n failed! buf[%p], len[%d], timeout:%d, fd[%d]\n",
               static_cast<void*>(this), "Recv_n", static_cast<void*>(buf), static_cast<int>(len), timeoutUs,
               m_sockfd);
        return -1;
    }
    // A zero timeout reads nothing, even if data is waiting, whereas Send_n still makes one
    // attempt.
    if (timeoutUs == 0) return 0;
    // Counterpart of Send_n: read until len bytes arrived or the time is used up.
    unsigned int got = 0;
    uint64_t begin = Tarsk::Infra::CTime::getCurrentMicroSecond();
    while (got < len) {
        uint64_t spent = Tarsk::Infra::CTime::getCurrentMicroSecond() - begin;
        if (spent >= static_cast<uint64_t>(timeoutUs) || m_sockfd < 0 || m_sockfd >= FD_SETSIZE) break;
        uint64_t left = static_cast<uint64_t>(timeoutUs) - spent;
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(m_sockfd, &rd);
        timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        // Waiting for readability first keeps Recv from blocking past the time limit on a blocking
        // socket.
        int n = select(m_sockfd + 1, &rd, nullptr, nullptr, &tv);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        int r = Recv(buf + got, len - got);
        if (r < 0) return -1;
        // Recv can return 0 after a signal or a wake-up without data; got then stays the same and
        // the loop waits again within the same limit.
        got += static_cast<unsigned int>(r);
    }
    // After a timeout this can be less than len, even 0, so the caller has to compare.
    return static_cast<int>(got);
}

// Linux doubles the requested size to cover its own bookkeeping, and GetSockRecvBuf returns the
// doubled figure: 65536 reads back as 131072 if the system limit allows it.
int CSockStream::SetSockRecvBuf(unsigned int size) {
    return SetIntOpt(kStreamSrc, "SetSockRecvBuf", SOL_SOCKET, SO_RCVBUF, static_cast<int>(size));
}
int CSockStream::SetSockSendBuf(unsigned int size) {
    return SetIntOpt(kStreamSrc, "SetSockSendBuf", SOL_SOCKET, SO_SNDBUF, static_cast<int>(size));
}
int CSockStream::GetSockRecvBuf() { return GetIntOpt(kStreamSrc, "GetSockRecvBuf", SOL_SOCKET, SO_RCVBUF); }
int CSockStream::GetSockSendBuf() { return GetIntOpt(kStreamSrc, "GetSockSendBuf", SOL_SOCKET, SO_SNDBUF); }
int CSockStream::SetSockKeepAlive(bool on) {
    return SetIntOpt(kStreamSrc, "SetSockKeepAlive", SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}
int CSockStream::SetSockNoDelay(bool on) {
    return SetIntOpt(kStreamSrc, "SetSockNoDelay", IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}
int CSockStream::SetSockQos(int value) { return SetQos(kStreamSrc, value); }
int CSockStream::SetSockPriority(int) { return SetPriority(kStreamSrc); }

// ---- acceptor -----------------------------------------------------------------

CSockAcceptor::CSockAcceptor() : CSock(-1, SOCK_TYPE_ACCEPTOR) {
    CSockManager::instance()->insertValueBySock(this, SocketStatusPtr());
}

int CSockAcceptor::Open(CSockAddr& local, bool ipv6Only) {
    const char* op = "Open";
    int type = SockAddrCallType(local);
    if (m_sockfd >= 0) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : socket fd[%d] has opened, close old first\n",
               static_cast<void*>(this), op, m_sockfd);
        Close();
        m_sockfd = -1;
    }
    if (type != 1 && type != 2) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : invalid local addresst type[%u]!\n",
               static_cast<void*>(this), op, static_cast<unsigned int>(type));
        return -1;
    }
    // Close-on-exec, as every socket of the framework: a program the host
    // starts must not keep the port listening after this socket is closed.
    int fd = socket(type == 1 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : socket failed, error:%d,%s\n", static_cast<void*>(this), op,
               errno, strerror(errno));
        return -1;
    }
    BindNewDescriptor(fd);
    m_sockfd = fd;
    int one = 1;
    // Has to come before bind. It lets a restarted server take its port again while old
    // connections are still in TIME_WAIT.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : set reuseaddr failed! fd[%d], error:%d,%s\n",
               static_cast<void*>(this), op, fd, errno, strerror(errno));
        return -1;
    }
    if (type == 2) {
        // Set either way, so the system-wide default does not matter, and before bind, after which
        // it can no longer be changed. With 0 the listener also accepts IPv4 clients, whose
        // addresses arrive in IPv4-mapped IPv6 form.
        int v6only = ipv6Only ? 1 : 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0) {
            NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : set IPV6_V6ONLY failed! fd[%d], error:%d, %s\n",
                   static_cast<void*>(this), op, fd, errno, strerror(errno));
            return -1;
        }
    }
    sockaddr_storage ss{};
    local.GetAddr(reinterpret_cast<sockaddr*>(&ss));
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(local.GetAddrLen())) != 0) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : bind failed! port[%d] fd[%d], error:%d, %s\n",
               static_cast<void*>(this), op, ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port), fd, errno,
               strerror(errno));
        return -1;
    }
    if (listen(fd, 1024) != 0) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : listen failed! fd[%d], error:%d, %s\n",
               static_cast<void*>(this), op, fd, errno, strerror(errno));
        return -1;
    }
    // In the default non-blocking mode Accept returns -1 at once when no connection is queued.
    if (set_block_opt() == -1) return -1;
    sockaddr_storage bound{};
    socklen_t blen = sizeof(bound);
    // Read back from the kernel because a local port of 0 lets it choose one, and the table needs
    // the real number. The port lies at the same offset in the IPv4 and IPv6 structures, so
    // sin_port serves both.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen);
    unsigned short port = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    CSockManager::instance()->insertValueByListenFD(fd,
                                                    ListenStatusPtr(new CListenSocketStatus(fd, port, type)));
    return 0;
}

int CSockAcceptor::Accept(CSockStream& stream, CSockAddr* peer) {
    const char* op = "Accept";
    if (peer && peer->GetType() != 1 && peer->GetType() != 2 && peer->GetType() != 3) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : invalid local address type[%u]!\n",
               static_cast<void*>(this), op, static_cast<unsigned int>(peer->GetType()));
        return -1;
    }
    if (stream.GetHandle() != -1) {
        // Refused before accepting, so no connection is taken and lost.
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : Attach sockfd failed, m_sockfd: %d, sockfd :%d\n",
               static_cast<void*>(this), op, m_sockfd, stream.GetHandle());
        return -1;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    int fd = accept4(m_sockfd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -1;
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : accept failed! fd[%d], error:%d, %s\n",
               static_cast<void*>(this), op, m_sockfd, errno, strerror(errno));
        return -1;
    }
    // Registered before Attach, which then finds this status instead of treating the descriptor as
    // externally created.
    SocketStatusPtr st(new CSocketStatus(fd));
    CSockManager::instance()->insertValueByFD(fd, st);
    if (peer) {
        // A peer object that cannot hold the address does not cost the connection: it is still
        // attached, and only the address stays unfilled.
        if (peer->GetType() == SOCKADDR_TYPE_IPV4 && ss.ss_family == AF_INET6)
            NF_LOG(NF_WARN, kAcceptSrc, "this:%p a ipv6 address can't be put into CSockAddrIPv4!\n",
                   static_cast<void*>(this));
        else
            FillAddr(peer, ss);
    }
    if (stream.Attach(fd) < 0) {
        NF_LOG(NF_WARN, kAcceptSrc, "this:%p %s : Attach sockfd failed, m_sockfd: %d, sockfd :%d\n",
               static_cast<void*>(this), op, m_sockfd, fd);
        // Attach can fail before or after taking the descriptor. If the stream holds it, the
        // stream closes it later, and closing it here too could hit a reused number. Otherwise
        // nobody owns it, so the entry and the descriptor are released here.
        if (stream.GetHandle() != fd) {
            CSockManager::instance()->deleteValueByFD(fd);
            close(fd);
        }
        return -1;
    }
    return 0;
}

// The caller owns the returned stream and has to delete it. A null result also covers the ordinary
// case of no waiting connection. Deleting the stream on failure closes a descriptor it had already
// taken.
CSockStream* CSockAcceptor::Accept(CSockAddr* peer) {
    CSockStream* s = new CSockStream;
    if (Accept(*s, peer) == -1) {
        delete s;
        return nullptr;
    }
    return s;
}

// Needs an open listener, so call it after Open. Connections accepted afterwards inherit the
// listener's buffer sizes.
int CSockAcceptor::SetSockRecvBuf(unsigned int size) {
    return SetIntOpt(kAcceptSrc, "SetSockRecvBuf", SOL_SOCKET, SO_RCVBUF, static_cast<int>(size));
}
int CSockAcceptor::SetSockSendBuf(unsigned int size) {
    return SetIntOpt(kAcceptSrc, "SetSockSendBuf", SOL_SOCKET, SO_SNDBUF, static_cast<int>(size));
}
int CSockAcceptor::GetSockRecvBuf() { return GetIntOpt(kAcceptSrc, "GetSockRecvBuf", SOL_SOCKET, SO_RCVBUF); }
int CSockAcceptor::GetSockSendBuf() { return GetIntOpt(kAcceptSrc, "GetSockSendBuf", SOL_SOCKET, SO_SNDBUF); }

}  // namespace NetFramework
}  // namespace Tarsk
