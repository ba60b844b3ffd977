// The weekly defence-time dialog of the local alarm page: the weekly editor
// with Save and Cancel. It converts the alarm input's week of
// Quelt::DevTimeSect to and from the editor's week of
// Quelt::Cfg_Time_Section, in which defence is type bit 4.
#pragma once

#include "KBGui/KBDialog.h"
#include "Keystone/TimeSect.h"

namespace Ui {
class QDefendTimesDlg;
}

namespace DCM {

class QRecPlanConfig_DefendTime;

class QDefendTimesDlg : public KBGUI::KBDialog {
    Q_OBJECT

public:
    using DevWeek = Quelt::DevTimeSect[7][6];

    explicit QDefendTimesDlg(QWidget* parent = nullptr);
    ~QDefendTimesDlg() override;

    void InitSkin();
    void SetTimeSect(const DevWeek& week);
    // The reserved bytes of the output keep what they held.
    void GetTimeSect(DevWeek& week) const;
    QRecPlanConfig_DefendTime* GetRecPlan() const { return m_pRecPlan; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::QDefendTimesDlg* ui;
    QRecPlanConfig_DefendTime* m_pRecPlan;
};

}  // namespace DCM
