// Test seams of the GUI library. No deliverable includes this header.
#pragma once

#include <QList>
#include <QString>

#include "KBGui_export.h"

namespace KBGUI {
namespace Testing {

struct Notification {
    int kind;
    QString title;
    QString text;
};

// Returns and forgets the notifications kept because nothing was connected to
// KBMessageNotify::SignalNotification. Called on the GUI thread, it first
// delivers the notifications already posted from any thread.
KBGUI_EXPORT QList<Notification> TakeNotifications();

}  // namespace Testing
}  // namespace KBGUI
