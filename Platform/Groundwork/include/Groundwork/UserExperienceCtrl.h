#pragma once
// The feature switches of the installation: the solutions the site file
// lists under "solutions" (numbers). GUI thread only.

#include <QSet>
#include <QString>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT UserExperienceCtrl {
public:
    static UserExperienceCtrl* GetInstance();
    // Whether the site offers that solution (3: the TV wall). The site file
    // is read again whenever the site path changed.
    bool SolutionEnable(int solution);
    // Explains the user-experience plan in an information box (modal).
    void ShowExperiencePlan();

private:
    UserExperienceCtrl() = default;
    void Load();

    QString m_strSitePath;
    QSet<int> m_solutions;
};
