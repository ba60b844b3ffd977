/*
 * Fills the header of one device and runs its operations. SetDisplayInfo notes the device id,
 * replaces the six operation pages with fresh ones and shows the button groups the device's type,
 * model and login allow; the clicks all meet in onBtnClicked, which opens a page, starts a request
 * or moves to another module. Restart and the two resets each keep a pending request id, and the
 * reply, the waiting widget's timeout and the mutex work on those ids so that a request is
 * reported once. Other SDK replies are handed by record type to the page that shows them.
 * InitPtrInterfaceManager has to come before SetDisplayInfo, which passes the registry on to the
 * attendance page.
 */
#include "DeviceConfig/CDeviceResourceList.h"

#include <QAbstractItemView>
#include <QFile>
#include <QKeyEvent>
#include <QFileDialog>

#include <functional>
#include <vector>

#include "CInterfaceSetManager.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgConfigFile.h"
#include "DeviceConfig/CDevCfgDNSConfig.h"
#include "DeviceConfig/CDevCfgExtractAttendceEx.h"
#include "DeviceConfig/CDevCfgFireWall.h"
#include "DeviceConfig/CDevCfgModifyPwd.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "DeviceConfig/CDeviceUpgradeDlg.h"
#include "DeviceConfig/QLocalAlarm.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBRegionKeys.h"
#include "KBGui/KBSkin.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/ACSTreeModelExpand.h"
#include "Keystone/QueltSdk.h"
#include "Kickoff/UserRoleCommon.h"
#include "StoredFile/StoredFile.h"
#include "ui_CDeviceResourceList.h"

