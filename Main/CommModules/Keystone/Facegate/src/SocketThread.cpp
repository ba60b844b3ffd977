/*
 * Serves one terminal connection. Each heartbeat call takes at most one whole frame off the
 * receive buffer, and Dispatch turns its JSON body into a host callback, a direct answer or
 * nothing. Answers and pushes can come from other threads; they go out through SendFrame, whose
 * mutex also guards the descriptor. Closing has two steps: BeginClose marks the session and wakes
 * a blocked receive, EndConnection gives up the descriptor. Both can be called again without
 * further effect.
 */
#include "SocketThread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "Common.h"
#include "HTTPHelper.h"
#include "TcpSocket.h"
#include "Testing.h"
#include "kbl/DPrintLog.h"

using namespace FaceAttendance;

FaceAttendance::Facegate* SocketThread::m_pFacegate = nullptr;

namespace {

// Upper bound of one receive: starting from an empty buffer, a 40 KB frame needs at least three of
// them.
constexpr int kRecvChunk = 16 * 1024;
// Each thread has its own copy, and run() sets it, so it stays false on threads that are not a
// session's.
thread_local bool t_bSessionThread = false;

// Members are read defensively: the JSON library throws on conversions of
// the wrong type, and a terminal's mistake must not end the process.
const kbl::Json::Value& Member(const kbl::Json::Value& object, const char* key) {
    // One shared null stands for a missing key and for a parent that is no object, so the returned
    // reference stays valid and lookups can be chained. A found member is a reference into
    // `object`, which must outlive it.
    static const kbl::Json::Value null;
    if (!object.isObject()) return null;
    const kbl::Json::Value* found = object.find(key, key + strlen(key));
    return found ? *found : null;
}

// Gives an empty string for a missing key and for a value of another type; a number 7 is not
// turned into "7".
std::string String(const kbl::Json::Value& object, const char* key) {
    const kbl::Json::Value& v = Member(object, key);
    return v.isString() ? v.asString() : std::string();
}

// A missing key and a value that is not an int both read as 0, so callers cannot tell them from a
// real 0.
int Int(const kbl::Json::Value& object, const char* key) {
    const kbl::Json::Value& v = Member(object, key);
    return v.isInt() ? v.asInt() : 0;
}

std::string Write(const kbl::Json::Value& root) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    kbl::Json::FastWriter writer;
#pragma GCC diagnostic pop
    return writer.write(root);
}

}  // namespace

// The session takes over `conn` and closes it in EndConnection, while the socket wrapper is
// shared. The silence clock starts here, so a terminal that connects and sends nothing times out
// as well.
SocketThread::SocketThread(Facegate* server, std::shared_ptr<TcpSocket::CTcpSocket> socket, int conn,
                           std::string serverIp, int serverPort, int timeout, CallbackFun callback,
                           void* userData, std::string peerIp, int peerPort)
    : kbl::DThread("FaceSession"),
      m_pServer(server),
      m_pTcpSocket(std::move(socket)),
      m_nSocketConn(conn),
      m_strServerIp(std::move(serverIp)),
      m_nServerPort(serverPort),
      m_nTimeout(timeout),
      m_pCallback(callback),
      m_pHttpHelper(new HTTPHelper(REQUEST_POST)),
      m_tLastRecv(Testing::Now()),
      m_pUserData(userData),
      m_strClientIp(std::move(peerIp)),
      m_nClientPort(peerPort) {
    m_pFacegate = server;
}

// The order matters: BeginClose wakes a receive that is still waiting before Stop is called, and
// the descriptor and m_pHttpHelper go only after Stop, because the session thread uses both.
SocketThread::~SocketThread() {
    BeginClose();
    Stop();
    EndConnection();
    delete m_pHttpHelper;
}

// Returns a copy made under the lock, because Dispatch can replace the id while another thread
// asks for it.
std::string SocketThread::getClientId() const {
    std::lock_guard<std::mutex> lock(m_idMutex);
    return m_strClientId;
}

int SocketThread::getSocketConn() const {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    return m_nSocketConn;
}

// More than a getter: it drops the mark when the server knows no older live session with this id.
// The server is asked only while the mark is set; without a server the mark stays.
bool SocketThread::IsRepeat() {
    if (!m_bRepeat.load()) return false;
    // Once the earlier session with this id has gone, this one takes over:
    // a terminal that reconnected gets its pushes again.
    if (m_pServer && !m_pServer->HasOlderLiveSession(this, getClientId())) m_bRepeat = false;
    return m_bRepeat.load();
}

