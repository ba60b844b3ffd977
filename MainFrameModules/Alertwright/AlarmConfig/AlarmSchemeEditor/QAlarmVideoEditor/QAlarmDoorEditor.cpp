#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "Bellwork/CommonFun.h"
#include "WDXMoudleManager.h"
#include "Groundwork/PixmapButtonEx.h"
#include "Groundwork/QStyleTableView.h"
#include "KBGui/KBWidgets.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ui_QAlarmDoorEditor.h"

namespace {

enum Column { kColNo = 0, kColChannel = 1, kColControl = 2, kColOperation = 3 };
constexpr int kDoorUnitType = 6;
constexpr int kButtonSize = 18;

bool IsDoorNode(const QStandardItem* item) {
    if (item == nullptr || item->data(KWDXModel::ROLE_NODE_TYPE).toInt() != KWDXModel::NODE_CHANNEL)
        return false;
    const int code = item->data(KWDXModel::ROLE_DOOR_CODE).toInt();
    return code == 13 || code == 20 || code == 29;
}

QString NodeId(const QStandardItem* item) {
    return QString::number(item->data(KWDXModel::ROLE_NODE_ID).toLongLong());
}

}  // namespace

EventLinkBtnWidget::EventLinkBtnWidget(QWidget* parent) : QWidget(parent) {}

void EventLinkBtnWidget::AddButtnon(PixmapButtonEx* button) {
    m_pButton = button;
    if (button != nullptr) button->setParent(this);
}

void EventLinkBtnWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pButton == nullptr) return;
    m_pButton->move(width() / 2 - m_pButton->width() / 2, (height() - m_pButton->height()) / 2);
}

QAlarmDoorEditor::QAlarmDoorEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmDoorEditor) {
    m_pUi->setupUi(this);
    m_pDoorTableModel = new QStandardItemModel(0, 4, this);
    const QStringList headers = {tr("No."), tr("Link Channel"), tr("Control"), tr("Operation")};
    for (int column = 0; column < headers.size(); ++column) {
        m_pDoorTableModel->setHeaderData(column, Qt::Horizontal, headers.at(column), Qt::DisplayRole);
        m_pDoorTableModel->setHeaderData(column, Qt::Horizontal, Qt::AlignCenter, Qt::TextAlignmentRole);
    }
    m_pDoorTable = new QStyleTableView(this);
    m_pDoorTable->setObjectName(QStringLiteral("tableDoor"));
    m_pDoorTable->setModel(m_pDoorTableModel);
    m_pDoorTable->horizontalHeader()->setStretchLastSection(true);
    m_pDoorTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pDoorTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pDoorTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pDoorTable->setAlternatingRowColors(true);
    m_pDoorTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The door tree's column is 240 px wide (its names show whole at a
    // larger font): the channel's column leaves it those 40 px, so that every
    // column stays in view.
    const int widths[] = {80, 220, 200, 100};
    for (int column = 0; column < 4; ++column) m_pDoorTable->setColumnWidth(column, widths[column]);
    connect(m_pDoorTable, &QAbstractItemView::clicked, this, &QAlarmDoorEditor::OnDoorTableClicked);
    m_pDoorTable->lower();
    // Each announced row is appended at once, so that a GetDoorData in the
    // same handler sees every door the tree holds checked.
    connect(this, &QAlarmDoorEditor::SignalLoadLinkDoorInfo, this, &QAlarmDoorEditor::OnLoadLinkDoorInfo,
            Qt::DirectConnection);
    OnBtnGroupClicked(1);
}

QAlarmDoorEditor::~QAlarmDoorEditor() { delete m_pUi; }

