/*
 * Holds the steps shared by settings pages: replacing the client's language file, accepting a
 * folder, and asking before the devices' time is changed. The pages pass in their own question and
 * mutex, so nothing is kept here between calls.
 */
#include "SystemConfig/SettingsHelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "StoredFile/StoredFile.h"
#include "kbl/DPrintLog.h"

namespace SettingsHelpers {

namespace {

constexpr int kChineseId = 2;

void LogLine(int level, const char* func, const QString& text) {
    // The text goes in as an argument of "%s", so a percent sign in a path is not read as a
    // format.
    kbl::DPrintLog::instance()->Log("Setwright/SettingsHelpers", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

}  // namespace

QString LanguageFileSource(int languageId) {
    // cleanPath folds the "..": with a base of /a/conf, id 2 gives /a/DE-DAD/Config/Cn/Lang.ini.
    return QDir::cleanPath(QgetConfBasePath() + QStringLiteral("/") +
                           QStringLiteral("../DE-DAD/Config/%1/Lang.ini")
                               .arg(languageId == kChineseId ? QStringLiteral("Cn") : QStringLiteral("En")));
}

QString LanguageFileTarget() {
    return QDir::cleanPath(QgetConfBasePath() + QStringLiteral("/") +
                           QStringLiteral("../DE-DAD/Config/Lang.ini"));
}

void SwitchLanguageFile(int languageId) {
    const QString source = LanguageFileSource(languageId);
    QFile in(source);
    if (!in.exists()) return;
    if (!in.open(QIODevice::ReadOnly)) {
        LogLine(6, "SwitchLanguageFile", QStringLiteral("cannot read %1").arg(source));
        return;
    }
    const QByteArray text = in.readAll();
    // Prepared in advance because a read error skips Replace() below, which otherwise supplies the
    // reason. readAll() alone cannot tell a failed read from an empty file, hence the check of
    // error().
    std::string why = "cannot read " + QFile::encodeName(source).toStdString();
    if (in.error() != QFileDevice::NoError ||
        !StoredFile::Replace(QFile::encodeName(LanguageFileTarget()).toStdString(), text.constData(),
                             static_cast<size_t>(text.size()), StoredFile::kKeepMode, &why))
        LogLine(6, "SwitchLanguageFile", QString::fromLocal8Bit(why.c_str()));
}

bool AcceptFolder(QWidget* parent, const QString& folder, const QString& title, const QString& question) {
    return !QSystem::GetInstance()->NeedModify(folder) ||
           KBGUI::KBMessageBox::ShowInformation(parent, title, question,
                                                KBGUI::KBMessageBox::kQuestionButtons,
                                                KBGUI::KBMessageBox::kNegative) == KBGUI::KBMessageBox::kYes;
}

void CheckDeviceTimeNow(const AskDeviceTime& ask, QMutex& mutex) {
    // Asked before the lock is taken, so the mutex is not held while the question is open.
    if (!ask()) return;
    QMutexLocker lock(&mutex);
    QSystem::GetInstance()->SetDeviceTimeAsLocalPCTime();
}

bool FilterAutoCheckPress(QCheckBox* box, QEvent* event, const AskDeviceTime& ask) {
    if (event->type() != QEvent::MouseButtonPress ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    // The box is toggled by hand because the press never reaches it. A refused question leaves it
    // unticked, and the press is still consumed, or the box would tick itself on release.
    if (box->isChecked() || ask()) box->setChecked(!box->isChecked());
    return true;
}

}  // namespace SettingsHelpers
