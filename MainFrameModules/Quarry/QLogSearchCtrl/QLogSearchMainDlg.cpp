/*
 * Lays out the log-search page and switches it between three result tables: one shared by the
 * system and operation logs, one for alarms and one for device logs. m_nSearchKind (0 client, 1
 * device) and m_nClientLogType (2 alarm) together decide which table, filters, calendar and paging
 * figures are in use. Counts and current pages are kept apart for client, alarm and device logs,
 * so a change of tab restores them without a new search. Events from the SDK and the device
 * manager reach the page through signals or an atomic flag, and the slots then refresh the lists.
 */
#include "QLogSearchCtrl/QLogSearchMainDlg.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QRegExpValidator>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Bellwork/CommonFun.h"
#include "WDXMoudleManager.h"
#include "Groundwork/CDictionaryInfo.h"
#include "Groundwork/QIvsAtlasDlg.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "Groundwork/QStyleTableView.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBSkin.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "QLogSearchCtrl/DecrInfoTexts.h"
#include "QLogSearchCtrl/DevLogDeviceList.h"
#include "QLogSearchCtrl/LogTableColumns.h"
#include "QLogSearchCtrl/QNoFocusItemDelegate.h"

namespace {

// Result code that QUELTCallback turns into a notification.
constexpr int kUnauthorized = 0x11010029;
// The message code and the initial-page setting that customEvent requires before it answers.
constexpr int kResumeQuestion = 106;
constexpr int kResumeLastPage = 4;
// Device type that FillAlarmDevices leaves out unless the language is zh_cn.
constexpr int kDeviceKeptOutOfAlarmFilter = 16;
constexpr int kDeviceTreeIndentation = 12;

// Read from theApp at each call and possibly null, so callers test the result before they use it.
Quelt::IXSDKDevConfigEx* DevConfigEx() {
    return static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
}

// Gives one icon three pictures, one per mode, so the view can swap them by itself. For the name
// Journal-Local the Active picture is Quarry/Journal-Local-h.png under the current skin's folder.
QIcon NavigationIcon(const QString& name) {
    const QString skin = KBGUI::GetSkinVersion();
    QIcon icon;
    const struct {
        const char* suffix;
        QIcon::Mode mode;
    } states[] = {{"n", QIcon::Normal}, {"h", QIcon::Active}, {"p", QIcon::Selected}};
    for (const auto& state : states) {
        const QString file =
            QStringLiteral("%1/Quarry/%2-%3.png").arg(skin, name, QLatin1String(state.suffix));
        icon.addFile(Bellkit::CommonFun::GetSkinPathEx(QString(), file), QSize(), state.mode, QIcon::Off);
    }
    return icon;
}

// The model must already have at least as many columns as there are headers: Qt ignores header
// data for a column that does not exist.
void SetHeaders(QStandardItemModel* model, const QStringList& headers) {
    for (int i = 0; i < headers.size(); ++i)
        model->setHeaderData(i, Qt::Horizontal, headers.at(i), Qt::EditRole);
}

}  // namespace

