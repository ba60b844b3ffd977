/*
 * Builds a row of tiles, some for built-in modules and some for plugin widgets, and reports a
 * press on a module tile to the top-level window as a message. Both kinds go through AddTile, so
 * they share one look and one left-to-right order. The message also says whether the keyboard made
 * the press, which the tile knows only while its click is being delivered.
 */
#include "Groundwork/ModulePluginManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "Groundwork/QCommon.h"
#include "KBPluginAPI/KBPluginAPI.h"

namespace {

// A tile that knows whether the keyboard pressed it: Space, as every button
// takes it, or Enter, which presses the button that has the keyboard.
class ModuleTile : public QPushButton {
public:
    using QPushButton::QPushButton;
    bool PressedByKeys() const { return m_bByKeys; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, so that one is masked out. Enter with another
        // modifier, or repeated by a held key, is left to QPushButton.
        if (!enter || (event->modifiers() & ~Qt::KeypadModifier) || event->isAutoRepeat()) {
            QPushButton::keyPressEvent(event);
            return;
        }
        // click() emits clicked before it returns, so a directly connected slot sees the flag set.
        // It is cleared straight after, which leaves mouse clicks reading false.
        m_bByKeys = true;
        click();
        m_bByKeys = false;
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        // A button clicks when Space is released, not when it goes down, so the flag has to cover
        // the release.
        m_bByKeys = true;
        QPushButton::keyReleaseEvent(event);
        m_bByKeys = false;
    }

private:
    bool m_bByKeys = false;
};

}  // namespace

ModulePluginManager::ModulePluginManager(eModuleIndex module, QWidget* parent)
    : QWidget(parent), m_eModule(module) {
    setObjectName(QStringLiteral("ModulePluginManager"));
    m_pLayout = new QHBoxLayout(this);
    // This stretch stays the last item in the layout and pushes the tiles to the left.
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
            // An empty name tells InsertBackMdlIndex to fall back to a numbered caption.
            return QString();
    }
}

QPushButton* ModulePluginManager::AddTile(const QString& text) {
    auto* tile = new ModuleTile(text, this);
    tile->setObjectName(QStringLiteral("ModuleTile"));
    tile->setMinimumSize(160, 96);
    // Inserts just before the closing stretch: the first tile finds a count of 1 and goes to index
    // 0.
    m_pLayout->insertWidget(m_pLayout->count() - 1, tile);
    return tile;
}

void ModulePluginManager::InsertBackMdlIndex(eModuleIndex module) {
    if (m_modules.contains(module)) return;
    m_modules.append(module);
    QString name = ModuleName(module);
    if (name.isEmpty()) name = tr("Module %1").arg(static_cast<int>(module));
    QPushButton* tile = AddTile(name);
    connect(tile, &QPushButton::clicked, this,
            [this, module, tile] { OpenModule(module, static_cast<ModuleTile*>(tile)->PressedByKeys()); });
}

void ModulePluginManager::AddModuleWidget(KBPluginAPI::IAbstractWidget* widget) {
    // Null and already listed widgets are ignored, so a plugin widget gets one tile at most.
    if (!widget || m_widgets.contains(widget)) return;
    m_widgets.append(widget);
    QPushButton* tile = AddTile(widget->GetPanelName());
    tile->setIcon(widget->GetPanelIcon());
    tile->setToolTip(widget->GetPanelDetails());
    m_widgetTiles.append(tile);
}

void ModulePluginManager::UninitModules() {
    m_widgets.clear();
    // Removes the plugin tiles alone; module tiles stay. deleteLater keeps each tile alive until
    // control is back in the event loop, so a handler still running on it can finish.
    for (QPushButton* tile : m_widgetTiles) tile->deleteLater();
    m_widgetTiles.clear();
}

void ModulePluginManager::OpenModule(eModuleIndex module, bool byKeys) {
    QCommon::QtSendMessage(window(), OpenModuleMessage, static_cast<qint64>(module),
                           byKeys ? OpenedByKeys : 0);
}
