// The modal "busy" overlay of the device pages: a frameless dialog in the
// outline of its animated picture, shown while a request to a device is under
// way. It ends normally (its user stops it) or abnormally (its time-out, a
// stop as failure, or ESC where allowed). GUI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QTimer;

class WaitingWidget_DevCfgCtrl : public QDialog {
    Q_OBJECT

public:
    explicit WaitingWidget_DevCfgCtrl(QWidget* parent);
    ~WaitingWidget_DevCfgCtrl() override;

    void StartWaiting();
    // normal false also emits sgnUnNormalExit().
    void StopWaiting(bool normal);
    bool IsWaiting() const { return m_bWaiting; }
    // Seconds, for the next StartWaiting; -1 waits until stopped.
    void SetTimeOut(int seconds) { m_nTimeOut = seconds; }
    void SetPressESCToCancel(bool cancel) { m_bPressESCToCancel = cancel; }
    bool GetIfCanceled() const { return m_bPressESCToCancel; }

signals:
    // The wait ended without a normal stop.
    void sgnUnNormalExit();
    // ESC was pressed where it may not cancel: the user decides.
    void sgnReadyToStopWaiting();

private slots:
    void OnTimeOutToStopWaiting();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EndWaiting();

    QLabel* m_pLabel;
    QMovie* m_pMovie;
    QTimer* m_pTimer;
    int m_nTimeOut;
    bool m_bPressESCToCancel;
    bool m_bWaiting;
};
