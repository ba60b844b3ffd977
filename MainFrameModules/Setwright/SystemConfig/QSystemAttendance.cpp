/*
 * Moves the extraction and clearing settings between the widgets and the QSystem singleton. Init()
 * fills and wires the widgets once, Load() copies the store into them, Save() checks them and
 * copies them back, and CheckIfModified() compares the two sides. Which rows are shown is itself
 * state: a daily time counts only while its combo is not hidden, so the slots that add, delete and
 * lay out rows decide what gets stored. These tests use isHidden(), which tells whether the widget
 * itself was hidden, so they also work while the page is not on screen.
 */
#include "SystemConfig/QSystemAttendance.h"

#include <QRegExpValidator>

#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWidgets.h"
#include "ui_QSystemAttendance.h"

namespace {

constexpr int kHours = 24;
constexpr int kMaxDays = 365;
// Used when the percent combo has no selection.
constexpr int kDefaultPercent = 5;
// Characters in a combo text such as "08:00"; Load() cuts longer stored times to this length so
// that they match an item.
constexpr int kTimeLength = 5;

void Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

}  // namespace

QSystemAttendance::QSystemAttendance(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemAttendance) {
    ui->setupUi(this);
    Init();
}

QSystemAttendance::~QSystemAttendance() { delete ui; }

void QSystemAttendance::Init() {
    // The pattern lets 1 to 999 through and bars a leading zero; OnEditChanged() handles 366 to
    // 999.
    auto* days = new QRegExpValidator(QRegExp(QStringLiteral("^[1-9][0-9]{0,2}$")), this);
    for (QLineEdit* edit : {ui->lineDataEdit, ui->linePicEdit}) {
        edit->setValidator(days);
        edit->setToolTip(tr("1-365 days"));
        connect(edit, &QLineEdit::textChanged, this, &QSystemAttendance::OnEditChanged);
    }
    // The two lists are paired with an offset: delete button k belongs to time combo k + 1. The
    // first time has no button, so one daily row always remains.
    m_lstDayTimeCombo = {ui->dayTime1, ui->dayTime2, ui->dayTime3, ui->dayTime4, ui->dayTime5};
    m_lstDelButton = {ui->btnDel1, ui->btnDel2, ui->btnDel3, ui->btnDel4};
    connect(ui->btnAdd, &QPushButton::clicked, this, &QSystemAttendance::OnAddExtractTime);
    for (QAbstractButton* button : m_lstDelButton)
        connect(button, &QAbstractButton::clicked, this, &QSystemAttendance::OnDelExtractTime);

    // A copy, so that the weekly combo gets the same items without joining the daily rows or their
    // repeat check.
    QList<QComboBox*> times = m_lstDayTimeCombo;
    times.append(ui->weekTime);
    for (QComboBox* combo : times) {
        combo->addItem(tr("Please select"), 0);
        // Index and item data agree: 0 is the placeholder and hour h sits at h + 1, so "08:00" has
        // index 9. The page reads the text, not the data.
        for (int hour = 0; hour < kHours; ++hour)
            combo->addItem(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')), hour + 1);
    }
    for (QComboBox* combo : m_lstDayTimeCombo) {
        combo->setCurrentIndex(0);
        // Connected after the items are added, so filling the combos does not run the repeat
        // check.
        connect(combo, &QComboBox::currentTextChanged, this, &QSystemAttendance::OnCheckExtractTime);
    }
    ui->cbTimeExtractPeriod->addItems({tr("Every day"), tr("Every week")});
    ui->cbTimeExtractWeek->addItems(
        {tr("SUN"), tr("MON"), tr("TUE"), tr("WED"), tr("THU"), tr("FRI"), tr("SAT")});
    ui->labClearExplain->hide();
    ui->labCirculateClearExplain->hide();
    ui->labAutoExPlain->hide();

    connect(ui->cbTimeExtractPeriod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSystemAttendance::OnPeriodChanged);
    connect(ui->chkTimeExtract, &QCheckBox::clicked, this, &QSystemAttendance::OnTimeExtractClicked);
    connect(ui->chkTimeExtractACS, &QCheckBox::clicked, this, &QSystemAttendance::OnTimeExtractClicked);
    connect(ui->chkTimingClear, &QCheckBox::clicked, this, &QSystemAttendance::OnTimeClearClicked);
    connect(ui->btnClearExplain, &QPushButton::clicked, this, &QSystemAttendance::OnClearExpainClicked);
    connect(ui->btnCirculateClearExplain, &QPushButton::clicked, this,
            &QSystemAttendance::OnCirculateClearExplainClicked);
    connect(ui->btnAutoExPlain, &QPushButton::clicked, this, &QSystemAttendance::OnAutoExpainClicked);
    AdjustTimeExtractCombo();

    ui->comboReportMode->addItems(
        {tr("Over Temper Record"), tr("Over Temper Record No Mask Record"), tr("All Temper Records")});
    // Load() and Reset() address these entries by index (0 is 1%, 1 is 5%, 2 is 10%), so a change
    // here must be made there too.
    for (int percent : {1, 5, 10})
        ui->comCirculateClearPercent->addItem(QStringLiteral("%1%").arg(percent), percent);
    // The temperature rows are not offered.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->label, ui->chkResetTemperCount, ui->label_3,
                                                      ui->label_2, ui->comboReportMode, ui->label_7}) {
        // Taken out of the grid as well as hidden, but not deleted: Load(), Save() and Reset()
        // still use the check box and the mode combo, so their stored values survive a round trip.
        w->hide();
        ui->gridLayout->removeWidget(w);
    }
    // Must follow the filling of the percent and mode combos, since it selects entries by index.
    Reset();
    AdjustTimeClearWgt();
}

