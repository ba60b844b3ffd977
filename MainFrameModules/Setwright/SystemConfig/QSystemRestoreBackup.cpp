/*
 * Runs backups and restores for two kinds of data, all data and platform configuration, with one
 * set of methods that take a Kind: the controls, page members and QSystem fields of one kind. A
 * manual backup goes from Export() to the device manager, comes back through ResponseEvent() and a
 * queued signal to Answer(), and ends in RunBackupJob(). Both kinds share one request id, guarded
 * by m_requestMutex, and one export count. A restore goes from Import() through the m_pCloseDEDAD
 * thread to OnDedadClosed(), which leads to the restart message.
 */
#include "SystemConfig/QSystemRestoreBackup.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QRegExpValidator>
#include <QTimer>

#include "Bellwork/KBLineEditEx.h"
#include "WDXMoudleManager.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWaitDialog.h"
#include "KBGui/KBWidgets.h"
#include "KBGui/WaitingWidget.h"
#include "KBGui/KBReaderEvents.h"
#include "SystemConfig/CompUI/QSystemFileEditor.h"
#include "SystemConfig/QCloseDEDAD.h"
#include "SystemConfig/SettingsHelpers.h"
#include "ui_QSystemRestoreBackup.h"

namespace {

constexpr qint64 kMsgRestart = 102;
// Format of the stored times, such as 08:00:00. SaveKind() writes with it and LoadKind() and
// CheckIfModified() parse with it, so a change could leave times already stored unreadable.
const char kTimeFormat[] = "hh:mm:ss";
const char kBackupSuffix[] = ".dedata";

// Client operation-log codes of restores (the backup job writes its own).
enum LogCode {
    kLogPlatRestoreStaged = 25,
    kLogPlatRestoreFailed = 26,
};

void WriteLog(int code) {
    ClientLogCtrl::GetInstance()->WriteClientOperateLog(static_cast<DCM::clientlog_decrinfo_e>(code), -1, -1,
                                                        std::string());
}

void Notify(const QString& title, const QString& text) { theApp.AddNotification(title, text, 1); }

}  // namespace

QDateTime QSystemRestoreBackup::FileCreationTime(const QFileInfo& file) {
    return Groundwork::BackupFileCreationTime(file);
}

void QSystemRestoreBackup::SetFileTimeReader(FileTimeReader reader) {
    Groundwork::SetBackupFileTimeReader(std::move(reader));
}

// The values are matched to the fields of Kind by position, so their order must follow its
// declaration. A Kind owns nothing: it points to controls and members of this page and names
// QSystem fields by member pointers, applied as store->*kind.path. It is cheap to build for each
// call, but must not outlive the page or ui.
QSystemRestoreBackup::Kind QSystemRestoreBackup::AllData() {
    return {ui->chkAutoBack,
            ui->fileBackup,
            ui->comboBackupPeriod,
            ui->comboWeek,
            ui->comboMonth,
            ui->timeEdit,
            ui->lineEdit,
            ui->autoBackupContainer,
            &m_strBackupDir,
            &m_strExportFile,
            &m_vecBackupFile,
            &QSystemRestoreBackup::OnBackupPathChanged,
            "Backup",
            &QSystemData::m_bAutoBackup,
            &QSystemData::m_strBackupPath,
            &QSystemData::m_nBackupPeriod,
            &QSystemData::m_nBackupWeekDay,
            &QSystemData::m_strBackupMonthDay,
            &QSystemData::m_strBackupTime,
            &QSystemData::m_nBackupFileNum,
            false};
}

// Differs from AllData() in each entry; one left equal would tie the two kinds together, for
// instance by sharing a folder. The closing true is the platform flag that selects the other
// device request, backup job and restore call.
QSystemRestoreBackup::Kind QSystemRestoreBackup::PlatConfig() {
    return {ui->chkAutoBack_2,
            ui->fileBackup_2,
            ui->comboBackupPeriod_2,
            ui->comboWeek_2,
            ui->comboMonth_2,
            ui->timeEdit_2,
            ui->lineEdit_2,
            ui->autoBackupContainer_2,
            &m_strPlatConfigBackupDir,
            &m_strExportPlatConfigFile,
            &m_vecPlatConfigBackupFile,
            &QSystemRestoreBackup::OnBackupPlatConfigPathChanged,
            "BackupPlatConfig",
            &QSystemData::m_bAutoBackupPlatConfig,
            &QSystemData::m_strPlatConfigBackupPath,
            &QSystemData::m_nPlatConfigBackupPeriod,
            &QSystemData::m_nPlatConfigBackupWeekDay,
            &QSystemData::m_strPlatConfigBackupMonthDay,
            &QSystemData::m_strPlatConfigBackupTime,
            &QSystemData::m_nPlatConfigBackupFileNum,
            true};
}

