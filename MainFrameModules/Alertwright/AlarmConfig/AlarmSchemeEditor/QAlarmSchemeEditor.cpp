#include "AlarmConfig/AlarmSchemeEditor/QAlarmSchemeEditor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardItem>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <set>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmCopyToPopup/QAlarmCopyToPopup.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDefenceTimeEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItemView.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmNotifyEditor/QAlarmNotifyEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoView.h"
#include "AlarmConfig/AlarmSchemeEditor/KeyboardRoutes.h"
#include "Bellwork/CommonFun.h"
#include "CInterfaceSetManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/QChnlModel.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QNoFocusItemDelegate.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "Groundwork/QSystem.h"
#include "Hearth/QContainManager.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBRegionKeys.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ui_QAlarmSchemeEditor.h"

namespace Alertwright {

namespace {

constexpr int kAlarmInType = 2;
constexpr int kDoorOpenType = 198;
constexpr int kEmapStream = QAlarmVideoModel::kEmapStream;
constexpr qint64 kMsgWindowRestore = 106;
// The host asks whether the page holds unsaved edits (a QString* to fill).
constexpr qint64 kMsgQueryUnsaved = 100;
constexpr qint64 kMsgTvWall = 2;
constexpr int kStartupResumeLastPage = 4;
constexpr int kMarkerColumnWidth = 28;
// Neighbouring tab buttons overlap by this much.
constexpr int kTabOverlap = 14;
// A tab is 120 px wide, wider where its caption needs it.
constexpr int kTabWidth = 120;

bool Usable(const AlarmTypeInfo& key) { return !key.sourceId.isEmpty() && key.alarmType >= 0; }

AlarmTypeInfo Key(const QString& sourceId, int type) {
    AlarmTypeInfo key;
    key.sourceId = sourceId;
    key.alarmType = type;
    return key;
}

// The device id a source id starts with; false when it is no number.
bool SourceDevice(const QString& sourceId, int64_t& deviceId) {
    bool ok = false;
    deviceId = sourceId.split(QLatin1Char('$'), Qt::KeepEmptyParts).first().toLongLong(&ok);
    return ok;
}

void Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

}  // namespace

void ClrAlarmTypeInfoByDevUID(AlarmTypeInfo& key, int64_t deviceId) {
    int64_t id = 0;
    if (SourceDevice(key.sourceId, id) && id == deviceId) key.sourceId.clear();
}

QAlarmSchemeEditor::QAlarmSchemeEditor(QWidget* parent) : QFrame(parent), m_pUi(new Ui::QAlarmSchemeEditor) {
    m_pUi->setupUi(this);
    qRegisterMetaType<int64_t>("int64_t");
    // A host without a device manager gets a page that stays disabled.
    m_pObservedDevices = Devices();
    if (m_pObservedDevices != nullptr) m_pObservedDevices->AddObserver(this);
    Init();
    if (m_pObservedDevices == nullptr) setEnabled(false);
}

QAlarmSchemeEditor::~QAlarmSchemeEditor() {
    // Returns only when no observer call runs; queued signals die with the page.
    if (m_pObservedDevices != nullptr) m_pObservedDevices->RemoveObserver(this);
    delete m_pUi;
}

void QAlarmSchemeEditor::InitLogic(CInterfaceSetManager* pInterfaceSetManager) {
    m_pInterfaceSetManager = pInterfaceSetManager;
}

void QAlarmSchemeEditor::Init() {
    Bellkit::CommonFun::SetStyleSheet(this, QStringLiteral("QAlarmSchemeEditor.css"),
                                      QStringLiteral("Alertwright"));
    m_pCurOptionBtn = m_pUi->buttonGroupType->checkedButton();
    m_alarmInTypeInfo.alarmType = kAlarmInType;
    CreateDevTree();
    m_pUi->treeAlarmIn->setItemDelegate(new Groundwork::QNoFocusItemDelegate(this));

    m_pNotifyEditor = new QAlarmNotifyEditor(m_pUi->wndSubSetting);
    m_pOutEditor = new QAlarmOutEditor(m_pUi->wndSubSetting);
    m_pVideoEditor = new QAlarmVideoEditor(m_pUi->wndSubSetting);
    m_pDoorEditor = new QAlarmDoorEditor(m_pUi->wndSubSetting);
    m_pDefenceTimeEditor = new QAlarmDefenceTimeEditor(m_pUi->wndSubSetting);
    auto* tabs = new QHBoxLayout(m_pUi->wndSubSetting);
    tabs->setContentsMargins(0, 0, 0, 0);
    const QList<QWidget*> editors = {m_pNotifyEditor, m_pOutEditor, m_pVideoEditor, m_pDoorEditor,
                                     m_pDefenceTimeEditor};
    for (QWidget* editor : editors) {
        editor->setStyleSheet(QStringLiteral("QLabel::disabled{background: transparent;}"));
        tabs->addWidget(editor);
    }

    CreateAlarmTypeList();
    const int width = m_pUi->treeAlarmIn->viewport()->width();
    m_pUi->treeAlarmIn->setColumnWidth(0, width - kMarkerColumnWidth);
    m_pUi->treeAlarmIn->setColumnWidth(1, kMarkerColumnWidth);
    m_pUi->treeAlarmIn->viewport()->installEventFilter(this);

    KeepTabStopOnChecked(m_pUi->buttonGroupType);
    KeepTabStopOnChecked(m_pUi->buttonGroupTab);
    connect(m_pUi->buttonGroupType, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &QAlarmSchemeEditor::OnOptionBtnClicked);
    connect(m_pUi->buttonGroupTab, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &QAlarmSchemeEditor::OnTabBtnClicked);
    connect(m_pUi->btnOpenStatus, &KBGUI::KBSwitchButton::toggled, this,
            &QAlarmSchemeEditor::OnOpenStatusChanged);
    connect(m_pUi->btnSave, &QPushButton::clicked, this, &QAlarmSchemeEditor::OnSave);
    connect(m_pUi->btnCopyTo, &QPushButton::clicked, this, &QAlarmSchemeEditor::OnCopyTo);
    connect(m_pNotifyEditor, &QAlarmNotifyEditor::SgnEditorChange, this,
            &QAlarmSchemeEditor::DealAlarmNotifyChanged);
    connect(m_pUi->btnAttachPic, &KBGUI::KBSwitchButton::toggled, this,
            &QAlarmSchemeEditor::OnOpenAttachPicStatusChanged);
    connect(m_pNotifyEditor, &QAlarmNotifyEditor::SignalSaveRecord, this,
            &QAlarmSchemeEditor::OnSaveNotifyRecord);
    connect(m_pVideoEditor, &QAlarmVideoEditor::SignalSaveRecord, this,
            &QAlarmSchemeEditor::OnLinkVideoSaveRecord);

    OnOptionBtnClicked();
    OnTabBtnClicked();
    ClearSelection();
    AlarmSchemeManager::Instance()->LoadAlarmInfo(m_mapAlarmInfo);

    m_pUi->btnAlarmHost->hide();
    connect(this, &QAlarmSchemeEditor::SgnNotifyUpdateFinish, this,
            &QAlarmSchemeEditor::DealNotifyUpdateFinish);
    connect(this, &QAlarmSchemeEditor::SgnDeleteDevie, this, &QAlarmSchemeEditor::DealDeleteDevie);
    m_pUi->wgtAttachPicture->hide();
    PlaceMadeWidgetsInTabOrder();
    MakeSaveTheDefaultButton();
    // F6 and Shift+F6 go between the page's parts as it reads: the device
    // tree with its search; the categories, their lists and the type's
    // switch; the tabs, the tab shown and "Copy to", which copies what
    // they show; "Save", which stores every scheme of the page.
    new KBGUI::KBRegionKeys(this, {{m_pUi->wndDevTree},
                                   {m_pUi->wndOption, m_pUi->wndSetingsHeader},
                                   {m_pUi->wndTabContainer, m_pUi->wndSubSetting, m_pUi->btnCopyTo},
                                   {m_pUi->btnSave}});
}

// The source tree and the tabs' editors are made after the form, so they
// would follow Save: the keyboard goes through the page as it reads
// instead, from the tree to the categories, the switches and tabs, the tab
// shown, and Copy to and Save last.
void QAlarmSchemeEditor::PlaceMadeWidgetsInTabOrder() {
    if (m_pGroupTree != nullptr)
        PlaceInTabOrder(m_pUi->wndDevTree,
                        {m_pGroupTree->findChild<QLineEdit*>(), m_pGroupTree->GetTreeView()});
    QWidget* last = m_pUi->btnSave;
    for (QWidget* next = last->nextInFocusChain(); next != this && isAncestorOf(next);
         next = next->nextInFocusChain())
        last = next;
    PlaceInTabOrder(last, {m_pUi->btnCopyTo, m_pUi->btnSave});
}

// The schemes are edited as in a dialog whose default button is "Save":
// Enter presses it from the controls that have no use for the key (a
// switch, a list, a tree, a field, the category and tab buttons, read as
// radio buttons), and a push button with a task of its own ("Copy to",
// "Edit Periods") takes Enter itself, as it does in a dialog. The device
// tree is no part of the scheme: Enter there chooses its row alone.
void QAlarmSchemeEditor::MakeSaveTheDefaultButton() {
    m_pUi->btnSave->setDefault(true);
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != m_pUi->btnSave && !button->isCheckable() && !m_pUi->wndDevTree->isAncestorOf(button))
            button->setAutoDefault(true);
}

