#pragma once
// A periodic timer with a thread of its own: SignalThreadRun() is emitted on
// that thread once per period, so a direct connection runs the receiver
// there, off the GUI thread.

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT ThreadTimer : public QObject {
    Q_OBJECT
public:
    explicit ThreadTimer(QObject* parent = nullptr);
    // Ends the thread (ExitTimer).
    ~ThreadTimer() override;

    // The period in milliseconds; takes effect from the next period.
    void InitTmer(int periodMs);
    // Starts (or resumes) the periods; the first signal comes one period later.
    void Start();
    // Pauses: no signal until the next Start. A period that is being
    // signalled finishes.
    void Stop();
    // Ends the thread and waits for it (never from inside SignalThreadRun's
    // receivers: there it only asks the thread to end).
    void ExitTimer();

signals:
    void SignalThreadRun();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::thread m_thread;
    int m_nPeriodMs = 1000;
    bool m_bRunning = false;
    bool m_bExit = false;
    // Bumped by every Start and Stop, so a wait restarts its period.
    unsigned m_nGeneration = 0;
};