QSystemRestoreBackup::QSystemRestoreBackup(QWidget* parent)
    : QWidget(parent), ui(new Ui::QSystemRestoreBackup) {
    ui->setupUi(this);
    m_pCloseDEDAD = new QCloseDEDAD(this);
    // Queued, so the slots run later on the page's own thread even when the signal is emitted from
    // another one. Export() also relies on the delay: its answer cannot be handled before it has
    // raised the export count.
    connect(this, &QSystemRestoreBackup::SignalUpdateSaveStatus, this,
            &QSystemRestoreBackup::OnUpdateSaveStatus, Qt::QueuedConnection);
    connect(this, &QSystemRestoreBackup::SignalSendMessage, this, &QSystemRestoreBackup::OnSendMessage,
            Qt::QueuedConnection);
    connect(this, &QSystemRestoreBackup::SignalUpdatePlatformConfigSaveStatus, this,
            &QSystemRestoreBackup::OnUpdatePlatformConfigSaveStatus, Qt::QueuedConnection);
    // The manager is remembered so that the destructor unregisters from the same object, even if
    // theApp.pDeviceManager has changed by then.
    m_pObserved = theApp.pDeviceManager;
    if (m_pObserved) m_pObserved->AddObserver(this);
    const QPixmap tip(
        QStringLiteral("./Skin/%1/Setwright/TipIcon.png").arg(QSystem::GetInstance()->m_strSkinDir));
    ui->lblIcon1->setPixmap(tip);
    ui->lblIcon2->setPixmap(tip);
    m_pAnswerTimer = new QTimer(this);
    m_pAnswerTimer->setSingleShot(true);
    connect(m_pAnswerTimer, &QTimer::timeout, this, &QSystemRestoreBackup::OnAnswerTimeout);
    Init();
}

QSystemRestoreBackup::~QSystemRestoreBackup() {
    m_vecBackupFile.clear();
    m_vecPlatConfigBackupFile.clear();
    if (m_pObserved) m_pObserved->RemoveObserver(this);
    delete ui;
    // The waiting widget was created for the settings dialog, not for this page, so deleting the
    // page would not remove it.
    if (m_pWaitingWidget) {
        m_pWaitingWidget->StopWaiting(true);
        delete m_pWaitingWidget.data();
    }
}

void QSystemRestoreBackup::Init() {
    for (const Kind& kind : {AllData(), PlatConfig()}) {
        kind.period->addItems({tr("Every day"), tr("Every week"), tr("Every month")});
        // Entry order is the stored value: week day 0 is Sunday. The day of the month is stored as
        // its text instead.
        kind.week->addItems({tr("SUN"), tr("MON"), tr("TUE"), tr("WED"), tr("THU"), tr("FRI"), tr("SAT")});
        for (int day = 1; day <= 31; ++day) kind.month->addItem(QString::number(day));
        kind.editor->SetDialogTitle(tr("Open Directory"));
    }
    // Defaults go in before the check box and combo signals below are connected, so setting them
    // does not run the schedule slots; hence the two explicit ShowSchedule() calls.
    Reset();
    ShowSchedule(AllData());
    ShowSchedule(PlatConfig());

    connect(ui->btnManualBackup, &QPushButton::clicked, this, &QSystemRestoreBackup::OnExport);
    connect(ui->btnRestore, &QPushButton::clicked, this, &QSystemRestoreBackup::OnImport);
    connect(m_pCloseDEDAD, &QThread::finished, this, &QSystemRestoreBackup::OnDedadClosed);
    connect(ui->chkAutoBack, &QCheckBox::stateChanged, this, &QSystemRestoreBackup::OnShowPeriodSetFilter);
    for (QComboBox* combo : {ui->comboBackupPeriod, ui->comboWeek, ui->comboMonth})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &QSystemRestoreBackup::OnPeriodChanged);
    LinkPath(AllData(), true);
    connect(ui->btnManualBackup_2, &QPushButton::clicked, this, &QSystemRestoreBackup::OnExportPlatConfig);
    connect(ui->btnRestore_2, &QPushButton::clicked, this, &QSystemRestoreBackup::OnImportPlatConfig);
    connect(ui->chkAutoBack_2, &QCheckBox::stateChanged, this,
            &QSystemRestoreBackup::OnShowPeriodSetFilterPlatConfig);
    for (QComboBox* combo : {ui->comboBackupPeriod_2, ui->comboWeek_2, ui->comboMonth_2})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &QSystemRestoreBackup::OnPeriodChangedPlatConfig);
    LinkPath(PlatConfig(), true);

    // Accepts 1 to 50: one digit from 1, then 10 to 49, then 50; 0 and 51 are refused. The field
    // can still be left empty, which SaveKind() handles. Both fields share the validator, owned by
    // the page.
    auto* keep = new QRegExpValidator(QRegExp(QStringLiteral("^(([1-9])|([1-4]\\d)|(50))$")), this);
    ui->lineEdit->setValidator(keep);
    ui->lineEdit_2->setValidator(keep);
    ui->fileBackup->UpdateParas();
    ui->fileBackup_2->UpdateParas();
    m_vecBackupFile.clear();
    m_vecPlatConfigBackupFile.clear();

    // The all-data restore is not offered; its row takes no room.
    KBGUI::HideForGood(this, {ui->btnRestore, ui->label_5});
    ui->horizontalSpacer_5->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->horizontalSpacer_6->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A spacer resized after it was placed takes effect only once its layout is invalidated.
    ui->horizontalLayout_5->invalidate();
}