// The flag is set before the shutdown, so when the woken receive fails, Lost finds the session
// closing and reports no ERROR_LOGOUT. The descriptor is not closed yet: its number could be
// reused while the session thread still waits on it.
void SocketThread::BeginClose() {
    m_bClosing = true;
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_nSocketConn >= 0) shutdown(m_nSocketConn, SHUT_RDWR);
}

// IsLive turns false before the descriptor is closed. The -1 makes a second call do nothing, which
// is needed because Lost, a logout and the destructor can all come here, and it makes a later
// SendFrame return without sending.
void SocketThread::EndConnection() {
    m_bEnded = true;
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_nSocketConn >= 0) {
        close(m_nSocketConn);
        m_nSocketConn = -1;
    }
}

// The callback runs synchronously on the calling thread, and `record` points to a local variable
// of Dispatch or Lost. The host must therefore copy what it wants to keep before it returns.
void SocketThread::Raise(CallBackType type, void* record) {
    if (m_pCallback && !m_bClosing.load()) m_pCallback(type, record, m_pUserData);
}

bool SocketThread::OnSessionThread() { return t_bSessionThread; }

// m_bFinished is set before SessionEnded, so a server that checks HasFinished on that signal
// already finds this session done.
int SocketThread::run() {
    t_bSessionThread = true;
    kbl::DThread::run();
    m_bFinished = true;
    if (m_pServer) m_pServer->SessionEnded();
    return 0;
}

// Common end for silence, receive errors and unusable frames. A closing session reports nothing,
// and neither does a repeat, since an older session still stands for the id. The result is -1 in
// each case, so heartbeat can pass it straight on.
int SocketThread::Lost(const char* reason) {
    // The connection goes first, so the host sees the session offline when
    // it is told.
    EndConnection();
    if (!m_bClosing.load() && !IsRepeat()) {
        ErrorLogout record;
        record.clientId = getClientId();
        record.reason = reason;
        record.peerIp = m_strClientIp;
        record.peerPort = m_nClientPort;
        Raise(ERROR_LOGOUT, &record);
    }
    return -1;
}

// Buffered bytes are tried first and the socket is read only when they hold no whole frame. Two
// frames that arrive in one receive are thus handled by two calls, the second without a wait.
// Returns -1 when the session is over, 0 after a quiet wait or a body that is no JSON object, and
// 1 otherwise.
int SocketThread::heartbeat() {
    if (m_bClosing.load()) return -1;

    std::string frame;
    HTTPHelper::FrameStatus status = HTTPHelper::TakeFrame(m_strRecvBuffer, frame);
    if (status == HTTPHelper::FrameStatus::Incomplete) {
        if (!m_pRecvChunk) m_pRecvChunk.reset(new char[kRecvChunk]);
        // The descriptor is read under the lock, but the wait happens without it, so answers and
        // pushes can go out meanwhile.
        int fd = getSocketConn();
        int n = m_pTcpSocket->RecvCmd(fd, m_pRecvChunk.get(), kRecvChunk, Testing::RecvWaitMs());
        if (n < 0) return Lost("SocketError");
        if (n == 0) {
            // A single quiet wait is no loss; only the time since the last data counts. With
            // m_nTimeout at 30, 30 seconds of silence are still accepted and 31 end the session.
            long long seconds = static_cast<long long>(Testing::Now() - m_tLastRecv);
            if (m_nTimeout >= seconds) return 0;
            return Lost("heartbeat");
        }
        // Any data counts as a sign of life, whether it parses or not.
        m_tLastRecv = Testing::Now();
        m_strRecvBuffer.append(m_pRecvChunk.get(), static_cast<size_t>(n));
        status = HTTPHelper::TakeFrame(m_strRecvBuffer, frame);
    }
    if (status == HTTPHelper::FrameStatus::TooLarge || status == HTTPHelper::FrameStatus::Malformed) {
        // Where the next frame would start is unknown: nothing more on this
        // connection can be trusted, so it goes.
        kbl::DPrintLog::instance()->Log(
            "SocketThread", __LINE__, "heartbeat", "", kbl::DPrintLog::Error, "%s frame from [%s] [%d]",
            status == HTTPHelper::FrameStatus::TooLarge ? "oversize" : "malformed", m_strClientIp.c_str(),
            m_nClientPort);
        return Lost("SocketError");
    }
    // The partial frame stays in m_strRecvBuffer, and the next call appends to it.
    if (status == HTTPHelper::FrameStatus::Incomplete) return 1;
    return Dispatch(frame);
}

