/*
 * Runs the modal panel that changes the password of a device account. RefreshData empties the
 * fields and blocks in the panel's event loop; the OK button validates the input locally, builds
 * one set request and starts the waiting overlay. DealCBMessage turns the reply into a signal, and
 * OnSetInfo accepts it when its config pointer is that of the request held in m_pUserMgr. On
 * success the client's stored login is updated before the panel slides out. SetUserNameAndPwd has
 * to come before the user presses OK, since the old password is compared with the one it stores.
 */
#include "DeviceConfig/CDevCfgModifyPwd.h"

#include <QRegularExpression>

#include "Bellwork/CFloatDialog.h"
#include "Bellwork/CommonFun.h"
#include "Controller/WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgBackground.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/DevCfgFloatPanel.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltMessages.h"
#include "Keystone/QueltSdk.h"
#include "kbl/DPrintLog.h"
#include "ui_CDevCfgModifyPwd.h"

namespace Rigwright {

namespace {

constexpr int kPanelWidth = 425;
constexpr int kWaitSeconds = 10;
constexpr int kMaxPasswordLength = 32;
// In effect the shortest password accepted: anything shorter rates 1, and CheckInput refuses a
// strength of 1 or less.
constexpr int kMinStrongLength = 8;
constexpr int kOperationModifyPassword = 3;

// Digits, letters and every printable ASCII symbol but the space, the double
// quote, the ampersand, the single quote, the colon and the semicolon.
const char* const kPasswordPattern = "^[0-9a-zA-Z!#-%(-/<-@[-`{-~]*$";

// Lower case, upper case, a symbol (neither letter nor digit nor
// underscore), a digit.
const char* const kCharacterClasses[] = {"^(.)*[a-z]+(.)*$", "^(.)*[A-Z]+(.)*$", "^(.)*[\\W]+(.)*$",
                                         "^(.)*[0-9]+(.)*$"};

// 1 weak, 2 medium, 3 strong; 0 for no password at all.
int PasswordStrength(const QString& password) {
    if (password.isEmpty()) {
        return 0;
    }
    // Length outranks variety: "Ab1!xyz" has all four classes but 7 characters, so it rates 1.
    if (password.size() < kMinStrongLength) {
        return 1;
    }
    // Counts the classes present, not the characters in them. "abcdefgh" has one class and rates
    // 1, "abcdefg1" has two and rates 2, "Abcdefg1" has three and rates 3. An underscore adds no
    // class, so "abcdefg_" still rates 1.
    int classes = 0;
    for (const char* pattern : kCharacterClasses) {
        if (QRegularExpression(QString::fromLatin1(pattern)).match(password).hasMatch()) {
            ++classes;
        }
    }
    return classes >= 3 ? 3 : (classes == 2 ? 2 : 1);
}

void ModuleNotification(const QString& text) { theApp.AddNotification(QString(), text, 1); }

}  // namespace

// The order of the steps matters: the panel must exist before InitView builds the controls in it,
// and the object name must be set before the style sheet is loaded, because the file name is made
// from it. InitView then hands that style sheet on to the panel.
CDevCfgModifyPwd::CDevCfgModifyPwd(QWidget* parent)
    : QWidget(parent),
      ui(new ::Ui::CDevCfgModifyPwd),
      m_pUserMgr(nullptr),
      m_nDeviceId(-1),
      m_pFloatDlg(nullptr),
      m_pBackground(nullptr),
      m_pWaiting(nullptr),
      m_nCloseAction(-1) {
    hide();
    m_pFloatDlg = DevCfgPanel::Create(parent, kPanelWidth, m_pBackground);
    setObjectName(QStringLiteral("CDevCfgModifyPwd"));
    Bellkit::CommonFun::SetStyleSheet(this, objectName() + ".qss", QStringLiteral("Rigwright"));
    InitView();
    // Lets eventFilter see the parent being hidden, so that the panel does not stay open without
    // its page.
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    m_pWaiting = new WaitingWidget_DevCfgCtrl(parent);
    m_pWaiting->SetPressESCToCancel(false);
    m_pWaiting->SetTimeOut(kWaitSeconds);
    connect(m_pWaiting, &WaitingWidget_DevCfgCtrl::sgnUnNormalExit, this,
            &CDevCfgModifyPwd::OnGetDevTimeTimeOut);
    // With Qt's default connection type the slot is queued when the signal is emitted from another
    // thread, so OnSetInfo touches the widgets on this object's thread.
    connect(this, &CDevCfgModifyPwd::sgnSetInfo, this, &CDevCfgModifyPwd::OnSetInfo);
}

// Gives back the last request, which is otherwise held until the next SendRequest, even after its
// reply was handled.
CDevCfgModifyPwd::~CDevCfgModifyPwd() {
    if (m_pUserMgr != nullptr) {
        m_pUserMgr->Release();
        m_pUserMgr = nullptr;
    }
    m_pWaiting->StopWaiting(true);
    delete m_pWaiting;
    delete m_pFloatDlg;
    delete ui;
}

void CDevCfgModifyPwd::InitView() {
    // The controls live in the panel's central widget, not in this hidden widget, which is why the
    // style sheet has to be passed on explicitly.
    ui->setupUi(m_pFloatDlg->GetCentralWidget());
    m_pFloatDlg->SetCentralWidgetStyle(styleSheet());
    m_pFloatDlg->SetTitle(tr("ModifyPassword"));
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalAnimationFinished, this,
            &CDevCfgModifyPwd::OnAnimationFinished);
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalBtnCloseClicked, this,
            &CDevCfgModifyPwd::OnBtnCancelClicked);
    // This label is also the source of the account name: SendRequest reads it back from here, not
    // from m_strUserName.
    ui->m_lbUserName->setText(QString::fromLatin1(kDefaultAccount));

    KBGUI::KBPasswordLineEdit* const fields[] = {ui->m_leInputPwd, ui->m_leConfirmPwd, ui->m_leOldPwd};
    for (KBGUI::KBPasswordLineEdit* field : fields) {
        field->Init();
        field->SetLabelStar();
    }
    ApplyFieldStyles();
    for (KBGUI::KBPasswordLineEdit* field : fields) {
        field->SetEditRule(kMaxPasswordLength, QString::fromLatin1(kPasswordPattern));
        field->SetTipText(
            tr("Passwords do not contain quotation marks,colons,semicolons,space,and ampersands"));
    }
    connect(ui->m_leInputPwd, &KBGUI::KBPasswordLineEdit::SignalChanged, this,
            &CDevCfgModifyPwd::OnPasswordChanged);
    connect(ui->m_leConfirmPwd, &KBGUI::KBPasswordLineEdit::SignalChanged, this,
            &CDevCfgModifyPwd::OnConfirPSWChanged);
    connect(ui->btnOK, &QPushButton::clicked, this, &CDevCfgModifyPwd::OnBtnOKClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CDevCfgModifyPwd::OnBtnCancelClicked);
    ui->m_lbMatch->hide();
    ui->m_lbUnMatch->hide();
}

