#pragma once
// The live-video player: a grid of video windows, each painting the frames
// of one simulated camera's live stream (camera name, time, stream). A
// window of a device that cannot be reached says "Device offline".
//
// GUI thread only; the frames arrive on the stream thread and are moved to
// the GUI thread before a window changes.

#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "Groundwork_export.h"

class QGridLayout;
class QKeyEvent;

namespace DCM {
class IRealStreamComponent;
class IRenderComponent;
}  // namespace DCM

class QRealPlayWnd;

// The player's video area, with its display options.
class GROUNDWORK_EXPORT QVideoPlayDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionCount = 17;

    explicit QVideoPlayDlg(QWidget* parent = nullptr);
    // The display options (kOptionCount values; null: all 0) and a mode.
    void Init(const int* options, int mode);
    int Option(int index) const { return index >= 0 && index < kOptionCount ? m_options[index] : 0; }

private:
    int m_options[kOptionCount] = {};
    int m_nMode = 0;
};

class GROUNDWORK_EXPORT QRealPlayCtrl : public QWidget {
    Q_OBJECT
public:
    // Reopen modes of CloseVideoByDevID.
    enum Video_Reopen_Mode_e { REOPEN_NONE = 0, REOPEN_WHEN_BACK = 2 };

    QRealPlayCtrl(QWidget* parent, bool showToolBar, bool showStatus);
    ~QRealPlayCtrl() override;

    // count windows (1, 4, 9, 16 ...; at least 1); open videos close.
    void SplitVideoClient(int count);
    void SetStreamModule(DCM::IRealStreamComponent* streams) { m_pStreams = streams; }
    void SetRenderModule(DCM::IRenderComponent* render) { m_pRender = render; }
    QVideoPlayDlg* GetVideoPlayDlg() const { return m_pVideoPlayDlg; }
    // Closes every video and forgets the modules.
    void DetachComponent();

    // Opens the camera in window wnd (-1: the first free one). 0, or -1 when
    // there is no stream module, no such window, or the camera cannot be
    // opened (the window then says "Device offline").
    int OpenVideo(int mode, const char* cameraId, int streamType, int wnd, bool showToolBar, bool audio,
                  bool selectWnd, int reserved1, int reserved2, bool reopen);
    int CloseVideoByWnd(int wnd, bool keepLast);
    // Closes the windows of the device (its id as decimal text). Mode 2
    // remembers their cameras, which ReOpenByDevId opens again.
    int CloseVideoByDevID(const std::string& deviceId, int reopenMode);
    int ReOpenByDevId(const std::string& deviceId);

    int WndCount() const { return static_cast<int>(m_wnds.size()); }
    // The camera open in the window (empty: none) and what the window shows.
    QString WndCamera(int wnd) const;
    QString WndText(int wnd) const;

    // Kept for the pages; the windows do not draw a tool bar in this build.
    bool m_bShowToolBar = true;

signals:
    void sgnOpenVideoNotify(int wnd, std::string cameraId, int result);
    void sgnCloseVideoNotify(int wnd, int reason, std::string cameraId);
    void sgnKeyPressed(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVideoPlayDlg* m_pVideoPlayDlg;
    QGridLayout* m_pGrid;
    std::vector<QRealPlayWnd*> m_wnds;
    std::map<int, std::string> m_reopen;  // window -> camera, to open when the device is back
    DCM::IRealStreamComponent* m_pStreams = nullptr;
    DCM::IRenderComponent* m_pRender = nullptr;
};
