#include "StartupNotices.h"

#include <QCoreApplication>
#include <QStringList>

#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Hearth", text); }

void Tell(const QString& text) {
    kbl::DPrintLog::instance()->Log("Hearth/StartupNotices", __LINE__, "Tell", "", 4, "%s",
                                    text.toUtf8().constData());
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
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
    if (!engine->HasStagedImport()) return;
    // A refused restore is told by the engine, with the copy it keeps.
    if (engine->ApplyStagedImport()) Tell(Tr("The restore was applied."));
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
