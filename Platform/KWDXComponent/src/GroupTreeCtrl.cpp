#include "KWDXComponent/GroupTreeCtrl.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

#include "GroupTreeFilter.h"
#include "KWDXModel/GroupTreeItem.h"
#include "KWDXModel/GroupTreeModel.h"

namespace KWDXComponent {

namespace {

// The tree's own items are read straight, any other through its roles.
bool IsCheckable(const QStandardItem* item) {
    const KWDXModel::GroupTreeItem* node = KWDXModel::GroupTreeItem::Of(item);
    return node ? (node->Flags() & Qt::ItemIsUserCheckable) != 0 : item->isCheckable();
}

Qt::CheckState MarkOf(const QStandardItem* item) {
    const KWDXModel::GroupTreeItem* node = KWDXModel::GroupTreeItem::Of(item);
    return node ? node->Mark() : item->checkState();
}

// Remembers the button of the last press, for the click signal, and makes
// the pressed item current: a press on an item's check box is taken by the
// item delegate, which leaves the current item where it was, and the tick
// reported before the click would be carried to the item selected before.
// While it handles a press or a key, a new current item is the user's.
class TreeView : public QTreeView {
public:
    TreeView(QWidget* parent, int* pressedButton, bool* userAct)
        : QTreeView(parent), m_pPressed(pressedButton), m_pUserAct(userAct) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const bool outer = *m_pUserAct;
        *m_pUserAct = true;
        *m_pPressed = static_cast<int>(event->button());
        const QModelIndex pressed = indexAt(event->pos());
        if (pressed.isValid()) selectionModel()->setCurrentIndex(pressed, QItemSelectionModel::NoUpdate);
        QTreeView::mousePressEvent(event);
        *m_pUserAct = outer;
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool outer = *m_pUserAct;
        *m_pUserAct = true;
        QTreeView::keyPressEvent(event);
        *m_pUserAct = outer;
    }

private:
    int* m_pPressed;
    bool* m_pUserAct;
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
    m_pView = new TreeView(this, &m_nPressedButton, &m_bUserAct);
    m_pView->setObjectName(QStringLiteral("treeView"));
    m_pView->setHeaderHidden(true);
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every node is one line: the view sizes one row, not each of many
    // thousand.
    m_pView->setUniformRowHeights(true);
    m_pView->installEventFilter(this);
    layout->addWidget(m_pView, 1);
    m_pFilter = new GroupTreeFilter(this);
    m_pView->setModel(m_pFilter);
    connect(m_pFilter, &QAbstractItemModel::modelReset, this, &GroupTreeCtrl::RestoreView);
    // A press makes an item current before its click (or tick) is reported:
    // the selected item is the one the user is acting on.
    connect(m_pView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && m_bUserAct && !m_bRestoring) m_selected = ToSource(current);
            });
    connect(m_pView, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { OnNodeOpened(index, true); });
    connect(m_pView, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { OnNodeOpened(index, false); });

    connect(m_pSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString search = text.trimmed();
        if (search.isEmpty()) m_closedInSearch.clear();
        m_bSetUpPending = false;
        m_pFilter->SetSearch(search);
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
    m_closed.clear();
    m_closedInSearch.clear();
    m_selected = QPersistentModelIndex();
    m_bSetUpPending = false;
    m_pFilter->SetSource(model);
    if (!model) return;
    connect(model, &QStandardItemModel::itemChanged, this, &GroupTreeCtrl::OnItemChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!m_bCheckBox) return;
                for (int row = first; row <= last; ++row)
                    MakeCheckable(m_pModel->itemFromIndex(m_pModel->index(row, 0, parent)));
            });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &GroupTreeCtrl::ForgetRows);
    connect(model, &QObject::destroyed, this, [this] {
        m_pModel = nullptr;
        m_closed.clear();
        m_closedInSearch.clear();
    });
}

// A caller of the view may measure or lay it out while it is hidden (a
// pop-up sizes itself before it shows): the open nodes are there for it.
QTreeView* GroupTreeCtrl::GetTreeView() const {
    ApplySetUp();
    if (m_bViewPending) const_cast<GroupTreeCtrl*>(this)->OpenNodes();
    return m_pView;
}

void GroupTreeCtrl::SetUpChanged() {
    m_bSetUpPending = true;
    if (m_bSetUpPosted) return;
    m_bSetUpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bSetUpPosted = false;
            ApplySetUp();
        },
        Qt::QueuedConnection);
}

void GroupTreeCtrl::ApplySetUp() const {
    if (!m_bSetUpPending) return;
    m_bSetUpPending = false;
    m_pFilter->Refresh();
}

// After a new shown tree: the chosen node, and the open nodes, once the
// view shows or is asked for (a hidden tree is not opened node by node at
// every change of its set-up).
void GroupTreeCtrl::RestoreView() {
    m_bRestoring = true;
    if (m_selected.isValid()) {
        const QModelIndex shown = m_pFilter->mapFromSource(m_selected);
        if (shown.isValid())
            m_pView->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    }
    m_bRestoring = false;
    m_bViewPending = true;
    if (m_pView->isVisible()) OpenNodes();
}

