/*
 * Carries an operation page through one modal run. RunPanel blocks in exec until the end of the
 * closing slide accepts or rejects the panel. The close action is what ClosePanel leaves for
 * OnAnimationFinished, so it has to be set before the slide starts.
 */
#include "DeviceConfig/CDevCfgPage.h"

#include "Bellwork/CFloatDialog.h"
#include "DeviceConfig/CDevCfgBackground.h"

namespace Rigwright {

CDevCfgPage::CDevCfgPage(QWidget* parent, int panelWidth)
    : QWidget(parent),
      m_pFloatDlg(new Bellkit::CFloatDialog(this)),
      m_pBackground(nullptr),
      m_nCloseAction(-1) {
    // The page itself stays out of sight; only the floating panel is shown.
    hide();
    m_pFloatDlg->SetFixWidth(panelWidth);
    m_pBackground = new CDevCfgBackground(m_pFloatDlg);
    // Behind the panel's title bar and form.
    m_pBackground->lower();
    m_pBackground->hide();
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalAnimationFinished, this,
            &CDevCfgPage::OnAnimationFinished);
    // The slot is virtual, so the title bar's close button also runs a derived page's version.
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalBtnCloseClicked, this,
            &CDevCfgPage::OnBtnCancelClicked);
}

CDevCfgPage::~CDevCfgPage() = default;

QWidget* CDevCfgPage::GetFormArea() const { return m_pFloatDlg->GetCentralWidget(); }

void CDevCfgPage::OnBtnCancelClicked() { ClosePanel(0); }

int CDevCfgPage::RunPanel() {
    m_nCloseAction = -1;
    m_pBackground->show();
    m_pFloatDlg->AnimaShow(true);
    // Must come before exec, which returns only once the panel has closed.
    emit sgnEnableParentWgt(false);
    return m_pFloatDlg->exec();
}

void CDevCfgPage::ClosePanel(int closeAction) {
    m_nCloseAction = closeAction;
    m_pFloatDlg->AnimaShow(false);
    emit sgnEnableParentWgt(true);
}

void CDevCfgPage::OnAnimationFinished() {
    if (m_pFloatDlg->isVisible()) {
        return;  // the panel has slid in
    }
    if (m_nCloseAction == 1) {
        m_pFloatDlg->accept();
    } else if (m_nCloseAction == 0) {
        m_pFloatDlg->reject();
    }
}

}  // namespace Rigwright
