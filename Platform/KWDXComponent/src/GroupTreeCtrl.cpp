#include "KWDXComponent/GroupTreeCtrl.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <set>

#include "KWDXModel/GroupTreeModel.h"

namespace KWDXComponent {

// Two filters in one: the set-up's (node kinds, device and unit types,
// hidden ids), which says what the tree may list at all, and the search,
// which narrows the listed nodes to the devices and channels whose names
// hold the text. Recursive filtering keeps the path to every match, so a
// group or a device is shown only for what matches below it.
class GroupTreeFilter : public QSortFilterProxyModel {
public:
    explicit GroupTreeFilter(QObject* parent) : QSortFilterProxyModel(parent) {
        setRecursiveFilteringEnabled(true);
    }

    bool hideEmap = false;
    bool hideChannel = false;
    bool hideUnknown = false;
    std::set<int> blackList;
    std::set<int> whiteList;
    std::set<int> hiddenUnitTypes;
    std::set<int> channelBlack;
    std::set<qint64> hiddenChannels;
    std::set<qint64> hiddenDevices;
    // Per device type, the only unit types its channels may have.
    std::map<int, std::set<int>> deviceChannelTypes;
    QString search;

    void Refresh() { invalidateFilter(); }

    // Whether the set-up lets the node and all its parents be listed,
    // whatever the search.
    bool IsListed(const QModelIndex& index) const {
        for (QModelIndex node = index; node.isValid(); node = node.parent())
            if (!ListedAlone(node)) return false;
        return index.isValid();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        return IsListed(index) && (search.isEmpty() || MatchesItself(index));
    }

private:
    bool ListedAlone(const QModelIndex& index) const {
        switch (index.data(KWDXModel::ROLE_NODE_TYPE).toInt()) {
            case KWDXModel::NODE_EMAP:
                return !hideEmap;
            case KWDXModel::NODE_CHANNEL:
                return !hideChannel && AcceptsChannel(index);
            case KWDXModel::NODE_DEVICE:
                return AcceptsDevice(index);
            default:
                return true;
        }
    }

    bool NameHolds(const QModelIndex& index) const {
        return index.data().toString().contains(search, Qt::CaseInsensitive);
    }

    // A device found by its own name comes with its channels; other nodes
    // (groups, e-maps) are found only through what lies below them.
    bool MatchesItself(const QModelIndex& index) const {
        switch (index.data(KWDXModel::ROLE_NODE_TYPE).toInt()) {
            case KWDXModel::NODE_DEVICE:
                return NameHolds(index);
            case KWDXModel::NODE_CHANNEL:
                return NameHolds(index) ||
                       (index.parent().data(KWDXModel::ROLE_NODE_TYPE).toInt() == KWDXModel::NODE_DEVICE &&
                        NameHolds(index.parent()));
            default:
                return false;
        }
    }

    bool AcceptsChannel(const QModelIndex& index) const {
        const int unitType = index.data(KWDXModel::ROLE_UNIT_TYPE).toInt();
        if (hiddenUnitTypes.count(unitType) || channelBlack.count(unitType)) return false;
        if (hiddenChannels.count(index.data(KWDXModel::ROLE_NODE_ID).toLongLong())) return false;
        const auto only = deviceChannelTypes.find(index.parent().data(KWDXModel::ROLE_DEVICE_TYPE).toInt());
        return only == deviceChannelTypes.end() || only->second.count(unitType) != 0;
    }

    bool AcceptsDevice(const QModelIndex& index) const {
        const int type = index.data(KWDXModel::ROLE_DEVICE_TYPE).toInt();
        if (blackList.count(type) || (hideUnknown && type == 0)) return false;
        if (hiddenDevices.count(index.data(KWDXModel::ROLE_NODE_ID).toLongLong())) return false;
        return whiteList.empty() || whiteList.count(type) != 0;
    }
};

namespace {

// Remembers the button of the last press, for the click signal, and makes
// the pressed item current: a press on an item's check box is taken by the
// item delegate, which leaves the current item where it was, and the tick
// reported before the click would be carried to the item selected before.
class TreeView : public QTreeView {
public:
    TreeView(QWidget* parent, int* pressedButton) : QTreeView(parent), m_pPressed(pressedButton) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        *m_pPressed = static_cast<int>(event->button());
        const QModelIndex pressed = indexAt(event->pos());
        if (pressed.isValid()) selectionModel()->setCurrentIndex(pressed, QItemSelectionModel::NoUpdate);
        QTreeView::mousePressEvent(event);
    }

private:
    int* m_pPressed;
};

}  // namespace