// The order of the steps matters. The tables and the box pointers must exist before OnInitDialog
// fills them, NameForReaders reads texts that OnInitDialog adds, and InitMdlInside connects the
// log type box and the paging bar last, so that filling them does not run their slots.
QLogSearchMainDlg::QLogSearchMainDlg(QWidget* parent) : QDlgSkin(parent) {
    ui.setupUi(this);
    // The host knows a module's page by the module's name.
    setObjectName(QStringLiteral("Quarry"));
    ui.TabList->SetShadeWidgetParent(this);
    ui.TabList->SetAutoType(true);
    m_pPageComponent = ui.wndPage;
    m_pClientLogSearch = static_cast<DCM::IClientLogSearchComponent*>(theApp.pClientLogSearchComponent);
    // The search component may be missing; it gets the description texts only when it is there.
    if (m_pClientLogSearch != nullptr) m_pClientLogSearch->SetDescriptionTexts(DecrInfoTexts::TableTexts());
    m_pDecrInfoCombo = ui.comboDecr;
    m_pCmbLogType = ui.m_cmLogType;

    m_pClientLogTable = new QStyleTableView(ui.wndView);
    m_pDevLogTable = new QStyleTableView(ui.wndView);
    m_pAlarmLogTable = new QStyleTableView(ui.wndView);
    // All three tables share one layout without margins. ShowOnlyTable keeps a single one visible,
    // and that one takes the whole area.
    auto* tables = new QHBoxLayout(ui.wndView);
    tables->setSpacing(0);
    tables->setContentsMargins(0, 0, 0, 0);
    for (QStyleTableView* table : {m_pClientLogTable, m_pDevLogTable, m_pAlarmLogTable}) {
        table->setAttribute(Qt::WA_MacShowFocusRect, false);
        tables->addWidget(table);
    }

    // Space to U+9FA5, the percent sign excepted.
    ui.m_EditKeyword->setMaxLength(256);
    ui.m_EditKeyword->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("^[ -$&-\\x9FA5]*$"), Qt::CaseSensitive, QRegExp::RegExp), this));

    m_pDeviceDevNameCombo = ui.comboDeviceDevName;
    m_pDevLogDevices = new DevLogDeviceList(this);
    // The box reads its entries straight from this model, so refreshing the model is enough to
    // change what the box holds.
    m_pDeviceDevNameCombo->setModel(m_pDevLogDevices);
    m_pClientDevNameCombo = ui.comboClientDevName;
    m_pCmbDevLogType = ui.m_cmDevlogtype;

    InitTooList();
    OnInitDialog();
    NameForReaders();
    InitMdlInside(theApp.pQUELT);
    // Registered only after the widgets and the device list exist, because events may arrive from
    // then on. The destructor removes the observer again.
    if (theApp.pDeviceManager) theApp.pDeviceManager->AddObserver(this);
    m_pDictionaryInfo = new CDictionaryInfo(nullptr);
    Bellkit::CommonFun::SetStyleSheet(this, QStringLiteral("QLogSearchMainDlg.qss"),
                                      QStringLiteral("Quarry"));
}

// Frees what has no QObject parent: the atlas dialogs, the three source models, the dictionary and
// the client rows. The proxies and the device list are children of the dialog and go with it
// afterwards.
QLogSearchMainDlg::~QLogSearchMainDlg() {
    delete m_pIvsAlarmAtlasDlg;
    m_pIvsAlarmAtlasDlg = nullptr;
    delete m_pIvsFaceAtlasDlg;
    m_pIvsFaceAtlasDlg = nullptr;
    delete m_pAlarmLogModel;
    m_pAlarmLogModel = nullptr;
    delete m_pDevLogModel;
    m_pDevLogModel = nullptr;
    delete m_pClientLogModel;
    m_pClientLogModel = nullptr;
    delete m_pDictionaryInfo;
    m_pDictionaryInfo = nullptr;
    // Unregistering waits for a callback that is running: none comes later.
    if (m_pLogModule) m_pLogModule->RemoveCallBack(&QLogSearchMainDlg::QUELTCallback, this);
    // Only a registration that succeeded in InitMdlInside is undone.
    if (m_bDevConfigCallback && DevConfigEx())
        DevConfigEx()->RemoveCallBack(&QLogSearchMainDlg::QUELTCallback, this);
    m_mapDevLog.clear();
    // A request still held goes out once more with search state 2. The callback is already
    // unregistered here, so no answer to it comes back to this dialog. The reference is released
    // only after the sending, since the call still needs the object.
    if (m_pDevLogRequest) {
        m_pDevLogRequest->nSearchState = 2;
        if (DevConfigEx()) DevConfigEx()->SendGetConfigEx(m_pDevLogRequest);
    }
    m_mapAlarmLog.clear();
    if (m_pDevLogRequest) {
        m_pDevLogRequest->Release();
        m_pDevLogRequest = nullptr;
    }
    // Both maps own their rows through raw pointers, so clearing them alone would leak.
    DeleteClientRows(m_mapClientLog);
    DeleteClientRows(m_mapExportClientLog);
    if (theApp.pDeviceManager) theApp.pDeviceManager->RemoveObserver(this);
}

void QLogSearchMainDlg::InitTooList() {
    ui.TabList->AddItem(tr("Client"), NavigationIcon(QStringLiteral("Journal-Local")));
    ui.TabList->AddItem(tr("Device"), NavigationIcon(QStringLiteral("Journal-Device")));
    // Chosen before the click slot is connected; OnInitDialog lays out the first tab itself. The
    // order of the two items fixes the indexes that OnToolListCurrentIndexChanged compares: 0
    // client, 1 device.
    ui.TabList->SetCurrentIndex(0);
    connect(ui.TabList, &Bellkit::CNavigationBarCtrl::SignalClickedItem, this,
            &QLogSearchMainDlg::OnToolListCurrentIndexChanged);
    connect(this, &QLogSearchMainDlg::sgnDevChangedResponse, this, &QLogSearchMainDlg::OnDevChangedResponse);
}

