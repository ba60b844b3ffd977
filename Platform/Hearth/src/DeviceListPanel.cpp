#include "DeviceListPanel.h"

#include <QDockWidget>
#include <QEvent>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QStackedWidget>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

#include "DeviceConfigPage.h"
#include "Groundwork/QNoFocusItemDelegate.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXComponent/ListAccessible.h"
#include "KWDXLogic/KWDXLogic.h"

namespace Hearth {

namespace {

constexpr int kRoleDeviceId = Qt::UserRole;
constexpr int kListWidth = 260;

// The devices of the device manager's shared table, by id, each row read
// when the view asks for it: a big site's thousands of devices are not made
// into items of their own.
class DeviceListModel : public QAbstractTableModel {
public:
    explicit DeviceListModel(std::shared_ptr<const KWDXLogic::UnitTable> table, QObject* parent)
        : QAbstractTableModel(parent), m_table(std::move(table)) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_table->devices.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return QVariant();
        const KWDXLogic::DeviceUnits& device = m_table->devices[static_cast<size_t>(index.row())];
        if (role == kRoleDeviceId) return static_cast<qint64>(device.deviceId);
        if (role != Qt::DisplayRole) return QVariant();
        return index.column() == 0 ? QString::fromUtf8(device.name) : DeviceTypeText(device.type);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        return section == 0 ? QSingleMainDlg::tr("Name") : QSingleMainDlg::tr("Type");
    }

private:
    const std::shared_ptr<const KWDXLogic::UnitTable> m_table;
};

// The list is a snapshot of the site: its columns are measured once, as the
// list first shows in its style, and keep those widths. Left to the header's
// fit to contents, each show of the page measured a thousand names again
// through the style (20-30 ms on a site of ten thousand devices).
class MeasureOnce : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* tree = static_cast<QTreeView*>(watched);
        tree->removeEventFilter(this);
        tree->resizeColumnToContents(0);
        tree->resizeColumnToContents(1);
        deleteLater();
        return false;
    }
};

QTreeView* NewDeviceTree(QWidget* parent, KWDXLogic::IDeviceManager* devices) {
    auto* tree = new QTreeView(parent);
    tree->setObjectName(QStringLiteral("treeDevices"));
    // A reader's walk of a big site's devices leaves nothing behind: Qt's
    // own reading of a tree view kept every cell it was asked for.
    KWDXComponent::ReadAsBoundedList(tree);
    // The dock's title is no name of the list for a reader.
    tree->setAccessibleName(QSingleMainDlg::tr("Device List"));
    tree->setModel(new DeviceListModel(devices->GetUnitTable(), tree));
    // The current row rings itself while the list shows the keyboard, in
    // its text's colour (white on the chosen row's blue); the style's own
    // sign, a faint tint, is left off. The chosen row keeps the sheets'
    // white on blue: a sheet rule for the items would draw them itself, and
    // the selection's white text on a pale ground.
    tree->setItemDelegate(new Groundwork::QNoFocusItemDelegate(tree));
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->header()->setSectionResizeMode(QHeaderView::Fixed);
    tree->header()->setStretchLastSection(false);
    // The width the page's own (hidden) device tree has, or more for long
    // names: both columns are seen whole.
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    const int columns = tree->header()->length() + 2 * tree->frameWidth() + 4;
    tree->setMinimumWidth(std::max(kListWidth, columns));
    tree->installEventFilter(new MeasureOnce(tree));
    return tree;
}

// The device the list last chose, and F6 or Shift+F6 out of the list into
// the page beside choosing the row the keyboard leaves, where another is on
// show, as Enter there would: the page shows the row the keyboard was on,
// as the page's own device tree does when the keyboard leaves it. The key
// goes on to the page's region keys, which move the keyboard once the page
// shows the device.
class ChooseOnLeaving : public QObject {
public:
    ChooseOnLeaving(QAbstractItemView* list, std::function<void(const QModelIndex&)> choose)
        : QObject(list), m_list(list), m_choose(std::move(choose)) {
        list->installEventFilter(this);
    }

    void Choose(const QModelIndex& index) {
        if (!index.isValid()) return;
        m_chosen = index;
        m_choose(index);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // The key's shortcut check comes first, ahead of any shortcut.
        if (event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_F6 || (key->modifiers() & ~Qt::ShiftModifier) != 0) return false;
        const QModelIndex current = m_list->currentIndex();
        if (m_chosen != current) Choose(current);
        return false;
    }

private:
    QAbstractItemView* m_list;
    std::function<void(const QModelIndex&)> m_choose;
    QPersistentModelIndex m_chosen;
};

// The list goes with the device-configuration page: on show while that
// page's tab is the window's current page.
void FollowThePage(QSingleMainDlg* window, QDockWidget* panel, QWidget* page) {
    QContainManager* tabs = window->GetContainManager();
    auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("MainStack"));
    auto update = [panel, page, tabs, stack] {
        const bool tabsOnShow = stack == nullptr || stack->currentWidget() == tabs;
        panel->setVisible(tabsOnShow && tabs->currentWidget() == page);
    };
    QObject::connect(tabs, &QTabWidget::currentChanged, panel, update);
    if (stack != nullptr) QObject::connect(stack, &QStackedWidget::currentChanged, panel, update);
    update();
}

}  // namespace

QString DeviceTypeText(int type) {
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

void AddDeviceListPanel(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices) {
    QWidget* page =
        window != nullptr ? window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG) : nullptr;
    if (page == nullptr || devices == nullptr) return;
    auto* panel = new QDockWidget(QSingleMainDlg::tr("Device List"), window);
    panel->setObjectName(QStringLiteral("DeviceListPanel"));
    panel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    QTreeView* tree = NewDeviceTree(panel, devices);
    // A reader names a view by its own name, not by the dock's title.
    tree->setAccessibleName(panel->windowTitle());
    panel->setWidget(tree);
    window->addDockWidget(Qt::LeftDockWidgetArea, panel);
    auto* chooser = new ChooseOnLeaving(tree, [window](const QModelIndex& index) {
        ShowDeviceInDeviceConfig(window, index.data(kRoleDeviceId).toLongLong());
    });
    const auto choose = [chooser](const QModelIndex& index) { chooser->Choose(index); };
    QObject::connect(tree, &QAbstractItemView::clicked, chooser, choose);
    QObject::connect(tree, &QAbstractItemView::activated, chooser, choose);
    FollowThePage(window, panel, page);
}

}  // namespace Hearth