namespace Rigwright {

namespace {

// The one-button message box.
constexpr int kInformationButton = 0x4000;
// Given to the waiting widget as its timeout; when the wait ends without a reply, onRebootTimeOut
// gives up the pending request.
constexpr int kWaitSeconds = 20;
// 0x200000 is 2,097,152 bytes, the longest configuration text an export can take; a longer one is
// reported as a failed export.
constexpr int kExportBufferSize = 0x200000;

// Single bits of a user's ullMenuRights, so a right is tested with & and a non-zero result means
// it is granted.
constexpr uint64_t kRightPersonnel = 0x4000000;
constexpr uint64_t kRightAttendance = 0x100000;

// The access controllers whose built-in account's password the password page
// changes: their models, with and without the maker's prefix.
const char* const kPwdModels[] = {"QKT-ASC1201", "QKT-ASC1202", "QKT-ASC1204", "QKT-ASI1201",
                                  "QKT-ASI1212", "QKT-ASA1222", "ASC1201",     "ASC1202",
                                  "ASC1204",     "ASI1201",     "ASI1212",     "ASA1222"};

// What IDevice::GetType answers. SetTitleInfo chooses the button groups by these values, and types
// not listed here get neither the resets nor the password page.
constexpr int kTypeAlarmHost = 16;
constexpr int kTypeDoorController = 17;
constexpr int kTypeController = 23;
constexpr int kDeviceGeneration2 = 2;

// Record types as GetType gives them. The kConfig values belong to the replies of reading and
// writing a configuration, the kOperator values to operator replies; each set is compared only in
// its own DealCBMessage overloads.
constexpr int kConfigTime = 59;
constexpr int kConfigUser = 60;
constexpr int kConfigLocalAlarm = 69;
constexpr int kConfigFireWall = 121;
constexpr int kOperatorReboot = 0;
constexpr int kOperatorSetTime = 4;

// A null text becomes an empty string, so the device's getters can be passed in unchecked.
QString Utf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

// Null and empty both read "N/A", so a label never stays blank or keeps the text of the device
// shown before.
QString OrNA(const char* text) {
    const QString value = Utf8(text);
    return value.isEmpty() ? QStringLiteral("N/A") : value;
}

void ModuleNotification(const QString& text) { theApp.AddNotification(QString(), text, 1); }

KBGUI::KBMessageNotify* Notifier() { return KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(); }

KWDXLogic::IDeviceManager* DeviceManager() { return theApp.pDeviceManager; }

Quelt::IXSDKDevConfigEx* DevConfigEx() {
    return static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
}

Quelt::IQUELTDeviceManager* SdkDeviceManager() {
    return static_cast<Quelt::IQUELTDeviceManager*>(theApp.pQUELTDeviceManager);
}

// The SDK key of the device; false when the device manager does not know it.
bool DeviceKey(int64_t deviceId, int64_t& key) {
    // The device manager is used unchecked here: a caller tests DeviceManager() for null first, as
    // the import and the export do. The device comes with a reference that is released once the
    // key is copied out.
    KWDXLogic::IDevice* device = DeviceManager()->GetDevice(deviceId);
    if (device == nullptr) {
        return false;
    }
    key = device->GetSDKKey();
    device->Release();
    return true;
}

// The ring's keys in a control that the ring holds outside its page (the
// window's Device List beside the page): the ring's own shortcuts live
// while the keyboard is on the page alone. The keyboard moves once what
// the key did in the control has shown on the page (the list chooses the
// device it leaves, and the header shows that device's buttons).
class RegionKeysIn : public QObject {
public:
    // The ring is the parent, so the filter goes when the ring goes and can't call a ring that no
    // longer exists.
    RegionKeysIn(QWidget* control, KBGUI::KBRegionKeys* ring) : QObject(ring), m_ring(ring) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // Qt asks with ShortcutOverride before it sends the key itself. Accepting the question
        // makes the key arrive as an ordinary KeyPress instead of triggering a shortcut, and the
        // move is made on that KeyPress alone, so one press moves once.
        const bool check = event->type() == QEvent::ShortcutOverride;
        if (!check && event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // F6 and Shift+F6 pass this test; Ctrl+F6 or Alt+Shift+F6 has a bit left after Shift is
        // masked out and stays with the control.
        if (key->key() != Qt::Key_F6 || (key->modifiers() & ~Qt::ShiftModifier) != 0) return false;
        // Taken ahead of any shortcut of the window's; the control sees the check too.
        key->accept();
        if (check) return false;
        const bool forward = !key->modifiers().testFlag(Qt::ShiftModifier);
        // Queued, so the move runs after the events already waiting. With the ring as context, the
        // call is dropped if the ring is destroyed before its turn; the direction is copied
        // because the key event is gone by then.
        QMetaObject::invokeMethod(
            m_ring, [ring = m_ring, forward] { ring->Move(forward); }, Qt::QueuedConnection);
        // The control doesn't get the KeyPress, so F6 can't also do something of its own there.
        return true;
    }

private:
    KBGUI::KBRegionKeys* m_ring;
};

// Calls back once at the first show of the widget it watches, then goes.
class OnFirstShow : public QObject {
public:
    // The watched widget owns the object, so a widget that is never shown takes it along when it
    // is destroyed.
    OnFirstShow(QWidget* watched, std::function<void()> shown) : QObject(watched), m_shown(std::move(shown)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        // Taken off before the callback, so a show caused by the callback can't run it a second
        // time. The object is still inside its own eventFilter, hence deleteLater and not delete.
        watched->removeEventFilter(this);
        m_shown();
        deleteLater();
        return false;
    }

private:
    std::function<void()> m_shown;
};

}  // namespace

// The operation pages start as null and exist only from the first SetDisplayInfo on, which is why
// their users test the pointers. The request ids start at -1, meaning nothing pending, because 0
// is an id the SDK may give.
CDeviceResourceList::CDeviceResourceList(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::CDeviceResourceList),
      m_pTimeSetup(nullptr),
      m_nCurrentDevId(0),
      m_pExtractAttendance(nullptr),
      m_pInterfaceSetManager(nullptr),
      m_pUpgradeDlg(nullptr),
      m_pLocalAlarm(nullptr),
      m_pWaitingWgt(nullptr),
      m_nRebootReqId(-1),
      m_nSoftResetReqId(-1),
      m_nHardResetReqId(-1),
      m_pModifyPwd(nullptr),
      m_pDNSConfig(nullptr),
      m_pFireWall(nullptr) {
    ui->setupUi(this);
    Init();
    // The page shows before any device is chosen, the header only after: the
    // list's F6 works from the page's first show, the window's list in it.
    if (parent != nullptr) new OnFirstShow(parent, [this] { MakeRegionKeys(); });
    m_pWaitingWgt = new WaitingWidget_DevCfgCtrl(this);
    // A request once sent isn't taken back here, so Esc doesn't end the wait: it ends with the
    // reply or the timeout.
    m_pWaitingWgt->SetPressESCToCancel(false);
    m_pWaitingWgt->SetTimeOut(kWaitSeconds);
    connect(m_pWaitingWgt, &WaitingWidget_DevCfgCtrl::sgnUnNormalExit, this,
            &CDeviceResourceList::onRebootTimeOut);
    connect(this, &CDeviceResourceList::sgnStopWaitingWgt, this, &CDeviceResourceList::onStopWaitingWgt);
}

// Covers a header without a parent, for which no first-show watcher is made. When both paths run,
// the second finds the ring already made.
void CDeviceResourceList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    MakeRegionKeys();
}

void CDeviceResourceList::MakeRegionKeys() {
    // Called from both the parent's first show and the header's shows; a second ring would give F6
    // two handlers.
    if (m_pRegionKeys != nullptr) return;
    // F6 and Shift+F6 go round the main window's Device List, where the
    // window has one beside the page, and the header's groups of operations
    // as they read (system, data, management), passing over a group the
    // device does not show: the device just chosen in the list is a key away
    // from the first group's buttons (F6) and from the management group's
    // (Shift+F6), and a button of the last group a key away from the first's.
    auto* list = window()->findChild<QAbstractItemView*>(QStringLiteral("treeDevices"));
    // The ring is built at a show and not in the constructor because window() must already be the
    // main window for the list to be found in it. The list and groups are given in the order F6
    // visits them.
    m_pRegionKeys =
        new KBGUI::KBRegionKeys(this, {{list}, {ui->wgtSystem}, {ui->wgtAttendance}, {ui->wgtManager}});
    if (list != nullptr) new RegionKeysIn(list, m_pRegionKeys);
}

// The pages are deleted at once, not later, and disconnected first, so none can signal onEnableWgt
// while the header comes apart. The upgrade dialog has no parent and would be left behind without
// its own delete. The ui goes last because the steps before it may still touch its widgets.
CDeviceResourceList::~CDeviceResourceList() {
    DeletePages(true);
    delete m_pUpgradeDlg;
    m_pUpgradeDlg = nullptr;
    m_pWaitingWgt->StopWaiting(true);
    delete m_pWaitingWgt;
    delete ui;
}

