/*
 * Builds one network filter rule from what the user enters. The mode in the first combo box steers
 * everything: which rows show, which checks OK runs and which fields go into the record. SetMode
 * handles the rows, CheckParam the checks and GetNetFilterInfo the copying, so a new mode needs a
 * branch in all three. The widgets hold the only copy of the entries. GetNetFilterInfo reads them
 * without checking, so call it after the dialog was accepted.
 */
#include "DeviceConfig/CDevCfgNetConfig.h"

#include <QStringList>

#include "Bellwork/CommonFun.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBSingleton.h"
#include "Keystone/DevConfigEx.h"
#include "ui_CDevCfgNetConfig.h"

namespace Rigwright {

namespace {

// Written to the record when the rule names no MAC. CheckMacValidate refuses the same text as an
// entry, so the two cannot be confused.
const char* const kNoMac = "0:0:0:0:0:0";
const char* const kNoAddress = "0.0.0.0";

void SetRowVisible(QWidget* label, QWidget* field, bool visible) {
    label->setVisible(visible);
    field->setVisible(visible);
}

// The address as a number, first octet most significant.
quint32 AddressValue(const QString& address) {
    quint32 value = 0;
    for (const QString& part : address.split('.')) value = (value << 8) | (part.toUInt() & 0xff);
    return value;
}

}  // namespace

CDevCfgNetConfig::CDevCfgNetConfig(QWidget* parent)
    : KBGUI::KBCustomDialog(parent), m_pUi(new Ui::CDevCfgNetConfig) {
    m_pUi->setupUi(GetCentralWidget());
    setFixedSize(450, 340);
    InitView();
    // The object name also names the style sheet file, so it must be set before the sheet is
    // loaded.
    setObjectName(QStringLiteral("CDevCfgNetConfig"));
    Bellkit::CommonFun::SetStyleSheet(this, objectName() + ".qss", QStringLiteral("Rigwright"));
}

CDevCfgNetConfig::~CDevCfgNetConfig() { delete m_pUi; }

void CDevCfgNetConfig::Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

void CDevCfgNetConfig::InitView() {
    SetTitle(tr("Add"));
    // The mode travels as the item's data. CurrentMode reads that, so neither the translated text
    // nor the position of an entry matters.
    m_pUi->comboAddMode->addItem(tr("IP"), NetConfig_IP);
    m_pUi->comboAddMode->addItem(tr("IP Segment"), NetConfig_IPSegment);
    m_pUi->comboAddMode->addItem(tr("MAC"), NetConfig_MAC);
    m_pUi->comboAddMode->addItem(tr("All IP"), NetConfig_AllIP);
    m_pUi->comboAddMode->setCurrentIndex(0);
    m_pUi->comboIPType->addItem(tr("IPv4"), 0);
    // Port 0 lies outside the range; GetNetFilterInfo writes 0 for both ports when the boxes do
    // not count.
    m_pUi->spinStartPort->setRange(1, 65535);
    m_pUi->spinEndPort->setRange(1, 65535);
    m_pUi->btnAllPort->setCheckable(true);
    // The switch takes Space, as a check box; Enter on it presses OK, as from
    // the fields, instead of turning the switch.
    m_pUi->btnAllPort->setAutoDefault(false);
    // Sets up the rows of the IP mode by hand: everything is shown, then the rows of the other
    // modes are hidden. The combo box is not connected yet, so choosing its first entry above did
    // not run SetMode.
    ShowAllItem();
    ClearAllEdit();
    SetRowVisible(m_pUi->labStartIp, m_pUi->edtStartIP, false);
    SetRowVisible(m_pUi->labEndIp, m_pUi->edtEndIP, false);
    SetRowVisible(m_pUi->labMac, m_pUi->edtMac, false);
    // The dialog opens where an address rule, the mode it starts in, begins:
    // on the address (the mode above is one Shift+Tab away).
    m_pUi->edtIPAddr->setFocus(Qt::OtherFocusReason);
    // Connected last, so that filling the combo boxes does not run the slots on a half-built form.
    connect(m_pUi->comboAddMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDevCfgNetConfig::OnAddModeComboChanged);
    connect(m_pUi->btnAllPort, &QAbstractButton::clicked, this, &CDevCfgNetConfig::OnAllPortClicked);
    connect(this, &KBGUI::KBCustomDialog::SignalOkButtonClicked, this, &CDevCfgNetConfig::OnBtnOkClicked);
    connect(this, &KBGUI::KBCustomDialog::SignalCancelButtonClicked, this,
            &CDevCfgNetConfig::OnBtnCancelClicked);
}

NetConfigMode_e CDevCfgNetConfig::CurrentMode() const {
    return static_cast<NetConfigMode_e>(m_pUi->comboAddMode->currentData().toInt());
}

void CDevCfgNetConfig::ShowPortRows(bool bShow) {
    SetRowVisible(m_pUi->labStartPort, m_pUi->ctnStartPortEdt, bShow);
    SetRowVisible(m_pUi->labEndPort, m_pUi->ctnEndPortEdt, bShow);
}

void CDevCfgNetConfig::ShowAllItem() {
    SetRowVisible(m_pUi->labAddMode, m_pUi->comboAddMode, true);
    SetRowVisible(m_pUi->labIpType, m_pUi->comboIPType, true);
    SetRowVisible(m_pUi->labIpAddr, m_pUi->edtIPAddr, true);
    SetRowVisible(m_pUi->labStartIp, m_pUi->edtStartIP, true);
    SetRowVisible(m_pUi->labEndIp, m_pUi->edtEndIP, true);
    SetRowVisible(m_pUi->labMac, m_pUi->edtMac, true);
    SetRowVisible(m_pUi->labAllPort, m_pUi->btnAllPort, true);
    ShowPortRows(true);
}

// Leaves the ports and the IP type as they are. setChecked does not emit clicked, so
// OnAllPortClicked does not run and the caller has to show the port rows itself.
void CDevCfgNetConfig::ClearAllEdit() {
    m_pUi->edtIPAddr->clearText();
    m_pUi->edtStartIP->clearText();
    m_pUi->edtEndIP->clearText();
    m_pUi->edtMac->clearText();
    m_pUi->btnAllPort->setChecked(false);
}

// Arranges the rows only and does not move the combo box. The checks and GetNetFilterInfo go by
// the combo box, so a caller other than its slot must keep the two in step. Addresses and MAC are
// lost on each change; the ports stay.
void CDevCfgNetConfig::SetMode(NetConfigMode_e mode) {
    ShowAllItem();
    ClearAllEdit();
    const bool ip = mode == NetConfig_IP;
    const bool segment = mode == NetConfig_IPSegment;
    SetRowVisible(m_pUi->labIpType, m_pUi->comboIPType, ip || segment);
    SetRowVisible(m_pUi->labIpAddr, m_pUi->edtIPAddr, ip);
    SetRowVisible(m_pUi->labStartIp, m_pUi->edtStartIP, segment);
    SetRowVisible(m_pUi->labEndIp, m_pUi->edtEndIP, segment);
    SetRowVisible(m_pUi->labMac, m_pUi->edtMac, mode == NetConfig_MAC);
    SetRowVisible(m_pUi->labAllPort, m_pUi->btnAllPort, ip || segment);
    // The all-ports switch was just cleared, so the port rows can show without asking for its
    // state. The all-IP mode has ports but no switch.
    ShowPortRows(mode != NetConfig_MAC);
}

void CDevCfgNetConfig::OnAddModeComboChanged(int /*nIndex*/) { SetMode(CurrentMode()); }

// By the time clicked arrives the switch has its new state: checked means all ports, and the boxes
// go.
void CDevCfgNetConfig::OnAllPortClicked() { ShowPortRows(!m_pUi->btnAllPort->isChecked()); }

void CDevCfgNetConfig::OnBtnOkClicked() {
    if (CheckParam()) accept();
}

void CDevCfgNetConfig::OnBtnCancelClicked() { close(); }

// --- Checks ---

bool CDevCfgNetConfig::CheckParam() {
    switch (CurrentMode()) {
        case NetConfig_IP:
            return CheckIPValidate(m_pUi->edtIPAddr->text(), true) && CheckIpModeParam();
        case NetConfig_IPSegment:
            // The order matters: AddressValue counts a part it cannot read as 0, so both addresses
            // must pass their own check before they are compared. The && also stops at the first
            // failure, so the user gets one message.
            return CheckIPValidate(m_pUi->edtStartIP->text(), true) &&
                   CheckIPValidate(m_pUi->edtEndIP->text(), true) &&
                   CheckIpSegmentValid(m_pUi->edtStartIP->text(), m_pUi->edtEndIP->text()) &&
                   CheckIpSegmentModeParam();
        case NetConfig_MAC:
            return CheckMacModeParam();
        case NetConfig_AllIP:
            return CheckAllIpModeParam();
    }
    return false;
}

bool CDevCfgNetConfig::CheckPorts() {
    // The text is tested because it shows whether a box was emptied.
    if (m_pUi->spinStartPort->text().isEmpty() || m_pUi->spinEndPort->text().isEmpty()) {
        Notify(tr("Port can not be empty!"));
        return false;
    }
    // Equal ports pass: 80 to 80 is a rule for one port.
    if (m_pUi->spinEndPort->text().toInt() < m_pUi->spinStartPort->text().toInt()) {
        Notify(tr("Start port can not be bigger than end port!"));
        return false;
    }
    return true;
}

// With all ports chosen the boxes are hidden, and what they hold must not block OK.
bool CDevCfgNetConfig::CheckIpModeParam() { return m_pUi->btnAllPort->isChecked() || CheckPorts(); }

bool CDevCfgNetConfig::CheckIpSegmentModeParam() { return m_pUi->btnAllPort->isChecked() || CheckPorts(); }

bool CDevCfgNetConfig::CheckMacModeParam() { return CheckMacValidate(m_pUi->edtMac->text(), true); }

// This mode hides the switch, so the ports are always required.
bool CDevCfgNetConfig::CheckAllIpModeParam() { return CheckPorts(); }

bool CDevCfgNetConfig::CheckIPValidate(QString strIp, bool bShowMsg) {
    // Split first: remove changes strIp itself, and the dots would be gone.
    const QStringList parts = strIp.split('.');
    const QString digits = strIp.remove('.');
    QString failure;
    if (digits == QLatin1String("0000")) {
        failure = tr("Invalid IP address!");
    } else if (digits.isEmpty()) {
        failure = tr("IP name can not be empty!");
    } else if (parts.size() != 4) {
        failure = tr("Invalid IP address!");
    } else {
        for (const QString& part : parts) {
            if (part.isEmpty() || part.toInt() < 0 || part.toInt() > 255) failure = tr("Invalid IP address!");
        }
    }
    if (failure.isEmpty()) return true;
    if (bShowMsg) Notify(failure);
    return false;
}

bool CDevCfgNetConfig::CheckMacValidate(QString strMac, bool bShowMsg) {
    // As with the IP address, the split comes before the colons are removed. Six parts are
    // required, and 0:0:0:0:0:0, which leaves 000000, is refused.
    const QStringList parts = strMac.split(':');
    const QString digits = strMac.remove(':');
    if (digits != QLatin1String("000000") && !digits.isEmpty() && parts.size() == 6) return true;
    if (bShowMsg) Notify(tr("Invalid Mac address!"));
    return false;
}

bool CDevCfgNetConfig::CheckIpSegmentValid(QString strStartIp, QString strEndIp) {
    // Equal addresses pass and give a range of one address.
    if (AddressValue(strStartIp) <= AddressValue(strEndIp)) return true;
    Notify(tr("Start IP address is beyond the end IP address!"));
    return false;
}

void CDevCfgNetConfig::GetNetFilterInfo(Quelt::NetFilterAddrInfo_t& info) {
    // Every field gets its neutral value first, so each mode below fills in only what it uses and
    // nothing remains from an earlier use of the record.
    info.nRuleType = 0;
    info.strStartIp = info.strEndIp = kNoAddress;
    info.nStartPort = info.nEndPort = 0;
    info.strMac = kNoMac;
    const bool boxes = !m_pUi->btnAllPort->isChecked();
    switch (CurrentMode()) {
        case NetConfig_IP:
            // A single address is stored as a range that starts and ends at it.
            info.strStartIp = info.strEndIp = m_pUi->edtIPAddr->text().toUtf8().toStdString();
            break;
        case NetConfig_IPSegment:
            info.strStartIp = m_pUi->edtStartIP->text().toUtf8().toStdString();
            info.strEndIp = m_pUi->edtEndIP->text().toUtf8().toStdString();
            break;
        case NetConfig_MAC:
            info.strMac = m_pUi->edtMac->text().toUtf8().toStdString();
            // A MAC rule has no ports; returning here leaves both at 0.
            return;
        case NetConfig_AllIP:
            break;
    }
    // With all ports chosen both stay 0. The all-IP mode ignores the switch, as
    // CheckAllIpModeParam does, and takes the boxes.
    if (!boxes && CurrentMode() != NetConfig_AllIP) return;
    info.nStartPort = m_pUi->spinStartPort->text().toUInt();
    info.nEndPort = m_pUi->spinEndPort->text().toUInt();
}

}  // namespace Rigwright
