// Qt Test's signal spy for the Qt test programs (kb_precompile_headers in
// KbProject.cmake). Not <QTest>: it looks at QT_GUI_LIB and QT_WIDGETS_LIB,
// which differ between test programs.
#pragma once

#include <QSignalSpy>