// False for the placeholder and also for index -1, where the text is empty; OnCheckExtractTime()
// leaves a combo in that second state after a repeat.
bool QSystemAttendance::HoldsTime(const QComboBox* combo) const {
    const QString text = combo->currentText();
    return !text.isEmpty() && text != tr("Please select");
}

bool QSystemAttendance::ExtractionOn() const {
    return ui->chkTimeExtract->isChecked() || ui->chkTimeExtractACS->isChecked();
}

// Hides both layouts, then shows the one of the chosen period. Daily starts with the first row
// alone; further rows come from OnAddExtractTime() or from the end of Load(), which therefore has
// to set them after calling this.
void QSystemAttendance::AdjustTimeExtractCombo() {
    ui->cbTimeExtractWeek->hide();
    ui->weekTime->hide();
    ui->btnAdd->hide();
    for (QAbstractButton* button : m_lstDelButton) button->hide();
    for (QComboBox* combo : m_lstDayTimeCombo) combo->hide();
    switch (ui->cbTimeExtractPeriod->currentIndex()) {
        case 0:
            ui->btnAdd->show();
            ui->dayTime1->show();
            break;
        case 1:
            ui->cbTimeExtractWeek->show();
            ui->weekTime->show();
            break;
        default:
            break;
    }
}

void QSystemAttendance::AdjustTimeClearWgt() {
    ui->wgtTimingClear->setVisible(ui->chkTimingClear->isChecked());
}

void QSystemAttendance::OnFormatCfgChanged() {}

void QSystemAttendance::OnTimeExtractClicked(bool /*bCheck*/) {
    if (!ExtractionOn()) {
        ui->timeExtractContainer->hide();
        return;
    }
    ui->timeExtractContainer->show();
    AdjustTimeExtractCombo();
}

// Also runs when Load() sets the period, because a program change emits currentIndexChanged too.
// sender() is null on a direct call, which then does nothing.
void QSystemAttendance::OnPeriodChanged() {
    if (!ExtractionOn()) return;
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (!combo || combo->isHidden() || combo->currentIndex() < 0) return;
    if (combo == ui->cbTimeExtractPeriod) AdjustTimeExtractCombo();
}

void QSystemAttendance::OnTimeClearClicked(bool bCheck) { ui->wgtTimingClear->setVisible(bCheck); }

