// The alarm-linked live view of the alarm centre: up to 64 player windows
// (split 1, 4 or 9) whose camera bindings persist in the user-data store and
// are reopened one second after the first show; an event bar per window for
// alarms of its camera, whose "Handle" goes to the real-time list; local
// recording into a dated folder per device, capture, electronic zoom and the
// stream-type menu; the channel tree popup that binds a camera to a window
// (click an empty window, double-click a channel, or drag a node onto a
// window); device removal and online state.
#pragma once

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "DCM/RecordAccess.h"
#include "DCM/Stream.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/DeviceEventGatherer.h"

class QLabel;
class QModelIndex;
class QPicAccessCtrl;
class QPushButton;

namespace Ui {
class QRealPlayEventInfo;
}

// The player as the live view hosts it.
class QRealPlayCtrlWithEventInfo : public QRealPlayCtrl {
    Q_OBJECT
public:
    explicit QRealPlayCtrlWithEventInfo(QWidget* parent = nullptr) : QRealPlayCtrl(parent, false, true) {}

protected:
    void resizeEvent(QResizeEvent* event) override { QRealPlayCtrl::resizeEvent(event); }
};

namespace Alertdeck {

class AlarmCenterConfig;
class DeviceTree;

// Delays of the live view, in ms; tests shorten them.
struct LiveViewDelays {
    int reopenMs = 1000;  // first show to reopening the bindings
    int saveMs = 1000;    // split change to writing the settings
};
LiveViewDelays& LiveViewTimes();

// The record folder of a device: recordPath with backslashes made "/" and
// one trailing "/" dropped, then "<path>/<name>_<yyyyMMdd>@<id>/". Separators
// in the name become "_"; false for a name "." or ".." or a folder that would
// not lie inside the record path.
bool RecordFolder(const QString& recordPath, const QString& deviceName, const QDate& day, int64_t deviceId,
                  QString& folder);

class QRealPlayEventInfo : public QWidget,
                           public IPlayCtrlListener,
                           public DCM::IRealStreamListener,
                           public DCM::IRecordAccessListen,
                           public IACSAlarmEventListener,
                           public IAlarmEventListener,
                           public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    explicit QRealPlayEventInfo(QWidget* parent = nullptr);
    ~QRealPlayEventInfo() override;

    struct tagRecordInfo {
        int streamHandle = -1;
        int recordHandle = -1;
        std::string folder;
        std::string cameraId;
        int streamType = 0;
    };
    struct tagEventWndInfo {
        QLabel* nameLabel = nullptr;
        QLabel* timeLabel = nullptr;
        QPushButton* handleButton = nullptr;
    };

    // Opens the camera in the window; with save, stores the binding first.
    void OpenVideo(const std::string& cameraId, int wndIndex, int streamType, bool save);
    void HandleCloseVideo(int wndIndex);
    void DeleteDeviceInfo(int wndIndex);
    void DeleteDeviceInfo(const QString& cameraId);
    void StopRecordByWndIndex(int wndIndex);
    bool CheckHaseVideoWnd(int wndIndex) const;
    QRealPlayCtrl* Player() const { return m_pPlayCtrl; }
    // The local UTC offset of the computer, in seconds.
    static int GetUTCTime();

    // IPlayCtrlListener (GUI thread).
    int OnRClick(int wnd, void* user) override;
    int OnMouseSelected(int wnd, int x1, int y1, int x2, int y2, void* user) override;
    int OnBtnClick(int wnd, int code, void* user) override;
    int OnAcceptDropEvent(const QByteArray& mime, int kind) override;
    int OnMouseMove(int wnd, int x1, int y1, int x2, int y2, void* user) override;

    // DCM::IRealStreamListener ("DcmStream" thread).
    int OnGetStreamResult(int, int, void*) override { return 0; }
    int OnCloseStreamResult(int, int, void*) override { return 0; }
    int OnStreamRunState(int, int, void*) override { return 0; }
    int OnReGetStreamResult(int, int, void*) override { return 0; }
    // Only forwards (error, handle) to the GUI thread.
    int OnFirstStreamOccur(int error, int handle, void* user) override;
    int OnStreamNotify(int, int, void*) override { return 0; }
    int OnStreamTimeOut(int, void*) override { return 0; }
    int OnOpenFailedNotify(int, int, void*) override { return 0; }

