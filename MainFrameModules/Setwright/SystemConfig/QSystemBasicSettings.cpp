/*
 * Connects a page of general settings (clock correction, language, log retention, network, skin,
 * start page) to the QSystem singleton and imports language packages. Load copies the stored
 * values into the widgets, and Save checks and writes them back. Switching the language file is a
 * separate step: Save only marks it as pending, then CommitSave does it or AbandonSave drops it.
 * An import matches the chosen file to a known language, unpacks it on a pool thread behind a wait
 * dialog and then refreshes the combos on the GUI thread. It leaves m_bImportLanguage set, so that
 * the next save switches the file even if the language id stays the same.
 */
#include "SystemConfig/QSystemBasicSettings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpressionValidator>
#include <QTime>

#include <algorithm>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/StoredFiles.h"
#include "Groundwork/UserExperienceCtrl.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBSkin.h"
#include "KBGui/KBWaitDialog.h"
#include "KBGui/KBWidgets.h"
#include "KBGui/KBReaderEvents.h"
#include "SpawnProcess/SpawnProcess.h"
#include "SystemConfig/SettingsHelpers.h"
#include "kbl/DPrintLog.h"
#include "ui_QSystemBasicSettings.h"

namespace {

// Beside the import button's caption, and above and below it on two lines.
constexpr int kCaptionPadding = 16;
constexpr int kSingleButton = 16384;
constexpr int kCloseButton = 2097152;
constexpr int kChineseId = 2;
// unzip may take its time on a large package; the wait ends all the same.
constexpr int kUnzipMs = 300000;
// The stored form of the correction time. Load and CheckIfModified parse with it and Save writes
// with it, so all three must agree; the edit itself shows hours and minutes only.
const char kTimeFormat[] = "hh:mm:ss";

// The text goes in as an argument of "%s", so a percent sign in a path or message is not taken for
// a format.
void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Setwright/QSystemBasicSettings", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

int CurrentData(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

}  // namespace

QSystemBasicSettings::QSystemBasicSettings(QWidget* parent)
    : QWidget(parent), ui(new Ui::QSystemBasicSettings) {
    ui->setupUi(this);
    KBGUI::HideForGood(this, {ui->comboLanguageImport});
    Init();
}

QSystemBasicSettings::~QSystemBasicSettings() { delete ui; }

// Fits the button to its translated caption. With a language combo of at most 120 pixels, a text
// 110 wide counts as 126 with the padding and is broken in two. One line keeps the button's
// height; two lines at a spacing of 15 give 2 * 15 + 16 = 46.
void QSystemBasicSettings::ShowImportCaption() {
    QPushButton* button = ui->btnImportPkg;
    button->ensurePolished();  // measured in the sheet's font
    const QFontMetrics metrics = button->fontMetrics();
    QString caption = button->text();
    const auto wide = [&metrics](const QString& text) {
        return QCommon::TextWidth(metrics, text) + kCaptionPadding;
    };
    if (wide(caption) > ui->comboLanguage->maximumWidth()) caption = QCommon::BreakInTwo(caption);
    // The lines are counted from the text, so a caption that comes back unbroken still gets the
    // height of a single line.
    const int lines = caption.count(QLatin1Char('\n')) + 1;
    button->setText(caption);
    button->setFixedSize(std::max(button->minimumWidth(), wide(caption)),
                         lines == 1 ? button->height() : lines * metrics.lineSpacing() + kCaptionPadding);
}

void QSystemBasicSettings::Init() {
    ShowImportCaption();
    ui->btnImportPkg->setToolTip(tr("Import Language Package"));
    QCommon::FixWndMinwidthByText(ui->btnTiming, ui->btnTiming->text());

    connect(ui->btnTiming, &QPushButton::clicked, this, &QSystemBasicSettings::OnCorrentingTime);
    connect(ui->btnImportPkg, &QPushButton::clicked, this, &QSystemBasicSettings::OnClickImportPkg);
    connect(ui->btnExperiencePlanExplain, &QPushButton::clicked, this,
            &QSystemBasicSettings::OnClickUserExperience);
    connect(ui->chkAutoCheckTime, &QCheckBox::stateChanged, this, &QSystemBasicSettings::OnChkStateChanged);
    // The filter sees a press before the box does, so the press can be held back; stateChanged
    // comes only after the tick has moved.
    ui->chkAutoCheckTime->installEventFilter(this);

    const QSystem* store = QSystem::GetInstance();
    FillLanguages(true);
    // Counts the known languages, installed or not, while FillLanguages lists just the installed
    // ones. The combos can therefore be enabled with a single entry in them.
    const bool several = store->m_vecLanguage.size() >= 2;
    ui->comboLanguage->setEnabled(several);
    ui->comboVoice->setEnabled(several);
    ui->lblTip->setVisible(several);
    ui->lblVoiceTip->setVisible(several);
    if (!several && store->m_nDefaultLanguageId == kChineseId)
        ui->comboLanguage->addItem(QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"));
    for (const tagLanguageInfo& lang : store->m_vecLanguage) ui->comboLanguageImport->addItem(lang.strName);

    KBGUI::HideForGood(this, {ui->lblVoice, ui->ctnVoice});
    // Admits 1 to 9999 without a leading zero. An empty field can still be left behind while
    // editing, which is why Save checks the number again.
    ui->lineEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[1-9][0-9]{0,3}$")), ui->lineEdit));
    ui->lineEdit->setToolTip(tr("1-9999 days"));

    ui->comboDateFormat->addItems({tr("yyyy/MM/dd"), tr("MM/dd/yyyy"), tr("dd/MM/yyyy")});
    ui->comboTimeFormat->addItems({tr("24 Hour Standard"), tr("12 Hour Standard")});
    // The item data, not the index, is what gets stored: 0, 4 or 5. Reset takes the last item as
    // the default, so "High" has to stay at the end.
    ui->comboNetAbility->addItem(tr("Low"), 0);
    ui->comboNetAbility->addItem(tr("Medium"), 4);
    ui->comboNetAbility->addItem(tr("High"), 5);
    ui->comboSkin->addItems({tr("Gray White"), tr("Dusty Blue")});
    ui->comboDefaultPage->addItem(tr("Home"), 0);
    ui->comboDefaultPage->addItem(tr("Resume Last Page"), 4);
    ui->m_cmbCloseRemind->addItem(tr("Minimize to the system tray area"), 0);
    ui->m_cmbCloseRemind->addItem(tr("Exit the program"), 1);
    ui->radioMaximumWindow->setChecked(true);
    ui->radioFullScreen->setChecked(false);

    // Rows this product does not offer.
    KBGUI::HideForGood(
        this, {ui->lblDateFormat, ui->comboDateFormat, ui->lblTimeFormat, ui->comboTimeFormat,
               ui->lblExperiencePlan, ui->lblVoiceTip_3, ui->chkAutoStart, ui->lblMaximum, ui->ctnMaximum});
    // The experience plan's box and button stay in their row's layout, out
    // of the grid.
    ui->chkExperiencePlan->hide();
    ui->btnExperiencePlanExplain->hide();
    // Out of the grid, the hidden experience-plan row leaves no gap.
    ui->gridLayout->removeItem(ui->horizontalLayout_12);
    // Taking it out unparents it; the grid still owns it.
    ui->horizontalLayout_12->setParent(ui->gridLayout);
    // Fixes the hidden close row: index 1 carries the data 1, so Save stores 1 as the close action
    // and 1 for not reminding.
    ui->m_cmbCloseRemind->setCurrentIndex(1);
    ui->m_ChkDontRemind->setChecked(true);
    KBGUI::HideForGood(this, {ui->lblCloseRemind, ui->m_cmbCloseRemind, ui->m_ChkDontRemind});

    // Comes after the combos are filled, because Reset looks the language up by its text and finds
    // the last network item by the count.
    Reset();
    ui->timeEdit->setDisplayFormat(QStringLiteral("hh:mm"));
    // Called directly because stateChanged is emitted only on a change: if the box was already
    // ticked, Reset caused no signal and the time edit would not have been matched to it.
    OnChkStateChanged();
}

QString QSystemBasicSettings::TransSkinIndexToStr(int index) {
    return index == 0 ? QStringLiteral("White") : QStringLiteral("DustyBlue");
}

// Any name but "DustyBlue" shows as index 0, so a stored name outside the pair becomes "White" at
// the next save.
int QSystemBasicSettings::TransSkinStrToIndex(const QString& name) {
    return name == QLatin1String("DustyBlue") ? 1 : 0;
}

QString QSystemBasicSettings::LanguageFileSource(int languageId) {
    return SettingsHelpers::LanguageFileSource(languageId);
}

QString QSystemBasicSettings::LanguageFileTarget() { return SettingsHelpers::LanguageFileTarget(); }

// Goes by the text shown, since the combo's order differs from the stored list: uninstalled
// languages are left out and English may be moved to the front.
int QSystemBasicSettings::getLanguageID() {
    return QSystem::GetInstance()->getLanguageIDByName(ui->comboLanguage->currentText());
}

std::string QSystemBasicSettings::getLanguageName(int id) {
    return QSystem::GetInstance()->getLanguageNameByID(id).toUtf8().toStdString();
}

// When the current language is not in the combo, findText gives -1 and the combo is left without a
// selection.
void QSystemBasicSettings::SelectCurrentLanguage() {
    const QSystem* store = QSystem::GetInstance();
    ui->comboLanguage->setCurrentIndex(
        ui->comboLanguage->findText(store->getLanguageNameByID(store->m_nLanguageId), Qt::MatchExactly));
}

void QSystemBasicSettings::Load() {
    const QSystem* store = QSystem::GetInstance();
    ui->chkAutoCheckTime->setChecked(store->m_bAutoCheckTime);
    const QTime time = QTime::fromString(store->m_strAutoCheckTime, QLatin1String(kTimeFormat));
    // A stored text that does not parse leaves the time edit at its present value.
    if (time.isValid()) ui->timeEdit->setTime(time);
    SelectCurrentLanguage();
    // The reference for CheckIfModified, which compares the language by position in the combo and
    // not by the stored id.
    m_nLanguageIndex = ui->comboLanguage->currentIndex();
    ui->lineEdit->setText(QString::number(store->m_nLogSaveDays));
    ui->comboDateFormat->setCurrentText(store->m_strDateFormat);
    ui->comboTimeFormat->setCurrentIndex(store->m_nTimeFormat);
    // A stored value without an item, such as 2, keeps the present selection; the start page below
    // is treated the same way.
    const int net = ui->comboNetAbility->findData(store->m_nNetAbility);
    if (net >= 0) ui->comboNetAbility->setCurrentIndex(net);
    ui->comboSkin->setCurrentIndex(TransSkinStrToIndex(store->m_strSkin));
    ui->chkExperiencePlan->setChecked(store->m_nExperiencePlan > 0);
    if (store->m_nMaximizeMode == 1) ui->radioMaximumWindow->setChecked(true);
    if (store->m_nMaximizeMode == 0) ui->radioFullScreen->setChecked(true);
    ui->chkFloatWindow->setChecked(store->m_bShowFloatWindow);
    const int page = ui->comboDefaultPage->findData(store->m_nInitialPage);
    if (page >= 0) ui->comboDefaultPage->setCurrentIndex(page);
}

// Changes widgets only; the store keeps its values until Save. The language goes back to the
// stored one, not to a fixed default, and the skin, the date and time formats and the experience
// plan are not touched.
void QSystemBasicSettings::Reset() {
    ui->chkAutoCheckTime->setChecked(true);
    ui->timeEdit->setTime(QTime(8, 0, 0));
    SelectCurrentLanguage();
    ui->lineEdit->setText(QStringLiteral("30"));
    ui->comboNetAbility->setCurrentIndex(ui->comboNetAbility->count() - 1);
    ui->chkFloatWindow->setChecked(false);
    ui->radioFullScreen->setChecked(false);
    ui->radioMaximumWindow->setChecked(true);
    ui->comboDefaultPage->setCurrentIndex(0);
    ui->m_cmbCloseRemind->setCurrentIndex(1);
}

bool QSystemBasicSettings::Save() {
    QSystem* store = QSystem::GetInstance();
    // Both flags describe this save alone, so they are cleared before anything is compared.
    store->m_bLanguageChanged = false;
    store->m_bSkinChanged = false;
    store->m_bAutoCheckTime = ui->chkAutoCheckTime->isChecked();
    store->m_strAutoCheckTime = ui->timeEdit->time().toString(QLatin1String(kTimeFormat));

    const int oldLanguage = store->m_nLanguageId;
    store->m_nLanguageId = getLanguageID();
    // The language file itself is switched only once every page has saved
    // (CommitSave), so a refused save leaves it alone.
    m_bLanguageSwitchPending = store->m_nLanguageId != oldLanguage || m_bImportLanguage;
    // Importing the language already in use leaves the id unchanged; m_bImportLanguage is what
    // still makes that count as a change.
    if (m_bLanguageSwitchPending) store->m_bLanguageChanged = true;

    const int days = ui->lineEdit->text().toInt();
    // An empty field converts to 0 and is refused here. The tooltip supplies the range named in
    // the message.
    if (days < 1) {
        KBGUI::KBMessageBox::ShowInformation(
            nullptr, tr("Prompt"), tr("Journal save time should be within %1.").arg(ui->lineEdit->toolTip()),
            kSingleButton);
        return false;
    }
    // Compared before the next line overwrites the old number; the other way round the flag could
    // never be set.
    store->m_bLogSaveDaysChanged = store->m_nLogSaveDays != days;
    store->m_nLogSaveDays = days;
    store->m_strDateFormat = ui->comboDateFormat->currentText();
    store->m_nTimeFormat = ui->comboTimeFormat->currentIndex();
    store->m_nNetAbility = CurrentData(ui->comboNetAbility);
    const QString skin = TransSkinIndexToStr(ui->comboSkin->currentIndex());
    if (skin != store->m_strSkin) {
        store->m_strSkin = skin;
        store->m_bSkinChanged = true;
    }
    store->m_nExperiencePlan = ui->chkExperiencePlan->isChecked() ? 1 : 0;
    // Always 1, whatever the two radio buttons hold, so a stored 0 lasts only until a save gets
    // this far.
    store->m_nMaximizeMode = 1;
    store->m_bShowFloatWindow = ui->chkFloatWindow->isChecked();
    store->m_nInitialPage = CurrentData(ui->comboDefaultPage);
    store->m_nCloseAction = CurrentData(ui->m_cmbCloseRemind);
    store->m_bCloseDontRemind = ui->m_ChkDontRemind->isChecked() ? 1 : 0;
    return true;
}

// Belongs after a successful Save, which has put the new language id into the store. The pending
// flag is cleared first, so a second call does nothing.
void QSystemBasicSettings::CommitSave() {
    if (!m_bLanguageSwitchPending) return;
    m_bLanguageSwitchPending = false;
    SettingsHelpers::SwitchLanguageFile(QSystem::GetInstance()->m_nLanguageId);
    // The import has been carried into the language file; later saves need
    // no restart for it.
    m_bImportLanguage = false;
}

// Leaves m_bImportLanguage set, so an import whose save was given up is still carried out by the
// next one.
void QSystemBasicSettings::AbandonSave() { m_bLanguageSwitchPending = false; }

bool QSystemBasicSettings::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    if (ui->chkAutoCheckTime->isChecked() != store->m_bAutoCheckTime) return true;
    // Compared as times, not as text. A stored text that does not parse gives an invalid time,
    // which equals no time in the edit and so counts as a change.
    if (ui->timeEdit->time() != QTime::fromString(store->m_strAutoCheckTime, QLatin1String(kTimeFormat)))
        return true;
    if (ui->comboLanguage->currentIndex() != m_nLanguageIndex) return true;
    if (ui->lineEdit->text().toInt() != store->m_nLogSaveDays) return true;
    if (ui->comboDateFormat->currentText() != store->m_strDateFormat) return true;
    if (ui->comboTimeFormat->currentIndex() != store->m_nTimeFormat) return true;
    // Without a selection there is nothing to compare, so the row counts as unchanged; the start
    // page below follows the same rule.
    if (ui->comboNetAbility->currentIndex() >= 0 &&
        ui->comboNetAbility->currentData().toInt() != store->m_nNetAbility)
        return true;
    if (TransSkinIndexToStr(ui->comboSkin->currentIndex()) != store->m_strSkin) return true;
    if (store->m_nMaximizeMode == 1 && !ui->radioMaximumWindow->isChecked()) return true;
    if (store->m_nMaximizeMode == 0 && !ui->radioFullScreen->isChecked()) return true;
    if (ui->chkFloatWindow->isChecked() != store->m_bShowFloatWindow) return true;
    if (ui->comboDefaultPage->currentIndex() >= 0 &&
        ui->comboDefaultPage->currentData().toInt() != store->m_nInitialPage)
        return true;
    // The close reminder is hidden and saved with fixed values; comparing it
    // would report a change nobody made.
    return false;
}

// Only an explicit yes counts; any other result of the box is a refusal.
bool QSystemBasicSettings::AskToChangeDeviceTime() {
    return KBGUI::KBMessageBox::ShowInformation(
               this, tr("Prompt"),
               tr("The operation will change the device time as the PC time. Are you sure to continue?"),
               KBGUI::KBMessageBox::kQuestionButtons,
               KBGUI::KBMessageBox::kNegative) == KBGUI::KBMessageBox::kYes;
}

// Returning true swallows the event, so the box never sees it and keeps its state. Events the
// helper does not claim, and those of other objects, go on to the base class.
bool QSystemBasicSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->chkAutoCheckTime &&
        SettingsHelpers::FilterAutoCheckPress(ui->chkAutoCheckTime, event,
                                              [this] { return AskToChangeDeviceTime(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void QSystemBasicSettings::OnCorrentingTime() {
    SettingsHelpers::CheckDeviceTimeNow([this] { return AskToChangeDeviceTime(); }, m_mutex);
}

void QSystemBasicSettings::OnClickUserExperience() {
    UserExperienceCtrl::GetInstance()->ShowExperiencePlan();
}

void QSystemBasicSettings::OnChkStateChanged() {
    ui->timeEdit->setEnabled(ui->chkAutoCheckTime->isChecked());
}

// Adds to both combos without clearing them, so a caller that refills must clear them first. With
// German, English and French installed, englishFirst gives English, German, French; without it the
// stored order stays.
void QSystemBasicSettings::FillLanguages(bool englishFirst) {
    for (const tagLanguageInfo& lang : QSystem::GetInstance()->m_vecLanguage) {
        if (!lang.bInstalled) continue;
        for (QComboBox* combo : {ui->comboLanguage, ui->comboVoice}) {
            if (englishFirst && lang.strName == QLatin1String("English"))
                combo->insertItem(0, lang.strName);
            else
                combo->addItem(lang.strName);
        }
    }
}

// ------------------------------------------------------ Language packages

QString QSystemBasicSettings::LanguagePackageKey(const QString& path) {
    // Takes what lies between the last underscore and the last dot: in "lang_de.zip" they are at 4
    // and 7, so 7 - 4 - 1 = 2 bytes give "de". If the last dot is missing or comes before the
    // underscore, the length is negative and everything after the underscore is taken. Without an
    // underscore the key starts at the beginning of the path. The UTF-8 bytes are read back as
    // Latin-1, so only ASCII keys come through unchanged.
    const QByteArray bytes = path.toUtf8();
    const int underscore = bytes.lastIndexOf('_');
    const int dot = bytes.lastIndexOf('.');
    const int length = dot - underscore - 1;
    return QString::fromLatin1(length < 0 ? bytes.mid(underscore + 1) : bytes.mid(underscore + 1, length));
}

QString QSystemBasicSettings::LanguagesFolder() { return Groundwork::LanguagesFolder() + QLatin1Char('/'); }

void QSystemBasicSettings::OnClickImportPkg() {
    // The file first, where the user keeps files (not among the program's):
    // the question is about that file's import.
    const QString path = QFileDialog::getOpenFileName(this, tr("Open File"), QUserFileFolder(), QString());
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    QRememberUserFile(path);
    if (KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"),
                                             tr("Import need to restart software. Are you sure to go on?"),
                                             KBGUI::KBMessageBox::kQuestionButtons,
                                             KBGUI::KBMessageBox::kNegative) != KBGUI::KBMessageBox::kYes)
        return;
    const QString key = LanguagePackageKey(path);
    const QVector<tagLanguageInfo>& languages = QSystem::GetInstance()->m_vecLanguage;
    // Counted from 1, with 0 for no match: a hit at index 2 gives 3, and the loop stops there. The
    // same number later serves as the language id when the imported name is looked up, so the
    // list's order has to agree with the ids.
    int position = 0;
    for (int i = 0; i < languages.size() && position == 0; ++i)
        if (languages[i].strPackageName == key) position = i + 1;
    if (position == 0) {
        KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"), tr("Language Mismatch!"),
                                             kCloseButton);
        return;
    }
    if (languages[position - 1].bInstalled &&
        KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"),
                                             tr("The language has existed. Are you sure to go on?"),
                                             KBGUI::KBMessageBox::kQuestionButtons,
                                             KBGUI::KBMessageBox::kNegative) != KBGUI::KBMessageBox::kYes)
        return;

    unZipFileStruct job;
    job.strPkgPath = path;
    job.nLanIndex = position;
    // Cleared before the wait, so a result left by an earlier import cannot pass for this one.
    m_bImportUnpacked = false;
    // The flag is read right after this call, so the call must not return before the worker has
    // set it.
    KBGUI::KBSingleton<KBGUI::KBWaitDialogWatcher>::Instance()->WaitFunction(
        this, &QSystemBasicSettings::ImportPkgAndChangeLan, job, nullptr, this);
    if (!m_bImportUnpacked) {
        // The package could not be unpacked (no unzip, a wrong password, a
        // damaged archive): nothing is registered.
        KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"), tr("Import Failed!"),
                                             KBGUI::KBMessageBox::kYes);
        return;
    }
    TakeImportedLanguage(position);
    KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"), tr("Import Success!"),
                                         KBGUI::KBMessageBox::kYes);
}

