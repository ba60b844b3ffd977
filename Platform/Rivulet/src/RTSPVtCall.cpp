/*
 * Sends talk audio as RTP over UDP and hands received payloads to a callback on a separate thread.
 * Ports are bound first, by PreStartVtCall for an outgoing call or InviteVtCall for an incoming
 * one; StartMedia then stores the peer's address and starts ReceiveLoop. The mutex guards the
 * call's own fields, while the thread works from the Shared block alone. StopVtCall raises the
 * stop flag and ends the thread, but the sockets stay bound until the last holder of Shared lets
 * go.
 */
#include "Rivulet/RTSPVtCall.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace Rivulet {

namespace {

// RTP payload type for the intercom's audio type numbers (RFC 3551 table 4:
// PCMU is static payload 0; the intercom's 16 kHz PCM travels as dynamic 97).
int PayloadTypeFor(int audioType) { return audioType == 1 ? 97 : 0; }

// The generator is shared by all calls, and mt19937 may not be used from two threads at once,
// hence the lock.
uint32_t RandomU32() {
    static std::mutex mutex;
    static std::mt19937 gen{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return gen();
}

int BindUdp(const std::string& ip, int* portOut) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    if (ip.empty()) {
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        ::close(fd);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    // Port 0 let the kernel pick a free port, so the number has to be asked for after the bind.
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *portOut = ntohs(addr.sin_port);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace

// The sockets close with the last owner, so a descriptor number cannot be reused for something
// else while the receive thread still polls it.
struct CRTSPVtCall::Shared {
    int audioFd = -1;
    int videoFd = -1;
    std::atomic<bool> stop{false};
    fRTSPMediaCallBack mediaCb = nullptr;
    void* mediaUser = nullptr;

    ~Shared() {
        if (audioFd >= 0) ::close(audioFd);
        if (videoFd >= 0) ::close(videoFd);
    }
};

CRTSPVtCall::CRTSPVtCall() : m_nSsrc(RandomU32()) {}

CRTSPVtCall::~CRTSPVtCall() { StopVtCall(); }

// Has an effect only before the ports are bound, as BindPorts keeps sockets that it already has.
void CRTSPVtCall::SetDefaultIP(const char* ip) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strDefaultIp = ip != nullptr ? ip : "";
}

// Expects m_mutex to be held. A repeated call keeps the first ports and session id, so numbers
// already offered to the peer stay true.
int CRTSPVtCall::BindPorts() {
    if (m_shared) {
        return 0;
    }
    auto shared = std::make_shared<Shared>();
    shared->audioFd = BindUdp(m_strDefaultIp, &m_nAudioPort);
    if (shared->audioFd < 0) {
        return -1;
    }
    shared->videoFd = BindUdp(m_strDefaultIp, &m_nVideoPort);
    if (shared->videoFd < 0) {
        // The local Shared closes the audio socket on return, so its port number must not linger.
        m_nAudioPort = 0;
        return -1;
    }
    m_shared = shared;
    // Clearing the top bit keeps the id from turning negative: 0x80000005 becomes 5.
    m_nSessionId = static_cast<int>(RandomU32() & 0x7fffffff);
    return 0;
}

int CRTSPVtCall::PreStartVtCall(const tagPreStartVtCallParam& /*param*/, tagPreStartVtCallResp& resp,
                                fRTSPMediaCallBack mediaCb, void* user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (BindPorts() != 0) {
        return -1;
    }
    m_mediaCb = mediaCb;
    m_pMediaUser = user;
    resp.nSessionId = m_nSessionId;
    resp.nSessionVersion = m_nSessionId;
    resp.nAudioPort = m_nAudioPort;
    resp.nVideoPort = m_nVideoPort;
    return 0;
}

void CRTSPVtCall::RegisterEventCallBack(fRTSPEventCallBack cb, void* user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventCb = cb;
    m_pEventUser = user;
}

// Expects m_mutex to be held and the ports bound. The checks come before any member changes, so a
// refused description leaves the call as it was.
int CRTSPVtCall::StartMedia(const tagStartVtCallParam& param) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(param.nRemoteAudioPort));
    char ip[64];
    std::memcpy(ip, param.szRemoteIp, sizeof(ip));
    ip[sizeof(ip) - 1] = '\0';
    // The range is tested on the int, since the cast to 16 bits above would turn 65537 into port
    // 1.
    if (param.nRemoteAudioPort <= 0 || param.nRemoteAudioPort > 65535 ||
        ::inet_pton(AF_INET, ip, &remote.sin_addr) != 1) {
        return -1;
    }
    if (m_bStarted) {
        return -1;
    }
    static_assert(sizeof(m_remoteAddr) >= sizeof(sockaddr_in), "address buffer");
    std::memcpy(m_remoteAddr, &remote, sizeof(remote));
    m_nPayloadType = PayloadTypeFor(param.nAudioType);
    m_bStarted = true;
    // These fields are set before the thread starts: the loop reads the callback once, and a stop
    // flag left over from an earlier StopVtCall would end it at once.
    m_shared->stop = false;
    m_shared->mediaCb = m_mediaCb;
    m_shared->mediaUser = m_pMediaUser;
    m_thread = std::thread(&CRTSPVtCall::ReceiveLoop, m_shared);
    return 0;
}

int CRTSPVtCall::StartVtCall(const tagStartVtCallParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_shared) {
        return -1;
    }
    return StartMedia(param);
}