void QAlarmSchemeEditor::keyPressEvent(QKeyEvent* event) {
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const QWidget* from = QApplication::focusWidget();
    if (enter && from != nullptr && !m_pUi->wndDevTree->isAncestorOf(from) && m_pUi->btnSave->isEnabled() &&
        m_pUi->btnSave->isVisible()) {
        m_pUi->btnSave->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- Choosing a source ----

void QAlarmSchemeEditor::ClearSelection() { UpdateGroupTreeSelection(QString(), -1, -1, -1); }

// A search leaves the tree's chosen node as it was: the page keeps the
// source it shows and its edits, also one that a click could no longer
// choose (its device gone offline since).
void QAlarmSchemeEditor::OnGroupTreeFocusChanged() {
    if (Devices() == nullptr || IsTreeSearch()) return;
    QStandardItem* node = m_pGroupTree != nullptr ? m_pGroupTree->GetSelectedItem() : nullptr;
    if (node == nullptr) {
        ClearSelection();
        return;
    }
    const int64_t id = node->data(KWDXModel::ROLE_NODE_ID).toLongLong();
    const int nodeType = node->data(KWDXModel::ROLE_NODE_TYPE).toInt();
    if (nodeType == KWDXModel::NODE_DEVICE) {
        SelectDevice(id);
    } else if (nodeType == KWDXModel::NODE_CHANNEL) {
        SelectChannel(id);
    } else {
        ClearSelection();
    }
}

bool QAlarmSchemeEditor::IsTreeSearch() const {
    const QMetaMethod search = QMetaMethod::fromSignal(&KWDXComponent::GroupTreeCtrl::SignalSearchChanged);
    return m_pGroupTree != nullptr && sender() == m_pGroupTree && senderSignalIndex() == search.methodIndex();
}

void QAlarmSchemeEditor::SelectDevice(int64_t deviceId) {
    const int type = Devices()->GetDeviceType(deviceId);
    KWDXLogic::IDevice* device = Devices()->GetDevice(deviceId);
    if (device == nullptr) return;
    if (!Devices()->IsDeviceValid(deviceId)) {
        device->Release();
        ClearSelection();
        return;
    }
    QString form = QStringLiteral("%1$1$0$0");
    int kind = -1;
    int channel = -1;
    if (IsOneOf(type, {2, 3, 4, 5, 14, 19, 21})) {
        kind = 2;
    } else if (type == 1) {
        kind = Devices()->GetChannelCount(deviceId, 1) < 2 ? 1 : 2;
        channel = 0;
    } else if (type == 16) {
        form = QStringLiteral("%1$3$0$0");
        kind = 3;
    } else if (type == 13 || type == 29) {
        form = QStringLiteral("%1$1$0$-1");
        kind = 7;
    } else if (type == 10) {
        // A door station without the door-station view is no villa station.
        auto* gatepost = dynamic_cast<KWDXLogic::IDeviceGatepost*>(device);
        kind = gatepost != nullptr && gatepost->GetSubKind() == 1 ? 12 : 10;
    } else if (type == 12) {
        kind = 11;
    } else if (type == 22) {
        kind = 8;
    }
    device->Release();
    if (kind < 0) {
        ClearSelection();
        return;
    }
    UpdateGroupTreeSelection(form.arg(deviceId), kind, deviceId, channel);
}

void QAlarmSchemeEditor::SelectChannel(int64_t unitId) {
    KWDXLogic::tagOrgNode node;
    if (!UnitRecord(unitId, node)) {
        ClearSelection();
        return;
    }
    KWDXLogic::IDevice* device = Devices()->GetDevice(node.nDeviceId);
    if (device == nullptr) {
        ClearSelection();
        return;
    }
    KWDXLogic::IChannel* channel = QCommon::IsDeviceChannelOnLine(node.nDeviceId, node.nNumber)
                                       ? device->GetChannel(node.nUnitType, node.nNumber)
                                       : nullptr;
    int kind = -1;
    if (channel != nullptr && channel->IsAvailable() && device->IsAvailable()) {
        if (node.nUnitType == 7) kind = 9;
        if (node.nUnitType == 6) kind = 6;
        if (node.nUnitType == 1) kind = device->GetType() == 19 ? 4 : 0;
    }
    device->Release();
    if (kind < 0) {
        ClearSelection();
        return;
    }
    UpdateGroupTreeSelection(QStringLiteral("%1$1$0$%2").arg(node.nDeviceId).arg(node.nId), kind,
                             node.nDeviceId, node.nNumber);
}

void QAlarmSchemeEditor::UpdateGroupTreeSelection(const QString& sourceId, int kind, int64_t deviceId,
                                                  int channel) {
    // Without a source there are no types to list: the category's list
    // shows again with the next source.
    if (sourceId.isEmpty()) {
        for (QWidget* part : PartsTakingTurns(m_pUi->wndOption)) ShowPart(part, false);
    }
    EnableHalf(m_pUi->wndOption, !sourceId.isEmpty());
    EnableHalf(m_pUi->wndSettings, !sourceId.isEmpty());
    if (sourceId == m_curTypeInfo.sourceId) return;
    const QString first = sourceId.split(QLatin1Char('$'), Qt::KeepEmptyParts).first();
    QStringList streams = StreamTypes(first.toInt());
    m_pNotifyEditor->SetStreamTypes(streams);
    const int type = DeviceType(first.toLongLong());
    m_pNotifyEditor->HideEmapAndEmail(type == 16);
    if (type != 16) m_pNotifyEditor->HideEmap(IsOneOf(type, {10, 12, 13, 17, 21, 22, 29}));
    if (kind == 2 && IsOneOf(type, {2, 3, 18})) m_pNotifyEditor->HideEmap(true);
    SaveCurrentData();
    m_curTypeInfo.sourceId = sourceId;
    m_curTypeInfo.alarmType = -1;
    m_curTypeInfo.deviceId = static_cast<int32_t>(deviceId);
    m_curTypeInfo.channel = channel;
    CreateAlarmInTree(sourceId);
    if (!sourceId.isEmpty()) {
        m_nSourceKind = kind;
        ChangeMode(kind, type);
        return;
    }
    m_nSourceKind = -1;
    m_curTypeInfo.alarmType = -1;
    m_alarmInTypeInfo.sourceId.clear();
    ShowScheme(AlarmInfo(), false);
    UpdateCheckStatus();
}

// ---- Categories and tabs ----

bool QAlarmSchemeEditor::DoorTabTakesPart() const {
    return !m_pUi->btnAlarm->isHidden() && !m_pUi->btnAlarmIn->isHidden() && m_pUi->btnAlarmIn->isChecked();
}

QList<QAlarmListItemView*> QAlarmSchemeEditor::TypeLists() const {
    return {m_pUi->listChannel, m_pUi->listDefence,  m_pUi->listAlarmHost, m_pUi->listDevError,
            m_pUi->listAlarm,   m_pUi->listAbnormal, m_pUi->listNormal};
}

void QAlarmSchemeEditor::DisconnectTypeLists() {
    for (QAlarmListItemView* list : TypeLists())
        disconnect(list, &QAlarmListItemView::SignalCurrentItemChanged, this,
                   &QAlarmSchemeEditor::OnTypeSelectionChanged);
}

QAlarmListItemView* QAlarmSchemeEditor::ListOf(QAbstractButton* category) const {
    if (category == m_pUi->btnChnnel) return m_pUi->listChannel;
    if (category == m_pUi->btnAlarmHost) return m_pUi->listAlarmHost;
    if (category == m_pUi->btnDevError) return m_pUi->listDevError;
    if (category == m_pUi->btnAlarm) return m_pUi->listAlarm;
    if (category == m_pUi->btnAbnormal) return m_pUi->listAbnormal;
    if (category == m_pUi->btnNormal) return m_pUi->listNormal;
    return nullptr;
}

QList<int> QAlarmSchemeEditor::MarkerTypesOf(QAbstractButton* category) const {
    if (category == m_pUi->btnChnnel)
        return AlarmSchemeCommon::ChannelAlarm() + AlarmSchemeCommon::IVSAlarm() +
               AlarmSchemeCommon::AlarmTPCEvent();
    if (category == m_pUi->btnAlarmHost) return AlarmSchemeCommon::AlarmHostEvent();
    if (category == m_pUi->btnDevError) return AlarmSchemeCommon::DeviceError();
    if (category == m_pUi->btnAlarm)
        return AlarmSchemeCommon::ACSAlarmEvent() + AlarmSchemeCommon::ACSDeveceError() +
               AlarmSchemeCommon::SmartLockAlarmEvent() + AlarmSchemeCommon::SmartLockDeveceError() +
               AlarmSchemeCommon::GatepostAlarmEvent() + AlarmSchemeCommon::RoomsetAlarmEvent() +
               AlarmSchemeCommon::VILLAAlarmEvent();
    if (category == m_pUi->btnAbnormal) return AlarmSchemeCommon::ACSAbnormalEvent();
    if (category == m_pUi->btnNormal) return AlarmSchemeCommon::ACSNormalEventEx();
    return {};
}

void QAlarmSchemeEditor::OnOptionBtnClicked() {
    if (m_pUi->btnLinkDoor->isChecked() && !DoorTabTakesPart()) m_pUi->btnNotify->setChecked(true);
    OnTabBtnClicked();
    UpdateOptionWnd();
    SaveCurrentData();
    QAbstractButton* category = m_pUi->buttonGroupType->checkedButton();
    m_pCurOptionBtn = category;
    m_alarmInTypeInfo.sourceId.clear();
    m_curTypeInfo.alarmType = -1;
    EnableHalf(m_pUi->wndSettings, true);
    DisconnectTypeLists();
    disconnect(m_pUi->treeAlarmIn, &QTreeWidget::currentItemChanged, this,
               &QAlarmSchemeEditor::OnAlarmInChanged);
    // Only the category's list or tree shows; one that stays shown is not
    // hidden and shown again.
    QAlarmListItemView* shown = ListOf(category);
    for (QAlarmListItemView* list : TypeLists())
        if (list != shown) ShowPart(list, false);
    ShowPart(m_pUi->treeAlarmIn, category == m_pUi->btnAlarmIn);
    if (QAlarmListItemView* list = shown) {
        ShowPart(list, true);
        m_curTypeInfo.alarmType = list->GetCurrentAlarmType();
        connect(list, &QAlarmListItemView::SignalCurrentItemChanged, this,
                &QAlarmSchemeEditor::OnTypeSelectionChanged);
    } else if (category == m_pUi->btnAlarmIn) {
        QTreeWidgetItem* current = m_pUi->treeAlarmIn->currentItem();
        const QVariant input = current != nullptr ? current->data(0, Qt::UserRole) : QVariant();
        EnableHalf(m_pUi->wndSettings, input.isValid());
        if (input.isValid()) m_alarmInTypeInfo.sourceId = input.toString();
        connect(m_pUi->treeAlarmIn, &QTreeWidget::currentItemChanged, this,
                &QAlarmSchemeEditor::OnAlarmInChanged);
    }
    UpdateAlarmData();
}

// A column laid out as it stands is left: new separators in place of the
// old would tell a reader of widgets made and gone, and nothing changed.
void QAlarmSchemeEditor::UpdateOptionWnd() {
    QLayout* layout = m_pUi->wndOption->layout();
    // The column, a null for each separator.
    QList<QWidget*> column;
    for (QAbstractButton* button : m_pUi->buttonGroupType->buttons()) {
        if (button->isHidden()) continue;
        column.append(button);
        column.append(button->isChecked() ? m_pUi->wndContainer : nullptr);
    }
    if (!column.isEmpty() && column.last() == nullptr) column.removeLast();
    if (!column.isEmpty()) column.prepend(m_pUi->wgtAttachPicture);
    const auto isSeparator = [](const QWidget* widget) {
        return widget != nullptr && widget->objectName() == QLatin1String("separator");
    };
    bool same = layout->count() == column.size();
    for (int i = 0; same && i < column.size(); ++i) {
        QWidget* laid = layout->itemAt(i)->widget();
        same = column.at(i) == nullptr ? isSeparator(laid) : laid == column.at(i);
    }
    if (same) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (isSeparator(item->widget())) delete item->widget();
        delete item;
    }
    for (QWidget* widget : column) {
        if (widget == nullptr) {
            widget = new QWidget(m_pUi->wndOption);
            widget->setObjectName(QStringLiteral("separator"));
            widget->setFixedHeight(2);
        }
        layout->addWidget(widget);
    }
}

void QAlarmSchemeEditor::OnTabBtnClicked() {
    UpdateTabWnd();
    const QList<QWidget*> editors = {m_pNotifyEditor, m_pVideoEditor, m_pDoorEditor, m_pOutEditor,
                                     m_pDefenceTimeEditor};
    const QList<QAbstractButton*> buttons = {m_pUi->btnNotify, m_pUi->btnVideo, m_pUi->btnLinkDoor,
                                             m_pUi->btnAlarmOut, m_pUi->btnDefTime};
    for (int i = 0; i < editors.size(); ++i)
        if (!buttons.at(i)->isChecked()) ShowPart(editors.at(i), false);
    for (int i = 0; i < editors.size(); ++i)
        if (buttons.at(i)->isChecked()) ShowPart(editors.at(i), true);
}

QList<QWidget*> QAlarmSchemeEditor::PartsTakingTurns(QWidget* half) const {
    QList<QWidget*> parts;
    if (half == m_pUi->wndOption) {
        for (QAlarmListItemView* list : TypeLists()) parts << list;
        parts << m_pUi->treeAlarmIn;
    } else if (half == m_pUi->wndSettings) {
        parts = {m_pNotifyEditor, m_pOutEditor, m_pVideoEditor, m_pDoorEditor, m_pDefenceTimeEditor};
    }
    return parts;
}

// Disabling a part inside a disabled half changes nothing a person or a
// reader sees (it is disabled already) and costs nothing.
void QAlarmSchemeEditor::EnableHalf(QWidget* half, bool enabled) {
    if (enabled && !half->isEnabledTo(this)) {
        for (QWidget* part : PartsTakingTurns(half))
            if (part != nullptr && part->isHidden()) part->setEnabled(false);
    }
    half->setEnabled(enabled);
}

void QAlarmSchemeEditor::ShowPart(QWidget* part, bool shown) {
    if (shown) part->setEnabled(true);
    part->setVisible(shown);
}

void QAlarmSchemeEditor::UpdateTabWnd() {
    const bool door = DoorTabTakesPart();
    const QList<QAbstractButton*> buttons = m_pUi->buttonGroupTab->buttons();
    const int height = m_pUi->wndTabContainer->height();
    int x = 0;
    for (QAbstractButton* button : buttons) {
        if (button == m_pUi->btnLinkDoor && !door) continue;
        button->ensurePolished();  // measured in the sheet's font
        // The centred caption keeps, beside the neighbours that overlap
        // either edge, the room a tab bar gives a tab's caption on each side.
        const int room = button->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, button) / 2;
        button->setFixedWidth(std::max(
            kTabWidth, button->fontMetrics().horizontalAdvance(button->text()) + 2 * (kTabOverlap + room)));
        button->move(x, height - button->height());
        x += button->width() - kTabOverlap;
    }
    for (int i = buttons.size() - 1; i >= 0; --i) buttons.at(i)->raise();
    if (QAbstractButton* checked = m_pUi->buttonGroupTab->checkedButton()) checked->raise();
}

