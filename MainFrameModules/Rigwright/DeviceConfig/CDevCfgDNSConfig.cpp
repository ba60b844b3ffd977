/*
 * Shows one device's network settings in a modal floating panel and writes them back once they
 * pass the checks. RefreshData picks the device, resets the form, reads the device and then runs
 * the panel; OK goes through CheckParamValid and SaveNetConfig, and both buttons end in HidePanel.
 * The m_str members keep what the last successful read returned and are sent in place of the
 * fields whenever DHCP or automatic DNS is on. The end of each slide arrives in
 * OnAnimationFinished, where m_nCloseAction tells an opening from a closing.
 */
#include "DeviceConfig/CDevCfgDNSConfig.h"

#include <QStringList>

#include "Bellwork/CFloatDialog.h"
#include "Bellwork/CommonFun.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgBackground.h"
#include "DeviceConfig/DevCfgFloatPanel.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBSingleton.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"
#include "ui_CDevCfgDNSConfig.h"

namespace Rigwright {

namespace {

constexpr int kPanelWidth = 350;
constexpr int kMaxOctet = 255;

void ModuleNotification(const QString& text) { theApp.AddNotification(QString(), text, 1); }

void TextNotification(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The device the page shows, for one SDK call; null without either device
// manager or without such a device. Released by the caller.
KWDXLogic::IDevice* PageDevice(int64_t deviceId) {
    // Both managers are tested although only one is used here: SdkDeviceManager() hands out the
    // other unchecked, so a non-null device from this function is what lets callers use it
    // directly.
    if (theApp.pQUELTDeviceManager == nullptr || theApp.pDeviceManager == nullptr) {
        return nullptr;
    }
    return theApp.pDeviceManager->GetDevice(deviceId);
}

Quelt::IQUELTDeviceManager* SdkDeviceManager() {
    return static_cast<Quelt::IQUELTDeviceManager*>(theApp.pQUELTDeviceManager);
}

std::string DeviceAddress(KWDXLogic::IDevice* device) {
    // A std::string must not be built from a null pointer, so a device without an address yields
    // an empty one.
    const char* address = device->GetIP();
    return address != nullptr ? address : "";
}

}  // namespace

CDevCfgDNSConfig::CDevCfgDNSConfig(QWidget* parent)
    : QWidget(parent),
      ui(new ::Ui::CDevCfgDNSConfig),
      m_nDeviceId(-1),
      m_pFloatDlg(nullptr),
      m_pBackground(nullptr),
      m_nCloseAction(-1) {
    hide();
    // The panel has to exist before InitView, which builds the form inside its central widget.
    m_pFloatDlg = DevCfgPanel::Create(parent, kPanelWidth, m_pBackground);
    // The object name also names the style sheet, CDevCfgDNSConfig.qss, so it is set before the
    // load; InitView then copies the loaded sheet to the panel.
    setObjectName(QStringLiteral("CDevCfgDNSConfig"));
    Bellkit::CommonFun::SetStyleSheet(this, objectName() + ".qss", QStringLiteral("Rigwright"));
    InitView();
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
}

CDevCfgDNSConfig::~CDevCfgDNSConfig() {
    delete m_pFloatDlg;
    delete ui;
}

void CDevCfgDNSConfig::InitView() {
    ui->setupUi(m_pFloatDlg->GetCentralWidget());
    m_pFloatDlg->SetCentralWidgetStyle(styleSheet());
    m_pFloatDlg->SetTitle(tr("IP Config"));
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalAnimationFinished, this,
            &CDevCfgDNSConfig::OnAnimationFinished);
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalBtnCloseClicked, this,
            &CDevCfgDNSConfig::OnBtnCancelClicked);
    ResetInfo();
    // The handlers hang on clicked, which setChecked() does not emit. Code that sets a switch must
    // therefore call the matching Deal method itself, as UpdateConfigInfo does.
    connect(ui->btnAutoDNS, &QPushButton::clicked, this, &CDevCfgDNSConfig::OnBtnClicked);
    connect(ui->btnDHCPEnable, &QPushButton::clicked, this, &CDevCfgDNSConfig::OnBtnClicked);
    connect(ui->btnOK, &QPushButton::clicked, this, &CDevCfgDNSConfig::OnBtnOKClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CDevCfgDNSConfig::OnBtnCancelClicked);
    QWidget::setTabOrder(ui->edtIp, ui->edtSubMask);
    QWidget::setTabOrder(ui->edtSubMask, ui->edtGateway);
    QWidget::setTabOrder(ui->edtFirstDNS, ui->edtStandyDNS);
}

