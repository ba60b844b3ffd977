/*
 * Shows a titled panel without settings and passes replies on as signals. It adds a device id and
 * a form to the base page, which does the opening and closing.
 */
#include "DeviceConfig/CDevCfgPlaceholderPage.h"

#include "Keystone/QueltMessages.h"
#include "ui_CDevCfgPlaceholderPage.h"

namespace Rigwright {

namespace {
constexpr int kPanelWidth = 420;
}  // namespace

CDevCfgPlaceholderPage::CDevCfgPlaceholderPage(QWidget* parent, const QString& title)
    : CDevCfgPage(parent, kPanelWidth), ui(new Ui::CDevCfgPlaceholderPage), m_nDeviceId(0) {
    // The form goes on the panel's central widget, since the page itself is hidden.
    ui->setupUi(GetFormArea());
    ui->labTitle->setText(title);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CDevCfgPlaceholderPage::OnBtnCancelClicked);
}

CDevCfgPlaceholderPage::~CDevCfgPlaceholderPage() { delete ui; }

void CDevCfgPlaceholderPage::RefreshData(int64_t iDevID) {
    // Stored first, because RunPanel blocks until the panel closes.
    m_nDeviceId = iDevID;
    RunPanel();
}

void CDevCfgPlaceholderPage::DealCBMessage(Quelt::DevGetConfigExMsg* msg) {
    emit sgnGetInfo(msg->result, msg->config);
}

void CDevCfgPlaceholderPage::DealCBMessage(Quelt::DevSetConfigExMsg* msg) {
    emit sgnSetInfo(msg->result, msg->config);
}

}  // namespace Rigwright
