/*
 * Moves the main-window settings between a page's widgets and the members of the QSystem
 * singleton. Construction fills the combos and then runs Reset, so the page shows defaults until
 * Load copies the stored values in. Save writes the widgets back to the singleton, and
 * CheckIfModified compares the two sides without changing either. The page and tree combos go by
 * item data, whereas the audio level is worked out from the combo's index.
 */
#include "SystemConfig/QSystemBaseCfg.h"

#include <QCoreApplication>

#include "WDXMoudleManager.h"
#include "DCM/IRenderComponent.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBWidgets.h"
#include "ui_QSystemBaseCfg.h"

namespace {

// With nothing selected this gives 0, which is also the data of a real item, so a caller that must
// tell the two apart checks the index first.
int CurrentData(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

// A value without an item leaves the selection alone: a stored page of 2 matches none of 0, 1 and
// 4.
void SelectData(QComboBox* combo, int value) {
    const int index = combo->findData(value);
    if (index >= 0) combo->setCurrentIndex(index);
}

// A checked pair: 1 ticks the second button, 0 the first, others nothing.
void CheckPair(QAbstractButton* zero, QAbstractButton* one, int value) {
    if (value == 1) one->setChecked(true);
    if (value == 0) zero->setChecked(true);
}

// The counterpart of CheckPair: a value other than 0 or 1 ticks neither button on loading, so it
// never counts as a difference here.
bool PairDiffers(const QAbstractButton* zero, const QAbstractButton* one, int value) {
    return (value == 1 && !one->isChecked()) || (value == 0 && !zero->isChecked());
}

}  // namespace

QSystemBaseCfg::QSystemBaseCfg(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemBaseCfg) {
    ui->setupUi(this);
    Init();
}

QSystemBaseCfg::~QSystemBaseCfg() { delete ui; }

void QSystemBaseCfg::Init() {
    ui->comboDefaultPage->addItem(tr("New page"), 0);
    ui->comboDefaultPage->addItem(tr("Preview"), 1);
    ui->comboDefaultPage->addItem(tr("Resume Last Page"), 4);
    ui->comboDevTreeType->addItem(tr("Device Tree(By Device)"), 0);
    ui->comboDevTreeType->addItem(tr("Region Tree(By Channel)"), 1);
    ui->comboAudioEnhanceLevel->addItem(QCoreApplication::translate("QObject", "Close"));
    // The level is the index less one: "Close" at index 0 is stored as -1, "1" as 0 and "5" as 4.
    // Load, Save and CheckIfModified all rely on this order.
    for (int level = 1; level <= 5; ++level) ui->comboAudioEnhanceLevel->addItem(QString::number(level));
    Reset();
}

void QSystemBaseCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    SelectData(ui->comboDefaultPage, store->m_nInitialPage);
    CheckPair(ui->radioFullScreen, ui->radioMaximumWindow, store->m_nMaximizeMode);
    ui->chkFloatWindow->setChecked(store->m_bShowFloatWindow);
    SelectData(ui->comboDevTreeType, store->m_nDevTreeType);
    ui->comboAudioEnhanceLevel->setCurrentIndex(store->m_nAudioEnhanceLevel + 1);
    CheckPair(ui->radioOriginal, ui->radioExpanding, store->m_nVideoScale);
}

bool QSystemBaseCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    store->m_nInitialPage = CurrentData(ui->comboDefaultPage);
    // The button the user checked decides: full screen is 0.
    if (ui->radioFullScreen->isChecked()) store->m_nMaximizeMode = 0;
    if (ui->radioMaximumWindow->isChecked()) store->m_nMaximizeMode = 1;
    store->m_bShowFloatWindow = ui->chkFloatWindow->isChecked();
    store->m_nDevTreeType = CurrentData(ui->comboDevTreeType);
    // With neither button checked the stored scale stays as it is.
    if (ui->radioOriginal->isChecked())
        store->m_nVideoScale = 0;
    else if (ui->radioExpanding->isChecked())
        store->m_nVideoScale = 1;
    // Kept so that the renderer, which may be absent, is told only of a level that really changed.
    const int oldLevel = store->m_nAudioEnhanceLevel;
    store->m_nAudioEnhanceLevel = ui->comboAudioEnhanceLevel->currentIndex() - 1;
    if (store->m_nAudioEnhanceLevel != oldLevel && theApp.pRenderComponent)
        theApp.pRenderComponent->SetAudioEnhanceLevel(store->m_nAudioEnhanceLevel);
    return true;
}

void QSystemBaseCfg::Reset() {
    ui->comboDefaultPage->setCurrentIndex(0);
    ui->comboDevTreeType->setCurrentIndex(0);
    ui->radioFullScreen->setChecked(true);
    ui->radioOriginal->setChecked(true);
    ui->chkFloatWindow->setChecked(false);
    ui->comboAudioEnhanceLevel->setCurrentIndex(0);
}

bool QSystemBaseCfg::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    // An empty selection would read as 0 and look like a change, so it is left out of the
    // comparison.
    if (ui->comboDefaultPage->currentIndex() >= 0 &&
        CurrentData(ui->comboDefaultPage) != store->m_nInitialPage)
        return true;
    if (PairDiffers(ui->radioFullScreen, ui->radioMaximumWindow, store->m_nMaximizeMode)) return true;
    if (ui->chkFloatWindow->isChecked() != store->m_bShowFloatWindow) return true;
    if (ui->comboDevTreeType->currentIndex() >= 0 &&
        CurrentData(ui->comboDevTreeType) != store->m_nDevTreeType)
        return true;
    if (PairDiffers(ui->radioOriginal, ui->radioExpanding, store->m_nVideoScale)) return true;
    return ui->comboAudioEnhanceLevel->currentIndex() - 1 != store->m_nAudioEnhanceLevel;
}