// Run once by the constructor after setupUi. InitCapacity has to come before SetDeviceVisible,
// which reads the hidden flags that it sets.
void CDeviceResourceList::Init() {
    setObjectName(QStringLiteral("CDeviceResourceList"));
    const QString skin = KBGUI::GetSkinVersion();
    const QColor color = skin == QLatin1String("White") ? QColor(74, 74, 74) : QColor(223, 227, 233);
    // Relative to the working directory: with the White skin the restart icon is
    // ./Skin/White/Rigwright/restart.png.
    const QString iconFolder = QStringLiteral("./Skin/%1/Rigwright/").arg(skin);
    struct ButtonInfo {
        CDevCfgButton* button;
        const char* icon;
        const char* caption;
    };
    // QT_TR_NOOP only marks the captions for the translation files; tr() in the loop below
    // translates them. A button missing from this table gets no icon or caption and no click
    // handler either.
    const ButtonInfo buttons[] = {
        {ui->btnTimeSetup, "timesetup.png", QT_TR_NOOP("Time Settings")},
        {ui->btnRestart, "restart.png", QT_TR_NOOP("Restart")},
        {ui->btnExtractPersonnel, "ExportPersonnel.png", QT_TR_NOOP("Extract Personnel")},
        {ui->btnExtractAttendance, "ExportAttendanceRecode.png", QT_TR_NOOP("Extract Attendance Record")},
        {ui->btnUpgrade, "update.png", QT_TR_NOOP("Upgrade")},
        {ui->btnLocalAlarm, "alarmlinkage.png", QT_TR_NOOP("Local Alarm Link")},
        {ui->btnSoftReset, "softreset.png", QT_TR_NOOP("Soft Reset")},
        {ui->btnHardReset, "hardreset.png", QT_TR_NOOP("Hard Reset")},
        {ui->btnModifyPwd, "modify password.png", QT_TR_NOOP("ModifyPassword")},
        {ui->btnFireWall, "fire wall.png", QT_TR_NOOP("Firewall")},
        {ui->btnDNSConfig, "ip config.png", QT_TR_NOOP("IP Config")},
        {ui->btnConfigFile, "config file.png", QT_TR_NOOP("Config File")},
    };
    for (const ButtonInfo& info : buttons) {
        info.button->SetDevCfgButtonInfo(iconFolder + QLatin1String(info.icon), tr(info.caption), color);
    }
    for (const char* model : kPwdModels) {
        m_vecPwdModels.append(QString::fromLatin1(model));
    }
    for (const ButtonInfo& info : buttons) {
        // One slot serves all the buttons and tells them apart by sender().
        connect(info.button, &QPushButton::clicked, this, &CDeviceResourceList::onBtnClicked);
    }
    InitCapacity();
    SetDeviceVisible(false);
}

// Starts from both hidden and shows what the enabled modules need: Attendance brings both
// extractions, while AccessControl, Visitor or LedDisplay brings personnel alone. With none of the
// four, both stay hidden and SetDeviceVisible then hides the whole group.
void CDeviceResourceList::InitCapacity() {
    ui->wgtExtractAttendance->hide();
    ui->wgtExtractPersonnel->hide();
    for (const QString& module : QSystem::GetInstance()->m_vecEnableModules) {
        if (module == QLatin1String("Attendance")) {
            ui->wgtExtractAttendance->show();
            ui->wgtExtractPersonnel->show();
        } else if (module == QLatin1String("AccessControl") || module == QLatin1String("Visitor") ||
                   module == QLatin1String("LedDisplay")) {
            ui->wgtExtractPersonnel->show();
        }
    }
}

void CDeviceResourceList::InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager) {
    // Kept as it is and not owned. A page already created keeps the registry it was given; the
    // next SetDisplayInfo hands out the new one.
    m_pInterfaceSetManager = pInterfaceSetManager;
}

