#include "DeviceConfig/CDevCfgConfigFile.h"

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

void CDevCfgConfigFile::OnChoiceBtnClicked() {
    if (sender() == ui->btnImport) {
        m_nChoice = ChoiceImport;
    } else if (sender() == ui->btnExport) {
        m_nChoice = ChoiceExport;
    }
    accept();
}

}  // namespace Rigwright