void QSystemRestoreBackup::timerEvent(QTimerEvent* /*event*/) {}

// ---------------------------------------------------------------- Contract

void QSystemRestoreBackup::LinkPath(const Kind& kind, bool on) {
    // Switched off around each write to the editor by the code itself. Otherwise textChanged would
    // run the path slot, and a mere Load() could raise the folder question meant for a user's
    // choice.
    if (on)
        connect(kind.editor->GetLineEdit(), &QLineEdit::textChanged, this, kind.pathSlot);
    else
        disconnect(kind.editor->GetLineEdit(), &QLineEdit::textChanged, this, kind.pathSlot);
}

void QSystemRestoreBackup::ShowPath(const Kind& kind, const QString& path) {
    kind.editor->SetData(path);
    kind.editor->UpdateParas();
}

void QSystemRestoreBackup::LoadKind(const Kind& kind) {
    const QSystem* store = QSystem::GetInstance();
    kind.chkAuto->setChecked(store->*kind.autoBackup);
    LinkPath(kind, false);
    ShowPath(kind, store->*kind.path);
    LinkPath(kind, true);
    kind.period->setCurrentIndex(store->*kind.periodIndex);
    kind.week->setCurrentIndex(store->*kind.weekDay);
    kind.month->setCurrentText(store->*kind.monthDay);
    kind.time->setTime(QTime::fromString(store->*kind.timeOfDay, QLatin1String(kTimeFormat)));
    kind.keep->setText(QString::number(store->*kind.fileNum));
    *kind.dir = kind.editor->GetFile();
}

void QSystemRestoreBackup::Load() {
    LoadKind(AllData());
    LoadKind(PlatConfig());
}

void QSystemRestoreBackup::SaveKind(const Kind& kind) {
    QSystem* store = QSystem::GetInstance();
    store->*kind.autoBackup = kind.chkAuto->isChecked();
    store->*kind.path = kind.editor->GetFile();
    store->*kind.periodIndex = kind.period->currentIndex();
    store->*kind.weekDay = kind.week->currentIndex();
    store->*kind.monthDay = kind.month->currentText();
    store->*kind.timeOfDay = kind.time->time().toString(QLatin1String(kTimeFormat));
    // An emptied field keeps the stored count: an empty count must never
    // make the rotation delete every backup.
    bool number = false;
    const int count = kind.keep->text().toInt(&number, 10);
    if (number) store->*kind.fileNum = count;
}

bool QSystemRestoreBackup::Save() {
    SaveKind(AllData());
    SaveKind(PlatConfig());
    // Comes after both SaveKind() calls, as the rotation reads folder and count from the store and
    // not from the controls. Running it now applies a changed count without waiting for the next
    // backup.
    const QSystem* store = QSystem::GetInstance();
    if (store->m_bAutoBackup) KeepBackUpFileNum();
    if (store->m_bAutoBackupPlatConfig) KeepBackUpFilePlatConfigNum();
    return true;
}