void CDevCfgModifyPwd::ApplyFieldStyles() {
    for (KBGUI::KBPasswordLineEdit* field : {ui->m_leInputPwd, ui->m_leConfirmPwd, ui->m_leOldPwd}) {
        field->UpdateUserPwdStyle(true);
        field->UpdateLoginWgtStyle(false);
        field->UpdateOtherUserPwdStyle(true);
    }
}

// Keeps the login the client currently uses. CheckInput compares the old password with it, and
// StoreChangedLogin compares the account name. While the stored password is empty, no input gets
// through CheckInput.
void CDevCfgModifyPwd::SetUserNameAndPwd(QString strUserName, QString strPassword) {
    m_strUserName = std::move(strUserName);
    m_strPassword = std::move(strPassword);
}

void CDevCfgModifyPwd::RefreshData(int64_t iDevID) {
    m_nDeviceId = iDevID;
    ResetInfo();
    DevCfgPanel::SlideIn(m_pFloatDlg, m_pBackground, m_nCloseAction);
    emit sgnEnableParentWgt(false);
    // Blocks until the dialog ends, so the reset, the slide-in and the signal must come first.
    // Replies and button clicks are handled inside this nested event loop.
    m_pFloatDlg->exec();
}

void CDevCfgModifyPwd::ResetInfo() {
    ApplyFieldStyles();
    ui->m_leOldPwd->ClearCurText();
    ui->m_leInputPwd->ClearCurText();
    ui->m_leConfirmPwd->ClearCurText();
}