// ---- Showing and writing back the scheme ----

void QAlarmSchemeEditor::OnTypeSelectionChanged(QString /*text*/, int type) {
    if (type == m_curTypeInfo.alarmType) {
        m_pUi->lblSettingType->setText(AlarmSchemeCommon::GetAlarmNameByType(type, true, 0));
        return;
    }
    UpdateTabWnd();
    SaveCurrentData();
    m_curTypeInfo.alarmType = type;
    UpdateAlarmData();
}

void QAlarmSchemeEditor::OnAlarmInChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (current == previous) return;
    SaveCurrentData();
    const QVariant input = current != nullptr ? current->data(0, Qt::UserRole) : QVariant();
    EnableHalf(m_pUi->wndSettings, input.isValid());
    m_alarmInTypeInfo.sourceId = input.isValid() ? input.toString() : QString();
    UpdateAlarmData();
}

void QAlarmSchemeEditor::ShowScheme(const AlarmInfo& info, bool channelCategory) {
    CloseCopyToOfAnotherScheme();
    m_pUi->btnOpenStatus->setToggle(info.enable);
    m_pUi->btnAttachPic->setToggle(info.attachPicture);
    m_pNotifyEditor->UpdateData(info.notify, channelCategory);
    m_pVideoEditor->UpdateData(info.videoLink);
    m_pDoorEditor->UpdateDoorData(info.doors);
    m_pOutEditor->UpdateData(info.alarmOuts);
    m_pDefenceTimeEditor->UpdateData(info.defenceTime);
    m_shownScheme = ShownData();
}

