#pragma once
// The scheduled "Auto Backup" of both kinds (all data, platform
// configuration), run by the host as the platform would: when the stored
// schedule falls due, the same path as a manual backup runs (device
// information saved first, then the backup job with the keep-count rotation
// of the stored backup folder), into a new dated file of that folder.

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <mutex>
#include <vector>

#include "Groundwork/BackupRotation.h"
#include "KWDXLogic/KWDXLogic.h"

struct QSystemData;

namespace Hearth {

class BackupSchedule : public QObject, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // clock: the current time (null: the computer's); checkMs: how often the
    // schedule is looked at; answerWaitMs: how long a device-information save
    // may take.
    explicit BackupSchedule(KWDXLogic::IDeviceManager* devices, Clock clock = {}, int checkMs = 15000,
                            int answerWaitMs = 30000, QObject* parent = nullptr);
    ~BackupSchedule() override;

    // Starts looking at the schedule; moments before now are not caught up.
    void Start();
    // Stops looking, leaves the device manager and waits for a backup being
    // written; call before the device manager goes.
    void Stop();
    // Looks now: each kind whose scheduled moment lies after the last look
    // and not after now starts a backup.
    void Check();

    // The latest scheduled moment of a kind not after now (invalid when the
    // stored schedule names none).
    static QDateTime LastMoment(const QSystemData& store, bool platformConfig, const QDateTime& now);

    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

signals:
    // A scheduled backup has ended (rc 0: written).
    void BackupFinished(bool platformConfig, int rc, QString file);
    void SignalSaveAnswered(int requestId, bool ok);

private:
    void StartNext();
    void OnSaveAnswered(int requestId, bool ok);
    void OnAnswerTimeout();
    void OnJobFinished();
    void Finish(int rc);
    QDateTime Now() const;

    KWDXLogic::IDeviceManager* m_devices;
    Clock m_clock;
    QTimer m_checkTimer;
    QTimer m_answerTimer;
    QDateTime m_lastCheck;
    // Kinds due and not yet run, in order; the first is running.
    std::vector<bool> m_due;
    bool m_running = false;
    QString m_file;
    mutable std::mutex m_requestMutex;
    int m_requestId = -1;
    std::vector<stuFileDetil> m_files;
    QFutureWatcher<int> m_job;
};

}  // namespace Hearth
