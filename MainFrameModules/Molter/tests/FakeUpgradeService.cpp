/*
 * Stands in for the upgrade servers over real sockets on loopback. Each connection's bytes gather
 * in its own entry of buffers until a whole request is there; the request is then recorded in
 * requests and answered by its path. Replies are looked up when a request arrives, so a test may
 * change the scripted JSON, packets or packetMode between requests. It runs on the event loop of
 * the thread that made it, which must keep turning for anything to be answered.
 */
#include "FakeUpgradeService.h"

#include <QTcpSocket>

namespace {
// With announced left at -1 the Content-Length is the body's own size; a larger value leaves the
// client waiting for bytes that never come.
QByteArray response(int status, const QByteArray& reason, const QByteArray& body, int announced = -1) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    head += "Content-Length: " + QByteArray::number(announced >= 0 ? announced : body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head + body;
}
}  // namespace

FakeUpgradeService::FakeUpgradeService() {
    connect(&server, &QTcpServer::newConnection, this, &FakeUpgradeService::onNewConnection);
}

FakeUpgradeService::~FakeUpgradeService() {
    server.close();
    // abort() emits disconnected, whose handler removes the entry from buffers, so the loop walks
    // the copy that keys() returns.
    for (QTcpSocket* socket : buffers.keys()) socket->abort();
}

// Port 0 lets the system pick a free port, so baseUrl() is of use only after this has succeeded.
bool FakeUpgradeService::start() { return server.listen(QHostAddress("127.0.0.1"), 0); }

QString FakeUpgradeService::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

QString FakeUpgradeService::packetUrl(const QString& name) const { return baseUrl() + "/packets/" + name; }

void FakeUpgradeService::onNewConnection() {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeUpgradeService::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = buffers[socket];
    buffer += socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        request.headerLines << line;
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    // A body may arrive in pieces: with headEnd 100 and a Content-Length of 20, nothing is
    // answered before 124 bytes are in, 4 of them the blank line.
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.clear();
    requests << request;
    answer(socket, request);
}

void FakeUpgradeService::answer(QTcpSocket* socket, const Request& request) {
    if (request.path == "/support/api/uac/uac-users/commonLogin") {
        socket->write(response(200, "OK", loginReply));
    } else if (request.path == "/support/api/extend/tools-software/queryUpgradeByTitle") {
        socket->write(response(200, "OK", queryReply));
    } else if (request.path.startsWith("/packets/") &&
               packets.contains(QString::fromUtf8(request.path.mid(9)))) {
        const QByteArray body = packets.value(QString::fromUtf8(request.path.mid(9)));
        if (packetMode == PacketMode::Whole) {
            socket->write(response(200, "OK", body));
        } else {
            // Announces the full size but sends partialBytes of it, so the client can tell that
            // the transfer is short.
            socket->write(response(200, "OK", body.left(partialBytes), body.size()));
            // A stalled transfer keeps the connection open; only the client ends it.
            if (packetMode == PacketMode::Stall) return;
        }
    } else {
        socket->write(response(404, "Not Found", "{}"));
    }
    socket->disconnectFromHost();
}
