// The older attendance record extraction page: instead of the extraction
// worker it asks the logic library's access-control service for the card
// records of one device, takes those of attendance points whose card number
// or user ID belongs to a known person, shows them all in one table, and on
// Apply hands them to the access-control service and to the attendance
// module. It starts over when a sub-controller's offline log of its device
// has been synced, and reports failed syncs. Nothing in the module creates
// this page; it is driven like the worker-based page.
//
// The service's events arrive on the logic library's thread: they are only
// copied there and carried to the GUI thread, where everything else runs.
#pragma once

#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "DeviceConfig/DevCfgAttendance.h"
#include "KWDXLogic/AccessControl.h"
#include "KWDXLogic/KWDXLogic.h"

namespace Bellkit {
class CFloatDialog;
}
namespace KBGUI {
class KBProgressBar;
class KBStandardItemModel;
class KBSortFilterProxyModel;
}  // namespace KBGUI
namespace KWDXModel {
class ACSTreeModelExpand;
class ACSUserDataManager;
}  // namespace KWDXModel
namespace Quelt {
struct DevLogin_Info;
}
namespace Tallyhall {
class ExternalDataCtrl;
}

namespace Rigwright {

namespace Ui {
class CDevCfgExtractAttendce;
}

class CDevCfgExtractAttendce : public QWidget, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT

public:
    // One card record as received.
    struct tagAttendanceCardRec {
        int64_t nDeviceId = 0;
        int nChannel = 0;
        QString strCardNo;
        int64_t nAttendanceTime = 0;  // milliseconds since 1970, UTC
        QString strUserId;
        int nPassCode = 0;
        int nAttendanceMethod = 0;
        QString strPicture;  // the picture's file name
        bool bUTC = true;
        int64_t nPassValue = 0;
    };
    typedef tagAttendanceCardRec AttendanceCardRec_t;

    explicit CDevCfgExtractAttendce(QWidget* parent = nullptr);
    ~CDevCfgExtractAttendce() override;

    // Opens the page for the device; returns once its panel has closed.
    void RefreshWindow(int64_t iDevID);
    // Takes the host's services from theApp and registers with the
    // access-control service.
    void InitPtrInterfaceManager();
    // Fills the login record of the device; -1 without a device manager, for
    // the id -1 or an unknown device.
    static int CreateDevLoginInfo(int64_t iDevID, Quelt::DevLogin_Info& login);
    // Starts the card record query of the device.
    void DrawRecord(int64_t iDevID);
    bool CheckIsAttendancePoint(int64_t iDevID);
    // The offset of local time from UTC in seconds.
    static int GetUTCTime();
    bool eventFilter(QObject* watched, QEvent* event) override;
    Bellkit::CFloatDialog* GetFloatDialog() const { return m_panel.Dialog(); }

    // KWDXLogic::IKWDXLogicObserver, on the logic library's thread.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const override;

public slots:
    void OnBtnCancelClicked();

signals:
    void SignalRefreshSchedule();
    void SignalDrawCardRec(QVector<AttendanceCardRec_t> records);
    void SignalStopDrawCardRec(bool bStop);
    void SignalStopExtract();
    void SignalRefreshStatus(bool bStatus);
    void sgnRefreshProgressBar(int value);
    void sgnRefreshProgressBarDone();
    void sgnShowDrawRecode();
    void sgnEnableParentWgt(bool bEnable);
    // A batch of card records (event 1188), copied off the logic thread.
    void SignalCardRecEvent(int64_t iDevID, int nResult, int nTotal,
                            QVector<AttendanceCardRec_t> records) const;

private slots:
    void OnBtnApplyClicked();
    void OnBtnExtractClicked();
    void OnRefreshProgressBar(int value);
    void OnRefreshProgressBarDone();
    void OnDrawCardRec(QVector<AttendanceCardRec_t> records);
    void OnStopDrawCardRec(bool bStop);
    void OnStopExtract();
    void OnSyncSubOfflineLogFinshed(int64_t iDevID);
    void OnStopSyncSubOfflineLog(int64_t iDevID, int nSubId, bool bOk);
    void OnRefreshStatus(bool bStatus);
    void OnShowDrawRecode();
    void GetOriginalMethodName();
    QString ConvertAttendanceMethodToString(int method);
    void OnCardRecEvent(int64_t iDevID, int nResult, int nTotal, QVector<AttendanceCardRec_t> records);
    void OnStartQuery();

private:
    void InitDialog();
    void InitTime();
    void InitTable();
    void ConnectTreeModel(bool bConnect);
    void TakeCardRec(const AttendanceCardRec_t& rec);
    void ClosePanel();

    Ui::CDevCfgExtractAttendce* ui;
    Attendance::Panel m_panel;  // the floating dialog and its close mode
    KBGUI::KBProgressBar* m_pProgressBar;
    KWDXLogic::IAccessControl* m_pAccessControl;
    Tallyhall::ExternalDataCtrl* m_pExternalDataCtrl;
    KWDXLogic::IDeviceManager* m_pDeviceManager;
    KWDXModel::ACSUserDataManager* m_pUserDataManager;
    KWDXModel::ACSTreeModelExpand* m_pACSTreeModel;
    std::atomic<int64_t> m_iDevID;  // also read on the logic thread
    QString m_strExtractText;
    int m_nExtractedTotal;
    int64_t m_nStartTime;
    int64_t m_nEndTime;
    bool m_bFirstChipQkd;
    int m_nQueryStarted;
    int m_nExpectedTotal;
    int m_nStepSize;
    int m_nProgressStep;
    int m_nReceived;
    std::vector<KWDXLogic::tagAccessAttendanceData> m_vecRecord;
    KBGUI::KBStandardItemModel* m_pRecordModel;
    KBGUI::KBSortFilterProxyModel* m_pProxyModel;
    std::map<int, int> m_mapMethod;
    // The one-second pause between stopping and starting the query.
    QTimer m_startTimer;
};

}  // namespace Rigwright

Q_DECLARE_METATYPE(Rigwright::CDevCfgExtractAttendce::AttendanceCardRec_t)
