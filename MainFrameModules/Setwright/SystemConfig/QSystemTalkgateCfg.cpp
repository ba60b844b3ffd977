/*
 * Edits the SIP port and the two organisation levels, building and unit, held in QSystem. Save()
 * runs CheckIsSave(), which makes every check before it touches the store, and writes the
 * configuration only when that succeeds. An accepted organisation change first puts the old levels
 * in m_bLastBuilding and m_bLastUnit, from which GiveUpSave() can restore them. The change flags
 * set in the store tell its other users what the last accepted save altered.
 */
#include "SystemConfig/QSystemTalkgateCfg.h"

#include <QHostAddress>
#include <QRegularExpressionValidator>
#include <QUdpSocket>

#include "Bellwork/CommonFun.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWidgets.h"
#include "KWDXModel/VIParkDataManagerEx.h"
#include "ui_QSystemTalkgateCfg.h"

namespace {

constexpr int kDefaultPort = 5080;
constexpr int kMaxPort = 65535;

}  // namespace

QSystemTalkgateCfg::QSystemTalkgateCfg(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemTalkgateCfg) {
    ui->setupUi(this);
    Init();
    Bellkit::CommonFun::SetStyleSheet(this, QStringLiteral("QSystemTalkgateCfg.css"),
                                      QStringLiteral("Setwright"));
}

QSystemTalkgateCfg::~QSystemTalkgateCfg() { delete ui; }

void QSystemTalkgateCfg::Init() {
    // Keeps out anything but digits and a sixth digit. Shorter entries such as 5080 can still be
    // typed, and 99999 fits the pattern, so the upper limit is checked in CheckIsSave().
    ui->lineSipPort->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9][0-9][0-9][0-9][0-9]")), this));
    ui->lineSipPort->setToolTip(QStringLiteral("0-65535"));
    ui->lineSipPort->installEventFilter(this);
    connect(ui->btnReset, &QPushButton::clicked, this, &QSystemTalkgateCfg::OnReset);
    // clicked comes from the user only, not from setChecked(), so the two handlers do not set each
    // other off and Load() can set the boxes freely.
    connect(ui->chkBuilding, &QCheckBox::clicked, this, &QSystemTalkgateCfg::OnCheckBoxBuilding);
    connect(ui->chkUnit, &QCheckBox::clicked, this, &QSystemTalkgateCfg::OnCheckBoxUnit);
    Reset();
}

bool QSystemTalkgateCfg::eventFilter(QObject* watched, QEvent* event) {
    return QWidget::eventFilter(watched, event);
}

void QSystemTalkgateCfg::OnReset() { Reset(); }

void QSystemTalkgateCfg::OnCheckBoxBuilding() {
    if (ui->chkBuilding->isChecked())
        ui->chkUnit->setEnabled(true);
    else
        ui->chkUnit->setChecked(false);
}

// The building box follows the unit box both ways: ticking the unit ticks the building, and
// clearing the unit clears the building as well.
void QSystemTalkgateCfg::OnCheckBoxUnit() { ui->chkBuilding->setChecked(ui->chkUnit->isChecked()); }

void QSystemTalkgateCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    ui->lineSipPort->setText(QString::number(store->m_nSipServerPort));
    ui->chkBuilding->setChecked(store->m_bOrgBuilding);
    ui->chkUnit->setChecked(store->m_bOrgUnit);
    m_bLastBuilding = store->m_bOrgBuilding;
    m_bLastUnit = store->m_bOrgUnit;
}

// Only the port has a default here; the organisation boxes stay as they are.
void QSystemTalkgateCfg::Reset() { ui->lineSipPort->setText(QString::number(kDefaultPort)); }

bool QSystemTalkgateCfg::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    return ui->lineSipPort->text().toInt() != store->m_nSipServerPort ||
           ui->chkBuilding->isChecked() != store->m_bOrgBuilding ||
           ui->chkUnit->isChecked() != store->m_bOrgUnit;
}

bool QSystemTalkgateCfg::Save() {
    if (!CheckIsSave()) return false;
    QSystem::GetInstance()->WriteVIConfigInfo();
    return true;
}