// The copy-to popup does not block the page, yet its OK copies the scheme
// it was opened for: once the page shows another source or type, the ticks
// in it are no longer meant for what is shown, so it goes.
void QAlarmSchemeEditor::CloseCopyToOfAnotherScheme() {
    if (m_pCopyToPopup == nullptr || !m_pCopyToPopup->isVisible()) return;
    const bool same = m_curTypeInfo.sourceId == m_copyCurTypeInfo.sourceId &&
                      m_curTypeInfo.alarmType == m_copyCurTypeInfo.alarmType &&
                      m_alarmInTypeInfo.sourceId == m_copyAlarmInTypeInfo.sourceId;
    if (!same) m_pCopyToPopup->close();
}

void QAlarmSchemeEditor::UpdateAlarmData() {
    const AlarmTypeInfo key = m_pUi->btnAlarmIn->isChecked() ? m_alarmInTypeInfo : m_curTypeInfo;
    m_pUi->lblSettingType->setText(AlarmSchemeCommon::GetAlarmNameByType(key.alarmType, true, 0));
    AlarmInfo unstored;
    AlarmInfo* info = Usable(key) ? &m_mapAlarmInfo[key] : &unstored;
    // Every type of a source shows one attach-picture value.
    bool attachPicture = info->attachPicture;
    const auto& schemes = m_mapAlarmInfo;
    for (auto it = schemes.lowerBound(Key(key.sourceId, INT_MIN));
         it != schemes.constEnd() && it.key().sourceId == key.sourceId; ++it) {
        if (it.key().alarmType == key.alarmType) continue;
        attachPicture = it.value().attachPicture;
        break;
    }
    UpdateCheckStatus();
    info->attachPicture = attachPicture;
    ShowScheme(*info, m_pUi->btnChnnel->isChecked());
    m_pUi->btnLinkDoor->setVisible(DoorTabTakesPart());
}

