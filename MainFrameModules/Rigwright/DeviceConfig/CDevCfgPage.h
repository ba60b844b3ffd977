// The frame of an operation page of the device header. A page is a hidden
// child widget of the header; its form sits on the central widget of a
// floating panel of fixed width, in front of a themed background. Opening a
// page slides the panel in, disables the header (sgnEnableParentWgt false)
// and runs the panel modally; closing it slides the panel out, enables the
// header again (true), and the end of the slide accepts or rejects the panel
// by the close action (-1 after opening: nothing, 0 reject, 1 accept).
#pragma once

#include <QWidget>

namespace Bellkit {
class CFloatDialog;
}

namespace Rigwright {

class CDevCfgBackground;

class CDevCfgPage : public QWidget {
    Q_OBJECT

public:
    // panelWidth: the floating panel's fixed width.
    CDevCfgPage(QWidget* parent, int panelWidth);
    ~CDevCfgPage() override;

    // The area a page builds its form on.
    QWidget* GetFormArea() const;
    Bellkit::CFloatDialog* GetFloatDialog() const { return m_pFloatDlg; }

public slots:
    // Closes the panel without saving; harmless when it is not open.
    virtual void OnBtnCancelClicked();

signals:
    // false when the page opens, true when it closes.
    void sgnEnableParentWgt(bool bEnable);

protected:
    // Shows the background, slides the panel in, disables the header and
    // runs the panel modally; the panel's result.
    int RunPanel();
    // closeAction 0 rejects, 1 accepts the panel once it has slid out.
    void ClosePanel(int closeAction);

private slots:
    void OnAnimationFinished();

private:
    Bellkit::CFloatDialog* m_pFloatDlg;
    CDevCfgBackground* m_pBackground;
    int m_nCloseAction;
};

}  // namespace Rigwright
