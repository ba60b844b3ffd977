#include "DeviceConfig/DevCfgFloatPanel.h"

#include <QEvent>
#include <QKeyEvent>

#include "Bellwork/CFloatDialog.h"
#include "DeviceConfig/CDevCfgBackground.h"
#include "KBGui/KBDialog.h"

namespace Rigwright {
namespace DevCfgPanel {

namespace {

// Sees the key presses that the dialog's widgets leave to the dialog, before
// the dialog's own key handling does.
class EscapeAsClose : public QObject {
public:
    explicit EscapeAsClose(KBGUI::KBDialog* dialog) : QObject(dialog), m_pDialog(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_pDialog || event->type() != QEvent::KeyPress ||
            !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            return false;
        }
        m_pDialog->OnCloseBtmClicked();
        return true;
    }

private:
    KBGUI::KBDialog* m_pDialog;
};

}  // namespace

void CloseOnEscape(KBGUI::KBDialog* dialog) { new EscapeAsClose(dialog); }

Bellkit::CFloatDialog* Create(QWidget* parent, int width, CDevCfgBackground*& background) {
    auto* panel = new Bellkit::CFloatDialog(parent);
    panel->SetFixWidth(width);
    CloseOnEscape(panel);
    background = new CDevCfgBackground(panel);
    // Behind the panel's title bar and form.
    background->lower();
    background->show();
    return panel;
}

void SlideIn(Bellkit::CFloatDialog* panel, CDevCfgBackground* background, int& closeAction) {
    background->show();
    closeAction = -1;
    panel->AnimaShow(true);
}

void SlideOut(Bellkit::CFloatDialog* panel, int& closeAction) {
    closeAction = 0;
    panel->AnimaShow(false);
}

void Finish(Bellkit::CFloatDialog* panel, int closeAction) {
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
