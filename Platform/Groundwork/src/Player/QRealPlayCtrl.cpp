#include "Groundwork/QRealPlayCtrl.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "DCM/Stream.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBMessageNotify.h"
#include "KWDXLogic/KWDXLogic.h"

IPlayCtrlListener::~IPlayCtrlListener() = default;

namespace Groundwork {

namespace {

constexpr int kWindows = 64;
// Drags of device-tree nodes.
const char kNodeMimeType[] = "application/x-kwdx-node";

// Play ports of every player's windows (GUI thread only).
QHash<int, QWidget*>& PlayPorts() {
    static QHash<int, QWidget*> ports;
    return ports;
}

// A new play port for the window.
int RegisterPlayPort(QWidget* window) {
    static int next = 1;
    PlayPorts().insert(next, window);
    return next++;
}

constexpr int kVideoUnit = 1;

// The device id of "device$1$unit$channel"; false for another form.
bool CameraDevice(const std::string& cameraId, int64_t& device) {
    const QStringList parts = QString::fromStdString(cameraId).split(QLatin1Char('$'));
    if (parts.size() != 4) return false;
    bool ok = false;
    device = parts.first().toLongLong(&ok);
    return ok;
}

QString OfflineText() { return QObject::tr("Device offline"); }

// Why the camera id does not play. Only a device that is not online (or not
// the client's) is offline; an online device whose id names an alarm input,
// a door or another unit without video says that the unit has none, or the
// device when it has no camera at all.
QString NoVideoText(KWDXLogic::IDeviceManager* devices, const std::string& cameraId) {
    int64_t id = 0;
    if (!CameraDevice(cameraId, id) || !devices || !devices->IsDeviceValid(id) ||
        !devices->IsDeviceOnline(id))
        return OfflineText();
    KWDXLogic::IDevice* device = devices->GetDevice(id);
    if (!device) return OfflineText();
    const QStringList parts = QString::fromStdString(cameraId).split(QLatin1Char('$'));
    const int unitType = parts.at(1).toInt();
    QString text = QObject::tr("No video");
    if (device->GetChannelCount(kVideoUnit) <= 0) {
        text = QObject::tr("%1 has no video").arg(QString::fromUtf8(device->GetName()));
    } else if (unitType != kVideoUnit) {
        if (KWDXLogic::IChannel* unit = device->GetChannel(unitType, parts.at(3).toInt()))
            text = QObject::tr("%1 has no video").arg(QString::fromUtf8(unit->GetName()));
    }
    device->Release();
    return text;
}

}  // namespace

tagSplitInfo WndSplitInfo(int entry) {
    static const int counts[] = {1, 4, 6, 8, 9, 16};
    tagSplitInfo split;
    split.nSplit[2] = counts[entry >= 0 && entry < 6 ? entry : 0];
    return split;
}

// The tool buttons of a window, in their order along its row: the short
// captions the panes show, and what each does, which a reader speaks and a
// tool tip tells.
struct Tool {
    int code;
    const char* caption;
    const char* does;
};
const Tool kTools[] = {{0, "REC", QT_TR_NOOP("Record")}, {1, "CAP", QT_TR_NOOP("Capture")},
                       {3, "AUD", QT_TR_NOOP("Audio")},  {4, "ZOOM", QT_TR_NOOP("Zoom")},
                       {5, "RPL", QT_TR_NOOP("Replay")}, {29, "TALK", QT_TR_NOOP("Talk")},
                       {6, "X", QT_TR_NOOP("Close")}};
constexpr int kToolCount = static_cast<int>(sizeof kTools / sizeof kTools[0]);
// The property that holds a pane's tool's name for a reader.
const char kPaneToolName[] = "paneToolName";

// One window: its picture, its message area on top and its tools below. It
// is its live stream's frame sink: frames arrive on the stream thread and
// are painted on the GUI thread.
//
// A tool button is made when its window is first shown and the video pane
// asks for it, never for a window that is not shown: each made button tells
// a listening screen reader its name, and a player has 64 windows of which
// most are never shown (a reader that is told of hundreds of buttons nobody
// sees falls seconds behind).
QAccessibleInterface* MakePlayWindowInterface(const QString& className, QObject* object);

class PlayWindow : public QWidget, public DCM::IFrameSink {
public:
    PlayWindow(QRealPlayCtrl* player, int index, QWidget* parent)
        : QWidget(parent), m_player(player), m_index(index) {
        setObjectName(QStringLiteral("PlayWindow%1").arg(index));
        setMinimumSize(40, 40);
        static const bool readable = [] {
            QAccessible::installFactory(MakePlayWindowInterface);
            return true;
        }();
        (void)readable;
        // The player's one Tab stop moves onto a pane by the keys (a click
        // leaves the focus where it is, as before); Enter or Space on it
        // does what a click does.
        setFocusPolicy(Qt::NoFocus);
        installEventFilter(player);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        m_message = new QWidget(this);
        m_message->setObjectName(QStringLiteral("ExtraMessageInfo"));
        m_message->hide();
        layout->addWidget(m_message);
        layout->addStretch(1);
        m_toolRow = new QWidget(this);
        m_toolRow->setObjectName(QStringLiteral("WndTools"));
        // The captions stand for the pictures of the real player: light on the
        // dark video, whatever the opener's style sheet says, and small as the
        // pictures, so that the row fits a pane of the four-pane layout. The
        // focused tool is ringed in a colour that stands out from the video,
        // the buttons and the selected window's frame alike.
        m_toolRow->setStyleSheet(QStringLiteral(
            "QPushButton { color: #ffffff; background-color: #2b3845; border: 1px solid #5b6b7b; "
            "padding: 0 3px; font-size: 11px; }"
            "QPushButton[keyboardFocus=\"true\"]:focus { border: 2px solid #ffd400; }"));
        auto* row = new QHBoxLayout(m_toolRow);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(2);
        row->addStretch(1);
        layout->addWidget(m_toolRow);
        setAcceptDrops(true);
    }

