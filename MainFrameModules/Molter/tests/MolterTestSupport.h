#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace MolterTest {

// Every Qt message of the process, for the checks that no secret reaches a log.
QStringList capturedLog();
void clearCapturedLog();
// The first secret that appears in a captured message, or an empty text.
QString findSecretInLog(const QStringList& secrets);

// Path → content ("<dir>" for folders, "<link>target" for links), for byte-identity checks.
using Tree = QMap<QString, QByteArray>;
Tree snapshot(const QString& root);
// The paths whose presence or content differ, one a line; empty when the trees are identical.
std::string treeDiff(const Tree& actual, const Tree& expected);

bool writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
// Runs a program with a bound; returns its exit code, -1 when it did not finish.
int runProgram(const QString& program, const QStringList& args, const QString& workDir = QString());
// Makes an archive with the real 7z from the contents of a folder.
bool make7z(const QString& archive, const QString& contentDir);

// A 1024-bit RSA pair; privateDecrypt reverses EncCommonAPI::rsaPubEncrypt.
struct RsaPair {
    QByteArray publicPem;
    QByteArray privatePem;
};
RsaPair makeRsaPair();
QByteArray privateDecrypt(const QByteArray& base64Cipher, const QByteArray& privatePem);

// A self-signed certificate with its key, for a TLS peer nobody vouches for.
struct SelfSignedCert {
    QByteArray certPem;
    QByteArray keyPem;
};
SelfSignedCert makeSelfSignedCert(const char* commonName);

// A temporary application folder that is also the current folder, with the engine's seams pointed at it.
class AppDirFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString path(const QString& rel) const { return appDir + "/" + rel; }
    void writeClusterKey();

    QTemporaryDir tmp;
    QString appDir;
    QString oldCwd;
};

}  // namespace MolterTest
