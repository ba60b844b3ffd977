#include "SipServer/SipServerConfig.h"

#include <limits.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Quelt {

namespace {

QString ApplicationDir() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    char path[PATH_MAX] = {0};
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return QStringLiteral(".");
    }
    return QFileInfo(QString::fromLocal8Bit(path, static_cast<int>(n))).absolutePath();
}

}  // namespace

std::string CSipServerConfig::DefaultPath() {
    return (ApplicationDir() + QDir::separator() + QStringLiteral("Talkgate/SipCfg.ini")).toStdString();
}

bool CSipServerConfig::WriteDefaultsIfMissing(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (QFileInfo::exists(file)) {
        return true;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("SIPCFG/OpenSipLog"), 0);
    settings.setValue(QStringLiteral("SIPCFG/VideoEncodeFormat"), QStringLiteral("H264"));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

int CSipServerConfig::ReadOpenSipLog(const std::string& path) {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    return settings.value(QStringLiteral("SIPCFG/OpenSipLog"), 0).toInt();
}

std::string CSipServerConfig::ReadVideoEncodeFormat(const std::string& path) {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    return settings.value(QStringLiteral("SIPCFG/VideoEncodeFormat")).toString().toStdString();
}

}  // namespace Quelt