    // Shows the tool buttons the video pane asks for (making those not made
    // yet) once the window has been shown.
    void ShowTools() {
        if (!m_bShown) return;
        bool made = false;
        for (int i = 0; i < kToolCount; ++i) {
            const bool shown = m_player->GetVideoPlayDlg()->IsBtnShown(kTools[i].code);
            if (shown && m_tools[i] == nullptr) {
                m_tools[i] = MakeTool(i);
                made = true;
            }
            if (m_tools[i] != nullptr) m_tools[i]->setVisible(shown);
        }
        if (made) {
            // The focus chain goes from the pane to its tools in their order,
            // then on to the next pane: Tab comes to the one stop among them
            // where the player is, and goes on after it.
            QWidget* previous = this;
            for (QPushButton* tool : m_tools) {
                if (tool == nullptr) continue;
                KBGUI::PlaceInTabOrder(previous, {tool});
                previous = tool;
            }
        }
        m_player->KeepKeyboardStop();
    }

    // The pane and the tools it shows, in their order along its row.
    void AppendStops(std::vector<QWidget*>& row) {
        row.push_back(this);
        for (QPushButton* tool : m_tools)
            if (tool != nullptr && !tool->isHidden()) row.push_back(tool);
    }

    ~PlayWindow() override { Close(); }

    QWidget* Message() const { return m_message; }
    // What a click on it does.
    void Press() { m_player->OnWindowPressed(m_index, rect().center(), Qt::LeftButton); }
    const QString& Text() const { return m_text; }
    void SetText(const QString& text) {
        m_text = text;
        update();
        if (m_bShown) Name();
    }

    // 0, or -1 (the window says why) when the stream does not open.
    int Open(DCM::IRealStreamComponent* streams, const std::string& cameraId, int streamType) {
        Close();
        m_pStreams = streams;
        m_nHandle = streams->OpenLiveStream(cameraId.c_str(), streamType, this);
        if (m_nHandle < 0) {
            SetText(NoVideoText(KWDXLogic::GetDeviceManager(), cameraId));
            return -1;
        }
        SetText(QObject::tr("Opening..."));
        return 0;
    }

