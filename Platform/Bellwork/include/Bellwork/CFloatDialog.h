// A frameless panel that slides in over the right side of its parent's
// window; the device pages run their forms modally in one.
#pragma once

#include <QDialog>
#include <QPointer>

#include "Bellwork_export.h"

class QLabel;
class QPropertyAnimation;

namespace Bellkit {

class BELLWORK_EXPORT CFloatDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFloatDialog(QWidget* parent = nullptr);
    ~CFloatDialog() override;

    QWidget* GetCentralWidget() const { return m_pCentral; }
    void SetFixWidth(int width);
    void SetCentralWidgetStyle(const QString& styleSheet);
    void SetTitle(const QString& title);
    // true slides the panel in (it is shown, or shown by a following exec);
    // false slides it out and hides it. Either ends with
    // SignalAnimationFinished (150 ms).
    void AnimaShow(bool show);
    // Shows the panel in its place without sliding.
    void DirectShow();
    // false: sliding out hides the panel at once (still ending with
    // SignalAnimationFinished).
    void SetCloseAnimaEnable(bool enable) { m_bCloseAnima = enable; }

signals:
    void SignalAnimationFinished();
    // The title bar's close button; the panel does not close by itself.
    void SignalBtnCloseClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPoint ShownPos();
    QPoint HiddenPos();
    void Slide(const QPoint& from, const QPoint& to, bool hideAtEnd);

    QWidget* m_pCentral = nullptr;
    QLabel* m_pTitle = nullptr;
    QPointer<QPropertyAnimation> m_pAnimation;
    bool m_bCloseAnima = true;
    bool m_bSlideInOnShow = false;
    unsigned m_nShowRequest = 0;
};

namespace Testing {

// Animations end at once (SignalAnimationFinished comes inside AnimaShow).
BELLWORK_EXPORT void SetAnimationsInstant(bool instant);

}  // namespace Testing
}  // namespace Bellkit