// Writes the labels and decides which groups and buttons this device has. The device is only read:
// its reference stays with the caller, as onDevUpgrade shows by releasing it after the call.
void CDeviceResourceList::SetTitleInfo(int64_t iDevID, KWDXLogic::IDevice* pDevice) {
    if (pDevice == nullptr) {
        return;
    }
    ui->m_pDevName->setText(Utf8(pDevice->GetName()));
    ui->m_pDevVersion->setText(OrNA(pDevice->GetSoftwareVersion()));
    ui->m_pLabIP->setText(OrNA(pDevice->GetIP()));
    ui->m_pLabSN->setText(OrNA(pDevice->GetSerialNumber()));

    const QString model = Utf8(pDevice->GetModelText());
    // The model proposes the alarm link and the generation check further down may still withdraw
    // it. A QKT model that is neither an alarm host nor a controller keeps the link as generation
    // 2 and loses it as generation 3.
    if (model.startsWith(QLatin1String("QKT"))) {
        ui->wgtAlarmLink->show();
    } else if (model.contains(QLatin1String("QKV"))) {
        KWDXModel::ACSTreeModelExpand* acs =
            m_pInterfaceSetManager != nullptr ? m_pInterfaceSetManager->GetACSTreeModelExpand() : nullptr;
        // Without a registry or an access control tree the question can't be asked, and the link
        // is shown.
        ui->wgtAlarmLink->setVisible(acs == nullptr || !acs->IsAsg(iDevID));
    } else {
        ui->wgtAlarmLink->hide();
    }

    const int type = pDevice->GetType();
    // For these two types the generation isn't looked at, so the alarm link rests on the model
    // alone, and there is nothing to extract from them.
    if (type == kTypeAlarmHost || type == kTypeController) {
        ui->m_pDevGeneration->setText(QStringLiteral("N/A"));
        ui->wgtAttendance->hide();
    } else {
        const int generation = pDevice->GetGeneration();
        ui->m_pDevGeneration->setText(generation == 0 ? QStringLiteral("N/A")
                                                      : tr("%1th Generation").arg(generation));
        if (generation != kDeviceGeneration2) {
            ui->wgtAlarmLink->hide();
        }
    }

    // All three must hold. A type 17 device of model ASC1202 logged in as admin gets the
    // management group without firewall, IP and configuration file; logged in under another name
    // it gets no management group at all.
    const bool passwordOnly = type == kTypeDoorController && IsSupportModifyPwd(pDevice->GetModelText()) &&
                              Utf8(pDevice->GetLoginUser()) == QLatin1String(kDefaultAccount);
    const bool resets = type == kTypeController;
    ui->wgtSoftReset->setVisible(resets);
    ui->wgtHardReset->setVisible(resets);
    // Set after the members' own flags are chosen by type: a controller shows the full group with
    // both resets, a password-only device the reduced one, and other devices none.
    ui->wgtManager->setVisible(resets || passwordOnly);
    if (resets) {
        // After a password-only device these stay hidden otherwise.
        ui->wgtFireWall->show();
        ui->wgtDNSConfig->show();
        ui->wgtConfigFile->show();
    } else if (passwordOnly) {
        ui->wgtFireWall->hide();
        ui->wgtDNSConfig->hide();
        ui->wgtConfigFile->hide();
    }
}

// The steps build on each other: the id first, since the operations address the device by it, then
// fresh pages, then the groups as a whole. SetTitleInfo comes last because SetDeviceVisible
// switches groups on without regard to type, and SetTitleInfo hides those this device lacks.
void CDeviceResourceList::SetDisplayInfo(int64_t iDevID, KWDXLogic::IDevice* pDevice, bool bEnable) {
    if (pDevice == nullptr) {
        return;
    }
    m_nCurrentDevId = iDevID;
    const std::string deviceClass = DeviceManager() != nullptr ? DeviceManager()->GetDeviceClass(iDevID) : "";
    // Hides the button alone. A class containing QKWZ4M also contains QKW, so such a device loses
    // this button here and has its time page's DTS part closed in RecreatePages.
    ui->btnExtractAttendance->setVisible(deviceClass.find("QKW") == std::string::npos);
    RecreatePages(iDevID, pDevice);
    SetDeviceVisible(bEnable);
    SetTitleInfo(iDevID, pDevice);
}

// Hiding also closes whatever panel is open, the upgrade dialog included, so no operation stays
// open for a device whose buttons are gone.
void CDeviceResourceList::SetDeviceVisible(bool bVisible) {
    ui->wgtSystem->setVisible(bVisible);
    ui->wgtAttendance->setVisible(bVisible);
    ui->wgtManager->setVisible(bVisible);
    if (!bVisible) {
        if (m_pTimeSetup != nullptr) m_pTimeSetup->OnBtnCancelClicked();
        if (m_pExtractAttendance != nullptr) m_pExtractAttendance->OnBtnCancelClicked();
        if (m_pUpgradeDlg != nullptr) m_pUpgradeDlg->CloseUpgradeDlg();
        if (m_pLocalAlarm != nullptr) m_pLocalAlarm->OnBtnCancelClicked();
    }
    // The flags, not the visibility on screen: the header may sit hidden
    // behind the device web page.
    if (ui->wgtExtractAttendance->isHidden() && ui->wgtExtractPersonnel->isHidden()) {
        ui->wgtAttendance->hide();
    }
    if (!bVisible) {
        if (m_pModifyPwd != nullptr) m_pModifyPwd->OnBtnCancelClicked();
        if (m_pDNSConfig != nullptr) m_pDNSConfig->OnBtnCancelClicked();
        if (m_pFireWall != nullptr) m_pFireWall->OnBtnCancelClicked();
    }
}

// The pages go first, so SetDeviceVisible finds their pointers null and has only the upgrade
// dialog left to close.
void CDeviceResourceList::ChangeSeletedToGroup() {
    DeletePages(false);
    SetDeviceVisible(false);
}

// The whole model must match, case included: "ASC1201" and "QKT-ASC1201" do, "ASC1201-X" doesn't.
// A null model becomes an empty string, which isn't in the list.
bool CDeviceResourceList::IsSupportModifyPwd(const char* szModel) const {
    return m_vecPwdModels.contains(Utf8(szModel));
}

