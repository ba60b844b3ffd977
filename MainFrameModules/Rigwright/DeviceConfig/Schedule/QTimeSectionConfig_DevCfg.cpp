/*
 * Edits one day as six time rows with five type boxes each, and writes the result to the ticked
 * days of the private copy m_recPlan. SetDay has to come before SetRecPlan, which fills the rows
 * from the day in m_nDay. While the user clicks, OnCheckType keeps MD&Alarm apart from Motion and
 * Alarm wherever rows overlap in time. OnOK turns the boxes into one list per type, merges them,
 * tries the result on a spare day and only then changes the plan and signals the owner.
 */
#include "DeviceConfig/Schedule/QTimeSectionConfig_DevCfg.h"

#include <algorithm>

#include "DeviceConfig/Schedule/TimeSectionRows.h"
#include "KBGui/KBMessageBox.h"
#include "ui_QTimeSectionConfig_DevCfg.h"

namespace DCM {

namespace {
constexpr int kOkButton = 1024;
}  // namespace

QTimeSectionConfig_DevCfg::QTimeSectionConfig_DevCfg(QWidget* parent)
    : KBGUI::KBDialog(parent, Qt::WindowFlags(1)),
      ui(new Ui::QTimeSectionConfig_DevCfg),
      m_pTimeEdit{},
      m_pChkType{},
      m_pChkDay{},
      m_nDay(0),
      m_recPlan{} {
    ui->setupUi(GetCentralWidget());
    UpdateWindow(this);
    // Init copies the widget pointers created by setupUi and so depends on it having run.
    Init();
    LoadSkin();
}

QTimeSectionConfig_DevCfg::~QTimeSectionConfig_DevCfg() {
    // Disconnecting needs the widgets behind ui, so it comes before the delete.
    UnInit();
    delete ui;
}

void QTimeSectionConfig_DevCfg::Init() {
    QTimeEdit* const begins[kSections] = {ui->tmBegin_1, ui->tmBegin_2, ui->tmBegin_3,
                                          ui->tmBegin_4, ui->tmBegin_5, ui->tmBegin_6};
    QTimeEdit* const ends[kSections] = {ui->tmEnd_1, ui->tmEnd_2, ui->tmEnd_3,
                                        ui->tmEnd_4, ui->tmEnd_5, ui->tmEnd_6};
    // The columns must keep the order of the Column enum: the index found here selects both the
    // exclusion rule and the mask from GetTypeMask, so swapped boxes would store the wrong type.
    QCheckBox* const types[kSections][kTypes] = {
        {ui->chkSection1_1, ui->chkSection1_2, ui->chkSection1_3, ui->chkSection1_4, ui->chkSection1_5},
        {ui->chkSection2_1, ui->chkSection2_2, ui->chkSection2_3, ui->chkSection2_4, ui->chkSection2_5},
        {ui->chkSection3_1, ui->chkSection3_2, ui->chkSection3_3, ui->chkSection3_4, ui->chkSection3_5},
        {ui->chkSection4_1, ui->chkSection4_2, ui->chkSection4_3, ui->chkSection4_4, ui->chkSection4_5},
        {ui->chkSection5_1, ui->chkSection5_2, ui->chkSection5_3, ui->chkSection5_4, ui->chkSection5_5},
        {ui->chkSection6_1, ui->chkSection6_2, ui->chkSection6_3, ui->chkSection6_4, ui->chkSection6_5}};
    QCheckBox* const days[kDays] = {ui->chkSun, ui->chkMon, ui->chkTue, ui->chkWed,
                                    ui->chkThu, ui->chkFri, ui->chkSat, ui->chkHoliday};
    for (int row = 0; row < kSections; ++row) {
        m_pTimeEdit[row][0] = begins[row];
        m_pTimeEdit[row][1] = ends[row];
        for (int column = 0; column < kTypes; ++column) {
            m_pChkType[row][column] = types[row][column];
            // Qt emits clicked for user action but not for setChecked, so SetRecPlan and
            // UncheckMotionAndAlarm can change boxes without running OnCheckType again.
            connect(m_pChkType[row][column], SIGNAL(clicked(bool)), this, SLOT(OnCheckType(bool)));
        }
    }
    for (int day = 0; day < kDays; ++day) {
        m_pChkDay[day] = days[day];
        connect(m_pChkDay[day], SIGNAL(clicked()), this, SLOT(OnCheckWeek()));
    }
    // The All box shares its slot with the day boxes; OnCheckWeek tells them apart by the sender.
    connect(ui->chkAll, SIGNAL(clicked(bool)), this, SLOT(OnCheckWeek()));
    connect(ui->btnOK, SIGNAL(clicked()), this, SLOT(OnOK()));
    connect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(OnCancel()));
}

