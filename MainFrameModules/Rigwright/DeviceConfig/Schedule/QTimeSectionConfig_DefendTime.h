// The day time-section dialog of the defence schedule ("Time Section"): the
// six sections of one weekday as begin and end times, each switched on or
// off, copied on Save to the other weekdays ticked below. It works on its
// own copy of the week and hands the whole week back; the owner reads it
// when sgnOnOK comes. GUI thread only.
#pragma once

#include <QCheckBox>
#include <QTimeEdit>

#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"
#include "KBGui/KBDialog.h"
#include "Keystone/TimeSect.h"

namespace Ui {
class QTimeSectionConfig_DefendTime;
}

namespace DCM {

class QTimeSectionConfig_DefendTime : public KBGUI::KBDialog {
    Q_OBJECT

public:
    static constexpr int kDays = 7;
    static constexpr int kSections = 6;
    using Week = Quelt::Cfg_Time_Section[kDays][kSections];
    using TimeScecion = QRecPlanConfig_DefendTime::TimeScecion;

    explicit QTimeSectionConfig_DefendTime(QWidget* parent = nullptr);
    ~QTimeSectionConfig_DefendTime() override;

    // 0 Sunday to 6 Saturday.
    void SetDay(int nDay);
    void SetRecPlan(const Week& week);
    void GetRecPlan(Week& week) const;

    void MergeSectionByTime(TimeScecion& a, TimeScecion& b);
    static void UpdateWindow(QWidget* widget);

signals:
    void sgnOnOK();

public slots:
    void OnCheckWeek(bool);
    void OnDayCheck();
    void OnOK();
    void OnCancel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Init();
    void UnInit();
    void LoadSkin();

    Ui::QTimeSectionConfig_DefendTime* ui;
    QTimeEdit* m_pTimeEdit[kSections][2];
    QCheckBox* m_pChkSection[kSections];
    QCheckBox* m_pChkDay[kDays];
    int m_nDay;
    Week m_recPlan;
};

}  // namespace DCM