    void Close() {
        if (m_pStreams && m_nHandle > 0) m_pStreams->CloseStream(m_nHandle);
        m_nHandle = -1;
        m_pStreams = nullptr;
    }

    // On the stream thread: only copies the frame over. The local time is
    // made on the GUI thread, so the zone is never read on this one.
    void OnFrame(const DCM::SimFrame& frame) override {
        QPointer<PlayWindow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, frame] {
                if (!self || self->m_nHandle <= 0) return;
                self->SetText(
                    QStringLiteral("%1\n%2\nstream %3")
                        .arg(QString::fromStdString(frame.cameraName),
                             QDateTime::fromSecsSinceEpoch(frame.time).toString(QStringLiteral("hh:mm:ss")))
                        .arg(frame.streamType));
            },
            Qt::QueuedConnection);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (m_bShown) return;
        m_bShown = true;
        // Named once it is first shown: a reader is told of no pane nobody sees.
        Name();
        ShowTools();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Play_Wnd_Info& info = m_player->m_info[static_cast<size_t>(m_index)];
        p.fillRect(rect(), info.playState == 1 ? QColor(24, 40, 56) : QColor(20, 20, 20));
        p.setPen(m_index == m_player->m_nSelected ? QColor(0, 160, 255) : QColor(60, 60, 60));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(Qt::white);
        QString text = m_text;
        if (info.localRecording) text += QStringLiteral("\n\u25CF REC");
        p.drawText(rect(), Qt::AlignCenter, text);
        // In the tools' focus colour, which stands out from the video and
        // the selected window's frame alike.
        if (KBGUI::ShowsKeyboardFocus(this)) KBGUI::PaintFocusRing(p, rect(), QColor(255, 212, 0), 0);
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_player->OnWindowPressed(m_index, event->pos(), event->button());
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter &&
            event->key() != Qt::Key_Space) {
            QWidget::keyPressEvent(event);
            return;
        }
        Press();
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(QLatin1String(kNodeMimeType))) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        if (!event->mimeData()->hasFormat(QLatin1String(kNodeMimeType))) return;
        m_player->OnWindowDrop(m_index, event->mimeData()->data(QLatin1String(kNodeMimeType)));
        event->acceptProposedAction();
    }

private:
    // "Video window 2", and what it shows first ("Camera 2", "Device
    // offline"; not the time that its frames bring), told again only when
    // that changes.
    void Name() {
        const QString shows = m_text.section(QLatin1Char('\n'), 0, 0).trimmed();
        const QString pane = QObject::tr("Video window %1").arg(m_index + 1);
        const QString name = shows.isEmpty() ? pane : pane + QStringLiteral(", ") + shows;
        if (name != accessibleName()) setAccessibleName(name);
    }

    // The button of kTools[i], in its place along the row. The player's
    // one Tab stop moves onto it by the keys (a click leaves the focus where
    // it is, as before), and Space presses it as a click does.
    QPushButton* MakeTool(int i) {
        const Tool& tool = kTools[i];
        auto* button = new QPushButton(m_toolRow);
        // Named with its pane, so that the panes' tools are told apart; the
        // name is set before the caption, which tells a reader the button's
        // name once (PaneToolAccessible).
        button->setProperty(kPaneToolName,
                            QObject::tr("%1, video window %2").arg(tr(tool.does)).arg(m_index + 1));
        button->setProperty("toolCode", tool.code);
        button->setObjectName(QStringLiteral("btnTool%1").arg(tool.code));
        button->setText(QString::fromLatin1(tool.caption));
        button->setToolTip(tr(tool.does));
        button->setFixedHeight(18);
        button->ensurePolished();  // measured in the sheet's font
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 10);
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(m_player);
        const int code = tool.code;
        connect(button, &QPushButton::clicked, this, [this, code] { m_player->OnToolButton(m_index, code); });
        // After the stretch and the buttons made before it that come before it.
        int at = 1;
        for (int before = 0; before < i; ++before) at += m_tools[before] != nullptr;
        static_cast<QHBoxLayout*>(m_toolRow->layout())->insertWidget(at, button);
        return button;
    }

    QRealPlayCtrl* m_player;
    int m_index;
    QWidget* m_message = nullptr;
    QWidget* m_toolRow = nullptr;
    QPushButton* m_tools[kToolCount] = {};
    // The window has been shown: its tools are made from then on.
    bool m_bShown = false;
    QString m_text;
    DCM::IRealStreamComponent* m_pStreams = nullptr;
    int64_t m_nHandle = -1;
};

