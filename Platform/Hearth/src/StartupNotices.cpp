#include "StartupNotices.h"

#include <QCoreApplication>
#include <QStringList>

#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/StartNotices.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Hearth", text); }

void Tell(const QString& text) {
    kbl::DPrintLog::instance()->Log("Hearth/StartupNotices", __LINE__, "Tell", "", 4, "%s",
                                    text.toUtf8().constData());
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddNotice(text);
}

// The names a user knows the secrets by.
QString SecretName(const QString& key) {
    if (key == QLatin1String("DevLoginKey")) return Tr("device login password");
    if (key == QLatin1String("LocalRecorderKey")) return Tr("local recorder password");
    if (key == QLatin1String("LanguagePackageKey")) return Tr("language package password");
    return key;
}

}  // namespace

void ApplyStagedRestore() {
    Groundwork::QRestoreAndBackup* engine = Groundwork::QRestoreAndBackup::GetInstance();
    // The engine tells what a restore brought back, or why it was not applied.
    if (engine->HasStagedImport()) engine->ApplyStagedImport();
    // What an earlier start changed and was stopped before it showed.
    Groundwork::TellKeptNotices();
}

void ReportUnreadableSecrets() {
    const QStringList keys = QSystem::GetInstance()->UnreadableSecrets();
    if (keys.isEmpty()) return;
    QStringList names;
    for (const QString& key : keys) names << SecretName(key);
    Tell(Tr("Passwords saved on another computer cannot be read here and were reset to their defaults; "
            "enter them again: %1.")
             .arg(names.join(QStringLiteral(", "))));
}

}  // namespace Hearth
