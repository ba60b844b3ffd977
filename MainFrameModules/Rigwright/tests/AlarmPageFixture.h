// What the tests of the local alarm page, the firewall page and the schedule
// editors share: the SDK module between the pages and the simulated site,
// with a record of what they send; a device header on the schedule and alarm
// site whose pages run modally from its buttons; the devices' configuration
// read and written whole; and sections as text.
#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevCfgTestSupport.h"
#include "Keystone/DevConfigEx.h"
#include "Keystone/QueltSdk.h"

namespace Bellkit {
class CFloatDialog;
}
namespace Rigwright {
class CDeviceConfigManager;
class CDeviceResourceList;
}  // namespace Rigwright

namespace RigwrightTest {

// "4 08:00:00-12:00:00": the mask and the times; without the mask alone
// the times.
QString SectionText(const Quelt::Cfg_Time_Section& section, bool withMask = true);

// The platform SDK's extended device-configuration module as the pages see
// it, with a record of every request they send: it passes each request on to
// the SDK, or answers a chosen one with a failure, or passes nothing on.
class SdkProxyDevConfigEx : public Quelt::IXSDKDevConfigEx {
public:
    struct Sent {
        QString kind;  // "get" or "set"
        int type = 0;
        int index = -1;       // the local alarm input
        QString name;         // the local alarm input's name
        int outstanding = 0;  // requests unanswered when this one left
        int mode = -1;        // the firewall mode
        std::vector<Quelt::NetFilterAddrInfo_t> allow;
        std::vector<Quelt::NetFilterAddrInfo_t> forbid;
        Quelt::DevConfigEx_Base* record = nullptr;  // not held: the sender's
    };

    explicit SdkProxyDevConfigEx(Quelt::IXSDKDevConfigEx* real);
    ~SdkProxyDevConfigEx() override;

    int RegisterCallBack(Quelt::fQUELTCallBack fn, void* user) override;
    int RemoveCallBack(Quelt::fQUELTCallBack fn, void* user) override;
    int SendGetConfigEx(Quelt::DevConfigEx_Base* config) override;
    int SendSetConfigEx(Quelt::DevConfigEx_Base* config) override;
    int SendOperatorEx(Quelt::DevConfigEx_Base* config) override;
    int SetConfig(Quelt::DevConfigEx_Base* config) override;

    // The set request of that local alarm input is answered with a failure
    // carrying the error code; it never reaches the device.
    void FailSetOf(int index, int errorCode);
    // The requests of that config type are recorded but not passed on.
    int swallowType = -1;
    // Negative: every request is refused at once with this value.
    int refuseWith = 0;

    std::vector<Sent> sent;  // GUI thread
    std::atomic<int> replies{0};

private:
    static int CountReply(int module, Quelt::QUELTCBMessage* message, void* user);
    Sent Note(const char* kind, Quelt::DevConfigEx_Base* config);
    int Answer(int messageId, Quelt::DevConfigEx_Base* config, int errorCode);

    Quelt::IXSDKDevConfigEx* m_pReal;
    int m_nFailIndex = -1;
    int m_nFailCode = 0;
    int m_nNextId = 1000000;
    int m_nRequests = 0;  // of the pages' types, ever sent
};

// The device page on the schedule and alarm site, its SDK module in between.
class HeaderPageTest : public ::testing::Test {
protected:
    HeaderPageTest();
    ~HeaderPageTest() override;
    void SetUp() override;
    void TearDown() override;

    Rigwright::CDeviceResourceList* Header() const;
    // The device is selected in the tree.
    void Show(int64_t id);
    // Presses the header's button, which runs the page modally, and runs body
    // inside that run; the page is closed afterwards, and its panel rejected
    // after 30 s whatever happens, so that nothing hangs.
    void RunPage(QWidget* pageObject, Bellkit::CFloatDialog* panel, const char* button,
                 const std::function<void()>& body);
    // Waits for the notification and takes it.
    bool WaitNotification(const QString& text);
    // A waiting overlay of the header or of one of its pages is up.
    bool Waiting() const;
    // The device's whole configuration, as it exports and imports it.
    QJsonObject ExportedConfig(int64_t id) const;
    void ImportConfig(int64_t id, const QJsonObject& config);

    DevCfgAppFolder folder;
    HostServices host;
    SdkProxyDevConfigEx sdk;
    std::unique_ptr<Rigwright::CDeviceConfigManager> page;
    QStringList notifications;
};

}  // namespace RigwrightTest
