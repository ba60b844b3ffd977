#include "DeviceChooser.h"

#include <QHeaderView>
#include <QLocale>
#include <QPushButton>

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
    int typeWidth = kTypeWidth;
    for (int row : m_model->RowOfEachType())
        typeWidth = std::max(
            typeWidth, view->sizeHintForIndex(m_model->index(row, DeviceChooserModel::ColumnType)).width());
    view->setColumnWidth(DeviceChooserModel::ColumnType, typeWidth);

    connect(ui->editSearch, &QLineEdit::textChanged, this, &DeviceChooser::OnSearchEdited);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DeviceChooser::UpdateDeviceActions);
    connect(view, &QAbstractItemView::activated, this, &DeviceChooser::ShowCurrentDevice);
    connect(ui->btnShowDevice, &QPushButton::clicked, this, &DeviceChooser::ShowCurrentDevice);
    connect(ui->btnTakeOffline, &QPushButton::clicked, this, [this] { SetCurrentOnline(false); });
    connect(ui->btnBringOnline, &QPushButton::clicked, this, [this] { SetCurrentOnline(true); });
    connect(ui->btnOutage, &QPushButton::toggled, this, &DeviceChooser::OnOutageToggled);
    connect(m_model, &DeviceChooserModel::PresenceChanged, this, &DeviceChooser::UpdateDeviceActions);
    UpdateShownText();
    UpdateDeviceActions();
    UpdateOutage();
}

DeviceChooser::~DeviceChooser() { delete ui; }

void DeviceChooser::OnSearchEdited(const QString& text) {
    const int64_t current = CurrentDevice();
    m_model->SetSearch(text);
    const int row = m_model->RowOf(current);
    if (row >= 0) ui->viewDevices->setCurrentIndex(m_model->index(row, 0));
    UpdateShownText();
    UpdateDeviceActions();
    UpdateOutage();
}

void DeviceChooser::OnOutageToggled(bool on) {
    if (on) {
        m_outage = Quelt::Sim::SetDevicesOnline(m_model->ShownIds(), false);
    } else {
        Quelt::Sim::SetDevicesOnline(m_outage, true);
        m_outage.clear();
    }
    UpdateDeviceActions();
    UpdateOutage();
}

int64_t DeviceChooser::CurrentDevice() const {
    const QModelIndex current = ui->viewDevices->currentIndex();
    return current.isValid() ? m_model->IdAt(current.row()) : 0;
}

void DeviceChooser::ShowCurrentDevice() {
    const int64_t device = CurrentDevice();
    if (device != 0) ShowDeviceInDeviceConfig(m_window, device);
}

void DeviceChooser::SetCurrentOnline(bool online) {
    const int64_t device = CurrentDevice();
    if (device == 0) return;
    Quelt::Sim::SetDeviceOnline(device, online);
    UpdateDeviceActions();
}

void DeviceChooser::UpdateDeviceActions() {
    // Only the change that applies is offered, as the device stands now: a
    // device that went away or came back by itself (a reboot, say) shows its
    // present state.
    const int64_t device = CurrentDevice();
    const bool online = device != 0 && DeviceChooserModel::IsOnline(device);
    ui->btnShowDevice->setEnabled(device != 0);
    ui->btnTakeOffline->setEnabled(device != 0 && online);
    ui->btnBringOnline->setEnabled(device != 0 && !online);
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
