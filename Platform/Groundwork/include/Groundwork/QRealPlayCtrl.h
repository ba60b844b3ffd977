#pragma once
// The live-video player: up to 64 video windows laid out by a split layout,
// each painting the frames of one simulated camera's live stream (camera
// name, time, stream). A window of a device that cannot be reached says
// "Device offline"; one of an online device's alarm input, door or other unit
// without video says that the unit (or the device, when it has no camera)
// has no video. A window has a message area at its top that pages may
// fill, and tool buttons (record, capture, audio, zoom, instant replay, talk,
// close) whose presses reach the listener with the codes 0, 1, 3, 4, 5, 29
// and 6; the video pane chooses which show (record, capture and close unless
// told otherwise); a window's tools are made when it is first shown. The
// keyboard reaches the shown windows and their tools as one Tab stop: Tab
// comes to the one it was on last (the selected window at first), Right and
// Left go along the windows and their tools in order (a window's tools after
// it), Down and Up to the next or previous window (to its tool in the same
// place), Home and End to the first or last of a window's row, Ctrl+Home and
// Ctrl+End to the first or last window; Enter or Space on a window does what
// a click does, Space on a tool presses it (the Close tool, once the
// window's video is closed, hands the keyboard to its window); a click
// leaves the focus where it is. A window is read by its number and what it shows first (a camera's
// name), a tool by what it does and its window's number. A device-tree node
// dropped on a window selects it and reaches the listener as drop kind 1.
// Play ports are unique in the process.
//
// GUI thread only; the frames arrive on the stream thread and are moved to
// the GUI thread before a window changes.

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork/QVideoWindow.h"
#include "Groundwork_export.h"

class QKeyEvent;

namespace DCM {
class CQueryComponent;
class IIvsDrawComponent;
class IPlaybackComponent;
class IRealStreamComponent;
class IRenderComponent;
class ITalkStreamComponent;
}  // namespace DCM
namespace Quelt {
class IQUELTEntity;
}
class QRealPlayCtrl;

// What the player knows of a window.
struct GROUNDWORK_EXPORT Play_Wnd_Info {
    std::string cameraId;  // empty: no video
    int playPort = -1;
    WId hWnd = 0;
    int streamType = 0;
    int audioOpen = 0;
    int playType = 0;   // 3: a door station's video, whose talk is talkState2
    int talkState = 0;  // non-zero while a talk runs
    int talkState2 = 0;
    int instantReplayOpen = 0;
    int localRecording = 0;
    int eZoomOn = 0;
    int playState = 0;  // 1 while video plays
    int pictureWidth = 704;
    int pictureHeight = 576;
    int wndIndex = -1;
    int zoomRegion = -1;
};

// The player's callbacks, on the GUI thread; the last argument is the
// reporting player (a QRealPlayCtrl*). Each is taken and answered 0 unless
// a listener overrides it.
class GROUNDWORK_EXPORT IPlayCtrlListener {
public:
    virtual int OnClick(int /*wnd*/, void* /*user*/) { return 0; }
    virtual int OnDBClick(int /*wnd*/, void* /*user*/) { return 0; }
    virtual int OnRClick(int /*wnd*/, void* /*user*/) { return 0; }
    virtual int OnMouseSelected(int /*wnd*/, int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, void* /*user*/) {
        return 0;
    }
    virtual int OnBtnClick(int /*wnd*/, int /*code*/, void* /*user*/) { return 0; }
    virtual int OnRealStreamResult(int /*wnd*/, int /*result*/, void* /*user*/) { return 0; }
    virtual int OnAcceptDropEvent(const QByteArray& /*mime*/, int /*kind*/) { return 0; }
    virtual int OnWndSwitched(int /*from*/, int /*to*/, void* /*user*/) { return 0; }
    virtual int OnMouseMove(int /*wnd*/, int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, void* /*user*/) {
        return 0;
    }
    virtual int OnMousePressed(int /*wnd*/, int /*x*/, int /*y*/, void* /*user*/) { return 0; }
    virtual int OnMouseReleased(int /*wnd*/, int /*x*/, int /*y*/, void* /*user*/) { return 0; }
    virtual int OnMouseJustMove(int /*wnd*/, int /*x*/, int /*y*/, void* /*user*/) { return 0; }

protected:
    virtual ~IPlayCtrlListener();
};

