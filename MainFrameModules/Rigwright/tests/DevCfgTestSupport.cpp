#include "DevCfgTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include "Bellwork/CFloatDialog.h"
#include "Bellwork/Testing.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgDNSConfig.h"
#include "DeviceConfig/CDevCfgExtractAttendceEx.h"
#include "DeviceConfig/CDevCfgFireWall.h"
#include "DeviceConfig/CDevCfgModifyPwd.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "DeviceConfig/QLocalAlarm.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "kbl/DPrintLog.h"
#include "kbqttest/Dialogs.h"
#include "kbtest/QtWait.h"

namespace RigwrightTest {

// Counts up over the whole program and is not reset between cases, so a test takes the value
// before it sends and compares the difference. Atomic because records can be released on the SDK's
// thread.
std::atomic<int> ProbeRecord::s_destroyed{0};

std::string FixtureSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

std::string AlarmSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) +
           "/MainFrameModules/Rigwright/tests/data/alarm-site.json";
}

// The edit works on a parsed copy, so the shared fixture file stays as it is. False when either
// file cannot be opened or the site does not load.
bool LoadFixtureSiteWith(const QString& folder, const std::function<void(QJsonObject&)>& edit) {
    QFile fixture(QString::fromStdString(FixtureSite()));
    if (!fixture.open(QIODevice::ReadOnly)) return false;
    QJsonObject site = QJsonDocument::fromJson(fixture.readAll()).object();
    edit(site);
    const QString path = folder + "/site.json";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(QJsonDocument(site).toJson());
    // Closing writes out what is still buffered; LoadSite opens the same path and must find the
    // whole text.
    out.close();
    return KWDXLogic::Testing::LoadSite(path.toStdString());
}

DevCfgAppFolder::DevCfgAppFolder() { LinkFromAppDir("Skin"); }

// Members are initialised in the order they are declared: the entity before the modules asked of
// it, the device manager before the tree built on it.
HostServicesManager::HostServicesManager()
    : m_pEntity(Quelt::GetQUELTEntity()),
      m_pGeneral(m_pEntity->GetXSDKGeneral()),
      m_pDevConfigEx(m_pEntity->GetXSDKDevConfigEx()),
      m_pSdkDevices(m_pEntity->GetQUELTDeviceManager()),
      m_pDevices(KWDXLogic::GetDeviceManager()),
      m_pGroupTree(new KWDXModel::GroupTreeModel(m_pDevices, 0, nullptr, false)),
      m_pAccessControl(KWDXLogic::GetAccessControl()) {}

HostServicesManager::~HostServicesManager() = default;

// Null leaves a module as it stands, so a fake given earlier survives a later call with null. A
// new entity does not change the module pointers taken from the old one.
void HostServicesManager::UseModules(Quelt::IQUELTEntity* entity, void* devConfigEx, void* sdkDevices) {
    if (entity != nullptr) m_pEntity = entity;
    if (devConfigEx != nullptr) m_pDevConfigEx = devConfigEx;
    if (sdkDevices != nullptr) m_pSdkDevices = sdkDevices;
}

HostServices::HostServices(const std::string& site) : siteLoaded(KWDXLogic::Testing::LoadSite(site)) {
    registry.AddAbstractLarder(&manager);
    Refill();
}

HostServices::~HostServices() {
    // Runs before the manager member is destroyed, so theApp does not keep pointers to its models.
    // The cast limits the assignment to the service part of theApp.
    static_cast<KBPluginAPI::IMoudleManager&>(theApp) = KBPluginAPI::IMoudleManager{};
}

void HostServices::Refill() { registry.GetMoudleManager(theApp); }

LogFile::LogFile(const QString& path) : m_path(path) {
    kbl::DPrintLog::instance()->SetLogFile(path.toStdString());
}

LogFile::~LogFile() { kbl::DPrintLog::instance()->CloseLogFile(); }

// Reads the file anew on each call, so lines logged since the last one are seen. A file that
// cannot be opened reads as empty text.
QString LogFile::Text() const {
    QFile file(m_path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QStringList TakeNotificationTexts() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) {
        texts << n.text;
    }
    return texts;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    return kbtest::WaitTurningEventLoop(condition, timeoutMs);
}

// processEvents alone leaves deferred deletions posted; asking for this event type with a null
// receiver delivers them for every object.
void DeleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void WhenModal(std::function<void()> fn) {
    // fn is copied into the callback, which runs after this function has returned; whatever fn
    // itself captures by reference must live until then.
    kbqttest::WhenShown(
        QStringLiteral("a modal window"), [] { return QApplication::activeModalWidget(); },
        [fn](QWidget*) { fn(); });
}

template <class Page>
QWidget* PageOwning(QWidget* owner, QWidget* panel) {
    for (Page* page : owner->findChildren<Page*>()) {
        if (page->GetFloatDialog() == panel) return page;
    }
    return nullptr;
}

// Every page gives its panel the header as parent.
QWidget* PageOfPanel(QWidget* panel) {
    QWidget* owner = panel != nullptr ? panel->parentWidget() : nullptr;
    if (owner == nullptr) {
        return nullptr;
    }
    // Each page class is asked in turn for its own panel, so a new kind of page needs a line here
    // or its panel comes back as null.
    if (QWidget* page = PageOwning<Rigwright::CDeviceTimeSetup>(owner, panel)) return page;
    if (QWidget* page = PageOwning<Rigwright::CDevCfgModifyPwd>(owner, panel)) return page;
    if (QWidget* page = PageOwning<DCM::QLocalAlarm>(owner, panel)) return page;
    if (QWidget* page = PageOwning<Rigwright::CDevCfgFireWall>(owner, panel)) return page;
    if (QWidget* page = PageOwning<Rigwright::CDevCfgExtractAttendceEx>(owner, panel)) return page;
    return PageOwning<Rigwright::CDevCfgDNSConfig>(owner, panel);
}

ProbeRecord::ProbeRecord(int type) : Quelt::DevConfigEx_Base(Quelt::DevLogin_Info(), false) {
    m_nType = type;
    m_nCode = 2;
}

ProbeRecord::~ProbeRecord() { ++s_destroyed; }

int FakeDevConfigEx::SendOperatorEx(Quelt::DevConfigEx_Base* config) {
    // Only the type is noted and the record is not kept. The id returned does not advance: two
    // requests get the same one unless the test changes nextId.
    sentOperators.push_back(config->GetType());
    return nextId;
}

int FakeDevControl::StartDeviceUpgrade(int64_t, const char* utf8Path) {
    // Starting and stopping an upgrade return 0 whatever nextId is; only the two resets hand it
    // out.
    calls << QStringLiteral("start %1").arg(QString::fromUtf8(utf8Path));
    return 0;
}

int FakeDevControl::StopDeviceUpgrade(int64_t) {
    calls << QStringLiteral("stop");
    return 0;
}

int FakeDevControl::SoftResetDevice(int64_t) {
    calls << QStringLiteral("soft");
    return nextId;
}

int FakeDevControl::HardResetDevice(int64_t) {
    calls << QStringLiteral("hard");
    return nextId;
}

kbqttest::MainHooks DeviceConfigHooks() {
    return {nullptr, [] { Bellkit::Testing::SetAnimationsInstant(true); },
            [] {
                Quelt::ShutdownQUELT();
                KWDXLogic::ShutdownDeviceManager();
            }};
}

}  // namespace RigwrightTest
