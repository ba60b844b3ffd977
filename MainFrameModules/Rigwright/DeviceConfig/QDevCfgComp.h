// The abstract base of a device-configuration component: a widget that a
// host feeds with the device, its channels, the platform SDK entity and the
// video widgets, and that reports progress and asks for video by signals.
// Nothing in this client makes one; the defaults below are the contract.
#pragma once

#include <QMap>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace Quelt {
class IQUELTEntity;
}

namespace DCM {

// The records a host passes through; the defaults never read them.
struct tagDeviceInfo {};
struct tagChannelInfo {};
struct tagAcsDoorChannelInfo {};
struct tagAcsTimeGroupInfo {};

// One polygon of a crowd-distribution map.
struct tagCrowdDistriMapPointVec {
    QVector<QPoint> vecPoints;
};
using CrowdDistriMapPointVec_t = tagCrowdDistriMapPointVec;

class QDevCfgComp : public QWidget {
    Q_OBJECT

public:
    explicit QDevCfgComp(QWidget* parent = nullptr);
    ~QDevCfgComp() override;

    virtual void SetOperBtnsEnable(bool bEnable);
    virtual void SetSkinRoot(QString strSkinRoot);
    virtual QString GetSkinRoot();
    virtual void SetQUELTEntity(Quelt::IQUELTEntity* pEntity);
    virtual void SetDevInfo(tagDeviceInfo& info);
    virtual void SetDevChannelNo(std::vector<int> vecChannels);
    virtual void SetDevAlarmInChannelNo(std::vector<int> vecChannels);
    virtual void SetDevLocalChannelNo(std::vector<int> vecChannels);
    virtual void SetDevRemoteChannelNo(std::vector<int> vecChannels);
    virtual void SetDevLocalAndBindChannelNo(std::vector<int> vecChannels);
    virtual void SetDevLocalAndRemoteChannelNo(std::vector<int> vecChannels);
    virtual void SetNVRSupportIVSChannelNo(QMap<int, int> mapChannels);
    virtual void SetP2PHandler(void* pHandler, bool bP2P);
    virtual void SetP2PServerType(int nType);
    virtual void SetChlInfo(tagChannelInfo& info);
    virtual void SetDevTreeCtrl(QWidget* pTree);
    virtual QWidget* GetDevTreeCtrl();
    virtual void SetRealPlayCtrl(QWidget* pRealPlay);
    virtual QWidget* GetRealPlayCtrl();
    virtual void SetRealPlayFunc(std::function<QWidget*()> func);
    virtual QWidget* GetRealPlayWnd();
    virtual QString GetDevIP();
    virtual int GetDevPort();
    virtual QString GetDevUserName();
    virtual QString GetDevUserPwd();
    virtual QString GetDevDDNS();
    virtual void Init();
    virtual void UnInit();
    virtual void DoOperaMsg(QString strMsg);
    virtual void DoOperaError(QString strError);
    virtual void OpenVideo(int64_t nId, int nStream);
    virtual void OpenVideo(int64_t nId, int nStream, QWidget* pWnd, int nWndIndex);
    virtual void P2PDeviceLinkToWeb();
    // What kind of component this is: every component answers it.
    virtual int GetCompType() = 0;
    virtual void SetAcsDoorChlInfo(tagAcsDoorChannelInfo& info);
    virtual void SetAcsTimeGroupInfo(const std::vector<tagAcsTimeGroupInfo> vecInfo);
    virtual void GetIVSSChlState(bool bState);
    virtual void SetCrowdDistriMapPaintEnabled(QWidget* pWgt, bool bEnable);
    virtual void SetCrowdDistriMapPaintParam(QWidget* pWgt, QVector<DCM::tagCrowdDistriMapPointVec> vecParam);
    virtual void SetCrowdDistriMapTextPaintEnabled(QWidget* pWgt, bool bEnable);
    virtual void SetCrowdDistriMapPaintTextInfo(QWidget* pWgt, const QString& strText);

    // The translation file of every component (QDevCfgGlobal's).
    void SetTransFilepath(QString strPath);
    QString GetTransFilepath();
    QWidget* CreateDevCftHomePage();

signals:
    void sgnOperaMsg(QString strMsg);
    void sgnOperaError(QString strError);
    void sgnInitFinish();
    void sgnUnInitFinish();
    void SignalOpenVideo(int64_t nId, int nStream);
    void SignalOpenVideoTest(int64_t nId, int nStream, QWidget* pWnd, int nWndIndex);
    void SignalP2PDeviceLinkToWeb();
    void SignalCrowdDistriMapPaintParam(QWidget* wgt, QVector<DCM::tagCrowdDistriMapPointVec> vecParam);
    void SignalCrowdDistriMapPaintTextInfo(QWidget* pWgt, const QString& strText);
    void SignalCrowdDistriMapPaintEnabled(QWidget* pWgt, bool bEnable);
    void SignalCrowdDistriMapTextPaintEnabled(QWidget* pWgt, bool bEnable);
};

}  // namespace DCM

Q_DECLARE_METATYPE(DCM::tagCrowdDistriMapPointVec)