namespace Groundwork {
class PlayWindow;
}

// The player's video area, with its display options.
class GROUNDWORK_EXPORT QVideoPlayDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionCount = 17;

    explicit QVideoPlayDlg(QWidget* parent = nullptr);
    // The display options (kOptionCount values; null: all 0) and a mode.
    void Init(const int* options, int mode);
    int Option(int index) const { return index >= 0 && index < kOptionCount ? m_options[index] : 0; }
    // The tool buttons every window shows: the first count codes of buttons.
    void SetBtnShow(const std::vector<int>& buttons, int count);
    bool IsBtnShown(int code) const;
    // Writes text into the window (until its next frame).
    void OutPutWndText(long wnd, const QString& text, bool show);

private:
    friend class QRealPlayCtrl;
    QRealPlayCtrl* m_pPlayer = nullptr;
    int m_options[kOptionCount] = {};
    int m_nMode = 0;
    std::vector<int> m_buttons{0, 1, 6};
};

class GROUNDWORK_EXPORT QRealPlayCtrl : public QWidget {
    Q_OBJECT
public:
    // Reopen modes of CloseVideoByDevID.
    enum Video_Reopen_Mode_e { REOPEN_NONE = 0, REOPEN_WHEN_BACK = 2 };

    QRealPlayCtrl(QWidget* parent, bool showToolBar, bool showStatus);
    ~QRealPlayCtrl() override;

    // Shows the first nSplit[2] windows (1 when 0 or less).
    void SetWndSplitInfo(const tagSplitInfo& split);
    void SplitVideoClient(int count);
    // The live streams; without them no video opens.
    void SetStreamModule(DCM::IRealStreamComponent* streams) { m_pStreams = streams; }
    // Ignored: this player paints the frames itself and neither talks,
    // plays back, queries nor draws IVS rules.
    void SetRenderModule(DCM::IRenderComponent*) {}
    void SetQuelt(Quelt::IQUELTEntity*) {}
    void SetTalkStreamModule(DCM::ITalkStreamComponent*) {}
    void SetPlaybackModule(DCM::IPlaybackComponent*) {}
    void SetQueryModule(DCM::CQueryComponent*) {}
    void SetIvsDrawModule(DCM::IIvsDrawComponent*) {}
    QVideoPlayDlg* GetVideoPlayDlg() const { return m_pVideoPlayDlg; }
    // Closes every video and forgets the stream module.
    void DetachComponent();
    void SetListener(IPlayCtrlListener* listener);
    void RemoveListener(IPlayCtrlListener* listener);
    void SetParentDlg(QWidget* parent) { m_pParentDlg = parent; }

    // Plays the camera "device$1$unit$channel" in window wnd (-1: the first
    // free shown one); 0, or -1 when there is no stream module or no such
    // window, or (the window then says why) for an offline or unknown device
    // or an id that names no camera. sgnOpenVideoNotify follows on success.
    int OpenVideo(int mode, const char* cameraId, int streamType, int wnd, bool showToolBar, bool audio,
                  bool selectWnd, int reserved1, int reserved2, bool reopen);
    int CloseVideoByWnd(int wnd, bool keepLast);
    void CloseAllWnd();
    // Closes the windows of the device (its id as decimal text). Mode
    // REOPEN_WHEN_BACK remembers their cameras, which ReOpenByDevId opens
    // again.
    int CloseVideoByDevID(const std::string& deviceId, int reopenMode);
    int ReOpenByDevId(const std::string& deviceId);

