#include "DeviceConfig/CDeviceConfigManager.h"

#include <QCoreApplication>
#include <QStandardItem>

#include <functional>
#include <memory>

#include "Bellwork/CommonFun.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDeviceConfigLeftBar.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/DevCfgAttendance.h"
#include "DeviceConfig/DeviceLinkWeb.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "Groundwork/QSystem.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "ui_CDeviceConfigManager.h"

namespace Rigwright {

namespace {

constexpr int kNodeGroup = 1;
constexpr int kNodeDevice = 2;
constexpr int kNodeChannel = 3;
constexpr int kRoleNodeId = 1057;
constexpr int kRoleNodeType = 1058;

constexpr qint64 kMsgWindowRestore = 106;
constexpr qint64 kMsgSelectDevice = 112;
constexpr qint64 kMsgSelectChannel = 113;
// The main window's answer to the web page's closing (its message 17): back
// to the page without a device on show.
constexpr qint64 kMsgShowMainPage = 114;
constexpr int kStartupResumeLastPage = 4;

// The configuration types of the pages the header hosts: 59 time, 60 user
// and password (set only), 69 local alarm, 121 firewall.
bool IsRoutedSetType(int type) { return type == 59 || type == 60 || type == 69 || type == 121; }
bool IsRoutedGetType(int type) { return type == 59 || type == 69 || type == 121; }

// Hands a reply to the header: it holds a copy of the SDK's message, whose
// configuration record it keeps (AddRef) until the routing is gone, wherever
// that happens.
using HeaderRoute = std::function<void(CDeviceResourceList&)>;

template <class Message>
HeaderRoute Hold(const Quelt::QUELTCBMessage& message) {
    const auto* kind = dynamic_cast<const Message*>(&message);
    if (kind == nullptr) {
        return nullptr;
    }
    auto* copy = new Message(*kind);
    if (copy->config != nullptr) {
        copy->config->AddRef();
    }
    std::shared_ptr<Message> held(copy, [](Message* gone) {
        if (gone->config != nullptr) {
            gone->config->Release();
        }
        delete gone;
    });
    return [held](CDeviceResourceList& header) { header.DealCBMessage(held.get()); };
}

// The replies the header takes; null for every other message.
HeaderRoute RouteForHeader(const Quelt::QUELTCBMessage& message) {
    const int type = message.config != nullptr ? message.config->GetType() : -1;
    switch (message.messageId) {
        case Quelt::DEV_SET_CONFIG_EX_MSG:
            return IsRoutedSetType(type) ? Hold<Quelt::DevSetConfigExMsg>(message) : nullptr;
        case Quelt::DEV_GET_CONFIG_EX_MSG:
            return IsRoutedGetType(type) ? Hold<Quelt::DevGetConfigExMsg>(message) : nullptr;
        case Quelt::DEV_OPERATOR_EX_MSG:
            return Hold<Quelt::DevOperatorExMsg>(message);
        case Quelt::DEV_CONTROL_NOTIFY_UPGRADE_MSG:
            return Hold<Quelt::DevControlNotifyUpgradeMsg>(message);
        case Quelt::DEV_CONTROL_SOFT_RESET_MSG:
            return Hold<Quelt::DevControlSoftResetOperateMsg>(message);
        case Quelt::DEV_CONTROL_HARD_RESET_MSG:
            return Hold<Quelt::DevControlHardResetOperateMsg>(message);
        default:
            return nullptr;
    }
}

Quelt::IXSDKDevConfigEx* DevConfigExModule() {
    return static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
}

Quelt::IXSDKGeneral* GeneralModule() { return static_cast<Quelt::IXSDKGeneral*>(theApp.pXSDKGeneral); }

void RemoveCallBack(Quelt::IQUELTModule* module, void* user) {
    if (module != nullptr) {
        module->RemoveCallBack(&CDeviceConfigManager::fDCMessageCallBack, user);
    }
}

}  // namespace

CDeviceConfigManager::CDeviceConfigManager(QWidget* /*parent*/)
    : QWidget(nullptr),
      ui(new Ui::CDeviceConfigManager),
      m_pTreeWnd(nullptr),
      m_pResourceList(nullptr),
      m_iSelectedDevID(-1),
      m_iDisplayedDevID(-1),
      m_iShownDevID(-1),
      m_iClosedWebDevID(-1),
      m_pInterfaceSetManager(nullptr),
      m_pDevControl(nullptr),
      m_pDevConfigEx(nullptr),
      m_pGeneral(nullptr),
      m_deviceEvents([this](const KWDXModel::DeviceEvent* first, const KWDXModel::DeviceEvent* last) {
          OnDeviceEvents(first, last);
      }) {
    // The device signals cross threads under this name.
    qRegisterMetaType<int64_t>("int64_t");
    if (theApp.pDeviceManager != nullptr) {
        theApp.pDeviceManager->AddObserver(this);
    }
    ui->setupUi(this);
    m_strPickDevice = ui->labPickDevice->text();
    connect(ui->m_pPagelet, &DeviceLinkWeb::SignalCloseDeviceLinkWeb, this,
            &CDeviceConfigManager::OnCloseDeviceLinkWeb);
    connect(ui->m_pPagelet, &DeviceLinkWeb::SignalNoProgramLock, this,
            &CDeviceConfigManager::OnNoProgramLock);
    Init();
    ui->wgtLeft->hide();
    ShowMainPage();
    LoadStyleSheet();
}

CDeviceConfigManager::~CDeviceConfigManager() {
    if (theApp.pDeviceManager != nullptr) {
        theApp.pDeviceManager->RemoveObserver(this);
    }
    // Each removal waits for a callback running on the SDK thread; none
    // follows, and replies already queued go with the page.
    RemoveCallBack(m_pDevConfigEx, this);
    RemoveCallBack(m_pDevControl, this);
    RemoveCallBack(m_pGeneral, this);
    delete ui;
}

void CDeviceConfigManager::Init() {
    setObjectName(QStringLiteral("CDeviceConfigManager"));
    m_pTreeWnd = ui->m_pTreeWnd;
    m_pResourceList = ui->m_pResourceList;
    connect(m_pTreeWnd, &CDeviceConfigLeftBar::SignalGroupTreeClick, this,
            &CDeviceConfigManager::OnGroupTreeClick);
    SetQueltModule();
    SetQueltDevControl();
    SetQueltGeneral();
}

void CDeviceConfigManager::LoadStyleSheet() {
    setObjectName(QStringLiteral("Rigwright"));
    QString sheet;
    if (Bellkit::CommonFun::loadStyleSheet(
            Bellkit::CommonFun::GetSkinPath(QStringLiteral("Rigwright"), objectName() + ".qss"), sheet)) {
        setStyleSheet(sheet);
    }
}

void CDeviceConfigManager::SetQueltModule() {
    m_pDevConfigEx = DevConfigExModule();
    if (m_pDevConfigEx != nullptr) {
        m_pDevConfigEx->RegisterCallBack(&CDeviceConfigManager::fDCMessageCallBack, this);
    }
}

void CDeviceConfigManager::SetQueltDevControl() {
    m_pDevControl = GetQueltDevControl();
    if (m_pDevControl != nullptr) {
        m_pDevControl->RegisterCallBack(&CDeviceConfigManager::fDCMessageCallBack, this);
    }
}

void CDeviceConfigManager::SetQueltGeneral() {
    m_pGeneral = GeneralModule();
    if (m_pGeneral != nullptr) {
        m_pGeneral->RegisterCallBack(&CDeviceConfigManager::fDCMessageCallBack, this);
    }
}

void CDeviceConfigManager::InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager) {
    m_pInterfaceSetManager = pInterfaceSetManager;
    if (m_pResourceList != nullptr) {
        m_pResourceList->InitPtrInterfaceManager(pInterfaceSetManager);
    }
}