// A reader reads a pane as a button named by its number: Enter, Space and
// its press action do what a click does.
class PlayWindowAccessible : public QAccessibleWidget {
public:
    explicit PlayWindowAccessible(PlayWindow* window) : QAccessibleWidget(window, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<PlayWindow*>(widget())->Press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A pane's tool reads as Qt reads a push button, named with its pane
// ("Record, video window 2"). The name is the interface's, not the widget's
// accessible name: setting that would tell a reader a second name change
// for each tool besides its caption's.
class PaneToolAccessible : public QAccessibleWidget {
public:
    explicit PaneToolAccessible(QPushButton* tool) : QAccessibleWidget(tool, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property(kPaneToolName).toString();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Tool()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) return;
        if (action == pressAction())
            Tool()->animateClick();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPushButton* Tool() const { return static_cast<QPushButton*>(widget()); }
};

// Asked for every plain QWidget (a pane has no class of its own to Qt), and
// every push button, of which the panes' tools carry their name.
QAccessibleInterface* MakePlayWindowInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("QPushButton")) {
        auto* tool = qobject_cast<QPushButton*>(object);
        return tool != nullptr && tool->property(kPaneToolName).isValid() ? new PaneToolAccessible(tool)
                                                                          : nullptr;
    }
    if (className != QLatin1String("QWidget")) return nullptr;
    auto* window = dynamic_cast<PlayWindow*>(object);
    return window != nullptr ? new PlayWindowAccessible(window) : nullptr;
}

}  // namespace Groundwork

QVideoPlayDlg::QVideoPlayDlg(QWidget* parent) : QWidget(parent) {}

void QVideoPlayDlg::Init(const int* options, int mode) {
    for (int i = 0; i < kOptionCount; ++i) m_options[i] = options ? options[i] : 0;
    m_nMode = mode;
}

void QVideoPlayDlg::SetBtnShow(const std::vector<int>& buttons, int count) {
    const size_t n = std::min(buttons.size(), static_cast<size_t>(std::max(count, 0)));
    m_buttons.assign(buttons.begin(), buttons.begin() + static_cast<std::ptrdiff_t>(n));
    if (!m_pPlayer) return;
    for (Groundwork::PlayWindow* window : m_pPlayer->m_windows) window->ShowTools();
}

bool QVideoPlayDlg::IsBtnShown(int code) const {
    return std::find(m_buttons.begin(), m_buttons.end(), code) != m_buttons.end();
}

void QVideoPlayDlg::OutPutWndText(long wnd, const QString& text, bool /*show*/) {
    if (m_pPlayer) m_pPlayer->SetWndText(static_cast<int>(wnd), text);
}

QRealPlayCtrl::QRealPlayCtrl(QWidget* parent, bool showToolBar, bool /*showStatus*/) : QWidget(parent) {
    m_bShowToolBar = showToolBar;
    m_pVideoPlayDlg = new QVideoPlayDlg(this);
    m_pVideoPlayDlg->m_pPlayer = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pVideoPlayDlg);
    m_pVideoWindow = new QVideoWindow(m_pVideoPlayDlg, 0);
    m_pVideoWindow->setObjectName(QStringLiteral("QVideoWindow"));
    auto* area = new QVBoxLayout(m_pVideoPlayDlg);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(m_pVideoWindow);
    new QGridLayout(m_pVideoWindow);
    m_pVideoWindow->layout()->setContentsMargins(0, 0, 0, 0);
    m_pVideoWindow->layout()->setSpacing(1);
    m_info.resize(Groundwork::kWindows);
    m_closedByDevice.resize(Groundwork::kWindows);
    for (int i = 0; i < Groundwork::kWindows; ++i) {
        m_windows.push_back(new Groundwork::PlayWindow(this, i, m_pVideoWindow));
        m_info[static_cast<size_t>(i)].wndIndex = i;
        m_info[static_cast<size_t>(i)].playPort = Groundwork::RegisterPlayPort(m_windows.back());
        m_info[static_cast<size_t>(i)].hWnd = 0;
    }
    Relayout();
}