void QSystemRestoreBackup::ResetKind(const Kind& kind) {
    kind.chkAuto->setChecked(false);
    LinkPath(kind, false);
    ShowPath(kind, QGetUserDataDirPath() + QLatin1String(kind.folderName));
    LinkPath(kind, true);
    kind.period->setCurrentIndex(0);
    kind.week->setCurrentIndex(0);
    kind.month->setCurrentText(QStringLiteral("1"));
    kind.time->setTime(QTime(8, 0, 0));
    *kind.dir = kind.editor->GetFile();
    // Touches the disk: the default folder is made at once, and already when the page is
    // constructed, because Init() calls Reset().
    CreateBackupDir(*kind.dir);
}

void QSystemRestoreBackup::Reset() {
    ResetKind(AllData());
    ResetKind(PlatConfig());
}

bool QSystemRestoreBackup::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    const auto time = [](const QString& text) { return QTime::fromString(text, QLatin1String(kTimeFormat)); };
    // A manual backup leaves its folder in the field with a trailing "/":
    // still the stored folder.
    const auto otherFolder = [](const QString& shown, const QString& stored) {
        return QDir::cleanPath(shown) != QDir::cleanPath(stored);
    };
    // The keep counts are not compared.
    return ui->chkAutoBack->isChecked() != store->m_bAutoBackup ||
           ui->chkAutoBack_2->isChecked() != store->m_bAutoBackupPlatConfig ||
           otherFolder(ui->fileBackup->GetFile(), store->m_strBackupPath) ||
           otherFolder(ui->fileBackup_2->GetFile(), store->m_strPlatConfigBackupPath) ||
           ui->comboBackupPeriod->currentIndex() != store->m_nBackupPeriod ||
           ui->comboBackupPeriod_2->currentIndex() != store->m_nPlatConfigBackupPeriod ||
           ui->comboWeek->currentIndex() != store->m_nBackupWeekDay ||
           ui->comboMonth->currentText() != store->m_strBackupMonthDay ||
           ui->timeEdit->time() != time(store->m_strBackupTime) ||
           ui->comboWeek_2->currentIndex() != store->m_nPlatConfigBackupWeekDay ||
           ui->comboMonth_2->currentText() != store->m_strPlatConfigBackupMonthDay ||
           ui->timeEdit_2->time() != time(store->m_strPlatConfigBackupTime);
}

// ------------------------------------------------------- Schedule, folders

void QSystemRestoreBackup::ShowSchedule(const Kind& kind) {
    if (!kind.chkAuto->isChecked()) {
        kind.schedule->hide();
        return;
    }
    kind.schedule->show();
    AdjustCombo(kind);
}

void QSystemRestoreBackup::AdjustCombo(const Kind& kind) {
    // Entries are in the order given by Init(): 1 is every week, 2 is every month; daily (0) needs
    // neither box. Both are hidden first, so that the previous choice leaves nothing behind.
    kind.week->hide();
    kind.month->hide();
    if (kind.period->currentIndex() == 1) kind.week->show();
    if (kind.period->currentIndex() == 2) kind.month->show();
}

void QSystemRestoreBackup::PeriodChanged(const Kind& kind) {
    // The three combo boxes share this slot, and sender() tells which one changed. Only the period
    // goes further, as a new week day or month day does not alter what is shown. In a direct call
    // sender() is null and nothing happens.
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (!kind.chkAuto->isChecked() || !combo || combo->currentIndex() < 0 || combo->isHidden() ||
        combo != kind.period)
        return;
    AdjustCombo(kind);
}

void QSystemRestoreBackup::OnShowPeriodSetFilter() { ShowSchedule(AllData()); }
void QSystemRestoreBackup::OnShowPeriodSetFilterPlatConfig() { ShowSchedule(PlatConfig()); }
void QSystemRestoreBackup::OnPeriodChanged() { PeriodChanged(AllData()); }
void QSystemRestoreBackup::OnPeriodChangedPlatConfig() { PeriodChanged(PlatConfig()); }
void QSystemRestoreBackup::AdjustBackupCombo() { AdjustCombo(AllData()); }
void QSystemRestoreBackup::AdjustPlatConfigBackupCombo() { AdjustCombo(PlatConfig()); }

