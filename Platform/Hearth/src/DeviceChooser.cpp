#include "DeviceChooser.h"

#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

#include "DeviceChooserModel.h"
#include "DeviceConfigPage.h"
#include "Hearth/QSingleMainDlg.h"
#include "Keystone/Sim.h"
#include "ui_DeviceChooser.h"

namespace Hearth {

namespace {

// Widths set, not fitted to the contents: that would measure every name of
// a big site through the style. The type column takes its widest text.
constexpr int kNameWidth = 300;
constexpr int kTypeWidth = 140;

QString CountOfDevices(qlonglong count) {
    const QString number = QLocale().toString(count);
    return count == 1 ? DeviceChooser::tr("%1 device").arg(number)
                      : DeviceChooser::tr("%1 devices").arg(number);
}

}  // namespace

DeviceChooser::DeviceChooser(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices)
    : QDialog(window), ui(new Ui::DeviceChooser), m_window(window) {
    ui->setupUi(this);
    m_model = new DeviceChooserModel(devices, this);
    QTreeView* view = ui->viewDevices;
    view->setModel(m_model);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    view->header()->setStretchLastSection(true);
    view->setColumnWidth(DeviceChooserModel::ColumnName, kNameWidth);

    connect(ui->editSearch, &QLineEdit::textChanged, this, &DeviceChooser::OnSearchEdited);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DeviceChooser::UpdateDeviceActions);
    connect(view, &QAbstractItemView::activated, this, &DeviceChooser::ShowCurrentDevice);
    connect(ui->btnShowDevice, &QPushButton::clicked, this, &DeviceChooser::ShowCurrentDevice);
    connect(ui->btnTakeOffline, &QPushButton::clicked, this, [this] { SetCurrentOnline(false); });
    connect(ui->btnBringOnline, &QPushButton::clicked, this, [this] { SetCurrentOnline(true); });
    connect(ui->btnOutage, &QPushButton::toggled, this, &DeviceChooser::OnOutageToggled);
    connect(m_model, &DeviceChooserModel::PresenceChanged, this, &DeviceChooser::UpdateDeviceActions);
    connect(m_model, &DeviceChooserModel::DevicesRemoved, this, &DeviceChooser::UpdateDeviceActions);
    connect(m_model, &DeviceChooserModel::SiteChanged, this, &DeviceChooser::OnSiteChanged);
    connect(m_model, &DeviceChooserModel::ShownChanged, this, [this] {
        UpdateShownText();
        UpdateDeviceActions();
        UpdateOutage();
    });
    OnSiteChanged();
    UpdateShownText();
    UpdateDeviceActions();
    UpdateOutage();
}

DeviceChooser::~DeviceChooser() { delete ui; }

void DeviceChooser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_followOnShow) m_model->Follow();
    m_followOnShow = false;
}

void DeviceChooser::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    m_followOnShow = true;
}

// The devices an outage took were the old site's: none is brought back. The
// type column fits the new site's types.
void DeviceChooser::OnSiteChanged() {
    m_outage.clear();
    SetOutageSwitch(false);
    QTreeView* view = ui->viewDevices;
    int typeWidth = kTypeWidth;
    for (int row : m_model->RowOfEachType())
        typeWidth = std::max(
            typeWidth, view->sizeHintForIndex(m_model->index(row, DeviceChooserModel::ColumnType)).width());
    view->setColumnWidth(DeviceChooserModel::ColumnType, typeWidth);
}

void DeviceChooser::OnSearchEdited(const QString& text) {
    const int64_t current = CurrentDevice();
    m_model->SetSearch(text);
    const int row = m_model->RowOf(current);
    if (row >= 0) ui->viewDevices->setCurrentIndex(m_model->index(row, 0));
    UpdateDeviceActions();
}

// Either way the site is taken as the device manager has it now: the outage
// never touches a device it no longer lists.
void DeviceChooser::OnOutageToggled(bool on) {
    m_model->Follow();
    if (on)
        StartOutage();
    else
        EndOutage();
    UpdateDeviceActions();
    UpdateOutage();
}

void DeviceChooser::StartOutage() {
    // A site that came in the old one's place turned the switch back: the
    // click was for the old site's devices.
    if (!ui->btnOutage->isChecked()) return;
    const std::vector<int64_t> shown = m_model->ShownIds();
    if (shown.empty())
        SetOutageSwitch(false);
    else
        m_outage = Quelt::Sim::SetDevicesOnline(shown, false);
}

void DeviceChooser::EndOutage() {
    std::vector<int64_t> held;
    held.reserve(m_outage.size());
    for (int64_t id : m_outage)
        if (m_model->Holds(id)) held.push_back(id);
    Quelt::Sim::SetDevicesOnline(held, true);
    m_outage.clear();
}

void DeviceChooser::SetOutageSwitch(bool on) {
    const QSignalBlocker quiet(ui->btnOutage);
    ui->btnOutage->setChecked(on);
}

int64_t DeviceChooser::CurrentDevice() const {
    const QModelIndex current = ui->viewDevices->currentIndex();
    return current.isValid() ? m_model->IdAt(current.row()) : 0;
}

void DeviceChooser::ShowCurrentDevice() {
    const int64_t device = CurrentDevice();
    if (device != 0 && m_model->IsListed(device)) ShowDeviceInDeviceConfig(m_window, device);
}

void DeviceChooser::SetCurrentOnline(bool online) {
    const int64_t device = CurrentDevice();
    if (device != 0 && m_model->IsListed(device)) Quelt::Sim::SetDeviceOnline(device, online);
    UpdateDeviceActions();
}

void DeviceChooser::UpdateDeviceActions() {
    // Only the change that applies is offered, as the device stands now: a
    // device that went away or came back by itself (a reboot, say) shows its
    // present state, and one the device manager no longer lists none.
    const int64_t device = CurrentDevice();
    const bool listed = device != 0 && m_model->IsListed(device);
    const bool online = listed && m_model->IsOnline(device);
    ui->btnShowDevice->setEnabled(listed);
    ui->btnTakeOffline->setEnabled(listed && online);
    ui->btnBringOnline->setEnabled(listed && !online);
}

void DeviceChooser::UpdateShownText() {
    const int all = m_model->DeviceCount();
    const int shown = m_model->rowCount();
    ui->labShown->setText(shown == all
                              ? CountOfDevices(all)
                              : tr("%1 of %2 shown").arg(QLocale().toString(shown), CountOfDevices(all)));
}

void DeviceChooser::UpdateOutage() {
    if (ui->btnOutage->isChecked()) {
        const auto off = static_cast<qlonglong>(m_outage.size());
        ui->labOutage->setText((off == 1 ? tr("%1 is off the network. Ending the outage brings it back.")
                                         : tr("%1 are off the network. Ending the outage brings them back."))
                                   .arg(CountOfDevices(off)));
        ui->btnOutage->setText(tr("End Outage"));
        ui->btnOutage->setEnabled(true);
        return;
    }
    const int shown = m_model->rowCount();
    ui->labOutage->setText((shown == m_model->DeviceCount()
                                ? tr("Takes the whole site off the network: %1.")
                                : tr("Takes the devices shown off the network: %1."))
                               .arg(CountOfDevices(shown)));
    ui->btnOutage->setText(tr("Start Outage"));
    ui->btnOutage->setEnabled(shown > 0);
}

}  // namespace Hearth
