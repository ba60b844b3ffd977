/*
 * Shows two switches of the status manager as check boxes in a frameless pop-up and writes a click
 * straight back to it. The boxes keep no state of their own: Init and Refresh read both values
 * from the manager, and each slot passes the new tick on. The skin picture loaded in Init gives
 * the window both its outline and its background.
 */
#include "AlarmCenter/QRealPaly/AlarmCenterConfig.h"

#include <QBitmap>
#include <QPainter>

#include "AlarmCenter/AlarmSkin.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmEventStatusManager.h"
#include "Groundwork/QSystem.h"
#include "ui_AlarmCenterConfig.h"

namespace Alertdeck {

namespace {

AlarmEventStatusManager* Status() { return AlarmEventManager::Instance()->statusManager; }

}  // namespace

AlarmCenterConfig::AlarmCenterConfig(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::AlarmCenterConfig),
      m_pChkStopRefresh(nullptr),
      m_pChkDisableLinkVideo(nullptr) {
    resize(100, 70);
    Init();
    setObjectName(QStringLiteral("AlarmCenterConfig"));
    ApplyAlarmStyleSheet(this);
}

AlarmCenterConfig::~AlarmCenterConfig() { delete ui; }

void AlarmCenterConfig::Init() {
    ui->setupUi(this);
    m_pChkStopRefresh = ui->chkStopRefresh;
    m_pChkDisableLinkVideo = ui->chkDisableLinkVideo;
    m_pChkStopRefresh->setChecked(Status()->IsDisplayRefreshStoped());
    // clicked comes from a press and not from setChecked, so the values read in here and in
    // Refresh are not written back to the manager.
    connect(m_pChkStopRefresh, &QCheckBox::clicked, this, &AlarmCenterConfig::OnStopRefresh);
    m_pChkDisableLinkVideo->setChecked(Status()->IsLinkVideoDisabled());
    connect(m_pChkDisableLinkVideo, &QCheckBox::clicked, this, &AlarmCenterConfig::OnDisableLinkVideo);

    m_pixBackground =
        QPixmap(QStringLiteral("./Skin/%1/main/maindlg.png").arg(QSystem::GetInstance()->m_strSkinDir));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The mask cuts the window to the shape of the picture. A picture that did not load has no
    // mask to give, and the window then stays a plain rectangle.
    if (!m_pixBackground.isNull()) setMask(m_pixBackground.mask());
    QPalette background = palette();
    background.setBrush(QPalette::Window, QBrush(m_pixBackground));
    setPalette(background);
}

void AlarmCenterConfig::Refresh() {
    m_pChkDisableLinkVideo->setChecked(Status()->IsLinkVideoDisabled());
    m_pChkStopRefresh->setChecked(Status()->IsDisplayRefreshStoped());
}

void AlarmCenterConfig::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), m_pixBackground, m_pixBackground.rect());
}

void AlarmCenterConfig::OnStopRefresh() {
    // sender() is set only while a signal is being delivered, so a direct call changes nothing.
    if (auto* box = qobject_cast<QCheckBox*>(sender())) Status()->StopRefreshDisplay(box->isChecked());
}

void AlarmCenterConfig::OnDisableLinkVideo() {
    if (auto* box = qobject_cast<QCheckBox*>(sender())) Status()->DisableLinkVideo(box->isChecked());
}

}  // namespace Alertdeck
