// Test seams of the GUI library. No deliverable includes this header.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
// The same for KBMessageNotify::Announce, whose announcements are kept only
// for this.
KBGUI_EXPORT QStringList TakeAnnouncements();

// Message boxes. While answers are queued, KBMessageBox::ShowInformation
// records the box and returns the next answer without showing anything. In
// headless mode a box with no answer queued is recorded as unexpected and
// answers 0 instead of blocking the test.
struct MessageBoxRecord {
    QString title;
    QString text;
    int buttons;
    // The button Enter answers as, where the caller chose one; else 0.
    int defaultButton = 0;
};
KBGUI_EXPORT void QueueMessageBoxAnswers(const QList<int>& answers);
KBGUI_EXPORT QList<MessageBoxRecord> TakeMessageBoxes();
KBGUI_EXPORT void SetHeadless(bool headless);
// The number of boxes shown without a planned answer since the last call;
// also drops answers left over.
KBGUI_EXPORT int TakeUnexpectedMessageBoxes();

// The tips that password fields popped up (KBPasswordLineEdit::ShowTipText)
// since the last call: the field's object name and the text.
struct ShownTip {
    QString widget;
    QString text;
};
KBGUI_EXPORT QList<ShownTip> TakeShownTips();

}  // namespace Testing
}  // namespace KBGUI