// The open nodes as the user left them; a search opens the path to what it
// finds, but for the nodes closed while it shows.
void GroupTreeCtrl::OpenNodes() {
    m_bViewPending = false;
    if (m_pFilter->Top() < 0) return;
    m_bRestoring = true;
    // The view lays itself out once, after: a node opened in a laid-out view
    // would move all the rows below it, node by node.
    m_pView->setRootIndex(m_pView->rootIndex());
    const auto& closed = m_pFilter->Search().isEmpty() ? m_closed : m_closedInSearch;
    std::function<void(int)> open = [&](int branch) {
        for (int i = 0; i < m_pFilter->BranchAt(branch).count; ++i) {
            const int below = m_pFilter->Below(branch, i);
            if (below < 0) continue;
            if (!closed.count(m_pFilter->BranchAt(below).item)) m_pView->expand(m_pFilter->IndexOf(below));
            open(below);
        }
    };
    open(m_pFilter->Top());
    m_bRestoring = false;
}

void GroupTreeCtrl::OnNodeOpened(const QModelIndex& index, bool open) {
    if (m_bRestoring) return;
    QStandardItem* item = GetItem(index);
    if (!item) return;
    if (open) {
        m_closed.erase(item);
        m_closedInSearch.erase(item);
        return;
    }
    m_closed.insert(item);
    if (!m_pFilter->Search().isEmpty()) m_closedInSearch.insert(item);
}

// Removed nodes leave the kept state with their items.
void GroupTreeCtrl::ForgetRows(const QModelIndex& parent, int first, int last) {
    std::function<void(QStandardItem*)> forget = [&](QStandardItem* item) {
        m_closed.erase(item);
        m_closedInSearch.erase(item);
        for (int row = 0; row < item->rowCount(); ++row)
            if (QStandardItem* child = item->child(row)) forget(child);
    };
    for (int row = first; row <= last; ++row)
        if (QStandardItem* item = m_pModel->itemFromIndex(m_pModel->index(row, 0, parent))) forget(item);
}

bool GroupTreeCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pView && event->type() == QEvent::Show && m_bViewPending) OpenNodes();
    return QWidget::eventFilter(watched, event);
}

void GroupTreeCtrl::Repaint() { m_pView->viewport()->update(); }

void GroupTreeCtrl::HideNodeEmap(bool hide) {
    m_pFilter->hideEmap = hide;
    SetUpChanged();
}

void GroupTreeCtrl::HideNodeChannel(bool hide) {
    m_pFilter->hideChannel = hide;
    SetUpChanged();
}

void GroupTreeCtrl::HideNodeChannel(const std::set<int64_t>& channelIds) {
    m_pFilter->hiddenChannels.insert(channelIds.begin(), channelIds.end());
    SetUpChanged();
}

void GroupTreeCtrl::HideNodeDevice(const std::set<int64_t>& deviceIds) {
    m_pFilter->hiddenDevices.insert(deviceIds.begin(), deviceIds.end());
    SetUpChanged();
}

void GroupTreeCtrl::ClearChannel() { HideNodeChannel(true); }

void GroupTreeCtrl::AddDeviceBlackList(int deviceType) {
    m_pFilter->blackList.insert(deviceType);
    SetUpChanged();
}

void GroupTreeCtrl::AddDeviceWhiteList(int deviceType) {
    m_pFilter->whiteList.insert(deviceType);
    SetUpChanged();
}

void GroupTreeCtrl::DelChannelWhiteList(int unitType) {
    m_pFilter->hiddenUnitTypes.insert(unitType);
    SetUpChanged();
}

void GroupTreeCtrl::AddChannelWhiteList(int unitType) {
    m_pFilter->hiddenUnitTypes.erase(unitType);
    SetUpChanged();
}

void GroupTreeCtrl::AddChannelBlackList(int unitType) {
    m_pFilter->channelBlack.insert(unitType);
    SetUpChanged();
}

void GroupTreeCtrl::SetFilterOneDevChannelButSomeTypes(bool enable, int deviceType,
                                                       const std::set<int>& unitTypes) {
    if (enable)
        m_pFilter->deviceChannelTypes[deviceType] = unitTypes;
    else
        m_pFilter->deviceChannelTypes.erase(deviceType);
    SetUpChanged();
}

void GroupTreeCtrl::SetFilterUnknownDevice(bool filter) {
    m_pFilter->hideUnknown = filter;
    SetUpChanged();
}

void GroupTreeCtrl::SetDragDropMode(int mode) {
    m_pView->setDragDropMode(static_cast<QAbstractItemView::DragDropMode>(mode));
}

void GroupTreeCtrl::ClearTextContent() { m_pSearch->clear(); }

void GroupTreeCtrl::EnableCheckBox(bool enable) {
    m_bCheckBox = enable;
    if (!m_pModel || !enable) return;
    {
        const QSignalBlocker quiet(m_pModel);
        m_bSilent = true;
        for (int row = 0; row < m_pModel->rowCount(); ++row) MakeCheckable(m_pModel->item(row));
        m_bSilent = false;
    }
    // The nodes' flags changed unannounced: the shown tree takes them anew.
    SetUpChanged();
    Repaint();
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
    ApplySetUp();
    return m_pFilter->IsShown(item);
}

