// The main window's notifier: pages of every plug-in raise notifications here
// and the main window shows them.
#pragma once

#include <QObject>
#include <QString>

#include "KBGui/KBSingleton.h"
#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBMessageNotify : public QObject {
    Q_OBJECT
public:
    // Notice: what the client changed of the stored files on its own, or
    // could not (a restore applied or refused at start, a damaged file set
    // aside): the main window keeps it on show until the user has seen it.
    enum NotificationKind { Text = 1, Picture = 2, Record = 3, File = 4, Notice = 5 };

    KBMessageNotify();
    ~KBMessageNotify() override;

    // Callable from any thread; the notification reaches SignalNotification
    // on the GUI thread later.
    void AddTextNotification(const QString& text);
    void AddPictureNotification(const QString& title, const QString& text);
    void AddRecordNotification(const QString& title, const QString& text);
    void AddFileNotification(const QString& title, const QString& text);
    void AddNotice(const QString& text);
    void ShowModalProgressBar(bool show);

signals:
    // Emitted on the GUI thread. Notifications raised while nothing is
    // connected are kept (the latest 200) and emitted once something connects.
    void SignalNotification(int kind, QString title, QString text);
    void SignalModalProgressBar(bool show);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void Post(int kind, const QString& title, const QString& text);
    void Deliver(int kind, const QString& title, const QString& text);
    void FlushKept();
};

// One notifier per process, whichever library asks.
template <>
KBGUI_EXPORT KBMessageNotify* KBSingleton<KBMessageNotify>::Instance();

}  // namespace KBGUI
