// The "Restore and Backup" page. Two kinds of backup side by side, all data
// and the platform configuration alone, each with a folder, a manual backup,
// an automatic-backup schedule (only stored: the host runs it) and a
// keep count the page applies to the folder; and the restore of a backup,
// which takes effect when the client starts again.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <mutex>
#include <vector>

#include "Groundwork/BackupRotation.h"
#include "Groundwork/QSystem.h"
#include "KBGui/WaitingWidget.h"
#include "KWDXLogic/KWDXLogic.h"
#include "SystemConfig/ISystemConfigIO.h"

class QCheckBox;
class QCloseDEDAD;
class QComboBox;
class QFileInfo;
class QLineEdit;
class QSystemFileEditor;
class QTimeEdit;
class QTimer;
namespace Ui {
class QSystemRestoreBackup;
}

class QSystemRestoreBackup : public QWidget, public ISystemConfigIO, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    // The time that stands for a file's creation: its birth time where the
    // file system keeps one, else its modification time.
    using FileTimeReader = Groundwork::BackupFileTimeReader;
    static QDateTime FileCreationTime(const QFileInfo& file);
    // Tests put a reader of their own in place (null: back to the default).
    static void SetFileTimeReader(FileTimeReader reader);

    explicit QSystemRestoreBackup(QWidget* parent = nullptr);
    ~QSystemRestoreBackup() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;

    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

    // The folder of a kind follows a file chosen for it.
    void CheckBackpathChanged(QString file);
    void CheckPlatConfigBackpathChanged(QString file);
    // Makes the folder and its missing parents; the folder, or an empty text
    // when it cannot be made (also when no part of the path exists).
    QString CreateBackupDir(QString path);

    void AdjustBackupCombo();
    void AdjustPlatConfigBackupCombo();
    void UpdateSaveStatus(bool bStatus, QString str);
    void UpdatePlatformConfigSaveStatus(bool bStatus, QString str);

    // Deletes the oldest of this client's backups in a kind's stored backup
    // folder until no more than the stored keep count remain; a keep count
    // below 1 deletes nothing.
    void KeepBackUpFileNum();
    void KeepBackUpFilePlatConfigNum();
    // Deletes the oldest file of the last rotation's list.
    void DelOldFile();
    void DelOldFilePlatConfig();

    // The backup jobs, run on a pool thread behind the wait dialog.
    void BackupSystemData();
    void BackupPlatformConfigSystemData();

    // Sends the restart request to the top-most ancestor.
    void CloseMainWgt();

    // How long a manual backup waits for the device-information save.
    void SetDeviceInfoWaitMs(int ms) { m_nDeviceInfoWaitMs = ms; }
    bool IsAwaitingDeviceInfo() const { return m_nExportCount > 0; }
    QCloseDEDAD* CloseWorker() const { return m_pCloseDEDAD; }
    WaitingWidget* Overlay() const { return m_pWaitingWidget; }
    const std::vector<stuFileDetil>& BackupFiles() const { return m_vecBackupFile; }
    QString BackupDir() const { return m_strBackupDir; }
    QString PlatConfigBackupDir() const { return m_strPlatConfigBackupDir; }

    QString m_strExportFile;
    QString m_strExportPlatConfigFile;

signals:
    void SignalUpdateSaveStatus(bool bStatus, QString str);
    void SignalSendMessage(QString str);
    void SignalUpdatePlatformConfigSaveStatus(bool bStatus, QString str);

public slots:
    void OnExport();
    void OnImport();
    void OnUpdateSaveStatus(bool bStatus, QString str);
    void OnDedadClosed();
    void OnSendMessage(QString str);
    void OnPeriodChanged();
    void OnShowPeriodSetFilter();
    void OnBackupPathChanged();
    void OnExportPlatConfig();
    void OnImportPlatConfig();
    void OnUpdatePlatformConfigSaveStatus(bool bStatus, QString str);
    void OnShowPeriodSetFilterPlatConfig();
    void OnPeriodChangedPlatConfig();
    void OnBackupPlatConfigPathChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The widgets, page members and store members of one kind.
    struct Kind {
        QCheckBox* chkAuto;
        QSystemFileEditor* editor;
        QComboBox* period;
        QComboBox* week;
        QComboBox* month;
        QTimeEdit* time;
        QLineEdit* keep;
        QWidget* schedule;
        QString* dir;
        QString* exportFile;
        std::vector<stuFileDetil>* files;
        void (QSystemRestoreBackup::*pathSlot)();
        const char* folderName;
        bool QSystemData::*autoBackup;
        QString QSystemData::*path;
        int QSystemData::*periodIndex;
        int QSystemData::*weekDay;
        QString QSystemData::*monthDay;
        QString QSystemData::*timeOfDay;
        int QSystemData::*fileNum;
        bool platform;
    };
    Kind AllData();
    Kind PlatConfig();

    void Init();
    void LinkPath(const Kind& kind, bool on);
    void ShowPath(const Kind& kind, const QString& path);
    void LoadKind(const Kind& kind);
    void SaveKind(const Kind& kind);
    void ResetKind(const Kind& kind);
    void ShowSchedule(const Kind& kind);
    void AdjustCombo(const Kind& kind);
    void PeriodChanged(const Kind& kind);
    void PathChanged(const Kind& kind);
    void FolderFollowsFile(const Kind& kind, const QString& file);
    void Rotate(const Kind& kind);
    void Export(const Kind& kind);
    void Answer(bool platform, bool ok, const QString& text);
    void OnAnswerTimeout();
    void RunBackupJob(const Kind& kind);
    void Import(const Kind& kind);
    QWidget* SettingsDialog();

    Ui::QSystemRestoreBackup* ui;
    int m_nExportCount = 0;
    bool m_bBackupPending = false;
    // Written under m_requestMutex together with the request, so that an
    // answer that comes back at once finds the id it answers.
    mutable std::mutex m_requestMutex;
    int m_nRequestId = -1;
    QCloseDEDAD* m_pCloseDEDAD = nullptr;
    QPointer<WaitingWidget> m_pWaitingWidget;
    QString m_strBackupDir;
    QString m_strPlatConfigBackupDir;
    std::vector<stuFileDetil> m_vecBackupFile;
    std::vector<stuFileDetil> m_vecPlatConfigBackupFile;
    QTimer* m_pAnswerTimer = nullptr;
    int m_nDeviceInfoWaitMs = 30000;
    // The manager this page observes.
    KWDXLogic::IDeviceManager* m_pObserved = nullptr;
};