QRealPlayCtrl::~QRealPlayCtrl() {
    for (const Play_Wnd_Info& info : m_info) Groundwork::PlayPorts().remove(info.playPort);
    DetachComponent();
}

QWidget* QRealPlayCtrl::WindowOfPlayPort(int playPort) { return Groundwork::PlayPorts().value(playPort); }

void QRealPlayCtrl::DetachComponent() {
    for (Groundwork::PlayWindow* window : m_windows) window->Close();
    for (std::string& camera : m_closedByDevice) camera.clear();
    m_pStreams = nullptr;
}

QString QRealPlayCtrl::WndCamera(int wnd) const {
    return wnd >= 0 && wnd < Groundwork::kWindows
               ? QString::fromStdString(m_info[static_cast<size_t>(wnd)].cameraId)
               : QString();
}

QString QRealPlayCtrl::WndText(int wnd) const {
    return wnd >= 0 && wnd < Groundwork::kWindows ? m_windows[static_cast<size_t>(wnd)]->Text() : QString();
}

void QRealPlayCtrl::keyPressEvent(QKeyEvent* event) {
    emit sgnKeyPressed(event);
    QWidget::keyPressEvent(event);
}

void QRealPlayCtrl::SetWndSplitInfo(const tagSplitInfo& split) {
    m_nShown = qBound(1, split.nSplit[2], Groundwork::kWindows);
    if (m_nSelected >= m_nShown) m_nSelected = 0;
    Relayout();
}

void QRealPlayCtrl::SplitVideoClient(int count) {
    tagSplitInfo split;
    split.nSplit[2] = count;
    SetWndSplitInfo(split);
}

void QRealPlayCtrl::Relayout() {
    auto* grid = static_cast<QGridLayout*>(m_pVideoWindow->layout());
    for (Groundwork::PlayWindow* w : m_windows) {
        grid->removeWidget(w);
        w->hide();
    }
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(m_nShown))));
    for (int i = 0; i < m_nShown; ++i) {
        grid->addWidget(m_windows[static_cast<size_t>(i)], i / columns, i % columns);
        m_windows[static_cast<size_t>(i)]->show();
    }
    KeepKeyboardStop();
}

std::vector<std::vector<QWidget*>> QRealPlayCtrl::KeyboardRows() const {
    std::vector<std::vector<QWidget*>> rows(static_cast<size_t>(m_nShown));
    for (int i = 0; i < m_nShown; ++i)
        m_windows[static_cast<size_t>(i)]->AppendStops(rows[static_cast<size_t>(i)]);
    return rows;
}

void QRealPlayCtrl::TakeKeyboardStop(QWidget* stop) {
    if (m_pKeyboardStop == stop) return;
    if (m_pKeyboardStop) m_pKeyboardStop->setFocusPolicy(Qt::NoFocus);
    m_pKeyboardStop = stop;
    stop->setFocusPolicy(Qt::TabFocus);
}

void QRealPlayCtrl::KeepKeyboardStop() {
    for (const std::vector<QWidget*>& row : KeyboardRows())
        if (std::find(row.begin(), row.end(), m_pKeyboardStop.data()) != row.end()) return;
    TakeKeyboardStop(m_windows[static_cast<size_t>(m_nSelected < m_nShown ? m_nSelected : 0)]);
}