// A page of the previous device may be running its panel modally right now
// (the device was removed or another one chosen meanwhile): unless the
// header itself goes, it is closed first and deleted once its modal run has
// returned.
template <class Page>
void CDeviceResourceList::DropPage(Page*& page, bool bNow) {
    if (page == nullptr) {
        return;
    }
    if (!bNow) {
        // Has to come before the disconnect: the closing panel signals onEnableWgt(true), and
        // without that signal the header's groups would stay disabled for the next device.
        page->OnBtnCancelClicked();
    }
    disconnect(page, SIGNAL(sgnEnableParentWgt(bool)), this, SLOT(onEnableWgt(bool)));
    if (bNow) {
        delete page;
    } else {
        page->deleteLater();
    }
    // The argument is the header's own member, so from here on replies and clicks find null and
    // skip the page, even while a deferred delete is waiting.
    page = nullptr;
}

template <class Page>
void CDeviceResourceList::ReplacePage(Page*& page) {
    DropPage(page, false);
    page = new Page(this);
    // Signal and slot are matched by text at run time. A page class without
    // sgnEnableParentWgt(bool) still compiles; Qt then only prints a warning and the header is
    // never disabled for that page.
    connect(page, SIGNAL(sgnEnableParentWgt(bool)), this, SLOT(onEnableWgt(bool)));
}

// New pages for each device, so nothing typed or loaded for the previous one carries over. The
// device is read without a null check; SetDisplayInfo has already turned null away.
void CDeviceResourceList::RecreatePages(int64_t iDevID, KWDXLogic::IDevice* pDevice) {
    ReplacePage(m_pTimeSetup);
    const std::string deviceClass = DeviceManager() != nullptr ? DeviceManager()->GetDeviceClass(iDevID) : "";
    if (deviceClass.find("QKWZ4M") != std::string::npos) {
        m_pTimeSetup->CloseDTSCfg();
    } else {
        m_pTimeSetup->OpenDTSCfg();
    }
    ReplacePage(m_pExtractAttendance);
    m_pExtractAttendance->InitPtrInterfaceManager(m_pInterfaceSetManager);
    ReplacePage(m_pLocalAlarm);
    ReplacePage(m_pModifyPwd);
    // Login name and password are taken as they are at this moment; the page gets newer ones only
    // when the device is displayed again.
    m_pModifyPwd->SetUserNameAndPwd(Utf8(pDevice->GetLoginUser()), Utf8(pDevice->GetLoginPassword()));
    ReplacePage(m_pDNSConfig);
    ReplacePage(m_pFireWall);
}

void CDeviceResourceList::DeletePages(bool bNow) {
    DropPage(m_pTimeSetup, bNow);
    DropPage(m_pExtractAttendance, bNow);
    DropPage(m_pLocalAlarm, bNow);
    DropPage(m_pModifyPwd, bNow);
    DropPage(m_pDNSConfig, bNow);
    DropPage(m_pFireWall, bNow);
}

void CDeviceResourceList::onBtnClicked() {
    QObject* button = sender();
    if (button == nullptr) {
        return;
    }
    KWDXUserInfo_t user;
    // Read at each click, so a change of rights counts from the next click on. If the user can't
    // be read, no operation starts, not even those that need no right.
    if (!UserRoleCommon::GetUserInfo(UserRoleCommon::LogInUser(), user)) {
        Notifier()->AddTextNotification(tr("Get current user info failed!"));
        return;
    }
    if (button == ui->btnRestart) {
        RestartDevice();
    } else if (button == ui->btnExtractPersonnel) {
        if ((user.ullMenuRights & kRightPersonnel) != 0) {
            LinkToExtractPersonnel();
        } else {
            Notifier()->AddTextNotification(
                tr("The current user does not have personnel manager permission!"));
        }
    } else if (button == ui->btnUpgrade) {
        UpgradeDevice();
    } else if (button == ui->btnSoftReset) {
        SoftReset();
    } else if (button == ui->btnHardReset) {
        HardReset();
    } else if (button == ui->btnConfigFile) {
        ConfigFileOperate();
    } else if (button == ui->btnExtractAttendance && (user.ullMenuRights & kRightAttendance) == 0) {
        Notifier()->AddTextNotification(tr("The current user does not have attendance permission!"));
    } else {
        OpenPage(button, m_nCurrentDevId);
    }
}

// The buttons of the six operation pages; a page that does not exist is skipped.
bool CDeviceResourceList::OpenPage(QObject* button, int64_t iDevID) {
    if (button == ui->btnTimeSetup && m_pTimeSetup != nullptr) {
        m_pTimeSetup->RefreshData(iDevID);
    } else if (button == ui->btnExtractAttendance && m_pExtractAttendance != nullptr) {
        m_pExtractAttendance->RefreshWindow(iDevID);
    } else if (button == ui->btnLocalAlarm && m_pLocalAlarm != nullptr) {
        m_pLocalAlarm->RefreshData(iDevID);
    } else if (button == ui->btnModifyPwd && m_pModifyPwd != nullptr) {
        m_pModifyPwd->RefreshData(iDevID);
    } else if (button == ui->btnFireWall && m_pFireWall != nullptr) {
        m_pFireWall->RefreshData(iDevID);
    } else if (button == ui->btnDNSConfig && m_pDNSConfig != nullptr) {
        m_pDNSConfig->RefreshData(iDevID);
    } else {
        return false;
    }
    return true;
}

