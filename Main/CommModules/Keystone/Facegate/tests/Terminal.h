// A face-attendance terminal played by the tests over loopback TCP: it
// speaks the protocol itself (POST "/Transfer" frames with JSON bodies).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "kbl/Json.h"

namespace testutil {

// The length is the body's size in bytes, so a body of 5 bytes is announced as "Content-Length:5".
// The contentType argument is a whole header line, name included, which lets a test replace the
// line and not only its value.
inline std::string Frame(const std::string& body,
                         const std::string& contentType = "Content-Type:application/octet-stream") {
    return "POST http://127.0.0.1:1/Transfer HTTP/1.1\r\nContent-Length:" + std::to_string(body.size()) +
           "\r\n" + contentType + "\r\n\r\n" + body;
}

inline std::string Json(const kbl::Json::Value& v) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The push and pop keep the silenced deprecation warning to this one declaration; the rest of
    // the including test still gets such warnings.
    kbl::Json::FastWriter w;
#pragma GCC diagnostic pop
    return w.write(v);
}

inline std::string Request(const std::string& method, const std::string& clientId, int sessionId,
                           const kbl::Json::Value& info = kbl::Json::Value(kbl::Json::objectValue)) {
    kbl::Json::Value v;
    v["method"] = method;
    // An empty clientId leaves the key out altogether instead of sending an empty text. A
    // "cu.login" request also carries a deviceID made from the client id: "7" gives "DEV-7".
    if (!clientId.empty()) v["clientId"] = clientId;
    v["sessionId"] = sessionId;
    v["info"] = info;
    if (method == "cu.login") v["deviceID"] = "DEV-" + clientId;
    return Frame(Json(v));
}

inline std::string Login(const std::string& clientId, int sessionId = 1) {
    kbl::Json::Value info;
    // These values are fixed texts: clientIp does not follow the source address a Terminal binds
    // to.
    info["clientIp"] = "10.1.2.3";
    info["clientType"] = "FaceTerminal";
    info["serverIp"] = "127.0.0.1";
    info["serverPort"] = 9500;
    return Request("cu.login", clientId, sessionId, info);
}

// ok is true only for a complete frame whose body parsed as JSON. When only the parsing fails,
// requestLine, header and body are still filled, so a test can look at the raw text.
struct Received {
    std::string requestLine;
    std::string header;
    std::string body;
    kbl::Json::Value json;
    bool ok = false;
};

class Terminal {
public:
    // Connects from the given loopback source address (127.0.0.x).
    Terminal(int port, const char* source = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in local = {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        // The port is left at 0, so the kernel picks a free one; binding sets the address the
        // server sees as its peer, which lets one test play several terminals.
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<unsigned short>(port));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        // A failed connection is only recorded, so a test has to look at connected() before it
        // relies on the socket.
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        socklen_t len = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        localPort_ = ntohs(local.sin_port);
    }
    ~Terminal() { Close(); }
    // The object owns its descriptor; a copy would close the same one a second time.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool connected() const { return connected_; }
    int localPort() const { return localPort_; }
    int fd() const { return fd_; }

    bool Send(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error return, where SIGPIPE would end the test process.
            ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads one whole frame within the time limit.
    Received Read(int timeoutMs = 3000) {
        Received r;
        // The deadline is fixed once, so a frame that arrives in many small pieces cannot stretch
        // the limit.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The buffer is searched before the socket is polled: a frame that came in together
            // with the previous one is returned without waiting.
            size_t headerEnd = buffer_.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::string header = buffer_.substr(0, headerEnd);
                size_t cl = header.find("Content-Length:");
                // 15 is the length of "Content-Length:". A frame without that header counts as
                // having an empty body.
                size_t length = cl == std::string::npos ? 0 : std::stoul(header.substr(cl + 15));
                if (buffer_.size() >= headerEnd + 4 + length) {
                    size_t lineEnd = header.find("\r\n");
                    r.requestLine = header.substr(0, lineEnd + 2);
                    r.header = header;
                    r.body = buffer_.substr(headerEnd + 4, length);
                    // Only this frame is taken out; bytes after it stay for the next Read.
                    buffer_.erase(0, headerEnd + 4 + length);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
                    kbl::Json::Reader reader;
#pragma GCC diagnostic pop
                    r.ok = reader.parse(r.body, r.json, false);
                    return r;
                }
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            // On a timeout the partial frame stays in buffer_, and a later Read can complete it.
            if (left <= 0) return r;
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return r;
            char chunk[65536];
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return r;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // True when the server closed the connection within the time limit.
    bool ClosedByServer(int timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
        }
        return false;
    }

    void Close() {
        if (fd_ >= 0) close(fd_);
        // The -1 makes a second Close do nothing, so the destructor may follow an explicit Close
        // or Reset.
        fd_ = -1;
    }
    // Closes with a reset instead of an orderly shutdown.
    void Reset() {
        // Lingering switched on with zero seconds makes close drop unsent data and send RST; it
        // has to be set before the descriptor is closed.
        struct linger l = {1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    int localPort_ = 0;
    std::string buffer_;
};

}  // namespace testutil
