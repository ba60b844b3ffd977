// A small window that plays one channel's live video, titled with the device
// and channel names, and follows the device's presence: the video opens again
// when the device comes back and closes when it goes or is removed. No page
// opens it; it is offered to pages that want one.
#pragma once

#include <cstdint>

#include "KBGui/KBDialog.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/DeviceEventGatherer.h"

class QRealPlayCtrl;

class QMiniRealDlg : public KBGUI::KBDialog, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    explicit QMiniRealDlg(QWidget* parent = nullptr);
    ~QMiniRealDlg() override;

    // channelId: "device$1$0$channel number".
    void OpenVideo(const char* channelId);
    void CloseVideo();
    QRealPlayCtrl* Player() const { return m_pRealPlayCtrl; }

    // On the device manager's thread: the events wait for the GUI thread,
    // where those of a turn are taken together, in order.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

public slots:
    void OnCloseBtmClicked() override;
    void OnDeviceStatusChanged(int64_t iUniqueID, bool bOnline);
    void OnDeviceRemove(int64_t iUniqueID);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnDeviceEvents(const KWDXModel::DeviceEvent* first, const KWDXModel::DeviceEvent* last);

    QRealPlayCtrl* m_pRealPlayCtrl = nullptr;
    mutable KWDXModel::DeviceEventGatherer m_deviceEvents;
};
