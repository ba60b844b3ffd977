#pragma once
// Static helpers shared by the host and the module pages.

#include <QFontMetrics>
#include <QString>
#include <QtGlobal>

#include "Groundwork_export.h"

class QObject;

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

    QCommon() = delete;
};
