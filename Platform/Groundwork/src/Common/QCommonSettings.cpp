// The helpers of QCommon that the settings pages use: menu rights, local
// addresses and the port test.
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QWidget>

#include <atomic>

#include "Groundwork/QCommon.h"
#include "Groundwork/Testing.h"

namespace {

// Until the login record of the client start-up library exists, the user
// holds every right.
std::atomic<quint64> g_menuRights{~quint64(0)};

struct AddressOverride {
    QMutex mutex;
    QStringList addresses;
};

// Made at first use, so it exists whenever a caller comes; the list in it is read and written
// under its mutex.
AddressOverride& Override() {
    static AddressOverride value;
    return value;
}

// IPv4 addresses of the interfaces that are up, loopback included; GetLocalIP leaves that out
// itself.
QStringList OwnAddresses() {
    QStringList out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol) out << ip.toString();
        }
    }
    return out;
}

// An empty override means none is set. The inner block frees the mutex before the interfaces are
// listed.
QStringList Addresses() {
    {
        QMutexLocker lock(&Override().mutex);
        if (!Override().addresses.isEmpty()) return Override().addresses;
    }
    return OwnAddresses();
}

}  // namespace

// Every asked bit must be held: rights 6 (binary 110) against bits 3 (binary 011) leave 2, which
// is not 3, so the answer is false. Asking for no bits is always granted.
bool QCommon::CheckMenuRight(quint64 bits) { return (g_menuRights.load() & bits) == bits; }

void QCommon::GetAllIP(std::vector<QString>& ips) {
    ips.clear();
    for (const QString& ip : Addresses()) ips.push_back(ip);
}

QString QCommon::GetLocalIP() {
    for (const QString& ip : Addresses())
        if (!QHostAddress(ip).isLoopback()) return ip;
    return QStringLiteral("127.0.0.1");
}

// 0 means that the port could be listened on just now, 1 that it could not or is out of range. The
// probe lets go of the port again, so another process may take it before the caller does.
int QCommon::GetPortUse(int port) {
    if (port < 0 || port > 65535) return 1;
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, static_cast<quint16>(port))) return 1;
    probe.close();
    return 0;
}

void QCommon::FixWndMinwidthByText(QWidget* widget, const QString& text, int padding) {
    if (!widget) return;
    const int needed = widget->fontMetrics().horizontalAdvance(text) + padding;
    // Only ever raises the minimum, so calls for several texts end with the widest.
    if (widget->minimumWidth() < needed) widget->setMinimumWidth(needed);
}

namespace Groundwork {
namespace Testing {

void SetMenuRights(quint64 rights) { g_menuRights.store(rights); }

void SetLocalAddresses(const QStringList& addresses) {
    QMutexLocker lock(&Override().mutex);
    Override().addresses = addresses;
}

}  // namespace Testing
}  // namespace Groundwork
