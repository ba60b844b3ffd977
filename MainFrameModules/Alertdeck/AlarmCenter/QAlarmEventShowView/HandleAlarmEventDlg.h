// The dialog in which the operator handles one alarm event: its type, time
// and detail, its picture ("Event Capture", with the IVS boxes) or the live
// video of its camera ("Real"), and the result, handler and remark. The
// result goes back to the opener by SignalHandleFinish; the dialog writes
// nothing to the event store and never deletes itself.
#pragma once

#include <QPixmap>
#include <QString>

#include "Groundwork/AlarmRecords.h"
#include "KBGui/KBCustomDialog.h"
#include "ui_HandleAlarmEventDlg.h"

class QLineEdit;
class QTimer;

namespace Alertdeck {

class QAlarmCommon;

class HandleAlarmEventDlg : public KBGUI::KBCustomDialog {
    Q_OBJECT
public:
    explicit HandleAlarmEventDlg(QWidget* parent = nullptr);
    ~HandleAlarmEventDlg() override;

    // Loads an event; the handler name is preset for an unhandled one.
    // streamType is the live video's stream (every opener passes 2).
    void InitUpdateRemarks(const AlarmEventHandleInfo& info, QString handler, int streamType);
    void GetCurrentAlarmInfo(AlarmEventHandleInfo& out) const { out = m_alarmInfo; }
    // Closes the recording replay, when one is open.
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
    void OnRemoveAlarm();
    void OnPicUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // The live video of the "Real" page; that page stays empty until the
    // live view's player is built into it.
    void OpenRealVideo() {}
    void CloseRealVideo() {}

    Ui::HandleAlarmEventDlg ui;
    AlarmEventHandleInfo m_alarmInfo;
    QAlarmCommon* m_pAlarmCommon = nullptr;
    int m_streamType = 2;
    bool m_bAlreadyHandled = false;
    QString m_strCurPicPath;
    QTimer* m_pPicTimer = nullptr;
};

}  // namespace Alertdeck