// The device is read before the slide, so the panel appears already filled. The parent is told to
// disable itself before exec(), which does not return until the panel has ended. After a failed
// read the panel still opens, with OK disabled.
void CDevCfgDNSConfig::RefreshData(int64_t iDevID) {
    m_nDeviceId = iDevID;
    ResetInfo();
    UpdateConfigInfo();
    DevCfgPanel::SlideIn(m_pFloatDlg, m_pBackground, m_nCloseAction);
    emit sgnEnableParentWgt(false);
    m_pFloatDlg->exec();
}

void CDevCfgDNSConfig::ResetInfo() {
    for (QPushButton* button : {ui->btnDHCPEnable, ui->btnAutoDNS}) {
        button->setCheckable(true);
        // A switch takes Space, as a check box; Enter saves from it too.
        button->setAutoDefault(false);
        button->setChecked(true);
    }
    ui->wgtManualIp->setEnabled(false);
    ui->wgtManualDNS->setEnabled(false);
    ClearManualIpInfo();
    ClearManualDNSInfo();
    // Until the device has told its settings, a save would send the reset
    // form (DHCP on, automatic DNS, no addresses) and could take the device
    // off the address the client knows.
    ui->btnOK->setEnabled(false);
}

void CDevCfgDNSConfig::ClearManualIpInfo() {
    ui->edtIp->clearText();
    ui->edtSubMask->clearText();
    ui->edtGateway->clearText();
    // The remembered values go with the fields, so that nothing of a previously shown device can
    // be sent to the next one.
    m_strIp.clear();
    m_strMask.clear();
    m_strGateway.clear();
}

void CDevCfgDNSConfig::ClearManualDNSInfo() {
    ui->edtFirstDNS->clearText();
    ui->edtStandyDNS->clearText();
    m_strFirstDns.clear();
    m_strStandbyDns.clear();
}

void CDevCfgDNSConfig::UpdateConfigInfo() {
    KWDXLogic::IDevice* device = PageDevice(m_nDeviceId);
    if (device == nullptr) {
        return;
    }
    Quelt::tagNetInterfaceInfo info;
    const int result =
        SdkDeviceManager()->GetDeviceNetInterface(device->GetSDKKey(), DeviceAddress(device), info);
    // Released before the result is looked at, so the failure path gives the device back too.
    device->Release();
    if (result != 0) {
        ModuleNotification(tr("Get device net config failed!"));
        return;
    }
    ui->btnAutoDNS->setChecked(info.dnsAuto);
    ui->edtFirstDNS->setText(FromUtf8(info.firstDns));
    ui->edtStandyDNS->setText(FromUtf8(info.standbyDns));
    // DNS first, DHCP second, because the DHCP step may overrule the DNS one. With DHCP off and
    // automatic DNS reported on, the first call disables the manual servers and the second
    // switches automatic DNS off and enables them again.
    DealDNSCheckedState();
    ui->btnDHCPEnable->setChecked(info.dhcpEnable);
    ui->edtIp->setText(FromUtf8(info.ip));
    ui->edtSubMask->setText(FromUtf8(info.mask));
    ui->edtGateway->setText(FromUtf8(info.gateway));
    DealDHCPCheckedState();
    m_strFirstDns = info.firstDns;
    m_strStandbyDns = info.standbyDns;
    m_strIp = info.ip;
    m_strMask = info.mask;
    m_strGateway = info.gateway;
    ui->btnOK->setEnabled(true);
}

// Without DHCP the DNS servers are always given by hand.
void CDevCfgDNSConfig::DealDHCPCheckedState() {
    if (ui->btnDHCPEnable->isChecked()) {
        ui->wgtManualIp->setEnabled(false);
        // The DNS switch becomes usable again but keeps its position: after DHCP was off it stays
        // unchecked, and the manual servers stay open, until the user clicks it.
        ui->btnAutoDNS->setEnabled(true);
        return;
    }
    ui->wgtManualIp->setEnabled(true);
    ui->btnAutoDNS->setChecked(false);
    ui->btnAutoDNS->setEnabled(false);
    ui->wgtManualDNS->setEnabled(true);
}

void CDevCfgDNSConfig::DealDNSCheckedState() { ui->wgtManualDNS->setEnabled(!ui->btnAutoDNS->isChecked()); }

