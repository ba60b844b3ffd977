#include "Common/KeptNotices.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include "Common/SaveWhole.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/StartNotices.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

QMutex g_mutex;
// What this process told, and what the user has seen of it.
QSet<QString> g_told;
QSet<QString> g_seen;

QString NoticesFile() { return QGetUserDataDirPath() + QStringLiteral("Notices"); }

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/KeptNotices", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// One notice a line.
QStringList ReadLocked() {
    QFile file(NoticesFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList notices;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty()) notices << QString::fromUtf8(line);
    return notices;
}

bool WriteLocked(const QStringList& notices) {
    QString why;
    if (notices.isEmpty()) {
        std::string cause;
        if (StoredFile::Remove(FileName(NoticesFile()), &cause)) return true;
        why = QString::fromLocal8Bit(cause.c_str());
        // A file that stays would tell its notices again at the next start:
        // it holds none from here on.
        if (QFileInfo::exists(NoticesFile()) && SaveWhole(NoticesFile(), QByteArray(), why)) return true;
    } else {
        QByteArray bytes;
        for (const QString& notice : notices) bytes += notice.toUtf8() + '\n';
        if (SaveWhole(NoticesFile(), bytes, why)) return true;
    }
    LogLine(5, "KeepNotice", QStringLiteral("%1 cannot be written (%2)").arg(NoticesFile(), why));
    return false;
}

// A line of the file.
QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

void TellLocked(const QString& text) {
    g_told.insert(OneLine(text));
    LogLine(4, "TellNotice", text);
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddNotice(text);
}

void SeenLocked(const QString& line) {
    g_seen.insert(line);
    QStringList notices = ReadLocked();
    if (notices.removeAll(line) > 0) WriteLocked(notices);
}

}  // namespace

bool KeepNotice(const QString& text) {
    QMutexLocker lock(&g_mutex);
    QStringList notices = ReadLocked();
    if (notices.contains(OneLine(text))) return true;
    return WriteLocked(notices << OneLine(text));
}

void DropNotice(const QString& text) {
    QMutexLocker lock(&g_mutex);
    QStringList notices = ReadLocked();
    if (notices.removeAll(OneLine(text)) > 0) WriteLocked(notices);
}

void TellNotice(const QString& text) {
    QMutexLocker lock(&g_mutex);
    TellLocked(text);
}

void TellNoticeOnce(const QString& text) {
    QMutexLocker lock(&g_mutex);
    const QString line = OneLine(text);
    // Seen already, it was kept again for the change it tells of, which this
    // start finished: it goes again.
    if (g_seen.contains(line)) {
        SeenLocked(line);
        return;
    }
    if (!g_told.contains(line)) TellLocked(text);
}

void TellKeptNotices() {
    QMutexLocker lock(&g_mutex);
    // What a keeping stopped before its end left: no save of it is under
    // way at start.
    StoredFile::RemoveTemporaries(FileName(NoticesFile()));
    for (const QString& notice : ReadLocked())
        if (!g_told.contains(notice)) TellLocked(notice);
}

void KeepAndTellNotice(const QString& text) {
    KeepNotice(text);
    TellNotice(text);
}

void NoticeSeen(const QString& text) {
    QMutexLocker lock(&g_mutex);
    SeenLocked(OneLine(text));
}

void KeptNoticesShown() {
    QMutexLocker lock(&g_mutex);
    // A notice kept for a change under way now is told later: it stays.
    QStringList notices = ReadLocked();
    const int kept = notices.size();
    for (const QString& told : g_told) {
        g_seen.insert(told);
        notices.removeAll(told);
    }
    if (notices.size() != kept) WriteLocked(notices);
}

}  // namespace Groundwork