void QSystemBasicSettings::ImportPkgAndChangeLan(unZipFileStruct& job) {
    // Runs on a pool thread: only the unpacking and the registration; the
    // widgets follow on the GUI thread once the wait is over.
    m_bImportUnpacked = ImportPackage(job.strPkgPath, job.nLanIndex);
}

bool QSystemBasicSettings::ImportPackage(const QString& archive, int position) {
    bool unpacked = false;
    UnCompressLanguagePkgFile(archive, LanguagesFolder(), &unpacked);
    if (!unpacked) return false;
    QSystem* store = QSystem::GetInstance();
    // A language already installed has its files replaced but is not registered a second time. The
    // position counts from 1, hence the subtraction.
    if (!store->m_vecLanguage.value(position - 1).bInstalled) store->ImportLangChangeDB(position);
    return true;
}

void QSystemBasicSettings::TakeImportedLanguage(int position) {
    QSystem* store = QSystem::GetInstance();
    // Read before the combos are cleared, while the text still names the language selected so far;
    // the imported one is selected only further down.
    store->m_nLanguageId = getLanguageID();
    store->m_nDefaultLanguageId = store->m_nLanguageId;
    store->LoadConfing();
    ui->comboLanguage->clear();
    ui->comboVoice->clear();
    FillLanguages(false);
    // Selecting the imported language here lets the next Save pick up its id through
    // getLanguageID.
    ui->comboLanguage->setCurrentIndex(ui->comboLanguage->findText(
        store->getLanguageNameByID(position), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Save clears this flag when it starts. m_bImportLanguage outlasts that and makes Save set it
    // again, until CommitSave drops it.
    store->m_bLanguageChanged = true;
    m_bImportLanguage = true;
}

QStringList QSystemBasicSettings::UnCompressLanguagePkgFile(const QString& archive, const QString& folder,
                                                            bool* ok) {
    // The packages' folder is replaced whole: unzip unpacks into a copy of
    // it, which takes its place only once the archive is unpacked whole, so
    // that a package cut short (or a process stopped) leaves the languages as
    // they were.
    const auto unpack = [&archive](const QString& staging) {
        // The arguments go to unzip as they are: no shell splits a path with
        // blanks. The password is a setting and is never logged. Started
        // without a fork of the client, whose memory a fork would mark
        // copy-on-write.
        SpawnOptions options;
        options.program = "unzip";
        // The staging folder starts as a copy with files already in it, so -o lets unzip overwrite
        // them without asking; nobody could answer a prompt. Both paths are passed in the file
        // system's encoding.
        options.arguments = {"-o",
                             "-P",
                             QSystem::GetInstance()->m_strLanguagePackageKey.toLocal8Bit().toStdString(),
                             QFile::encodeName(archive).toStdString(),
                             "-d",
                             QFile::encodeName(staging).toStdString()};
        options.output = SpawnStream::Null;
        options.errors = SpawnStream::Null;
        SpawnProcess unzip;
        const bool started = unzip.Start(options);
        // If the start failed the wait is skipped, so ended also implies started.
        const bool ended = started && unzip.WaitForEnd(kUnzipMs);
        if (started && !ended) {
            // The second wait lets the killed process go before the lambda returns, so that it no
            // longer writes into the staging folder when ReplaceFolder carries on.
            unzip.Kill();
            unzip.WaitForEnd(-1);
        }
        if (ended && unzip.End().Success()) return true;
        // Picks the reason by how far unzip got: the start error, the time limit (300000 / 1000 =
        // 300 s) or the text of its end state.
        const QString why = !started ? QString::fromLocal8Bit(unzip.Error().c_str())
                            : !ended ? QStringLiteral("no end within %1 s").arg(kUnzipMs / 1000)
                                     : QString::fromStdString(unzip.End().Text());
        LogLine(5, "UnCompressLanguagePkgFile", QStringLiteral("unpacking %1 failed (%2)").arg(archive, why));
        return false;
    };
    QString why;
    // The path passed in ends with a slash; cleanPath removes it, so that ReplaceFolder gets the
    // folder's plain name.
    const bool done =
        Groundwork::ReplaceFolder(QDir::cleanPath(folder), tr("the language packages"), unpack, why);
    // A failure of unzip was logged inside the lambda; this line adds whatever reason
    // ReplaceFolder itself gives.
    if (!done && !why.isEmpty()) LogLine(5, "UnCompressLanguagePkgFile", why);
    if (ok) *ok = done;

    // Lists the folder as it stands now, whether or not the unpacking succeeded. After a failure
    // these are the files that were there before, so success has to be read from ok and not from
    // the list.
    QStringList files;
    const QDir unpacked(folder);
    // No type filter is set, so folders can turn up among the entries; isFile leaves them out.
    for (const QFileInfo& entry :
         unpacked.entryInfoList({QStringLiteral("*.*")}, QDir::NoFilter, QDir::NoSort))
        if (entry.isFile()) files << unpacked.absolutePath() + QLatin1Char('/') + entry.fileName();
    return files;
}