void QAlarmDoorEditor::CreateQKDTree() {
    m_pDoorModel = new KWDXModel::GroupTreeModel(Alertwright::Devices(), 1, this, true);
    m_pDoorModel->SetAlarmManager(theApp.pAlarmManager);
    m_pDoorTree = new KWDXComponent::GroupTreeCtrl(m_pUi->wndDev);
    m_pDoorTree->SetDeviceManager(Alertwright::Devices());
    m_pDoorTree->SetModel(m_pDoorModel);
    m_pDoorTree->SetDragDropMode(0);
    m_pDoorTree->EnableCheckBox(true);
    m_pDoorTree->HideNodeEmap(true);
    m_pDoorTree->AddDeviceWhiteList(13);
    m_pDoorTree->AddDeviceWhiteList(29);
    connect(m_pDoorTree, &KWDXComponent::GroupTreeCtrl::SignalClicked, this,
            &QAlarmDoorEditor::OnGroupTreeClick);
    connect(m_pDoorTree, &KWDXComponent::GroupTreeCtrl::SignalSearchChanged, this,
            &QAlarmDoorEditor::OnSearchChanged);
    connect(m_pDoorTree, &KWDXComponent::GroupTreeCtrl::SignalChecked, this,
            &QAlarmDoorEditor::OnGroupItemChecked);
    m_pUi->verticalLayout_2->addWidget(m_pDoorTree);
}

void QAlarmDoorEditor::CheckDoorNode(QStandardItem* item, bool check) {
    if (item == nullptr) return;
    m_pCurTree->CheckItem(item, check);
    m_pDoorTree->UpdateSelectedState(item, check);
}

void QAlarmDoorEditor::OnBtnGroupClicked(int id) {
    if (id != 1) return;
    if (m_pCurTree != nullptr) m_pCurTree->hide();
    if (m_pDoorTree == nullptr) CreateQKDTree();
    m_pCurTree = m_pDoorTree;
    m_bVideoMode = false;
    m_pUi->tableView->lower();
    m_pDoorTable->raise();
    const QList<QStandardItem*> checked = m_pCurTree->GetAllCheckedItem();
    if (!checked.isEmpty()) {
        Rebuild(checked);
    } else {
        m_pDoorTableModel->removeRows(0, m_pDoorTableModel->rowCount());
        const QMap<QString, AlarmDoorInfo> doors = m_mapDoors;
        for (auto it = doors.cbegin(); it != doors.cend(); ++it) {
            emit SignalLoadLinkDoorInfo(it.key(), it->alwaysOpen);
            CheckDoorNode(m_pDoorModel->GetItem(KWDXModel::NODE_CHANNEL, it.key().toLongLong()), true);
        }
    }
    m_pCurTree->setGeometry(10, 15, 180, 505);
    m_pCurTree->show();
}

void QAlarmDoorEditor::UpdateDoorData(const std::list<AlarmDoorInfo>& doors) {
    m_mapDoors.clear();
    for (QStandardItem* item : m_pCurTree->GetAllCheckedItem()) CheckDoorNode(item, false);
    for (const AlarmDoorInfo& door : doors) m_mapDoors.insert(door.doorId, door);
    OnBtnGroupClicked(1);
}

void QAlarmDoorEditor::GetDoorData(std::list<AlarmDoorInfo>& doors) {
    doors.clear();
    m_mapDoors.clear();
    for (int row = 0; row < m_pDoorTableModel->rowCount(); ++row) {
        const QString id = m_pDoorTableModel->index(row, kColNo).data(Qt::UserRole).toString();
        KWDXLogic::tagOrgNode node;
        if (!Alertwright::UnitRecord(id.toLongLong(), node) || node.nUnitType != kDoorUnitType) continue;
        m_mapDoors.insert(id, {id, m_pDoorTableModel->index(row, kColControl).data(Qt::UserRole).toBool()});
    }
    for (const AlarmDoorInfo& door : m_mapDoors) doors.push_back(door);
}

void QAlarmDoorEditor::Rebuild() { Rebuild(m_pCurTree->GetAllCheckedItem()); }

