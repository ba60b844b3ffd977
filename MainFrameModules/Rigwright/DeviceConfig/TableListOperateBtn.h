// The cell widget of a firewall table row: the row's own delete button,
// centred in the "Operation" column.
#pragma once

#include <QWidget>

class QPushButton;

namespace Rigwright {

namespace Ui {
class TableListOperateBtn;
}

class TableListOperateBtn : public QWidget {
    Q_OBJECT

public:
    explicit TableListOperateBtn(QWidget* parent = nullptr);
    ~TableListOperateBtn() override;

    QPushButton* m_pBtnListDelete;

private:
    Ui::TableListOperateBtn* ui;
};

}  // namespace Rigwright