// The labels beside the fields name them through the form; these controls
// stand where no label of theirs can: inside the shared calendar and tree,
// and the tables, which are read by the log they show.
void QLogSearchMainDlg::NameForReaders() {
    // The edit fields belong to the shared calendar and are found by object name. A field that is
    // not found just stays unnamed.
    for (KBGUI::KBDateTimeCalendar* calendar : {ui.dateTimesClient, ui.dateTimesDev}) {
        if (auto* start = calendar->findChild<QDateTimeEdit*>(QStringLiteral("edtStart")))
            start->setAccessibleName(tr("Start Time"));
        if (auto* end = calendar->findChild<QDateTimeEdit*>(QStringLiteral("edtEnd")))
            end->setAccessibleName(tr("End Time"));
    }
    if (QWidget* tree = ui.wgtDevice->GetTreeView()) tree->setAccessibleName(ui.labDevice->text());
    // This table serves more than one log type, so its name follows the type box.
    m_pClientLogTable->setAccessibleName(m_pCmbLogType->currentText());
    connect(m_pCmbLogType, &QComboBox::currentTextChanged, m_pClientLogTable, &QWidget::setAccessibleName);
    // Index 2 is the alarm entry added in OnInitDialog, which therefore has to run first.
    m_pAlarmLogTable->setAccessibleName(m_pCmbLogType->itemText(2));
    m_pDevLogTable->setAccessibleName(tr("Device"));
}

// Fills in the caller's model and proxy pointers and puts the proxy between model and view, so
// sorting leaves the source rows in place. The model gets no parent and is deleted in the
// destructor; the proxy belongs to the dialog.
void QLogSearchMainDlg::BuildTable(QStandardItemModel*& model, QListSortFilterProxyModel*& proxy,
                                   QStyleTableView* table, const QStringList& headers,
                                   int minimumSectionSize) {
    // Created with its full column count, since SetHeaders can only label columns that exist.
    model = new QStandardItemModel(0, headers.size());
    SetHeaders(model, headers);
    proxy = new QListSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    table->setModel(proxy);
    table->horizontalHeader()->setMinimumSectionSize(minimumSectionSize);
    // Stops editing by the user only; code such as Renumber still writes cells through the proxy.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
}

