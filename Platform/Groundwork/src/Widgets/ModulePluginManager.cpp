#include "Groundwork/ModulePluginManager.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "Groundwork/QCommon.h"
#include "KBPluginAPI/KBPluginAPI.h"

ModulePluginManager::ModulePluginManager(eModuleIndex module, QWidget* parent)
    : QWidget(parent), m_eModule(module) {
    setObjectName(QStringLiteral("ModulePluginManager"));
    m_pLayout = new QHBoxLayout(this);
    m_pLayout->addStretch(1);
}

ModulePluginManager::~ModulePluginManager() = default;

QString ModulePluginManager::ModuleName(eModuleIndex module) {
    switch (module) {
        case MODULE_INDEX_ATTENDANCE:
            return tr("Attendance");
        case MODULE_INDEX_ALARMCENTER:
            return tr("Alarm Center");
        case MODULE_INDEX_LOGSEARCH:
            return tr("Log");
        case MODULE_INDEX_DEVICECONFIG:
            return tr("Device Config");
        case MODULE_INDEX_ALARMCONFIG:
            return tr("Event Config");
        case MODULE_INDEX_PERSONNEL:
            return tr("Personnel");
        case MODULE_INDEX_SYSTEMCONFIG:
            return tr("Settings");
        case MODULE_INDEX_SOLUTIONPANEL:
            return tr("Solution Center");
        default:
            return QString();
    }
}

QPushButton* ModulePluginManager::AddTile(const QString& text) {
    auto* tile = new QPushButton(text, this);
    tile->setObjectName(QStringLiteral("ModuleTile"));
    tile->setMinimumSize(160, 96);
    m_pLayout->insertWidget(m_pLayout->count() - 1, tile);
    return tile;
}

void ModulePluginManager::InsertBackMdlIndex(eModuleIndex module) {
    if (m_modules.contains(module)) return;
    m_modules.append(module);
    QString name = ModuleName(module);
    if (name.isEmpty()) name = tr("Module %1").arg(static_cast<int>(module));
    QPushButton* tile = AddTile(name);
    connect(tile, &QPushButton::clicked, this, [this, module] { OpenModule(module); });
}

void ModulePluginManager::AddModuleWidget(KBPluginAPI::IAbstractWidget* widget) {
    if (!widget || m_widgets.contains(widget)) return;
    m_widgets.append(widget);
    QPushButton* tile = AddTile(widget->GetPanelName());
    tile->setIcon(widget->GetPanelIcon());
    tile->setToolTip(widget->GetPanelDetails());
    m_widgetTiles.append(tile);
}

void ModulePluginManager::UninitModules() {
    m_widgets.clear();
    for (QPushButton* tile : m_widgetTiles) tile->deleteLater();
    m_widgetTiles.clear();
}

void ModulePluginManager::OpenModule(eModuleIndex module) {
    QCommon::QtSendMessage(window(), OpenModuleMessage, static_cast<qint64>(module));
}
