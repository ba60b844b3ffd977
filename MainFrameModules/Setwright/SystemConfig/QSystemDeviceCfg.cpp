/*
 * Edits the device login defaults and the auto-register service's address and port, held in the
 * shared QSystem store. Load copies the store into the widgets, and Reset fills them with defaults
 * without touching the store. Saving takes two steps: Save writes the store and notes what is left
 * to do, then CommitSave writes the server info and restarts the service, or AbandonSave drops
 * that work. CheckIfModified compares widgets with store by the same rules Save uses for the
 * address and port.
 */
#include "SystemConfig/QSystemDeviceCfg.h"

#include <QRegularExpressionValidator>

#include <vector>

#include "Bellwork/KBLineEditEx.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWidgets.h"
#include "SystemConfig/AutoRegisterService.h"
#include "kbl/DPrintLog.h"
#include "ui_QSystemDeviceCfg.h"

namespace {

constexpr int kSingleButton = 16384;
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

void Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

// "Port can not be more than 65535!" and its lower twin.
QString PortBoundText(const QString& translatedLead, int bound) {
    // A free function has no translation context of its own, so the closing mark is looked up in
    // QSystemDeviceCfg's.
    return translatedLead + QStringLiteral(" ") + QString::number(bound) + QSystemDeviceCfg::tr("!");
}

}  // namespace

QSystemDeviceCfg::QSystemDeviceCfg(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemDeviceCfg) {
    ui->setupUi(this);
    ui->edtKey->setEchoMode(QLineEdit::Password);
    connect(ui->chkAutoFill, &QCheckBox::stateChanged, this, &QSystemDeviceCfg::OnShowUserAndKey);
    // This first Reset runs before FillServerIps has listed the computer's addresses; the one at
    // the end of the constructor can then select the local address.
    Reset();
    OnShowUserAndKey();
    for (QWidget* w : {ui->wgtShowNum, ui->wgtLoginDevice, ui->wgtKey, ui->wgtUser}) w->hide();
    ui->chkAutoLogin->setText(tr("Auto Login Device") + QStringLiteral(" (") + tr("Active after Restart") +
                              QStringLiteral(")"));
    // The pattern limits typing to five digits but not to the port range: 99999 fits it, and
    // shorter text stays in the field as unfinished input. Save therefore tests for empty text and
    // for both bounds itself.
    ui->linePort->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9][0-9][0-9][0-9][0-9]")), ui->linePort));
    ui->linePort->setToolTip(QStringLiteral("0-65535"));
    connect(ui->btnReset, &QPushButton::clicked, this, &QSystemDeviceCfg::OnReset);
    // The clicked signal comes from the user's clicks and not from setChecked, so Load has to set
    // the port field's enabled state itself.
    connect(ui->chkAutoRegister, &QCheckBox::clicked, this, &QSystemDeviceCfg::OnAutoRegisterClicked);
    connect(ui->btnRefresh, &QPushButton::clicked, this, &QSystemDeviceCfg::OnRefreshClicked);
    FillServerIps();
    ui->ctnAutoRegister->show();
    Reset();
}

QSystemDeviceCfg::~QSystemDeviceCfg() { delete ui; }

void QSystemDeviceCfg::FillServerIps() {
    std::vector<QString> ips;
    QCommon::GetAllIP(ips);
    for (const QString& ip : ips) ui->comboServerIp->addItem(ip);
}

// Tells whether the text equals one of the computer's own addresses at this moment; it is no test
// of the format. The addresses are fetched anew on each call, so one that has gone since the combo
// box was filled fails here until the user refreshes the list.
bool QSystemDeviceCfg::IsValidIP(const QString& ip) {
    std::vector<QString> ips;
    QCommon::GetAllIP(ips);
    for (const QString& own : ips)
        if (own == ip) return true;
    return false;
}

void QSystemDeviceCfg::OnShowUserAndKey() {
    const bool show = ui->chkAutoFill->isChecked();
    ui->wgtKey->setVisible(show);
    ui->wgtUser->setVisible(show);
}

void QSystemDeviceCfg::OnReset() { Reset(); }

void QSystemDeviceCfg::OnAutoRegisterClicked(bool /*bCheck*/) {
    ui->linePort->setEnabled(ui->chkAutoRegister->isChecked());
}

void QSystemDeviceCfg::OnRefreshClicked() {
    ui->comboServerIp->clear();
    FillServerIps();
}

void QSystemDeviceCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    ui->chkShowDevChnlNumber->setChecked(store->m_bShowDevChnlNumber);
    ui->chkAutoLogin->setCheckState(store->m_nAutoLoginDevice != 0 ? Qt::Checked : Qt::Unchecked);
    ui->chkAutoFill->setChecked(store->m_bAutoFillUserKey);
    ui->edtUser->setText(store->m_strDevLoginUser);
    ui->edtKey->setText(store->m_strDevLoginKey);
    ui->chkAutoRegister->setChecked(store->m_bAutoRegister);
    const int ip = ui->comboServerIp->findText(store->m_strAutoRegisterServerIp, Qt::MatchExactly);
    // When the stored address is not in the list, the current selection stays. The next line
    // records whichever address ends up selected, so CheckIfModified does not take that substitute
    // for a choice of the user.
    if (ip >= 0) ui->comboServerIp->setCurrentIndex(ip);
    m_strLoadedServerIp = ui->comboServerIp->currentText();
    ui->linePort->setText(QString::number(store->m_nAutoRegisterPort));
    ui->linePort->setEnabled(ui->chkAutoRegister->isChecked());
}

// Changes the widgets only; the defaults reach the store through Save. If the local address is not
// in the list, the selected address stays as it is.
void QSystemDeviceCfg::Reset() {
    ui->chkShowDevChnlNumber->setChecked(false);
    ui->chkAutoLogin->setChecked(true);
    ui->chkAutoFill->setChecked(false);
    ui->edtUser->clear();
    ui->edtKey->clear();
    const int local = ui->comboServerIp->findText(QCommon::GetLocalIP(), Qt::MatchExactly);
    if (local >= 0) ui->comboServerIp->setCurrentIndex(local);
    ui->chkAutoRegister->setChecked(false);
    ui->linePort->setText(QStringLiteral("9500"));
}

// Asks for a user name only while auto fill is on; an empty key passes. The port and address are
// checked in Save instead, because those tests depend on the stored service state.
bool QSystemDeviceCfg::Check() {
    if (ui->chkAutoFill->isChecked() && ui->edtUser->text().isEmpty()) {
        KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"),
                                             tr("Device login user can not be empty!"), kSingleButton);
        ui->edtUser->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Always returns false, so that Save can show the notice, focus the field at fault and leave in
// one statement.
bool QSystemDeviceCfg::Refuse(const QString& text, QWidget* focus) {
    Notify(text);
    focus->setFocus(Qt::OtherFocusReason);
    return false;
}

bool QSystemDeviceCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    // Both flags are cleared before anything can refuse, so after a refused save CommitSave finds
    // no work left from an earlier one.
    m_bRestartPending = false;
    m_bServerInfoPending = false;
    store->m_bShowDevChnlNumber = ui->chkShowDevChnlNumber->isChecked();
    // The old value has to be read before the next line overwrites it, or the change flag would
    // always be false.
    const int oldAutoLogin = store->m_nAutoLoginDevice;
    store->m_nAutoLoginDevice = ui->chkAutoLogin->checkState() == Qt::Checked ? 1 : 0;
    store->m_bAutoLoginChanged = oldAutoLogin != store->m_nAutoLoginDevice;
    store->m_bAutoFillUserKey = ui->chkAutoFill->isChecked();
    store->m_strDevLoginUser = ui->edtUser->text();
    store->m_strDevLoginKey = ui->edtKey->text();

    const QString ip = ui->comboServerIp->currentText();
    const bool on = ui->chkAutoRegister->isChecked();
    const QString portText = ui->linePort->text();
    if (on && portText.isEmpty()) return Refuse(tr("Port can not be empty!"), ui->linePort);
    // Text that is no number converts to 0, which the lower bound below refuses while the service
    // is on.
    const int port = portText.toInt();
    if (on && port > kMaxPort)
        return Refuse(PortBoundText(tr("Port can not be more than"), kMaxPort), ui->linePort);
    // No service can listen on port 0: the system would pick a port nobody
    // configured, so no device could find it.
    if (on && port < kMinPort)
        return Refuse(PortBoundText(tr("Port can not be less than"), kMinPort), ui->linePort);
    // The address matters only to a service that runs: with the service off
    // a stale or missing address must not block the other settings.
    const bool ipValid = IsValidIP(ip);
    if (on && !ipValid) return Refuse(tr("Server IP is not Valid,Please Refresh IP!"), ui->comboServerIp);

    // An unchanged service is neither probed nor restarted. With the service on and port 9500 both
    // stored and shown, this is false, so the port the service itself occupies is not reported as
    // taken. Changing 9500 to 9600 makes it true, and 9600 is probed.
    const bool restart = on != store->m_bAutoRegister || port != store->m_nAutoRegisterPort;
    // Tested while the running service is still up: a port taken by someone
    // else refuses the save and the service keeps running as it was.
    if (restart && on && QCommon::GetPortUse(port) != 0)
        return Refuse(tr("The port is already in use!"), ui->linePort);

    // With the service on, the address has passed the test above. With it off, only an address the
    // computer has replaces the stored one, so a stale selection leaves the store alone.
    if (ip != store->m_strAutoRegisterServerIp && (on || ipValid)) {
        store->m_strAutoRegisterServerIp = ip;
        store->m_bServerIpChanged = true;
    }
    store->m_bAutoRegister = on;
    // With the service off the stored port is kept, whatever the field shows; CheckIfModified
    // follows the same rule.
    if (on) store->m_nAutoRegisterPort = port;

    // From here on nothing can refuse, so the work is handed to CommitSave, together with copies
    // of the address and port it is to use.
    m_bServerInfoPending = true;
    m_bRestartPending = restart;
    m_bStartPending = on;
    m_strPendingIp = ip;
    m_nPendingPort = port;
    return true;
}