int SocketThread::Dispatch(const std::string& frame) {
    HTTPHelper helper(REQUEST_POST);
    helper.setHttpData(frame);
    // The body text starts right behind the Content-Type value, so it begins with the header's
    // closing line breaks; the JSON parser skips them as white space.
    std::string body = helper.getBody();
    kbl::Json::Value root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    kbl::Json::Reader reader;
#pragma GCC diagnostic pop
    // The frame was cut off by its length, so the next one can still be found: a bad body is
    // dropped without an answer and the connection stays.
    if (!reader.parse(body.data(), body.data() + body.size(), root, false) || !root.isObject()) return 0;

    const std::string method = String(root, "method");
    const kbl::Json::Value& clientId = Member(root, "clientId");
    // Kept for the answers and pushes that follow, which send back the value of the latest
    // request. A request without a sessionId sets it to 0.
    m_nSessionId = Int(root, "sessionId");
    {
        std::lock_guard<std::mutex> lock(m_idMutex);
        // A login replaces the id even if it names none, which leaves it empty, and withdraws an
        // earlier acceptance until the host answers again.
        if (method == "cu.login") {
            m_strClientId = clientId.isString() ? clientId.asString() : std::string();
            m_bLoggedIn = false;
        } else if (clientId.isString() && !m_bLoggedIn.load()) {
            // A request without an id keeps the one the session has; after a
            // login the id is fixed, so no request can take over another
            // terminal's pushes.
            m_strClientId = clientId.asString();
        }
    }
    // The block above has to end first: getClientId locks m_idMutex itself, and a std::mutex must
    // not be locked twice by one thread.
    const std::string id = getClientId();
    const kbl::Json::Value& info = Member(root, "info");

    if (method == "cu.login") {
        LoginReq req;
        req.clientId = id;
        req.clientIp = String(info, "clientIp");
        req.deviceID = String(root, "deviceID");
        req.clientType = String(info, "clientType");
        req.serverIp = String(info, "serverIp");
        req.serverPort = Int(info, "serverPort");
        req.peerIp = m_strClientIp;
        req.peerPort = m_nClientPort;
        // The mark is set before the callback, so a host that answers from inside it already meets
        // a repeat. The login is still raised; the mark holds back attendance pushes and the
        // logout, loss and bound-device callbacks.
        if (m_pServer && m_pServer->HasOlderLiveSession(this, id)) {
            kbl::DPrintLog::instance()->Log("SocketThread", 142, "heartbeat", "", kbl::DPrintLog::Info,
                                            "SetRepeat [%s] [%d]", m_strClientIp.c_str(), m_nClientPort);
            m_bRepeat = true;
        }
        // No answer is sent here. It is the host's to give, through SendLoginRes, during the
        // callback or later.
        Raise(LOGIN_REQ, &req);
        return 1;
    }
    if (method == "cu.logout") {
        // Closed before the callback, so the session is no longer live when the host hears of the
        // logout.
        EndConnection();
        if (!IsRepeat()) {
            LogoutReq req;
            req.clientId = id;
            req.clientIp = String(info, "clientIp");
            req.clientType = String(info, "clientType");
            req.peerIp = m_strClientIp;
            req.peerPort = m_nClientPort;
            Raise(LOGOUT_REQ, &req);
        }
        return -1;
    }
    // Answered here without asking the host. The silence clock needs no update, as heartbeat
    // renewed it when the bytes arrived.
    if (method == "cu.heartbeat") {
        if (m_bClosing.load()) return -1;
        SendHeartbeatRes(KeepAliveRes{true, 200});
        return 1;
    }
    if (method == "cu.getdev") {
        if (!IsLoggedIn()) {
            // The bound devices carry their credentials: only a terminal the
            // host has let in may ask for them.
            kbl::DPrintLog::instance()->Log("SocketThread", __LINE__, "heartbeat", "",
                                            kbl::DPrintLog::Warning, "cu.getdev before login from [%s] [%d]",
                                            m_strClientIp.c_str(), m_nClientPort);
            BondDeviceRes refused;
            refused.result = false;
            refused.code = 401;
            refused.clientId = id;
            refused.memo = "not logged in";
            SendBondDevicesRes(refused);
            return 1;
        }
        if (!IsRepeat()) {
            BondDeviceReq req;
            req.clientId = id;
            req.clientType = String(info, "clientType");
            Raise(BOND_DEVICE_REQ, &req);
        }
        return 1;
    }
    return 1;
}

