// The skin in effect for this run, and the folder the client runs from.
#pragma once

#include <QString>

#include "KBGui_export.h"

namespace KBGUI {

// "White" or "DustyBlue": the skin whose style sheets and pictures widgets
// load. The main window sets it once at start from the settings store; until
// then it is "DustyBlue".
KBGUI_EXPORT QString GetSkinVersion();
KBGUI_EXPORT void SetSkinVersion(const QString& skin);

class KBGUI_EXPORT KBDir {
public:
    // The application folder: the launcher makes it the current folder.
    static QString GetCurrentPath();

    KBDir() = delete;
};

}  // namespace KBGUI
