#include "Groundwork/UserExperienceCtrl.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

void UserExperienceCtrl::Load() {
    const QString path = QString::fromStdString(Quelt::Sim::SitePath());
    if (path == m_strSitePath) return;
    m_strSitePath = path;
    m_solutions.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonArray solutions =
        QJsonDocument::fromJson(file.readAll()).object().value("solutions").toArray();
    for (const QJsonValue& value : solutions)
        if (value.isDouble()) m_solutions.insert(value.toInt());
}
