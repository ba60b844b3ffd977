// The worker that stops the local recorder service (the DE-DAD on this
// computer) before the client restarts after a restore. Its thread only logs
// that it is not running; the procedure that finds the recorder, reads its
// version and asks it to power off is kept, but nothing starts it.
#pragma once

#include <QList>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <cstdint>
#include <mutex>

#include "KWDXLogic/KWDXLogic.h"

class QTimer;

class QCloseDEDAD : public QThread, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    // The recorder found or added.
    struct DEDADInfo {
        int nVersion = -1;
        int64_t nDeviceId = -1;
        int nPort = -1;
        bool bOnline = false;
        QString strIp;
        QString strUser;
        QString strPassword;
    };

    explicit QCloseDEDAD(QObject* parent = nullptr);
    ~QCloseDEDAD() override;

    // Waits for the thread, stops the poll and forgets the recorder.
    void Stop();

    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

    // The recorder's version into the record: 0, or the module's error.
    int GetVersion();
    // Asks a recorder of a version above 29 to power off; always 0.
    int CloseDEDAD();
    bool IsDEDADRunning();
    int ShutUpDEDAD();
    // Emits the line; level 0 lines reach the debug log.
    void Log(const QString& text, int level);

    DEDADInfo Info() const;
    int AddRequestId() const;
    bool AddFailed() const;
    QList<QString> LocalIps() const { return m_lstLocalIp; }
    bool IsPolling() const;

signals:
    void SignalGetInfo();
    void SignalLogStr(QString text, int level);

public slots:
    void OnGetInfo();
    void OnTimer();
    void OnLog(QString text, int level);

protected:
    void run() override;

private:
    void SetDeviceId(int64_t id);
    int64_t DeviceId() const;
    void TakeRecorder(KWDXLogic::IDevice* device, int64_t id);
    void AddRecorder(KWDXLogic::IDeviceManager* manager);

    bool m_bStop = false;
    QSemaphore m_semaphore{0};
    QTimer* m_pTimer = nullptr;
    QList<QString> m_lstLocalIp;
    DEDADInfo m_info;
    // The device id of m_info, the add request and its failure are written
    // on the logic library's thread.
    mutable std::mutex m_mutex;
    mutable int m_nAddRequestId = -1;
    mutable bool m_bAddFailed = false;
    // The manager this object observes.
    KWDXLogic::IDeviceManager* m_pObserved = nullptr;
};
