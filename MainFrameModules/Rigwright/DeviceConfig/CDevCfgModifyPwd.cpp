#include "DeviceConfig/CDevCfgModifyPwd.h"

namespace Rigwright {

CDevCfgModifyPwd::CDevCfgModifyPwd(QWidget* parent) : CDevCfgPlaceholderPage(parent, tr("ModifyPassword")) {}

CDevCfgModifyPwd::~CDevCfgModifyPwd() = default;

void CDevCfgModifyPwd::SetUserNameAndPwd(QString strUserName, QString strPassword) {
    m_strUserName = std::move(strUserName);
    m_strPassword = std::move(strPassword);
}

}  // namespace Rigwright
