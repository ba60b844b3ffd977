/*
 * Builds the row's form and hands out its delete button through m_pBtnListDelete.
 */
#include "DeviceConfig/TableListOperateBtn.h"

#include "ui_TableListOperateBtn.h"

namespace Rigwright {

TableListOperateBtn::TableListOperateBtn(QWidget* parent)
    : QWidget(parent), m_pBtnListDelete(nullptr), ui(new Ui::TableListOperateBtn) {
    ui->setupUi(this);
    m_pBtnListDelete = ui->m_pBtnListDelete;
    m_pBtnListDelete->setToolTip(QObject::tr("Delete"));
}

TableListOperateBtn::~TableListOperateBtn() {
    // Deleting a child takes it off its parent, so the QWidget destructor does not delete it
    // again.
    delete m_pBtnListDelete;
    delete ui;
}

}  // namespace Rigwright
