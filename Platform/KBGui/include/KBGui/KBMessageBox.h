// Skinned modal message box.
#pragma once

#include <QString>

#include "KBGui_export.h"

class QWidget;

namespace KBGUI {

class KBGUI_EXPORT KBMessageBox {
public:
    // Shows a modal box with the given standard buttons (QMessageBox bits:
    // 0x400 OK, 0x2000 Cancel, 0x4000 a single acknowledging button shown as
    // "OK", 0x200000 Close) and returns the button pressed, 0 when the box was
    // dismissed otherwise.
    static int ShowInformation(QWidget* parent, const QString& title, const QString& text, int buttons);

    KBMessageBox() = delete;
};

}  // namespace KBGUI