// Carries out what the last successful Save prepared. Each flag is cleared as its work is taken
// up, so a second call does nothing. The server info is written first, whether or not the service
// has to restart.
void QSystemDeviceCfg::CommitSave() {
    if (m_bServerInfoPending) QSystem::GetInstance()->WriteServerInfoConfig();
    m_bServerInfoPending = false;
    if (!m_bRestartPending) return;
    m_bRestartPending = false;
    // The service is restarted only now that no page can refuse the save.
    IAutoRegisterService* service = CurrentAutoRegisterService();
    if (!service) return;
    // When the service was switched off, m_bStartPending is false and only this stop takes place.
    // A failed start is logged and shown, but the saved settings stay.
    service->Stop();
    if (m_bStartPending && service->Start(m_strPendingIp.toUtf8().toStdString(), m_nPendingPort) != 0) {
        kbl::DPrintLog::instance()->Log("Setwright/QSystemDeviceCfg", __LINE__, "CommitSave", "", 6,
                                        "auto-register service did not start on %s:%d",
                                        m_strPendingIp.toUtf8().constData(), m_nPendingPort);
        // The dialog has told of the save already; this notice follows it,
        // so it is the one left on the status line.
        Notify(tr("System config is saved, but the auto register service failed to start on %1:%2.")
                   .arg(m_strPendingIp)
                   .arg(m_nPendingPort));
    }
}

// Clearing these two flags is enough: the pending address, port and start flag are read only while
// a restart is pending.
void QSystemDeviceCfg::AbandonSave() {
    m_bServerInfoPending = false;
    m_bRestartPending = false;
}

bool QSystemDeviceCfg::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    if (ui->chkShowDevChnlNumber->isChecked() != store->m_bShowDevChnlNumber) return true;
    if (ui->chkAutoLogin->isChecked() != (store->m_nAutoLoginDevice != 0)) return true;
    if (ui->chkAutoFill->isChecked() != store->m_bAutoFillUserKey) return true;
    // The user name and key count only while auto fill is on, which is also when their fields are
    // shown.
    if (ui->chkAutoFill->isChecked()) {
        if (ui->edtUser->text() != store->m_strDevLoginUser) return true;
        if (ui->edtKey->text() != store->m_strDevLoginKey) return true;
    }
    const bool on = ui->chkAutoRegister->isChecked();
    if (on != store->m_bAutoRegister) return true;
    const QString ip = ui->comboServerIp->currentText();
    // The address counts as changed only if it differs from the stored one and from the one Load
    // selected. If the store holds A, which the computer lacks, and Load showed B, then B is no
    // change but picking C is.
    if (ip != store->m_strAutoRegisterServerIp && ip != m_strLoadedServerIp) return true;
    // Save stores the port only while the service is on: a port typed with
    // the service off is dropped, so it is nothing left unsaved.
    if (!on) return false;
    const QString port = ui->linePort->text();
    // An empty port with the service on counts as a change, so it is not mistaken for the stored
    // one.
    return port.isEmpty() || port.toInt() != store->m_nAutoRegisterPort;
}