GroupTreeCtrl::GroupTreeCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName(QStringLiteral("editSearch"));
    m_pSearch->setClearButtonEnabled(true);
    m_pSearch->setPlaceholderText(tr("Search"));
    layout->addWidget(m_pSearch);
    m_pView = new TreeView(this, &m_nPressedButton);
    m_pView->setObjectName(QStringLiteral("treeView"));
    m_pView->setHeaderHidden(true);
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_pView, 1);
    m_pFilter = new GroupTreeFilter(this);
    m_pView->setModel(m_pFilter);
    // A press makes an item current before its click (or tick) is reported:
    // the selected item is the one the user is acting on.
    connect(m_pView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) m_selected = ToSource(current);
            });

    connect(m_pSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_pFilter->search = text.trimmed();
        m_pFilter->Refresh();
        m_pView->expandAll();
        emit SignalSearchChanged(text);
    });
    connect(m_pView, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        m_selected = ToSource(index);
        emit SignalClicked(ToSource(index), m_nPressedButton);
    });
    connect(m_pView, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { emit SignalDblClicked(ToSource(index)); });
}

GroupTreeCtrl::~GroupTreeCtrl() = default;

void GroupTreeCtrl::SetModel(KWDXModel::GroupTreeModel* model) {
    if (m_pModel) disconnect(m_pModel, nullptr, this, nullptr);
    m_pModel = model;
    m_pFilter->setSourceModel(model);
    m_pView->expandAll();
    if (!model) return;
    connect(model, &QStandardItemModel::itemChanged, this, &GroupTreeCtrl::OnItemChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!m_bCheckBox) return;
                for (int row = first; row <= last; ++row)
                    MakeCheckable(m_pModel->itemFromIndex(m_pModel->index(row, 0, parent)));
            });
}

void GroupTreeCtrl::HideNodeEmap(bool hide) {
    m_pFilter->hideEmap = hide;
    m_pFilter->Refresh();
}

void GroupTreeCtrl::HideNodeChannel(bool hide) {
    m_pFilter->hideChannel = hide;
    m_pFilter->Refresh();
}

void GroupTreeCtrl::HideNodeChannel(const std::set<int64_t>& channelIds) {
    m_pFilter->hiddenChannels.insert(channelIds.begin(), channelIds.end());
    m_pFilter->Refresh();
}

void GroupTreeCtrl::HideNodeDevice(const std::set<int64_t>& deviceIds) {
    m_pFilter->hiddenDevices.insert(deviceIds.begin(), deviceIds.end());
    m_pFilter->Refresh();
}

void GroupTreeCtrl::ClearChannel() { HideNodeChannel(true); }

void GroupTreeCtrl::AddDeviceBlackList(int deviceType) {
    m_pFilter->blackList.insert(deviceType);
    m_pFilter->Refresh();
}

void GroupTreeCtrl::AddDeviceWhiteList(int deviceType) {
    m_pFilter->whiteList.insert(deviceType);
    m_pFilter->Refresh();
}

void GroupTreeCtrl::DelChannelWhiteList(int unitType) {
    m_pFilter->hiddenUnitTypes.insert(unitType);
    m_pFilter->Refresh();
}

void GroupTreeCtrl::AddChannelWhiteList(int unitType) {
    m_pFilter->hiddenUnitTypes.erase(unitType);
    m_pFilter->Refresh();
}

void GroupTreeCtrl::AddChannelBlackList(int unitType) {
    m_pFilter->channelBlack.insert(unitType);
    m_pFilter->Refresh();
}

