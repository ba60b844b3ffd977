/*
 * Fills the controls of the page once, then copies each preference between a control and its
 * QSystem field. Init() fills the combo boxes before Reset() picks entries by index; Load()
 * replaces those defaults with stored values, and Save() writes the controls back. Stream and
 * decode type are stored as the combo index, while replay time and device tree are stored as the
 * data attached to the entry. The hidden TV wall controls still take part in Load(), Save() and
 * CheckIfModified().
 */
#include "SystemConfig/QSystemPreviewAndRecordCfg.h"

#include <QRegularExpressionValidator>

#include "Groundwork/QSystem.h"
#include "KBGui/KBWidgets.h"
#include "KBGui/KBReaderEvents.h"
#include "ui_QSystemPreviewAndRecordCfg.h"

namespace {

// Paired by position with kReplayMinutes: entry 1 shows "5" and stores 300. Init() reads six of
// each, so both lists and its loop change together.
const int kReplaySeconds[] = {60, 300, 600, 900, 1800, 3600};
const char* const kReplayMinutes[] = {"1", "5", "10", "15", "30", "60"};

}  // namespace

QSystemPreviewAndRecordCfg::QSystemPreviewAndRecordCfg(QWidget* parent)
    : QWidget(parent), ui(new Ui::QSystemPreviewAndRecordCfg) {
    ui->setupUi(this);
    Init();
}

QSystemPreviewAndRecordCfg::~QSystemPreviewAndRecordCfg() { delete ui; }

void QSystemPreviewAndRecordCfg::Init() {
    ui->comboReplayTime->clear();
    for (int i = 0; i < 6; ++i)
        ui->comboReplayTime->addItem(QLatin1String(kReplayMinutes[i]) + tr("Minutes"), kReplaySeconds[i]);
    ui->comboStreamType->clear();
    ui->comboStreamType->addItems(
        {tr("Auto Stream Type"), QObject::tr("Main Stream"), QObject::tr("Assist Stream")});
    ui->comboDecodeType->clear();
    ui->comboDecodeType->addItems({tr("Soft Decode"), tr("Hardware Decode")});
    ui->editLocalRecordTime->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[1-9][0-9]{1,3}$")), ui->editLocalRecordTime));
    ui->editLocalRecordTime->setToolTip(tr("1-9999 Minutes"));
    ui->comboDevTreeType->addItem(tr("Device Tree(By Device)"), 0);
    ui->comboDevTreeType->addItem(tr("Region Tree(By Channel)"), 1);
    KBGUI::HideForGood(this, {ui->comboBox});
    Reset();
    KBGUI::HideForGood(this, {ui->lblTVWallMode, ui->rdTiled, ui->rdTour, ui->chkDefaultMain});
}

void QSystemPreviewAndRecordCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    const int stream = store->m_nDefaultStreamType;
    // An unknown stream value falls back to entry 0, since an index outside the list would clear
    // the selection.
    ui->comboStreamType->setCurrentIndex(stream >= 0 && stream <= 2 ? stream : 0);
    const int decode = store->m_nDecodeType;
    ui->comboDecodeType->setCurrentIndex(decode == 0 || decode == 1 ? decode : 0);
    ui->chkShowIVSRule->setChecked(store->m_bShowIVSRule);
    const int items = ui->comboReplayTime->count();
    // Takes the first entry not below the stored time, and the last one when all are shorter: 400
    // seconds selects 600, 7200 selects 3600.
    int replay = items - 1;
    for (int i = 0; i + 1 < items; ++i) {
        if (ui->comboReplayTime->itemData(i).toInt() >= store->m_nInstantReplaySeconds) {
            replay = i;
            break;
        }
    }
    ui->comboReplayTime->setCurrentIndex(replay);
    ui->chkResumeLast->setChecked(store->m_bResumeLastPreview);
    ui->chkAutoSave->setChecked(store->m_bSaveDevTreeSelection);
    // The store counts seconds and the field whole minutes: 1800 shows as 30, and 90 shows as 1.
    ui->editLocalRecordTime->setText(QString::number(store->m_nLocalRecordSeconds / 60));
    // findData() gives -1 for an unknown type; the current selection then stays.
    const int tree = ui->comboDevTreeType->findData(store->m_nDevTreeType);
    if (tree >= 0) ui->comboDevTreeType->setCurrentIndex(tree);
    if (store->m_nTVWallMode == 1) ui->rdTour->setChecked(true);
    if (store->m_nTVWallMode == 0) ui->rdTiled->setChecked(true);
    ui->chkDefaultMain->setChecked(store->m_nTVWallStream == 0);
}

bool QSystemPreviewAndRecordCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    const int stream = ui->comboStreamType->currentIndex();
    // With nothing selected the index is -1 and the stored type is kept.
    if (stream >= 0 && stream <= 2) store->m_nDefaultStreamType = stream;
    const int decode = ui->comboDecodeType->currentIndex();
    if (decode == 0 || decode == 1) store->m_nDecodeType = decode;
    store->m_bShowIVSRule = ui->chkShowIVSRule->isChecked();
    if (ui->comboReplayTime->currentIndex() >= 0)
        store->m_nInstantReplaySeconds = ui->comboReplayTime->currentData().toInt();
    store->m_bResumeLastPreview = ui->chkResumeLast->isChecked();
    store->m_bSaveDevTreeSelection = ui->chkAutoSave->isChecked();
    store->m_nLocalRecordSeconds = ui->editLocalRecordTime->text().toInt() * 60;
    // Kept before the store is overwritten, to tell whether this save changed the tree. The flag
    // describes the latest save alone: a second save without a change turns it back to false.
    const int oldTree = store->m_nDevTreeType;
    store->m_nDevTreeType =
        ui->comboDevTreeType->currentIndex() >= 0 ? ui->comboDevTreeType->currentData().toInt() : 0;
    store->m_bDevTreeChanged = store->m_nDevTreeType != oldTree;
    if (ui->rdTiled->isChecked())
        store->m_nTVWallMode = 0;
    else if (ui->rdTour->isChecked())
        store->m_nTVWallMode = 1;
    store->m_nTVWallStream = ui->chkDefaultMain->isChecked() ? 0 : 1;
    return true;
}

void QSystemPreviewAndRecordCfg::Reset() {
    ui->comboStreamType->setCurrentIndex(0);
    ui->comboDevTreeType->setCurrentIndex(0);
    ui->chkShowIVSRule->setChecked(true);
    // Entry 1 is five minutes, 300 seconds.
    ui->comboReplayTime->setCurrentIndex(1);
    ui->chkResumeLast->setChecked(false);
    ui->chkAutoSave->setChecked(false);
    ui->editLocalRecordTime->setText(QStringLiteral("30"));
    ui->chkDefaultMain->setChecked(true);
    ui->rdTiled->setChecked(true);
}

bool QSystemPreviewAndRecordCfg::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    if (ui->comboStreamType->currentIndex() != store->m_nDefaultStreamType) return true;
    if (ui->comboDecodeType->currentIndex() != store->m_nDecodeType) return true;
    if (ui->chkShowIVSRule->isChecked() != store->m_bShowIVSRule) return true;
    if (ui->comboReplayTime->currentIndex() >= 0 &&
        ui->comboReplayTime->currentData().toInt() != store->m_nInstantReplaySeconds)
        return true;
    if (ui->chkResumeLast->isChecked() != store->m_bResumeLastPreview) return true;
    if (ui->chkAutoSave->isChecked() != store->m_bSaveDevTreeSelection) return true;
    // Compared in whole minutes, as shown: a stored 90 seconds appears as 1 and does not count as
    // a change.
    if (ui->editLocalRecordTime->text().toInt() != store->m_nLocalRecordSeconds / 60) return true;
    if (ui->comboDevTreeType->currentIndex() >= 0 &&
        ui->comboDevTreeType->currentData().toInt() != store->m_nDevTreeType)
        return true;
    if (ui->rdTiled->isChecked() && store->m_nTVWallMode != 0) return true;
    if (ui->rdTour->isChecked() && store->m_nTVWallMode != 1) return true;
    // The box is stored inverted: checked is 0, unchecked is 1.
    return (ui->chkDefaultMain->isChecked() ? 0 : 1) != store->m_nTVWallStream;
}
