#include "DeviceListPanel.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

#include "DeviceConfigPage.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXLogic/KWDXLogic.h"

namespace Hearth {

namespace {

constexpr int kRoleDeviceId = Qt::UserRole;
constexpr int kListWidth = 260;

QString TypeText(int type) {
    switch (type) {
        case 1:
            return QSingleMainDlg::tr("Camera");
        case 2:
            return QSingleMainDlg::tr("Recorder");
        case 10:
            return QSingleMainDlg::tr("Door Station");
        case 13:
            return QSingleMainDlg::tr("Access Controller");
        case 16:
            return QSingleMainDlg::tr("Alarm Host");
        case 17:
            return QSingleMainDlg::tr("Door Controller");
        case 23:
            return QSingleMainDlg::tr("Controller");
        default:
            return QSingleMainDlg::tr("Other (type %1)").arg(type);
    }
}

QTreeWidget* NewDeviceTree(QWidget* parent, KWDXLogic::IDeviceManager* devices) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("treeDevices"));
    tree->setColumnCount(2);
    tree->setHeaderLabels({QSingleMainDlg::tr("Name"), QSingleMainDlg::tr("Type")});
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    std::vector<int64_t> ids;
    devices->GetAllDeviceId(ids);
    std::sort(ids.begin(), ids.end());
    for (int64_t id : ids) {
        KWDXLogic::IDevice* device = devices->GetDevice(id);
        if (device == nullptr) continue;
        auto* item =
            new QTreeWidgetItem(tree, {QString::fromUtf8(device->GetName()), TypeText(device->GetType())});
        item->setData(0, kRoleDeviceId, static_cast<qint64>(id));
        device->Release();
    }
    // The width the page's own (hidden) device tree has, or more for long
    // names: both columns are seen whole.
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    const int columns = tree->header()->length() + 2 * tree->frameWidth() + 4;
    tree->setMinimumWidth(std::max(kListWidth, columns));
    return tree;
}

// The list goes with the device-configuration page: on show while that
// page's tab is the window's current page.
void FollowThePage(QSingleMainDlg* window, QDockWidget* panel, QWidget* page) {
    QContainManager* tabs = window->GetContainManager();
    auto* stack = qobject_cast<QStackedWidget*>(window->centralWidget());
    auto update = [panel, page, tabs, stack] {
        const bool tabsOnShow = stack == nullptr || stack->currentWidget() == tabs;
        panel->setVisible(tabsOnShow && tabs->currentWidget() == page);
    };
    QObject::connect(tabs, &QTabWidget::currentChanged, panel, update);
    if (stack != nullptr) QObject::connect(stack, &QStackedWidget::currentChanged, panel, update);
    update();
}

}  // namespace

void AddDeviceListPanel(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices) {
    QWidget* page =
        window != nullptr ? window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG) : nullptr;
    if (page == nullptr || devices == nullptr) return;
    auto* panel = new QDockWidget(QSingleMainDlg::tr("Device List"), window);
    panel->setObjectName(QStringLiteral("DeviceListPanel"));
    panel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    QTreeWidget* tree = NewDeviceTree(panel, devices);
    panel->setWidget(tree);
    window->addDockWidget(Qt::LeftDockWidgetArea, panel);
    auto choose = [window](QTreeWidgetItem* item) {
        if (item != nullptr) ShowDeviceInDeviceConfig(window, item->data(0, kRoleDeviceId).toLongLong());
    };
    QObject::connect(tree, &QTreeWidget::itemClicked, panel, choose);
    QObject::connect(tree, &QTreeWidget::itemActivated, panel, choose);
    FollowThePage(window, panel, page);
}

}  // namespace Hearth