bool QSystemTalkgateCfg::Refuse(const QString& text, bool focusPort) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
    if (focusPort) ui->lineSipPort->setFocus(Qt::OtherFocusReason);
    return false;
}

// The arguments are the stored levels, not the ones newly chosen: they decide which kinds of
// existing node block a change. With building stored, a node of kind 1, 3 or 4 blocks it; with
// only unit stored, nothing does; with neither, kind 3 or 4 does.
bool QSystemTalkgateCfg::OrganizationMayChange(bool building, bool unit) const {
    using KWDXModel::EM_NODE_TYPE;
    const KWDXModel::VIParkDataManagerEx* park = KWDXModel::VIParkDataManagerEx::GetInstance(0);
    const auto exists = [park](int kind) {
        return park->IsExistOrganizationNode(static_cast<EM_NODE_TYPE>(kind));
    };
    if (building) return !exists(1) && !exists(4) && !exists(3);
    if (unit) return true;
    return !exists(4) && !exists(3);
}

bool QSystemTalkgateCfg::CheckIsSave() {
    QSystem* store = QSystem::GetInstance();
    const bool building = ui->chkBuilding->isChecked();
    const bool unit = ui->chkUnit->isChecked();
    const QString text = ui->lineSipPort->text();
    if (unit && !building) return Refuse(tr("Community organization can't just choose unit!"), false);
    if (text.isEmpty()) return Refuse(tr("Port can not be empty!"), true);
    const int port = text.toInt();
    if (port > kMaxPort)
        return Refuse(tr("Port can not be more than") + QStringLiteral(" %1").arg(kMaxPort) + tr("!"), true);
    const bool portChanged = port != store->m_nSipServerPort;
    // An unchanged port is not probed, so a program already listening on it, this client included,
    // does not block the save.
    if (portChanged && GetPortUse(port)) return Refuse(tr("The port is not available."), true);
    const bool organizationChanged = building != store->m_bOrgBuilding || unit != store->m_bOrgUnit;
    if (organizationChanged && !OrganizationMayChange(store->m_bOrgBuilding, store->m_bOrgUnit))
        return Refuse(tr("Failed to save."), false);

    // Everything is acceptable: only now does the store change, so a refusal
    // above leaves it as it was.
    store->m_bOrganizationChanged = false;
    // Both flags are cleared on each accepted save, so they describe that save alone. After a
    // refusal they keep their earlier values.
    store->m_bSipPortChanged = false;
    if (portChanged) {
        store->m_nSipServerPort = port;
        store->m_bSipPortChanged = true;
    }
    if (organizationChanged) {
        // Must come before the store is overwritten. Going from building alone to building and
        // unit keeps (true, false) here, which GiveUpSave() puts back.
        m_bLastBuilding = store->m_bOrgBuilding;
        m_bLastUnit = store->m_bOrgUnit;
        store->m_bOrgBuilding = building;
        store->m_bOrgUnit = unit;
        store->m_bOrganizationChanged = true;
    }
    return true;
}

bool QSystemTalkgateCfg::GetPortUse(int port) {
    // Bound, not looked up in a listing: a port nobody can bind is taken,
    // whatever a listing tool prints or whether it runs at all.
    if (QCommon::GetPortUse(port) != 0) return true;
    QUdpSocket probe;
    // The cast keeps the number only up to 65535; 65536 would turn into 0. CheckIsSave() refuses
    // larger ports before it calls this. The probe gives the port free again when it goes out of
    // scope.
    return !probe.bind(QHostAddress::Any, static_cast<quint16>(port));
}

// Restores the boxes, the store and the written configuration together, so page and store agree
// afterwards. The port is not put back.
void QSystemTalkgateCfg::GiveUpSave() {
    ui->chkBuilding->setChecked(m_bLastBuilding);
    ui->chkUnit->setChecked(m_bLastUnit);
    QSystem* store = QSystem::GetInstance();
    store->m_bOrgBuilding = m_bLastBuilding;
    store->m_bOrgUnit = m_bLastUnit;
    store->WriteVIConfigInfo();
}
