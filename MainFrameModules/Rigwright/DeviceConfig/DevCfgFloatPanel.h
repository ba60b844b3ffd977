// The floating panel of the operation pages that keep a meta-object of their
// own (time, password, IP): a panel of fixed width whose parent is the page's
// parent, with the themed frame behind its form. A page keeps the panel, the
// frame and a close action, which says what the end of the panel's slide
// means (-1 after opening: nothing; 0 reject the panel; 1 accept it), and
// runs them through these helpers.
#pragma once

class QEvent;
class QWidget;

namespace Bellkit {
class CFloatDialog;
}

namespace Rigwright {

class CDevCfgBackground;

namespace DevCfgPanel {

// The panel, with the frame (out) behind its form area.
Bellkit::CFloatDialog* Create(QWidget* parent, int width, CDevCfgBackground*& background);
// Shows the frame and slides the panel in.
void SlideIn(Bellkit::CFloatDialog* panel, CDevCfgBackground* background, int& closeAction);
// Slides the panel out; the end of the slide rejects it.
void SlideOut(Bellkit::CFloatDialog* panel, int& closeAction);
// The end of a slide.
void Finish(Bellkit::CFloatDialog* panel, int closeAction);
// A Hide or HideToParent event, on which a page closes.
bool IsHideEvent(const QEvent* event);

}  // namespace DevCfgPanel
}  // namespace Rigwright
