// The module widget of a UI plug-in, compiled into the plug-in's own
// namespace under the class name UiPluginIdentity.h gives it. What differs
// between modules comes from ModuleTraits in the module's ModulePage.h.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <QObject>
#include <QPointer>

#include "ModulePage.h"
#include "UiPluginIdentity.h"

namespace KB_UI_PLUGIN {

class CInterfaceSetManager;

// Describes the module to the main window and makes its page on demand. The
// page has no parent and belongs to whoever shows it; the widget only watches
// it and never deletes it.
class KB_UI_PLUGIN_WIDGET : public QObject, public KBPluginAPI::KB_UI_PLUGIN_WIDGET_INTERFACE {
    Q_OBJECT
    Q_INTERFACES(KBPluginAPI::KB_UI_PLUGIN_WIDGET_INTERFACE)

public:
    // Fills theApp, so the record is ready before any page exists.
    KB_UI_PLUGIN_WIDGET(CInterfaceSetManager* pInterfaceSetManager, QObject* parent);
    ~KB_UI_PLUGIN_WIDGET() override;

    std::string GetWidgetID() const override;
    QWidget* GetWidget() const override;
    QString GetPanelName() const override;
    QIcon GetPanelIcon() const override;
    QString GetPanelDetails() const override;
    QString GetNormalImage() const override;
    QString GetHoverImage() const override;
    QString GetTabName() const override;
    QIcon GetTabIcon() const override;
    QString GetMenuName() const override;
    QIcon GetMenuIcon() const override;
    QVariant GetValue(int key) const override;
    bool OnMsg(int code, const QVariant& arg1, const QVariant& arg2) override;

    // Hands another module's widget to the page while the page lives: the
    // operation of IAbstractWidgetManager, for a module widget that is one.
    void AddAbstractWidget(KBPluginAPI::IAbstractWidget* widget) const;

    // Called just before the holder deletes the widget.
    void UninitUI();

private:
    CInterfaceSetManager* m_pInterfaceSetManager;
    mutable QPointer<ModuleTraits::Page> m_pPage;
};

}  // namespace KB_UI_PLUGIN
