#pragma once
// The solution-centre panel: one tile button per module inserted with
// InsertBackMdlIndex. A click on a tile asks the main window to open that
// module: it posts module message 200 with the module index as first value
// to the panel's top-level window, and as second value OpenedByKeys when the
// keyboard pressed the tile (Space, or Enter), 0 for a click: the window then
// puts the keyboard in the page it opens.

#include <QList>
#include <QWidget>

#include "Groundwork/eModuleIndex.h"
#include "Groundwork_export.h"

class QHBoxLayout;
class QPushButton;
namespace KBPluginAPI {
class IAbstractWidget;
}

class GROUNDWORK_EXPORT ModulePluginManager : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 OpenModuleMessage = 200;
    static constexpr qint64 OpenedByKeys = 1;

    explicit ModulePluginManager(eModuleIndex module, QWidget* parent = nullptr);
    ~ModulePluginManager() override;

    eModuleIndex ModuleIndex() const { return m_eModule; }
    void InsertBackMdlIndex(eModuleIndex module);
    QList<eModuleIndex> ModuleIndexes() const { return m_modules; }

    // A further module widget to show as a tile (its panel name and icon).
    virtual void AddModuleWidget(KBPluginAPI::IAbstractWidget* widget);
    // Forgets the module widgets; the tiles of inserted module indexes stay.
    virtual void UninitModules();

    // The display name of a module index ("Alarm Center", …); empty when unknown.
    static QString ModuleName(eModuleIndex module);

private:
    QPushButton* AddTile(const QString& text);
    void OpenModule(eModuleIndex module, bool byKeys);

    eModuleIndex m_eModule;
    QList<eModuleIndex> m_modules;
    QList<KBPluginAPI::IAbstractWidget*> m_widgets;
    QList<QPushButton*> m_widgetTiles;
    QHBoxLayout* m_pLayout = nullptr;
};
