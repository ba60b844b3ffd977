// The device-configuration module's main page.
#pragma once

#include <QWidget>

namespace Rigwright {

class CInterfaceSetManager;

// For now the page only shows the module's name; the device tree, header and
// operation pages come with the device-configuration module itself.
class CDeviceConfigManager : public QWidget {
    Q_OBJECT

public:
    // The page is always top-level: whoever shows it parents it.
    explicit CDeviceConfigManager(QWidget* parent = nullptr);
    ~CDeviceConfigManager() override;

    // Called at every page request; the latest registry wins.
    void InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager);
    // Called before the plug-in lets go of its UI.
    void DetachComponent();

private:
    CInterfaceSetManager* m_pInterfaceSetManager;
};

}  // namespace Rigwright
