#include "Groundwork/DamagedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "Common/SaveWhole.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

// Enough for years of damaged starts; a folder that holds them all is
// itself the problem the log then names.
constexpr int kMaxCopies = 1000;

void LogLine(int level, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/DamagedFile", 0, "KeepDamagedFile", "", level, "%s",
                                    text.toUtf8().constData());
}

QString CopyName(const QString& path, int number) {
    return number == 0 ? path + QStringLiteral(".bad") : QStringLiteral("%1.%2.bad").arg(path).arg(number);
}

// One attempt at the copy's name; false when the name was taken meanwhile or
// the file could not be kept there. The copy lasts a power cut before
// anything is written over the file.
bool KeepAs(const QString& path, const QString& copy, KeepDamaged how) {
    // A rename can fail where a copy works (another file system, a name
    // taken meanwhile is caught by copy as well).
    const bool moved = how == KeepDamaged::Move && QFile::rename(path, copy);
    if (!moved && !QFile::copy(path, copy)) return false;
    if (!moved && how == KeepDamaged::Move && !QFile::remove(path))
        LogLine(5, QStringLiteral("%1 is kept as %2 but cannot be removed").arg(path, copy));
    std::string why;
    if (!StoredFile::SyncFile(FileName(copy), &why) ||
        !StoredFile::SyncFolder(FileName(QFileInfo(copy).absolutePath()), &why))
        LogLine(5, QString::fromLocal8Bit(why.c_str()));
    return true;
}

void Tell(const QString& path, const QString& copy, const QString& cause, const QString& consequence) {
    const QString name = QFileInfo(path).fileName();
    const QString kept =
        copy.isEmpty()
            ? QCoreApplication::translate("Groundwork",
                                          "%1 could not be read (%2), and no copy of it could be kept.")
                  .arg(name, cause)
            : QCoreApplication::translate("Groundwork", "%1 could not be read (%2). It is kept as %3.")
                  .arg(name, cause, QFileInfo(copy).fileName());
    const QString text = consequence.isEmpty() ? kept : kept + QLatin1Char(' ') + consequence;
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

}  // namespace

QString NextDamagedCopyName(const QString& path) {
    for (int i = 0; i < kMaxCopies; ++i)
        if (!QFileInfo::exists(CopyName(path, i))) return CopyName(path, i);
    return QString();
}

QString KeepDamagedFile(const QString& path, KeepDamaged how, const QString& cause,
                        const QString& consequence) {
    for (int i = 0; i < kMaxCopies; ++i) {
        const QString copy = CopyName(path, i);
        if (QFileInfo::exists(copy)) continue;
        if (KeepAs(path, copy, how)) {
            LogLine(6, QStringLiteral("%1 cannot be read (%2); it is kept as %3").arg(path, cause, copy));
            Tell(path, copy, cause, consequence);
            return copy;
        }
        if (!QFileInfo::exists(copy)) break;
    }
    LogLine(6, QStringLiteral("%1 cannot be read (%2) and no copy of it can be kept").arg(path, cause));
    Tell(path, QString(), cause, consequence);
    return QString();
}

}  // namespace Groundwork
