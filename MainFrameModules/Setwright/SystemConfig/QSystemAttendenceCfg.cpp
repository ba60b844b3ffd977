/*
 * Edits when attendance summary reports are sent and which report types go out, on up to two
 * schedules. Each schedule is one row of widgets, gathered by LineOf() into a Line so that both
 * rows share the layout, checking, reading and showing code. Load() fills the rows from the
 * QSystem singleton through Show(), and Save() checks them with Incomplete() and writes back what
 * Read() returns. A row keeps values for its current period alone, the rest being on their
 * placeholders, and Load() relies on this to tell whether a second schedule exists. Pages also
 * register themselves in a shared list guarded by a mutex.
 */
#include "SystemConfig/QSystemAttendenceCfg.h"

#include <QMutexLocker>
#include <QPixmap>

#include "Bellwork/CCheckComboBox.h"
#include "Common/GlobalDataCenter.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWidgets.h"
#include "SystemConfig/CompUI/QSystemFileEditor.h"
#include "ui_QSystemAttendenceCfg.h"

// The pages now alive: the constructor adds, the destructor removes. The list does not own them,
// and it is accessed under s_mutex.
QList<QSystemAttendenceCfg*> QSystemAttendenceCfg::s_lstInstance;
QMutex QSystemAttendenceCfg::s_mutex;

namespace {

// These untranslated texts are what the store holds for "nothing chosen", while the combos display
// their translation. Stored values thus do not depend on the interface language, but changing a
// text here would make Load() misread settings already saved.
const char kSelectTime[] = "select time";
const char kSelectDate[] = "select date";
const char kSelectWeekday[] = "select weekday";
// Marks the entry that Init() adds as the combo's AllItem.
constexpr int kAllTypes = -1;

struct ReportType {
    const char* name;
    int id;
};

// The ids are what gets stored, so they must stay fixed, while the order here is just the order of
// display: 22 and 23 stand before 3. The names are marked for translation here and translated by
// tr() in Init().
const ReportType kReportTypes[] = {
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "All"), kAllTypes},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Records"), 0},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Attendance State Summary"), 1},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Total Summary"), 22},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Daily Total"), 23},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Time Card"), 3},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Total Time Card"), 4},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Time Summary"), 5},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Time Card List"), 6},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Daily Attendance"), 7},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Monthly Summary"), 8},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Attendance Card"), 9},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Flexible Attendance"), 10},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Multiple Transaction"), 11},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Employee Time Record"), 12},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Early Leave"), 13},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Late exception"), 14},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Absent"), 15},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Attendance Process"), 16},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Overtime Statistics"), 17},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Employee Information"), 19},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Employee Shift"), 20},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "Custom Report"), 21},
    {QT_TRANSLATE_NOOP("QSystemAttendenceCfg", "First-In Last-out"), 24},
};

void Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

// The stored text of a time or date combo: its placeholder on index 0.
QString StoredText(const QComboBox* combo, const char* placeholder) {
    return combo->currentIndex() == 0 ? QLatin1String(placeholder) : combo->currentText();
}

}  // namespace

QSystemAttendenceCfg::QSystemAttendenceCfg(QWidget* parent)
    : QWidget(parent), ui(new Ui::QSystemAttendenceCfg) {
    ui->setupUi(this);
    Init();
    ui->chkThirdParty->hide();
    ui->fileEditor->hide();
    // Registered last, when the page is fully built, so that the lock is not held during Init().
    QMutexLocker lock(&s_mutex);
    s_lstInstance.append(this);
}

QSystemAttendenceCfg::~QSystemAttendenceCfg() {
    {
        // The inner block releases the mutex before the widgets' Ui object is deleted.
        QMutexLocker lock(&s_mutex);
        s_lstInstance.removeAll(this);
    }
    delete ui;
}

int QSystemAttendenceCfg::InstanceCount() {
    QMutexLocker lock(&s_mutex);
    return s_lstInstance.size();
}

