#include "Groundwork/QRealPlayCtrl.h"

#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include <cmath>

#include "DCM/Stream.h"

// One video window: a stream's frame sink. Frames arrive on the stream
// thread and are painted on the GUI thread.
class QRealPlayWnd : public QLabel, public DCM::IFrameSink {
public:
    explicit QRealPlayWnd(QWidget* parent) : QLabel(parent) {
        setAlignment(Qt::AlignCenter);
        setMinimumSize(40, 30);
        setStyleSheet(QStringLiteral("background-color: #101820; color: #d8e2ee;"));
    }
    ~QRealPlayWnd() override { Close(); }

    int Open(DCM::IRealStreamComponent* streams, const std::string& cameraId, int streamType) {
        Close();
        m_strCameraId = cameraId;
        m_pStreams = streams;
        m_nHandle = streams->OpenLiveStream(cameraId.c_str(), streamType, this);
        if (m_nHandle < 0) {
            setText(QObject::tr("Device offline"));
            return -1;
        }
        setText(QObject::tr("Opening..."));
        return 0;
    }

    void Close() {
        if (m_pStreams && m_nHandle > 0) m_pStreams->CloseStream(m_nHandle);
        m_nHandle = -1;
        m_pStreams = nullptr;
        m_strCameraId.clear();
        clear();
    }

    const std::string& CameraId() const { return m_strCameraId; }
    bool IsOpen() const { return !m_strCameraId.empty(); }

    void OnFrame(const DCM::SimFrame& frame) override {
        const QString text =
            QStringLiteral("%1\n%2\nstream %3")
                .arg(QString::fromStdString(frame.cameraName),
                     QDateTime::fromSecsSinceEpoch(frame.time).toString(QStringLiteral("hh:mm:ss")))
                .arg(frame.streamType);
        QPointer<QLabel> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, text] {
                if (self) self->setText(text);
            },
            Qt::QueuedConnection);
    }

private:
    DCM::IRealStreamComponent* m_pStreams = nullptr;
    int64_t m_nHandle = -1;
    std::string m_strCameraId;
};

QVideoPlayDlg::QVideoPlayDlg(QWidget* parent) : QWidget(parent) {}

void QVideoPlayDlg::Init(const int* options, int mode) {
    for (int i = 0; i < kOptionCount; ++i) m_options[i] = options ? options[i] : 0;
    m_nMode = mode;
}

QRealPlayCtrl::QRealPlayCtrl(QWidget* parent, bool showToolBar, bool /*showStatus*/)
    : QWidget(parent), m_pVideoPlayDlg(new QVideoPlayDlg(this)) {
    m_bShowToolBar = showToolBar;
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pVideoPlayDlg, 0, 0);
    m_pGrid = new QGridLayout(m_pVideoPlayDlg);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    m_pGrid->setSpacing(2);
    SplitVideoClient(1);
}

QRealPlayCtrl::~QRealPlayCtrl() { DetachComponent(); }

void QRealPlayCtrl::SplitVideoClient(int count) {
    for (QRealPlayWnd* wnd : m_wnds) delete wnd;
    m_wnds.clear();
    m_reopen.clear();
    const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(std::max(1, count)))));
    for (int i = 0; i < std::max(1, count); ++i) {
        auto* wnd = new QRealPlayWnd(m_pVideoPlayDlg);
        wnd->setObjectName(QStringLiteral("wndVideo%1").arg(i));
        m_pGrid->addWidget(wnd, i / side, i % side);
        m_wnds.push_back(wnd);
    }
}

void QRealPlayCtrl::DetachComponent() {
    for (QRealPlayWnd* wnd : m_wnds) wnd->Close();
    m_reopen.clear();
    m_pStreams = nullptr;
    m_pRender = nullptr;
}

int QRealPlayCtrl::OpenVideo(int /*mode*/, const char* cameraId, int streamType, int wnd,
                             bool /*showToolBar*/, bool /*audio*/, bool /*selectWnd*/, int /*reserved1*/,
                             int /*reserved2*/, bool /*reopen*/) {
    if (wnd < 0) {
        for (size_t i = 0; i < m_wnds.size() && wnd < 0; ++i)
            if (!m_wnds[i]->IsOpen()) wnd = static_cast<int>(i);
    }
    if (!m_pStreams || !cameraId || wnd < 0 || wnd >= WndCount()) return -1;
    const int result = m_wnds[static_cast<size_t>(wnd)]->Open(m_pStreams, cameraId, streamType);
    emit sgnOpenVideoNotify(wnd, cameraId, result);
    return result;
}

int QRealPlayCtrl::CloseVideoByWnd(int wnd, bool /*keepLast*/) {
    if (wnd < 0 || wnd >= WndCount()) return -1;
    QRealPlayWnd* window = m_wnds[static_cast<size_t>(wnd)];
    const std::string camera = window->CameraId();
    window->Close();
    m_reopen.erase(wnd);
    if (!camera.empty()) emit sgnCloseVideoNotify(wnd, 0, camera);
    return 0;
}

int QRealPlayCtrl::CloseVideoByDevID(const std::string& deviceId, int reopenMode) {
    const std::string prefix = deviceId + "$";
    for (int i = 0; i < WndCount(); ++i) {
        const std::string camera = m_wnds[static_cast<size_t>(i)]->CameraId();
        if (camera.compare(0, prefix.size(), prefix) != 0) continue;
        CloseVideoByWnd(i, false);
        if (reopenMode == REOPEN_WHEN_BACK) m_reopen[i] = camera;
    }
    return 0;
}

int QRealPlayCtrl::ReOpenByDevId(const std::string& deviceId) {
    const std::string prefix = deviceId + "$";
    for (auto it = m_reopen.begin(); it != m_reopen.end();) {
        if (it->second.compare(0, prefix.size(), prefix) != 0) {
            ++it;
            continue;
        }
        const int wnd = it->first;
        const std::string camera = it->second;
        it = m_reopen.erase(it);
        OpenVideo(1, camera.c_str(), 1, wnd, true, false, true, -1, -1, true);
    }
    return 0;
}

QString QRealPlayCtrl::WndCamera(int wnd) const {
    return wnd >= 0 && wnd < WndCount() ? QString::fromStdString(m_wnds[static_cast<size_t>(wnd)]->CameraId())
                                        : QString();
}

QString QRealPlayCtrl::WndText(int wnd) const {
    return wnd >= 0 && wnd < WndCount() ? m_wnds[static_cast<size_t>(wnd)]->text() : QString();
}

void QRealPlayCtrl::keyPressEvent(QKeyEvent* event) {
    emit sgnKeyPressed(event);
    QWidget::keyPressEvent(event);
}