    // DCM::IRecordAccessListen.
    int OnRecordStatus(int, int, void*) override { return 0; }
    int OnRecordResult(int, int, void*) override { return 0; }

    // Alarm listeners ("AlarmEventMgr" thread).
    void OnACSEventOccur(const AlarmEvent& event) override;
    void OnACSEventDisappear(const AlarmEvent&) override {}
    void OnEventOccur(const AlarmEvent& event) override;
    void OnEventDisappear(const AlarmEvent&) override {}

    // KWDXLogic::IKWDXLogicObserver ("KWDXLogic" thread): the removals and
    // presence changes wait for the GUI thread, where those of a turn are
    // taken together (an outage reports a whole site at once), in order.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

signals:
    void SignalStartRecord(int iWndIndex);
    void SignalStopRecord(int iWndIndex);
    void SignalConfirmAlarmEvent(const AlarmEventHandleInfo_t& tAlarmInfo);
    void SignalEventOccur(const AlarmEvent_t&);

public slots:
    void OnGroupTreeDbClick(const QModelIndex& index);
    void OnBtnEZoom(int nWndIndex);
    void OnStartRecord(int iWndIndex);
    void OnStopRecord(int iWndIndex);
    void OnEventInfoClick();
    void OnConfirmAlarmEventMsg(const AlarmEventHandleInfo_t& tAlarmInfo);
    void OnNormalSplit(int iSplit);
    void OnBtnConfig();
    void OnDealWithEventOccur(const AlarmEvent_t& event);
    void OnDealWithDelDevResponse(int iResult, int64_t iDevID);
    void OnDeviceStatusChanged(int64_t iUniqueID, bool bOnline);
    void OnInitOpenDevice();
    void OnSgnClick(int nWndNum, int x, int y);
    void OnCloseWnd(int iIndex);
    void OnSaveParam();
    // The first data of a recording stream, on the GUI thread.
    void OnFirstStreamData(int error, int handle);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void Init();
    void ApplySplit(int count);
    void CreatWndEventInfo(int wndIndex);
    void ShowWndEventInfo(int wndIndex, const AlarmEvent& event);
    void HandleRecord(int wndIndex);
    void HandleCapture(int wndIndex);
    void HandleOpenAudio(int mode);
    void HandleTalk();
    void PopupMenu();
    void ExchangeStreamType(int wndIndex, int streamType);
    // Binds the camera to the target window unless the camera or the window
    // is bound already (each refusal posts its notice); false when refused.
    bool OpenFromTree(const QString& cameraId, int wndIndex);
    // Fits the selected window's picture (the render component's size).
    void ScaleSelectedWnd(int wndIndex);
    // Closes the entry's stream and marks it idle; m_recordMutex held.
    void ResetEntryLocked(tagRecordInfo& entry);
    // The device manager's events taken together, in the order they came.
    void OnDeviceEvents(const KWDXModel::DeviceEvent* first, const KWDXModel::DeviceEvent* last);
    // The windows that play a camera, with the camera's device: read once
    // for many devices' changes, and again after one of them changed them.
    struct PlayingWindow {
        int wndIndex;
        int64_t deviceId;
    };
    struct PlayingWindows {
        bool read = false;
        std::vector<PlayingWindow> windows;
    };
    void ReadPlayingWindows(PlayingWindows& playing) const;
    void DeviceStatusChanged(int64_t deviceId, bool online, PlayingWindows& playing);
    void NotifyRecordFailed(int wndIndex);

    Ui::QRealPlayEventInfo* ui;
    int m_nSplitEntry = 1;
    QRealPlayCtrl* m_pPlayCtrl = nullptr;
    VideoOpenManager* m_pVideoOpenManager = nullptr;
    std::mutex m_recordMutex;
    QPicAccessCtrl* m_pPicAccessCtrl = nullptr;
    DeviceTree* m_pDeviceTree = nullptr;
    QMap<int, AlarmEvent> m_mapWndEvent;
    QMap<int, tagEventWndInfo> m_mapWndEventInfo;
    QMap<QString, QString> m_mapDoorToUid;
    tagRecordInfo m_recordInfo[64];
    AlarmCenterConfig* m_pConfig = nullptr;
    bool m_bFirstShow = false;
    // The event manager this view listens to (removed from the same one).
    QSharedPointer<AlarmEventManager> m_pEventManager;
    mutable KWDXModel::DeviceEventGatherer m_deviceEvents;
};

}  // namespace Alertdeck
