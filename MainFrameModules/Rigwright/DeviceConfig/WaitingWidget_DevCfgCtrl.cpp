#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QTimer>

#include "DeviceConfig/DevCfgWaits.h"

namespace {
// Always the "theme1" picture, whatever the current skin.
const char* const kLoadingPicture = "./Skin/theme1/common/loading.gif";
}  // namespace

WaitingWidget_DevCfgCtrl::WaitingWidget_DevCfgCtrl(QWidget* parent)
    : QDialog(parent),
      m_pLabel(new QLabel(this)),
      m_pMovie(new QMovie(QString::fromLatin1(kLoadingPicture))),
      m_pTimer(nullptr),
      m_nTimeOut(-1),
      m_bPressESCToCancel(false),
      m_bWaiting(false) {
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &WaitingWidget_DevCfgCtrl::OnTimeOutToStopWaiting);

    const QPixmap picture(QString::fromLatin1(kLoadingPicture));
    setMinimumSize(picture.size());
    setMaximumSize(picture.size());
    // The overlay takes the outline of the picture.
    const QPixmap gif(QString::fromLatin1(kLoadingPicture), "gif");
    setMask(gif.mask());
    m_pLabel->setMovie(m_pMovie);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // A reader names the dialog that takes the keyboard while the device
    // answers (a frameless window shows no title).
    setWindowTitle(tr("Waiting for the device"));
}

WaitingWidget_DevCfgCtrl::~WaitingWidget_DevCfgCtrl() {
    m_pTimer->stop();
    delete m_pTimer;
    delete m_pMovie;
    delete m_pLabel;
}

void WaitingWidget_DevCfgCtrl::StartWaiting() {
    m_pLabel->setGeometry(0, 0, width(), height());
    m_pLabel->show();
    m_pMovie->start();
    if (m_nTimeOut != -1) {
        m_pTimer->start(Rigwright::DevCfgWaitMs(m_nTimeOut * 1000));
    }
    // Placed anew over its parent at each showing, as a dialog that was never moved.
    setAttribute(Qt::WA_Moved, false);
    setModal(true);
    m_bWaiting = true;
    show();
}

void WaitingWidget_DevCfgCtrl::StopWaiting(bool normal) {
    EndWaiting();
    if (!normal) {
        emit sgnUnNormalExit();
    }
}

void WaitingWidget_DevCfgCtrl::OnTimeOutToStopWaiting() { StopWaiting(false); }

void WaitingWidget_DevCfgCtrl::keyPressEvent(QKeyEvent* event) {
    // Every other key is dropped: neither ESC nor Enter closes the overlay by
    // the dialog's own rules.
    if (!isVisible() || event->key() != Qt::Key_Escape) {
        return;
    }
    if (!m_bPressESCToCancel) {
        emit sgnReadyToStopWaiting();
        return;
    }
    StopWaiting(false);
}

void WaitingWidget_DevCfgCtrl::EndWaiting() {
    m_pMovie->stop();
    m_pLabel->hide();
    m_pTimer->stop();
    m_bWaiting = false;
    close();
}
