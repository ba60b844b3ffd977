/*
 * Supplies the default behaviour of a configuration component, so that a subclass overrides just
 * what it needs. Setters drop their arguments, getters answer with an empty string, zero or null,
 * and requests such as opening a video are passed on to the host as signals. The translation path
 * is the exception: it goes to storage in QDevCfgGlobal that is shared by all components.
 */
#include "DeviceConfig/QDevCfgComp.h"

#include "DeviceConfig/QDevCfgGlobal.h"

namespace DCM {

QDevCfgComp::QDevCfgComp(QWidget* parent) : QWidget(parent) {
    // The vector is registered under the alias spelling of its element type, the name by which
    // Qt's run-time type lookup finds it. The Q_DECLARE_METATYPE in the header makes the element
    // type known, which the vector's registration builds on.
    qRegisterMetaType<QVector<DCM::tagCrowdDistriMapPointVec>>("QVector<DCM::CrowdDistriMapPointVec_t>");
}

QDevCfgComp::~QDevCfgComp() = default;

// Nothing is stored by this setter or the empty ones below, so a getter here does not return what
// its setter was given. A subclass that needs a value must override both.
void QDevCfgComp::SetOperBtnsEnable(bool) {}
void QDevCfgComp::SetSkinRoot(QString) {}
QString QDevCfgComp::GetSkinRoot() { return QString(); }
void QDevCfgComp::SetQUELTEntity(Quelt::IQUELTEntity*) {}
void QDevCfgComp::SetDevInfo(tagDeviceInfo&) {}
void QDevCfgComp::SetDevChannelNo(std::vector<int>) {}
void QDevCfgComp::SetDevAlarmInChannelNo(std::vector<int>) {}
void QDevCfgComp::SetDevLocalChannelNo(std::vector<int>) {}
void QDevCfgComp::SetDevRemoteChannelNo(std::vector<int>) {}
void QDevCfgComp::SetDevLocalAndBindChannelNo(std::vector<int>) {}
void QDevCfgComp::SetDevLocalAndRemoteChannelNo(std::vector<int>) {}
void QDevCfgComp::SetNVRSupportIVSChannelNo(QMap<int, int>) {}
void QDevCfgComp::SetP2PHandler(void*, bool) {}
void QDevCfgComp::SetP2PServerType(int) {}
void QDevCfgComp::SetChlInfo(tagChannelInfo&) {}
void QDevCfgComp::SetDevTreeCtrl(QWidget*) {}
QWidget* QDevCfgComp::GetDevTreeCtrl() { return nullptr; }
void QDevCfgComp::SetRealPlayCtrl(QWidget*) {}
QWidget* QDevCfgComp::GetRealPlayCtrl() { return nullptr; }
void QDevCfgComp::SetRealPlayFunc(std::function<QWidget*()>) {}
QWidget* QDevCfgComp::GetRealPlayWnd() { return nullptr; }
QString QDevCfgComp::GetDevIP() { return QString(); }
int QDevCfgComp::GetDevPort() { return 0; }
QString QDevCfgComp::GetDevUserName() { return QString(); }
QString QDevCfgComp::GetDevUserPwd() { return QString(); }
QString QDevCfgComp::GetDevDDNS() { return QString(); }
// The signal is emitted inside the call, so a host must connect before calling Init or it misses
// the signal.
void QDevCfgComp::Init() { emit sgnInitFinish(); }
void QDevCfgComp::UnInit() { emit sgnUnInitFinish(); }
void QDevCfgComp::DoOperaMsg(QString strMsg) { emit sgnOperaMsg(strMsg); }
void QDevCfgComp::DoOperaError(QString strError) { emit sgnOperaError(strError); }
// A subclass that overrides one OpenVideo overload hides the other by name unless it brings it in
// with a using declaration.
void QDevCfgComp::OpenVideo(int64_t nId, int nStream) { emit SignalOpenVideo(nId, nStream); }

void QDevCfgComp::OpenVideo(int64_t nId, int nStream, QWidget* pWnd, int nWndIndex) {
    emit SignalOpenVideoTest(nId, nStream, pWnd, nWndIndex);
}

void QDevCfgComp::P2PDeviceLinkToWeb() { emit SignalP2PDeviceLinkToWeb(); }
void QDevCfgComp::SetAcsDoorChlInfo(tagAcsDoorChannelInfo&) {}
void QDevCfgComp::SetAcsTimeGroupInfo(const std::vector<tagAcsTimeGroupInfo>) {}
void QDevCfgComp::GetIVSSChlState(bool) {}

void QDevCfgComp::SetCrowdDistriMapPaintEnabled(QWidget* pWgt, bool bEnable) {
    emit SignalCrowdDistriMapPaintEnabled(pWgt, bEnable);
}

void QDevCfgComp::SetCrowdDistriMapPaintParam(QWidget* pWgt,
                                              QVector<DCM::tagCrowdDistriMapPointVec> vecParam) {
    emit SignalCrowdDistriMapPaintParam(pWgt, vecParam);
}

void QDevCfgComp::SetCrowdDistriMapTextPaintEnabled(QWidget* pWgt, bool bEnable) {
    emit SignalCrowdDistriMapTextPaintEnabled(pWgt, bEnable);
}

void QDevCfgComp::SetCrowdDistriMapPaintTextInfo(QWidget* pWgt, const QString& strText) {
    emit SignalCrowdDistriMapPaintTextInfo(pWgt, strText);
}

// Not virtual, and the path is static: setting it through one component changes what
// GetTransFilepath returns for all of them.
void QDevCfgComp::SetTransFilepath(QString strPath) { QDevCfgGlobal::SetTransFilepath(strPath); }

QString QDevCfgComp::GetTransFilepath() { return QDevCfgGlobal::GetTransFilepath(); }

QWidget* QDevCfgComp::CreateDevCftHomePage() { return nullptr; }

}  // namespace DCM