int CRTSPVtCall::InviteVtCall(const tagInviteVtCallParam& param, tagInviteVtCallResp& resp,
                              fRTSPMediaCallBack mediaCb, void* user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (BindPorts() != 0) {
        return -1;
    }
    m_mediaCb = mediaCb;
    m_pMediaUser = user;
    resp.nSessionId = m_nSessionId;
    resp.nSessionVersion = m_nSessionId;
    resp.nAudioPort = m_nAudioPort;
    resp.nVideoPort = m_nVideoPort;
    // The ports stay bound and resp stays filled even when the peer's address is refused here.
    return StartMedia(param);
}

int CRTSPVtCall::ModifyVtCallStatus(int status) {
    m_nStatus.store(status);
    return 0;
}

int CRTSPVtCall::StopVtCall() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shared) {
            m_shared->stop = true;
        }
        m_bStarted = false;
        // Taking the thread out under the lock means one caller alone ends it, and a repeated stop
        // finds nothing to join. The join comes after the lock is released, because a callback
        // waiting for m_mutex in send() would otherwise deadlock with it.
        worker.swap(m_thread);
    }
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // inside the media callback: the loop ends by itself, holding the sockets
        } else {
            worker.join();
        }
    }
    return 0;
}

// Holds the lock for the whole block, so its packets get consecutive numbers: 3000 bytes go out as
// 1400, 1400 and 200. A length of 0 still sends one packet with a bare header. After a failure,
// earlier packets of the block are already sent.
int CRTSPVtCall::send(const char* data, int len) {
    if (data == nullptr || len < 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bStarted || !m_shared) {
        return -1;
    }
    // A block larger than one datagram can carry safely goes out as several
    // packets, each with its own sequence number.
    constexpr int kMaxPayload = 1400;
    int offset = 0;
    do {
        const int chunk = len - offset < kMaxPayload ? len - offset : kMaxPayload;
        if (SendPacket(data + offset, chunk) != 0) {
            return -1;
        }
        offset += chunk;
    } while (offset < len);
    return 0;
}

int CRTSPVtCall::SendPacket(const char* data, int len) {
    // RFC 3550 section 5.1 fixed header: V=2, no padding, extension or CSRC.
    std::string packet(12 + static_cast<size_t>(len), '\0');
    uint8_t* h = reinterpret_cast<uint8_t*>(&packet[0]);
    h[0] = 0x80;
    h[1] = static_cast<uint8_t>(m_nPayloadType & 0x7f);
    // The 16-bit counter wraps from 65535 to 0, as RTP expects.
    uint16_t seq = htons(m_nRtpSeq++);
    uint32_t ts = htonl(m_nRtpTimestamp);
    uint32_t ssrc = htonl(m_nSsrc);
    std::memcpy(h + 2, &seq, 2);
    std::memcpy(h + 4, &ts, 4);
    std::memcpy(h + 8, &ssrc, 4);
    if (len > 0) {
        std::memcpy(h + 12, data, static_cast<size_t>(len));
    }
    m_nRtpTimestamp += static_cast<uint32_t>(len);
    ssize_t sent = ::sendto(m_shared->audioFd, packet.data(), packet.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(m_remoteAddr), sizeof(sockaddr_in));
    return sent == static_cast<ssize_t>(packet.size()) ? 0 : -1;
}

// Static and given its own reference to Shared, so it touches no member of the call, which may be
// destroyed while the loop still runs.
void CRTSPVtCall::ReceiveLoop(std::shared_ptr<Shared> shared) {
    pthread_setname_np(pthread_self(), "RtspMedia");
    const int fd = shared->audioFd;
    const fRTSPMediaCallBack cb = shared->mediaCb;
    void* const user = shared->mediaUser;
    char buf[65536];
    while (!shared->stop.load()) {
        pollfd pfd{fd, POLLIN, 0};
        // The 50 ms limit bounds how long a stop goes unnoticed when no packets arrive.
        int ready = ::poll(&pfd, 1, 50);
        if (ready <= 0) {
            continue;
        }
        // The socket is non-blocking, so if the datagram that poll announced is gone, this returns
        // -1 and does not hold up a stop.
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n < 12 || (static_cast<uint8_t>(buf[0]) >> 6) != 2) {
            continue;  // not RTP version 2
        }
        // RFC 3550 section 5.1: skip CSRCs and the header extension, drop padding.
        size_t offset = 12 + 4u * (static_cast<uint8_t>(buf[0]) & 0x0f);
        size_t end = static_cast<size_t>(n);
        // The extension has a 4-byte head whose last two bytes count the 32-bit words that follow:
        // with 3 words, offset moves from 12 to 12 + 4 + 12 = 28.
        if ((buf[0] & 0x10) != 0 && offset + 4 <= end) {
            uint16_t words;
            std::memcpy(&words, buf + offset + 2, 2);
            offset += 4 + 4u * ntohs(words);
        }
        // The last byte counts the padding, itself included: 172 bytes ending in 4 leave end at
        // 168. A count larger than the packet gives 0, and the packet is dropped below.
        if ((buf[0] & 0x20) != 0 && end > 0) {
            size_t pad = static_cast<uint8_t>(buf[end - 1]);
            end = pad <= end ? end - pad : 0;
        }
        // Also catches an extension length that points past the datagram. The stop flag is read
        // again because it may have been raised since the loop's test.
        if (offset >= end || cb == nullptr || shared->stop.load()) {
            continue;
        }
        cb(RTSP_MEDIA_FUNC_RECV_DATA, "", RTSP_MEDIA_PARAM_AUDIO, buf + offset,
           static_cast<int>(end - offset), user);
    }
}

}  // namespace Rivulet
