// The device password page. Until that page is built it is a placeholder
// that opens and closes like it and takes the same replies.
#pragma once

#include <QString>

#include "DeviceConfig/CDevCfgPlaceholderPage.h"

namespace Rigwright {

class CDevCfgModifyPwd : public CDevCfgPlaceholderPage {
    Q_OBJECT

public:
    explicit CDevCfgModifyPwd(QWidget* parent = nullptr);
    ~CDevCfgModifyPwd() override;

    // The device's login, whose password the page changes.
    void SetUserNameAndPwd(QString strUserName, QString strPassword);

private:
    QString m_strUserName;
    QString m_strPassword;
};

}  // namespace Rigwright
