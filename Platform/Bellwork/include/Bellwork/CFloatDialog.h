// A frameless panel that slides in over the right side of its parent's
// window; the device pages run their forms modally in one.
#pragma once

#include <QPointer>

#include "Bellwork_export.h"
#include "KBGui/KBDialog.h"

class QPropertyAnimation;

namespace Bellkit {

// A frameless skinned dialog (title bar and central widget of KBDialog)
// whose title-bar close button only signals.
class BELLWORK_EXPORT CFloatDialog : public KBGUI::KBDialog {
    Q_OBJECT
public:
    explicit CFloatDialog(QWidget* parent = nullptr);
    ~CFloatDialog() override;

    void SetFixWidth(int width);
    void SetCentralWidgetStyle(const QString& styleSheet);
    // true slides the panel in (it is shown, or shown by a following exec);
    // false slides it out and hides it. Either ends with
    // SignalAnimationFinished (150 ms).
    void AnimaShow(bool show);
    // Shows the panel in its place without sliding.
    void DirectShow();
    // false: sliding out hides the panel at once (still ending with
    // SignalAnimationFinished).
    void SetCloseAnimaEnable(bool enable) { m_bCloseAnima = enable; }

    // The title bar's close button: SignalBtnCloseClicked, the panel stays.
    void OnCloseBtmClicked() override;
    // The keyboard on the first control of the form (an enabled one that
    // Tab stops at), as a person reads it. A panel opens so; one whose
    // controls wait for a device's answer calls it once they take keys.
    void FocusFirstControl();

signals:
    void SignalAnimationFinished();
    void SignalBtnCloseClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPoint ShownPos();
    QPoint HiddenPos();
    void Slide(const QPoint& from, const QPoint& to, bool hideAtEnd);

    QPointer<QPropertyAnimation> m_pAnimation;
    bool m_bCloseAnima = true;
    bool m_bSlideInOnShow = false;
    unsigned m_nShowRequest = 0;
};

}  // namespace Bellkit