// Toggles the explanation. The three explanation slots work alike.
void QSystemAttendance::OnClearExpainClicked() {
    ui->labClearExplain->setVisible(ui->labClearExplain->isHidden());
}

void QSystemAttendance::OnCirculateClearExplainClicked() {
    ui->labCirculateClearExplain->setVisible(ui->labCirculateClearExplain->isHidden());
}

void QSystemAttendance::OnAutoExpainClicked() {
    ui->labAutoExPlain->setVisible(ui->labAutoExPlain->isHidden());
}

// Shows the first row whose delete button is hidden. The shown rows have no gaps, so this is the
// next one down; it starts on the placeholder, and Save() refuses until a time is chosen. With
// four buttons shown, all five rows are in use.
void QSystemAttendance::OnAddExtractTime() {
    for (int k = 0; k < m_lstDelButton.size(); ++k) {
        if (!m_lstDelButton[k]->isHidden()) continue;
        m_lstDelButton[k]->show();
        m_lstDayTimeCombo[k + 1]->show();
        m_lstDayTimeCombo[k + 1]->setCurrentIndex(0);
        return;
    }
    Notify(tr("The number of time reaches max."));
}

void QSystemAttendance::OnDelExtractTime() {
    const int deleted = m_lstDelButton.indexOf(qobject_cast<QAbstractButton*>(sender()));
    if (deleted < 0) return;
    // The rows below the deleted one move up; the last shown row goes.
    const int last = m_lstDelButton.size() - 1;
    // Each row takes the time of the row below until the next one is hidden. With 08:00, 09:00,
    // 10:00 and 11:00 shown, deleting 09:00 copies 10:00 and 11:00 up one row and hides the
    // fourth, leaving 08:00, 10:00, 11:00.
    for (int k = deleted; k < last; ++k) {
        if (m_lstDelButton[k + 1]->isHidden()) {
            m_lstDayTimeCombo[k + 1]->hide();
            m_lstDayTimeCombo[k + 1]->setCurrentIndex(0);
            m_lstDelButton[k]->hide();
            return;
        }
        // While times move up, two rows briefly hold the same one; without the blocker
        // OnCheckExtractTime() would report a repeat and clear the row.
        const QSignalBlocker quiet(m_lstDayTimeCombo[k + 1]);
        m_lstDayTimeCombo[k + 1]->setCurrentText(m_lstDayTimeCombo[k + 2]->currentText());
    }
    // Reached when no hidden row was met, that is with all five rows shown or the last one
    // deleted.
    m_lstDayTimeCombo[last + 1]->hide();
    m_lstDayTimeCombo[last + 1]->setCurrentIndex(0);
    m_lstDelButton[last]->hide();
}

