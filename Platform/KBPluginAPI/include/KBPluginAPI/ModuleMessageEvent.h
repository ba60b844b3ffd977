// The custom event (type 1001) by which pages and the main window exchange
// module messages.
#pragma once

#include <QEvent>
#include <QtGlobal>

#include "KBPluginAPI/KBPluginAPIExport.h"

// For code 106 arg1 is the window id and arg2 a QRecoverSubWndBase** that
// receives the answer; for code 100 arg1 is a QString*.
class KBPLUGINAPI_EXPORT ModuleMessageEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(1001);

    explicit ModuleMessageEvent(qint64 code, qint64 arg1 = 0, qint64 arg2 = 0, qint64 arg3 = 0)
        : QEvent(EventType), code(code), arg1(arg1), arg2(arg2), arg3(arg3) {}
    ~ModuleMessageEvent() override = default;

    qint64 code;
    qint64 arg1;
    qint64 arg2;
    qint64 arg3;
};
