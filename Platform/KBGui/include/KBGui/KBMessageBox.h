// Skinned modal message box.
#pragma once

#include <QString>

#include "KBGui_export.h"

class QWidget;

namespace KBGUI {

class KBGUI_EXPORT KBMessageBox {
public:
    // Shows a modal box with the buttons of the set and returns the value of
    // the button pressed. Button values: 1024 the affirmative button, 8192
    // the negative one, 16384 a single acknowledging button, 65536 "No",
    // 2097152 "Close". The question set 9216 (1024 | 8192) shows "Yes" and
    // "No"; 1024 alone shows "OK". Escape answers the negative button of a
    // question; 0 when the box was dismissed without any button.
    static int ShowInformation(QWidget* parent, const QString& title, const QString& text, int buttons);

    static constexpr int kYes = 1024;
    static constexpr int kQuestionButtons = 9216;

    KBMessageBox() = delete;
};

}  // namespace KBGUI
