#pragma once
// A stand-in main-window plug-in for the launcher's tests. Run builds no UI:
// it records its call and returns the next code of WDX_HEARTH_CODES.
//
//   WDX_HEARTH_CODES   comma-separated codes, one per Run ("3,2"); 0 when used up
//   WDX_HEARTH_CALLS   how many codes this process tree used so far (kept in the
//                      environment, so that a restarted launcher goes on with
//                      the next code)
//   WDX_HEARTH_RECORD  file that gets one line per Run:
//                      pid|label|code|cwd|LD_LIBRARY_PATH|DYLD_LIBRARY_PATH
//   WDX_HEARTH_WAIT_QUIT  when set, Run then turns the event loop until the
//                      application quits and adds the line "quit"
//   WDX_HEARTH_HOLD_END   a file: the process, at its exit, waits until it
//                      exists (a minute at most) and adds the line
//                      "end|pid", so that it ends when a test says

#include <QObject>

#include "KBPluginAPI/KBPluginAPI.h"

namespace Hearth {

class CHearthScripted : public QObject, public KBPluginAPI::IWidget {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.KBPluginAPI.IWidget(1.0)")
    Q_INTERFACES(KBPluginAPI::IWidget)
public:
    int Run(std::string label) override;
};

}  // namespace Hearth
