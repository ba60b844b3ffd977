#include "DeviceConfig/CDeviceConfigManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Rigwright {

CDeviceConfigManager::CDeviceConfigManager(QWidget* /*parent*/)
    : QWidget(nullptr), m_pInterfaceSetManager(nullptr) {
    setObjectName(QStringLiteral("Rigwright"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Rigwright"), this);
    name->setObjectName(QStringLiteral("ModuleName"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
}

CDeviceConfigManager::~CDeviceConfigManager() = default;

void CDeviceConfigManager::InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager) {
    m_pInterfaceSetManager = pInterfaceSetManager;
}

void CDeviceConfigManager::DetachComponent() {}

}  // namespace Rigwright
