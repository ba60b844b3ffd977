/*
 * Edits one day's rows and writes them to every ticked day of the private copy m_recPlan. SetDay
 * has to come before SetRecPlan, because SetRecPlan fills the rows from the day stored in m_nDay.
 * OnOK gathers the ticked rows into one list, merges it by time, rebuilds the ticked days and then
 * signals the owner, who fetches the result with GetRecPlan. Cancelling closes the dialog and
 * leaves m_recPlan as it was.
 */
#include "DeviceConfig/Schedule/QTimeSectionConfig_DefendTime.h"

#include <algorithm>

#include "DeviceConfig/Schedule/TimeSectionRows.h"
#include "KBGui/KBMessageBox.h"
#include "ui_QTimeSectionConfig_DefendTime.h"

namespace DCM {

namespace {
// Every piece gets this same mask, since a row here is just on or off and has no type to choose.
constexpr int kDefenceBit = 4;
constexpr int kOkButton = 1024;
}  // namespace

QTimeSectionConfig_DefendTime::QTimeSectionConfig_DefendTime(QWidget* parent)
    : KBGUI::KBDialog(parent, Qt::WindowFlags(1)),
      ui(new Ui::QTimeSectionConfig_DefendTime),
      m_pTimeEdit{},
      m_pChkSection{},
      m_pChkDay{},
      m_nDay(0),
      m_recPlan{} {
    // Init reads the widget pointers that setupUi creates, so it must run after it.
    ui->setupUi(GetCentralWidget());
    SetTitle(tr("Time Section"));
    Init();
}

QTimeSectionConfig_DefendTime::~QTimeSectionConfig_DefendTime() {
    // The disconnects go through ui, so they have to run before it is deleted.
    UnInit();
    delete ui;
}

void QTimeSectionConfig_DefendTime::Init() {
    QTimeEdit* const begins[kSections] = {ui->tmBegin_1, ui->tmBegin_2, ui->tmBegin_3,
                                          ui->tmBegin_4, ui->tmBegin_5, ui->tmBegin_6};
    QTimeEdit* const ends[kSections] = {ui->tmEnd_1, ui->tmEnd_2, ui->tmEnd_3,
                                        ui->tmEnd_4, ui->tmEnd_5, ui->tmEnd_6};
    QCheckBox* const sections[kSections] = {ui->chkSection1, ui->chkSection2, ui->chkSection3,
                                            ui->chkSection4, ui->chkSection5, ui->chkSection6};
    // The order is that of the week's first index, Sunday at 0; OnOK uses the same index for the
    // box and for m_recPlan.
    QCheckBox* const days[kDays] = {ui->chkSun, ui->chkMon, ui->chkTue, ui->chkWed,
                                    ui->chkThu, ui->chkFri, ui->chkSat};
    for (int row = 0; row < kSections; ++row) {
        m_pTimeEdit[row][0] = begins[row];
        m_pTimeEdit[row][1] = ends[row];
        m_pChkSection[row] = sections[row];
    }
    for (int day = 0; day < kDays; ++day) {
        m_pChkDay[day] = days[day];
        // Qt emits clicked for user action but not for setChecked, so ticks set from code do not
        // run the slot.
        connect(m_pChkDay[day], SIGNAL(clicked()), this, SLOT(OnDayCheck()));
    }
    connect(ui->chkAll, SIGNAL(clicked(bool)), this, SLOT(OnCheckWeek(bool)));
    connect(ui->btnOK, SIGNAL(clicked()), this, SLOT(OnOK()));
    connect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(OnCancel()));
}

void QTimeSectionConfig_DefendTime::UnInit() {
    for (QCheckBox* day : m_pChkDay) disconnect(day, SIGNAL(clicked()), this, SLOT(OnDayCheck()));
    disconnect(ui->chkAll, SIGNAL(clicked(bool)), this, SLOT(OnCheckWeek(bool)));
    disconnect(ui->btnOK, SIGNAL(clicked()), this, SLOT(OnOK()));
    disconnect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(OnCancel()));
}

