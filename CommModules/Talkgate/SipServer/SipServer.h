// The PC's SIP server (switch centre): accepts the registrations of the
// devices the platform entered, routes their calls by number, relays the
// call legs and reports registrations and finished calls to its observer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Infra/Mutex.h"
#include "Infra/SharedPtr.h"
#include "Infra/Timer.h"
#include "ServerCallDefine.h"
#include "SipServer/SipCallInfo.h"
#include "SipServer/SipDeviceTable.h"
#include "SipServer/SipNumberPlan.h"

namespace Tarsk {
namespace SipStack {
class CSipRequestPdu;
class CSipResponsePdu;
}  // namespace SipStack
}  // namespace Tarsk

namespace Quelt {

class SipStackModule;
class CCallInfo;

class CSipServer {
public:
    // Waits of the server, replaceable so that tests need not wait seconds.
    struct Timing {
        unsigned int nFirstTimerMs = 500;
        unsigned int nTimerPeriodMs = 5000;
        // Seconds of the monotonic clock; null: the process's monotonic clock.
        std::function<int32_t()> clock;
    };

    CSipServer(const std::string& ip, int port, IVtCallObserver* observer, int numberingMode);
    virtual ~CSipServer();
    CSipServer(const CSipServer&) = delete;
    CSipServer& operator=(const CSipServer&) = delete;

    // Before Start: the timer's delays and the clock used for expiry.
    void SetTiming(const Timing& timing);
    // Path of "SipCfg.ini"; the application folder's by default (tests use their own).
    void SetConfigPath(const std::string& path);
    const std::string& ConfigPath() const { return m_strConfigPath; }

    // 0 success, 4 failure (timer, thread pool or SIP stack).
    int Start();
    // Always 0; stops the timer, the stack and releases the thread pool taken by Start.
    int Stop();
    bool IsStarted() const { return m_bStarted; }
    bool IsTimerRunning() const { return m_timer.isStarted(); }

    void OnEventCallBack(EM_EVENT_SERVER_TYPE type, void* data, int length);
    // Every "%23" becomes "#".
    static void ReplaceStr(std::string& text);
    void onTimeOut(unsigned long param);
    // The expiry and the sweep of one timer run at the given time (seconds).
    void RunPeriodic(int32_t now);
    int32_t NowSeconds() const;

    // ---- registration and device table ----
    void DealRegister(Tarsk::SipStack::CSipRequestPdu* req, const std::string& userName,
                      const std::string& ip, int port);
    bool SendResponse(int tid, int status, bool addExpire, int expire);
    static void GetDevTypeForAgent(const std::string& userAgent, EM_SIPDEV_TYPE& kind);
    // 0 add, 1 delete, 3 check; others 4.
    int OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info);
    int AddOneSipDev(tagSIP_NUMADNDEV_INFO& info);
    int DelOneSipDev(tagSIP_NUMADNDEV_INFO& info);
    int CheckOneSipDev(tagSIP_NUMADNDEV_INFO& info);
    int ModOneSipDev(tagSIP_NUMADNDEV_INFO& info);
    void DeviceStatusChanged(int reserved1, const std::string& ip, int reserved2, EM_SIPDEV_TYPE kind,
                             bool online);
    void GetDeskpostAndWdx(std::map<std::string, int64_t>& stations, std::map<int64_t, std::string>& clients);
    EM_SIPDEV_TYPE GetFromNumType(const std::string& number);
    Tarsk::Memory::TSharedPtr<CSipDevInfo> GetOneDevInfoForNum(const std::string& number);

    // ---- management-centre rules and number analysis ----
    int OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule);
    bool GetPriorityEnable(const std::string& parkKey);
    bool GetPriorityEnableForDevID(const std::string& number);
    void AnalyzeNumber(const std::string& caller, const std::string& callee,
                       std::vector<std::string>& numbers, bool& managementCentre, EM_SIPDEV_TYPE callerKind);

    // ---- calls ----
    void DealInvite(Tarsk::SipStack::CSipRequestPdu* req);
    void Deal101(Tarsk::SipStack::CSipResponsePdu* rsp);
    void DealCallRing(Tarsk::SipStack::CSipResponsePdu* rsp);
    void DealCallAnswered(Tarsk::SipStack::CSipResponsePdu* rsp);
    void DealCallRequestFailure(Tarsk::SipStack::CSipResponsePdu* rsp);
    void DealCallAck(Tarsk::SipStack::CSipRequestPdu* req);
    void DealBye(Tarsk::SipStack::CSipRequestPdu* req);
    void DealCancel(Tarsk::SipStack::CSipRequestPdu* req);
    // True while the number takes part in a routed call.
    bool GetDevCallEnable(const std::string& number);
    // Ends the calls of devices that left (number -> address) and the calls
    // whose time ran out.
    void SweepCalls(const std::map<std::string, std::string>& offline, int32_t now);
    // Call routing over the fields of the stack's messages, which the Deal*
    // entry points read; 1 when the message was routed or relayed.
    int RouteInvite(const SipCallMessage& invite);
    // kind: 101 (for 100 and 101), 180, 200 (any 2xx) or the failure status.
    int RouteAnswer(const SipCallMessage& answer, int kind);
    // kind: 0 ACK, 1 BYE, 2 CANCEL.
    int RouteRequest(const SipCallMessage& request, int kind);
    // Where call messages go; null (the default): the stack's call handler.
    void SetCallPort(ISipCallPort* port);
    size_t CallCount();
    const std::string& SipIp() const { return m_strSipIp; }
    int32_t SipPort() const { return m_nSipPort; }

private:
    friend class CSipServerCalls;
    ISipCallPort* StackCallPort();
    ISipCallPort* m_pCallPort = nullptr;
    std::once_flag m_stackCallPortOnce;
    std::unique_ptr<ISipCallPort> m_pStackCallPort;

public:
    // The stack module while started (null otherwise); for the call code and tests.
    SipStackModule* StackModule() const { return m_pSipStackModule.get(); }
    CSipNumberPlan& NumberPlan() { return m_plan; }
    CSipDeviceTable& DeviceTable() { return m_devices; }

private:
    void StopTimer();
    void ShutStack();

    std::string m_strSipIp;
    int32_t m_nSipPort;
    bool m_bThreadPool = false;
    Tarsk::Infra::CTimer m_timer{"CSipServerT"};
    std::unique_ptr<SipStackModule> m_pSipStackModule;
    Tarsk::Infra::CReadWriteMutex m_observerLock;
    IVtCallObserver* m_pObserver;
    // Rooms, rules, the park keys and the fallback management-centre target,
    // each table under its own lock.
    CSipNumberPlan m_plan;
    // The device table under its lock.
    CSipDeviceTable m_devices;

    // Calls: lock, Call-ID -> call id, call id -> call, next call id.
    Tarsk::Infra::CReadWriteMutex m_callLock;
    std::map<std::string, int32_t> m_mapCallId;
    std::map<int32_t, Tarsk::Memory::TSharedPtr<CCallInfo>> m_mapCalls;
    int32_t m_nNextCallId = 0;

    int32_t m_nNumberingMode;
    std::string m_strConfigPath;
    Timing m_timing;
    std::atomic<bool> m_bStarted{false};
};

}  // namespace Quelt