void CDeviceConfigManager::DetachComponent() {}

int CDeviceConfigManager::ResponseEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const {
    if (pEvent != nullptr && pEvent->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) {
        m_deviceEvents.Add(*pEvent);
    }
    return 0;
}

int CDeviceConfigManager::NotifyEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const {
    if (pEvent != nullptr && (pEvent->eventId == KWDXLogic::EVENT_DEVICE_STATUS ||
                              pEvent->eventId == KWDXLogic::EVENT_DEVICE_INFO_UPDATED)) {
        m_deviceEvents.Add(*pEvent);
    }
    return 0;
}

// The tree's choice is read once for the events taken together, and again
// after an event that concerned the device chosen or on show.
void CDeviceConfigManager::OnDeviceEvents(const KWDXModel::DeviceEvent* first,
                                          const KWDXModel::DeviceEvent* last) {
    int64_t selected = GetSelectedItemID();
    for (const KWDXModel::DeviceEvent* event = first; event != last; ++event) {
        const int64_t id = event->deviceId;
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) {
            const bool concerned = id == selected || id == m_iShownDevID;
            DeviceStatusChanged(id, event->online, selected);
            if (!concerned) {
                continue;
            }
        } else if (event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) {
            OnDeviceRemove(id);
        } else {
            OnDeviceInfoUpdateFinished(id);
        }
        selected = GetSelectedItemID();
    }
}

