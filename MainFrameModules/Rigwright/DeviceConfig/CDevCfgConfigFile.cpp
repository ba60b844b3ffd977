#include "DeviceConfig/CDevCfgConfigFile.h"

#include "KBGui/KBFocusRing.h"
#include "ui_CDevCfgConfigFile.h"

namespace Rigwright {

CDevCfgConfigFile::CDevCfgConfigFile(QWidget* parent)
    : KBGUI::KBDialog(parent), ui(new Ui::CDevCfgConfigFile), m_nChoice(ChoiceNone) {
    ui->setupUi(GetCentralWidget());
    SetTitle(tr("Config File Operate"));
    setFixedSize(300, 200);
    connect(ui->btnImport, &QPushButton::clicked, this, &CDevCfgConfigFile::OnChoiceBtnClicked);
    connect(ui->btnExport, &QPushButton::clicked, this, &CDevCfgConfigFile::OnChoiceBtnClicked);
}

CDevCfgConfigFile::~CDevCfgConfigFile() = default;

// Before QDialog looks for where the keyboard goes, which would be the
// place the last opening left it.
void CDevCfgConfigFile::showEvent(QShowEvent* event) {
    KBGUI::KBDialog::showEvent(event);
    KBGUI::FocusFirstControl(this, GetCentralWidget());
}

void CDevCfgConfigFile::OnChoiceBtnClicked() {
    if (sender() == ui->btnImport) {
        m_nChoice = ChoiceImport;
    } else if (sender() == ui->btnExport) {
        m_nChoice = ChoiceExport;
    }
    accept();
}

}  // namespace Rigwright
