// An operation page whose settings this client does not offer yet: it opens
// and closes like every operation page and shows its title and a note. The
// header drives it exactly as it will drive the page that replaces it.
#pragma once

#include <QString>

#include <cstdint>

#include "DeviceConfig/CDevCfgPage.h"

namespace Quelt {
class DevConfigEx_Base;
struct DevGetConfigExMsg;
struct DevSetConfigExMsg;
}  // namespace Quelt

namespace Rigwright {

namespace Ui {
class CDevCfgPlaceholderPage;
}

class CDevCfgPlaceholderPage : public CDevCfgPage {
    Q_OBJECT

public:
    CDevCfgPlaceholderPage(QWidget* parent, const QString& title);
    ~CDevCfgPlaceholderPage() override;

    // Opens the page for the device and runs it modally.
    void RefreshData(int64_t iDevID);
    int64_t GetDeviceId() const { return m_nDeviceId; }

    // Replies for the page (GUI thread; the record lives during the call).
    void DealCBMessage(Quelt::DevGetConfigExMsg* msg);
    void DealCBMessage(Quelt::DevSetConfigExMsg* msg);

signals:
    void sgnGetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig);
    void sgnSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig);

protected:
    Ui::CDevCfgPlaceholderPage* ui;

private:
    int64_t m_nDeviceId;
};

}  // namespace Rigwright
