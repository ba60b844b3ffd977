/*
 * Fills in the handling of a whole batch of alarm events from one small form. InitUpdateRemarks
 * comes first: it copies the opener's events into m_listBatchInfo, and the dialog works on that
 * copy from then on. Confirm, or Enter in the remark, writes the form into the copy and emits it
 * with SignalHandleFinish before the dialog is accepted. Cancel closes the dialog without that
 * signal.
 */
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"

#include <QKeyEvent>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventShowView/HandleDialogCommon.h"
#include "KBGui/KBMessageBox.h"

namespace Alertdeck {

namespace {
constexpr int kConfirm = 1024;
constexpr int kCancel = 4194304;
}  // namespace

BatchHandleAlarmEventDlg::BatchHandleAlarmEventDlg(QWidget* parent)
    : KBGUI::KBCustomDialog(parent, kConfirm | kCancel, 1) {
    ui.setupUi(GetCentralWidget());
    SetTitle(tr("Handle"));
    SetButtonText(kConfirm, tr("Confirm"));
    SetButtonText(kCancel, tr("Cancel"));
    setFixedSize(450, 250);
    SetHandlerEditRules(ui.edtPerson);
    SetRemarkEditRules(ui.edtRemark);
    connect(this, &KBGUI::KBCustomDialog::SignalOkButtonClicked, this,
            &BatchHandleAlarmEventDlg::OnBtnAddClicked);
    // Enter in the remark presses Confirm itself, so that a reader hears it pressed.
    connect(ui.edtRemark, &QLineEdit::returnPressed, GetButton(kConfirm), &QAbstractButton::click);
    connect(this, &KBGUI::KBCustomDialog::SignalCancelButtonClicked, this, &QDialog::close);
    // textChanged also fires for setText, so the handler preset by InitUpdateRemarks passes
    // through CutHandlerToBytes just as typed text does.
    connect(ui.edtPerson, &QLineEdit::textChanged, this, &BatchHandleAlarmEventDlg::OnUserNameChanged);
    setObjectName(QStringLiteral("BatchHandleAlarmEventDlg"));
    ApplyAlarmStyleSheet(this);
    ui.edtRemark->clear();
    SetLineEditFocus(ui.edtRemark);
}

BatchHandleAlarmEventDlg::~BatchHandleAlarmEventDlg() = default;

void BatchHandleAlarmEventDlg::InitUpdateRemarks(QString handler, QList<AlarmEventHandleInfo>& events) {
    ui.edtPerson->setText(handler);
    // A copy: the opener's list stays as it was, and the results leave through SignalHandleFinish
    // only.
    m_listBatchInfo = events;
    ui.radioUnhandled->setChecked(true);
    // Moves the focus to the remark, so the setFocus on the radio button has to come after it.
    ResetWinInputText();
    // The keyboard starts at the result, the choice the handling is about
    // (preset to Unhandled, which stores nothing): a reader hears it first,
    // and Left chooses Handled. A click in the remark, or Tab twice, writes one.
    ui.radioUnhandled->setFocus();
}

void BatchHandleAlarmEventDlg::ResetWinInputText() {
    ui.edtRemark->clear();
    ui.edtRemark->setFocus();
}

void BatchHandleAlarmEventDlg::SetLineEditFocus(QLineEdit* edit) { SetEditFocus(edit); }

void BatchHandleAlarmEventDlg::InitDisplayPos() { CentreOnDesktop(this, 449, 249); }

bool BatchHandleAlarmEventDlg::eventFilter(QObject* watched, QEvent* event) {
    return KBGUI::KBCustomDialog::eventFilter(watched, event);
}

void BatchHandleAlarmEventDlg::keyPressEvent(QKeyEvent* event) {
    if (ConfirmedByEdit(event, {ui.edtRemark})) {
        event->accept();
        return;
    }
    KBGUI::KBCustomDialog::keyPressEvent(event);
}

void BatchHandleAlarmEventDlg::OnEditChanged(const QString& /*strInput*/) { KeepEditCursor(sender()); }

void BatchHandleAlarmEventDlg::OnUserNameChanged(const QString& text) {
    CutHandlerToBytes(ui.edtPerson, text);
}

void BatchHandleAlarmEventDlg::OnBtnAddClicked() {
    if (ui.edtPerson->text().isEmpty()) {
        KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"), tr("The handler cannot be empty."),
                                             0x4000);
        return;
    }
    if (ui.radioHandled->isChecked()) {
        const QString label = tr("Handling Time");
        for (AlarmEventHandleInfo& info : m_listBatchInfo) {
            // The clock is read for each event, so times within a batch may differ slightly. The
            // remark is built from this same value, which keeps an event's remark and its
            // handleTime in agreement.
            info.handleTime = CurrentDateTime();
            info.remark = HandlingRemark(ui.edtRemark->text(), label, info.handleTime);
            info.dealState = 2;
            info.handler = ui.edtPerson->text();
        }
    } else {
        // The signal is still emitted after this, so the receiver gets an empty list when there is
        // nothing to store.
        m_listBatchInfo.clear();
        // "Unhandled" stores nothing: the user hears so, where the keyboard
        // goes back to.
        NotifyOnceBack(parentWidget(), tr("Nothing was stored: the alarms stay unhandled."));
    }
    emit SignalHandleFinish(m_listBatchInfo);
    // Still uses the dialog after the emit, so a directly connected receiver must not delete it in
    // its slot.
    accept();
}

}  // namespace Alertdeck
