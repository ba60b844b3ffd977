// The store's rules for the files and folders the settings pages choose.
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"

QString QSystem::MakeRelativeSoundPath(const QString& path) const {
    QString file = path;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (file.isEmpty() || QDir::isRelativePath(file)) return file;
    file = QDir::cleanPath(file);
    const QString soundDir = QDir::cleanPath(QGetSoundDirPath()) + QLatin1Char('/');
    if (file.startsWith(soundDir) && file.size() > soundDir.size()) return file.mid(soundDir.size());
    return file;
}

QString QSystem::SoundFilePath(const QString& stored) const {
    if (stored.isEmpty() || !QDir::isRelativePath(stored)) return stored;
    return QDir(QGetSoundDirPath()).filePath(stored);
}

bool QSystem::NeedModify(const QString& folder) const {
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // The folder itself, or the parent in which it would be made.
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path) return true;
        path = parent;
    }
    const QFileInfo existing(path);
    if (!existing.isDir()) return true;
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0;
}
