#include "Groundwork/FolderPath.h"

#include <QDir>

namespace {

QString AppPath(const QString& relative) { return QDir::current().absoluteFilePath(relative); }

}  // namespace

QString QGetSolutionsDirPath() { return QStringLiteral("Solutions/"); }

QString QgetConfBasePath() { return AppPath(QStringLiteral("Conf")); }

QString QGetUserConfDirPath() { return AppPath(QStringLiteral("Conf/User")); }

QString QGetSoundDirPath() { return AppPath(QStringLiteral("Sound")); }

QString QGetUserDataDirPath() { return AppPath(QStringLiteral("UserData")) + QLatin1Char('/'); }

QString QGetAbsolutePath(const QString& name) { return QGetUserDataDirPath() + name; }
