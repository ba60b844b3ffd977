// Date and time edits of the device time page that tell when they gain or
// lose the keyboard focus, before the edit itself handles it.
#pragma once

#include "KBGui/KBWidgets.h"

namespace Rigwright {

class CDevCfgDateEdit : public KBGUI::KBDateEdit {
    Q_OBJECT

public:
    explicit CDevCfgDateEdit(QWidget* parent = nullptr);

signals:
    void sgnFocusChanged(bool bFocusIn);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class CDevCfgTimeEdit : public KBGUI::KBTimeEdit {
    Q_OBJECT

public:
    explicit CDevCfgTimeEdit(QWidget* parent = nullptr);

signals:
    void sgnFocusChanged(bool bFocusIn);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace Rigwright
