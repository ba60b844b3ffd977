/*
 * Carries notifications from whichever thread raises them to the thread this object lives on. The
 * Add methods go through Post, which queues Deliver; Deliver emits SignalNotification when it has
 * a receiver and otherwise stores the item in a shared, mutex-guarded queue. Connecting a receiver
 * queues FlushKept, which emits the stored items oldest first. SignalModalProgressBar is queued
 * likewise but not stored, so with no receiver it is lost.
 */
#include "KBGui/KBMessageNotify.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <deque>

#include "KBGui/Testing.h"

namespace KBGUI {
namespace {

// Enough to cover a burst raised before the main window connects, small
// enough that a process without a main window does not grow without bound.
constexpr std::size_t kMaxKept = 200;

struct KeptNotifications {
    QMutex mutex;
    std::deque<Testing::Notification> items;
};

KeptNotifications& Kept() {
    static KeptNotifications kept;
    return kept;
}

QMetaMethod NotificationSignal() { return QMetaMethod::fromSignal(&KBMessageNotify::SignalNotification); }

}  // namespace

template <>
KBMessageNotify* KBSingleton<KBMessageNotify>::Instance() {
    static std::unique_ptr<KBMessageNotify> owner;
    static std::atomic<KBMessageNotify*> instance{nullptr};
    static QMutex mutex;

    KBMessageNotify* current = instance.load(std::memory_order_acquire);
    if (current != nullptr) {
        return current;
    }
    QMutexLocker lock(&mutex);
    // The second look under the lock stops two threads that both saw null from each building a
    // notifier; the later reset would destroy the one the first caller already holds.
    current = instance.load(std::memory_order_relaxed);
    if (current == nullptr) {
        owner.reset(new KBMessageNotify);
        current = owner.get();
        instance.store(current, std::memory_order_release);
    }
    return current;
}

KBMessageNotify::KBMessageNotify() {
    // The first caller may be a device-SDK thread; the signal must still be
    // emitted where the widgets live.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // This settles where the queued calls run; made before an application object exists, the
        // notifier stays on its creator's thread.
        moveToThread(app->thread());
    }
}

KBMessageNotify::~KBMessageNotify() = default;

void KBMessageNotify::AddTextNotification(const QString& text) { Post(Text, QString(), text); }

void KBMessageNotify::AddPictureNotification(const QString& title, const QString& text) {
    Post(Picture, title, text);
}

void KBMessageNotify::AddRecordNotification(const QString& title, const QString& text) {
    Post(Record, title, text);
}

void KBMessageNotify::AddFileNotification(const QString& title, const QString& text) {
    Post(File, title, text);
}

void KBMessageNotify::AddNotice(const QString& text) { Post(Notice, QString(), text); }

void KBMessageNotify::ShowModalProgressBar(bool show) {
    QMetaObject::invokeMethod(
        this, [this, show]() { emit SignalModalProgressBar(show); }, Qt::QueuedConnection);
}

void KBMessageNotify::Post(int kind, const QString& title, const QString& text) {
    // The lambda holds copies: the caller's strings may be gone before the
    // GUI thread runs it.
    QMetaObject::invokeMethod(
        this, [this, kind, title, text]() { Deliver(kind, title, text); }, Qt::QueuedConnection);
}

void KBMessageNotify::Deliver(int kind, const QString& title, const QString& text) {
    if (isSignalConnected(NotificationSignal())) {
        emit SignalNotification(kind, title, text);
        return;
    }
    KeptNotifications& kept = Kept();
    QMutexLocker lock(&kept.mutex);
    kept.items.push_back(Testing::Notification{kind, title, text});
    // With 200 items held, the next one makes 201 and the oldest is dropped.
    while (kept.items.size() > kMaxKept) {
        kept.items.pop_front();
    }
}

void KBMessageNotify::connectNotify(const QMetaMethod& signal) {
    if (signal == NotificationSignal()) {
        // Emit outside connect() so the receiver is fully connected first.
        QMetaObject::invokeMethod(
            this, [this]() { FlushKept(); }, Qt::QueuedConnection);
    }
}

void KBMessageNotify::FlushKept() {
    // The receiver may have disconnected before this queued call runs; the items then stay stored
    // for a later one.
    if (!isSignalConnected(NotificationSignal())) {
        return;
    }
    std::deque<Testing::Notification> items;
    {
        KeptNotifications& kept = Kept();
        QMutexLocker lock(&kept.mutex);
        // Taken out in one swap, so the signal is emitted without the lock: a slot that called
        // TakeNotifications would otherwise block on a mutex its own thread holds.
        items.swap(kept.items);
    }
    for (const Testing::Notification& item : items) {
        emit SignalNotification(item.kind, item.title, item.text);
    }
}

namespace Testing {

QList<Notification> TakeNotifications() {
    KBMessageNotify* notifier = KBSingleton<KBMessageNotify>::Instance();
    // Runs the queued Deliver calls first, so that items posted just before are included. Posted
    // events may be sent only from the receiver's own thread; on another thread the result holds
    // just what was already stored.
    if (QThread::currentThread() == notifier->thread()) {
        QCoreApplication::sendPostedEvents(notifier, QEvent::MetaCall);
    }
    KeptNotifications& kept = Kept();
    QMutexLocker lock(&kept.mutex);
    QList<Notification> result;
    for (const Notification& item : kept.items) {
        result.append(item);
    }
    kept.items.clear();
    return result;
}

}  // namespace Testing
}  // namespace KBGUI