int CDeviceConfigManager::fDCMessageCallBack(int /*nModule*/, Quelt::QUELTCBMessage* pMessage, void* pUser) {
    if (pUser != nullptr) {
        static_cast<CDeviceConfigManager*>(pUser)->DealCBMessage(pMessage);
    }
    return 0;
}

int CDeviceConfigManager::DealCBMessage(Quelt::QUELTCBMessage* pMessage) {
    if (pMessage == nullptr) {
        return 0;
    }
    HeaderRoute route = RouteForHeader(*pMessage);
    if (route == nullptr) {
        return 0;
    }
    // The pages and the upgrade dialog live on the GUI thread: the reply is
    // routed there, and its record given back after the routing (or when the
    // page goes before the call runs).
    QMetaObject::invokeMethod(
        this,
        [this, route] {
            if (m_pResourceList != nullptr) {
                route(*m_pResourceList);
            }
        },
        Qt::QueuedConnection);
    return 0;
}

int CDeviceConfigManager::CreateSelectedDevLoginInfo(int64_t iDevID, Quelt::DevLogin_Info& login) {
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    KWDXLogic::IDevice* device = devices != nullptr ? devices->GetDevice(iDevID) : nullptr;
    if (device == nullptr) {
        return -1;
    }
    login.nDeviceId = iDevID;
    login.strIp = device->GetIP();
    login.nPort = device->GetPort();
    login.strUser = device->GetLoginUser();
    login.strPassword = device->GetLoginPassword();
    login.byLoginMode = 0;
    device->Release();
    return 0;
}

int CDeviceConfigManager::GetSelectedDevType(int64_t iDevID) {
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    KWDXLogic::IDevice* device = devices != nullptr ? devices->GetDevice(iDevID) : nullptr;
    if (device == nullptr) {
        return 0;
    }
    const int type = device->GetType();
    device->Release();
    return type;
}

Quelt::IQUELTDevControl* CDeviceConfigManager::GetQueltDevControl() {
    if (theApp.pQUELT == nullptr) {
        return nullptr;
    }
    return static_cast<Quelt::IQUELTDevControl*>(theApp.pQUELT->GetModule(Quelt::QUELT_MODULE_DEV_CONTROL));
}

int64_t CDeviceConfigManager::GetSelectedItemID() const {
    QStandardItem* item = m_pTreeWnd != nullptr ? m_pTreeWnd->GetSelectedItem() : nullptr;
    if (item == nullptr) {
        return -1;
    }
    const int kind = item->data(kRoleNodeType).toInt();
    const int64_t id = item->data(kRoleNodeId).toLongLong();
    if (kind == kNodeDevice) {
        return id;
    }
    if (kind != kNodeChannel || theApp.pDeviceManager == nullptr) {
        return -1;
    }
    KWDXLogic::tagOrgNode node;
    node.bValid = 1;
    if (theApp.pDeviceManager->GetNodeInfo(id, node) != 0) {
        return -1;
    }
    return node.nDeviceId;
}

int64_t CDeviceConfigManager::GetSelectedDvID() const { return GetSelectedItemID(); }

