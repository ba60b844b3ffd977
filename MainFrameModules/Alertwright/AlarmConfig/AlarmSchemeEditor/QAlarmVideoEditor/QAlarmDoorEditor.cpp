/*
 * Keeps a table of linked doors, each with an "Always Open" or "Always Close" command, in step
 * with a tree in which doors are ticked. UpdateDoorData takes a list in and GetDoorData reads it
 * back from the table's rows. Rows are made by OnLoadLinkDoorInfo, reached through
 * SignalLoadLinkDoorInfo, and hold their data in user roles: door id, door name and command flag.
 * Tree clicks and searches refill the table through Rebuild, while deleting a row unticks its
 * node. m_mapDoors remembers the command by door id, so a refill does not lose it.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "AlarmConfig/AlarmSchemeEditor/KeyboardRoutes.h"
#include "Bellwork/CommonFun.h"
#include "WDXMoudleManager.h"
#include "Groundwork/PixmapButtonEx.h"
#include "Groundwork/QStyleTableView.h"
#include "KBGui/KBWidgets.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "ui_QAlarmDoorEditor.h"

namespace {

// The order is shared with the headers and widths in the constructor and with the items appended
// in OnLoadLinkDoorInfo; a column moved here has to move there too.
enum Column { kColNo = 0, kColChannel = 1, kColControl = 2, kColOperation = 3 };
constexpr int kDoorUnitType = 6;
constexpr int kButtonSize = 18;

bool IsDoorCode(int code) { return code == 13 || code == 20 || code == 29; }

// The "Link Channel" text cut to width: in the controller's part, so that
// the door, which tells a controller's rows apart, stays whole; when even
// the door leaves the controller no character, in the middle, which keeps
// the controller's start and the door's end (where door names differ).
QString CutChannel(const QString& channel, const QString& door, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(channel) <= width) return channel;
    // The 1 is the slash between the names. "Lobby/Door 1" has 12 characters and its door 6, which
    // leaves 5 for the controller, and the tail kept whole is "/Door 1". A channel that is the
    // door's name alone gives -1 and is cut in the middle.
    const int controllerLength = channel.size() - door.size() - 1;
    if (!door.isEmpty() && controllerLength > 0 && channel.endsWith(door)) {
        const QString tail = channel.right(door.size() + 1);
        const QString controller = metrics.elidedText(channel.left(controllerLength), Qt::ElideRight,
                                                      width - metrics.horizontalAdvance(tail));
        // A single character is just the ellipsis, with nothing left of the controller, so the cut
        // in the middle is used instead.
        if (controller.size() > 1) return controller + tail;
    }
    return metrics.elidedText(channel, Qt::ElideMiddle, width);
}

// Paints the "Link Channel" cells with their texts cut by CutChannel (the
// door's name is the cell's user role); the model keeps the whole name, for
// the tool tip, a screen reader and the column's size hint.
class ChannelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        // Fills in the model's full text, so the cut text has to be set after it. The cell is then
        // drawn by the style directly, because the base class's paint would fill in the full text
        // again.
        initStyleOption(&cell, index);
        const QStyle* style = cell.widget != nullptr ? cell.widget->style() : QApplication::style();
        // The style's own text margins inside the text's rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
        // The margin is taken off on both sides, as the style does when it draws: a margin of 3
        // leaves 214 of a 220 px text rectangle. With a wider text the style would elide a second
        // time and could cut the door after all.
        const int width =
            style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget).width() - 2 * margin;
        cell.text = CutChannel(cell.text, index.data(Qt::UserRole).toString(), cell.fontMetrics, width);
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    }
};

}  // namespace

EventLinkBtnWidget::EventLinkBtnWidget(QWidget* parent) : QWidget(parent) {}

void EventLinkBtnWidget::AddButtnon(PixmapButtonEx* button) {
    // The button becomes the container's child and is destroyed with it. It is not placed here but
    // at the next resize; a null button leaves the container empty.
    m_pButton = button;
    if (button != nullptr) button->setParent(this);
}

void EventLinkBtnWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pButton == nullptr) return;
    // Centres the button: in a container 100 wide and 36 high, an 18 px button goes to x 50 - 9 =
    // 41 and y 18 / 2 = 9.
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
    // A view does not own its delegate, so the table is made its parent to have it destroyed along
    // with the table.
    m_pDoorTable->setItemDelegateForColumn(kColChannel, new ChannelDelegate(m_pDoorTable));
    connect(m_pDoorTable, &QAbstractItemView::clicked, this, &QAlarmDoorEditor::OnDoorTableClicked);
    // A site lists hundreds of doors: the rows get their buttons as they
    // come into sight.
    connect(m_pDoorTable->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &QAlarmDoorEditor::ProvideDeleteButtons);
    // The viewport's filter watches for rows coming into sight on a resize or show, the table's
    // own filter for the keys of OnDoorTableKey.
    m_pDoorTable->viewport()->installEventFilter(this);
    m_pDoorTable->installEventFilter(this);
    m_pDoorTable->lower();
    // Each announced row is appended at once, so that a GetDoorData in the
    // same handler sees every door the tree holds checked.
    connect(this, &QAlarmDoorEditor::SignalLoadLinkDoorInfo, this, &QAlarmDoorEditor::OnLoadLinkDoorInfo,
            Qt::DirectConnection);
    // Comes last, since it raises the table and lists doors through the signal connected above. It
    // also makes the door tree, so m_pCurTree is set once the constructor is done.
    OnBtnGroupClicked(1);
}

QAlarmDoorEditor::~QAlarmDoorEditor() {
    // The table's scroll and resize as the tab goes make no buttons.
    disconnect(m_pDoorTable->verticalScrollBar(), nullptr, this, nullptr);
    m_pDoorTable->viewport()->removeEventFilter(this);
    // Frees only the structure of pointers; the widgets are children of this one and go with the
    // QWidget base.
    delete m_pUi;
}

// Called by OnBtnGroupClicked only while there is no door tree, so the model, the tree and their
// connections are made once.
void QAlarmDoorEditor::CreateQKDTree() {
    m_pDoorModel = new KWDXModel::GroupTreeModel(Alertwright::Devices(), 1, this, true);
    m_pDoorModel->SetAlarmManager(theApp.pAlarmManager);
    m_pDoorTree = new KWDXComponent::GroupTreeCtrl(m_pUi->wndDev);
    // The tab's two lists, named for a reader as the tab shows them.
    m_pDoorTree->GetTreeView()->setAccessibleName(tr("Door"));
    m_pDoorTable->setAccessibleName(tr("Link Door"));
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
    // The door nodes are found again after the devices or their types change.
    const auto forget = [this] { m_bDoorNodesKnown = false; };
    connect(m_pDoorModel, &QAbstractItemModel::rowsInserted, this, forget);
    connect(m_pDoorModel, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(m_pDoorModel, &QAbstractItemModel::modelReset, this, forget);
    connect(m_pDoorModel, &QAbstractItemModel::layoutChanged, this, forget);
    connect(m_pDoorModel, &KWDXModel::GroupTreeModel::SignalNodeChanged, this,
            [this](int, const QVector<int>& roles) {
                // A change of other roles leaves the remembered door nodes as they are, since it
                // cannot turn a unit into a door.
                if (roles.contains(KWDXModel::ROLE_DEVICE_TYPE) || roles.contains(KWDXModel::ROLE_UNIT_TYPE))
                    m_bDoorNodesKnown = false;
            });
    m_pUi->verticalLayout_2->addWidget(m_pDoorTree);
    // Made when the tab first shows doors: the tree still leads the tab's
    // Tab order, as it leads the tab.
    Alertwright::PlaceInTabOrder(m_pUi->wndDev,
                                 {m_pDoorTree->findChild<QLineEdit*>(), m_pDoorTree->GetTreeView()});
}

// The units whose door code marks them as doors, by the site's own records:
// a group tick then reads the marks of the doors, not of every unit.
const std::vector<int>& QAlarmDoorEditor::DoorNodes() {
    // The caller gets a reference to the member. A model signal that arrives while a caller loops
    // over it only drops the flag; the vector itself is refilled at the next call.
    if (m_bDoorNodesKnown) return m_doorNodes;
    m_doorNodes.clear();
    if (const KWDXModel::SiteTree* site = m_pDoorModel->Site()) {
        for (int device : m_pDoorModel->Devices()) {
            // A device's units are numbered in one run: a first child 40 and a count of 4 give the
            // nodes 40 to 43.
            const int first = site->FirstChild(device);
            const int end = first + site->ChildCount(device);
            for (int unit = first; unit < end; ++unit)
                if (IsDoorCode(site->DoorCode(unit))) m_doorNodes.push_back(unit);
        }
    }
    m_bDoorNodesKnown = true;
    return m_doorNodes;
}

void QAlarmDoorEditor::CheckDoorNode(QStandardItem* item, bool check) {
    // Callers pass on what GetItem returns, which may be null for a door the tree does not hold.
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
    // Ticks in the tree win: the table is then rebuilt from them. Only with no tick at all is the
    // table filled from m_mapDoors, and the ticks are set to match.
    if (!m_pCurTree->GetAllCheckedNode().empty()) {
        Rebuild();
    } else {
        // While this is set, OnLoadLinkDoorInfo does not look for missing buttons after each row;
        // one call after the loop does it for all rows.
        const QScopedValueRollback<bool> listing(m_bListing, true);
        m_pDoorTableModel->removeRows(0, m_pDoorTableModel->rowCount());
        // The loop runs over a copy, because the signal's handler inserts into m_mapDoors. The ids
        // are ordered as text, so "10" is listed before "9".
        const QMap<QString, AlarmDoorInfo> doors = m_mapDoors;
        for (auto it = doors.cbegin(); it != doors.cend(); ++it) {
            emit SignalLoadLinkDoorInfo(it.key(), it->alwaysOpen);
            // A door the tree does not hold keeps its row and just gets no tick.
            CheckDoorNode(m_pDoorModel->GetItem(KWDXModel::NODE_CHANNEL, it.key().toLongLong()), true);
        }
    }
    ProvideDeleteButtons();
    m_pCurTree->setGeometry(10, 15, 180, 505);
    m_pCurTree->show();
}

void QAlarmDoorEditor::UpdateDoorData(const std::list<AlarmDoorInfo>& doors) {
    m_mapDoors.clear();
    // The old ticks have to go before OnBtnGroupClicked runs; with any left it would rebuild the
    // table from them and not from the new doors.
    for (QStandardItem* item : m_pCurTree->GetAllCheckedItem()) CheckDoorNode(item, false);
    // When a door id comes twice, the later entry replaces the earlier one.
    for (const AlarmDoorInfo& door : doors) m_mapDoors.insert(door.doorId, door);
    OnBtnGroupClicked(1);
}

void QAlarmDoorEditor::GetDoorData(std::list<AlarmDoorInfo>& doors) {
    doors.clear();
    // The table is what counts here: the map is made anew from its rows, which also forgets the
    // commands of doors no longer listed.
    m_mapDoors.clear();
    for (int row = 0; row < m_pDoorTableModel->rowCount(); ++row) {
        const QString id = m_pDoorTableModel->index(row, kColNo).data(Qt::UserRole).toString();
        KWDXLogic::tagOrgNode node;
        // A row whose unit is unknown or is not a door stays in the table but is not handed out.
        if (!Alertwright::UnitRecord(id.toLongLong(), node) || node.nUnitType != kDoorUnitType) continue;
        m_mapDoors.insert(id, {id, m_pDoorTableModel->index(row, kColControl).data(Qt::UserRole).toBool()});
    }
    // The doors come out in the order of their ids as text, not in the order of the rows.
    for (const AlarmDoorInfo& door : m_mapDoors) doors.push_back(door);
}

void QAlarmDoorEditor::Rebuild() {
    {
        const QScopedValueRollback<bool> listing(m_bListing, true);
        m_pDoorTableModel->removeRows(0, m_pDoorTableModel->rowCount());
        const KWDXModel::SiteTree* site = m_pDoorModel->Site();
        for (int node : DoorNodes()) {
            // Only a full tick counts; a partly checked mark does not list the node.
            if (!m_pDoorModel->IsCheckable(node) || m_pDoorModel->Mark(node) != Qt::Checked) continue;
            const QString id = QString::number(site->Id(node));
            // A door ticked for the first time starts as "Always Open". One that was unticked and
            // is ticked again gets its old command back, since unticking does not take it out of
            // m_mapDoors.
            emit SignalLoadLinkDoorInfo(id, m_mapDoors.value(id, {QString(), true}).alwaysOpen);
        }
    }
    ProvideDeleteButtons();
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
    // For a device the manager does not call valid, the click must not change the links. Its tick
    // is cleared and its units are ticked again by the rows present, so the Rebuild at the end
    // lists the same doors of that device.
    if (nodeType == KWDXModel::NODE_DEVICE && devices != nullptr && !devices->IsDeviceValid(id)) {
        // The tree's signals are held back while the ticks are put back, so its handlers do not
        // take this for a new choice by the user.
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
            // The same rule for a single door: its tick goes back to what the table says. The
            // table has not changed, so no Rebuild follows.
            m_pCurTree->CheckItem(item, IsInDoorList(QString::number(id)));
            return;
        }
    }
    Rebuild();
}

void QAlarmDoorEditor::OnGroupItemChecked(QModelIndex iIndex, bool bCheck) {
    // Only the tree's own selected state is followed here; the rows change in OnGroupTreeClick.
    if (QStandardItem* item = m_pDoorTree->GetItem(iIndex)) m_pDoorTree->UpdateSelectedState(item, bCheck);
}

void QAlarmDoorEditor::OnLoadLinkDoorInfo(QString strUniqueID, bool bAlwaysOpen) {
    const int row = m_pDoorTableModel->rowCount();
    auto* number = new QStandardItem(QString::number(row + 1));
    // The id is kept as the cell's user role, and the other methods find a row's door by it. The
    // shown number is only a count.
    number->setData(strUniqueID, Qt::UserRole);
    number->setTextAlignment(Qt::AlignCenter);
    QString channel;
    KWDXLogic::tagOrgNode node;
    // An unknown unit still gets a row, with an empty name. If only its device is unknown, the
    // door's name stands alone without a slash.
    if (Alertwright::UnitRecord(strUniqueID.toLongLong(), node)) {
        KWDXLogic::tagOrgDevice device;
        if (Alertwright::Devices()->GetOrgDevice(node.nDeviceId, device) == 0)
            channel = QString::fromStdString(device.strName) + QLatin1Char('/');
        channel += QString::fromUtf8(node.szName);
    }
    auto* link = new QStandardItem(channel);
    link->setTextAlignment(Qt::AlignCenter);
    if (!channel.isEmpty()) {
        // ChannelDelegate reads this role to know which end of the text has to stay whole.
        link->setData(QString::fromUtf8(node.szName), Qt::UserRole);
        link->setToolTip(channel);
    }
    auto* control = new QStandardItem(bAlwaysOpen ? tr("Always Open") : tr("Always Close"));
    // The command is kept as a flag beside its translated text, so GetDoorData does not depend on
    // the language.
    control->setData(bAlwaysOpen, Qt::UserRole);
    control->setTextAlignment(Qt::AlignCenter);
    m_pDoorTableModel->appendRow({number, link, control, new QStandardItem});
    // Inserting replaces an earlier entry of the same door, so the map holds the command that the
    // newest row shows.
    m_mapDoors.insert(strUniqueID, {strUniqueID, bAlwaysOpen});
    if (!m_bListing) ProvideDeleteButtons();
}

// A row's "Operation" cell gets its delete button when the row first comes
// into sight (the rows a screen could show while the table is hidden): the
// site's hundreds of doors do not each make two widgets that nobody sees.
void QAlarmDoorEditor::ProvideDeleteButtons() {
    const int rows = m_pDoorTableModel->rowCount();
    if (rows == 0) return;
    // rowAt gives -1 when no row lies at the top edge, which then counts as row 0.
    const int first = std::max(0, m_pDoorTable->rowAt(0));
    const int height = m_pDoorTable->isVisible() || m_pDoorTable->screen() == nullptr
                           ? m_pDoorTable->viewport()->height()
                           : m_pDoorTable->screen()->availableGeometry().height();
    const int rowHeight = std::max(1, m_pDoorTable->verticalHeader()->defaultSectionSize());
    // One more row is added for those cut off at the edges: first row 20, height 300 and row
    // height 30 give 20 + 10 + 1 = 31, or the last row if that comes earlier.
    const int last = std::min(rows - 1, first + height / rowHeight + 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex cell = m_pDoorTableModel->index(row, kColOperation);
        // Rows that have their button are passed over, so this can be called on every scroll,
        // resize and refill.
        if (m_pDoorTable->indexWidget(cell) != nullptr) continue;
        auto* container = new EventLinkBtnWidget(this);
        PixmapButtonEx* button = GetNewDeleteButton();
        button->setParent(this);
        container->AddButtnon(button);
        // The table takes the container over and destroys it when the row is removed or the widget
        // replaced.
        m_pDoorTable->setIndexWidget(cell, container);
    }
}

PixmapButtonEx* QAlarmDoorEditor::GetNewDeleteButton() {
    const QString sprite = Bellkit::CommonFun::GetSkinPath(QStringLiteral("Alertwright"), QString()) +
                           QStringLiteral("delete.png");
    // The picture is read and cut only when the skin's path differs from the last one; otherwise
    // each new button shares the four looks already cut.
    if (sprite != m_deleteSprite) {
        const QPixmap picture(sprite);
        // The looks lie side by side, each 18 px wide: look 2 starts at x 36.
        for (int look = 0; look < 4; ++look)
            m_deleteLooks[look] = picture.copy(look * kButtonSize, 0, kButtonSize, kButtonSize);
        m_deleteSprite = sprite;
    }
    auto* button = new PixmapButtonEx();
    button->setObjectName(QStringLiteral("btnDelDoor"));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setToolTip(QObject::tr("Delete"));
    button->load(m_deleteLooks[0], m_deleteLooks[1], m_deleteLooks[2], m_deleteLooks[3], QPixmap());
    connect(button, &QAbstractButton::clicked, this, &QAlarmDoorEditor::OnBtnDelDoorClicked);
    return button;
}

void QAlarmDoorEditor::OnDoorTableClicked(const QModelIndex& index) {
    // At most one combo box is open. A click on any cell closes the one before, and a click
    // outside the "Control" column does nothing more.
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
    // Connected after the current entry is set, so that showing the present command is not taken
    // for a change.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QAlarmDoorEditor::OnCmbDoorControlChanged);
    m_pDoorTable->setIndexWidget(index, combo);
}

void QAlarmDoorEditor::OnCmbDoorControlChanged(int /*index*/) {
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (combo == nullptr || !m_editIndex.isValid()) return;
    // The combo box lives on until control returns to the event loop; without its connections it
    // cannot report a second change for a cell that is no longer edited.
    disconnect(combo, nullptr, this, nullptr);
    const bool alwaysOpen = combo->currentText() == tr("Always Open");
    m_pDoorTableModel->setData(m_editIndex, alwaysOpen, Qt::UserRole);
    m_pDoorTableModel->setData(m_editIndex, combo->currentText(), Qt::DisplayRole);
    // The cell is remembered apart and m_editIndex cleared first, so that nothing set off by the
    // focus change or the removal below finds an edit still open.
    const QModelIndex edited = m_editIndex;
    m_editIndex = QModelIndex();
    const QString id = m_pDoorTableModel->index(edited.row(), kColNo).data(Qt::UserRole).toString();
    auto door = m_mapDoors.find(id);
    // The map has to follow the cell, or the next Rebuild would list the door with its former
    // command.
    if (door != m_mapDoors.end()) door->alwaysOpen = alwaysOpen;
    // The keyboard goes back to the row the choice was made on.
    if (combo->hasFocus()) m_pDoorTable->setFocus(Qt::OtherFocusReason);
    // The combo box is the sender: it goes once this handler has returned.
    m_pDoorTable->setIndexWidget(edited, nullptr);
}