bool QRealPlayCtrl::MoveKeyboardFocus(QWidget* from, const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    if (modifiers != Qt::NoModifier && !(ctrl && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)))
        return false;
    const std::vector<std::vector<QWidget*>> rows = KeyboardRows();
    int r = -1;
    int c = -1;
    for (size_t i = 0; i < rows.size() && r < 0; ++i) {
        const auto at = std::find(rows[i].begin(), rows[i].end(), from);
        if (at != rows[i].end()) {
            r = static_cast<int>(i);
            c = static_cast<int>(at - rows[i].begin());
        }
    }
    if (r < 0) return false;
    const int last = static_cast<int>(rows.size()) - 1;
    const auto width = [&rows](int row) { return static_cast<int>(rows[static_cast<size_t>(row)].size()); };
    switch (key->key()) {
        case Qt::Key_Right:
            if (c + 1 < width(r)) {
                ++c;
            } else if (r < last) {
                ++r;
                c = 0;
            }
            break;
        case Qt::Key_Left:
            if (c > 0) {
                --c;
            } else if (r > 0) {
                --r;
                c = width(r) - 1;
            }
            break;
        case Qt::Key_Down:
            r = std::min(r + 1, last);
            c = std::min(c, width(r) - 1);
            break;
        case Qt::Key_Up:
            r = std::max(r - 1, 0);
            c = std::min(c, width(r) - 1);
            break;
        case Qt::Key_Home:
            if (ctrl) r = 0;
            c = 0;
            break;
        case Qt::Key_End:
            if (ctrl) r = last;
            c = width(r) - 1;
            break;
        default:
            return false;
    }
    rows[static_cast<size_t>(r)][static_cast<size_t>(c)]->setFocus(Qt::OtherFocusReason);
    return true;
}

