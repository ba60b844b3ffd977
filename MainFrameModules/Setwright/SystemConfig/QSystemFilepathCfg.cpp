/*
 * Edits the folders the client stores its files in, one table row for each folder. Load, Reset,
 * Save and CheckIfModified loop over Rows, and the change slots each pass one row to CheckRow.
 * CheckRow decides whether a newly entered folder is taken or the last accepted one comes back.
 * Code that sets a field without wanting that check unlinks the row first and links it again
 * afterwards.
 */
#include "SystemConfig/QSystemFilepathCfg.h"

#include <QFile>
#include <QVector>

#include "Bellwork/KBLineEditEx.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBReaderEvents.h"
#include "SystemConfig/CompUI/QSystemFileEditor.h"
#include "SystemConfig/SettingsHelpers.h"
#include "ui_QSystemFilepathCfg.h"

namespace {

constexpr int kOkButton = 1024;
constexpr int kLowSpaceMB = 1024;

}  // namespace

QSystemFilepathCfg::QSystemFilepathCfg(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemFilepathCfg) {
    ui->setupUi(this);
    Init();
}

QSystemFilepathCfg::~QSystemFilepathCfg() { delete ui; }

// A row holds the editor, its index in m_strSetting, the default folder's name, the last accepted
// path, the change slot and whether low disk space is reported. The slots at the end pick rows by
// position, so a row added or moved here must be matched there.
QVector<QSystemFilepathCfg::Row> QSystemFilepathCfg::Rows() {
    return {
        {ui->filePic, 12, "Capture", &m_strPicPath, &QSystemFilepathCfg::OnPicPathChanged, false},
        {ui->fileRecord, 14, "Record", &m_strRecordPath, &QSystemFilepathCfg::OnRecPathtChanged, false},
        {ui->faceDetectPicPath, 15, "FacePictures", &m_strFacePath, &QSystemFilepathCfg::OnFacePathChanged,
         true},
        {ui->HumanTraitPicPath, 16, "HumanTraitPictures", &m_strHumanTraitPath,
         &QSystemFilepathCfg::OnHumanTraitPathChanged, true},
        {ui->FaceGatherPath, 17, "FaceGather", &m_strFaceGatherPath,
         &QSystemFilepathCfg::OnFaceGatherPathChanged, true},
    };
}

void QSystemFilepathCfg::Init() {
    for (QSystemFileEditor* editor :
         {ui->filePic, ui->fileRecord, ui->faceDetectPicPath, ui->HumanTraitPicPath})
        editor->SetDialogTitle(tr("Open Directory"));
    // The defaults are set before the rows are linked, so they do not go through CheckRow and
    // raise no message boxes while the page is built.
    Reset();
    KBGUI::HideForGood(this, {ui->ctnFaceDetectPic, ui->ctnHumanTraitPic, ui->ctnFaceGather});
    for (const Row& row : Rows()) Link(row, true);
}

// Calls must alternate between on and off: linking a row twice would run its slot twice for each
// change.
void QSystemFilepathCfg::Link(const Row& row, bool on) {
    if (on)
        connect(row.editor->GetLineEdit(), &QLineEdit::textChanged, this, row.slot);
    else
        disconnect(row.editor->GetLineEdit(), &QLineEdit::textChanged, this, row.slot);
}

void QSystemFilepathCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    const QVector<Row> rows = Rows();
    for (const Row& row : rows) {
        // Stored folders are shown as they are; a linked field would treat them as newly entered
        // and might question the user.
        Link(row, false);
        row.editor->SetData(store->m_strSetting[row.entry]);
        row.editor->UpdateParas();
        Link(row, true);
    }
    for (const Row& row : rows) *row.accepted = row.editor->GetFile();
}

void QSystemFilepathCfg::Reset() {
    const QVector<Row> rows = Rows();
    for (const Row& row : rows) row.editor->SetData(QGetAbsolutePath(QLatin1String(row.defaultName)));
    for (const Row& row : rows) row.editor->UpdateParas();
    for (const Row& row : rows) *row.accepted = row.editor->GetFile();
}

bool QSystemFilepathCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    for (const Row& row : Rows()) store->m_strSetting[row.entry] = row.editor->GetFile();
    return true;
}

bool QSystemFilepathCfg::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    for (const Row& row : Rows())
        if (row.editor->GetFile() != store->m_strSetting[row.entry]) return true;
    return false;
}

// Takes or rejects the folder just entered in a row. The row is unlinked meanwhile, since the
// SetData calls here would otherwise start the check again, and each way out must link it again.
void QSystemFilepathCfg::CheckRow(const Row& row) {
    Link(row, false);
    QString path = row.editor->GetFile();
    // Backslashes become slashes before the tests, so D:\Pics is accepted and kept as D:/Pics.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The previous folder shows while the new one is checked.
    row.editor->SetData(*row.accepted);
    // A path with an apostrophe is refused outright. The field already shows the previous folder,
    // so nothing has to be put back.
    if (path.contains(QLatin1Char('\''))) {
        KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"),
                                             tr("Path can't include ',please choice again!"), kOkButton);
        Link(row, true);
        return;
    }
    // Low space only warns and the path can still be accepted: 1023 MB free brings the message,
    // 1024 MB does not.
    if (row.warnSpace && QCommon::GetDiskFreeSpaceMB(QFile::encodeName(path).toStdString()) < kLowSpaceMB)
        KBGUI::KBMessageBox::ShowInformation(
            this, tr("Prompt"),
            tr("Path \"%1\" Not enough free storage space please change the path").arg(path), kOkButton);
    if (SettingsHelpers::AcceptFolder(
            this, path, tr("Prompt"),
            tr("Path \"%1\" may be not valid for non-admin windows users. Are you sure to accept it?")
                .arg(path)))
        *row.accepted = path;
    // Shows the new folder if it was accepted, otherwise the previous one again.
    row.editor->SetData(*row.accepted);
    row.editor->UpdateParas();
    Link(row, true);
}

// The vector returned by Rows is temporary but lives until the call ends, so the reference
// CheckRow receives stays valid throughout.
void QSystemFilepathCfg::OnPicPathChanged() { CheckRow(Rows()[0]); }
void QSystemFilepathCfg::OnRecPathtChanged() { CheckRow(Rows()[1]); }
void QSystemFilepathCfg::OnFacePathChanged() { CheckRow(Rows()[2]); }
void QSystemFilepathCfg::OnHumanTraitPathChanged() { CheckRow(Rows()[3]); }
void QSystemFilepathCfg::OnFaceGatherPathChanged() { CheckRow(Rows()[4]); }
