#pragma once

// Pieces of the engine that its own sources share but callers do not see.

#include <QByteArray>
#include <QString>
#include <atomic>

namespace Molter {
// do7z with an explicit bound and an abort flag watched while the archiver runs.
bool unpackArchive(const QString& program, const QString& archive, const QString& outDir, int timeoutMs,
                   const std::atomic<bool>* abort);

// The upgrade-service account, its RSA public key and the transport rule, read from
// "Conf/System/UpgradeService.ini" below the application folder; each falls back to its built-in
// default. None of these values may be logged.
struct UpgradeServiceSettings {
    QString strUserName;
    QString strPassWord;
    QByteArray rsaPublicKeyPem;
    bool bAllowPlainHttp = false;
};
UpgradeServiceSettings loadUpgradeServiceSettings(const QString& appDir);
}  // namespace Molter