void GroupTreeCtrl::SetFilterOneDevChannelButSomeTypes(bool enable, int deviceType,
                                                       const std::set<int>& unitTypes) {
    if (enable)
        m_pFilter->deviceChannelTypes[deviceType] = unitTypes;
    else
        m_pFilter->deviceChannelTypes.erase(deviceType);
    m_pFilter->Refresh();
}

void GroupTreeCtrl::SetFilterUnknownDevice(bool filter) {
    m_pFilter->hideUnknown = filter;
    m_pFilter->Refresh();
}

void GroupTreeCtrl::SetDragDropMode(int mode) {
    m_pView->setDragDropMode(static_cast<QAbstractItemView::DragDropMode>(mode));
}

void GroupTreeCtrl::ClearTextContent() { m_pSearch->clear(); }

void GroupTreeCtrl::EnableCheckBox(bool enable) {
    m_bCheckBox = enable;
    if (!m_pModel || !enable) return;
    m_bSilent = true;
    for (int row = 0; row < m_pModel->rowCount(); ++row) MakeCheckable(m_pModel->item(row));
    m_bSilent = false;
}

void GroupTreeCtrl::SetOfflineChannelCheck(bool check) { m_bOfflineChannelCheck = check; }

// The node and its children become checkable (unticked when new).
void GroupTreeCtrl::MakeCheckable(QStandardItem* item) {
    if (!item) return;
    const bool silent = m_bSilent;
    m_bSilent = true;
    bool checkable = true;
    if (!m_bOfflineChannelCheck && item->data(KWDXModel::ROLE_NODE_TYPE).toInt() == KWDXModel::NODE_CHANNEL &&
        item->parent())
        checkable = item->parent()->data(KWDXModel::ROLE_ONLINE).toBool();
    item->setCheckable(checkable);
    if (!item->data(Qt::CheckStateRole).isValid()) item->setCheckState(Qt::Unchecked);
    for (int row = 0; row < item->rowCount(); ++row) MakeCheckable(item->child(row));
    m_bSilent = silent;
}

void GroupTreeCtrl::OnItemChanged(QStandardItem* item) {
    if (m_bSilent || !m_bCheckBox || !item || !item->isCheckable()) return;
    const bool checked = item->checkState() == Qt::Checked;
    emit SignalChecked(item->index(), checked);
}

bool GroupTreeCtrl::IsShown(QStandardItem* item) const {
    return item && m_pFilter->mapFromSource(item->index()).isValid();
}

void GroupTreeCtrl::SetState(QStandardItem* item, Qt::CheckState state) {
    if (!item || item->checkState() == state) return;
    const bool silent = m_bSilent;
    m_bSilent = true;
    item->setCheckState(state);
    m_bSilent = silent;
}

QList<QStandardItem*> GroupTreeCtrl::ShownBelow(const QModelIndex& shown) const {
    QList<QStandardItem*> items;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_pFilter->rowCount(parent); ++row) {
            const QModelIndex child = m_pFilter->index(row, 0, parent);
            if (QStandardItem* item = m_pModel->itemFromIndex(m_pFilter->mapToSource(child))) items << item;
            walk(child);
        }
    };
    if (m_pModel) walk(shown);
    return items;
}

QList<QStandardItem*> GroupTreeCtrl::GetAllVisibleItem() const { return ShownBelow(QModelIndex()); }

QList<QStandardItem*> GroupTreeCtrl::GetVisibleItem(QStandardItem* item) const {
    if (!IsShown(item)) return {};
    return ShownBelow(m_pFilter->mapFromSource(item->index()));
}

// Every checkable node of the model, shown or not: a tick the filter hides
// is still the user's choice.
QList<QStandardItem*> GroupTreeCtrl::AllByState(bool checked) const {
    QList<QStandardItem*> items;
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* node) {
        for (int row = 0; row < node->rowCount(); ++row) {
            QStandardItem* child = node->child(row);
            if (!child) continue;
            if (child->isCheckable() && (child->checkState() == Qt::Checked) == checked) items << child;
            walk(child);
        }
    };
    if (m_pModel) walk(m_pModel->invisibleRootItem());
    return items;
}

