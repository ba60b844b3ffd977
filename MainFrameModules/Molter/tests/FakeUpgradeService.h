#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// An upgrade service on 127.0.0.1 for the tests: the login and query paths answer scripted JSON,
// "/packets/<name>" serves packet bytes, optionally cut off or stalled part way.
class FakeUpgradeService : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QList<QByteArray> headerLines;
        QByteArray body;
    };
    enum class PacketMode { Whole, CutOff, Stall };

    FakeUpgradeService();
    ~FakeUpgradeService() override;
    bool start();
    QString baseUrl() const;
    QString packetUrl(const QString& name) const;

    QByteArray loginReply;
    QByteArray queryReply;
    QMap<QString, QByteArray> packets;
    PacketMode packetMode = PacketMode::Whole;
    // Bytes of a packet sent before a cut-off or a stall.
    int partialBytes = 0;
    QList<Request> requests;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);

    QTcpServer server;
    QMap<QTcpSocket*, QByteArray> buffers;
};