// Prepares tables, boxes, device tree and first view. The column order given here is what
// FitColumns refers to by number.
void QLogSearchMainDlg::OnInitDialog() {
    BuildTable(m_pClientLogModel, m_pClientLogProxy, m_pClientLogTable,
               {QObject::tr("No."), tr("Time"), tr("User Name"), tr("Event Type"), tr("Device"),
                tr("Channel Name"), tr("Remark")},
               50);
    BuildTable(m_pDevLogModel, m_pDevLogProxy, m_pDevLogTable,
               {QObject::tr("No."), tr("Time"), tr("User Name"), tr("Log Type"), tr("Remark")}, 60);
    BuildTable(m_pAlarmLogModel, m_pAlarmLogProxy, m_pAlarmLogTable,
               {QObject::tr("No."), tr("Time"), tr("Alarm Type"), tr("Event Type"), tr("Device"),
                tr("Channel Name"), tr("Handling Remark"), tr("Operation"), tr("Remark")},
               50);
    ResetTimes();

    // The position in this box, not the attached number, becomes m_nClientLogType: position 0 is
    // the system log, 1 the operation log and 2 the alarm log.
    m_pCmbLogType->addItem(tr("System Log"), 1);
    m_pCmbLogType->addItem(tr("Operate Log"), 2);
    m_pCmbLogType->addItem(tr("Alarm Log"), 3);
    // The attached value -1 stands for no restriction and matches the starting value of
    // m_nHandleState; the event box below does the same for m_nEventState.
    ui.cmbHandleState->addItem(tr("All"), -1);
    ui.cmbHandleState->addItem(tr("Handled"), 2);
    ui.cmbHandleState->addItem(tr("Unhandled"), 16);
    ui.cmbEventState->addItem(tr("All"), -1);
    ui.cmbEventState->addItem(tr("Event Occur"), 1);
    ui.cmbEventState->addItem(tr("Event Disappear"), 2);
    // The attached value is one more than the position: the first entry carries 1, the tenth 10.
    for (int i = 0; i <= 9; ++i) m_pCmbDevLogType->addItem(GetDevLogTypeByIndex(i), i + 1);

    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    m_pGroupTreeModel = new KWDXModel::GroupTreeModel(devices, 1, this, true);
    ui.wgtDevice->SetDeviceManager(devices);
    ui.wgtDevice->SetModel(m_pGroupTreeModel);
    ui.wgtDevice->SetDragDropMode(0);
    ui.wgtDevice->AddDeviceBlackList(22);
    ui.wgtDevice->DelChannelWhiteList(5);
    ui.wgtDevice->AddDeviceBlackList(27);
    ui.wgtDevice->HideNodeEmap();
    ui.wgtDevice->SetFilterOneDevChannelButSomeTypes(true, 11, {6});
    // In a column as narrow as the boxes below it, a shallower indentation
    // than Qt's leaves the channels' names room to show whole.
    ui.wgtDevice->GetTreeView()->setIndentation(kDeviceTreeIndentation);

    // The alarm log's device filter is filled when the alarm log first
    // shows: a site's many devices are no cost of the start.
    m_pClientDevNameCombo->OnSetEditContent();

    m_nPerPage = 20;
    m_nLastPerPage = 20;
    // The member starts at 0, and with 0 OnClientLogRadioBtnClick would return at once. The value
    // -1 matches neither tab, so the call below really sets up the client view.
    m_nSearchKind = -1;
    OnClientLogRadioBtnClick();
    // The paging signals are not connected yet, so the bar's present values are handed to the
    // slots directly.
    OnPerPage(m_pPageComponent->GetNumPerPage());
    OnPage(m_pPageComponent->GetCurPage());
    m_pPageComponent->SetCount(static_cast<int>(m_mapClientLog.size()));

    for (QStyleTableView* table : {m_pClientLogTable, m_pDevLogTable, m_pAlarmLogTable}) {
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // A view does not take ownership of its delegate, hence the dialog as parent.
        table->setItemDelegate(new QNoFocusItemDelegate(this));
        // A text its column narrows goes on more lines, its row grown to
        // hold them (LogTableColumns).
        table->setWordWrap(true);
        table->setTextElideMode(Qt::ElideRight);
        // The filter sits on the viewport, whose width is what the columns share, so eventFilter
        // sees each change of that width.
        table->viewport()->installEventFilter(this);
        FitColumns(table);
    }
    // These slots are connected after the boxes were filled, so adding the entries above does not
    // count as a choice.
    connect(ui.wgtDevice, &KWDXComponent::GroupTreeCtrl::SignalClicked, this,
            &QLogSearchMainDlg::OnGroupTreeClick);
    connect(ui.cmbEventState, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QLogSearchMainDlg::OnEventStateChanged);
    connect(ui.cmbHandleState, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QLogSearchMainDlg::OnHandleStateChanged);
    ui.m_pushBtnLogOK->hide();
    ui.m_pushBtnDevOK->hide();
}

// Returns false when the entity or its general module is missing, and then connects nothing below.
// Otherwise it registers for SDK messages and wires up headers, paging, search and export.
bool QLogSearchMainDlg::InitMdlInside(Quelt::IQUELTEntity* entity) {
    Quelt::IQUELTModule* module = entity ? entity->GetModule(Quelt::QUELT_MODULE_GENERAL) : nullptr;
    if (!module) return false;
    m_pLogModule = module;
    m_pLogModule->RegisterCallBack(&QLogSearchMainDlg::QUELTCallback, this);
    // A return value of 0 means registered; the flag tells the destructor whether there is
    // something to undo.
    if (DevConfigEx())
        m_bDevConfigCallback = DevConfigEx()->RegisterCallBack(&QLogSearchMainDlg::QUELTCallback, this) == 0;

    connect(m_pClientLogTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &QLogSearchMainDlg::OnTableViewHeaderClicked);
    connect(m_pDevLogTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &QLogSearchMainDlg::OnDevTableViewHeaderClicked);
    connect(m_pAlarmLogTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &QLogSearchMainDlg::OnAlarmTableViewHeaderClicked);
    connect(m_pCmbLogType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QLogSearchMainDlg::OnCurrentIndexChangedLogType);
    connect(m_pPageComponent, &QPageComponent::SignalOnPerPage, this, &QLogSearchMainDlg::OnPerPage);
    connect(m_pPageComponent, &QPageComponent::SignalOnPage, this, &QLogSearchMainDlg::OnPage);
    connect(ui.m_pushBtnSearch, &QPushButton::clicked, this, &QLogSearchMainDlg::OnBtnSearch);
    connect(ui.m_EditKeyword, &QLineEdit::returnPressed, this, &QLogSearchMainDlg::OnBtnSearch);
    connect(ui.m_pushBtnExport, &QPushButton::clicked, this, &QLogSearchMainDlg::OnBtnExport);
    // The SDK emits from its own thread: the automatic connection queues the
    // call to the GUI thread.
    connect(this, &QLogSearchMainDlg::sgnGetDevLogInfo, this, &QLogSearchMainDlg::OnGetDevLogInfo);
    for (QStyleTableView* table : {m_pClientLogTable, m_pDevLogTable, m_pAlarmLogTable})
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return true;
}

