/*
 * Builds the title strip from its generated form, which it owns, and passes given text straight to
 * the label.
 */
#include "DeviceConfig/CDeviceTitle.h"

#include "ui_CDeviceTitle.h"

namespace Rigwright {

CDeviceTitle::CDeviceTitle(QWidget* parent) : QWidget(parent), ui(new Ui::CDeviceTitle) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("CDeviceTitle"));
}

CDeviceTitle::~CDeviceTitle() { delete ui; }

void CDeviceTitle::SetTitle(QString strTitle) { ui->labelTitle->setText(strTitle); }

}  // namespace Rigwright
