/*
 * Binds the controls of one settings page to the QSystem store, which holds every saved value.
 * Load() copies store to controls, CheckIfModified() compares them, and Save() writes them back in
 * memory. A language change takes two steps: Save() only notes that the id differs, then
 * CommitSave() swaps the language file or AbandonSave() drops the note. Setting the devices' time,
 * at once or by ticking the automatic check with the mouse, goes through SettingsHelpers, which
 * asks the user first.
 */
#include "SystemConfig/QSystemSysAndLangCfg.h"

#include <QTime>

#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBWidgets.h"
#include "SystemConfig/SettingsHelpers.h"
#include "ui_QSystemSysAndLangCfg.h"

namespace {
// Used both to parse and to write the stored time, so a saved 08:00:00 reads back equal and
// CheckIfModified() sees no change.
const char kTimeFormat[] = "hh:mm:ss";
}  // namespace

QSystemSysAndLangCfg::QSystemSysAndLangCfg(QWidget* parent)
    : QWidget(parent), ui(new Ui::QSystemSysAndLangCfg) {
    ui->setupUi(this);
    Init();
}

QSystemSysAndLangCfg::~QSystemSysAndLangCfg() { delete ui; }

// The filter goes on the check box because its mouse press must be held back until the user has
// agreed. OnChkStateChanged() is called once by hand, since the signal comes only with a change
// and the time field must match the box from the start. Reset() comes last: it needs the filled
// lists to pick from.
void QSystemSysAndLangCfg::Init() {
    QCommon::FixWndMinwidthByText(ui->btnTiming, ui->btnTiming->text());
    connect(ui->btnTiming, &QPushButton::clicked, this, &QSystemSysAndLangCfg::OnCorrentingTime);
    connect(ui->chkAutoCheckTime, &QCheckBox::stateChanged, this, &QSystemSysAndLangCfg::OnChkStateChanged);
    ui->chkAutoCheckTime->installEventFilter(this);
    OnChkStateChanged();
    // The second argument is the value stored in m_nNetAbility. It is not the position in the
    // list: "Medium" is position 1 but stores 4, so Load() and Save() go through the item data.
    ui->comboNetAbility->addItem(tr("Low"), 0);
    ui->comboNetAbility->addItem(tr("Medium"), 4);
    ui->comboNetAbility->addItem(tr("High"), 5);
    const QSystem* store = QSystem::GetInstance();
    for (const tagLanguageInfo& lang : store->m_vecLanguage)
        if (lang.bInstalled) ui->comboLanguage->addItem(lang.strName);
    const bool several = store->m_vecLanguage.size() > 1;
    ui->comboLanguage->setEnabled(several);
    ui->lblTip->setVisible(several);
    Reset();
}

bool QSystemSysAndLangCfg::AskToChangeDeviceTime() {
    return KBGUI::KBMessageBox::ShowInformation(
               this, tr("Prompt"),
               tr("The operation will change the device time as the PC time. Are you sure to continue?"),
               KBGUI::KBMessageBox::kQuestionButtons,
               KBGUI::KBMessageBox::kNegative) == KBGUI::KBMessageBox::kYes;
}

void QSystemSysAndLangCfg::OnCorrentingTime() {
    SettingsHelpers::CheckDeviceTimeNow([this] { return AskToChangeDeviceTime(); }, m_mutex);
}

void QSystemSysAndLangCfg::OnChkStateChanged() {
    ui->timeEdit->setEnabled(ui->chkAutoCheckTime->isChecked());
}

bool QSystemSysAndLangCfg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->chkAutoCheckTime &&
        SettingsHelpers::FilterAutoCheckPress(ui->chkAutoCheckTime, event,
                                              [this] { return AskToChangeDeviceTime(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

// The list shows only the installed languages, so a position in it is no
// language id: the id goes by the language's name.
void QSystemSysAndLangCfg::SelectStoredLanguage() {
    // A stored language that is not in the list gives -1, and the present selection stays.
    const QSystem* store = QSystem::GetInstance();
    const int index =
        ui->comboLanguage->findText(store->getLanguageNameByID(store->m_nLanguageId), Qt::MatchExactly);
    if (index >= 0) ui->comboLanguage->setCurrentIndex(index);
}

int QSystemSysAndLangCfg::ShownLanguageId() const {
    const QSystem* store = QSystem::GetInstance();
    // With nothing selected the stored id is returned, so Save() keeps it and CheckIfModified()
    // reports no language change.
    if (ui->comboLanguage->currentIndex() < 0) return store->m_nLanguageId;
    return store->getLanguageIDByName(ui->comboLanguage->currentText());
}

void QSystemSysAndLangCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    const int net = ui->comboNetAbility->findData(store->m_nNetAbility);
    if (net >= 0) ui->comboNetAbility->setCurrentIndex(net);
    ui->chkAutoCheckTime->setChecked(store->m_bAutoCheckTime);
    // A stored text that does not parse gives an invalid QTime, which the edit ignores; it keeps
    // the time it showed.
    ui->timeEdit->setTime(QTime::fromString(store->m_strAutoCheckTime, QLatin1String(kTimeFormat)));
    SelectStoredLanguage();
}

bool QSystemSysAndLangCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    if (ui->comboNetAbility->currentIndex() >= 0)
        store->m_nNetAbility = ui->comboNetAbility->currentData().toInt();
    store->m_bAutoCheckTime = ui->chkAutoCheckTime->isChecked();
    store->m_strAutoCheckTime = ui->timeEdit->time().toString(QLatin1String(kTimeFormat));
    // Taken before the store is overwritten, as the comparison below needs the previous id.
    const int oldLanguage = store->m_nLanguageId;
    store->m_nLanguageId = ShownLanguageId();
    m_bLanguageSwitchPending = store->m_nLanguageId != oldLanguage;
    return true;
}

void QSystemSysAndLangCfg::CommitSave() {
    if (!m_bLanguageSwitchPending) return;
    // Cleared before the switch, so a second call without a new Save() does nothing.
    m_bLanguageSwitchPending = false;
    SettingsHelpers::SwitchLanguageFile(QSystem::GetInstance()->m_nLanguageId);
}

void QSystemSysAndLangCfg::AbandonSave() { m_bLanguageSwitchPending = false; }

void QSystemSysAndLangCfg::Reset() {
    // Picks the last entry added in Init(), "High" with the value 5. The language has no default
    // of its own and goes back to the stored one.
    ui->comboNetAbility->setCurrentIndex(ui->comboNetAbility->count() - 1);
    ui->chkAutoCheckTime->setChecked(true);
    ui->timeEdit->setTime(QTime(8, 0, 0));
    SelectStoredLanguage();
}

bool QSystemSysAndLangCfg::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    if (ui->comboNetAbility->currentIndex() >= 0 &&
        ui->comboNetAbility->currentData().toInt() != store->m_nNetAbility)
        return true;
    if (ui->chkAutoCheckTime->isChecked() != store->m_bAutoCheckTime) return true;
    if (ui->timeEdit->time() != QTime::fromString(store->m_strAutoCheckTime, QLatin1String(kTimeFormat)))
        return true;
    return ShownLanguageId() != store->m_nLanguageId;
}
