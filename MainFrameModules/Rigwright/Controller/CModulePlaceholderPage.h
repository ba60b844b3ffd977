// The page of a module that is not built yet, compiled into each UI
// plug-in's own namespace (UiPluginIdentity.h).
#pragma once

#include <QWidget>

#include "ModuleTraits.h"
#include "UiPluginIdentity.h"

namespace KB_UI_PLUGIN {

// Stands in for the module's page until the module itself is built: it only
// shows the module's name.
class CModulePlaceholderPage : public QWidget {
    Q_OBJECT

public:
    explicit CModulePlaceholderPage(QWidget* parent = nullptr);
    ~CModulePlaceholderPage() override;
};

// The base of the traits of a module whose page is the placeholder.
struct PlaceholderPageTraits : UiFramework::DefaultTraits {
    using Page = CModulePlaceholderPage;
    static Page* CreatePage() { return new CModulePlaceholderPage(nullptr); }
};

}  // namespace KB_UI_PLUGIN