// The SDK knows only a plain function, so the dialog travels along as the user pointer. It touches
// no widget: device log answers leave as a signal, and other messages at most raise a
// notification.
int QLogSearchMainDlg::QUELTCallback(int /*module*/, Quelt::QUELTCBMessage* message, void* user) {
    if (!message) return 0;
    Quelt::DevConfigEx_Base* config = message->config;
    // Answers of config type 57 are passed on with their result, failures included, and return
    // here, so the unauthorized check below does not see them.
    if (message->messageId == Quelt::DEV_GET_CONFIG_EX_MSG && config && config->GetType() == 57) {
        if (user)
            emit static_cast<QLogSearchMainDlg*>(user)->sgnGetDevLogInfo(
                message->result, static_cast<Quelt::DevConfigEx_Log*>(config));
        return 0;
    }
    if (message->result == kUnauthorized)
        theApp.AddNotification(QObject::tr("Prompt"), QLogSearchMainDlg::tr("Unauthorized!"), 1);
    return 0;
}

// Additions and removals are reported whatever their result, a changed list only when its result
// is 0.
int QLogSearchMainDlg::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (!event) return 0;
    const int id = event->eventId;
    const bool listChanged = id == KWDXLogic::EVENT_DEVICE_LIST_CHANGED && event->result == 0;
    // The interface makes this method const while emitting needs a non-const object, hence the
    // cast.
    if (id == KWDXLogic::EVENT_DEVICE_ADDED || id == KWDXLogic::EVENT_DEVICE_REMOVED || listChanged)
        emit const_cast<QLogSearchMainDlg*>(this)->sgnDevChangedResponse();
    return 0;
}

// A device's new name reaches the alarm log's filter at its next fill.
int QLogSearchMainDlg::NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    // Only a flag is set, as this may run outside the GUI thread. It is atomic for that reason and
    // mutable because the method is const.
    if (event && event->eventId == KWDXLogic::EVENT_DEVICE_INFO_UPDATED) m_bAlarmDeviceNamesChanged = true;
    return 0;
}

// Answers a question sent as an event: arg2 holds the address of the sender's pointer, and a new
// object is stored there. The dialog keeps no pointer to it. Anything that fails one of the checks
// leaves the sender's pointer untouched.
void QLogSearchMainDlg::customEvent(QEvent* event) {
    if (!event || event->type() != ModuleMessageEvent::EventType) return;
    if (QSystem::GetInstance()->m_nInitialPage != kResumeLastPage) return;
    auto* message = static_cast<ModuleMessageEvent*>(event);
    auto** answer = reinterpret_cast<QRecoverSubWndBase**>(message->arg2);
    if (message->code != kResumeQuestion || !answer) return;
    *answer = new QRecoverSubWndBase(static_cast<int>(message->arg1), MODULE_INDEX_LOGSEARCH,
                                     QByteArrayLiteral("QRecoverSubWndBase"), !isHidden());
}

void QLogSearchMainDlg::resizeEvent(QResizeEvent* event) {
    ui.TabList->SizeChange();
    QWidget::resizeEvent(event);
}

// The resize is only observed: the event still goes on to the base class, whose answer decides
// whether it reaches the view.
bool QLogSearchMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        for (QStyleTableView* table : {m_pClientLogTable, m_pDevLogTable, m_pAlarmLogTable})
            if (watched == table->viewport()) FitColumns(table);
    }
    return QDlgSkin::eventFilter(watched, event);
}

