#include "Groundwork/UserExperienceCtrl.h"

#include <QCoreApplication>

#include "KBGui/KBMessageBox.h"
#include "Keystone/Sim.h"

UserExperienceCtrl* UserExperienceCtrl::GetInstance() {
    static UserExperienceCtrl instance;
    return &instance;
}

bool UserExperienceCtrl::SolutionEnable(int solution) {
    Load();
    return m_solutions.contains(solution);
}

void UserExperienceCtrl::ShowExperiencePlan() {
    constexpr int kOkOnly = 0x4000;
    KBGUI::KBMessageBox::ShowInformation(
        nullptr, QCoreApplication::translate("UserExperienceCtrl", "User experience plan"),
        QCoreApplication::translate(
            "UserExperienceCtrl",
            "Members of the user experience plan would share anonymous usage "
            "statistics to help improve the client. This client collects and sends none."),
        kOkOnly);
}

// The SDK has read the site file already: its solutions are asked for, not
// read from the file again (a big site's file takes a while to parse).
void UserExperienceCtrl::Load() {
    const QString path = QString::fromStdString(Quelt::Sim::SitePath());
    if (path == m_strSitePath) return;
    m_strSitePath = path;
    m_solutions.clear();
    for (int solution : Quelt::Sim::Solutions()) m_solutions.insert(solution);
}
