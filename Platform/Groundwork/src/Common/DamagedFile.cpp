#include "Groundwork/DamagedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <errno.h>
#include <sys/stat.h>

#include "Common/KeptNotices.h"
#include "Common/SaveWhole.h"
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

enum class Kept { Yes, NameTaken, No };

// The copy and its name in its folder last a power cut.
bool Durable(const QString& copy) {
    std::string why;
    if (StoredFile::SyncFile(FileName(copy), &why) &&
        StoredFile::SyncFolder(FileName(QFileInfo(copy).absolutePath()), &why))
        return true;
    LogLine(5, QString::fromLocal8Bit(why.c_str()));
    return false;
}

// One attempt at the copy's name. The copy lasts a power cut before the file
// is taken away or written over: a copy that does not is no copy.
Kept KeepAs(const QString& path, const QString& copy, KeepDamaged how) {
    // Moved, the file is the copy: a power cut that took the move back
    // leaves it to be found again.
    if (how == KeepDamaged::Move && QFile::rename(path, copy)) {
        Durable(copy);
        return Kept::Yes;
    }
    // A rename can fail where a copy works (another file system). The copy
    // is saved as every file of the client's (a marked temporary beside it,
    // synced, renamed, its folder synced), under a name no file took
    // meanwhile.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return Kept::No;
    const QByteArray bytes = in.readAll();
    struct stat st {};
    const int mode = ::stat(FileName(path).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777)
                                                              : StoredFile::kKeepMode;
    StoredFile::Writer writer(FileName(copy), mode);
    if (in.error() != QFileDevice::NoError ||
        !writer.Write(bytes.constData(), static_cast<size_t>(bytes.size())) || !writer.CommitAsNew()) {
        const bool taken = errno == EEXIST;
        LogLine(5, QString::fromLocal8Bit(writer.Why().c_str()));
        if (!writer.InPlace()) return taken ? Kept::NameTaken : Kept::No;
        QFile::remove(copy);
        return Kept::No;
    }
    if (how == KeepDamaged::Move && !QFile::remove(path))
        LogLine(5, QStringLiteral("%1 is kept as %2 but cannot be removed").arg(path, copy));
    return Kept::Yes;
}

// The copy an earlier start kept: it lasts as the start that kept it left it
// (synced again all the same), and the file goes where it is to.
Kept KeepAgain(const QString& path, const QString& copy, KeepDamaged how) {
    if (!Durable(copy)) return Kept::No;
    if (how == KeepDamaged::Move && !QFile::remove(path))
        LogLine(5, QStringLiteral("%1 is kept as %2 but cannot be removed").arg(path, copy));
    return Kept::Yes;
}

// Whether the copy holds the file's bytes: a start stopped after it kept the
// copy, before it wrote the file anew or took it away, leaves both.
bool SameBytes(const QString& path, const QString& copy) {
    QFile a(path);
    QFile b(copy);
    return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.size() == b.size() &&
           a.readAll() == b.readAll();
}

QString Notice(const QString& path, const QString& copy, const QString& cause, const QString& consequence) {
    const QString name = QFileInfo(path).fileName();
    const QString kept =
        copy.isEmpty()
            ? QCoreApplication::translate("Groundwork",
                                          "%1 could not be read (%2), and no copy of it could be kept.")
                  .arg(name, cause)
            : QCoreApplication::translate("Groundwork", "%1 could not be read (%2). It is kept as %3.")
                  .arg(name, cause, QFileInfo(copy).fileName());
    return consequence.isEmpty() ? kept : kept + QLatin1Char(' ') + consequence;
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
        const bool again = QFileInfo::exists(copy) && SameBytes(path, copy);
        if (QFileInfo::exists(copy) && !again) continue;
        // Kept before the copy is made: a process stopped once it is made
        // leaves the notice to the next start.
        const QString notice = Notice(path, copy, cause, consequence);
        KeepNotice(notice);
        const Kept kept = again ? KeepAgain(path, copy, how) : KeepAs(path, copy, how);
        if (kept == Kept::Yes) {
            LogLine(6, QStringLiteral("%1 cannot be read (%2); it is kept as %3").arg(path, cause, copy));
            if (again)
                TellNoticeOnce(notice);
            else
                TellNotice(notice);
            return copy;
        }
        DropNotice(notice);
        if (kept == Kept::No) break;
    }
    LogLine(6, QStringLiteral("%1 cannot be read (%2) and no copy of it can be kept").arg(path, cause));
    TellNotice(Notice(path, QString(), cause, consequence));
    return QString();
}

}  // namespace Groundwork