void CDevCfgDNSConfig::OnBtnClicked() {
    if (sender() == ui->btnDHCPEnable) {
        DealDHCPCheckedState();
    } else if (sender() == ui->btnAutoDNS) {
        DealDNSCheckedState();
    }
}

bool CDevCfgDNSConfig::CheckIPValidate(const QString& strIp, bool bShowMsg) {
    const QStringList parts = strIp.split(QLatin1Char('.'));
    const QString digits = QString(strIp).remove(QLatin1Char('.'));
    QString fault;
    if (digits == QLatin1String("0000")) {
        fault = tr("Invalid IP address!");
    } else if (digits.isEmpty()) {
        fault = tr("IP name can not be empty!");
    } else if (parts.size() != 4) {
        fault = tr("Invalid IP address!");
    } else {
        for (const QString& part : parts) {
            bool number = false;
            const int value = part.toInt(&number);
            if (part.isEmpty() || !number || value < 0 || value > kMaxOctet) {
                fault = tr("Invalid IP address!");
                break;
            }
        }
    }
    if (fault.isEmpty()) {
        return true;
    }
    if (bShowMsg) {
        TextNotification(fault);
    }
    return false;
}

// Both DNS servers are required when they are given by hand.
bool CDevCfgDNSConfig::CheckParamValid() {
    // Only fields that will be sent are checked. The loop stops at the first bad one, so the user
    // gets a single message.
    if (!ui->btnDHCPEnable->isChecked()) {
        for (const QIpAddrEdit* edit : {ui->edtIp, ui->edtSubMask, ui->edtGateway}) {
            if (!CheckIPValidate(edit->text(), true)) {
                return false;
            }
        }
    }
    if (ui->btnAutoDNS->isChecked()) {
        return true;
    }
    // Checked silently, so that a fault in either server raises one common message. With DHCP off
    // this point is always reached, since automatic DNS is then unchecked.
    if (!CheckIPValidate(ui->edtFirstDNS->text(), false) ||
        !CheckIPValidate(ui->edtStandyDNS->text(), false)) {
        TextNotification(tr("DNS server address exception!"));
        return false;
    }
    return true;
}

void CDevCfgDNSConfig::SaveNetConfig() {
    KWDXLogic::IDevice* device = PageDevice(m_nDeviceId);
    if (device == nullptr) {
        return;
    }
    Quelt::tagNetInterfaceInfo info;
    info.dhcpEnable = ui->btnDHCPEnable->isChecked();
    // With DHCP on, the addresses last read go back to the device. Text typed while DHCP was off
    // for a moment is dropped; the DNS servers below follow the same rule.
    if (info.dhcpEnable) {
        info.ip = m_strIp;
        info.mask = m_strMask;
        info.gateway = m_strGateway;
    } else {
        info.ip = Utf8(ui->edtIp->text());
        info.mask = Utf8(ui->edtSubMask->text());
        info.gateway = Utf8(ui->edtGateway->text());
    }
    info.dnsAuto = ui->btnAutoDNS->isChecked();
    if (info.dnsAuto) {
        info.firstDns = m_strFirstDns;
        info.standbyDns = m_strStandbyDns;
    } else {
        info.firstDns = Utf8(ui->edtFirstDNS->text());
        info.standbyDns = Utf8(ui->edtStandyDNS->text());
    }
    const int result =
        SdkDeviceManager()->SetDeviceNetInterface(device->GetSDKKey(), DeviceAddress(device), info);
    device->Release();
    ModuleNotification(result != 0 ? tr("Set device net config failed!")
                                   : tr("Set device net config success!"));
}

// A failed check keeps the panel open with the input intact. After a save the panel closes
// whatever the result, which the user learns from the notification.
void CDevCfgDNSConfig::OnBtnOKClicked() {
    if (!CheckParamValid()) {
        return;
    }
    SaveNetConfig();
    HidePanel();
}

void CDevCfgDNSConfig::OnBtnCancelClicked() { HidePanel(); }

// The parent is enabled as soon as the slide starts, while exec() in RefreshData ends only after
// the slide has finished.
void CDevCfgDNSConfig::HidePanel() {
    DevCfgPanel::SlideOut(m_pFloatDlg, m_nCloseAction);
    emit sgnEnableParentWgt(true);
}

void CDevCfgDNSConfig::OnAnimationFinished() { DevCfgPanel::Finish(m_pFloatDlg, m_nCloseAction); }

bool CDevCfgDNSConfig::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && DevCfgPanel::IsHideEvent(event)) {
        HidePanel();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace Rigwright
