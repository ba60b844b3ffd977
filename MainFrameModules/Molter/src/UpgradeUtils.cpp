/*
 * Unpacks archives with an external 7z program and provides the checks on size, free space, write
 * access and version order. An unpack lists the archive first, extracts it only if no listed path
 * leaves the output folder, and then searches the result for links that lead out. Both 7z runs are
 * polled for their end, an abort and the time limit. The limit applies to each run separately, so
 * one unpack may take about twice that time.
 */
#include "UpgradeUtils.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "MolterEnv.h"
#include "SpawnProcess/SpawnProcess.h"
#include "UpgradeInternal.h"

namespace {
// How often a running archiver is checked for the bound and the abort flag.
constexpr int kPollMs = 50;

// If started is false, the program never ran. If started is true but finished is not, it was
// killed, and error says whether by abort or timeout. The exit code, the output and crashed carry
// meaning only once finished is true.
struct RunResult {
    bool started = false;
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray output;
    QString error;
};

RunResult runBounded(const QString& program, const QStringList& args, int timeoutMs,
                     const std::atomic<bool>* abort) {
    RunResult r;
    SpawnOptions options;
    options.program = QFile::encodeName(program).toStdString();
    for (const QString& arg : args) options.arguments.push_back(QFile::encodeName(arg).toStdString());
    // No one answers the archiver's questions (an encrypted packet asks for a password).
    options.input = SpawnStream::Null;
    options.output = SpawnStream::Pipe;
    options.errors = SpawnStream::Null;
    SpawnProcess process;
    if (!process.Start(options)) {
        r.error = QString::fromLocal8Bit(process.Error().c_str());
        return r;
    }
    r.started = true;
    QElapsedTimer clock;
    clock.start();
    while (!process.WaitForEnd(kPollMs)) {
        // The flag is read only after a wait has passed without the process ending, so a run that
        // ends within its first 50 ms counts as finished even if an abort was requested. When both
        // conditions hold, abort is the reason reported.
        const bool aborted = abort && abort->load();
        if (aborted || clock.elapsed() >= timeoutMs) {
            process.Kill();
            // Gives the killed process time to end, but with a bound, so that a process that will
            // not go away cannot block the caller.
            process.WaitForEnd(5000);
            r.error = aborted ? QStringLiteral("aborted") : QStringLiteral("timed out");
            return r;
        }
    }
    r.output = QByteArray::fromStdString(process.Output());
    r.finished = true;
    r.crashed = process.End().signalled;
    r.exitCode = process.End().code;
    return r;
}

// Refuses "/x", "\x", "C:x" and every path with a ".." step, even one like "a/../b" that would end
// up inside. Parts are compared whole, so "a..b" passes. Both kinds of slash separate parts,
// whatever the platform.
bool isUnsafeEntryPath(const QString& path) {
    if (path.isEmpty()) return false;
    if (path.startsWith('/') || path.startsWith('\\')) return true;
    if (path.size() >= 2 && path.at(1) == ':') return true;
    const QStringList parts = path.split(QRegExp("[/\\\\]"), Qt::SkipEmptyParts);
    return parts.contains("..");
}

// Lists the archive's entry paths ("7z l -slt") and refuses any that would land outside the
// output folder: absolute paths, drive letters and ".." steps.
bool archiveEntriesStayInside(const QString& program, const QString& archive, int timeoutMs,
                              const std::atomic<bool>* abort) {
    const RunResult r = runBounded(program, {"l", "-slt", archive}, timeoutMs, abort);
    if (!r.started || !r.finished || r.crashed || r.exitCode != 0) {
        qWarning() << "list archive" << archive << "failed!" << r.error << "exit code" << r.exitCode;
        return false;
    }
    // 7z prints a "Path = " line for the archive itself above the dashed line. Entries are judged
    // only below it, or an archive given by absolute path would refuse itself.
    bool inEntries = false;
    const QList<QByteArray> lines = r.output.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith("----------")) {
            inEntries = true;
            continue;
        }
        if (!inEntries || !line.startsWith("Path = ")) continue;
        const QString entry = line.mid(7);
        if (isUnsafeEntryPath(entry)) {
            qWarning() << "archive" << archive << "holds the entry" << entry << "outside the target folder";
            return false;
        }
    }
    // A listing without the dashed line had no entries checked, so it is refused.
    return inEntries;
}

// A link unpacked from a packet must not reach out of the packet folder either.
bool treeStaysInside(const QString& root) {
    // Link targets are compared in canonical form, so the root needs the same form; otherwise a
    // root reached through a link would make inner links look like outer ones.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) return false;
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeLast());
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& info : entries) {
            if (info.isSymLink()) {
                QString target = info.canonicalFilePath();
                if (target.isEmpty()) target = QDir::cleanPath(info.symLinkTarget());  // dangling
                // The added slash keeps neighbours apart: with the root "/tmp/out", the target
                // "/tmp/outside/a" is refused although the text begins alike.
                if (target.isEmpty() ||
                    (target != canonicalRoot && !target.startsWith(canonicalRoot + "/"))) {
                    qWarning() << "unpacked link" << info.absoluteFilePath() << "leads outside" << root;
                    return false;
                }
                // Links are never entered, which rules out endless loops. A target inside the root
                // is reached by its own path anyway.
                continue;
            }
            if (info.isDir()) pending << info.absoluteFilePath();
        }
    }
    return true;
}

