#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QStandardItem>

#include <algorithm>
#include <vector>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "AlarmConfig/AlarmSchemeEditor/KeyboardRoutes.h"
#include "WDXMoudleManager.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "ui_QAlarmOutEditor.h"

namespace {

constexpr int kMinSeconds = 5;
constexpr int kMaxSeconds = 43200;
constexpr int kOutputUnitType = 4;

bool IsOutputNode(const QStandardItem* item) {
    return item != nullptr && item->data(KWDXModel::ROLE_NODE_TYPE).toInt() == KWDXModel::NODE_CHANNEL &&
           item->data(KWDXModel::ROLE_UNIT_TYPE).toInt() == kOutputUnitType;
}

// The same, asked of the tree before an item is made: the devices around
// the outputs (every device of a big site) stay without items.
bool IsOutput(const KWDXComponent::TreeNode& node) {
    return node.nodeType == KWDXModel::NODE_CHANNEL && node.unitType == kOutputUnitType;
}

}  // namespace

QAlarmOutEditor::QAlarmOutEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmOutEditor) {
    m_pUi->setupUi(this);
    Init();
}

QAlarmOutEditor::~QAlarmOutEditor() { delete m_pUi; }

QString QAlarmOutEditor::UniqueIdToQStringID(qint64 uniqueId) {
    return QStringLiteral("%1$%2$0$0").arg(uniqueId).arg(3);
}

qint64 QAlarmOutEditor::QStringIdToUniqueID(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (parts.size() != 4 || parts.at(1).toInt() != 3) return -1;
    bool ok = false;
    const qint64 uniqueId = parts.at(0).toLongLong(&ok);
    return ok ? uniqueId : -1;
}

void QAlarmOutEditor::Init() {
    CreateTree();
    const QRegExp pattern(
        QStringLiteral("([1-9]([0-9]{0,3}))|([1-3]([0-9]{4}))|(4[0-2]([0-9]{3})|43[0-1]([0-9]{2}))|(43200)"));
    m_pUi->edtTime->setValidator(new QRegExpValidator(pattern, this));
    m_pUi->edtTime->setToolTip(QStringLiteral("%1s - 43200s").arg(kMinSeconds));
    m_pUi->edtTime->installEventFilter(this);
    connect(m_pUi->btnAutoOpen, &KBGUI::KBSwitchButton::toggled, this, &QAlarmOutEditor::OnToolBtnClicked);
    connect(m_pUi->edtTime, &QLineEdit::textEdited, this, &QAlarmOutEditor::OnTimeEdited);
    ClearPanel();
}

void QAlarmOutEditor::CreateTree() {
    m_pModel = new KWDXModel::GroupTreeModel(Alertwright::Devices(), 0, m_pUi->wndTree, true);
    m_pModel->SetAlarmManager(theApp.pAlarmManager);
    m_pTree = new KWDXComponent::GroupTreeCtrl(m_pUi->wndTree);
    m_pTree->GetTreeView()->setAccessibleName(tr("Alarm Output"));
    m_pTree->SetDeviceManager(Alertwright::Devices());
    m_pTree->SetModel(m_pModel);
    m_pTree->SetDragDropMode(0);
    m_pTree->HideNodeEmap(true);
    m_pTree->EnableCheckBox(true);
    for (int type : {17, 22, 10, 30, 12, 11, 27}) m_pTree->AddDeviceBlackList(type);
    m_pTree->AddChannelWhiteList(kOutputUnitType);
    for (int type : {1, 2, 3, 5, 6, 7, 0, 8}) m_pTree->AddChannelBlackList(type);
    OfferBoxesWhereOutputsAre();
    connect(m_pTree, &KWDXComponent::GroupTreeCtrl::SignalChecked, this,
            &QAlarmOutEditor::OnGroupTreeChkChanged);
    connect(m_pTree, &KWDXComponent::GroupTreeCtrl::SignalClicked, this,
            &QAlarmOutEditor::OnGroupTreeClicked);
    connect(m_pTree, &KWDXComponent::GroupTreeCtrl::SignalSearchChanged, this,
            &QAlarmOutEditor::OnSearchChanged);
    auto* layout = new QHBoxLayout(m_pUi->wndTree);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_pTree);
    // The tree leads the tab's Tab order, as it leads the tab.
    Alertwright::PlaceInTabOrder(m_pUi->wndTree, {m_pTree->findChild<QLineEdit*>(), m_pTree->GetTreeView()});
}