void QTimeSectionConfig_DevCfg::UnInit() {
    for (auto& row : m_pChkType) {
        for (QCheckBox* box : row) disconnect(box, SIGNAL(clicked(bool)), this, SLOT(OnCheckType(bool)));
    }
    for (QCheckBox* day : m_pChkDay) disconnect(day, SIGNAL(clicked()), this, SLOT(OnCheckWeek()));
    disconnect(ui->chkAll, SIGNAL(clicked(bool)), this, SLOT(OnCheckWeek()));
    disconnect(ui->btnOK, SIGNAL(clicked()), this, SLOT(OnOK()));
    disconnect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(OnCancel()));
}

// The dialog keeps the look of its base.
void QTimeSectionConfig_DevCfg::LoadSkin() {}

void QTimeSectionConfig_DevCfg::SetDay(int nDay) {
    m_nDay = nDay;
    TimeSectionRows::ShowDay(ui->chkAll, m_pChkDay, kDays, nDay);
}

// The day from SetDay indexes the plan here and must be 0 to 7. Each column is tested against its
// own mask, so a section whose typeMask combines several types ticks several boxes in its row.
void QTimeSectionConfig_DevCfg::SetRecPlan(const Plan& plan) {
    std::copy(&plan[0][0], &plan[0][0] + kDays * kSections, &m_recPlan[0][0]);
    for (int row = 0; row < kSections; ++row) {
        const Quelt::Cfg_Time_Section& section = m_recPlan[m_nDay][row];
        TimeSectionRows::ShowTimes(m_pTimeEdit[row][0], m_pTimeEdit[row][1], section);
        for (int column = 0; column < kTypes; ++column) {
            m_pChkType[row][column]->setChecked((section.typeMask & GetTypeMask(column)) != 0);
        }
        // Has to follow the loop above, because it reads the MD&Alarm box that was just set.
        EnableMotionAndAlarm(row);
    }
}

// Returns the stored plan; changes in the rows are missing from it until OnOK has accepted them.
void QTimeSectionConfig_DevCfg::GetRecPlan(Plan& plan) const {
    std::copy(&m_recPlan[0][0], &m_recPlan[0][0] + kDays * kSections, &plan[0][0]);
}

void QTimeSectionConfig_DevCfg::EnableCheckType(bool bEnable) {
    for (auto& row : m_pChkType) row[MDAlarm]->setEnabled(bEnable);
}

// EnableMotionAndAlarm sets the same enabled state, so the last call wins: a later SetRecPlan sets
// the Alarm boxes anew, row by row.
void QTimeSectionConfig_DevCfg::SetAlarmEnable(bool bEnable) {
    for (auto& row : m_pChkType) row[Alarm]->setEnabled(bEnable);
}

void QTimeSectionConfig_DevCfg::SetSmartVisible(bool bVisible) {
    ui->lblTip_5->setVisible(bVisible);
    for (auto& row : m_pChkType) row[Smart]->setVisible(bVisible);
}

int QTimeSectionConfig_DevCfg::GetTypeMask(int nColumn) {
    return QRecPlanConfig_DefendTime::GetTypeMask(nColumn);
}

// Ranges that only touch do not overlap: 08:00 to 10:00 and 10:00 to 12:00 give false, while 08:00
// to 10:00 and 09:00 to 12:00 give true. Identical ranges count as overlapping even when empty, so
// a row always overlaps itself, which CheckExclusive relies on.
bool QTimeSectionConfig_DevCfg::IsSectionOverlap(const QTime& b1, const QTime& e1, const QTime& b2,
                                                 const QTime& e2) {
    if (b1 == b2 && e1 == e2) return true;
    if (b2 < b1 && b1 < e2) return true;
    if (b2 < e1 && (e1 < e2 || b1 < b2)) return true;
    return b1 < e2 && e2 < e1;
}

bool QTimeSectionConfig_DevCfg::RowsOverlap(int nRow, int nOther) const {
    return IsSectionOverlap(m_pTimeEdit[nRow][0]->time(), m_pTimeEdit[nRow][1]->time(),
                            m_pTimeEdit[nOther][0]->time(), m_pTimeEdit[nOther][1]->time());
}

void QTimeSectionConfig_DevCfg::UncheckMotionAndAlarm(int nRow) {
    m_pChkType[nRow][Motion]->setChecked(false);
    m_pChkType[nRow][Alarm]->setChecked(false);
}

// Derives the state from the MD&Alarm box, so call it after that box has changed.
void QTimeSectionConfig_DevCfg::EnableMotionAndAlarm(int nRow) {
    const bool enable = !m_pChkType[nRow][MDAlarm]->isChecked();
    m_pChkType[nRow][Motion]->setEnabled(enable);
    m_pChkType[nRow][Alarm]->setEnabled(enable);
}

