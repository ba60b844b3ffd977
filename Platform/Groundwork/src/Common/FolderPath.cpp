/*
 * Builds the client's folder paths from the process's current directory, so a later change of that
 * directory moves them. It also holds in memory the folder of the last path given to
 * QRememberUserFile, which QUserFileFolder offers again. Nothing here creates a folder.
 */
#include "Groundwork/FolderPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString AppPath(const QString& relative) { return QDir::current().absoluteFilePath(relative); }

QString& LastUserFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString QGetSolutionsDirPath() { return QStringLiteral("Solutions/"); }

QString QgetConfBasePath() { return AppPath(QStringLiteral("Conf")); }

QString QGetUserConfDirPath() { return AppPath(QStringLiteral("Conf/User")); }

QString QGetSoundDirPath() { return AppPath(QStringLiteral("Sound")); }

// The trailing slash is part of the result, as QGetAbsolutePath appends the name straight to it.
QString QGetUserDataDirPath() { return AppPath(QStringLiteral("UserData")) + QLatin1Char('/'); }

QString QGetAbsolutePath(const QString& name) { return QGetUserDataDirPath() + name; }

QString QUserFileFolder(const QString& name) {
    QString folder = LastUserFolder();
    // The remembered folder may be gone by now, so it is tested at each call.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    }
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void QRememberUserFile(const QString& path) {
    if (!path.isEmpty()) LastUserFolder() = QFileInfo(path).absolutePath();
}