void QAlarmSchemeEditor::UpdateCheckStatus() {
    const auto& schemes = m_mapAlarmInfo;
    auto enabled = [&schemes](const QString& sourceId, int type) {
        const auto it = schemes.constFind(Key(sourceId, type));
        return it != schemes.constEnd() && it.value().enable;
    };
    if (m_pUi->btnAlarmIn->isChecked()) {
        QTreeWidgetItem* device = m_pUi->treeAlarmIn->topLevelItem(0);
        if (device == nullptr) return;
        for (int i = 0; i < device->childCount(); ++i) {
            const QVariant input = device->child(i)->data(0, Qt::UserRole);
            SetTreeItemChecked(device->child(i), input.isValid() && enabled(input.toString(), kAlarmInType));
        }
        return;
    }
    QAbstractButton* category = m_pUi->buttonGroupType->checkedButton();
    QAlarmListItemView* list = ListOf(category);
    if (list == nullptr) return;
    for (int type : MarkerTypesOf(category)) list->SetItemOn(type, enabled(m_curTypeInfo.sourceId, type));
}

AlarmTypeInfo* QAlarmSchemeEditor::SwitchKey() {
    if (m_pUi->btnAlarmIn->isChecked() && !m_alarmInTypeInfo.sourceId.isEmpty()) return &m_alarmInTypeInfo;
    if (Usable(m_curTypeInfo)) return &m_curTypeInfo;
    return nullptr;
}