// A page disables the header as its panel opens and enables it as the panel
// closes. Disabling the focused button would pass the keyboard on to the
// next control of the window (the module tabs), so the button is kept and
// given the focus back.
void CDeviceResourceList::onEnableWgt(bool bEnable) {
    if (!bEnable) {
        // Read before the groups are disabled, since disabling moves the focus away. A focused
        // widget outside the header isn't kept: the header gives back only a focus it took.
        QWidget* focused = window()->focusWidget();
        m_pPanelOpener = focused != nullptr && isAncestorOf(focused) ? focused : nullptr;
    }
    // On the way back the groups are enabled before the focus is returned, because a button in a
    // disabled group can't take it.
    ui->wgtSystem->setEnabled(bEnable);
    ui->wgtAttendance->setEnabled(bEnable);
    ui->wgtManager->setEnabled(bEnable);
    if (!bEnable || m_pPanelOpener == nullptr) return;
    // The group may have been hidden while the panel was open, for example when the device went
    // offline; the focus is then left where it is.
    if (m_pPanelOpener->isVisible() && m_pPanelOpener->isEnabled())
        m_pPanelOpener->setFocus(Qt::OtherFocusReason);
    m_pPanelOpener = nullptr;
}

// Only an explicit Yes counts; whatever else the box returns is a refusal.
bool CDeviceResourceList::Confirm(const QString& text) {
    return KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), text,
                                                KBGUI::KBMessageBox::kQuestionButtons,
                                                KBGUI::KBMessageBox::kNegative) == KBGUI::KBMessageBox::kYes;
}

// nPending is one of the header's three id members. A negative id means that the request wasn't
// accepted: the failure is announced at once and no wait begins. From 0 upwards the id is kept for
// FinishPending to match.
void CDeviceResourceList::StartPending(int nRequestId, int& nPending, const QString& failure) {
    if (nRequestId < 0) {
        ModuleNotification(failure);
        return;
    }
    kbl::DMutexGuard guard(m_mutex);
    nPending = nRequestId;
    m_pWaitingWgt->StartWaiting();
}

// Ends the wait for one request and announces its outcome. Clearing the id makes a second reply
// with the same id fall through.
void CDeviceResourceList::FinishPending(int nRequestId, int nResult, int& nPending, const QString& success,
                                        const QString& failure) {
    kbl::DMutexGuard guard(m_mutex);
    // With 7 pending, a reply to request 5 is ignored and the wait goes on. With -1 nothing is
    // awaited, which also drops a reply that arrives after the timeout.
    if (nPending < 0 || nRequestId != nPending) {
        return;
    }
    nPending = -1;
    emit sgnStopWaitingWgt();
    ModuleNotification(nResult == 0 ? success : failure);
}

void CDeviceResourceList::RestartDevice() {
    Quelt::IXSDKDevConfigEx* module = DevConfigEx();
    // The module is tested first, so the user isn't asked about a restart that couldn't be sent.
    if (module == nullptr || !Confirm(tr("Are you sure to reboot device?"))) {
        return;
    }
    Quelt::DevLogin_Info login;
    CDeviceConfigManager::CreateSelectedDevLoginInfo(m_nCurrentDevId, login);
    auto* record = Quelt::ConfigExFactory<Quelt::DevConfigEx_Operator_RestartDev>(login, false);
    StartPending(module->SendOperatorEx(record), m_nRebootReqId, tr("Failed to reboot device!"));
    // Gives up this function's own reference to the record, whether or not the request was
    // accepted.
    record->Release();
}

void CDeviceResourceList::SoftReset() {
    Quelt::IQUELTDevControl* control = CDeviceConfigManager::GetQueltDevControl();
    if (control == nullptr || !Confirm(tr("Are you sure to soft reset device?"))) {
        return;
    }
    // The resets go to the control module by device id, without a login record. Their replies come
    // as separate message types, which is why each reset has its own pending id.
    StartPending(control->SoftResetDevice(m_nCurrentDevId), m_nSoftResetReqId,
                 tr("Failed to soft reset device!"));
}

void CDeviceResourceList::HardReset() {
    Quelt::IQUELTDevControl* control = CDeviceConfigManager::GetQueltDevControl();
    if (control == nullptr || !Confirm(tr("Are you sure to hard reset device?"))) {
        return;
    }
    StartPending(control->HardResetDevice(m_nCurrentDevId), m_nHardResetReqId,
                 tr("Failed to hard reset device!"));
}

void CDeviceResourceList::DealCBMessage(Quelt::DevOperatorExMsg* msg) {
    if (msg == nullptr || msg->config == nullptr) {
        return;
    }
    const int type = msg->config->GetType();
    // The answer to setting the time belongs to the time page. It returns before the pending ids
    // are touched, so it can't end the wait for a restart.
    if (type == kOperatorSetTime) {
        if (m_pTimeSetup != nullptr) {
            m_pTimeSetup->DealCBSetCurrentTime(msg->result, msg->config);
        }
        return;
    }
    if (type == kOperatorReboot) {
        // The restart sent after an import is answered here too. Its id was never stored, so
        // FinishPending finds no match and stays silent.
        FinishPending(msg->requestId, msg->result, m_nRebootReqId, tr("Reboot device successful!"),
                      tr("Failed to reboot device!"));
    }
}

void CDeviceResourceList::DealCBMessage(Quelt::DevControlSoftResetOperateMsg* msg) {
    if (msg != nullptr) {
        FinishPending(msg->requestId, msg->result, m_nSoftResetReqId, tr("Soft reset device successful!"),
                      tr("Failed to soft reset device!"));
    }
}

