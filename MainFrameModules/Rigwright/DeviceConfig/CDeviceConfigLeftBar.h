// The device tree panel of the device-configuration page. The page keeps it
// hidden; the main window selects devices through it (SetCurrentItem).
#pragma once

#include <QModelIndex>
#include <QWidget>

#include <cstdint>

class QStandardItem;

namespace Rigwright {

namespace Ui {
class CDeviceConfigLeftBar;
}

class CDeviceConfigLeftBar : public QWidget {
    Q_OBJECT

public:
    explicit CDeviceConfigLeftBar(QWidget* parent = nullptr);
    ~CDeviceConfigLeftBar() override;

    // Selects the node of that kind and id and reports it as a click of
    // button 1; nothing when the tree has no such node.
    void SetCurrentItem(int nKind, int64_t nId);
    QStandardItem* GetSelectedItem() const;

signals:
    void SignalGroupTreeClick(QStandardItem* pItem, int iMouseButton);

public slots:
    void OnGroupTreeClick(const QModelIndex& iIndex, int iMouseButton);

private:
    void Init();

    Ui::CDeviceConfigLeftBar* ui;
};

}  // namespace Rigwright
