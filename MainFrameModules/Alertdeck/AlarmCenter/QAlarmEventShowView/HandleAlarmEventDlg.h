// The dialog in which the operator handles one alarm event: its type, time
// and detail, its picture ("Event Capture", with the IVS boxes) or the live
// video of its camera ("Real", with a talk button), the recordings of the
// event ("View Replay"), and the result, handler and remark. The result goes
// back to the opener by SignalHandleFinish; the dialog writes nothing to the
// event store and never deletes itself.
#pragma once

#include <QPixmap>
#include <QString>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "KBGui/KBCustomDialog.h"
#include "ui_HandleAlarmEventDlg.h"

class QAlarmEventPlayer;
class QLineEdit;
class QTimer;

namespace Alertdeck {

class QAlarmCommon;

class HandleAlarmEventDlg : public KBGUI::KBCustomDialog, public IPlayCtrlListener {
    Q_OBJECT
public:
    explicit HandleAlarmEventDlg(QWidget* parent = nullptr);
    ~HandleAlarmEventDlg() override;

    // Loads an event; the handler name is preset for an unhandled one.
    // streamType is the live video's stream (every opener passes 2).
    void InitUpdateRemarks(const AlarmEventHandleInfo& info, QString handler, int streamType);
    void GetCurrentAlarmInfo(AlarmEventHandleInfo& out) const { out = m_alarmInfo; }
    // Closes and deletes the recording replay, when there is one.
    void CloseRecordPlayer();

    // The types whose alarm can be removed on the device.
    static bool IsRemoveAlarmEvent(int alarmType);
    // The door-station types.
    static bool IsGatepostAlarmEvent(int alarmType);
    // Centres the dialog (988 x 517 between inclusive corners) on the desktop.
    void InitDisplayPos();
    void ResetWinInputText();
    void SetLineEditFocus(QLineEdit* edit);
    bool CheckDataValid() const { return true; }

    // IPlayCtrlListener: only the talk (29) and close (6) buttons of the
    // dialog's own player act; the last argument is the reporting player.
    int OnBtnClick(int wnd, int button, void* player) override;

signals:
    void SignalHandleFinish(const AlarmEventHandleInfo_t& info, bool bHandled, bool bRemoveAlarm);
    void SignalCloseAlarmDlg(const AlarmEventHandleInfo_t& info);

public slots:
    void OnCloseBtmClicked() override;
    // Reloads the dialog when the record is its event's (handled elsewhere).
    void OnUpdateAlarmInfo(const AlarmEventHandleInfo_t& info, QString handler);

protected slots:
    void OnBtnOkClicked();
    void OnBtnCancelClicked();
    void OnEditChanged(const QString& strInput);
    void OnEditNameChanged(const QString& text);
    void OnBtnPictureCilcked();
    void OnUserNameChanged(const QString& text);
    // Looks up the event's recordings: a menu of them, or the replay at the
    // event's time when there is none.
    void OnRecoredBtnClicked();
    // Replays the chosen recording (the sender is its menu action).
    void OnRecordMenuClicked();
    void OnClosePreview();
    void OnRemoveAlarm();
    void OnPicUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Completes m_alarmInfo from the form; false (nothing changed) when the
    // handler is empty.
    bool HandleAlarmEventFinish(bool remove);
    // Closes the live video, sends the result and hides the dialog.
    void SendResult(bool removeAlarm);
    // Kind 0 "Real" (the picture with a play mark), kind 1 "Event Capture".
    QPixmap Thumbnail(int kind) const;
    void RefreshThumbnails();
    // Frames the chosen thumbnail; kind 0 opens the live video.
    void SetSelectFrame(int kind);
    // The live video of the "Real" page: the event's camera, or "Device
    // Offline"; nothing without a device manager or access-control user data.
    void OpenRealVideo();
    void CloseRealVideo();
    // The player part of the destructor.
    void UninitComponent();
    // Replaces the replay dialog by a new one and runs it.
    void ShowRecordPlayer(const QString& cameraId, const QString& filePath, const QDateTime& time,
                          const QString& name);

    QAlarmEventPlayer* m_pRecordPlayer = nullptr;
    Ui::HandleAlarmEventDlg ui;
    QRealPlayCtrl* m_pRealPlayCtrl = nullptr;
    AlarmEventHandleInfo m_alarmInfo;
    QAlarmCommon* m_pAlarmCommon = nullptr;
    int m_streamType = 2;
    bool m_bAlreadyHandled = false;
    QString m_strCurPicPath;
    QTimer* m_pPicTimer = nullptr;
};

}  // namespace Alertdeck