// The numbers are column positions from the header lists in OnInitDialog. In the alarm table 6 and
// 8 are the two remarks, 4 and 5 device and channel, 2 the alarm type, 1 and 3 the time and event
// type. Columns moved there must be renumbered here.
void QLogSearchMainDlg::FitColumns(QTableView* table) {
    // The remarks give way first, then the device and channel names, then
    // the alarm types; numbers, times and kinds of events show whole, but in
    // the alarm log, whose remarks and types run long, the times and the
    // kinds of events go on two lines last of all rather than cut a name.
    if (table == m_pClientLogTable) LogTableColumns::Fit(table, {{6}, {4, 5}});
    if (table == m_pDevLogTable) LogTableColumns::Fit(table, {{4}});
    if (table == m_pAlarmLogTable) LogTableColumns::Fit(table, {{6, 8}, {4, 5}, {2}, {1, 3}});
}

// Both calendars start with the whole current day, 00:00:00 to 23:59:59.
void QLogSearchMainDlg::ResetTimes() {
    const QDate today = QDate::currentDate();
    const QDateTime start(today, QTime(0, 0, 0));
    const QDateTime end(today, QTime(23, 59, 59));
    ui.dateTimesClient->SetSelDate(start, end);
    ui.dateTimesDev->SetSelDate(start, end);
    ui.dateTimesClient->SetRestrcitDateRange(3);
    ui.dateTimesDev->SetRestrcitDateRange(2);
}

int QLogSearchMainDlg::PagesFor(int count) const {
    // Without this check a page size of 0 would divide by zero and give a result that cannot be
    // converted to int.
    if (count <= 0 || m_nPerPage <= 0) return 0;
    // Rounded up so that a partly filled last page counts: with 20 per page, 40 records make 2
    // pages and 41 make 3.
    return static_cast<int>(std::ceil(static_cast<double>(count) / m_nPerPage));
}

// Stores the page count under the log now on show, so that it is still there after a change of
// tab, and gives the record count to the paging bar.
int QLogSearchMainDlg::ShowPageBtn(int count) {
    const int pages = PagesFor(count);
    if (m_nSearchKind != 0)
        m_nDevPages = pages;
    else if (m_nClientLogType == 2)
        m_nAlarmPages = pages;
    else
        m_nClientPages = pages;
    m_pPageComponent->SetCount(count);
    return 0;
}

void QLogSearchMainDlg::ShowCurPageAndPages(int curPage, int totalPages) {
    m_pPageComponent->SetTotalPage(totalPages);
    m_pPageComponent->SetCurPage(curPage);
}

void QLogSearchMainDlg::SetPageBtnShowMode(int /*mode*/) {}

// The alarm log is filtered by device, handling and event state, the other client logs by keyword;
// showing one group hides the other.
void QLogSearchMainDlg::ShowClientDevNames(bool show) {
    ui.wndClientDev->setVisible(show);
    ui.wgtHandleState->setVisible(show);
    ui.wgtEventState->setVisible(show);
    ui.wndKeyword->setVisible(!show);
}

int QLogSearchMainDlg::DetachComponent() { return 0; }

void QLogSearchMainDlg::SetPagingBar(int count, int pages, int curPage) {
    m_pPageComponent->SetCount(count);
    m_pPageComponent->SetTotalPage(pages);
    m_pPageComponent->SetCurPage(curPage);
}

void QLogSearchMainDlg::OnToolListCurrentIndexChanged(int iIndex) {
    ui.TabList->SetCurrentIndex(iIndex);
    if (iIndex == 1)
        OnDevLogRadioBtnClick();
    else if (iIndex == 0)
        OnClientLogRadioBtnClick();
}

// The one result table on show.
void QLogSearchMainDlg::ShowOnlyTable(QStyleTableView* table) {
    for (QStyleTableView* each : {m_pClientLogTable, m_pDevLogTable, m_pAlarmLogTable})
        each->setVisible(each == table);
}

void QLogSearchMainDlg::OnClientLogRadioBtnClick() {
    // A click on the tab already open changes nothing.
    if (m_nSearchKind == 0) return;
    m_nSearchKind = 0;
    ui.wndKWDX->show();
    ui.wndDev->hide();
    const bool alarm = m_nClientLogType == 2;
    ShowClientDevNames(alarm);
    ShowOnlyTable(alarm ? m_pAlarmLogTable : m_pClientLogTable);
    if (alarm)
        SetPagingBar(m_nAlarmLogCount, m_nAlarmPages, m_nAlarmCurPage);
    else
        SetPagingBar(m_nClientLogCount, m_nClientPages, m_nClientCurPage);
}