// MD&Alarm wins in both directions. If row 0 has it from 08:00 to 12:00, ticking Motion in row 1
// at 10:00 to 14:00 clears Motion and Alarm in row 1 again; at 12:00 to 14:00 the tick stays. For
// MD&Alarm itself, the other rows give way.
void QTimeSectionConfig_DevCfg::CheckExclusive(int nRow, int nKind) {
    if (nKind == Motion || nKind == Alarm) {
        for (int other = 0; other < kSections; ++other) {
            if (m_pChkType[other][MDAlarm]->isChecked() && RowsOverlap(nRow, other)) {
                UncheckMotionAndAlarm(nRow);
                return;
            }
        }
        return;
    }
    if (nKind != MDAlarm) return;
    // The loop includes nRow, which overlaps itself, so its own Motion and Alarm ticks are cleared
    // as well.
    for (int other = 0; other < kSections; ++other) {
        const bool motionOrAlarm =
            m_pChkType[other][Motion]->isChecked() || m_pChkType[other][Alarm]->isChecked();
        if (motionOrAlarm && RowsOverlap(nRow, other)) UncheckMotionAndAlarm(other);
    }
}

void QTimeSectionConfig_DevCfg::MergeSectionByTime(TimeScecion& a, TimeScecion& b) {
    QRecPlanConfig_DefendTime::MergeSectionByTime(a, b);
}

void QTimeSectionConfig_DevCfg::MergeSectionByType(TimeScecion& a, TimeScecion& b) {
    QRecPlanConfig_DefendTime::MergeSectionByType(a, b);
}

void QTimeSectionConfig_DevCfg::UpdateWindow(QWidget* widget) { TimeSectionRows::CenterOnDesktop(widget); }

// Placed once, by the constructor.
void QTimeSectionConfig_DevCfg::resizeEvent(QResizeEvent* /*event*/) {}

// Finds the clicked box by comparing the sender with the stored pointers; the position gives row
// and column. A sender that is not among them changes nothing.
void QTimeSectionConfig_DevCfg::OnCheckType(bool bCheck) {
    for (int row = 0; row < kSections; ++row) {
        const auto found = std::find(std::begin(m_pChkType[row]), std::end(m_pChkType[row]), sender());
        if (found == std::end(m_pChkType[row])) continue;
        const int column = static_cast<int>(found - std::begin(m_pChkType[row]));
        if ((column == Motion || column == Alarm) && bCheck) {
            CheckExclusive(row, column);
        } else if (column == MDAlarm) {
            CheckExclusive(row, MDAlarm);
            // Unticking MD&Alarm must reach this call too, since it makes the row's Motion and
            // Alarm boxes usable again.
            EnableMotionAndAlarm(row);
        }
        return;
    }
}

void QTimeSectionConfig_DevCfg::OnCheckWeek() {
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (box == nullptr) return;
    if (box == ui->chkAll) {
        TimeSectionRows::CopyAllToDays(ui->chkAll, m_pChkDay, kDays, m_nDay);
    } else {
        TimeSectionRows::SyncAllBox(ui->chkAll, m_pChkDay, kDays, m_nDay);
    }
}

// Nothing is written to m_recPlan until both the time check and the section count have passed, so
// either message leaves the plan unchanged and the dialog open.
void QTimeSectionConfig_DevCfg::OnOK() {
    QRecPlanConfig_DefendTime::PieceLists lists;
    for (int row = 0; row < kSections; ++row) {
        const QTime begin = m_pTimeEdit[row][0]->time();
        const QTime end = m_pTimeEdit[row][1]->time();
        for (int column = 0; column < kTypes; ++column) {
            if (!m_pChkType[row][column]->isChecked()) continue;
            // Tested only for a ticked box, so a row without types may hold any times.
            if (begin >= end) {
                KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"),
                                                     tr("Begin time can't exceed end time!"), kOkButton);
                return;
            }
            // A row with two types ticked adds a piece with the same times to two lists.
            lists[column].push_back({true, GetTypeMask(column), begin, end});
        }
    }
    for (auto& list : lists) QRecPlanConfig_DefendTime::MergeListByTime(list);
    // The time merge works inside one column; this one takes all the columns together, after each
    // has been merged.
    QRecPlanConfig_DefendTime::MergeListsByType(lists);
    // Each column is merged on its own, so six rows can make more than six
    // sections; a day holds six, and a plan cut short would drop some.
    QRecPlanConfig_DefendTime::Day probe;
    // A trial run on a spare day: it reports a result that does not fit before any real day is
    // overwritten.
    if (!QRecPlanConfig_DefendTime::RebuildDay(lists, probe)) {
        KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), tr("Section can't exceed 6!"), kOkButton);
        return;
    }
    for (int day = 0; day < kDays; ++day) {
        // The result needs no check, as the same lists have just passed the trial.
        if (m_pChkDay[day]->isChecked()) QRecPlanConfig_DefendTime::RebuildDay(lists, m_recPlan[day]);
    }
    // The plan is complete at this point, so a directly connected slot can read it with
    // GetRecPlan.
    emit sgnOnOK();
    close();
}

void QTimeSectionConfig_DevCfg::OnCancel() { close(); }

}  // namespace DCM
