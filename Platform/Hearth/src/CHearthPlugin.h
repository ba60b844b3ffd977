#pragma once
// The main-window plug-in's root object: Run builds the main window, hosts
// the UI plug-ins of the solutions folder and runs the event loop.

#include <QObject>

#include "KBPluginAPI/KBPluginAPI.h"

namespace Hearth {

class CHearthPlugin : public QObject, public KBPluginAPI::IWidget {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.KBPluginAPI.IWidget(1.0)")
    Q_INTERFACES(KBPluginAPI::IWidget)
public:
    CHearthPlugin();
    ~CHearthPlugin() override;

    // Returns 0 after a normal close, 1 after a restart request (module
    // message 102) or the code chosen in the Simulation menu; -1 without an
    // application object.
    int Run(std::string label) override;
};

}  // namespace Hearth
