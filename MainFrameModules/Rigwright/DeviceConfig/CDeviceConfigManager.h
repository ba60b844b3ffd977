// The device-configuration module's main page: a hidden device tree, the
// device header with its operation buttons, and the device's own web page
// for devices without built-in pages. It is where the plug-in meets three
// asynchronous sources:
//  - the platform SDK: one static callback on three SDK modules. Each reply
//    the header takes is copied, its record held (AddRef), moved to the GUI
//    thread with one queued call, routed to the header there, and released;
//  - the logic library: as its observer, the page takes device removal,
//    status and information events on the GUI thread, those of a turn
//    together (an outage reports a whole site at once), in order;
//  - the main window: module messages (event 1001) 106, 112 and 113, and
//    114, with which it brings back the page without a device on show (the
//    page it opens with, which says how to choose a device).
// It also offers the static helpers through which every device page
// addresses a device.
#pragma once

#include <QWidget>

#include <cstdint>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/DeviceEventGatherer.h"

class QStandardItem;

namespace Quelt {
class IQUELTDevControl;
class IXSDKDevConfigEx;
class IXSDKGeneral;
struct DevLogin_Info;
struct QUELTCBMessage;
}  // namespace Quelt

namespace Rigwright {

// The built-in account of a device: the header offers the password page for
// it, and the password page changes its password.
constexpr char kDefaultAccount[] = "admin";

class CDeviceConfigLeftBar;
class CDeviceResourceList;
class CInterfaceSetManager;

namespace Ui {
class CDeviceConfigManager;
}

class CDeviceConfigManager : public QWidget, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT

public:
    // The page is always top-level: whoever shows it parents it.
    explicit CDeviceConfigManager(QWidget* parent = nullptr);
    ~CDeviceConfigManager() override;

    // Called at every page request; the latest registry wins.
    void InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager);
    // Called before the plug-in lets go of its UI.
    void DetachComponent();

    // Logic-library thread: the events wait for the GUI thread.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* pEvent) const override;

    // SDK thread. user: the page.
    static int fDCMessageCallBack(int nModule, Quelt::QUELTCBMessage* pMessage, void* pUser);
    // SDK thread: picks the replies the header takes and queues them to the
    // GUI thread, where they are routed to the header.
    int DealCBMessage(Quelt::QUELTCBMessage* pMessage);

    // 0 after filling the login record of the device; -1, record untouched,
    // without a device manager or such a device.
    static int CreateSelectedDevLoginInfo(int64_t iDevID, Quelt::DevLogin_Info& login);
    // 0 without a device manager or such a device.
    static int GetSelectedDevType(int64_t iDevID);
    // The SDK entity's module 101; null without an entity.
    static Quelt::IQUELTDevControl* GetQueltDevControl();

    // The device the tree's selected node stands for; -1 when none.
    int64_t GetSelectedItemID() const;
    int64_t GetSelectedDvID() const;

    void SetQueltModule();
    void SetQueltDevControl();
    void SetQueltGeneral();

protected:
    void customEvent(QEvent* event) override;

private slots:
    void OnDeviceRemove(int64_t iUniqueID);
    void OnDeviceStatusChanged(int64_t iUniqueID, bool bOnline);
    void OnDeviceInfoUpdateFinished(int64_t iUniqueID);
    void OnGroupTreeClick(QStandardItem* pItem, int iMouseButton);
    // The web page closed (No to its reload question, a page the device
    // does not offer): the main page that the main window brings back says
    // so, and the next click on the device opens it again.
    void OnCloseDeviceLinkWeb();
    // No helper program can take its lock: the web page stays and says why.
    void OnNoProgramLock();

private:
    void Init();
    void LoadStyleSheet();
    // The device manager's events taken together, in the order they came.
    void OnDeviceEvents(const KWDXModel::DeviceEvent* first, const KWDXModel::DeviceEvent* last);
    // selected: what GetSelectedItemID answers.
    void DeviceStatusChanged(int64_t iUniqueID, bool bOnline, int64_t selected);
    // Shows the device as a click on its node does, and makes it the one on
    // show.
    void Display(int64_t iDevID, KWDXLogic::IDevice* device);
    void ShowRightPane(QWidget* pane);
    void ShowOffline();
    // The device on show went offline: its header, operations hidden, and
    // the word why, in place of its operations or its web page.
    void ShowGoneOffline(int64_t iDevID);
    void LeaveMainPage();
    // No device on show: the page says how to choose one, or, right after
    // a device's web page closed, that it closed and how to open it again.
    void ShowMainPage();

    Ui::CDeviceConfigManager* ui;
    CDeviceConfigLeftBar* m_pTreeWnd;
    CDeviceResourceList* m_pResourceList;
    int64_t m_iSelectedDevID;
    int64_t m_iDisplayedDevID;
    // The device whose header or web page is on show; -1 when none (the
    // page without a device, or a group chosen). Unlike m_iDisplayedDevID it
    // stays while the device is offline, so that it is shown afresh once it
    // is online again.
    int64_t m_iShownDevID;
    // The device whose web page closed last, until the main page shows; -1
    // when none.
    int64_t m_iClosedWebDevID;
    // The main page's text when no web page has just closed.
    QString m_strPickDevice;
    CInterfaceSetManager* m_pInterfaceSetManager;
    Quelt::IQUELTDevControl* m_pDevControl;
    // The other two modules the callback went to, so that it leaves the same
    // ones whatever the record holds by then.
    Quelt::IXSDKDevConfigEx* m_pDevConfigEx;
    Quelt::IXSDKGeneral* m_pGeneral;
    mutable KWDXModel::DeviceEventGatherer m_deviceEvents;
};

}  // namespace Rigwright