void QSystemAttendance::OnCheckExtractTime(const QString& strTime) {
    auto* changed = qobject_cast<QComboBox*>(sender());
    // An empty text comes from the setCurrentIndex(-1) below, which emits the signal again;
    // returning here ends that second call.
    if (!changed || strTime.isEmpty()) return;
    for (QComboBox* combo : m_lstDayTimeCombo) {
        // Shown rows are contiguous from the top, so the first hidden one ends the search.
        if (combo->isHidden()) break;
        if (combo == changed || combo->currentIndex() == 0 || combo->currentText() != strTime) continue;
        Notify(tr("Time repeat,please select again!"));
        // The repeated time is taken back: the combo shows no time.
        changed->setCurrentIndex(-1);
        changed->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void QSystemAttendance::OnEditChanged(const QString& strInput) {
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (edit != ui->lineDataEdit && edit != ui->linePicEdit) return;
    // Clearing the edit calls this slot again with an empty text, which converts to 0 and returns
    // here.
    if (strInput.toInt() <= kMaxDays) return;
    Notify(tr("Time range of data storage should be within 1-365 days. Please re-inter."));
    edit->clear();
}

// For a weekly period the list holds the single weekly time. In the daily case a row without a
// time ends the walk and the list is partial, so callers must test missing before using it.
QStringList QSystemAttendance::ShownTimes(QComboBox** missing) const {
    *missing = nullptr;
    if (ui->cbTimeExtractPeriod->currentIndex() != 0) {
        if (!HoldsTime(ui->weekTime)) {
            *missing = ui->weekTime;
            return {};
        }
        return {ui->weekTime->currentText()};
    }
    QStringList times;
    for (QComboBox* combo : m_lstDayTimeCombo) {
        if (combo->isHidden()) continue;
        if (!HoldsTime(combo)) {
            *missing = combo;
            return times;
        }
        times << combo->currentText();
    }
    return times;
}

int QSystemAttendance::CurrentPercent() const {
    return ui->comCirculateClearPercent->currentIndex() >= 0
               ? ui->comCirculateClearPercent->currentData().toInt()
               : kDefaultPercent;
}

// Returns false so that Save() can report, move the focus and leave in one statement.
bool QSystemAttendance::Refuse(const QString& text, QWidget* focus) {
    Notify(text);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    return false;
}

bool QSystemAttendance::Save() {
    // Everything is checked before the store changes.
    QStringList times;
    if (ExtractionOn()) {
        QComboBox* missing = nullptr;
        times = ShownTimes(&missing);
        if (missing) return Refuse(tr("Extract time not empty!"), missing);
    }
    const int dataDays = ui->lineDataEdit->text().toInt();
    // An empty edit converts to 0 and is refused here. The upper limit is kept by OnEditChanged(),
    // which clears larger numbers as they are entered.
    if (dataDays <= 0)
        return Refuse(tr("Data save time should be within %1.").arg(ui->lineDataEdit->toolTip()));
    const int picDays = ui->linePicEdit->text().toInt();
    if (picDays < 1) return Refuse(tr("Pic save time should be within %1.").arg(ui->linePicEdit->toolTip()));

    QSystem* store = QSystem::GetInstance();
    store->m_bTimeExtract = ui->chkTimeExtract->isChecked();
    store->m_bTimeExtractACS = ui->chkTimeExtractACS->isChecked();
    store->m_bExtractPicture = ui->downPicCbx->isChecked();
    // With extraction off, the stored period, weekday and times keep their earlier values.
    if (ExtractionOn()) {
        store->m_nExtractWeekDay = ui->cbTimeExtractWeek->currentIndex();
        store->m_nExtractPeriod = ui->cbTimeExtractPeriod->currentIndex();
        store->m_lstExtractTime = times;
    }
    store->m_nDataSaveDays = dataDays;
    store->m_bCirculateClear = ui->chkCirculateClear->isChecked();
    store->m_nCirculateClearPercent = CurrentPercent();
    store->m_nPicSaveDays = picDays;
    store->m_bTimingClear = ui->chkTimingClear->isChecked();
    store->m_bAutoExtraction = ui->chkAutoExtraction->isChecked();
    store->m_nResetTemperCount = ui->chkResetTemperCount->isChecked() ? 1 : 0;
    store->m_nSavePicVideoMode = ui->comboReportMode->currentIndex();
    return true;
}

void QSystemAttendance::Load() {
    const QSystem* store = QSystem::GetInstance();
    ui->lineDataEdit->setText(QString::number(store->m_nDataSaveDays));
    ui->linePicEdit->setText(QString::number(store->m_nPicSaveDays));
    ui->chkTimingClear->setChecked(store->m_bTimingClear);
    ui->chkCirculateClear->setChecked(store->m_bCirculateClear);
    const int percent = store->m_nCirculateClearPercent;
    // Maps 1 to index 0 and 10 to index 2; a different stored percent shows as 5%.
    ui->comCirculateClearPercent->setCurrentIndex(percent == 1 ? 0 : percent == 10 ? 2 : 1);
    AdjustTimeClearWgt();
    // setChecked() does not emit clicked, so OnTimeExtractClicked() does not run, and the layout
    // and the container's visibility are set by hand below.
    ui->chkTimeExtract->setChecked(store->m_bTimeExtract);
    ui->chkTimeExtractACS->setChecked(store->m_bTimeExtractACS);
    ui->downPicCbx->setChecked(store->m_bExtractPicture);
    ui->cbTimeExtractPeriod->setCurrentIndex(store->m_nExtractPeriod);
    ui->cbTimeExtractWeek->setCurrentIndex(store->m_nExtractWeekDay);
    if (!store->m_lstExtractTime.isEmpty())
        ui->weekTime->setCurrentText(store->m_lstExtractTime.first().left(kTimeLength));
    AdjustTimeExtractCombo();
    ui->timeExtractContainer->setVisible(ExtractionOn());
    if (ExtractionOn()) AdjustTimeExtractCombo();

    // Rows of an earlier edit must not outlive the load.
    for (QComboBox* combo : m_lstDayTimeCombo) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(0);
    }
    int row = 0;
    for (const QString& entry : store->m_lstExtractTime) {
        // Entries beyond the five rows are dropped. Skipped entries leave no gap, because row
        // advances only when a time is placed.
        if (row >= m_lstDayTimeCombo.size()) break;
        if (entry.isEmpty() || entry == tr("Please select")) continue;
        // Keeps a time that is repeated in the stored list from raising a notification during the
        // load.
        const QSignalBlocker quiet(m_lstDayTimeCombo[row]);
        m_lstDayTimeCombo[row++]->setCurrentText(entry.left(kTimeLength));
    }
    // Rows two to five are shown by content: a combo still on its placeholder stays hidden along
    // with its button.
    for (int k = 0; k < m_lstDelButton.size(); ++k) {
        const bool shown = HoldsTime(m_lstDayTimeCombo[k + 1]);
        m_lstDayTimeCombo[k + 1]->setVisible(shown);
        m_lstDelButton[k]->setVisible(shown);
    }
    ui->chkResetTemperCount->setChecked(store->m_nResetTemperCount == 1);
    ui->comboReportMode->setCurrentIndex(store->m_nSavePicVideoMode);
    ui->chkAutoExtraction->setChecked(store->m_bAutoExtraction);
}

// Touches the widgets, not the store, and leaves the extraction and clearing check boxes as they
// are.
void QSystemAttendance::Reset() {
    ui->lineDataEdit->setText(QStringLiteral("62"));
    ui->linePicEdit->setText(QStringLiteral("62"));
    ui->chkResetTemperCount->setChecked(false);
    ui->comboReportMode->setCurrentIndex(0);
    ui->comCirculateClearPercent->setCurrentIndex(1);
}

bool QSystemAttendance::CheckIfModified() {
    const QSystem* store = QSystem::GetInstance();
    if (ui->lineDataEdit->text().toInt() != store->m_nDataSaveDays) return true;
    if (ui->linePicEdit->text().toInt() != store->m_nPicSaveDays) return true;
    if (ui->chkCirculateClear->isChecked() != store->m_bCirculateClear) return true;
    if (CurrentPercent() != store->m_nCirculateClearPercent) return true;
    if (ui->chkTimingClear->isChecked() != store->m_bTimingClear) return true;
    if (ui->chkTimeExtract->isChecked() != store->m_bTimeExtract) return true;
    if (ui->chkTimeExtractACS->isChecked() != store->m_bTimeExtractACS) return true;
    if (ui->downPicCbx->isChecked() != store->m_bExtractPicture) return true;
    if (!store->m_bTimeExtract) return false;
    if (ui->cbTimeExtractPeriod->currentIndex() != store->m_nExtractPeriod) return true;
    if (ui->cbTimeExtractWeek->currentIndex() != store->m_nExtractWeekDay) return true;
    QStringList times;
    if (ui->cbTimeExtractPeriod->currentIndex() != 0) {
        if (HoldsTime(ui->weekTime)) times << ui->weekTime->currentText();
    } else {
        for (QComboBox* combo : m_lstDayTimeCombo)
            if (!combo->isHidden() && HoldsTime(combo)) times << combo->currentText();
    }
    // The comparison depends on order: the same hours in other rows count as a change. Shown rows
    // without a time were left out above.
    return times != store->m_lstExtractTime;
}