// A tick means the outputs below it: a device without any, and the group
// when no device has one, show no box, and a tick on the group reaches
// the devices that have outputs alone. Read by node (a big site's devices
// stay without items), before the tree shows; the site's units stay.
void QAlarmOutEditor::OfferBoxesWhereOutputsAre() {
    const KWDXModel::SiteTree* site = m_pModel->Site();
    if (site == nullptr) return;
    const QSignalBlocker quiet(m_pModel);
    const auto takeBox = [this](int node) {
        m_pModel->SetCheckable(node, false);
        m_pModel->SetNodeData(node, QVariant(), Qt::CheckStateRole);
    };
    bool anyOutput = false;
    for (int device : m_pModel->Devices()) {
        const int first = site->FirstChild(device);
        const int end = first + site->ChildCount(device);
        bool output = false;
        for (int unit = first; unit < end && !output; ++unit) output = site->Kind(unit) == kOutputUnitType;
        anyOutput = anyOutput || output;
        if (!output) takeBox(device);
    }
    if (!anyOutput) takeBox(KWDXModel::SiteTree::kGroup);
}

// Emptying the panel writes nothing into the current output.
void QAlarmOutEditor::ClearPanel() {
    m_pUi->wndSetting->setEnabled(false);
    const QSignalBlocker blockSwitch(m_pUi->btnAutoOpen);
    m_pUi->btnAutoOpen->setToggle(false);
    m_pUi->edtTime->clear();
}

void QAlarmOutEditor::UpdateData(const QList<AlarmOutInfo>& outputs) {
    m_mapOutputs.clear();
    for (const AlarmOutInfo& output : outputs) m_mapOutputs.insert(output.outputId, output);
    RefreshDevTree();
    ShowCurrentOutput();
}

// The panel shows the current output's settings, and takes edits while that
// output is the tree's chosen node, whether a search shows the node or not.
void QAlarmOutEditor::ShowCurrentOutput() {
    const auto current = m_mapOutputs.constFind(m_strCurId);
    if (m_strCurId.isEmpty() || current == m_mapOutputs.constEnd()) return;
    if (LinkableId(m_pTree->GetSelectedItem()) == m_strCurId) m_pUi->wndSetting->setEnabled(true);
    const QSignalBlocker blockSwitch(m_pUi->btnAutoOpen);
    m_pUi->btnAutoOpen->setToggle(current->autoOpen);
    m_pUi->edtTime->setText(QStringLiteral("%1").arg(current->duration));
}

int QAlarmOutEditor::GetData(QList<AlarmOutInfo>& outputs) {
    outputs.clear();
    for (auto it = m_mapOutputs.begin(); it != m_mapOutputs.end(); ++it) {
        it->outputId = it.key();
        KWDXLogic::tagOrgNode node;
        if (!Alertwright::UnitRecord(QStringIdToUniqueID(it.key()), node) ||
            node.nUnitType != kOutputUnitType)
            continue;
        outputs.append(it.value());
    }
    return 0;
}

// The control's check marks follow the linked outputs; these writes are the
// tab's own, not the user's, so the control's signals are held meanwhile.
// The outputs are marked first and each device's and group's mark summed up
// once after, so that a site of many devices is marked in one pass.
void QAlarmOutEditor::RefreshDevTree() {
    ClearPanel();
    const QSignalBlocker blockTree(m_pTree);
    for (QStandardItem* item : m_pTree->GetAllCheckedItem()) m_pTree->CheckItem(item, false);
    QStandardItem* selected = m_pTree->GetSelectedItem();
    QList<QStandardItem*> lastOutputs;  // of each device with shown outputs
    for (QStandardItem* item : m_pTree->GetAllVisibleItem(IsOutput)) {
        if (!IsOutputNode(item)) continue;
        const bool linked =
            m_mapOutputs.contains(UniqueIdToQStringID(item->data(KWDXModel::ROLE_NODE_ID).toLongLong()));
        m_pTree->CheckItem(item, linked);
        if (!lastOutputs.isEmpty() && lastOutputs.last()->parent() == item->parent())
            lastOutputs.removeLast();
        lastOutputs << item;
        if (linked && item == selected) m_pUi->wndSetting->setEnabled(true);
    }
    QList<QStandardItem*> lastDevices;  // of each group
    for (QStandardItem* output : lastOutputs) {
        m_pTree->SetParentCheckState(1, output);
        QStandardItem* device = output->parent();
        if (device == nullptr) continue;
        if (!lastDevices.isEmpty() && lastDevices.last()->parent() == device->parent())
            lastDevices.removeLast();
        lastDevices << device;
    }
    for (QStandardItem* device : lastDevices) m_pTree->SetParentCheckState(-1, device);
}

