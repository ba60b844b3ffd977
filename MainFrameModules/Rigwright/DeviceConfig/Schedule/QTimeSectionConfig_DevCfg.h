// The record-plan variant of the day time-section dialog: six begin/end
// rows, each with five record-type boxes ("Regular", "Motion", "Alarm",
// "MD&Alarm", "Smart") whose masks make the stored section's type, and an
// eight-day plan (the eighth day is the holiday). No page of the module opens
// it; an owner calls SetDay, SetRecPlan and exec, and reads the plan back
// with GetRecPlan when sgnOnOK comes. GUI thread only.
#pragma once

#include <QCheckBox>
#include <QTimeEdit>

#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"
#include "KBGui/KBDialog.h"
#include "Keystone/TimeSect.h"

namespace Ui {
class QTimeSectionConfig_DevCfg;
}

namespace DCM {

class QTimeSectionConfig_DevCfg : public KBGUI::KBDialog {
    Q_OBJECT

public:
    static constexpr int kDays = 8;
    static constexpr int kSections = 6;
    static constexpr int kTypes = 5;
    using Plan = Quelt::Cfg_Time_Section[kDays][kSections];
    using TimeScecion = QRecPlanConfig_DefendTime::TimeScecion;

    explicit QTimeSectionConfig_DevCfg(QWidget* parent = nullptr);
    ~QTimeSectionConfig_DevCfg() override;

    // 0 Sunday to 6 Saturday, 7 the holiday.
    void SetDay(int nDay);
    void SetRecPlan(const Plan& plan);
    void GetRecPlan(Plan& plan) const;

    void EnableCheckType(bool bEnable);
    void SetAlarmEnable(bool bEnable);
    void SetSmartVisible(bool bVisible);

    static int GetTypeMask(int nColumn);
    // nKind 1 "Motion", 2 "Alarm", 3 "MD&Alarm".
    void CheckExclusive(int nRow, int nKind);
    static bool IsSectionOverlap(const QTime& b1, const QTime& e1, const QTime& b2, const QTime& e2);
    void MergeSectionByTime(TimeScecion& a, TimeScecion& b);
    void MergeSectionByType(TimeScecion& a, TimeScecion& b);
    void UpdateWindow(QWidget* widget);

signals:
    void sgnOnOK();

public slots:
    void OnCheckType(bool bCheck);
    void OnCheckWeek();
    void OnOK();
    void OnCancel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Column { Regular = 0, Motion, Alarm, MDAlarm, Smart };

    void Init();
    void UnInit();
    void LoadSkin();
    // Whether the two rows' sections overlap, by the times shown.
    bool RowsOverlap(int nRow, int nOther) const;
    void UncheckMotionAndAlarm(int nRow);
    void EnableMotionAndAlarm(int nRow);

    Ui::QTimeSectionConfig_DevCfg* ui;
    QTimeEdit* m_pTimeEdit[kSections][2];
    QCheckBox* m_pChkType[kSections][kTypes];
    QCheckBox* m_pChkDay[kDays];
    int m_nDay;
    Plan m_recPlan;
};

}  // namespace DCM