// Shows the device log with the count and page kept from its last search. The device searched is
// the one clicked in the tree, kept in m_nSelDevId.
void QLogSearchMainDlg::OnDevLogRadioBtnClick() {
    if (m_nSearchKind == 1) return;
    m_nSearchKind = 1;
    ui.wndKWDX->hide();
    ui.wndDev->show();
    ShowOnlyTable(m_pDevLogTable);
    // Must come before the lookup below, which searches the entries of this model.
    m_pDevLogDevices->Refresh(theApp.pDeviceManager);
    m_pDeviceDevNameCombo->hide();
    // The list as made afresh shows its first device, or the chosen one.
    const int chosen = m_nSelDevId != -1
                           ? m_pDeviceDevNameCombo->findData(QVariant::fromValue<qint64>(m_nSelDevId))
                           : std::min(0, m_pDeviceDevNameCombo->count() - 1);
    m_pDeviceDevNameCombo->setCurrentIndex(chosen);
    SetPagingBar(m_mapDevLog.size(), m_nDevPages, m_nDevCurPage);
}

// Changing the client log type drops the rows shown and the keyword, then offers only the
// descriptions that fit the new type.
void QLogSearchMainDlg::OnCurrentIndexChangedLogType(int /*index*/) {
    m_nClientLogType = m_pCmbLogType->currentIndex();
    const bool alarm = m_nClientLogType == 2;
    ShowClientDevNames(alarm);
    ShowOnlyTable(alarm ? m_pAlarmLogTable : m_pClientLogTable);

    m_pClientLogProxy->removeRows(0, m_pClientLogProxy->rowCount());
    m_pAlarmLogProxy->removeRows(0, m_pAlarmLogProxy->rowCount());
    // Client rows are owned pointers and need deleting; the alarm map holds its records by value,
    // so clearing it is enough.
    DeleteClientRows(m_mapClientLog);
    m_mapAlarmLog.clear();
    m_nAlarmPages = 0;
    m_nClientLogCount = 0;
    m_nClientPages = 0;
    ui.m_EditKeyword->clear();

    if (m_nClientLogType == 0 || m_nClientLogType == 1) {
        m_pDecrInfoCombo->SetDecrTypeState(m_nClientLogType == 0 ? QDecrInfoComboBox::kSystemMask
                                                                 : QDecrInfoComboBox::kOperateMask);
        // The count was set to 0 above, so the bar shows no pages until the next search.
        m_nClientPages = PagesFor(m_nClientLogCount);
        SetPagingBar(m_nClientLogCount, m_nClientPages, m_nClientCurPage);
    } else if (alarm) {
        m_pDecrInfoCombo->SetDecrTypeState(QDecrInfoComboBox::kAlarmMask);
        RefillAlarmDevices();
        if (m_nAlarmLogCount >= 1) ui.m_pushBtnExport->show();
        m_nAlarmPages = PagesFor(m_nAlarmLogCount);
        SetPagingBar(m_nAlarmLogCount, m_nAlarmPages, m_nAlarmCurPage);
    }
    m_pDecrInfoCombo->OnSetEditContent();
}

// A fill when the devices or their names may have changed since the last
// (or there was none yet); else the same devices would be read again, and
// only what a fill does to the choice is done: none is chosen.
void QLogSearchMainDlg::RefillAlarmDevices() {
    // exchange reads and clears the flag in one step, so a name change reported at that moment
    // from another thread is not lost. If the filter was never filled, the exchange is skipped and
    // FillAlarmDevices clears the flag itself.
    if (!m_bAlarmDevicesFilled || m_bAlarmDeviceNamesChanged.exchange(false)) {
        FillAlarmDevices();
        return;
    }
    m_pClientDevNameCombo->ClearChoice();
}

