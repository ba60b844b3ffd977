// Skinned modal message box: the look of the base dialog (its own title bar,
// moved by dragging it, and its edge), at the size its text needs.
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
    // "No"; 1024 alone shows "OK". A set with none of these buttons (0, say)
    // shows the single acknowledging button "OK" (16384). Enter answers as
    // the affirmative or acknowledging button; Escape and the title bar's
    // close button answer as the box's negative button (8192, 65536 or
    // 2097152, the first of these it has); 0 for a box without one. The
    // caller may give the button Enter answers as instead (defaultButton, a
    // button of the set; it has the focus as the box opens): kNegative for a
    // question whose Yes changes a device or ends the client's work.
    static int ShowInformation(QWidget* parent, const QString& title, const QString& text, int buttons,
                               int defaultButton = 0);

    static constexpr int kYes = 1024;
    static constexpr int kNegative = 8192;
    static constexpr int kQuestionButtons = 9216;

    KBMessageBox() = delete;
};

}  // namespace KBGUI
