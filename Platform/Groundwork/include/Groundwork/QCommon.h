#pragma once
// Static helpers shared by the host and the module pages.

#include <QFontMetrics>
#include <QString>
#include <QtGlobal>

#include <vector>

#include "Groundwork_export.h"

class QObject;
class QWidget;

class GROUNDWORK_EXPORT QCommon {
public:
    // Posts a module message (custom event 1001 with the code and three
    // values) to the receiver. Safe from any thread; nothing happens for a
    // null receiver.
    static void QtSendMessage(QObject* receiver, qint64 code, qint64 arg1 = 0, qint64 arg2 = 0,
                              qint64 arg3 = 0);

    // The text as it fits into width pixels (cut at the right with "..."),
    // into out. true when the text had to be cut.
    static bool GetSuitableText(const QFontMetrics& metrics, int width, const QString& text, QString& out);

    // true for the device types the client has built-in configuration pages
    // for (2, 10, 13, 16, 23).
    static bool SupportDevCfg(int deviceType);

    // true when the logged-in user holds every menu right of the bits.
    static bool CheckMenuRight(quint64 bits);
    // The computer's IPv4 addresses (loopback included), in interface order.
    static void GetAllIP(std::vector<QString>& ips);
    // The first IPv4 address that is not loopback; "127.0.0.1" when there is none.
    static QString GetLocalIP();
    // Nonzero when a TCP listener cannot be opened on the port (in use, or
    // not a port at all).
    static int GetPortUse(int port);
    // Makes the widget at least as wide as its text (plus padding) in its font.
    static void FixWndMinwidthByText(QWidget* widget, const QString& text, int padding = 16);

    QCommon() = delete;
};