void QLogSearchMainDlg::FillAlarmDevices() {
    m_bAlarmDevicesFilled = true;
    // Cleared before the devices are read: a name that changes during the reading sets the flag
    // again and leads to another fill.
    m_bAlarmDeviceNamesChanged = false;
    m_pClientDevNameCombo->Clear();
    m_pClientDevNameCombo->BeginInsert();
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (devices) {
        std::vector<int64_t> ids;
        devices->GetAllDeviceId(ids);
        const bool chinese = QSystem::GetInstance()->language == QLatin1String("zh_cn");
        // Only devices that are kept take a number. If the second of three ids has no readable
        // record, the first gets row 1 and the third row 2.
        int row = 1;
        for (int64_t id : ids) {
            KWDXLogic::tagOrgDevice record;
            if (devices->GetOrgDevice(id, record) != 0) continue;
            if (!chinese && devices->GetDeviceType(id) == kDeviceKeptOutOfAlarmFilter) continue;
            m_pClientDevNameCombo->InsertItem(row++, QString::fromStdString(record.strName), id);
        }
    }
    // Outside the check for a manager, so that each BeginInsert is closed even when there are no
    // devices to read.
    m_pClientDevNameCombo->EndInsert();
    m_pClientDevNameCombo->OnSetEditContent();
}

// The device log's list is read again at its next showing; the alarm log's
// filter, once filled, at once.
void QLogSearchMainDlg::OnDevChangedResponse() {
    // Before the first fill there is nothing to renew; that fill will read the devices as they are
    // then.
    if (m_bAlarmDevicesFilled) FillAlarmDevices();
    m_pDevLogDevices->Invalidate();
}

// Turns a click with button 1 into the device for the device log search. A click on a channel
// selects the device that the channel belongs to.
void QLogSearchMainDlg::OnGroupTreeClick(const QModelIndex& iIndex, int iButton) {
    if (iButton != 1) return;
    QStandardItem* item = ui.wgtDevice->GetItem(iIndex);
    if (!item) return;
    int64_t id = item->data(KWDXModel::ROLE_NODE_ID).toLongLong();
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (!devices) return;
    // A channel's node id is not a device id, so the device is looked up through the node.
    if (item->data(KWDXModel::ROLE_NODE_TYPE).toInt() == KWDXModel::NODE_CHANNEL) {
        KWDXLogic::tagOrgNode node;
        node.bValid = 1;
        if (devices->GetNodeInfo(id, node) != 0) return;
        id = node.nDeviceId;
    }
    KWDXLogic::tagOrgDevice record;
    // The choice changes only if the id has a device record. A click on another kind of node keeps
    // the earlier device.
    if (devices->GetOrgDevice(id, record) == 0) m_nSelDevId = record.nDeviceId;
}

void QLogSearchMainDlg::OnBtnLogOk() { m_pDecrInfoCombo->OnSetEditContent(); }

void QLogSearchMainDlg::OnBtnDeviceOk() { m_pClientDevNameCombo->OnSetEditContent(); }

void QLogSearchMainDlg::Notify(const QString& text) { theApp.AddNotification(tr("Prompt"), text, 1); }

void QLogSearchMainDlg::Inform(const QString& text) {
    KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), text, 0x4000);
}

void QLogSearchMainDlg::DeleteClientRows(std::map<int, DCM::ClientLogInfo*>& rows) {
    // The map is emptied right after the deletes, so no dangling pointer stays behind and a second
    // call does no harm.
    for (auto& entry : rows) delete entry.second;
    rows.clear();
}

// Column 0 of every row, top to bottom, counts on from the page's first record.
void QLogSearchMainDlg::Renumber(QSortFilterProxyModel* proxy, int curPage) {
    // Pages count from 1: with 20 per page, page 3 starts at 41. Numbers go by position in the
    // proxy, not by record, so rows that change places need numbering again.
    const int first = m_nPerPage * (curPage - 1) + 1;
    for (int i = 0; i < proxy->rowCount(); ++i)
        proxy->setData(proxy->index(i, 0), QString::number(first + i), Qt::EditRole);
}

// Null for any kind other than 0 and 1, such as the -1 set for a moment in OnInitDialog.
KBGUI::KBDateTimeCalendar* QLogSearchMainDlg::CurrentCalendar() const {
    if (m_nSearchKind == 0) return ui.dateTimesClient;
    if (m_nSearchKind == 1) return ui.dateTimesDev;
    return nullptr;
}

// On false, start and end are left as the caller passed them.
bool QLogSearchMainDlg::GetStartAndEndTime(QDateTime& start, QDateTime& end) {
    KBGUI::KBDateTimeCalendar* calendar = CurrentCalendar();
    if (!calendar) return false;
    calendar->DateTimeRange(start, end);
    return true;
}
