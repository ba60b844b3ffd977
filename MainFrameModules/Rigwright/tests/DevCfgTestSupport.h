// What the device-configuration tests share: an application folder with the
// built skin, the fixture site, theApp filled with the platform stand-ins
// through the plug-in's own registry, scripted SDK modules, and waits.
#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CInterfaceSetManager.h"
#include "FakeHost.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/AccessControl.h"
#include "KWDXModel/ACSTreeModelExpand.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/TestAppFolder.h"

namespace RigwrightTest {

std::string FixtureSite();
// The schedule and alarm pages' site: a device of four alarm inputs, two
// outputs and two doors numbered against their unit ids, one of a single
// input, one whose stored login is stale, and a firewall device.
std::string AlarmSite();
// The fixture site as edit leaves it, written into the folder and loaded in
// its place.
bool LoadFixtureSiteWith(const QString& folder, const std::function<void(QJsonObject&)>& edit);

// A fresh current folder with the application folder's skin, as the
// launcher makes the application folder current.
class DevCfgAppFolder : public TestAppFolder {
public:
    DevCfgAppFolder();
};

// The main window's "WDXPluginManager": the platform stand-ins, every other
// service null.
class HostServicesManager : public UiFramework::Testing::FakeHost {
public:
    HostServicesManager();
    ~HostServicesManager();

    Quelt::IQUELTEntity* GetQUELT() override { return m_pEntity; }
    void* GetXSDKGeneral() override { return m_pGeneral; }
    void* GetXSDKDevConfigEx() override { return m_pDevConfigEx; }
    void* GetQUELTDeviceManager() override { return m_pSdkDevices; }
    KWDXLogic::IDeviceManager* GetDeviceManager() override { return m_pDevices; }
    KWDXModel::GroupTreeModel* GetGroupTreeModel() override { return m_pGroupTree.get(); }
    KWDXModel::ACSTreeModelExpand* GetACSTreeModelExpand() override { return &m_acsTree; }
    void* GetAccessControl() override { return m_pAccessControl; }
    void* GetUserDataManager() override { return &m_persons; }
    QContainManager* GetContainManager() override { return m_pContain; }

    // Scripted modules in place of the SDK's (null: the SDK's own).
    void UseModules(Quelt::IQUELTEntity* entity, void* devConfigEx, void* sdkDevices);
    void SetContainManager(QContainManager* contain) { m_pContain = contain; }
    // The person data of the site loaded now.
    void ReloadPersons() { m_persons = KWDXModel::ACSUserDataManager(); }
    // The access-control service in place of the logic library's.
    void SetAccessControl(KWDXLogic::IAccessControl* service) { m_pAccessControl = service; }

private:
    Quelt::IQUELTEntity* m_pEntity;
    void* m_pGeneral;
    void* m_pDevConfigEx;
    void* m_pSdkDevices;
    KWDXLogic::IDeviceManager* m_pDevices;
    std::unique_ptr<KWDXModel::GroupTreeModel> m_pGroupTree;
    KWDXModel::ACSTreeModelExpand m_acsTree;
    KWDXModel::ACSUserDataManager m_persons;
    KWDXLogic::IAccessControl* m_pAccessControl;
    QContainManager* m_pContain = nullptr;
};

// The fixture site loaded afresh and theApp filled from it through the
// plug-in's registry, as the module widget fills it; theApp is emptied again
// at the end.
class HostServices {
public:
    explicit HostServices(const std::string& site = FixtureSite());
    ~HostServices();

    // Fills theApp again (after UseModules).
    void Refill();

    // First: the services below read the site.
    const bool siteLoaded;
    Rigwright::CInterfaceSetManager registry;
    HostServicesManager manager;
};

// The client's log lines go to the file while it lives.
class LogFile {
public:
    explicit LogFile(const QString& path);
    ~LogFile();
    QString Text() const;
    int Count(const QString& text) const { return Text().count(text); }

private:
    QString m_path;
};

// Notifications raised since the last call, texts only.
QStringList TakeNotificationTexts();

// Runs the event loop until the condition holds (at most timeoutMs).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000);
// Delivers pending deferred deletions.
void DeleteLaterNow();
// Calls fn from the event loop once a modal window shows (inside the modal
// run that starts next); when none shows, the case fails and what is open is
// closed (kbqttest::WhenShown).
void WhenModal(std::function<void()> fn);
// The operation page whose floating panel this is; null for another widget.
QWidget* PageOfPanel(QWidget* panel);

// A request record whose destruction is counted.
class ProbeRecord : public Quelt::DevConfigEx_Base {
public:
    explicit ProbeRecord(int type);
    ~ProbeRecord() override;
    static std::atomic<int> s_destroyed;
};

// The extended device-configuration module, scripted.
class FakeDevConfigEx : public Quelt::IXSDKDevConfigEx {
public:
    int RegisterCallBack(Quelt::fQUELTCallBack, void*) override { return 0; }
    int RemoveCallBack(Quelt::fQUELTCallBack, void*) override { return 0; }
    int SendGetConfigEx(Quelt::DevConfigEx_Base*) override { return nextId; }
    int SendSetConfigEx(Quelt::DevConfigEx_Base*) override { return nextId; }
    int SendOperatorEx(Quelt::DevConfigEx_Base* config) override;
    int SetConfig(Quelt::DevConfigEx_Base*) override { return -1; }

    int nextId = 1;
    std::vector<int> sentOperators;  // operator types sent
};

// The device-control module, scripted: nothing ever answers by itself.
class FakeDevControl : public Quelt::IQUELTDevControl {
public:
    int RegisterCallBack(Quelt::fQUELTCallBack, void*) override { return 0; }
    int RemoveCallBack(Quelt::fQUELTCallBack, void*) override { return 0; }
    int StartDeviceUpgrade(int64_t deviceId, const char* utf8Path) override;
    int StopDeviceUpgrade(int64_t deviceId) override;
    int SoftResetDevice(int64_t deviceId) override;
    int HardResetDevice(int64_t deviceId) override;

    int nextId = 1;
    QStringList calls;  // "start <path>", "stop", "soft", "hard"
};

// An SDK entity whose module 101 is the scripted device-control module.
class FakeEntity : public Quelt::IQUELTEntity {
public:
    Quelt::IQUELTModule* GetModule(int id) override { return id == 101 ? &control : nullptr; }
    int StartAutoRegister(const char*, int) override { return -1; }
    int StopAutoRegister() override { return 0; }
    Quelt::IXSDKGeneral* GetXSDKGeneral() override { return nullptr; }
    Quelt::IXSDKDevConfigEx* GetXSDKDevConfigEx() override { return nullptr; }
    Quelt::IQUELTDevControl* GetQUELTDevControl() override { return &control; }
    Quelt::IQUELTDeviceManager* GetQUELTDeviceManager() override { return nullptr; }
    Quelt::IQUELTDevConfig* GetQUELTDevConfig() override { return nullptr; }
    Quelt::IQUELTAlarm* GetQUELTAlarm() override { return nullptr; }

    FakeDevControl control;
};

// What the test programs add to the widget tests' main: panels that slide at
// once, and the platform's threads stopped before the application goes, as
// the main window stops them.
kbqttest::MainHooks DeviceConfigHooks();

}  // namespace RigwrightTest