void QAlarmSchemeEditor::OnOpenStatusChanged() {
    AlarmTypeInfo* key = SwitchKey();
    if (key == nullptr) return;
    m_mapAlarmInfo[*key].enable = m_pUi->btnOpenStatus->isToggled();
    UpdateCheckStatus();
}

void QAlarmSchemeEditor::OnOpenAttachPicStatusChanged() {
    AlarmTypeInfo* key = SwitchKey();
    if (key == nullptr) return;
    const bool on = m_pUi->btnAttachPic->isToggled();
    if (on) Notify(tr("Opening picture enable will increase traffic consumption."));
    m_mapAlarmInfo[*key].attachPicture = on;
    for (auto it = m_mapAlarmInfo.begin(); it != m_mapAlarmInfo.end(); ++it)
        if (it.key().sourceId == key->sourceId) it.value().attachPicture = on;
    UpdateCheckStatus();
}

void QAlarmSchemeEditor::DealAlarmNotifyChanged(AlarmNotify_e /*eAlarmNotify*/, bool togled) {
    if (!togled || m_pUi->btnOpenStatus->isToggled()) return;
    // Yes arms the scheme: Enter answers No, as the device questions do.
    const int answer = KBGUI::KBMessageBox::ShowInformation(
        nullptr, tr("Prompt"), tr("The alarm switch is not enabled. Do you want to enable it right now?"),
        KBGUI::KBMessageBox::kQuestionButtons, KBGUI::KBMessageBox::kNegative);
    if (answer != KBGUI::KBMessageBox::kYes) return;
    m_pUi->btnOpenStatus->setToggle(true);
    // The switch announces nothing when set: the scheme and its marker follow here.
    OnOpenStatusChanged();
}