// A search never chooses: the marks follow what it shows, the panel stays
// with the current output.
void QAlarmOutEditor::OnSearchChanged(const QString& /*strFilter*/) {
    RefreshDevTree();
    ShowCurrentOutput();
}

QString QAlarmOutEditor::LinkableId(QStandardItem* item) const {
    if (!IsOutputNode(item)) return QString();
    const qint64 uniqueId = item->data(KWDXModel::ROLE_NODE_ID).toLongLong();
    KWDXLogic::tagOrgNode node;
    if (!Alertwright::UnitRecord(uniqueId, node) || !Alertwright::Devices()->IsDeviceValid(node.nDeviceId))
        return QString();
    return UniqueIdToQStringID(uniqueId);
}

void QAlarmOutEditor::OnGroupTreeChkChanged(const QModelIndex& iIndex, bool bCheck) {
    {
        const QSignalBlocker blockTree(m_pTree);
        m_pTree->UpdateSelectedState(m_pTree->GetSelectedItem(), bCheck);
    }
    std::vector<QStandardItem*> checked;
    std::vector<QStandardItem*> unchecked;
    m_pTree->GetCheckedItem(iIndex, true, checked, IsOutput);
    m_pTree->GetCheckedItem(iIndex, false, unchecked, IsOutput);
    for (QStandardItem* item : checked) {
        if (!IsOutputNode(item)) continue;
        const QString id = LinkableId(item);
        if (id.isEmpty()) {
            m_mapOutputs.remove(UniqueIdToQStringID(item->data(KWDXModel::ROLE_NODE_ID).toLongLong()));
        } else if (!m_mapOutputs.contains(id)) {
            AlarmOutInfo output;
            output.outputId = id;
            m_mapOutputs.insert(id, output);
        }
    }
    for (QStandardItem* item : unchecked)
        if (IsOutputNode(item))
            m_mapOutputs.remove(UniqueIdToQStringID(item->data(KWDXModel::ROLE_NODE_ID).toLongLong()));
}

void QAlarmOutEditor::OnGroupTreeClicked(const QModelIndex& /*index*/, int /*button*/) {
    m_strCurId.clear();
    ClearPanel();
    const QString id = LinkableId(m_pTree->GetSelectedItem());
    const auto output = m_mapOutputs.constFind(id);
    if (id.isEmpty() || output == m_mapOutputs.constEnd()) return;
    m_pUi->wndSetting->setEnabled(true);
    m_strCurId = id;
    const QSignalBlocker blockSwitch(m_pUi->btnAutoOpen);
    m_pUi->btnAutoOpen->setToggle(output->autoOpen);
    m_pUi->edtTime->setText(QStringLiteral("%1").arg(output->duration));
}

void QAlarmOutEditor::OnToolBtnClicked() {
    auto output = m_mapOutputs.find(m_strCurId);
    if (m_strCurId.isEmpty() || output == m_mapOutputs.end()) return;
    output->autoOpen = m_pUi->btnAutoOpen->isToggled();
}

void QAlarmOutEditor::OnTimeEdited() { SaveAlarmOutTime(m_pUi->edtTime->text().toInt()); }

void QAlarmOutEditor::SaveAlarmOutTime(int seconds) {
    auto output = m_mapOutputs.find(m_strCurId);
    if (m_strCurId.isEmpty() || output == m_mapOutputs.end()) return;
    output->duration = std::clamp(seconds, kMinSeconds, kMaxSeconds);
}

bool QAlarmOutEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pUi->edtTime && event->type() == QEvent::FocusOut) {
        const int seconds = m_pUi->edtTime->text().toInt();
        if (seconds > kMaxSeconds) m_pUi->edtTime->setText(QString::number(kMaxSeconds));
        if (seconds < kMinSeconds) m_pUi->edtTime->setText(QString::number(kMinSeconds));
        OnTimeEdited();
    }
    return QWidget::eventFilter(watched, event);
}