void QAlarmDoorEditor::Rebuild(const QList<QStandardItem*>& checked) {
    m_pDoorTableModel->removeRows(0, m_pDoorTableModel->rowCount());
    for (QStandardItem* item : checked)
        if (IsDoorNode(item))
            emit SignalLoadLinkDoorInfo(NodeId(item),
                                        m_mapDoors.value(NodeId(item), {QString(), true}).alwaysOpen);
}

// A search re-lists the checked doors as a tree click does: emptied first,
// each door once, with its remembered command.
void QAlarmDoorEditor::OnSearchChanged(const QString& /*strFilter*/) { Rebuild(); }

bool QAlarmDoorEditor::IsInDoorList(const QString& id) const {
    for (int row = 0; row < m_pDoorTableModel->rowCount(); ++row)
        if (m_pDoorTableModel->index(row, kColNo).data(Qt::UserRole).toString() == id) return true;
    return false;
}

void QAlarmDoorEditor::OnGroupTreeClick(QModelIndex /*index*/, int iMouseButton) {
    if (iMouseButton != 1) return;
    QStandardItem* item = m_pCurTree->GetSelectedItem();
    if (item == nullptr) return;
    KWDXLogic::IDeviceManager* devices = Alertwright::Devices();
    const int nodeType = item->data(KWDXModel::ROLE_NODE_TYPE).toInt();
    const int64_t id = item->data(KWDXModel::ROLE_NODE_ID).toLongLong();
    if (nodeType == KWDXModel::NODE_DEVICE && devices != nullptr && !devices->IsDeviceValid(id)) {
        const QSignalBlocker block(m_pCurTree);
        CheckDoorNode(item, false);
        KWDXLogic::tagOrgDevice device;
        if (devices->GetOrgDevice(id, device) != 0) return;
        for (int64_t unitId : device.setChannelIds) {
            KWDXLogic::tagOrgNode node;
            if (Alertwright::UnitRecord(unitId, node) && IsInDoorList(QString::number(unitId)))
                CheckDoorNode(m_pDoorModel->GetItem(KWDXModel::NODE_CHANNEL, unitId), true);
        }
    } else if (nodeType == KWDXModel::NODE_CHANNEL) {
        KWDXLogic::tagOrgNode node;
        if (Alertwright::UnitRecord(id, node) && !devices->IsDeviceValid(node.nDeviceId)) {
            const QSignalBlocker block(m_pCurTree);
            m_pCurTree->CheckItem(item, IsInDoorList(QString::number(id)));
            return;
        }
    }
    Rebuild();
}

void QAlarmDoorEditor::OnGroupItemChecked(QModelIndex iIndex, bool bCheck) {
    if (QStandardItem* item = m_pDoorTree->GetItem(iIndex)) m_pDoorTree->UpdateSelectedState(item, bCheck);
}

void QAlarmDoorEditor::OnLoadLinkDoorInfo(QString strUniqueID, bool bAlwaysOpen) {
    const int row = m_pDoorTableModel->rowCount();
    auto* number = new QStandardItem(QString::number(row + 1));
    number->setData(strUniqueID, Qt::UserRole);
    number->setTextAlignment(Qt::AlignCenter);
    QString channel;
    KWDXLogic::tagOrgNode node;
    if (Alertwright::UnitRecord(strUniqueID.toLongLong(), node)) {
        KWDXLogic::tagOrgDevice device;
        if (Alertwright::Devices()->GetOrgDevice(node.nDeviceId, device) == 0)
            channel = QString::fromStdString(device.strName) + QLatin1Char('/');
        channel += QString::fromUtf8(node.szName);
    }
    auto* link = new QStandardItem(channel);
    link->setTextAlignment(Qt::AlignCenter);
    auto* control = new QStandardItem(bAlwaysOpen ? tr("Always Open") : tr("Always Close"));
    control->setData(bAlwaysOpen, Qt::UserRole);
    control->setTextAlignment(Qt::AlignCenter);
    m_pDoorTableModel->appendRow({number, link, control, new QStandardItem});
    auto* cell = new EventLinkBtnWidget(this);
    PixmapButtonEx* button = GetNewDeleteButton();
    button->setParent(this);
    cell->AddButtnon(button);
    m_pDoorTable->setIndexWidget(m_pDoorTableModel->index(row, kColOperation), cell);
    m_mapDoors.insert(strUniqueID, {strUniqueID, bAlwaysOpen});
}