// The members are filled by position, so both lists must keep the same order. A number other than
// 1 gives the second line. The button differs in role: the first line carries the add button, the
// second the delete button.
QSystemAttendenceCfg::Line QSystemAttendenceCfg::LineOf(int n) const {
    if (n == 1)
        return {ui->cbTimePeriod1, ui->cbMonthDate1, ui->cbMonthTime1,     ui->cbWeekDate1,
                ui->cbWeekTime1,   ui->cbDayTime1,   ui->cbSelectSummary1, ui->btnAddTime};
    return {ui->cbTimePeriod2, ui->cbMonthDate2, ui->cbMonthTime2,     ui->cbWeekDate2,
            ui->cbWeekTime2,   ui->cbDayTime2,   ui->cbSelectSummary2, ui->btnDelTime};
}

// Gives the line that the combo is not part of. A combo not found in the first line is taken to
// belong to the second, so pass only period, date or time combos of the two lines.
QSystemAttendenceCfg::Line QSystemAttendenceCfg::OtherLine(const QComboBox* combo) const {
    const Line first = LineOf(1);
    for (const QComboBox* own :
         {first.period, first.monthDate, first.monthTime, first.weekDate, first.weekTime, first.dayTime})
        if (own == combo) return LineOf(2);
    return first;
}

// Compares with the translated texts, since it is given what a combo displays and not what the
// store holds.
bool QSystemAttendenceCfg::IsPlaceholder(const QString& text) {
    return text == tr(kSelectTime) || text == tr(kSelectDate) || text == tr(kSelectWeekday);
}