void CDeviceResourceList::DealCBMessage(Quelt::DevControlHardResetOperateMsg* msg) {
    if (msg != nullptr) {
        FinishPending(msg->requestId, msg->result, m_nHardResetReqId, tr("Hard reset device successful!"),
                      tr("Failed to hard reset device!"));
    }
}

// Progress matters only while the upgrade dialog runs; at other times the pointer is null and the
// message is dropped.
void CDeviceResourceList::DealCBMessage(Quelt::DevControlNotifyUpgradeMsg* msg) {
    if (m_pUpgradeDlg != nullptr) {
        m_pUpgradeDlg->DealCBMessage(msg);
    }
}

void CDeviceResourceList::DealCBMessage(Quelt::DevGetConfigExMsg* msg) {
    if (msg == nullptr || msg->config == nullptr) {
        return;
    }
    // Replies to reading a configuration. The record's type alone picks the page, and a page that
    // doesn't exist at the moment drops its reply.
    switch (msg->config->GetType()) {
        case kConfigFireWall:
            if (m_pFireWall != nullptr) m_pFireWall->DealCBMessage(msg);
            break;
        case kConfigLocalAlarm:
            if (m_pLocalAlarm != nullptr) m_pLocalAlarm->DealCBMessage(msg);
            break;
        case kConfigTime:
            if (m_pTimeSetup != nullptr) m_pTimeSetup->DealCBMessage(msg);
            break;
        default:
            break;
    }
}

void CDeviceResourceList::DealCBMessage(Quelt::DevSetConfigExMsg* msg) {
    if (msg == nullptr || msg->config == nullptr) {
        return;
    }
    switch (msg->config->GetType()) {
        case kConfigTime:
            if (m_pTimeSetup != nullptr) m_pTimeSetup->DealCBMessage(msg);
            break;
        // The password page appears only here, among the replies to writing: no reading of user
        // records is routed to it.
        case kConfigUser:
            if (m_pModifyPwd != nullptr) m_pModifyPwd->DealCBMessage(msg);
            break;
        case kConfigLocalAlarm:
            if (m_pLocalAlarm != nullptr) m_pLocalAlarm->DealCBMessage(msg);
            break;
        case kConfigFireWall:
            if (m_pFireWall != nullptr) m_pFireWall->DealCBMessage(msg);
            break;
        default:
            break;
    }
}

// Called when the waiting widget ends by itself. The first pending id found, in the order restart,
// hard reset, soft reset, names the failure and is set to -1, so a late reply to it is ignored.
void CDeviceResourceList::onRebootTimeOut() {
    kbl::DMutexGuard guard(m_mutex);
    QString failure;
    // A request id of 0 is as valid as any other.
    if (m_nRebootReqId >= 0) {
        failure = tr("Failed to reboot device!");
        m_nRebootReqId = -1;
    } else if (m_nHardResetReqId >= 0) {
        failure = tr("Failed to hard reset device!");
        m_nHardResetReqId = -1;
    } else if (m_nSoftResetReqId >= 0) {
        failure = tr("Failed to soft reset device!");
        m_nSoftResetReqId = -1;
    }
    ModuleNotification(failure + tr("Waiting for the device time out, please try again!"));
}

void CDeviceResourceList::onStopWaitingWgt() { m_pWaitingWgt->StopWaiting(true); }

void CDeviceResourceList::UpgradeDevice() {
    if (m_pUpgradeDlg == nullptr) {
        // The member is set before exec() so that SDK progress messages and
        // SetDeviceVisible(false) can reach the dialog while exec() blocks here. It is null again
        // once the dialog has closed.
        m_pUpgradeDlg = new CDeviceUpgradeDlg(nullptr);
        m_pUpgradeDlg->RefreshWindows(m_nCurrentDevId);
        connect(m_pUpgradeDlg, &CDeviceUpgradeDlg::SignalUpgradeSuccess, this,
                &CDeviceResourceList::onDevUpgrade);
        m_pUpgradeDlg->exec();
    }
    delete m_pUpgradeDlg;
    m_pUpgradeDlg = nullptr;
}

// An upgrade changes the software version on the header, so the title is written again from the
// device. If another device has been chosen meanwhile, its header is left alone.
void CDeviceResourceList::onDevUpgrade(int64_t iDevID) {
    if (iDevID != m_nCurrentDevId || DeviceManager() == nullptr) {
        return;
    }
    KWDXLogic::IDevice* device = DeviceManager()->GetDevice(iDevID);
    if (device == nullptr) {
        return;
    }
    SetTitleInfo(iDevID, device);
    device->Release();
}

// Both directions share one button: the chooser asks which is meant, and closing it without
// accepting does nothing.
void CDeviceResourceList::ConfigFileOperate() {
    CDevCfgConfigFile chooser(nullptr);
    chooser.raise();
    if (chooser.exec() != QDialog::Accepted) {
        return;
    }
    if (chooser.GetChoice() == CDevCfgConfigFile::ChoiceImport) {
        ImportDevCfgFile();
    } else if (chooser.GetChoice() == CDevCfgConfigFile::ChoiceExport) {
        ExportDevCfgFile();
    }
}