void QSystemRestoreBackup::PathChanged(const Kind& kind) {
    LinkPath(kind, false);
    QString path = kind.editor->GetFile();
    // FolderFollowsFile() and CreateBackupDir() split paths at "/" only, so D:\Backup becomes
    // D:/Backup here.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (SettingsHelpers::AcceptFolder(
            this, path, tr("Prompt"),
            tr("Path \"%1\" may be not valid for non-admin windows users. Are you sure to accept it?")
                .arg(path)))
        *kind.dir = path;
    // Shows the accepted folder whatever the answer was: a refused path is replaced by the last
    // accepted one. The store does not change until Save().
    ShowPath(kind, *kind.dir);
    LinkPath(kind, true);
}

void QSystemRestoreBackup::OnBackupPathChanged() { PathChanged(AllData()); }
void QSystemRestoreBackup::OnBackupPlatConfigPathChanged() { PathChanged(PlatConfig()); }

void QSystemRestoreBackup::FolderFollowsFile(const Kind& kind, const QString& file) {
    // Keeps the closing slash: D:/Backup/a.dedata gives D:/Backup/. An accepted folder without it,
    // D:/Backup, therefore counts as different and is rewritten, which CheckIfModified() allows
    // for by cleaning both paths. A name without a slash gives an empty folder.
    const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
    if (folder == *kind.dir) return;
    LinkPath(kind, false);
    *kind.dir = folder;
    ShowPath(kind, folder);
    LinkPath(kind, true);
}

void QSystemRestoreBackup::CheckBackpathChanged(QString file) { FolderFollowsFile(AllData(), file); }
void QSystemRestoreBackup::CheckPlatConfigBackpathChanged(QString file) {
    FolderFollowsFile(PlatConfig(), file);
}

// Works up the path until a part exists, then makes the missing levels on the way back. For
// D:/Data/Backup with only D:/Data present, the inner call returns D:/Data and Backup is made in
// it. The result is the existing or new folder, or an empty string when a level could not be made.
QString QSystemRestoreBackup::CreateBackupDir(QString path) {
    if (QFileInfo::exists(path)) return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // No part of the path exists: nothing is made.
    if (slash < 0) return QString();
    // A slash at position 0 means the parent is the root; passing left(0) would give an empty path
    // and fail.
    const QString parent = CreateBackupDir(slash == 0 ? QStringLiteral("/") : path.left(slash));
    const QString leaf = path.mid(slash + 1);
    if (parent.isEmpty() || leaf.isEmpty() || !QDir(parent).mkpath(leaf)) return QString();
    // The root already ends in a slash, so /Backup does not become //Backup.
    return parent.endsWith(QLatin1Char('/')) ? parent + leaf : parent + QLatin1Char('/') + leaf;
}

// ---------------------------------------------------------------- Rotation

void QSystemRestoreBackup::Rotate(const Kind& kind) {
    // Uses the saved folder and count, so edits not yet saved have no effect. The file list is the
    // one the backup job uses too.
    const QSystem* store = QSystem::GetInstance();
    Groundwork::KeepBackupFiles(store->*kind.path, store->*kind.fileNum, *kind.files);
}

void QSystemRestoreBackup::KeepBackUpFileNum() { Rotate(AllData()); }
void QSystemRestoreBackup::KeepBackUpFilePlatConfigNum() { Rotate(PlatConfig()); }
void QSystemRestoreBackup::DelOldFile() { Groundwork::RemoveOldestBackup(m_vecBackupFile); }
void QSystemRestoreBackup::DelOldFilePlatConfig() {
    Groundwork::RemoveOldestBackup(m_vecPlatConfigBackupFile);
}

// ------------------------------------------------------------ Manual backup