// Touches no widget and does not look into the config; it only passes the result and the pointer
// on through the signal.
void CDevCfgModifyPwd::DealCBMessage(Quelt::DevSetConfigExMsg* msg) {
    emit sgnSetInfo(msg->result, msg->config);
}

bool CDevCfgModifyPwd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && DevCfgPanel::IsHideEvent(event)) {
        HidePanel();
    }
    // The event is only observed: the base class result lets the parent go on to handle its own
    // hiding.
    return QWidget::eventFilter(watched, event);
}

void CDevCfgModifyPwd::OnBtnCancelClicked() { HidePanel(); }

// Shared end of the cancel button, the close button, a hidden parent and a successful change. It
// re-enables the parent that RefreshData disabled.
void CDevCfgModifyPwd::HidePanel() {
    DevCfgPanel::SlideOut(m_pFloatDlg, m_nCloseAction);
    emit sgnEnableParentWgt(true);
}

void CDevCfgModifyPwd::OnAnimationFinished() { DevCfgPanel::Finish(m_pFloatDlg, m_nCloseAction); }

void CDevCfgModifyPwd::OnPasswordChanged(const QString& strPsw) {
    ui->m_newTipWidget->show();
    const int strength = PasswordStrength(strPsw);
    // CheckInput reads this value back from the tip widget instead of rating the password again,
    // so it must be set on each change.
    ui->m_newTipWidget->SetStrength(strength);
    if (strength == 0) {
        return;
    }
    UpdateMatchMarks();
}

void CDevCfgModifyPwd::OnConfirPSWChanged(const QString&) { UpdateMatchMarks(); }

void CDevCfgModifyPwd::UpdateMatchMarks() {
    const QString confirmation = ui->m_leConfirmPwd->text();
    // With nothing to compare yet, neither mark is shown; otherwise exactly one of the two is.
    if (confirmation.isEmpty()) {
        ui->m_lbMatch->hide();
        ui->m_lbUnMatch->hide();
        return;
    }
    const bool match = ui->m_leInputPwd->text() == confirmation;
    ui->m_lbMatch->setVisible(match);
    ui->m_lbUnMatch->setVisible(!match);
}

bool CDevCfgModifyPwd::CheckInput() {
    const QString oldPassword = ui->m_leOldPwd->text();
    const QString newPassword = ui->m_leInputPwd->text();
    const QString confirmation = ui->m_leConfirmPwd->text();
    struct Rule {
        bool failed;
        KBGUI::KBPasswordLineEdit* field;
        QString text;
    };
    // The order decides which tip appears, as the first failed rule wins. The empty checks precede
    // the comparisons, so an empty old password asks for input rather than being called incorrect.
    // The strength rule lets medium pass: "abcdefg1" rates 2 and is accepted, "abcdefgh" rates 1
    // and is not.
    const Rule rules[] = {
        {oldPassword.isEmpty(), ui->m_leOldPwd, tr("Please enter password.")},
        {oldPassword != m_strPassword, ui->m_leOldPwd, tr("The password is incorrect, please re-enter it.")},
        {newPassword.isEmpty(), ui->m_leInputPwd, tr("Please enter password.")},
        {confirmation.isEmpty(), ui->m_leConfirmPwd, tr("Please enter confirm password") + tr("!")},
        {newPassword.size() > kMaxPasswordLength, ui->m_leInputPwd,
         tr("The password cannot exceed %1 characters.").arg(kMaxPasswordLength)},
        {ui->m_newTipWidget->GetStrength() <= 1, ui->m_leInputPwd, tr("Please enter a stronger password.")},
        {newPassword != confirmation, ui->m_leConfirmPwd, tr("Two passwords do not match.")},
    };
    for (const Rule& rule : rules) {
        if (rule.failed) {
            rule.field->ShowTipText(rule.text);
            return false;
        }
    }
    return true;
}

