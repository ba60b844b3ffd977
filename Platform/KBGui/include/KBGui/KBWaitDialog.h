// A modal "please wait" dialog, and the watcher that runs a job on the global
// thread pool behind it.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <type_traits>

#include "KBGui/KBSingleton.h"
#include "KBGui_export.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace KBGUI {

class KBGUI_EXPORT KBWaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit KBWaitDialog(QWidget* parent = nullptr);
    ~KBWaitDialog() override;

    void SetText(const QString& text);
    // Offers a cancel button that emits SignalCancelWait.
    void SetCancelVisible(bool visible);
    int RateValue() const;

signals:
    void SignalCancelWait();

public slots:
    void OnStopWaitImmediately();
    // 0 to 100; the first value shows the progress bar.
    void OnWaitRateValue(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_pText = nullptr;
    QProgressBar* m_pRate = nullptr;
    QPushButton* m_pCancel = nullptr;
    bool m_bStopping = false;
};

class KBGUI_EXPORT KBWaitDialogWatcher : public QObject {
    Q_OBJECT
public:
    KBWaitDialogWatcher() = default;

    // Runs (obj->*member)(copy of arg) on the global thread pool and keeps a
    // modal wait dialog (parent given) open on the calling GUI thread until
    // it has finished. cancelSlot (a SLOT() text of obj, or null) is connected
    // to the dialog's cancel button, which is offered only then; an obj with
    // the signal SignalWaitRateValue(int) drives the dialog's progress. The
    // member may take its argument by reference or by const reference.
    template <typename Obj, typename Arg>
    void WaitFunction(Obj* obj, void (Obj::*member)(Arg&), typename std::decay<Arg>::type arg,
                      const char* cancelSlot, QWidget* parent) {
        Wait(
            obj, [obj, member, arg]() mutable { (obj->*member)(arg); }, cancelSlot, parent);
    }
    // The same for a job without an argument.
    template <typename Obj>
    void WaitFunction(Obj* obj, void (Obj::*member)(), const char* cancelSlot, QWidget* parent) {
        Wait(
            obj, [obj, member] { (obj->*member)(); }, cancelSlot, parent);
    }

private:
    template <typename Obj, typename Job>
    void Wait(Obj* obj, Job job, const char* cancelSlot, QWidget* parent) {
        KBWaitDialog dialog(parent);
        if (cancelSlot) {
            dialog.SetCancelVisible(true);
            QObject::connect(&dialog, SIGNAL(SignalCancelWait()), obj, cancelSlot);
        }
        if (obj->metaObject()->indexOfSignal("SignalWaitRateValue(int)") >= 0)
            QObject::connect(obj, SIGNAL(SignalWaitRateValue(int)), &dialog, SLOT(OnWaitRateValue(int)));
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &dialog,
                         &KBWaitDialog::OnStopWaitImmediately);
        watcher.setFuture(QtConcurrent::run(job));
        // The finished signal reaches the dialog through this thread's event
        // loop, so it cannot be missed before exec() starts.
        dialog.exec();
        watcher.waitForFinished();
    }
};

template <>
KBGUI_EXPORT KBWaitDialogWatcher* KBSingleton<KBWaitDialogWatcher>::Instance();

}  // namespace KBGUI
