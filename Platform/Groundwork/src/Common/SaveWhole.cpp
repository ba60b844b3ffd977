/*
 * Carries saves from Qt's types to StoredFile and turns their outcome into a Saved value. Save
 * does the work, SaveWhole narrows it to a bool, and TellNotYetSafe reports the middle outcome,
 * which callers must ask Save for because SaveWhole returns false for it too.
 */
#include "SaveWhole.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

std::string FileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

Saved Save(const QString& path, const QByteArray& bytes, QString& why, MakeFolder folder, int mode) {
    std::string cause;
    if (folder == MakeFolder::Yes &&
        !StoredFile::MakeFolders(FileName(QFileInfo(path).absolutePath()), &cause)) {
        why = QString::fromLocal8Bit(cause.c_str());
        return Saved::No;
    }
    StoredFile::Writer writer(FileName(path), mode);
    // Commit runs only after a complete Write, so a failed write never replaces the old file.
    if (writer.Write(bytes.constData(), static_cast<size_t>(bytes.size())) && writer.Commit())
        return Saved::Yes;
    why = QString::fromLocal8Bit(writer.Why().c_str());
    // A failure after the new content took its place must not be reported as No, which promises
    // that the old file is unchanged.
    return writer.InPlace() ? Saved::NotYetSafe : Saved::No;
}

bool SaveWhole(const QString& path, const QByteArray& bytes, QString& why, MakeFolder folder, int mode) {
    return Save(path, bytes, why, folder, mode) == Saved::Yes;
}

void TellNotYetSafe(const QString& what, const QString& path, const QString& why) {
    kbl::DPrintLog::instance()->Log("Groundwork/SaveWhole", 0, "TellNotYetSafe", "", 5, "%s",
                                    QStringLiteral("%1 is saved but not yet synced into its folder (%2)")
                                        .arg(path, why)
                                        .toUtf8()
                                        .constData());
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(
        QCoreApplication::translate("Groundwork", "Saved, but not yet safe from a power cut: %1 (%2).")
            .arg(what, why));
}

}  // namespace Groundwork