    // 0 and the record, or -1 for an index out of range.
    int GetWndInfo(int wnd, Play_Wnd_Info& info) const;
    int GetWndInfoByIndex(int wnd, Play_Wnd_Info& info) const { return GetWndInfo(wnd, info); }
    int GetSelectedWndInfo(Play_Wnd_Info& info) const { return GetWndInfo(m_nSelected, info); }
    // The selected window (one is selected whenever windows exist).
    int GetPlayCtrlSelWnd(int& wnd, WId& handle) const;
    void SetSelectWndByIndex(int wnd);
    QWidget* GetExtraMessageInfoWidget(int wnd) const;
    // 1 shows the window recording, 0 not; other states only kept.
    int UpdateLocalRecState(int wnd, int state);
    int ExchangeStreamType(int wnd, int streamType, bool reopen);
    int SwitchWndScale(int wnd, int mode, int width, int height);
    int SetIVSShowEnable(int wnd, int enable);
    int MapGotoParent(int wnd);
    // Electronic zoom: the window's drawing and display region (the picture
    // is not scaled in this build); the window record's zoom state.
    int SetPaintRegionEnable_NOPTZ(int wnd, bool enable);
    int setDrawLineZoom(int wnd, bool enable);
    int SetWndInfoMapByhWndIndex(int wnd, const Play_Wnd_Info& info);
    int setDisplayRegionByMouseWheel(int wnd, int x1, int y1, int x2, int y2, bool enable, int mode, bool b);
    int setDisplayRegionByMouseMove(int wnd, int x1, int y1, int x2, int y2);
    // Not supported by this player: -1; the window says so, and a screen
    // reader is told.
    int OpenSoundTalk(int wnd, bool open, bool b1, bool b2, int n);
    int OpenAudioByIndex(int wnd, int open, int mode, bool b);
    int OpenInstantReplay(int wnd, bool open);

    QVideoWindow* VideoWindow() const { return m_pVideoWindow; }
    // The window widget of a play port, of any player; null when none.
    static QWidget* WindowOfPlayPort(int playPort);
    // The windows shown.
    int WndCount() const { return m_nShown; }
    // The camera open in the window (empty: none) and what the window shows.
    QString WndCamera(int wnd) const;
    QString WndText(int wnd) const;

    // Kept for the pages; the windows do not draw a tool bar in this build.
    bool m_bShowToolBar = true;

signals:
    void sgnOpenVideoNotify(int wnd, std::string cameraId, int devType);
    void sgnCloseVideoNotify(int wnd, int devType, std::string cameraId);
    void sgnKeyPressed(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The windows' and tools' focus and arrow keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Groundwork::PlayWindow;
    friend class QVideoPlayDlg;
    // The shown windows, each with its shown tools after it.
    std::vector<std::vector<QWidget*>> KeyboardRows() const;
    // The one Tab stop of the windows and tools: the widget given, the one
    // before left out of the focus chain's Tab stops.
    void TakeKeyboardStop(QWidget* stop);
    // After a change of the windows or tools shown: the stop stays on one
    // shown, else goes to the selected window.
    void KeepKeyboardStop();
    // The focus from one window or tool to another by an arrow, Home or End;
    // false for another key.
    bool MoveKeyboardFocus(QWidget* from, const QKeyEvent* key);
    void Relayout();
    void OnWindowPressed(int wnd, const QPoint& pos, Qt::MouseButton button);
    void OnToolButton(int wnd, int code);
    void SetWndText(int wnd, const QString& text);
    void TellUnsupported(int wnd, const QString& text);
    int OnWindowDrop(int wnd, const QByteArray& node);

    QVideoPlayDlg* m_pVideoPlayDlg = nullptr;
    QVideoWindow* m_pVideoWindow = nullptr;
    std::vector<Groundwork::PlayWindow*> m_windows;
    std::vector<Play_Wnd_Info> m_info;
    std::vector<std::string> m_closedByDevice;  // cameras kept for ReOpenByDevId, by window
    int m_nShown = 1;
    int m_nSelected = 0;
    QPointer<QWidget> m_pKeyboardStop;
    IPlayCtrlListener* m_pListener = nullptr;
    QPointer<QWidget> m_pParentDlg;
    DCM::IRealStreamComponent* m_pStreams = nullptr;
};

// Bookkeeping of the videos a page opened.
class GROUNDWORK_EXPORT VideoOpenManager : public QObject {
    Q_OBJECT
public:
    explicit VideoOpenManager(QObject* parent = nullptr) : QObject(parent) {}
    void AddOpenVideoInfo(int wnd, const QString& cameraId) { m_opened.insert(wnd, cameraId); }
    void RemoveOpenVideoInfo(int wnd) { m_opened.remove(wnd); }
    int Count() const { return m_opened.size(); }

private:
    QMap<int, QString> m_opened;
};

namespace Groundwork {
// The host's window-split table: entry 0 one window, 1 four, 2 six, 3
// eight, 4 nine, 5 sixteen.
GROUNDWORK_EXPORT tagSplitInfo WndSplitInfo(int entry);
}  // namespace Groundwork
