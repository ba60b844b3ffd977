// The intercom's server facade: runs the PC as the SIP server (switch centre)
// of an intercom installation, keeps the platform's device ids beside the
// server's numbers and fans the server's events out to the callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ServerCallDefine.h"
#include "SipServer/IVtCallServerManager.h"
#include "TalkgateExport.h"
#include "kbl/DMutex.h"

namespace Quelt {

class TALKGATE_EXPORT CTalkgateServerCore final : public IVtCallObserver {
public:
    enum { kNotInitialised = 4 };

    // The single instance, created by the first call with its numbering mode.
    static CTalkgateServerCore* Instance(int numberingMode);
    // Destroys the instance (stopping it first); a later Instance creates a new one.
    static void Release();

    // Creates the server manager; a second Init stops and replaces the first one.
    void Init(const std::string& ip, int port);
    void SetSipIp(const std::string& ip);
    std::string GetSipIp();
    void SetSipPort(int port);
    int GetSipPort();

    int Start();
    int Stop();
    void DeviceStatusChanged(int reserved1, const std::string& ip, int reserved2, EM_SIPDEV_TYPE kind,
                             bool online);
    int OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info);
    int ModOneSipDev(tagSIP_NUMADNDEV_INFO& info);
    int OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule);
    void GetDeskpostAndWdx(std::map<std::string, int64_t>& stations, std::map<int64_t, std::string>& clients);

    void setVICallCallBack(ServerVICallCallBack callback, void* user);
    void delVICallCallBack(void* user);
    void setOperateNumCallBack(OperateNumCallBack callback, void* user);
    // Removes every number-operation callback.
    void delOperateNumCallBack();
    // Removes the number-operation callback registered with user.
    void delOperateNumCallBack(void* user);

    void NotifyVtCallState(const VtCallNotifyParam& param) override;
    void NotifyVtCallServer(const tagServerCallBackNotifyParam& param) override;

    bool GetDevIdForNum(const std::string& number, int64_t& id);
    bool GetNumForDevId(int64_t id, std::string& number);
    bool GetClientNumForId(int64_t index, std::string& number);
    bool GetDevCallEnable(int64_t id);
    bool GetPriorityEnableForDevID(int64_t id);
    bool GetPriorityEnable(const std::string& key);

    static void ReplaceStr(std::string& text);
    static std::string GetLocalIP();

private:
    explicit CTalkgateServerCore(int numberingMode);
    ~CTalkgateServerCore();
    CTalkgateServerCore(const CTalkgateServerCore&) = delete;
    CTalkgateServerCore& operator=(const CTalkgateServerCore&) = delete;

    void NotifyNumberCallbacks(const tagSIP_NUMADNDEV_INFO& info);
    int ChangeAddress(tagSIP_NUMADNDEV_INFO& info);
    int Renumber(tagSIP_NUMADNDEV_INFO& info);

    kbl::DMutex m_managerMutex;
    IVtCallServerManager* m_pServerManager = nullptr;
    std::string m_strSipIp;
    int32_t m_nSipPort = 0;
    kbl::DMutex m_callbackMutex;
    std::map<void*, ServerVICallCallBack> m_callbacks;
    kbl::DMutex m_mapMutex;
    std::map<std::string, int64_t> m_numToId;
    std::map<int64_t, std::string> m_idToNum;
    std::map<int64_t, std::string> m_clientNums;
    int64_t m_nNextClientIndex = 1;
    kbl::DMutex m_numCallbackMutex;
    std::map<void*, OperateNumCallBack> m_numCallbacks;
    const int32_t m_nNumberingMode;

    static CTalkgateServerCore* m_pTalkgateServerCore;
};

}  // namespace Quelt
