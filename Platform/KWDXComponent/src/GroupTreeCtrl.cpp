#include "KWDXComponent/GroupTreeCtrl.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

#include "KWDXModel/GroupTreeModel.h"

namespace KWDXComponent {

class GroupTreeFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    bool hideEmap = false;
    bool hideChannel = false;
    std::set<int> blackList;
    std::set<int> whiteList;
    QString search;

    void Refresh() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        switch (index.data(KWDXModel::ROLE_NODE_TYPE).toInt()) {
            case KWDXModel::NODE_EMAP:
                return !hideEmap;
            case KWDXModel::NODE_CHANNEL:
                return !hideChannel;
            case KWDXModel::NODE_DEVICE:
                return AcceptsDevice(index);
            default:
                return true;
        }
    }

private:
    bool AcceptsDevice(const QModelIndex& index) const {
        const int type = index.data(KWDXModel::ROLE_DEVICE_TYPE).toInt();
        if (blackList.count(type)) return false;
        if (!whiteList.empty() && !whiteList.count(type)) return false;
        return search.isEmpty() || index.data().toString().contains(search, Qt::CaseInsensitive);
    }
};

namespace {

// Remembers the button of the last press, for the click signal.
class TreeView : public QTreeView {
public:
    TreeView(QWidget* parent, int* pressedButton) : QTreeView(parent), m_pPressed(pressedButton) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        *m_pPressed = static_cast<int>(event->button());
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
    m_pFilter->setRecursiveFilteringEnabled(false);
    m_pView->setModel(m_pFilter);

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
    m_pModel = model;
    m_pFilter->setSourceModel(model);
    m_pView->expandAll();
}

void GroupTreeCtrl::HideNodeEmap() {
    m_pFilter->hideEmap = true;
    m_pFilter->Refresh();
}

void GroupTreeCtrl::HideNodeChannel(bool hide) {
    m_pFilter->hideChannel = hide;
    m_pFilter->Refresh();
}

void GroupTreeCtrl::AddDeviceBlackList(int deviceType) {
    m_pFilter->blackList.insert(deviceType);
    m_pFilter->Refresh();
}

void GroupTreeCtrl::AddDeviceWhiteList(int deviceType) {
    m_pFilter->whiteList.insert(deviceType);
    m_pFilter->Refresh();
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
