#pragma once
// The split video window and its split chooser. As the linkage pages use it,
// the window lays out its own windows, which show only a text each (no
// video): the pages bind channels to them. A window takes drops of
// device-tree nodes ("application/x-kwdx-node") and of another window
// dragged onto it. The player (QRealPlayCtrl) uses it as a bare area for its
// own windows and speaks through sgnClick and sgnCloseWndCtrl. GUI thread
// only.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork_export.h"

class QAbstractButton;
class QGridLayout;
class QMimeData;

namespace Groundwork {

class VideoPane;

// The host's window-split store: the table of layouts, entry 0 one window,
// 1 four, 2 six, 3 eight, 4 nine, 5 sixteen. The default layout of a page
// that has none stored is entry 1.
class GROUNDWORK_EXPORT CWndSplitInfo {
public:
    tagSplitInfo GetSplitInfo(int entry) const;
    tagSplitInfo DefaultSplitInfo() const { return GetSplitInfo(1); }
};

}  // namespace Groundwork

class GROUNDWORK_EXPORT QVideoWindow : public QWidget {
    Q_OBJECT
public:
    // Source value of sgnAcceptDropEvent for a device-tree node.
    static constexpr int kDropFromTree = 1;

    // windows: the windows shown until a layout is applied; 0 or less: a
    // bare area without windows of its own. The flags select nothing here.
    explicit QVideoWindow(QWidget* parent = nullptr, int windows = 4, bool flag1 = false, bool flag2 = false);
    ~QVideoWindow() override;

    void SetDBClkAutoSwitch(bool enable) { m_bDBClkAutoSwitch = enable; }
    // Shows the layout's split count of windows (1 to 64); a count of 0 or
    // less shows one window. The selection stays, or moves to the last window.
    void SetWndSplitInfo(const tagSplitInfo* split);
    int GetShowWindowNum() const { return m_nShown; }
    // -1 when none.
    int GetSelWndIndex() const { return m_nSelected; }
    // enable true selects the window (sgnScreenFoucsChanged when it changes).
    void SetSelectRangeEnable(int window, bool enable);
    void SetMsgOfVideoWnd(int window, const QString& text, const QColor& color);
    // The text a window shows (empty for a window out of range).
    QString GetMsgOfVideoWnd(int window) const;
    // The widget of a window, for drops and clicks; null out of range.
    QWidget* GetVideoWnd(int window) const;
    // The payload a window carries when it is dragged onto another.
    static QMimeData* WindowMimeData(int window);

signals:
    // The player's: a press on a window (index, position in the window).
    void sgnClick(int wnd, int x, int y);
    // The player's: a window's close control.
    void sgnCloseWndCtrl(int wnd);
    void sgnScreenFoucsChanged(int previous, int current);
    void sgnChangeWndOrder(int from, int to);
    // data: the dropped payload (a QByteArray*); source: kDropFromTree.
    void sgnAcceptDropEvent(void* data, void* source);
    void sgnRClick(int window, int x, int y);

private:
    friend class Groundwork::VideoPane;
    void Relayout();
    void OnPanePressed(int window, Qt::MouseButton button, const QPoint& pos);
    void OnPaneDrop(int window, const QMimeData* mime);

    QGridLayout* m_pGrid = nullptr;
    QList<Groundwork::VideoPane*> m_panes;
    int m_nShown = 0;
    int m_nSelected = -1;
    bool m_bDBClkAutoSwitch = true;
};

// The split chooser: one button per layout of the window-split table.
class GROUNDWORK_EXPORT QSplitControl : public QWidget {
    Q_OBJECT
public:
    explicit QSplitControl(QWidget* parent = nullptr);
    // Marks the button of that split count (none when no button has it).
    void SetCurSplit(const tagSplitInfo& split);
    // The button of a split count ("btnSplit<count>"); null when none.
    QAbstractButton* Button(int count) const;

signals:
    void SignalChangeSplit(const SplitInfo_t& split);

private:
    QList<QAbstractButton*> m_buttons;
};
