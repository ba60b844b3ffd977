/*
 * Shows a scheme's notification settings in a row of switches, a stream combo and a duration box,
 * and reads them back on request. UpdateData fills the widgets without announcing anything, and
 * GetData copies them out again. Between the two, each switch the user flips reaches the page as
 * SgnEditorChange, while the combo and the duration box announce nothing. The pop-up switch also
 * enables the combo, and the record switch the duration box.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmNotifyEditor/QAlarmNotifyEditor.h"

#include "ui_QAlarmNotifyEditor.h"

namespace {

// Seconds: 43200 is 12 hours. The tip text, the tool tip and the box's range all build on this
// pair.
constexpr int kMinDuration = 5;
constexpr int kMaxDuration = 43200;
constexpr int kDefaultDuration = 20;
// Stream shown when a scheme names one the combo lacks.
constexpr int kFallbackStreamIndex = 1;

}  // namespace

QAlarmNotifyEditor::QAlarmNotifyEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmNotifyEditor) {
    m_pUi->setupUi(this);
    // A queued connection can carry the enum argument of SgnEditorChange only once its type is
    // registered.
    qRegisterMetaType<AlarmNotify_e>("AlarmNotify_e");
    connect(m_pUi->btnAlarmSound, &KBGUI::KBSwitchButton::toggledEnd, this,
            &QAlarmNotifyEditor::OnBtnAlarmSound);
    connect(m_pUi->btnEmapTinkle, &KBGUI::KBSwitchButton::toggledEnd, this,
            &QAlarmNotifyEditor::OnBtnEmapTinkle);

    QSpinBoxWithTip* spin = m_pUi->spinBoxWitTip;
    spin->SetTipText(
        tr("During time should be among %1 and %2 seconds.").arg(kMinDuration).arg(kMaxDuration));
    spin->setAlignment(Qt::AlignCenter);
    spin->setRange(kMinDuration, kMaxDuration);
    spin->setToolTip(QStringLiteral("%1 - %2S").arg(kMinDuration).arg(kMaxDuration));
    spin->setValue(kDefaultDuration);

    // The item data, not the row index, is what a scheme stores: row 0 holds 1, row 2 holds 3.
    m_pUi->cmbStreamType->addItem(tr("Main Stream"), 1);
    m_pUi->cmbStreamType->addItem(tr("Assist Stream1"), 2);
    m_pUi->cmbStreamType->addItem(tr("Assist Stream2"), 3);
    // Neither the stream row nor the mail row is offered in this client.
    m_pUi->labStreamType->hide();
    m_pUi->cmbStreamType->hide();
    m_pUi->widgetSendEmail->hide();
    m_pUi->btnSendEmail->hide();
    m_pUi->label_3->hide();
    // The layout caches the spacer's size, so the change counts only after the invalidate below.
    m_pUi->horizontalSpacer_3->changeSize(0, 0);
    m_pUi->gridLayout->invalidate();

    connect(m_pUi->btnDetailsPopup, &KBGUI::KBSwitchButton::toggled, this,
            &QAlarmNotifyEditor::OnOpenDetailsPopup);
    connect(m_pUi->btnSaveRecord, &KBGUI::KBSwitchButton::toggled, this,
            &QAlarmNotifyEditor::OnOpenSaveRecord);
}

QAlarmNotifyEditor::~QAlarmNotifyEditor() { delete m_pUi; }

void QAlarmNotifyEditor::UpdateData(const AlarmNotify& notify, bool showRecordRows) {
    const QList<QWidget*> recordRows = {m_pUi->labDetailsPopup, m_pUi->btnDetailsPopup, m_pUi->labSaveRecord,
                                        m_pUi->btnSaveRecord,   m_pUi->labLastTime,     m_pUi->spinBoxWitTip};
    for (QWidget* w : recordRows) w->setVisible(showRecordRows);
    // Hidden rows are filled too, because GetData reads every widget whether it shows or not.
    m_pUi->btnAlarmSound->setToggleNoSignal(notify.alarmSound);
    m_pUi->btnEmapTinkle->setToggleNoSignal(notify.emapTwinkle);
    m_pUi->btnDetailsPopup->setToggleNoSignal(notify.detailsPopup);
    m_pUi->btnSaveRecord->setToggleNoSignal(notify.saveRecord);
    const int index = m_pUi->cmbStreamType->findData(notify.streamType, Qt::UserRole,
                                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With stream type 9, findData gives -1 and row 1 is chosen, so the next GetData returns 2.
    m_pUi->cmbStreamType->setCurrentIndex(index >= 0 ? index : kFallbackStreamIndex);
    m_pUi->spinBoxWitTip->setValue(notify.duration);
    // The silent setters above don't run the slots that normally enable these two fields.
    m_pUi->cmbStreamType->setEnabled(notify.detailsPopup);
    m_pUi->spinBoxWitTip->setEnabled(notify.saveRecord);
}

int QAlarmNotifyEditor::GetData(AlarmNotify& notify) {
    notify.alarmSound = m_pUi->btnAlarmSound->isToggled();
    notify.emapTwinkle = m_pUi->btnEmapTinkle->isToggled();
    notify.detailsPopup = m_pUi->btnDetailsPopup->isToggled();
    notify.saveRecord = m_pUi->btnSaveRecord->isToggled();
    notify.streamType = m_pUi->cmbStreamType->currentData(Qt::UserRole).toInt();
    notify.duration = m_pUi->spinBoxWitTip->value();
    return 0;
}

void QAlarmNotifyEditor::HideEmap(bool hide) {
    m_pUi->label_2->setVisible(!hide);
    m_pUi->btnEmapTinkle->setVisible(!hide);
}

void QAlarmNotifyEditor::HideEmapAndEmail(bool hide) {
    HideEmap(hide);
    // Showing again stops here, so the mail row stays hidden as the constructor left it.
    if (!hide) return;
    m_pUi->label_3->hide();
    m_pUi->btnSendEmail->hide();
}

void QAlarmNotifyEditor::SetStreamTypes(QStringList& /*streams*/) {}

void QAlarmNotifyEditor::OnOpenDetailsPopup(bool on) {
    // The page may ask a question during this emit; the combo follows once it returns.
    emit SgnEditorChange(DetailsPopup, on);
    m_pUi->cmbStreamType->setEnabled(on);
}

void QAlarmNotifyEditor::OnOpenSaveRecord(bool on) {
    emit SgnEditorChange(SaveRecord, on);
    m_pUi->spinBoxWitTip->setEnabled(on);
    // Only switching on lets the page look for a linked video window that already records the
    // channel.
    if (on) emit SignalSaveRecord();
}

void QAlarmNotifyEditor::OnBtnAlarmSound(bool on) { emit SgnEditorChange(AlarmSound, on); }

void QAlarmNotifyEditor::OnBtnEmapTinkle(bool on) { emit SgnEditorChange(EmapTwinkle, on); }
