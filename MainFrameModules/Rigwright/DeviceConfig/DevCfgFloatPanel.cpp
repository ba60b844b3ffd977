/*
 * Creates the floating panels and drives their slides through a close action that the caller owns.
 * SlideIn and SlideOut store the action before starting the animation, and the caller passes it to
 * Finish when the slide ends.
 */
#include "DeviceConfig/DevCfgFloatPanel.h"

#include <QEvent>

#include "Bellwork/CFloatDialog.h"
#include "DeviceConfig/CDevCfgBackground.h"

namespace Rigwright {
namespace DevCfgPanel {

Bellkit::CFloatDialog* Create(QWidget* parent, int width, CDevCfgBackground*& background) {
    auto* panel = new Bellkit::CFloatDialog(parent);
    panel->SetFixWidth(width);
    background = new CDevCfgBackground(panel);
    // Behind the panel's title bar and form.
    background->lower();
    background->show();
    return panel;
}

void SlideIn(Bellkit::CFloatDialog* panel, CDevCfgBackground* background, int& closeAction) {
    background->show();
    // Clears the result of an earlier run, so that the end of this opening slide does not close
    // the panel.
    closeAction = -1;
    panel->AnimaShow(true);
}

void SlideOut(Bellkit::CFloatDialog* panel, int& closeAction) {
    closeAction = 0;
    panel->AnimaShow(false);
}

void Finish(Bellkit::CFloatDialog* panel, int closeAction) {
    // No helper here stores 1, so accepting the panel is up to a caller that sets it.
    if (closeAction == 1) {
        panel->accept();
    } else if (closeAction == 0) {
        panel->reject();
    }
}

bool IsHideEvent(const QEvent* event) {
    return event->type() == QEvent::Hide || event->type() == QEvent::HideToParent;
}

}  // namespace DevCfgPanel
}  // namespace Rigwright