QList<QStandardItem*> GroupTreeCtrl::GetAllCheckedItem() const { return AllByState(true); }

QList<QStandardItem*> GroupTreeCtrl::GetAllUnCheckedItem() const { return AllByState(false); }

void GroupTreeCtrl::CollectByState(const QModelIndex& index, bool checked,
                                   std::vector<QStandardItem*>& items) const {
    QStandardItem* item = GetItem(index);
    if (!item || !IsShown(item)) return;
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* node) {
        if (node->isCheckable() && (node->checkState() == Qt::Checked) == checked) items.push_back(node);
        for (int row = 0; row < node->rowCount(); ++row)
            if (IsShown(node->child(row))) walk(node->child(row));
    };
    walk(item);
}

void GroupTreeCtrl::GetCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const {
    CollectByState(index, true, items);
}

void GroupTreeCtrl::GetUnCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const {
    CollectByState(index, false, items);
}

void GroupTreeCtrl::CheckItem(QStandardItem* item, bool check) {
    SetState(item, check ? Qt::Checked : Qt::Unchecked);
}

// The tick reaches the shown nodes only: what the search hides keeps its
// mark, and a node whose listed children then differ shows it half ticked.
// Without a search the shown and the listed nodes are the same.
void GroupTreeCtrl::UpdateSelectedState(QStandardItem* item, bool check) {
    if (!item) return;
    std::function<void(QStandardItem*)> down = [&](QStandardItem* node) {
        if (node->isCheckable()) SetState(node, check ? Qt::Checked : Qt::Unchecked);
        for (int row = 0; row < node->rowCount(); ++row)
            if (IsShown(node->child(row))) down(node->child(row));
        SummariseChildren(node);
    };
    down(item);
    SetParentCheckState(-1, item);
}

void GroupTreeCtrl::SetParentCheckState(int levels, QStandardItem* item) {
    for (QStandardItem* parent = item ? item->parent() : nullptr; parent && levels != 0;
         parent = parent->parent(), --levels)
        SummariseChildren(parent);
}

// A node's mark sums up its listed children's, shown or hidden by the search,
// so that clearing the search shows every mark as it was; a node without
// listed checkable children keeps its own.
void GroupTreeCtrl::SummariseChildren(QStandardItem* node) {
    int ticked = 0, partly = 0, listed = 0;
    for (int row = 0; row < node->rowCount(); ++row) {
        QStandardItem* child = node->child(row);
        if (!child || !child->isCheckable() || !m_pFilter->IsListed(child->index())) continue;
        ++listed;
        if (child->checkState() == Qt::Checked) ++ticked;
        if (child->checkState() == Qt::PartiallyChecked) ++partly;
    }
    if (!node->isCheckable() || listed == 0) return;
    Qt::CheckState state = Qt::PartiallyChecked;
    if (ticked == listed) state = Qt::Checked;
    if (ticked == 0 && partly == 0) state = Qt::Unchecked;
    SetState(node, state);
}

QModelIndex GroupTreeCtrl::ToSource(const QModelIndex& index) const {
    return index.model() == m_pFilter ? m_pFilter->mapToSource(index) : index;
}

void GroupTreeCtrl::SelectItem(QStandardItem* item) {
    if (!item || !m_pModel || item->model() != m_pModel) return;
    m_selected = item->index();
    const QModelIndex shown = m_pFilter->mapFromSource(item->index());
    if (!shown.isValid()) return;
    m_pView->setCurrentIndex(shown);
    m_pView->scrollTo(shown);
}

QStandardItem* GroupTreeCtrl::GetSelectedItem() const {
    if (!m_pModel || !m_selected.isValid()) return nullptr;
    return m_pModel->itemFromIndex(m_selected);
}

QStandardItem* GroupTreeCtrl::GetItem(const QModelIndex& index) const {
    if (!m_pModel) return nullptr;
    const QModelIndex source = ToSource(index);
    return source.isValid() && source.model() == m_pModel ? m_pModel->itemFromIndex(source) : nullptr;
}

}  // namespace KWDXComponent
