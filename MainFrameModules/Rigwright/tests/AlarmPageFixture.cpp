#include "AlarmPageFixture.h"

#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KBPluginAPI/ModuleMessageEvent.h"

#include "Keystone/QueltMessages.h"
#include "Keystone/Testing.h"

namespace RigwrightTest {

namespace {

bool IsPageType(int type) { return type == 69 || type == 121; }

QString Time(int hour, int minute, int second) {
    return QStringLiteral("%1:%2:%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString SectionText(const Quelt::Cfg_Time_Section& s, bool withMask) {
    const QString times =
        Time(s.beginHour, s.beginMinute, s.beginSecond) + "-" + Time(s.endHour, s.endMinute, s.endSecond);
    return withMask ? QString::number(s.typeMask) + " " + times : times;
}

SdkProxyDevConfigEx::SdkProxyDevConfigEx(Quelt::IXSDKDevConfigEx* real) : m_pReal(real) {
    m_pReal->RegisterCallBack(&SdkProxyDevConfigEx::CountReply, this);
}

SdkProxyDevConfigEx::~SdkProxyDevConfigEx() {
    m_pReal->RemoveCallBack(&SdkProxyDevConfigEx::CountReply, this);
}

int SdkProxyDevConfigEx::CountReply(int, Quelt::QUELTCBMessage* message, void* user) {
    if (message->config != nullptr && IsPageType(message->config->GetType())) {
        ++static_cast<SdkProxyDevConfigEx*>(user)->replies;
    }
    return 0;
}

int SdkProxyDevConfigEx::RegisterCallBack(Quelt::fQUELTCallBack fn, void* user) {
    return m_pReal->RegisterCallBack(fn, user);
}

int SdkProxyDevConfigEx::RemoveCallBack(Quelt::fQUELTCallBack fn, void* user) {
    return m_pReal->RemoveCallBack(fn, user);
}

SdkProxyDevConfigEx::Sent SdkProxyDevConfigEx::Note(const char* kind, Quelt::DevConfigEx_Base* config) {
    Sent sent;
    sent.kind = QString::fromLatin1(kind);
    sent.type = config->GetType();
    sent.record = config;
    sent.outstanding = m_nRequests - replies.load();
    if (IsPageType(sent.type)) ++m_nRequests;
    if (auto* alarm = dynamic_cast<Quelt::DevConfigEx_LocalAlarm*>(config)) {
        sent.index = alarm->alarmIndex;
        sent.name = QString::fromUtf8(alarm->name.c_str());
    }
    if (auto* firewall = dynamic_cast<Quelt::DevConfigEx_FireWallFilterRule*>(config)) {
        sent.mode = firewall->nMode;
        sent.allow = firewall->vecAllowList;
        sent.forbid = firewall->vecForbidList;
    }
    this->sent.push_back(sent);
    return sent;
}

int SdkProxyDevConfigEx::Answer(int messageId, Quelt::DevConfigEx_Base* config, int errorCode) {
    config->nErrorCode = errorCode;
    std::shared_ptr<Quelt::QUELTCBMessage> message;
    if (messageId == 762) {
        message = std::make_shared<Quelt::DevSetConfigExMsg>();
    } else {
        message = std::make_shared<Quelt::DevGetConfigExMsg>();
    }
    message->messageId = messageId;
    message->requestId = ++m_nNextId;
    message->result = -1;
    message->config = config;
    Quelt::Testing::InjectMessage(Quelt::Testing::Module::DevConfigEx, message);
    return m_nNextId;
}

int SdkProxyDevConfigEx::SendGetConfigEx(Quelt::DevConfigEx_Base* config) {
    const Sent sent = Note("get", config);
    if (refuseWith < 0) return refuseWith;
    if (sent.type == swallowType) return ++m_nNextId;
    return m_pReal->SendGetConfigEx(config);
}

int SdkProxyDevConfigEx::SendSetConfigEx(Quelt::DevConfigEx_Base* config) {
    const Sent sent = Note("set", config);
    if (refuseWith < 0) return refuseWith;
    if (sent.type == swallowType) return ++m_nNextId;
    if (sent.type == 69 && sent.index == m_nFailIndex) return Answer(762, config, m_nFailCode);
    return m_pReal->SendSetConfigEx(config);
}

int SdkProxyDevConfigEx::SendOperatorEx(Quelt::DevConfigEx_Base* config) {
    return m_pReal->SendOperatorEx(config);
}

int SdkProxyDevConfigEx::SetConfig(Quelt::DevConfigEx_Base* config) { return m_pReal->SetConfig(config); }

void SdkProxyDevConfigEx::FailSetOf(int index, int errorCode) {
    m_nFailIndex = index;
    m_nFailCode = errorCode;
}

HeaderPageTest::HeaderPageTest() : host(AlarmSite()), sdk(Quelt::GetQUELTEntity()->GetXSDKDevConfigEx()) {}

HeaderPageTest::~HeaderPageTest() = default;

void HeaderPageTest::SetUp() {
    ASSERT_TRUE(host.siteLoaded);
    host.manager.UseModules(nullptr, &sdk, nullptr);
    host.Refill();
    page = std::make_unique<Rigwright::CDeviceConfigManager>(nullptr);
    page->InitPtrInterfaceManager(&host.registry);
    page->resize(1000, 700);
    TakeNotificationTexts();
}

void HeaderPageTest::TearDown() {
    page.reset();
    DeleteLaterNow();
    Rigwright::Testing::SetWaitDivisor(1);
    EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
}

Rigwright::CDeviceResourceList* HeaderPageTest::Header() const {
    return page->findChild<Rigwright::CDeviceResourceList*>("m_pResourceList");
}

void HeaderPageTest::Show(int64_t id) {
    ModuleMessageEvent event(112, id, 0);
    QCoreApplication::sendEvent(page.get(), &event);
    DeleteLaterNow();
}

void HeaderPageTest::RunPage(QWidget* pageObject, Bellkit::CFloatDialog* panel, const char* button,
                             const std::function<void()>& body) {
    QPointer<QWidget> open = pageObject;
    QPointer<Bellkit::CFloatDialog> guard = panel;
    ASSERT_NE(open, nullptr);
    bool ran = false;
    WhenModal([&] {
        ran = true;
        body();
        if (open) QMetaObject::invokeMethod(open, "OnBtnCancelClicked");
    });
    QTimer::singleShot(30000, [guard] {
        if (guard) guard->reject();
    });
    Header()->findChild<QPushButton*>(button)->click();
    EXPECT_TRUE(ran);
}

bool HeaderPageTest::WaitNotification(const QString& text) {
    return WaitFor([&] {
        notifications << TakeNotificationTexts();
        return notifications.removeOne(text);
    });
}

bool HeaderPageTest::Waiting() const {
    for (auto* overlay : Header()->findChildren<WaitingWidget_DevCfgCtrl*>()) {
        if (overlay->isVisible()) return true;
    }
    return false;
}

QJsonObject HeaderPageTest::ExportedConfig(int64_t id) const {
    std::vector<char> buffer(1 << 20);
    int length = 0;
    auto* devices = Quelt::GetQUELTEntity()->GetQUELTDeviceManager();
    EXPECT_EQ(devices->ExportDeviceConfig(id, buffer.data(), static_cast<int>(buffer.size()), length), 0);
    return QJsonDocument::fromJson(QByteArray(buffer.data())).object();
}

void HeaderPageTest::ImportConfig(int64_t id, const QJsonObject& config) {
    const QByteArray text = QJsonDocument(config).toJson();
    auto* devices = Quelt::GetQUELTEntity()->GetQUELTDeviceManager();
    EXPECT_EQ(devices->ImportDeviceConfig(id, text.constData(), text.size() + 1), 0);
}

}  // namespace RigwrightTest
