#include "SystemConfig/QSystemBasicSettings.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QTextCodec>
#include <QTime>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBWidgets.h"
#include "kbl/DPrintLog.h"
#include "ui_QSystemBasicSettings.h"

namespace {

constexpr int kQuestionButtons = 9216;
constexpr int kYes = 1024;
constexpr int kSingleButton = 16384;
constexpr int kChineseId = 2;
const char kTimeFormat[] = "hh:mm:ss";

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Setwright/QSystemBasicSettings", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

int CurrentData(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

}  // namespace

QSystemBasicSettings::QSystemBasicSettings(QWidget* parent)
    : QWidget(parent), ui(new Ui_QSystemBasicSettings) {
    ui->setupUi(this);
    ui->comboLanguageImport->hide();
    Init();
}

QSystemBasicSettings::~QSystemBasicSettings() { delete ui; }

void QSystemBasicSettings::Init() {
    ui->btnImportPkg->setToolTip(tr("Import Language Package"));
    // Importing language packages is not part of this build: its row stays hidden.
    ui->btnImportPkg->hide();
    ui->lblLanguagePackage->hide();
    QCommon::FixWndMinwidthByText(ui->btnTiming, ui->btnTiming->text());

    connect(ui->btnTiming, &QPushButton::clicked, this, &QSystemBasicSettings::OnCorrentingTime);
    connect(ui->chkAutoCheckTime, &QCheckBox::stateChanged, this, &QSystemBasicSettings::OnChkStateChanged);
    ui->chkAutoCheckTime->installEventFilter(this);

    const QSystem* store = QSystem::GetInstance();
    for (const tagLanguageInfo& lang : store->m_vecLanguage) {
        if (!lang.bInstalled) continue;
        for (QComboBox* combo : {ui->comboLanguage, ui->comboVoice}) {
            if (lang.strName == QLatin1String("English"))
                combo->insertItem(0, lang.strName);
            else
                combo->addItem(lang.strName);
        }
    }
    const bool several = store->m_vecLanguage.size() >= 2;
    ui->comboLanguage->setEnabled(several);
    ui->comboVoice->setEnabled(several);
    ui->lblTip->setVisible(several);
    ui->lblVoiceTip->setVisible(several);
    if (!several && store->m_nDefaultLanguageId == kChineseId)
        ui->comboLanguage->addItem(QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"));
    for (const tagLanguageInfo& lang : store->m_vecLanguage) ui->comboLanguageImport->addItem(lang.strName);

    ui->lblVoice->hide();
    ui->ctnVoice->hide();
    ui->lineEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[1-9][0-9]{0,3}$")), ui->lineEdit));
    ui->lineEdit->setToolTip(tr("1-9999 days"));

    ui->comboDateFormat->addItems({tr("yyyy/MM/dd"), tr("MM/dd/yyyy"), tr("dd/MM/yyyy")});
    ui->comboTimeFormat->addItems({tr("24 Hour Standard"), tr("12 Hour Standard")});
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
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->lblDateFormat, ui->comboDateFormat, ui->lblTimeFormat, ui->comboTimeFormat,
             ui->lblExperiencePlan, ui->chkExperiencePlan, ui->chkAutoStart, ui->lblMaximum, ui->ctnMaximum})
        w->hide();
    ui->m_cmbCloseRemind->setCurrentIndex(1);
    ui->m_ChkDontRemind->setChecked(true);
    ui->lblCloseRemind->hide();
    ui->m_cmbCloseRemind->hide();
    ui->m_ChkDontRemind->hide();

    Reset();
    ui->timeEdit->setDisplayFormat(QStringLiteral("hh:mm"));
    OnChkStateChanged();
}

QString QSystemBasicSettings::TransSkinIndexToStr(int index) {
    return index == 0 ? QStringLiteral("White") : QStringLiteral("DustyBlue");
}

int QSystemBasicSettings::TransSkinStrToIndex(const QString& name) {
    return name == QLatin1String("DustyBlue") ? 1 : 0;
}

QString QSystemBasicSettings::LanguageFileSource(int languageId) {
    return QDir::cleanPath(QgetConfBasePath() + QStringLiteral("/") +
                           QStringLiteral("../DE-DAD/Config/%1/Lang.ini")
                               .arg(languageId == kChineseId ? QStringLiteral("Cn") : QStringLiteral("En")));
}

QString QSystemBasicSettings::LanguageFileTarget() {
    return QDir::cleanPath(QgetConfBasePath() + QStringLiteral("/") +
                           QStringLiteral("../DE-DAD/Config/Lang.ini"));
}

int QSystemBasicSettings::getLanguageID() {
    return QSystem::GetInstance()->getLanguageIDByName(ui->comboLanguage->currentText());
}

std::string QSystemBasicSettings::getLanguageName(int id) {
    return QSystem::GetInstance()->getLanguageNameByID(id).toUtf8().toStdString();
}