// The record warnings compare the linked video windows with the shown
// channel; this client offers no linked video windows yet.
// Bindings are written "device$1$unit type$unit number", the shown source
// "device$1$0$unit id": both are compared as the device id and the channel
// number (the unit record's; 0 for a single camera).
bool QAlarmSchemeEditor::RecordsShownChannel(const AlarmLinkVideoChannelInfo& binding) const {
    if (!binding.record || binding.streamType == kEmapStream || m_curTypeInfo.channel < 0) return false;
    qint64 deviceId = -1;
    int channel = -1;
    if (!QChnlModel::GetIdFromCStr(binding.channelId.toUtf8().constData(), deviceId, channel)) return false;
    return deviceId == m_curTypeInfo.deviceId && channel == m_curTypeInfo.channel;
}

void QAlarmSchemeEditor::OnSaveNotifyRecord() {
    AlarmVideoLinkInfo video;
    m_pVideoEditor->GetData(video);
    for (const AlarmLinkVideoChannelInfo& binding : qAsConst(video.channels)) {
        if (!RecordsShownChannel(binding)) continue;
        Notify(tr("Save the video repeat of the current device."));
        return;
    }
}

void QAlarmSchemeEditor::OnLinkVideoSaveRecord(int iWndId) {
    AlarmVideoLinkInfo video;
    m_pVideoEditor->GetData(video);
    const auto binding = video.channels.constFind(iWndId);
    if (binding != video.channels.constEnd() && RecordsShownChannel(binding.value()))
        Notify(tr("Save the video repeat of the current device."));
}

AlarmInfo QAlarmSchemeEditor::ShownData() {
    AlarmInfo info;
    info.enable = m_pUi->btnOpenStatus->isToggled();
    info.attachPicture = m_pUi->btnAttachPic->isToggled();
    m_pNotifyEditor->GetData(info.notify);
    m_pVideoEditor->GetData(info.videoLink);
    m_pDoorEditor->GetDoorData(info.doors);
    m_pOutEditor->GetData(info.alarmOuts);
    m_pDefenceTimeEditor->GetData(info.defenceTime);
    return info;
}

bool QAlarmSchemeEditor::HasUnsavedEdits() {
    return m_bEdited ||
           (SwitchKey() != nullptr && !AlarmSchemeManager::SameScheme(ShownData(), m_shownScheme));
}

