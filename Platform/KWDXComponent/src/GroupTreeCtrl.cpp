#include "KWDXComponent/GroupTreeCtrl.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "GroupTreeFilter.h"
#include "KBGui/KBReaderEvents.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"

namespace KWDXComponent {

using KWDXModel::SiteTree;

GroupTreeCtrl::GroupTreeCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName(QStringLiteral("editSearch"));
    m_pSearch->setClearButtonEnabled(true);
    m_pSearch->setPlaceholderText(tr("Search"));
    // A screen reader names a field by its accessible name, not by the
    // text shown in it while it is empty.
    m_pSearch->setAccessibleName(tr("Search"));
    layout->addWidget(m_pSearch);
    m_pFilter = new GroupTreeFilter(this);
    m_pView = new GroupTreeView(m_pFilter, this);
    m_pView->setObjectName(QStringLiteral("treeView"));
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_pView, 1);
    m_pView->installEventFilter(this);
    m_pView->viewport()->installEventFilter(this);
    m_pPause = new QTimer(this);
    m_pPause->setSingleShot(true);
    connect(m_pPause, &QTimer::timeout, this, &GroupTreeCtrl::TellChoice);
    connect(m_pFilter, &QAbstractItemModel::modelReset, this, &GroupTreeCtrl::RestoreView);
    // Only the user's press or key chooses a node; the view's own choices
    // (a first row made current as it takes the focus, say) are not the
    // user's. A key that moves the current row chooses it as a click does;
    // a press waits for its click.
    connect(m_pView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid() || !m_pView->InUserAction() || m_bRestoring) return;
                m_selected = m_pFilter->NodeOf(current);
                if (m_bKeyInput) ChooseByKey(current, true);
            });
    // Enter (the view's activation by a key); an activation by a click, in
    // a style that activates on one, is that click's.
    connect(m_pView, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (m_pView->InUserAction() && m_bKeyInput) ChooseByKey(index);
    });
    connect(m_pSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString search = text.trimmed();
        m_pView->SetSearching(!search.isEmpty());
        const bool relist = m_bSetUpPending;
        m_bSetUpPending = false;
        if (relist) m_devices.valid = false;
        m_pFilter->SetSearch(search, relist);
        emit SignalSearchChanged(text);
    });
    connect(m_pView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        m_pPause->stop();
        m_selected = m_pFilter->NodeOf(index);
        emit SignalClicked(m_pModel ? m_pModel->IndexOf(m_selected) : QModelIndex(),
                           m_pView->PressedButton());
    });
    connect(m_pView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        emit SignalDblClicked(m_pModel ? m_pModel->IndexOf(m_pFilter->NodeOf(index)) : QModelIndex());
    });
}

// The view reads the filter to its end (a reader told of its focus as it
// goes, say): it goes first, not after the filter as the children would.
GroupTreeCtrl::~GroupTreeCtrl() { delete m_pView; }

void GroupTreeCtrl::SetModel(KWDXModel::GroupTreeModel* model) {
    if (m_pModel) disconnect(m_pModel, nullptr, this, nullptr);
    m_pModel = model;
    m_selected = -1;
    m_pPause->stop();
    m_devices.valid = false;
    m_pFilter->SetSource(model);
    SetUpChanged();
    if (!model) return;
    connect(model, &KWDXModel::GroupTreeModel::SignalNodeChanged, this, &GroupTreeCtrl::OnNodeChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { m_devices.valid = false; });
    connect(model, &QObject::destroyed, this, [this] {
        m_pModel = nullptr;
        m_selected = -1;
    });
    if (m_bCheckBox) MakeCheckable();
}

GroupTreeView* GroupTreeCtrl::GetTreeView() const {
    ApplySetUp();
    return m_pView;
}

// A hidden tree (a page's other tab, a pop-up not open yet) takes its set-up
// in when it shows or is asked what it shows: a site's many pages do not
// each work their trees out at start.
void GroupTreeCtrl::SetUpChanged() {
    m_bSetUpPending = true;
    if (m_bSetUpPosted || !m_pView->isVisible()) return;
    m_bSetUpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bSetUpPosted = false;
            ApplySetUp();
        },
        Qt::QueuedConnection);
}