void QSystemRestoreBackup::Export(const Kind& kind) {
    // The count covers both kinds: there is one request id, and a second request would overwrite
    // it and lose the first answer.
    if (m_nExportCount > 0) {
        Notify(QString(), tr("Please wait for the last export."));
        return;
    }
    if (!QDir(*kind.dir).exists()) QDir().mkdir(*kind.dir);
    QString file =
        QFileDialog::getSaveFileName(this, tr("Save File"), *kind.dir + QStringLiteral("/WardexLite.dedata"));
    if (file.isEmpty()) return;
    if (!file.contains(QLatin1String(kBackupSuffix))) file += QLatin1String(kBackupSuffix);
    *kind.exportFile = file;
    m_bBackupPending = true;
    FolderFollowsFile(kind, file);

    KWDXLogic::IDeviceManager* manager = theApp.pDeviceManager;
    const QByteArray organization =
        QFile::encodeName(QGetUserConfDirPath() + QStringLiteral("/Organization/Organization.xml"));
    int request = -1;
    if (manager) {
        // The lock covers both the request and the storing of its id. An answer arriving on
        // another thread at once waits in ResponseEvent() and then meets the new id; without this
        // it could be compared with the old id and dropped. For the same reason the manager must
        // not deliver the answer on this thread from inside the call: std::mutex would be locked
        // twice.
        std::lock_guard<std::mutex> lock(m_requestMutex);
        request = kind.platform ? manager->SavePlatConfigDeviceInfo(organization.constData())
                                : manager->SaveDeviceInfo(organization.constData());
        m_nRequestId = request;
    }
    // Covers a missing manager and a refused request alike. The count has not been raised and no
    // timer runs, so the user can try again at once.
    if (request < 0) {
        m_bBackupPending = false;
        Notify(QString(), tr("Save device info failed."));
        return;
    }
    ++m_nExportCount;
    m_pAnswerTimer->start(m_nDeviceInfoWaitMs);
}

void QSystemRestoreBackup::OnExport() { Export(AllData()); }
void QSystemRestoreBackup::OnExportPlatConfig() { Export(PlatConfig()); }

int QSystemRestoreBackup::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (!event) return 0;
    if (event->eventId != KWDXLogic::EVENT_SAVE_DEVICE_INFO &&
        event->eventId != KWDXLogic::EVENT_SAVE_PLAT_CONFIG)
        return 0;
    {
        // Answers to other requests are dropped, and so is one given up on: the id is then -1.
        std::lock_guard<std::mutex> lock(m_requestMutex);
        if (event->requestId != m_nRequestId) return 0;
    }
    const bool ok = event->result == 0;
    const QString text = ok ? QString() : tr("Save device info failed.");
    // The observer method is const, the signals are not. It only emits, so no control is touched
    // on the thread of the caller.
    auto* self = const_cast<QSystemRestoreBackup*>(this);
    if (event->eventId == KWDXLogic::EVENT_SAVE_DEVICE_INFO)
        emit self->SignalUpdateSaveStatus(ok, text);
    else
        emit self->SignalUpdatePlatformConfigSaveStatus(ok, text);
    return 0;
}

int QSystemRestoreBackup::NotifyEvent(const KWDXLogic::KWDXLogicEvent* /*event*/) const { return 0; }

void QSystemRestoreBackup::OnUpdateSaveStatus(bool bStatus, QString str) { Answer(false, bStatus, str); }

void QSystemRestoreBackup::OnUpdatePlatformConfigSaveStatus(bool bStatus, QString str) {
    Answer(true, bStatus, str);
}

// Takes the same road as a manager answer but without the id check; Answer() still ignores it when
// no export is waiting.
void QSystemRestoreBackup::UpdateSaveStatus(bool bStatus, QString str) {
    emit SignalUpdateSaveStatus(bStatus, str);
}

void QSystemRestoreBackup::UpdatePlatformConfigSaveStatus(bool bStatus, QString str) {
    emit SignalUpdatePlatformConfigSaveStatus(bStatus, str);
}

void QSystemRestoreBackup::Answer(bool platform, bool ok, const QString& text) {
    // An answer already given up on.
    if (m_nExportCount <= 0) return;
    --m_nExportCount;
    m_pAnswerTimer->stop();
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_nRequestId = -1;
    }
    if (!ok) {
        // A failed save cancels the backup, and the user learns why.
        m_bBackupPending = false;
        Notify(QString(), text);
        return;
    }
    if (m_nExportCount != 0 || !m_bBackupPending) return;
    auto job = platform ? &QSystemRestoreBackup::BackupPlatformConfigSystemData
                        : &QSystemRestoreBackup::BackupSystemData;
    KBGUI::KBSingleton<KBGUI::KBWaitDialogWatcher>::Instance()->WaitFunction(this, job, nullptr, this);
}