void QAlarmSchemeEditor::SaveCurrentData() {
    AlarmTypeInfo* key = nullptr;
    if (m_pCurOptionBtn == m_pUi->btnAlarmIn && !m_alarmInTypeInfo.sourceId.isEmpty()) {
        key = &m_alarmInTypeInfo;
    } else if (Usable(m_curTypeInfo)) {
        key = &m_curTypeInfo;
    } else {
        return;
    }
    AlarmInfo& info = m_mapAlarmInfo[*key];
    info = ShownData();
    // What the controls hold other than what they were given is the user's.
    if (!AlarmSchemeManager::SameScheme(info, m_shownScheme)) m_bEdited = true;
    m_shownScheme = info;
    if (info.videoLink.linkTvWall && m_pInterfaceSetManager != nullptr)
        QCommon::QtSendMessage(m_pInterfaceSetManager->GetContainManager(), kMsgTvWall, 0, 4, 0);
    if (m_curTypeInfo.alarmType != kDoorOpenType) return;
    // The door-open scheme stands for every door-open type of the source.
    const AlarmInfo doorOpen = m_mapAlarmInfo[m_curTypeInfo];
    for (int type : AlarmSchemeCommon::ACSOpenDoorEvent()) {
        AlarmTypeInfo each = m_curTypeInfo;
        each.alarmType = type;
        m_mapAlarmInfo[each] = doorOpen;
    }
}

bool QAlarmSchemeEditor::SaveSchemes() {
    if (AlarmSchemeManager::Instance()->SaveAlarmInfo(m_mapAlarmInfo, false)) {
        m_bEdited = false;
        m_shownScheme = ShownData();
        return true;
    }
    // Changed and not stored (a copy-to changes the map itself).
    m_bEdited = true;
    Notify(tr("The alarm schemes could not be saved; they are kept here until the next save."));
    return false;
}

void QAlarmSchemeEditor::OnSave() {
    SaveCurrentData();
    SaveSchemes();
}

// ---- Device and host events ----

int QAlarmSchemeEditor::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event != nullptr && event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED)
        emit SgnDeleteDevie(event->deviceId);
    return 0;
}

int QAlarmSchemeEditor::NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event != nullptr && event->eventId == KWDXLogic::EVENT_DEVICE_INFO_UPDATED)
        emit SgnNotifyUpdateFinish(event->deviceId);
    return 0;
}

void QAlarmSchemeEditor::DealDeleteDevie(int64_t deviceUniqueID) {
    // A page left showing the removed device's scheme would take edits that
    // no write-back keeps; it shows no source instead. Clearing first also
    // writes the shown values back, into schemes erased right below.
    int64_t shown = 0;
    if (SourceDevice(m_curTypeInfo.sourceId, shown) && shown == deviceUniqueID) ClearSelection();
    for (auto it = m_mapAlarmInfo.begin(); it != m_mapAlarmInfo.end();) {
        int64_t deviceId = 0;
        if (SourceDevice(it.key().sourceId, deviceId) && deviceId == deviceUniqueID) {
            it = m_mapAlarmInfo.erase(it);
        } else {
            ++it;
        }
    }
    ClrAlarmTypeInfoByDevUID(m_curTypeInfo, deviceUniqueID);
    ClrAlarmTypeInfoByDevUID(m_alarmInTypeInfo, deviceUniqueID);
}

void QAlarmSchemeEditor::DealNotifyUpdateFinish(int64_t deviceUniqueID) {
    if (DeviceType(deviceUniqueID) != 16 || m_pGroupTree == nullptr) return;
    std::set<int64_t> videos;
    AddVideoUnits(deviceUniqueID, videos);
    m_pGroupTree->HideNodeChannel(videos);
}

void QAlarmSchemeEditor::customEvent(QEvent* event) {
    if (event->type() != ModuleMessageEvent::EventType) return;
    const auto* message = static_cast<ModuleMessageEvent*>(event);
    if (message->code == kMsgQueryUnsaved) {
        auto* unsaved = reinterpret_cast<QString*>(message->arg1);
        if (unsaved != nullptr && HasUnsavedEdits()) *unsaved = tr("Configuration not saved.");
        return;
    }
    auto** answer = reinterpret_cast<QRecoverSubWndBase**>(message->arg2);
    if (message->code != kMsgWindowRestore || answer == nullptr) return;
    if (QSystem::GetInstance()->m_nInitialPage != kStartupResumeLastPage) return;
    *answer = new QRecoverSubWndBase(static_cast<int>(message->arg1), MODULE_INDEX_ALARMCONFIG,
                                     QByteArrayLiteral("QRecoverSubWndBase"), !isHidden());
}

bool QAlarmSchemeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pUi->treeAlarmIn->viewport() && event->type() == QEvent::Resize) {
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        m_pUi->treeAlarmIn->setColumnWidth(0, width - kMarkerColumnWidth);
        m_pUi->treeAlarmIn->setColumnWidth(1, kMarkerColumnWidth);
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace Alertwright