// Devices removed this turn leave the shown tree before a pass of the
// control reads it: their rows no longer stand for an item.
void GroupTreeCtrl::ApplySetUp() const {
    if (!m_bSetUpPending) return m_pFilter->TakeRemovals();
    m_bSetUpPending = false;
    m_devices.valid = false;
    m_pFilter->SetUpChanged();
}

// After a new shown tree: the chosen node is the current one again where
// it shows.
void GroupTreeCtrl::RestoreView() {
    const QModelIndex shown = m_pFilter->ShownIndex(m_selected);
    if (!shown.isValid()) return;
    m_bRestoring = true;
    m_pView->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    m_bRestoring = false;
}

void GroupTreeCtrl::Repaint() { m_pView->viewport()->update(); }

// The control watches its view and the view's viewport alone. (The view
// goes before the control: no member of it is asked here for which is
// which.)
bool GroupTreeCtrl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            if (watched == m_pView) ApplySetUp();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A press on the rows: the mouse chooses now (by its click), and
            // no choice of the keys is told after it.
            if (watched != m_pView) {
                m_bKeyInput = false;
                m_pPause->stop();
            }
            break;
        case QEvent::ShortcutOverride:
            if (watched == m_pView) TellOnLeaving(static_cast<QKeyEvent*>(event), true);
            break;
        case QEvent::KeyPress:
            if (watched == m_pView) {
                TellOnLeaving(static_cast<QKeyEvent*>(event), false);
                OnViewKey(static_cast<QKeyEvent*>(event));
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Space chooses a row as a click does. On a checkable row the view's
// delegate ticks it first, as a click on its box does, and the row is
// chosen once the tick is reported (OnNodeChanged).
void GroupTreeCtrl::OnViewKey(const QKeyEvent* key) {
    m_bKeyInput = true;
    m_nKeyTicked = -1;
    const QModelIndex current = m_pView->currentIndex();
    if ((key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !current.isValid())
        return;
    if (current.flags() & Qt::ItemIsUserCheckable)
        m_nKeyTicked = m_pFilter->NodeOf(current);
    else
        ChooseByKey(current);
}

// With the choice told on pause, a key that takes the keyboard out of the
// tree (Tab, Shift+Tab, F6 to another part of the page) tells the choice
// the keys made before the keyboard lands: what the page then shows is the
// row the keyboard was on. A reader is told where the keyboard lands before
// what the page's controls did meanwhile (shown, hidden, enabled): it
// speaks the landing at once, not after working through them. F6 tells at
// its shortcut check (a page's region keys take it as a shortcut, and the
// key itself never comes; where none does, the key finds the choice told
// already). Tab and Shift+Tab, which no shortcut takes, tell at the key
// alone, where the focus moves: a reader's bridge holds each key back until
// the reader has had it (Qt's sends it to the reader first), while the
// shortcut check comes at once, and the page's changes held for the reader
// would go to it before the key had moved the focus. A key with Ctrl, Alt
// or Meta is another (Ctrl+Tab goes between a window's pages): the choice
// waits for the pause.
void GroupTreeCtrl::TellOnLeaving(const QKeyEvent* key, bool shortcutCheck) {
    if (!m_pPause->isActive() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if ((!tab && key->key() != Qt::Key_F6) || (tab && shortcutCheck)) return;
    m_pPause->stop();
    KBGUI::TellReaderAfterThisEvent([this] { TellChoice(); });
}

void GroupTreeCtrl::SetChoiceToldOnPause(bool onPause) {
    m_bTellOnPause = onPause;
    if (!onPause && m_pPause->isActive()) TellChoice();
}

void GroupTreeCtrl::ChooseByKey(const QModelIndex& index, bool moved) {
    if (!index.isValid()) return;
    m_selected = m_pFilter->NodeOf(index);
    if (moved && m_bTellOnPause) {
        m_pPause->start(QApplication::keyboardInputInterval());
        return;
    }
    TellChoice();
}

void GroupTreeCtrl::TellChoice() {
    m_pPause->stop();
    emit SignalClicked(m_pModel ? m_pModel->IndexOf(m_selected) : QModelIndex(), Qt::LeftButton);
}

namespace {

// Whether a set-up value changed: a page that says the same again (a tab
// hiding the same doors at each opening) costs the tree nothing.
template <typename T>
bool Assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

template <typename Set, typename Values>
bool InsertAll(Set& set, const Values& values) {
    const size_t before = set.size();
    set.insert(values.begin(), values.end());
    return set.size() != before;
}

}  // namespace

void GroupTreeCtrl::HideNodeEmap(bool hide) {
    if (Assign(m_pFilter->hideEmap, hide)) SetUpChanged();
}

void GroupTreeCtrl::HideNodeChannel(bool hide) {
    if (Assign(m_pFilter->hideChannel, hide)) SetUpChanged();
}

void GroupTreeCtrl::HideNodeChannel(const std::set<int64_t>& channelIds) {
    if (InsertAll(m_pFilter->hiddenChannels, channelIds)) SetUpChanged();
}

void GroupTreeCtrl::HideNodeDevice(const std::set<int64_t>& deviceIds) {
    if (InsertAll(m_pFilter->hiddenDevices, deviceIds)) SetUpChanged();
}

void GroupTreeCtrl::ClearChannel() { HideNodeChannel(true); }

void GroupTreeCtrl::AddDeviceBlackList(int deviceType) {
    if (m_pFilter->blackList.insert(deviceType).second) SetUpChanged();
}

void GroupTreeCtrl::AddDeviceWhiteList(int deviceType) {
    if (m_pFilter->whiteList.insert(deviceType).second) SetUpChanged();
}

void GroupTreeCtrl::DelChannelWhiteList(int unitType) {
    if (m_pFilter->hiddenUnitTypes.insert(unitType).second) SetUpChanged();
}

void GroupTreeCtrl::AddChannelWhiteList(int unitType) {
    if (m_pFilter->hiddenUnitTypes.erase(unitType) > 0) SetUpChanged();
}

void GroupTreeCtrl::AddChannelBlackList(int unitType) {
    if (m_pFilter->channelBlack.insert(unitType).second) SetUpChanged();
}

void GroupTreeCtrl::SetFilterOneDevChannelButSomeTypes(bool enable, int deviceType,
                                                       const std::set<int>& unitTypes) {
    auto& only = m_pFilter->deviceChannelTypes;
    const auto it = only.find(deviceType);
    if (enable && (it == only.end() || it->second != unitTypes)) {
        only[deviceType] = unitTypes;
        SetUpChanged();
    } else if (!enable && it != only.end()) {
        only.erase(it);
        SetUpChanged();
    }
}

void GroupTreeCtrl::SetFilterUnknownDevice(bool filter) {
    if (Assign(m_pFilter->hideUnknown, filter)) SetUpChanged();
}

void GroupTreeCtrl::SetDragDropMode(int mode) {
    m_pView->setDragDropMode(static_cast<QAbstractItemView::DragDropMode>(mode));
}

void GroupTreeCtrl::ClearTextContent() { m_pSearch->clear(); }

void GroupTreeCtrl::EnableCheckBox(bool enable) {
    m_bCheckBox = enable;
    if (!m_pModel || !enable) return;
    MakeCheckable();
    Repaint();
}

void GroupTreeCtrl::SetOfflineChannelCheck(bool check) { m_bOfflineChannelCheck = check; }

// Every node becomes checkable (unticked when it had no mark), but the
// channels of offline devices where those cannot be ticked.
void GroupTreeCtrl::MakeCheckable() { m_pModel->MakeAllCheckable(m_bOfflineChannelCheck); }

// A tick of the user (a click on a box, or a page's setCheckState) is
// reported; the control's own marks are not announced at all.
void GroupTreeCtrl::OnNodeChanged(int node, const QVector<int>& roles) {
    if (roles.contains(KWDXModel::ROLE_DEVICE_TYPE)) m_devices.valid = false;  // listed anew
    if (!m_bCheckBox || !roles.contains(Qt::CheckStateRole) || !m_pModel->IsCheckable(node)) return;
    const bool byKey = node == m_nKeyTicked;
    m_nKeyTicked = -1;
    emit SignalChecked(m_pModel->IndexOf(node), m_pModel->Mark(node) == Qt::Checked);
    if (!byKey) return;
    // Space's tick, then its choice: what a click on the box reports.
    m_selected = node;
    TellChoice();
}

int GroupTreeCtrl::NodeOf(const QModelIndex& index) const {
    if (!m_pModel || !index.isValid()) return -1;
    if (index.model() == m_pFilter) return m_pFilter->NodeOf(index);
    return m_pModel->NodeOf(index);
}

int GroupTreeCtrl::NodeOf(const QStandardItem* item) const { return m_pModel ? m_pModel->NodeOf(item) : -1; }

QStandardItem* GroupTreeCtrl::ItemOf(int node) const { return m_pModel ? m_pModel->ItemOf(node) : nullptr; }

// A device's new mark moves it between the counts it is kept in.
void GroupTreeCtrl::SetState(int node, Qt::CheckState state) {
    if (node < 0) return;
    const Qt::CheckState was = m_pModel->Mark(node);
    if (was == state) return;
    const bool counted = m_devices.valid && m_devices.version == m_pModel->DeviceMarksVersion() &&
                         m_pModel->Site() && m_pModel->Site()->IsDevice(node);
    m_pModel->SetMark(node, state);
    if (!counted) return;
    m_devices.version = m_pModel->DeviceMarksVersion();
    if (!m_pModel->IsCheckable(node) || !m_pFilter->ListedAlone(node)) return;
    m_devices.ticked += (state == Qt::Checked) - (was == Qt::Checked);
    m_devices.partly += (state == Qt::PartiallyChecked) - (was == Qt::PartiallyChecked);
}

void GroupTreeCtrl::CountDevices() const {
    if (m_devices.valid && m_devices.version == m_pModel->DeviceMarksVersion()) return;
    m_devices = DeviceCounts();
    for (int device : m_pModel->Devices()) {
        if (!m_pModel->IsCheckable(device) || !m_pFilter->ListedAlone(device)) continue;
        ++m_devices.listed;
        const Qt::CheckState state = m_pModel->Mark(device);
        m_devices.ticked += state == Qt::Checked;
        m_devices.partly += state == Qt::PartiallyChecked;
    }
    m_devices.valid = true;
    m_devices.version = m_pModel->DeviceMarksVersion();
}

namespace {

// The shown nodes of a branch and below, in tree order.
template <typename Visit>
void WalkShown(const GroupTreeFilter& filter, int branch, const Visit& visit) {
    if (branch < 0) return;
    filter.ForEachEntry(branch, [&](int i, int node) {
        visit(node);
        WalkShown(filter, filter.Below(branch, i), visit);
    });
}

}  // namespace

QList<QStandardItem*> GroupTreeCtrl::GetAllVisibleItem() const {
    return GetAllVisibleItem([](const TreeNode&) { return true; });
}

TreeNode GroupTreeCtrl::About(int node) const {
    TreeNode about;
    about.nodeType = KWDXModel::NODE_GROUP;
    const SiteTree* site = m_pModel->Site();
    if (!site || node == SiteTree::kGroup) return about;
    about.nodeType = site->Type(node);
    about.id = site->Id(node);
    const bool channel = about.nodeType == KWDXModel::NODE_CHANNEL;
    about.unitType = channel ? site->Kind(node) : 0;
    about.deviceType = site->Kind(channel ? site->Parent(node) : node);
    return about;
}

// The shown nodes below a node, in tree order, with what is told of them.
// The shown tree is the group, its devices and their channels: what is told
// of a device is worked out once for its channels.
void GroupTreeCtrl::VisitShownBelow(int node, const std::function<void(int, const TreeNode&)>& visit) const {
    const SiteTree* site = m_pModel ? m_pModel->Site() : nullptr;
    const int below = node >= 0 && site ? m_pFilter->ShownChildren(node) : -1;
    if (below < 0) return;
    const auto units = [&](int branch, TreeNode unit) {
        unit.nodeType = KWDXModel::NODE_CHANNEL;
        m_pFilter->ForEachEntry(branch, [&](int, int shown) {
            unit.id = site->Id(shown);
            unit.unitType = site->Kind(shown);
            visit(shown, unit);
        });
    };
    if (site->IsDevice(node)) {
        units(below, About(node));
        return;
    }
    for (int i = 0; i < m_pFilter->BranchAt(below).count; ++i) {
        const int device = m_pFilter->NodeAt(below, i);
        const TreeNode about = About(device);
        visit(device, about);
        if (m_pFilter->Below(below, i) >= 0) units(m_pFilter->Below(below, i), about);
    }
}

QList<QStandardItem*> GroupTreeCtrl::GetAllVisibleItem(
    const std::function<bool(const TreeNode&)>& wanted) const {
    ApplySetUp();
    QList<QStandardItem*> items;
    if (!m_pModel || !m_pFilter->IsShown(SiteTree::kGroup)) return items;
    if (wanted(About(SiteTree::kGroup))) items << ItemOf(SiteTree::kGroup);
    VisitShownBelow(SiteTree::kGroup, [&](int node, const TreeNode& about) {
        if (wanted(about)) items << ItemOf(node);
    });
    return items;
}

QList<QStandardItem*> GroupTreeCtrl::GetVisibleItem(QStandardItem* item) const {
    return GetVisibleItem(item, [](const TreeNode&) { return true; });
}

QList<QStandardItem*> GroupTreeCtrl::GetVisibleItem(
    QStandardItem* item, const std::function<bool(const TreeNode&)>& wanted) const {
    ApplySetUp();
    const int node = NodeOf(item);
    QList<QStandardItem*> items;
    if (node < 0 || !m_pFilter->IsShown(node)) return items;
    VisitShownBelow(node, [&](int shown, const TreeNode& about) {
        if (wanted(about)) items << ItemOf(shown);
    });
    return items;
}

// Every node of the model, shown or not, in tree order.
void GroupTreeCtrl::VisitAll(const std::function<void(int)>& visit) const {
    if (!m_pModel) return;
    visit(SiteTree::kGroup);
    const SiteTree* site = m_pModel->Site();
    if (!site) return;
    for (int device : m_pModel->Devices()) {
        visit(device);
        const int first = site->FirstChild(device);
        const int end = first + site->ChildCount(device);
        for (int unit = first; unit < end; ++unit) visit(unit);
    }
}

// The ticked nodes of the model in tree order, from the model's marks: a
// site's unticked nodes are not visited.
std::vector<int> GroupTreeCtrl::TickedInTreeOrder() const {
    return m_pModel ? m_pModel->TickedInTreeOrder() : std::vector<int>();
}

// Every checkable node, shown or not: a tick the filter hides is still the
// user's choice.
QList<QStandardItem*> GroupTreeCtrl::AllByState(bool checked) const {
    QList<QStandardItem*> items;
    if (checked) {
        for (int node : TickedInTreeOrder()) items << ItemOf(node);
        return items;
    }
    VisitAll([&](int node) {
        if (m_pModel->IsCheckable(node) && m_pModel->Mark(node) != Qt::Checked) items << ItemOf(node);
    });
    return items;
}

QList<QStandardItem*> GroupTreeCtrl::GetAllCheckedItem() const { return AllByState(true); }

QList<QStandardItem*> GroupTreeCtrl::GetAllUnCheckedItem() const { return AllByState(false); }

std::vector<TreeNode> GroupTreeCtrl::GetAllCheckedNode() const {
    std::vector<TreeNode> nodes;
    for (int node : TickedInTreeOrder()) nodes.push_back(About(node));
    return nodes;
}

void GroupTreeCtrl::CollectByState(int node, bool checked, std::vector<int>& nodes) const {
    ApplySetUp();
    if (node < 0 || !m_pFilter->IsShown(node)) return;
    const auto take = [&](int shown) {
        if (m_pModel->IsCheckable(shown) && (m_pModel->Mark(shown) == Qt::Checked) == checked)
            nodes.push_back(shown);
    };
    take(node);
    WalkShown(*m_pFilter, m_pFilter->ShownChildren(node), take);
}

void GroupTreeCtrl::GetCheckedNode(const QModelIndex& index, bool checked, std::vector<int>& nodes) const {
    CollectByState(NodeOf(index), checked, nodes);
}

void GroupTreeCtrl::GetCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const {
    std::vector<int> nodes;
    CollectByState(NodeOf(index), true, nodes);
    for (int node : nodes) items.push_back(ItemOf(node));
}

void GroupTreeCtrl::GetUnCheckedItem(const QModelIndex& index, std::vector<QStandardItem*>& items) const {
    std::vector<int> nodes;
    CollectByState(NodeOf(index), false, nodes);
    for (int node : nodes) items.push_back(ItemOf(node));
}

void GroupTreeCtrl::GetCheckedItem(const QModelIndex& index, bool checked, std::vector<QStandardItem*>& items,
                                   const std::function<bool(const TreeNode&)>& wanted) const {
    std::vector<int> nodes;
    CollectByState(NodeOf(index), checked, nodes);
    for (int node : nodes)
        if (wanted(About(node))) items.push_back(ItemOf(node));
}

void GroupTreeCtrl::CheckItem(QStandardItem* item, bool check) {
    SetState(NodeOf(item), check ? Qt::Checked : Qt::Unchecked);
    Repaint();
}

// The tick reaches the shown nodes only: what the search hides keeps its
// mark, and a node whose listed children then differ shows it half ticked.
// Without a search the shown and the listed nodes are the same. The marks
// change without a signal per node; the view repaints once.
void GroupTreeCtrl::UpdateSelectedState(QStandardItem* item, bool check) {
    const int node = NodeOf(item);
    if (node < 0) return;
    ApplySetUp();
    const Qt::CheckState state = check ? Qt::Checked : Qt::Unchecked;
    const auto mark = [&](int shown) {
        if (m_pModel->IsCheckable(shown)) SetState(shown, state);
    };
    mark(node);
    if (m_pFilter->IsShown(node)) {
        const int below = m_pFilter->ShownChildren(node);
        WalkShown(*m_pFilter, below, mark);
        // The shown devices below a group sum up their channels, the deepest first.
        if (below >= 0)
            for (int i = 0; i < m_pFilter->BranchAt(below).count; ++i)
                if (m_pFilter->Below(below, i) >= 0) SummariseChildren(m_pFilter->NodeAt(below, i));
    }
    SummariseChildren(node);
    SummariseParents(-1, node);
    Repaint();
}

void GroupTreeCtrl::SetParentCheckState(int levels, QStandardItem* item) {
    SummariseParents(levels, NodeOf(item));
    Repaint();
}

void GroupTreeCtrl::SummariseParents(int levels, int node) {
    if (node < 0 || !m_pModel->Site()) return;
    ApplySetUp();
    for (int parent = m_pModel->Site()->Parent(node); parent >= 0 && levels != 0;
         parent = m_pModel->Site()->Parent(parent), --levels)
        SummariseChildren(parent);
}

// A node's mark sums up its listed children's, shown or hidden by the search,
// so that clearing the search shows every mark as it was; a node without
// listed checkable children keeps its own.
void GroupTreeCtrl::SummariseChildren(int node) {
    const SiteTree* site = m_pModel->Site();
    if (!site || !m_pModel->IsCheckable(node) || !m_pFilter->IsListed(node)) return;
    int ticked = 0, partly = 0, listed = 0;
    const auto count = [&](int child) {
        if (!m_pModel->IsCheckable(child)) return;
        ++listed;
        const Qt::CheckState state = m_pModel->Mark(child);
        if (state == Qt::Checked) ++ticked;
        if (state == Qt::PartiallyChecked) ++partly;
    };
    if (node == SiteTree::kGroup) {
        CountDevices();
        listed = m_devices.listed;
        ticked = m_devices.ticked;
        partly = m_devices.partly;
    } else {
        m_pFilter->ForEachListedUnit(node, count);
    }
    if (listed == 0) return;
    Qt::CheckState state = Qt::PartiallyChecked;
    if (ticked == listed) state = Qt::Checked;
    if (ticked == 0 && partly == 0) state = Qt::Unchecked;
    SetState(node, state);
}

void GroupTreeCtrl::SelectItem(QStandardItem* item) {
    const int node = NodeOf(item);
    if (node < 0) return;
    ApplySetUp();
    // The program's choice: no choice of the keys is told after it.
    m_pPause->stop();
    m_selected = node;
    const QModelIndex shown = m_pFilter->ShownIndex(node);
    if (!shown.isValid()) return;
    m_pView->setCurrentIndex(shown);
    m_pView->scrollTo(shown);
}

QStandardItem* GroupTreeCtrl::GetSelectedItem() const {
    return m_selected >= 0 ? ItemOf(m_selected) : nullptr;
}

QStandardItem* GroupTreeCtrl::GetItem(const QModelIndex& index) const { return ItemOf(NodeOf(index)); }

}  // namespace KWDXComponent