void QSystemBasicSettings::SelectCurrentLanguage() {
    const QSystem* store = QSystem::GetInstance();
    ui->comboLanguage->setCurrentIndex(
        ui->comboLanguage->findText(store->getLanguageNameByID(store->m_nLanguageId), Qt::MatchExactly));
}

void QSystemBasicSettings::Load() {
    const QSystem* store = QSystem::GetInstance();
    ui->chkAutoCheckTime->setChecked(store->m_bAutoCheckTime);
    const QTime time = QTime::fromString(store->m_strAutoCheckTime, QLatin1String(kTimeFormat));
    if (time.isValid()) ui->timeEdit->setTime(time);
    SelectCurrentLanguage();
    m_nLanguageIndex = ui->comboLanguage->currentIndex();
    ui->lineEdit->setText(QString::number(store->m_nLogSaveDays));
    ui->comboDateFormat->setCurrentText(store->m_strDateFormat);
    ui->comboTimeFormat->setCurrentIndex(store->m_nTimeFormat);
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
    store->m_bLanguageChanged = false;
    store->m_bSkinChanged = false;
    store->m_bAutoCheckTime = ui->chkAutoCheckTime->isChecked();
    store->m_strAutoCheckTime = ui->timeEdit->time().toString(QLatin1String(kTimeFormat));

    const int oldLanguage = store->m_nLanguageId;
    store->m_nLanguageId = getLanguageID();
    // The language file itself is switched only once every page has saved
    // (CommitSave), so a refused save leaves it alone.
    m_bLanguageSwitchPending = store->m_nLanguageId != oldLanguage || m_bImportLanguage;
    if (m_bLanguageSwitchPending) store->m_bLanguageChanged = true;

    const int days = ui->lineEdit->text().toInt();
    if (days < 1) {
        KBGUI::KBMessageBox::ShowInformation(
            nullptr, tr("Prompt"), tr("Journal save time should be within %1.").arg(ui->lineEdit->toolTip()),
            kSingleButton);
        return false;
    }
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
    store->m_nMaximizeMode = 1;
    store->m_bShowFloatWindow = ui->chkFloatWindow->isChecked();
    store->m_nInitialPage = CurrentData(ui->comboDefaultPage);
    store->m_nCloseAction = CurrentData(ui->m_cmbCloseRemind);
    store->m_bCloseDontRemind = ui->m_ChkDontRemind->isChecked() ? 1 : 0;
    return true;
}

void QSystemBasicSettings::CommitSave() {
    if (!m_bLanguageSwitchPending) return;
    m_bLanguageSwitchPending = false;
    SwitchLanguageFile();
    // The import has been carried into the language file; later saves need
    // no restart for it.
    m_bImportLanguage = false;
}

void QSystemBasicSettings::AbandonSave() { m_bLanguageSwitchPending = false; }

void QSystemBasicSettings::SwitchLanguageFile() {
    const QString source = LanguageFileSource(QSystem::GetInstance()->m_nLanguageId);
    QFile in(source);
    if (!in.exists()) return;
    if (!in.open(QIODevice::ReadOnly)) {
        LogLine(6, "SwitchLanguageFile", QStringLiteral("cannot read %1").arg(source));
        return;
    }
    // Written beside the target and renamed over it, so a failed copy
    // leaves the previous language file in place.
    QSaveFile out(LanguageFileTarget());
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 ||
        in.error() != QFileDevice::NoError || !out.commit())
        LogLine(6, "SwitchLanguageFile", QStringLiteral("cannot write %1").arg(LanguageFileTarget()));
}

bool QSystemBasicSettings::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    if (ui->chkAutoCheckTime->isChecked() != store->m_bAutoCheckTime) return true;
    if (ui->timeEdit->time() != QTime::fromString(store->m_strAutoCheckTime, QLatin1String(kTimeFormat)))
        return true;
    if (ui->comboLanguage->currentIndex() != m_nLanguageIndex) return true;
    if (ui->lineEdit->text().toInt() != store->m_nLogSaveDays) return true;
    if (ui->comboDateFormat->currentText() != store->m_strDateFormat) return true;
    if (ui->comboTimeFormat->currentIndex() != store->m_nTimeFormat) return true;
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

bool QSystemBasicSettings::AskToChangeDeviceTime() {
    return KBGUI::KBMessageBox::ShowInformation(
               this, tr("Prompt"),
               tr("The operation will change the device time as the PC time. Are you sure to continue?"),
               kQuestionButtons) == kYes;
}

bool QSystemBasicSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->chkAutoCheckTime && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (ui->chkAutoCheckTime->isChecked() || AskToChangeDeviceTime())
            ui->chkAutoCheckTime->setChecked(!ui->chkAutoCheckTime->isChecked());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QSystemBasicSettings::OnCorrentingTime() {
    if (!AskToChangeDeviceTime()) return;
    QMutexLocker lock(&m_mutex);
    QSystem::GetInstance()->SetDeviceTimeAsLocalPCTime();
}

void QSystemBasicSettings::OnChkStateChanged() {
    ui->timeEdit->setEnabled(ui->chkAutoCheckTime->isChecked());
}