void CDevCfgModifyPwd::OnBtnOKClicked() {
    if (CheckInput()) {
        SendRequest();
    }
}

void CDevCfgModifyPwd::SendRequest() {
    // One request is held at a time; the previous one is released before the pointer is replaced.
    if (m_pUserMgr != nullptr) {
        m_pUserMgr->Release();
        m_pUserMgr = nullptr;
    }
    auto* module = static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
    if (module == nullptr) {
        kbl::DPrintLog::instance()->Log("DeviceConfig/DevCfgModifyPwd", __LINE__, "OnBtnOKClicked", "",
                                        kbl::DPrintLog::Error, "%s",
                                        "InitInfo: Get Device config handle failed!");
        return;
    }
    Quelt::DevLogin_Info login;
    CDeviceConfigManager::CreateSelectedDevLoginInfo(m_nDeviceId, login);
    m_pUserMgr = Quelt::ConfigExFactory<Quelt::DevConfigEx_UserMgr>(login, false);
    m_pUserMgr->operation = kOperationModifyPassword;
    m_pUserMgr->userInfo.userName = ui->m_lbUserName->text().toUtf8().constData();
    m_pUserMgr->userInfo.password = ui->m_leOldPwd->text().toUtf8().constData();
    m_pUserMgr->userInfo.newPassword = ui->m_leInputPwd->text().toUtf8().constData();
    // A negative return means that the request was not sent, so the overlay is not started for a
    // reply that would not come.
    if (module->SendSetConfigEx(m_pUserMgr) < 0) {
        ModuleNotification(tr("Failed to modify password!"));
        return;
    }
    m_pWaiting->StartWaiting();
}

// The pointer is compared, never followed: a reply to a request given back
// meanwhile is harmless.
void CDevCfgModifyPwd::OnSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig) {
    // The null test is needed besides the comparison: before the first request m_pUserMgr is null
    // too, and a null reply would match it and be followed in StoreChangedLogin.
    if (pConfig == nullptr || pConfig != m_pUserMgr) {
        return;
    }
    m_pWaiting->StopWaiting(true);
    // A refusal leaves the panel open with its fields as they are, so the user can correct them
    // and send again.
    if (nResult != 0) {
        ModuleNotification(tr("Failed to modify password!"));
        return;
    }
    StoreChangedLogin();
    ModuleNotification(tr("Modify password successful!"));
    HidePanel();
}

// The client logs in to the device as the account just changed: its stored
// login takes the new password, or every later request would be refused.
void CDevCfgModifyPwd::StoreChangedLogin() {
    const QString account = QString::fromUtf8(m_pUserMgr->userInfo.userName.c_str());
    // The stored login changes only if it belongs to the account in the request; another account's
    // login stays as it is.
    if (account != m_strUserName) {
        return;
    }
    // Taken from the request rather than from the input field, so it is the password that was
    // actually sent.
    const QString password = QString::fromUtf8(m_pUserMgr->userInfo.newPassword.c_str());
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (devices == nullptr || devices->ModifyDeviceLogin(m_nDeviceId, account.toUtf8().constData(),
                                                         password.toUtf8().constData()) != 0) {
        kbl::DPrintLog::instance()->Log("DeviceConfig/DevCfgModifyPwd", __LINE__, "OnSetInfo", "",
                                        kbl::DPrintLog::Error, "%s",
                                        "the device's stored login could not be changed");
        return;
    }
    // Reached only once the device manager has taken the new login, so the next old password check
    // expects the new password.
    m_strPassword = password;
}

// Only informs the user: the panel stays open and the request stays held, so a reply arriving
// later is still matched and handled by OnSetInfo.
void CDevCfgModifyPwd::OnGetDevTimeTimeOut() {
    ModuleNotification(tr("Waiting for the device time out, please try again!"));
}

}  // namespace Rigwright
