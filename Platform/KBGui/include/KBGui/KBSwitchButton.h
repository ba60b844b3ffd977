// An on/off switch: a rounded track with a knob. A click of the user, or
// Space while it has the keyboard's focus (Tab reaches it), toggles it and
// emits toggled, then toggledEnd (the knob has no animation here, so both
// come at once). Setting the state from code emits neither; a screen reader,
// which reads it as a check box, is told of every change.
#pragma once

#include <QWidget>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBSwitchButton : public QWidget {
    Q_OBJECT
public:
    explicit KBSwitchButton(QWidget* parent = nullptr);
    ~KBSwitchButton() override;

    bool isToggled() const { return m_bToggled; }
    // Both change the state and repaint without emitting: a page that loads
    // a record into its switches gets no echo of its own writes. A reader is
    // told the new state.
    void setToggle(bool toggled);
    void setToggleNoSignal(bool toggled);

    QSize sizeHint() const override;
    // Toggles it as the user does.
    void Click();

signals:
    void toggled(bool toggled);
    // After the user's toggle has finished.
    void toggledEnd(bool toggled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Repaints and tells a reader of the new state.
    void Changed();

    bool m_bToggled = false;
    bool m_bPressed = false;
};

}  // namespace KBGUI