void CDeviceConfigManager::OnGroupTreeClick(QStandardItem* pItem, int /*iMouseButton*/) {
    if (pItem == nullptr) {
        return;
    }
    const int kind = pItem->data(kRoleNodeType).toInt();
    if (kind == kNodeGroup) {
        m_iShownDevID = -1;
        m_pResourceList->ChangeSeletedToGroup();
        return;
    }
    if (kind != kNodeDevice) {
        return;
    }
    m_iSelectedDevID = pItem->data(kRoleNodeId).toLongLong();
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    KWDXLogic::IDevice* device = devices != nullptr ? devices->GetDevice(m_iSelectedDevID) : nullptr;
    if (device == nullptr) {
        return;
    }
    if (m_iSelectedDevID != m_iDisplayedDevID) {
        // What the status line says belonged to the device shown before.
        if (theApp.pSingleMainDlg != nullptr) {
            QCoreApplication::postEvent(theApp.pSingleMainDlg,
                                        new ModuleMessageEvent(kMsgSelectDevice, m_iSelectedDevID));
        }
        Display(m_iSelectedDevID, device);
    }
    device->Release();
}

void CDeviceConfigManager::Display(int64_t iDevID, KWDXLogic::IDevice* device) {
    m_iClosedWebDevID = -1;
    m_iDisplayedDevID = iDevID;
    m_iShownDevID = iDevID;
    if (!device->IsOnline()) {
        m_iDisplayedDevID = -1;
        m_pResourceList->SetDisplayInfo(iDevID, device, false);
        ShowOffline();
    } else if (device->GetType() == 0) {
        m_pResourceList->SetDisplayInfo(iDevID, device, false);
        LeaveMainPage();
    } else if (QCommon::SupportDevCfg(device->GetType())) {
        m_pResourceList->SetDisplayInfo(iDevID, device, true);
        ShowRightPane(m_pResourceList);
    } else {
        ShowRightPane(ui->m_pPagelet);
        ui->m_pPagelet->OpenPagelet(iDevID);
    }
}

// The header, the web page or the hint how to choose a device in place of
// the others.
void CDeviceConfigManager::ShowRightPane(QWidget* pane) {
    if (pane != ui->m_pPagelet && !ui->m_pPagelet->isHidden()) {
        ui->m_pPagelet->StopLoadWatch();
    }
    ui->labPickDevice->setVisible(pane == ui->labPickDevice);
    ui->labDeviceOffline->hide();
    ui->m_pPagelet->setVisible(pane == ui->m_pPagelet);
    m_pResourceList->setVisible(pane == m_pResourceList);
}

// An offline device: its header without the operations, and the word why. The
// pane would otherwise stay empty below the header, or keep the web page of
// the device shown before.
void CDeviceConfigManager::ShowOffline() {
    ShowRightPane(m_pResourceList);
    ui->labDeviceOffline->show();
}

// A device whose operations stay hidden keeps the header or the web page on
// show; only the page without a device gives way to the header.
void CDeviceConfigManager::LeaveMainPage() {
    ui->labDeviceOffline->hide();
    if (!ui->labPickDevice->isHidden()) {
        ShowRightPane(m_pResourceList);
    }
}

// The device stays chosen in the device list after its web page closed: the
// page says what happened rather than that no device is chosen.
void CDeviceConfigManager::ShowMainPage() {
    QString text = m_strPickDevice;
    if (m_iClosedWebDevID != -1) {
        const QString name = Attendance::DeviceName(m_iClosedWebDevID);
        text = name.isEmpty()
                   ? tr("The device's web page was closed. Choose the device in the device list again to "
                        "open it.")
                   : tr("The web page of %1 was closed. Choose %1 in the device list again to open it.")
                         .arg(name);
        m_iClosedWebDevID = -1;
    }
    ui->labPickDevice->setText(text);
    m_iDisplayedDevID = -1;
    m_iShownDevID = -1;
    ShowRightPane(ui->labPickDevice);
}

void CDeviceConfigManager::OnCloseDeviceLinkWeb() {
    m_iClosedWebDevID = m_iDisplayedDevID != -1 ? m_iDisplayedDevID : m_iShownDevID;
    m_iDisplayedDevID = -1;
}