// The lock covers building as well as sending: both use the shared m_pHttpHelper, and parts of two
// frames must not mix on the wire. The caller is not told when a frame is dropped because the
// connection has ended.
void SocketThread::SendFrame(const std::string& body) {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_nSocketConn < 0) return;
    // Must come first for each frame: setRequestLine and setBody replace the placeholders, so the
    // text of the last frame has none left to fill.
    m_pHttpHelper->InitHTTPData(REQUEST_POST);
    m_pHttpHelper->setRequestLine(m_strServerIp, m_nServerPort);
    m_pHttpHelper->setBody(body);
    const std::string data = m_pHttpHelper->getHttpData();
    if (m_pTcpSocket->SendCmd(m_nSocketConn, data.data(), static_cast<int>(data.size())) < 0) {
        // A peer that stopped taking data is lost: the receiving side of the
        // session notices the shut-down connection and reports it.
        shutdown(m_nSocketConn, SHUT_RDWR);
    }
}

kbl::Json::Value SocketThread::AnswerHead(const char* method, bool result, int code) const {
    kbl::Json::Value root;
    root["method"] = method;
    root["sessionId"] = m_nSessionId.load();
    root["result"] = result;
    root["code"] = code;
    return root;
}

void SocketThread::SendHeartbeatRes(const KeepAliveRes& res) {
    kbl::Json::Value root = AnswerHead("cu.heartbeat", res.result, res.code);
    root["info"]["currentTime"] = Common::GetCurrentTime();
    SendFrame(Write(root));
}

// An answer for an id the session no longer carries is still sent but leaves the login state
// alone. A refusal for the current id clears it.
void SocketThread::SendLoginRes(const LoginRes& res) {
    kbl::Json::Value root = AnswerHead("cu.login", res.result, res.code);
    root["name"] = res.name;
    root["currentTime"] = Common::GetCurrentTime();
    root["memo"] = res.memo;
    SendFrame(Write(root));
    // Only after the answer is out: no push may reach the terminal before it.
    if (res.clientId == getClientId()) m_bLoggedIn = res.result;
}

void SocketThread::SendBondDevicesRes(const BondDeviceRes& res) {
    kbl::Json::Value root = AnswerHead("cu.getdev", res.result, res.code);
    root["key"] = res.key;
    root["memo"] = res.memo;
    // Created as an array so that an empty device list, as in a refusal, is written as [] and not
    // as null; the channels below follow the same rule.
    kbl::Json::Value list(kbl::Json::arrayValue);
    for (const BondDeviceInfo& device : res.devices) {
        kbl::Json::Value entry;
        entry["IP"] = device.IP;
        entry["Port"] = device.Port;
        entry["Username"] = device.Username;
        entry["Password"] = device.Password;
        kbl::Json::Value channels(kbl::Json::arrayValue);
        for (int channel : device.channelNo) channels.append(channel);
        entry["channelNo"] = channels;
        list.append(entry);
    }
    root["channelList"] = list;
    SendFrame(Write(root));
}

// Of two live sessions with one id, the repeat is skipped. The check can itself lift the mark, and
// then this push already goes out.
void SocketThread::SendAttendanceToClient(const AttendanceInfo& info) {
    if (IsRepeat()) return;
    kbl::Json::Value root;
    root["method"] = "server.att";
    root["clientId"] = info.clientId;
    root["sessionId"] = m_nSessionId.load();
    kbl::Json::Value& body = root["info"];
    body["attResult"] = info.attResult;
    body["name"] = info.name;
    body["sex"] = info.sex;
    body["code"] = info.code;
    body["company"] = info.company;
    body["time"] = info.time;
    body["attName"] = info.attName;
    body["personType"] = info.personType;
    body["attPicLen"] = info.attPicLen;
    body["attPicData"] = info.attPicData;
    body["personPicLen"] = info.personPicLen;
    body["personPicData"] = info.personPicData;
    body["bySimilarity"] = info.bySimilarity;
    body["memo"] = info.memo;
    // Sent as written: escapes such as \" and \/ are part of valid JSON.
    SendFrame(Write(root));
}

// Unlike attendance, this is sent to a repeat too.
void SocketThread::SendMotifyToClient(const MotifyInfoReq& req) {
    kbl::Json::Value root;
    root["method"] = "server.modify";
    root["clientId"] = req.clientId;
    root["sessionId"] = m_nSessionId.load();
    root["info"]["modifyType"] = req.modifyType;
    SendFrame(Write(root));
}