void CDeviceResourceList::ImportDevCfgFile() {
    Quelt::IQUELTDeviceManager* sdk = SdkDeviceManager();
    if (sdk == nullptr || DeviceManager() == nullptr ||
        !Confirm(tr("Import need to restart software. Are you sure to go on?"))) {
        return;
    }
    // Looked up before the file dialog, so a device that is already gone ends the import without
    // asking for a file.
    int64_t key = 0;
    if (!DeviceKey(m_nCurrentDevId, key)) {
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Select File"), QUserFileFolder(), tr("Config file (*.json)"));
    if (path.isEmpty()) {
        return;
    }
    QRememberUserFile(path);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        KBGUI::KBMessageBox::ShowInformation(this, QObject::tr("Prompt"), tr("Open excel file failed."),
                                             kInformationButton);
        return;
    }
    QByteArray text;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // A line is cut at its first NUL: "ab", NUL, "cd" adds just "ab", and the line break after
        // it is lost too. The text handed over is therefore free of NULs up to its end.
        const int nul = line.indexOf('\0');
        if (nul >= 0) {
            line.truncate(nul);
        }
        // The round trip through QString replaces invalid UTF-8, so the device gets well-formed
        // text.
        text += QString::fromUtf8(line).toUtf8();
    }
    file.close();
    if (text.isEmpty()) {
        ModuleNotification(tr("There are no data to import!"));
        return;
    }
    // The extra byte is the NUL that QByteArray keeps behind its data: 10 bytes of text are passed
    // as 11. The copy is there because the call takes a writable buffer.
    std::vector<char> bytes(text.constData(), text.constData() + text.size() + 1);
    if (sdk->ImportDeviceConfig(key, bytes.data(), static_cast<int>(bytes.size())) != 0) {
        Notifier()->AddTextNotification(tr("Import device config file failed!"));
        return;
    }
    Notifier()->AddTextNotification(tr("Import device config file success!"));
    // The device takes the configuration when it starts again; no wait, no notification.
    SendReboot();
}

// The same request as RestartDevice without question, pending id or waiting widget, since the user
// agreed to the restart before the import began.
void CDeviceResourceList::SendReboot() {
    Quelt::IXSDKDevConfigEx* module = DevConfigEx();
    if (module == nullptr) {
        return;
    }
    Quelt::DevLogin_Info login;
    CDeviceConfigManager::CreateSelectedDevLoginInfo(m_nCurrentDevId, login);
    auto* record = Quelt::ConfigExFactory<Quelt::DevConfigEx_Operator_RestartDev>(login, false);
    module->SendOperatorEx(record);
    record->Release();
}

void CDeviceResourceList::ExportDevCfgFile() {
    Quelt::IQUELTDeviceManager* sdk = SdkDeviceManager();
    if (sdk == nullptr || DeviceManager() == nullptr) {
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save as..."), QUserFileFolder(tr("Device Config File")), tr("Config file (*.json)"));
    if (path.isEmpty()) {
        return;
    }
    QRememberUserFile(path);
    int64_t key = 0;
    if (!DeviceKey(m_nCurrentDevId, key)) {
        return;
    }
    // On the heap, since 2 MB could overrun a thread's stack.
    std::vector<char> buffer(kExportBufferSize, '\0');
    int length = 0;
    const int result = sdk->ExportDeviceConfig(key, buffer.data(), kExportBufferSize, length);
    // A length beyond the buffer cannot be the device's text.
    if (result != 0 || length < 0 || length > kExportBufferSize) {
        ModuleNotification(tr("Export device config file failed!"));
        return;
    }
    // The file whole or not at all, and lasting a power cut (StoredFile.h).
    const QByteArray text = QString::fromUtf8(buffer.data(), length).toUtf8();
    if (!StoredFile::Replace(QFile::encodeName(path).toStdString(), text.constData(),
                             static_cast<size_t>(text.size()))) {
        KBGUI::KBMessageBox::ShowInformation(this, QObject::tr("Prompt"), tr("Cannot open file for writing."),
                                             kInformationButton);
        return;
    }
    Notifier()->AddFileNotification(tr("Export successfully!"), path);
}

// Opens another module's page and sends it a message telling it what to show. The message goes out
// only if GotoItem answers 0 and the user has the right; otherwise the page gets none.
void CDeviceResourceList::LinkToModule(int module, uint64_t right, int64_t code, int64_t arg1) {
    QObject* root = this;
    // Climbs to the topmost parent, which should be the main dialog; if it is of another class,
    // qobject_cast passes null to GotoItem.
    while (root->parent() != nullptr) {
        root = root->parent();
    }
    QContainManager* contain = theApp.pContainManager;
    if (contain == nullptr) {
        return;
    }
    QWidget* page = nullptr;
    if (contain->GotoItem(qobject_cast<QSingleMainDlg*>(root), static_cast<eModuleIndex>(module), &page,
                          QString(), false) != 0 ||
        !QCommon::CheckMenuRight(right)) {
        return;
    }
    QCommon::QtSendMessage(page, code, arg1, 0, 0);
}

void CDeviceResourceList::LinkToExtractPersonnel() {
    // Message code 1 carries the device id, so the personnel page learns which device to extract
    // from.
    LinkToModule(MODULE_INDEX_PERSONNEL, kRightPersonnel, 1, m_nCurrentDevId);
}

void CDeviceResourceList::LinkToExtractAttendance() {
    LinkToModule(MODULE_INDEX_ATTENDANCE, kRightAttendance, 5, 501);
}

}  // namespace Rigwright