void QTimeSectionConfig_DefendTime::LoadSkin() {}

void QTimeSectionConfig_DefendTime::SetDay(int nDay) {
    m_nDay = nDay;
    TimeSectionRows::ShowDay(ui->chkAll, m_pChkDay, kDays, nDay);
}

// Copies all 42 sections as one flat run, then shows those of m_nDay, which must be 0 to 6 as it
// indexes the week. A section with a zero typeMask appears as an unticked row.
void QTimeSectionConfig_DefendTime::SetRecPlan(const Week& week) {
    std::copy(&week[0][0], &week[0][0] + kDays * kSections, &m_recPlan[0][0]);
    for (int row = 0; row < kSections; ++row) {
        const Quelt::Cfg_Time_Section& section = m_recPlan[m_nDay][row];
        TimeSectionRows::ShowTimes(m_pTimeEdit[row][0], m_pTimeEdit[row][1], section);
        m_pChkSection[row]->setChecked(section.typeMask != 0);
    }
}

// Gives back the stored week; edits still in the rows are not in it until OnOK has accepted them.
void QTimeSectionConfig_DefendTime::GetRecPlan(Week& week) const {
    std::copy(&m_recPlan[0][0], &m_recPlan[0][0] + kDays * kSections, &week[0][0]);
}

void QTimeSectionConfig_DefendTime::MergeSectionByTime(TimeScecion& a, TimeScecion& b) {
    QRecPlanConfig_DefendTime::MergeSectionByTime(a, b);
}

void QTimeSectionConfig_DefendTime::UpdateWindow(QWidget* widget) {
    TimeSectionRows::CenterOnDesktop(widget);
}

void QTimeSectionConfig_DefendTime::resizeEvent(QResizeEvent* event) {
    UpdateWindow(this);
    KBGUI::KBDialog::resizeEvent(event);
}

void QTimeSectionConfig_DefendTime::OnCheckWeek(bool) {
    TimeSectionRows::CopyAllToDays(ui->chkAll, m_pChkDay, kDays, m_nDay);
}

void QTimeSectionConfig_DefendTime::OnDayCheck() {
    // A direct call has no sender and does nothing.
    if (qobject_cast<QCheckBox*>(sender()) == nullptr) return;
    TimeSectionRows::SyncAllBox(ui->chkAll, m_pChkDay, kDays, m_nDay);
}

// All ticked rows are checked before any day is written, so a refused row leaves m_recPlan
// unchanged and the dialog open. Equal times are refused too, such as 08:00 to 08:00, while the
// times of unticked rows are not looked at.
void QTimeSectionConfig_DefendTime::OnOK() {
    QRecPlanConfig_DefendTime::PieceLists lists;
    for (int row = 0; row < kSections; ++row) {
        if (!m_pChkSection[row]->isChecked()) continue;
        const QTime begin = m_pTimeEdit[row][0]->time();
        const QTime end = m_pTimeEdit[row][1]->time();
        if (begin >= end) {
            KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), tr("Begin time can't exceed end time!"),
                                                 kOkButton);
            return;
        }
        // With a single type all pieces go into list 0, so merging by time is enough and no merge
        // across types is needed.
        lists[0].push_back({true, kDefenceBit, begin, end});
    }
    QRecPlanConfig_DefendTime::MergeListByTime(lists[0]);
    for (int day = 0; day < kDays; ++day) {
        // Six rows give at most six sections: a day is always rebuilt.
        if (m_pChkDay[day]->isChecked()) QRecPlanConfig_DefendTime::RebuildDay(lists, m_recPlan[day]);
    }
    // The days are already rebuilt here, so a slot connected directly can call GetRecPlan at once.
    emit sgnOnOK();
    close();
}

void QTimeSectionConfig_DefendTime::OnCancel() { close(); }

}  // namespace DCM
