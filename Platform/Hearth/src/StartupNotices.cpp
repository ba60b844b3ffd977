#include "StartupNotices.h"

#include <QCoreApplication>
#include <QFileInfo>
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
    QStringList kept;
    if (engine->ApplyStagedImport(&kept)) {
        Tell(Tr("The restore was applied."));
        return;
    }
    QStringList names;
    for (const QString& file : kept) names << QFileInfo(file).fileName();
    if (names.isEmpty()) {
        Tell(Tr("The restore could not be applied; nothing of it was changed."));
        return;
    }
    Tell(Tr("The restore could not be applied; nothing of it was changed. The backup is kept as %1.")
             .arg(names.join(QStringLiteral(", "))));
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