qint64 treeSize(const QString& path, int& count, QSet<QString>& visited) {
    const QFileInfo info(path);
    if (info.isFile()) {
        count = 1;
        return info.size();
    }
    if (!info.isDir()) return 0;
    // Folder links are followed; a cycle of them must not recurse without end.
    const QString canonical = info.canonicalFilePath();
    // Folders are remembered by canonical path, so one reached a second time through a link adds 0
    // to the size and nothing to the count.
    if (visited.contains(canonical)) return 0;
    visited.insert(canonical);
    const QDir dir(path);
    qint64 total = 0;
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        total += file.size();
        ++count;
    }
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort)) {
        const QString sub = path + QDir::separator() + name;
        total += treeSize(sub, count, visited);
        qDebug() << sub << " size is " << total;
    }
    return total;
}

// One dotted part: its leading digits as a number, then the rest as text ("10rc1" → 10, "rc1").
int compareVersionPart(const QString& left, const QString& right) {
    auto split = [](const QString& part, QString& digits, QString& rest) {
        int i = 0;
        while (i < part.size() && part.at(i).isDigit()) ++i;
        digits = part.left(i);
        rest = part.mid(i);
        while (digits.size() > 1 && digits.startsWith('0')) digits.remove(0, 1);
        if (digits.isEmpty()) digits = QStringLiteral("0");
    };
    QString ld, lr, rd, rr;
    split(left, ld, lr);
    split(right, rd, rr);
    // Without leading zeros the longer digit string is the larger number, so "9" sorts before "10"
    // and "007" equals "7". No conversion takes place, so long numbers cannot overflow.
    if (ld.size() != rd.size()) return ld.size() < rd.size() ? -1 : 1;
    if (const int c = ld.compare(rd)) return c;
    return lr.compare(rr);
}
}  // namespace

namespace Molter {
bool unpackArchive(const QString& program, const QString& archive, const QString& outDir, int timeoutMs,
                   const std::atomic<bool>* abort) {
    if (!archiveEntriesStayInside(program, archive, timeoutMs, abort)) return false;
    // 7z wants the folder attached directly to -o. With -aoa it overwrites existing files without
    // asking, which matters because its input is closed to answers.
    const QStringList args{"x", archive, "-o" + outDir, "-aoa"};
    const RunResult r = runBounded(program, args, timeoutMs, abort);
    if (!r.started) {
        qWarning() << "7z " << args << " start failed! error is " << r.error;
        return false;
    }
    if (!r.finished || r.crashed) {
        qWarning() << "excute 7z " << args << " failed!" << r.error;
        return false;
    }
    // 7z: 0 no error, 1 warning (some files not processed), 2 fatal, 7 command line, 8 memory, 255 stopped.
    if (r.exitCode != 0) {
        qWarning() << "excute 7z " << args << " failed! exit code is " << r.exitCode;
        return false;
    }
    // The listing shows entry paths but not where links point, so this check has to follow the
    // extraction. On failure the unpacked files remain, and the caller must not use the folder.
    if (!treeStaysInside(outDir)) return false;
    qDebug() << "excute 7z " << args << " finished!";
    return true;
}
}  // namespace Molter

bool do7z(const QString& program, const QString& archive, const QString& outDir) {
    return Molter::unpackArchive(program, archive, outDir, Molter::archiverTimeoutMs(), nullptr);
}

// Judges by the application file itself, which must exist and be writable; the folder is not
// probed.
bool canWriteInProgramDir() {
    const QFileInfo program(Molter::applicationFilePath());
    return program.exists() && program.isWritable();
}

// Files found in a folder are added to count, so start it at 0. A path that is itself a file sets
// it to 1, and a missing path leaves it alone and returns 0.
qint64 getDirTotalSizeAndCount(const QString& path, int& count) {
    QSet<QString> visited;
    return treeSize(path, count, visited);
}

qint64 getDriverRemainSize(const QString& path) {
    // A missing path yields 0 without asking the volume, so 0 can mean "unknown" as well as
    // "full".
    if (!QFileInfo::exists(path)) return 0;
    return Molter::freeSpaceOf(path);
}

int compareVersionText(const QString& left, const QString& right) {
    const QStringList l = left.trimmed().split('.');
    const QStringList r = right.trimmed().split('.');
    const int n = std::max(l.size(), r.size());
    for (int i = 0; i < n; ++i) {
        // A missing part counts as 0, so "1.2" equals "1.2.0".
        const QString lp = i < l.size() ? l.at(i) : QStringLiteral("0");
        const QString rp = i < r.size() ? r.at(i) : QStringLiteral("0");
        const int c = compareVersionPart(lp, rp);
        // Only the sign of the part comparison is kept, so callers get exactly -1, 0 or 1. For
        // "1.10" and "1.9" the first parts tie, then 10 beats 9 and the result is 1.
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}