PixmapButtonEx* QAlarmDoorEditor::GetNewDeleteButton() {
    const QPixmap sprite(Bellkit::CommonFun::GetSkinPath(QStringLiteral("Alertwright"), QString()) +
                         QStringLiteral("delete.png"));
    auto* button = new PixmapButtonEx();
    button->setObjectName(QStringLiteral("btnDelDoor"));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setToolTip(QObject::tr("Delete"));
    button->load(sprite.copy(0, 0, kButtonSize, kButtonSize), sprite.copy(18, 0, kButtonSize, kButtonSize),
                 sprite.copy(36, 0, kButtonSize, kButtonSize), sprite.copy(54, 0, kButtonSize, kButtonSize),
                 QPixmap());
    connect(button, &QAbstractButton::clicked, this, &QAlarmDoorEditor::OnBtnDelDoorClicked);
    return button;
}

void QAlarmDoorEditor::OnDoorTableClicked(const QModelIndex& index) {
    if (m_editIndex.isValid()) {
        m_pDoorTable->setIndexWidget(m_editIndex, nullptr);
        m_editIndex = QModelIndex();
    }
    if (index.column() != kColControl) return;
    m_editIndex = index;
    auto* combo = new KBGUI::KBComboBox(m_pDoorTable);
    combo->addItem(tr("Always Open"));
    combo->addItem(tr("Always Close"));
    combo->setCurrentIndex(index.data().toString() == tr("Always Open") ? 0 : 1);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QAlarmDoorEditor::OnCmbDoorControlChanged);
    m_pDoorTable->setIndexWidget(index, combo);
}

void QAlarmDoorEditor::OnCmbDoorControlChanged(int /*index*/) {
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (combo == nullptr || !m_editIndex.isValid()) return;
    disconnect(combo, nullptr, this, nullptr);
    const bool alwaysOpen = combo->currentText() == tr("Always Open");
    m_pDoorTableModel->setData(m_editIndex, alwaysOpen, Qt::UserRole);
    m_pDoorTableModel->setData(m_editIndex, combo->currentText(), Qt::DisplayRole);
    const QModelIndex edited = m_editIndex;
    m_editIndex = QModelIndex();
    const QString id = m_pDoorTableModel->index(edited.row(), kColNo).data(Qt::UserRole).toString();
    auto door = m_mapDoors.find(id);
    if (door != m_mapDoors.end()) door->alwaysOpen = alwaysOpen;
    // The combo box is the sender: it goes once this handler has returned.
    m_pDoorTable->setIndexWidget(edited, nullptr);
}

void QAlarmDoorEditor::OnBtnDelDoorClicked() {
    auto* button = qobject_cast<QWidget*>(sender());
    if (button == nullptr || button->parentWidget() == nullptr) return;
    int row = -1;
    for (int r = 0; r < m_pDoorTableModel->rowCount() && row < 0; ++r)
        if (m_pDoorTable->indexWidget(m_pDoorTableModel->index(r, kColOperation)) == button->parentWidget())
            row = r;
    if (row < 0) return;
    const int64_t id = m_pDoorTableModel->index(row, kColNo).data(Qt::UserRole).toString().toLongLong();
    CheckDoorNode(m_pDoorModel->GetItem(KWDXModel::NODE_CHANNEL, id), false);
    if (m_editIndex.isValid() && m_editIndex.row() == row) m_editIndex = QModelIndex();
    m_pDoorTableModel->removeRow(row);
}

void QAlarmDoorEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_pCurTree->HideNodeChannel(Alertwright::DoorsWithoutReaderRight());
}

void QAlarmDoorEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pDoorTable->setGeometry(m_pUi->tableView->geometry());
}