void QSystemAttendenceCfg::Init() {
    connect(ui->btnAddTime, &QPushButton::clicked, this, &QSystemAttendenceCfg::OnAddTime);
    connect(ui->btnDelTime, &QPushButton::clicked, this, &QSystemAttendenceCfg::OnDelTime);
    ui->radioPastMonth->setChecked(true);
    ui->radioCurrentMonth->setChecked(false);
    for (int n : {1, 2}) {
        const Line line = LineOf(n);
        for (const ReportType& type : kReportTypes)
            line.types->AppendItem(tr(type.name), type.id,
                                   type.id == kAllTypes ? Bellkit::CCheckComboBox::AllItem
                                                        : Bellkit::CCheckComboBox::OrdinaryItem);
        line.types->SetPopupViewMinimumHeight(200);
        line.types->SetAllCheckState(false);
        // The index equals the hour: 0 is the placeholder, 9 is "09:00", up to 23. The item data
        // is one higher, but reading and saving go by index and text.
        for (QComboBox* hours : {line.dayTime, line.weekTime, line.monthTime}) {
            hours->addItem(tr(kSelectTime), 1);
            for (int hour = 1; hour <= 23; ++hour)
                hours->addItem(tr("%1:00").arg(hour, 2, 10, QLatin1Char('0')), hour + 1);
        }
        line.monthDate->addItem(tr(kSelectDate), 0);
        for (int day = 1; day <= 31; ++day)
            line.monthDate->addItem(QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')), day);
        // The index is stored as the weekday: 0 is no choice, 1 is MON and 7 is SUN.
        // QSystemAttendance counts differently, with SUN as 0.
        line.weekDate->addItems({tr(kSelectWeekday), tr("MON"), tr("TUE"), tr("WED"), tr("THU"), tr("FRI"),
                                 tr("SAT"), tr("SUN")});
        for (QComboBox* combo :
             {line.dayTime, line.weekTime, line.monthTime, line.monthDate, line.weekDate}) {
            // Set before the signal is connected, so the setup does not run the repeat check.
            combo->setCurrentIndex(0);
            connect(combo, &QComboBox::currentTextChanged, this, &QSystemAttendenceCfg::OnComBoxIndexChanged);
        }
        line.period->addItems({tr("Every day"), tr("Every week"), tr("Every month")});
    }
    // Connected after both period combos have their entries, because adding the first entry
    // already changes the current index.
    connect(ui->cbTimePeriod1, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSystemAttendenceCfg::OnTimePeriod1Changed);
    connect(ui->cbTimePeriod2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSystemAttendenceCfg::OnTimePeriod2Changed);
    connect(ui->chkAttSummaryTime, &QCheckBox::clicked, this, &QSystemAttendenceCfg::OnAttSummaryTimeClicked);
    // Lays out the first line for its initial period; Reset() then hides the second one.
    AdjustComboTimePeriod1();
    Reset();
    ui->fileEditor->SetDialogTitle(tr("Open Directory"));
    ui->fileEditor->SetData(QString::fromLocal8Bit(
        Common::CSingleton<Common::CGlobalDataCenter>::GetInstance()->GetThirdDatabaseDirPath().c_str()));
    ui->fileEditor->UpdateParas();
    ui->fileEditor->setEnabled(false);
    ui->fileEditor->hide();
    // The index is saved as the time format, so the order of these entries is part of the stored
    // data.
    ui->comTimeFormat->addItems(
        {tr("Minutes"), tr("Hours"), QStringLiteral("%1 : %2").arg(tr("Hours"), tr("Minutes"))});
    // A relative path, resolved against the working directory of the process; if the file is not
    // found, the pixmap is null and the label shows no icon.
    ui->lblIcon->setPixmap(QPixmap(QStringLiteral("Skin/White/Setwright/TipIcon.png")));
}

// ------------------------------------------------------------ Line layout

void QSystemAttendenceCfg::AdjustLine(const Line& line) {
    // Hides all but the period combo first, so a period outside 0 to 2 leaves the line without
    // date, time, type and button widgets.
    for (QWidget* w : std::initializer_list<QWidget*>{line.types, line.button, line.monthDate, line.monthTime,
                                                      line.weekDate, line.weekTime, line.dayTime})
        w->hide();
    const int period = line.period->currentIndex();
    if (period < 0 || period > 2) return;
    // Indexed by period: daily needs an hour, weekly a weekday and an hour, monthly a date and an
    // hour.
    const QList<QComboBox*> shown[] = {
        {line.dayTime}, {line.weekDate, line.weekTime}, {line.monthDate, line.monthTime}};
    for (int p = 0; p < 3; ++p)
        for (QComboBox* combo : shown[p]) {
            if (p == period) {
                combo->show();
            } else {
                // Clears what belongs to the other periods. After a switch from weekly MON 09:00
                // to daily, the weekday is 0 again and the weekly hour is the placeholder, so
                // Save() stores one schedule and not a mixture. The signals this emits carry
                // placeholder texts, which OnComBoxIndexChanged() ignores.
                combo->setCurrentIndex(0);
            }
        }
    line.period->show();
    line.types->show();
    line.button->show();
}

void QSystemAttendenceCfg::AdjustComboTimePeriod1() { AdjustLine(LineOf(1)); }
void QSystemAttendenceCfg::AdjustComboTimePeriod2() { AdjustLine(LineOf(2)); }
void QSystemAttendenceCfg::AdjustTimeClearWgt() {}

// Works only inside a slot called by the period combo's signal, as sender() must be that combo. A
// hidden period combo is ignored, which lets OnDelTime() reset the second line without showing it
// again.
void QSystemAttendenceCfg::PeriodChanged(const Line& line) {
    if (!ui->chkAttSummaryTime->isChecked()) return;
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (combo != line.period || combo->isHidden() || combo->currentIndex() < 0) return;
    AdjustLine(line);
}

void QSystemAttendenceCfg::OnTimePeriod1Changed() { PeriodChanged(LineOf(1)); }
void QSystemAttendenceCfg::OnTimePeriod2Changed() { PeriodChanged(LineOf(2)); }

// Runs on a user's click and not on setChecked(), so the types that Load() restores are not
// replaced by the full selection made here.
void QSystemAttendenceCfg::OnAttSummaryTimeClicked() {
    if (!ui->chkAttSummaryTime->isChecked()) {
        ui->AttSummaryTimeContainer->hide();
        return;
    }
    ui->AttSummaryTimeContainer->show();
    ui->cbSelectSummary1->setCurrentIndex(0);
    ui->cbSelectSummary1->SetAllCheckState(true);
}

void QSystemAttendenceCfg::OnAddTime() {
    const Line second = LineOf(2);
    // A period combo that is not hidden means that the second line is in use; OnDelTime() and
    // Reset() hide it to free the line.
    if (!second.period->isHidden()) {
        Notify(tr("The number of time reaches max."));
        return;
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{second.period, second.dayTime, second.types, second.button})
        w->show();
    // Daily, matching the hour combo shown above; the weekly and monthly combos are still hidden
    // from the last delete or reset.
    second.period->setCurrentIndex(0);
    second.types->setCurrentIndex(0);
    second.types->SetAllCheckState(true);
}

void QSystemAttendenceCfg::OnDelTime() {
    if (!qobject_cast<QPushButton*>(sender())) return;
    const Line second = LineOf(2);
    // Hiding comes before the resets below, because PeriodChanged() skips a hidden combo. In the
    // other order, a change of period to 0 would lay the line out anew.
    for (QWidget* w :
         std::initializer_list<QWidget*>{second.period, second.monthDate, second.monthTime, second.weekDate,
                                         second.weekTime, second.dayTime, second.types, second.button})
        w->hide();
    second.types->SetAllCheckState(false);
    second.types->setCurrentIndex(0);
    // Back on the placeholders, the line is stored as daily with no hour, a state that Load() does
    // not show. That is how a deletion lasts.
    for (QComboBox* combo : {second.period, second.monthDate, second.monthTime, second.weekDate,
                             second.weekTime, second.dayTime})
        combo->setCurrentIndex(0);
}

// ------------------------------------------------------- Repeated moments

bool QSystemAttendenceCfg::RefusedRepeat(QComboBox* changed, const QString& text) const {
    // The changed combo tells which line was edited: OtherLine() finds the opposite one, and the
    // line that is not it is the edited one.
    const Line other = OtherLine(changed);
    const Line own = other.period == ui->cbTimePeriod1 ? LineOf(2) : LineOf(1);
    // Two combos that are both on the placeholder do not count as equal, so half-filled lines
    // raise no repeat.
    const auto same = [](const QComboBox* a, const QComboBox* b) {
        return a->currentText() == b->currentText() && !(a->currentIndex() == 0 && b->currentIndex() == 0);
    };
    const auto otherHolds = [&text](const QComboBox* combo) {
        return combo->currentIndex() != 0 && combo->currentText() == text;
    };
    // Daily moments have no day part, so the hour alone decides.
    if (changed == own.dayTime) return !other.dayTime->isHidden() && otherHolds(other.dayTime);
    // A moment is a day plus an hour: repeated when both lines agree on both.
    const QComboBox* pairs[2][2] = {{own.weekDate, own.weekTime}, {own.monthDate, own.monthTime}};
    const QComboBox* otherPairs[2][2] = {{other.weekDate, other.weekTime},
                                         {other.monthDate, other.monthTime}};
    for (int p = 0; p < 2; ++p) {
        // Both hidden means that the other line uses a different period. A daily 09:00 and a
        // weekly MON 09:00 are therefore not a repeat.
        if (otherPairs[p][0]->isHidden() && otherPairs[p][1]->isHidden()) continue;
        // Example: the first line has MON 09:00 and the second has 09:00 with its day just changed
        // to MON. The hours agree and the other line holds the new day, so it is a repeat; with
        // TUE it would not be.
        if (changed == pairs[p][0])
            return same(pairs[p][1], otherPairs[p][1]) && otherHolds(otherPairs[p][0]);
        if (changed == pairs[p][1])
            return same(pairs[p][0], otherPairs[p][0]) && otherHolds(otherPairs[p][1]);
    }
    return false;
}

void QSystemAttendenceCfg::OnComBoxIndexChanged(const QString& text) {
    auto* changed = qobject_cast<QComboBox*>(sender());
    if (!changed || IsPlaceholder(text)) return;
    if (ui->cbSelectSummary1->currentIndex() != ui->cbSelectSummary2->currentIndex()) return;
    if (!RefusedRepeat(changed, text)) return;
    Notify(tr("Time repeat,please select again!"));
    // This emits the signal again with the placeholder text, and the check at the top ends that
    // second call.
    changed->setCurrentIndex(0);
    changed->setFocus(Qt::OtherFocusReason);
}

// ------------------------------------------------------------- Contract

QString QSystemAttendenceCfg::Incomplete(const Line& line) const {
    // An index above 0 rules out both the placeholder and an empty selection. The time is checked
    // before the report types, and an empty result means that the line can be saved.
    const int period = line.period->currentIndex();
    const bool complete =
        (period == 0 && line.dayTime->currentIndex() > 0) ||
        (period == 1 && line.weekDate->currentIndex() > 0 && line.weekTime->currentIndex() > 0) ||
        (period == 2 && line.monthDate->currentIndex() > 0 && line.monthTime->currentIndex() > 0);
    if (!complete) return tr("The selected report sending time cannot be empty.");
    if (line.types->GetAllCheckedData().isEmpty()) return tr("Report type cannot be empty.");
    return QString();
}

QSystemAttendenceCfg::Schedule QSystemAttendenceCfg::Read(const Line& line) const {
    Schedule s;
    QStringList ids;
    for (const QVariant& id : line.types->GetAllCheckedData()) ids << QString::number(id.toInt());
    // Ids are joined by "$": Records and Time Card checked give "0$3". Show() splits the text the
    // same way.
    s.types = ids.join(QLatin1Char('$'));
    s.period = line.period->currentIndex();
    s.weekDay = line.weekDate->currentIndex();
    s.dayTime = StoredText(line.dayTime, kSelectTime);
    s.weekTime = StoredText(line.weekTime, kSelectTime);
    s.monthDate = StoredText(line.monthDate, kSelectDate);
    s.monthTime = StoredText(line.monthTime, kSelectTime);
    return s;
}

bool QSystemAttendenceCfg::Save() {
    QSystem* store = QSystem::GetInstance();
    store->m_nAttReportTimeFormat = ui->comTimeFormat->currentIndex();
    store->m_bAttSummarySend = ui->chkAttSummaryTime->isChecked();
    // With sending off there is nothing to check, and the stored schedules stay as they were for
    // the next time it is switched on.
    if (!store->m_bAttSummarySend) return true;
    // 2 stands for the current month and 1 for the past month, which is also the result if neither
    // button is checked.
    store->m_nAttSummaryMonth =
        ui->radioCurrentMonth->isChecked() && !ui->radioPastMonth->isChecked() ? 2 : 1;
    const Line first = LineOf(1);
    const Line second = LineOf(2);
    QString refusal = Incomplete(first);
    // A hidden second line is not an error, so it is checked only when shown.
    if (refusal.isEmpty() && !second.period->isHidden()) refusal = Incomplete(second);
    if (!refusal.isEmpty()) {
        Notify(refusal);
        return false;
    }
    // Both lines are read after the checks, so a refusal leaves the stored schedules untouched.
    // The second is read even when hidden: its placeholders overwrite an earlier second schedule.
    const Schedule one = Read(first);
    const Schedule two = Read(second);
    store->m_strAttReportTypes1 = one.types;
    store->m_nAttPeriod1 = one.period;
    store->m_nAttWeekDay1 = one.weekDay;
    store->m_strAttDayTime1 = one.dayTime;
    store->m_strAttWeekTime1 = one.weekTime;
    store->m_strAttMonthDate1 = one.monthDate;
    store->m_strAttMonthTime1 = one.monthTime;
    store->m_strAttReportTypes2 = two.types;
    store->m_nAttPeriod2 = two.period;
    store->m_nAttWeekDay2 = two.weekDay;
    store->m_strAttDayTime2 = two.dayTime;
    store->m_strAttWeekTime2 = two.weekTime;
    store->m_strAttMonthDate2 = two.monthDate;
    store->m_strAttMonthTime2 = two.monthTime;
    return true;
}

void QSystemAttendenceCfg::Show(const Line& line, const Schedule& schedule) {
    QVariantList ids;
    // Skipping empty parts matters: an empty text would otherwise give one part that converts to
    // 0, the id of Records.
    for (const QString& id : schedule.types.split(QLatin1Char('$'), Qt::SkipEmptyParts)) ids << id.toInt();
    line.types->SetCheckedDataStatus(ids, true);
    line.period->setCurrentIndex(schedule.period);
    // Called directly because the index signal is not enough: it is not emitted when the period
    // stays the same, and PeriodChanged() ignores it while the combo is hidden, as the second
    // line's is before its first showing.
    AdjustLine(line);
    line.weekDate->setCurrentIndex(schedule.weekDay);
    line.dayTime->setCurrentText(schedule.dayTime);
    line.weekTime->setCurrentText(schedule.weekTime);
    line.monthDate->setCurrentText(schedule.monthDate);
    line.monthTime->setCurrentText(schedule.monthTime);
}

void QSystemAttendenceCfg::Load() {
    const QSystem* store = QSystem::GetInstance();
    ui->comTimeFormat->setCurrentIndex(store->m_nAttReportTimeFormat);
    ui->chkThirdParty->setChecked(store->m_bAttTripartiteSync);
    ui->chkAttSummaryTime->setChecked(store->m_bAttSummarySend);
    if (store->m_bAttSummarySend) ui->AttSummaryTimeContainer->show();
    if (store->m_nAttSummaryMonth == 1)
        ui->radioPastMonth->setChecked(true);
    else
        ui->radioCurrentMonth->setChecked(true);
    // The values go in by position: types, period, month date and hour, weekday and hour, then the
    // daily hour.
    Show(LineOf(1), {store->m_strAttReportTypes1, store->m_nAttPeriod1, store->m_strAttMonthDate1,
                     store->m_strAttMonthTime1, store->m_nAttWeekDay1, store->m_strAttWeekTime1,
                     store->m_strAttDayTime1});

    // The second schedule is shown only when its stored values form exactly
    // one complete schedule.
    const bool noDay = store->m_strAttDayTime2 == QLatin1String(kSelectTime);
    // A half-set week, such as a weekday without an hour, is neither noWeek nor weekSet and so
    // fails each case below. The month pair works the same way.
    const bool noWeek = store->m_nAttWeekDay2 == 0 && store->m_strAttWeekTime2 == QLatin1String(kSelectTime);
    const bool noMonth = store->m_strAttMonthDate2 == QLatin1String(kSelectDate) &&
                         store->m_strAttMonthTime2 == QLatin1String(kSelectTime);
    const bool weekSet = store->m_nAttWeekDay2 != 0 && store->m_strAttWeekTime2 != QLatin1String(kSelectTime);
    const bool monthSet = store->m_strAttMonthDate2 != QLatin1String(kSelectDate) &&
                          store->m_strAttMonthTime2 != QLatin1String(kSelectTime);
    // Example: period 1 with weekday 3, hour "09:00" and the daily and monthly values on their
    // placeholders passes and shows as WED 09:00. The same values with period 0 do not pass.
    const bool single = (store->m_nAttPeriod2 == 0 && !noDay && noWeek && noMonth) ||
                        (store->m_nAttPeriod2 == 1 && noDay && weekSet && noMonth) ||
                        (store->m_nAttPeriod2 == 2 && noDay && noWeek && monthSet);
    // Leaves the second line as it is, which after construction means hidden by Reset().
    if (!single) return;
    Show(LineOf(2), {store->m_strAttReportTypes2, store->m_nAttPeriod2, store->m_strAttMonthDate2,
                     store->m_strAttMonthTime2, store->m_nAttWeekDay2, store->m_strAttWeekTime2,
                     store->m_strAttDayTime2});
}

// Puts the page in its state with sending off and the second line hidden. The dates and hours
// already chosen in the combos are not cleared.
void QSystemAttendenceCfg::Reset() {
    ui->chkThirdParty->setChecked(false);
    ui->chkAttSummaryTime->setChecked(false);
    ui->cbSelectSummary1->setCurrentIndex(0);
    ui->cbSelectSummary2->setCurrentIndex(0);
    ui->btnDelTime->setVisible(QSystem::GetInstance()->m_strAttDayTime2 != QLatin1String(kSelectTime));
    ui->AttSummaryTimeContainer->hide();
    const Line second = LineOf(2);
    for (QWidget* w :
         std::initializer_list<QWidget*>{second.period, second.monthDate, second.monthTime, second.weekDate,
                                         second.weekTime, second.dayTime, second.types})
        w->hide();
}

bool QSystemAttendenceCfg::CheckIfModified() { return false; }

bool QSystemAttendenceCfg::Check() { return true; }

void QSystemAttendenceCfg::OnThirdPartyBtnClicked() {
    // Written to the store at once; Save() does not touch this setting, though Load() reads it
    // back.
    QSystem::GetInstance()->m_bAttTripartiteSync = ui->chkThirdParty->isChecked();
    ui->fileEditor->setVisible(ui->chkThirdParty->isChecked());
}