void QSystemRestoreBackup::OnAnswerTimeout() {
    if (m_nExportCount <= 0) return;
    {
        // Late answers are stopped twice: one still to come fails the id test in ResponseEvent(),
        // and one already queued finds the count at 0 in Answer().
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_nRequestId = -1;
    }
    m_nExportCount = 0;
    m_bBackupPending = false;
    Notify(QString(), tr("Save device info failed."));
}

// Touches no control and reports through a queued signal, so its message appears on the page's
// thread whichever thread runs it. The file name and file list belong to the page, which must live
// until the job is done.
void QSystemRestoreBackup::RunBackupJob(const Kind& kind) {
    if (Groundwork::BackupAndRotate(kind.platform, *kind.exportFile, *kind.files) != 0) {
        emit SignalSendMessage(kind.platform ? tr("Failed to back up the platform configuration data.")
                                             : tr("Data backup failed."));
        return;
    }
    emit SignalSendMessage(kind.platform ? tr("Successfully backed up the platform configuration data.")
                                         : tr("Data backup succeeded."));
}

void QSystemRestoreBackup::BackupSystemData() { RunBackupJob(AllData()); }
void QSystemRestoreBackup::BackupPlatformConfigSystemData() { RunBackupJob(PlatConfig()); }

void QSystemRestoreBackup::OnSendMessage(QString str) { Notify(QStringLiteral("Tip"), str); }

// ------------------------------------------------------------------ Restore

QWidget* QSystemRestoreBackup::SettingsDialog() {
    // Found by class name, so no header of the dialog is needed. The comparison is exact: after a
    // rename of the class no parent would match, and the page itself would be disabled and covered
    // in place of the dialog.
    for (QObject* up = parent(); up; up = up->parent())
        if (QLatin1String(up->metaObject()->className()) == QLatin1String("QSystemConfigDlg") &&
            up->isWidgetType())
            return static_cast<QWidget*>(up);
    return this;
}

void QSystemRestoreBackup::Import(const Kind& kind) {
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Open File"), *kind.dir,
        tr("Backup file (*.dedata)") + QStringLiteral(";;") + tr("Setting file (*.sde)"));
    if (file.isEmpty() || !QFile::exists(file)) return;
    if (QFileInfo(file).size() == 0) {
        KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(
            tr("Import failed. The file is 0kb."));
        return;
    }
    if (KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"),
                                             tr("Import need to restart software. Are you sure to go on?"),
                                             KBGUI::KBMessageBox::kQuestionButtons,
                                             KBGUI::KBMessageBox::kNegative) != KBGUI::KBMessageBox::kYes)
        return;
    Groundwork::QRestoreAndBackup* engine = Groundwork::QRestoreAndBackup::GetInstance();
    const bool staged =
        kind.platform ? engine->CopyImportPlatConfigWaitDir(file) : engine->CopyImportWaitDir(file);
    if (!staged) {
        if (kind.platform) WriteLog(kLogPlatRestoreFailed);
        // The user is told: nothing was staged and no restart follows.
        KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(tr("Import failed."));
        return;
    }
    if (kind.platform) WriteLog(kLogPlatRestoreStaged);
    // start() does nothing on a thread that is still running, so a run left from an earlier import
    // is stopped first.
    if (m_pCloseDEDAD->isRunning()) m_pCloseDEDAD->Stop();
    m_pCloseDEDAD->start(QThread::InheritPriority);
    QWidget* dialog = SettingsDialog();
    // Blocks further input while the thread works; OnDedadClosed() enables the dialog again.
    dialog->setEnabled(false);
    if (!m_pWaitingWidget) m_pWaitingWidget = new WaitingWidget(dialog);
    m_pWaitingWidget->StartWaiting();
}

void QSystemRestoreBackup::OnImport() { Import(AllData()); }
void QSystemRestoreBackup::OnImportPlatConfig() { Import(PlatConfig()); }

void QSystemRestoreBackup::OnDedadClosed() {
    if (m_pWaitingWidget) m_pWaitingWidget->StopWaiting(true);
    SettingsDialog()->setEnabled(true);
    CloseMainWgt();
}

void QSystemRestoreBackup::CloseMainWgt() {
    if (!parent()) {
        KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(
            tr("Get main widget failed!"));
        return;
    }
    // Climbs to the topmost object: for a page in a dialog in a main window that is the main
    // window, where window() would stop at the dialog.
    QObject* top = parent();
    while (top->parent()) top = top->parent();
    QCommon::QtSendMessage(top, kMsgRestart, 0, 0, 0);
}