void CDeviceConfigManager::OnNoProgramLock() { m_iDisplayedDevID = -1; }

void CDeviceConfigManager::OnDeviceRemove(int64_t iUniqueID) {
    if (m_pTreeWnd != nullptr && iUniqueID == m_iSelectedDevID) {
        m_iShownDevID = -1;
        m_pResourceList->ChangeSeletedToGroup();
    }
}

void CDeviceConfigManager::OnDeviceStatusChanged(int64_t iUniqueID, bool bOnline) {
    DeviceStatusChanged(iUniqueID, bOnline, GetSelectedItemID());
}

void CDeviceConfigManager::DeviceStatusChanged(int64_t iUniqueID, bool bOnline, int64_t selected) {
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (devices == nullptr) {
        return;
    }
    if (!bOnline) {
        if (iUniqueID == m_iShownDevID) {
            ShowGoneOffline(iUniqueID);
        } else if (iUniqueID == selected) {
            m_pResourceList->SetDeviceVisible(false);
        }
        m_iDisplayedDevID = -1;
        return;
    }
    // Shown as offline, it is shown afresh as a click shows it: the web page
    // of a device without built-in pages, not the operations of the header;
    // whether its node or one of its channels is chosen.
    if (iUniqueID == m_iShownDevID && !ui->labDeviceOffline->isHidden()) {
        if (KWDXLogic::IDevice* device = devices->GetDevice(iUniqueID)) {
            Display(iUniqueID, device);
            device->Release();
        }
        return;
    }
    if (iUniqueID != selected) {
        return;
    }
    m_pResourceList->SetDeviceVisible(true);
    ui->labDeviceOffline->hide();
    if (KWDXLogic::IDevice* device = devices->GetDevice(iUniqueID)) {
        m_pResourceList->SetTitleInfo(iUniqueID, device);
        device->Release();
    }
}

// At once, as a click on the offline device shows it: without, the web page
// went dark, and nothing said why until the device was chosen again.
void CDeviceConfigManager::ShowGoneOffline(int64_t iDevID) {
    if (m_pResourceList->isHidden()) {
        // The web page was on show; the header holds another device.
        KWDXLogic::IDevice* device = theApp.pDeviceManager->GetDevice(iDevID);
        if (device == nullptr) {
            return;
        }
        m_pResourceList->SetDisplayInfo(iDevID, device, false);
        device->Release();
    } else {
        m_pResourceList->SetDeviceVisible(false);
    }
    ShowOffline();
}

void CDeviceConfigManager::OnDeviceInfoUpdateFinished(int64_t iUniqueID) {
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (devices == nullptr || iUniqueID != GetSelectedItemID()) {
        return;
    }
    KWDXLogic::IDevice* device = devices->GetDevice(iUniqueID);
    if (device == nullptr) {
        return;
    }
    if (device->IsOnline()) {
        m_pResourceList->SetTitleInfo(iUniqueID, device);
    }
    device->Release();
}

void CDeviceConfigManager::customEvent(QEvent* event) {
    if (event->type() != ModuleMessageEvent::EventType) {
        return;
    }
    const auto* message = static_cast<ModuleMessageEvent*>(event);
    switch (message->code) {
        case kMsgWindowRestore: {
            auto** answer = reinterpret_cast<QRecoverSubWndBase**>(message->arg2);
            if (QSystem::GetInstance()->m_nInitialPage == kStartupResumeLastPage && answer != nullptr) {
                *answer = new QRecoverSubWndBase(static_cast<int>(message->arg1), MODULE_INDEX_DEVICECONFIG,
                                                 QByteArrayLiteral("QRecoverSubWndBase"), !isHidden());
            }
            break;
        }
        case kMsgSelectDevice:
            m_pTreeWnd->SetCurrentItem(kNodeDevice, message->arg1);
            break;
        case kMsgSelectChannel:
            m_pTreeWnd->SetCurrentItem(kNodeChannel, message->arg1);
            break;
        case kMsgShowMainPage:
            ShowMainPage();
            break;
        default:
            break;
    }
}

}  // namespace Rigwright