void GroupTreeCtrl::SetState(QStandardItem* item, Qt::CheckState state) {
    if (!item || MarkOf(item) == state) return;
    const bool silent = m_bSilent;
    m_bSilent = true;
    if (KWDXModel::GroupTreeItem* node = KWDXModel::GroupTreeItem::Of(item))
        node->SetMark(state);
    else
        item->setCheckState(state);
    m_bSilent = silent;
}

namespace {

// The shown nodes of a branch and below, in tree order.
void CollectShown(const GroupTreeFilter& filter, int branch, QList<QStandardItem*>& items) {
    if (branch < 0) return;
    for (int i = 0; i < filter.BranchAt(branch).count; ++i) {
        if (QStandardItem* item = filter.ChildAt(branch, i)) items << item;
        CollectShown(filter, filter.Below(branch, i), items);
    }
}

}  // namespace

QList<QStandardItem*> GroupTreeCtrl::GetAllVisibleItem() const {
    ApplySetUp();
    QList<QStandardItem*> items;
    if (m_pModel) CollectShown(*m_pFilter, m_pFilter->Top(), items);
    return items;
}

QList<QStandardItem*> GroupTreeCtrl::GetVisibleItem(QStandardItem* item) const {
    if (!IsShown(item)) return {};
    QList<QStandardItem*> items;
    CollectShown(*m_pFilter, m_pFilter->ShownChildren(item), items);
    return items;
}

// Every checkable node of the model, shown or not: a tick the filter hides
// is still the user's choice.
QList<QStandardItem*> GroupTreeCtrl::AllByState(bool checked) const {
    QList<QStandardItem*> items;
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* node) {
        for (int row = 0; row < node->rowCount(); ++row) {
            QStandardItem* child = node->child(row);
            if (!child) continue;
            if (IsCheckable(child) && (MarkOf(child) == Qt::Checked) == checked) items << child;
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
    std::function<void(QStandardItem*, int)> walk = [&](QStandardItem* node, int shown) {
        if (IsCheckable(node) && (MarkOf(node) == Qt::Checked) == checked) items.push_back(node);
        if (shown < 0) return;
        for (int i = 0; i < m_pFilter->BranchAt(shown).count; ++i)
            walk(m_pFilter->ChildAt(shown, i), m_pFilter->Below(shown, i));
    };
    walk(item, m_pFilter->ShownChildren(item));
}

void GroupTreeCtrl::GetCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const {
    CollectByState(index, true, items);
}

void GroupTreeCtrl::GetUnCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const {
    CollectByState(index, false, items);
}

void GroupTreeCtrl::CheckItem(QStandardItem* item, bool check) {
    const QSignalBlocker quiet(m_pModel);
    SetState(item, check ? Qt::Checked : Qt::Unchecked);
    Repaint();
}

// The tick reaches the shown nodes only: what the search hides keeps its
// mark, and a node whose listed children then differ shows it half ticked.
// Without a search the shown and the listed nodes are the same. The marks
// change without a signal per item; the view repaints once.
void GroupTreeCtrl::UpdateSelectedState(QStandardItem* item, bool check) {
    if (!item || item->model() != m_pModel) return;
    ApplySetUp();
    const QSignalBlocker quiet(m_pModel);
    std::function<void(QStandardItem*, int)> down = [&](QStandardItem* node, int shown) {
        if (IsCheckable(node)) SetState(node, check ? Qt::Checked : Qt::Unchecked);
        if (shown >= 0)
            for (int i = 0; i < m_pFilter->BranchAt(shown).count; ++i)
                down(m_pFilter->ChildAt(shown, i), m_pFilter->Below(shown, i));
        SummariseChildren(node);
    };
    down(item, m_pFilter->IsShown(item) ? m_pFilter->ShownChildren(item) : -1);
    SetParentCheckState(-1, item);
    Repaint();
}

void GroupTreeCtrl::SetParentCheckState(int levels, QStandardItem* item) {
    const QSignalBlocker quiet(m_pModel);
    for (QStandardItem* parent = item ? item->parent() : nullptr; parent && levels != 0;
         parent = parent->parent(), --levels)
        SummariseChildren(parent);
    Repaint();
}

// A node's mark sums up its listed children's, shown or hidden by the search,
// so that clearing the search shows every mark as it was; a node without
// listed checkable children keeps its own.
void GroupTreeCtrl::SummariseChildren(QStandardItem* node) {
    if (!node->hasChildren() || !IsCheckable(node) || !m_pFilter->IsListed(node)) return;
    int ticked = 0, partly = 0, listed = 0;
    for (int row = 0; row < node->rowCount(); ++row) {
        QStandardItem* child = node->child(row);
        if (!child || !IsCheckable(child) || !m_pFilter->ListedAlone(child)) continue;
        ++listed;
        const Qt::CheckState state = MarkOf(child);
        if (state == Qt::Checked) ++ticked;
        if (state == Qt::PartiallyChecked) ++partly;
    }
    if (listed == 0) return;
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
    ApplySetUp();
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