void QAlarmDoorEditor::OnBtnDelDoorClicked() {
    auto* button = qobject_cast<QWidget*>(sender());
    if (button == nullptr || button->parentWidget() == nullptr) return;
    // The row is searched for by the button's container, because rows move up when one above is
    // deleted and a stored number would go stale. If none matches, -1 reaches DeleteDoorRow, which
    // ignores it.
    int row = -1;
    for (int r = 0; r < m_pDoorTableModel->rowCount() && row < 0; ++r)
        if (m_pDoorTable->indexWidget(m_pDoorTableModel->index(r, kColOperation)) == button->parentWidget())
            row = r;
    DeleteDoorRow(row);
}

void QAlarmDoorEditor::DeleteDoorRow(int row) {
    if (row < 0 || row >= m_pDoorTableModel->rowCount()) return;
    const int64_t id = m_pDoorTableModel->index(row, kColNo).data(Qt::UserRole).toString().toLongLong();
    // The id is read and the node unticked while the row still exists. A tick left behind would
    // bring the door back at the next Rebuild.
    CheckDoorNode(m_pDoorModel->GetItem(KWDXModel::NODE_CHANNEL, id), false);
    if (m_editIndex.isValid() && m_editIndex.row() == row) m_editIndex = QModelIndex();
    m_pDoorTableModel->removeRow(row);
    // The rows below have moved up, so one may have come into sight that has no button yet.
    ProvideDeleteButtons();
}

void QAlarmDoorEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asked again at each show, so that a change of rights made while the tab was hidden takes
    // effect.
    m_pCurTree->HideNodeChannel(Alertwright::DoorsWithoutReaderRight());
}

void QAlarmDoorEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The table has no place in the form's layout: it covers the form's own tableView and has to
    // follow its geometry.
    m_pDoorTable->setGeometry(m_pUi->tableView->geometry());
}

bool QAlarmDoorEditor::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed: the viewport still handles its resize or show itself.
    if (watched == m_pDoorTable->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        ProvideDeleteButtons();
    if (watched == m_pDoorTable && event->type() == QEvent::KeyPress &&
        OnDoorTableKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// A row's keys do what a click does: Delete what its delete button does,
// Space, Enter or F2 open its "Control" choice (a combo box the arrows
// change) as a click on the cell opens it.
bool QAlarmDoorEditor::OnDoorTableKey(const QKeyEvent* key) {
    const QModelIndex current = m_pDoorTable->currentIndex();
    // The keypad flag is ignored so that the keypad's Enter counts. With Shift, Ctrl or Alt held,
    // the key is left to the table.
    if (!current.isValid() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key->key()) {
        case Qt::Key_Delete:
            DeleteDoorRow(current.row());
            return true;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2: {
            OnDoorTableClicked(m_pDoorTableModel->index(current.row(), kColControl));
            // The call above has set m_editIndex to this cell, so the widget found is the new
            // combo box. It takes the focus so that the arrows change the choice and not the row.
            if (QWidget* choice = m_pDoorTable->indexWidget(m_editIndex))
                choice->setFocus(Qt::OtherFocusReason);
            return true;
        }
        default:
            // False hands the key on, so the table's own moving between rows goes on working.
            return false;
    }
}