bool QRealPlayCtrl::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) TakeKeyboardStop(widget);
    if (event->type() == QEvent::KeyPress && MoveKeyboardFocus(widget, static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void QRealPlayCtrl::SetListener(IPlayCtrlListener* listener) { m_pListener = listener; }

void QRealPlayCtrl::RemoveListener(IPlayCtrlListener* listener) {
    if (m_pListener == listener) m_pListener = nullptr;
}

int QRealPlayCtrl::OpenVideo(int /*mode*/, const char* cameraId, int streamType, int wnd,
                             bool /*showToolBar*/, bool /*audio*/, bool /*selectWnd*/, int /*reserved1*/,
                             int /*reserved2*/, bool /*reopen*/) {
    for (int i = 0; i < m_nShown && wnd < 0; ++i)
        if (m_info[static_cast<size_t>(i)].cameraId.empty()) wnd = i;
    if (!m_pStreams || wnd < 0 || wnd >= Groundwork::kWindows || !cameraId) return -1;
    Play_Wnd_Info& info = m_info[static_cast<size_t>(wnd)];
    Groundwork::PlayWindow* window = m_windows[static_cast<size_t>(wnd)];
    int64_t device = 0;
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    const std::string camera(cameraId);
    info.cameraId.clear();
    info.playState = 0;
    if (!Groundwork::CameraDevice(camera, device) || !devices || !devices->IsDeviceValid(device)) {
        window->Close();
        window->SetText(Groundwork::OfflineText());
        return -1;
    }
    if (window->Open(m_pStreams, camera, streamType) != 0) {
        window->Close();
        return -1;
    }
    info.cameraId = camera;
    info.streamType = streamType;
    info.playState = 1;
    info.localRecording = 0;
    m_closedByDevice[static_cast<size_t>(wnd)].clear();
    const int type = devices->GetDeviceType(device);
    QTimer::singleShot(0, this, [this, wnd, camera, type] { emit sgnOpenVideoNotify(wnd, camera, type); });
    return 0;
}

int QRealPlayCtrl::CloseVideoByWnd(int wnd, bool /*notify*/) {
    if (wnd < 0 || wnd >= Groundwork::kWindows) return -1;
    Play_Wnd_Info& info = m_info[static_cast<size_t>(wnd)];
    const std::string camera = info.cameraId;
    info.cameraId.clear();
    info.playState = 0;
    info.localRecording = 0;
    m_closedByDevice[static_cast<size_t>(wnd)].clear();
    m_windows[static_cast<size_t>(wnd)]->Close();
    m_windows[static_cast<size_t>(wnd)]->SetText(QString());
    if (!camera.empty()) emit sgnCloseVideoNotify(wnd, 0, camera);
    return 0;
}

void QRealPlayCtrl::CloseAllWnd() {
    for (int i = 0; i < Groundwork::kWindows; ++i) CloseVideoByWnd(i, false);
}

int QRealPlayCtrl::CloseVideoByDevID(const std::string& deviceId, int reopenMode) {
    for (int i = 0; i < Groundwork::kWindows; ++i) {
        const std::string camera = m_info[static_cast<size_t>(i)].cameraId;
        int64_t device = 0;
        if (camera.empty() || !Groundwork::CameraDevice(camera, device) || std::to_string(device) != deviceId)
            continue;
        CloseVideoByWnd(i, true);
        if (reopenMode == REOPEN_WHEN_BACK) {
            m_closedByDevice[static_cast<size_t>(i)] = camera;
            m_windows[static_cast<size_t>(i)]->SetText(Groundwork::OfflineText());
        }
    }
    return 0;
}

int QRealPlayCtrl::ReOpenByDevId(const std::string& deviceId) {
    for (int i = 0; i < Groundwork::kWindows; ++i) {
        const std::string camera = m_closedByDevice[static_cast<size_t>(i)];
        int64_t device = 0;
        if (camera.empty() || !Groundwork::CameraDevice(camera, device) || std::to_string(device) != deviceId)
            continue;
        OpenVideo(1, camera.c_str(), m_info[static_cast<size_t>(i)].streamType, i, false, false, true, -1, -1,
                  true);
    }
    return 0;
}

int QRealPlayCtrl::GetWndInfo(int wnd, Play_Wnd_Info& info) const {
    if (wnd < 0 || wnd >= Groundwork::kWindows) return -1;
    info = m_info[static_cast<size_t>(wnd)];
    info.hWnd = m_windows[static_cast<size_t>(wnd)]->winId();
    return 0;
}

int QRealPlayCtrl::GetPlayCtrlSelWnd(int& wnd, WId& handle) const {
    wnd = m_nSelected;
    handle = m_windows[static_cast<size_t>(m_nSelected)]->winId();
    return 0;
}

void QRealPlayCtrl::SetSelectWndByIndex(int wnd) {
    if (wnd < 0 || wnd >= m_nShown) return;
    const int old = m_nSelected;
    m_nSelected = wnd;
    m_windows[static_cast<size_t>(old)]->update();
    m_windows[static_cast<size_t>(wnd)]->update();
}

QWidget* QRealPlayCtrl::GetExtraMessageInfoWidget(int wnd) const {
    if (wnd < 0 || wnd >= Groundwork::kWindows) return nullptr;
    return m_windows[static_cast<size_t>(wnd)]->Message();
}

int QRealPlayCtrl::UpdateLocalRecState(int wnd, int state) {
    if (wnd < 0 || wnd >= Groundwork::kWindows) return -1;
    if (state == 0 || state == 1) m_info[static_cast<size_t>(wnd)].localRecording = state;
    if (state == 16 || state == 17) m_info[static_cast<size_t>(wnd)].eZoomOn = state == 17 ? 1 : 0;
    m_windows[static_cast<size_t>(wnd)]->update();
    return 0;
}

int QRealPlayCtrl::ExchangeStreamType(int wnd, int streamType, bool /*reopen*/) {
    if (wnd < 0 || wnd >= Groundwork::kWindows) return -1;
    Play_Wnd_Info& info = m_info[static_cast<size_t>(wnd)];
    info.streamType = streamType;
    // A playing window takes the new stream at once.
    if (info.playState == 1 && m_pStreams)
        m_windows[static_cast<size_t>(wnd)]->Open(m_pStreams, info.cameraId, streamType);
    m_windows[static_cast<size_t>(wnd)]->update();
    return 0;
}

int QRealPlayCtrl::SwitchWndScale(int, int, int, int) { return 0; }
int QRealPlayCtrl::SetIVSShowEnable(int, int) { return 0; }
int QRealPlayCtrl::MapGotoParent(int) { return 0; }
int QRealPlayCtrl::SetPaintRegionEnable_NOPTZ(int, bool) { return 0; }
int QRealPlayCtrl::setDrawLineZoom(int, bool) { return 0; }
int QRealPlayCtrl::setDisplayRegionByMouseWheel(int, int, int, int, int, bool, int, bool) { return 0; }
int QRealPlayCtrl::setDisplayRegionByMouseMove(int, int, int, int, int) { return 0; }

// The zoom state of the record; the rest is the player's own.
int QRealPlayCtrl::SetWndInfoMapByhWndIndex(int wnd, const Play_Wnd_Info& info) {
    if (wnd < 0 || wnd >= Groundwork::kWindows) return -1;
    m_info[static_cast<size_t>(wnd)].eZoomOn = info.eZoomOn;
    m_info[static_cast<size_t>(wnd)].zoomRegion = info.zoomRegion;
    return 0;
}
// The window says so, and a screen reader hears it where the keyboard is.
int QRealPlayCtrl::OpenSoundTalk(int wnd, bool, bool, bool, int) {
    TellUnsupported(wnd, tr("Talk is not supported"));
    return -1;
}
int QRealPlayCtrl::OpenAudioByIndex(int wnd, int, int, bool) {
    TellUnsupported(wnd, tr("Audio is not supported"));
    return -1;
}
int QRealPlayCtrl::OpenInstantReplay(int wnd, bool) {
    TellUnsupported(wnd, tr("Instant replay is not supported"));
    return -1;
}

void QRealPlayCtrl::TellUnsupported(int wnd, const QString& text) {
    SetWndText(wnd, text);
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->Announce(text);
}

void QRealPlayCtrl::OnWindowPressed(int wnd, const QPoint& pos, Qt::MouseButton button) {
    SetSelectWndByIndex(wnd);
    if (button == Qt::RightButton) {
        if (m_pListener) m_pListener->OnRClick(wnd, this);
        return;
    }
    emit m_pVideoWindow->sgnClick(wnd, pos.x(), pos.y());
}

int QRealPlayCtrl::OnWindowDrop(int wnd, const QByteArray& node) {
    SetSelectWndByIndex(wnd);
    return m_pListener ? m_pListener->OnAcceptDropEvent(node, 1) : -1;
}

void QRealPlayCtrl::OnToolButton(int wnd, int code) {
    SetSelectWndByIndex(wnd);
    if (code == 6 && !m_pListener) {
        emit m_pVideoWindow->sgnCloseWndCtrl(wnd);
        return;
    }
    // Pressed by the keyboard (a click leaves the focus where it is), the
    // Close tool that closed its window's video hands the keyboard to the
    // window: a reader hears it as it is now, without its camera.
    // A Close pressed on a window that shows nothing leaves the keyboard.
    QWidget* window = m_windows[static_cast<size_t>(wnd)];
    const auto shows = [this, wnd] {
        return !m_info[static_cast<size_t>(wnd)].cameraId.empty() || !WndText(wnd).isEmpty();
    };
    const QPointer<QWidget> tool = QApplication::focusWidget();
    const bool byKeys = code == 6 && tool != nullptr && window->isAncestorOf(tool) && shows();
    const QPointer<QRealPlayCtrl> self(this);
    if (m_pListener) m_pListener->OnBtnClick(wnd, code, this);
    if (!self || !byKeys || QApplication::focusWidget() != tool || shows()) return;
    window->setFocus(Qt::OtherFocusReason);
}

void QRealPlayCtrl::SetWndText(int wnd, const QString& text) {
    if (wnd >= 0 && wnd < Groundwork::kWindows) m_windows[static_cast<size_t>(wnd)]->SetText(text);
}
