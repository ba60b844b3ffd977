/*
 * Joins the weekly editor to OK and Cancel buttons and translates between two section records.
 * SetTimeSect fills the editor from the caller's week and GetTimeSect reads the edited week back.
 * The dialog never writes to the caller's week by itself, so a cancelled edit is lost unless the
 * caller still calls GetTimeSect.
 */
#include "DeviceConfig/Schedule/QDefendTimesDlg.h"

#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"
#include "ui_QDefendTimesDlg.h"

namespace DCM {

namespace {

constexpr int kDefenceBit = 4;

template <class From, class To>
void CopyTimes(const From& from, To& to) {
    to.beginHour = from.beginHour;
    to.beginMinute = from.beginMinute;
    to.beginSecond = from.beginSecond;
    to.endHour = from.endHour;
    to.endMinute = from.endMinute;
    to.endSecond = from.endSecond;
}

}  // namespace

QDefendTimesDlg::QDefendTimesDlg(QWidget* parent)
    : KBGUI::KBDialog(parent, Qt::WindowFlags(1)), ui(new Ui::QDefendTimesDlg), m_pRecPlan(nullptr) {
    ui->setupUi(GetCentralWidget());
    SetTitle(tr("Defend Time Section"));
    connect(ui->btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_pRecPlan = new QRecPlanConfig_DefendTime(GetCentralWidget());
}

QDefendTimesDlg::~QDefendTimesDlg() { delete ui; }

void QDefendTimesDlg::InitSkin() {}

void QDefendTimesDlg::SetTimeSect(const DevWeek& week) {
    QRecPlanConfig_DefendTime::Week sections;
    for (int day = 0; day < 7; ++day) {
        for (int i = 0; i < 6; ++i) {
            // Holds for an enable of 0 or 1 only: 1 gives mask 4 and 0 gives an empty mask. Times
            // are copied for disabled sections too.
            sections[day][i].typeMask = week[day][i].enable * kDefenceBit;
            CopyTimes(week[day][i], sections[day][i]);
        }
    }
    m_pRecPlan->SetRecPlanInfo(sections);
}

void QDefendTimesDlg::GetTimeSect(DevWeek& week) const {
    QRecPlanConfig_DefendTime::Week sections;
    m_pRecPlan->GetRecPlanInfo(sections);
    for (int day = 0; day < 7; ++day) {
        for (int i = 0; i < 6; ++i) {
            // Bits other than 4 do not reach the output; a mask of 5 still gives 1.
            week[day][i].enable = (sections[day][i].typeMask & kDefenceBit) != 0 ? 1 : 0;
            CopyTimes(sections[day][i], week[day][i]);
        }
    }
}

void QDefendTimesDlg::resizeEvent(QResizeEvent* event) { KBGUI::KBDialog::resizeEvent(event); }

}  // namespace DCM
