/*
 * Runs the test program and gives its tests their shared tools. main puts in a Qt message handler
 * before any test starts, so messages land in one mutex-guarded list that the log helpers copy,
 * search and clear. A folder can be turned into a map of paths to content, and two such maps
 * compared, which lets a test show that an operation left a tree as it was. Keys and certificates
 * are built in memory with OpenSSL and handed out as PEM text. The fixture gives each test its own
 * temporary folder, makes it the current one and points the engine's settings at it, then undoes
 * this when the test ends.
 */
#include "MolterTestSupport.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <memory>

#include "MolterTesting.h"

namespace {
// Guards g_log, because Qt calls the handler on whichever thread logs a message.
QMutex g_logMutex;
QStringList g_log;

// Stores the message and prints nothing, so a test that wants the log in its failure text has to
// stream capturedLog() itself.
void captureHandler(QtMsgType, const QMessageLogContext&, const QString& msg) {
    QMutexLocker lock(&g_logMutex);
    g_log << msg;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(captureHandler);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace MolterTest {

QStringList capturedLog() {
    QMutexLocker lock(&g_logMutex);
    // The copy is made under the lock, so a caller can walk it while other threads go on logging.
    return g_log;
}

void clearCapturedLog() {
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

QString findSecretInLog(const QStringList& secrets) {
    const QStringList log = capturedLog();
    for (const QString& secret : secrets) {
        // Every string contains the empty one, so an empty secret would match the first line and
        // be returned, which callers read as "nothing found", hiding the secrets after it.
        if (secret.isEmpty()) continue;
        for (const QString& line : log) {
            if (line.contains(secret)) return secret;
        }
    }
    return {};
}

Tree snapshot(const QString& root) {
    Tree tree;
    // Hidden entries are needed for dot files such as the copy journal. Links to folders are not
    // entered, since FollowSymlinks is not given, so a link cycle cannot keep the walk going.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        // Tested before isDir(), which follows a link and would record a link to a folder as a
        // plain folder.
        if (info.isSymLink()) {
            tree[rel] = "<link>" + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            tree[rel] = "<dir>";
        } else {
            tree[rel] = readFile(info.filePath());
        }
    }
    return tree;
}

std::string treeDiff(const Tree& actual, const Tree& expected) {
    std::string diff;
    // A path in both trees is listed twice until the duplicates go, and sorting fixes the order of
    // the report. With actual {a, b} and expected {b, c}, and b equal in both, the result is
    // "extra a" and then "missing c".
    QStringList keys = actual.keys() + expected.keys();
    keys.removeDuplicates();
    keys.sort();
    for (const QString& key : keys) {
        if (!actual.contains(key)) {
            diff += "missing " + key.toStdString() + "\n";
        } else if (!expected.contains(key)) {
            diff += "extra " + key.toStdString() + "\n";
        } else if (actual.value(key) != expected.value(key)) {
            diff += "changed " + key.toStdString() + "\n";
        }
    }
    return diff;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

int runProgram(const QString& program, const QStringList& args, const QString& workDir) {
    QProcess process;
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    process.start(program, args);
    // The bounds add up: 10 s to start, 60 s to finish. After kill() the short wait lets the child
    // end before the QProcess is destroyed.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    // A crashed program has no meaningful exit code, so it gives -1 as well.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool make7z(const QString& archive, const QString& contentDir) {
    // The "a" command adds to an archive that already exists, so entries of an older one would
    // stay in it.
    QFile::remove(archive);
    // Entry names are relative to contentDir because 7z runs there. A relative archive path would
    // be resolved there too, so pass an absolute one.
    return runProgram("/usr/bin/7z", {"a", "-bd", archive, "."}, contentDir) == 0;
}

RsaPair makeRsaPair() {
    RsaPair pair;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(1024), EVP_PKEY_free);
    if (!key) return pair;
    auto pem = [&](bool priv) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (priv) {
            PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        } else {
            PEM_write_bio_PUBKEY(bio.get(), key.get());
        }
        char* data = nullptr;
        // data points into the BIO's own buffer, so the bytes must be copied before bio is freed
        // on return.
        const long len = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, static_cast<int>(len));
    };
    pair.publicPem = pem(false);
    pair.privatePem = pem(true);
    return pair;
}

QByteArray privateDecrypt(const QByteArray& base64Cipher, const QByteArray& privatePem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(privatePem.constData(), privatePem.size()),
                                                  BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key) return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    // The padding can be set only after the init call, and must match what the encrypting side
    // used.
    if (EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0) {
        return {};
    }
    const QByteArray cipher = QByteArray::fromBase64(base64Cipher);
    size_t outLen = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.constData());
    // Without an output buffer the call gives only an upper bound, 128 bytes for a 1024-bit key.
    // The second call sets the true length, such as 16, and the resize below cuts the rest.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLen, in, cipher.size()) <= 0) return {};
    QByteArray out(static_cast<int>(outLen), '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, in,
                         cipher.size()) <= 0)
        return {};
    out.resize(static_cast<int>(outLen));
    return out;
}

SelfSignedCert makeSelfSignedCert(const char* commonName) {
    SelfSignedCert out;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) return out;
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Issuer equal to subject makes it self-signed. Signing comes last because the signature
    // covers all fields set before it.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return out;
    auto toPem = [](auto write) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        write(bio.get());
        char* data = nullptr;
        const long len = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, static_cast<int>(len));
    };
    out.certPem = toPem([&](BIO* bio) { PEM_write_bio_X509(bio, cert.get()); });
    out.keyPem = toPem(
        [&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return out;
}

void AppDirFixture::SetUp() {
    ASSERT_TRUE(tmp.isValid());
    // Resolves links in the temporary path, which must exist for this, so that paths can be
    // compared as text.
    appDir = QFileInfo(tmp.path()).canonicalFilePath();
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(appDir));
    Molter::Testing::SetApplicationDir(appDir);
    Molter::Testing::SetApplicationFilePath(appDir + "/WardexLite");
    Molter::Testing::SetFreeSpaceQuery(nullptr);
    Molter::Testing::SetArchiverTimeoutMs(0);
    clearCapturedLog();
}

void AppDirFixture::TearDown() {
    // Leaves the folder before tmp, destroyed after TearDown, removes it.
    QDir::setCurrent(oldCwd);
    Molter::Testing::SetApplicationDir(QString());
    Molter::Testing::SetApplicationFilePath(QString());
    Molter::Testing::SetFreeSpaceQuery(nullptr);
    Molter::Testing::SetArchiverTimeoutMs(0);
}

void AppDirFixture::writeClusterKey() {
    QByteArray key(32, '\0');
    // A fixed pattern, the same on every run: 11, 48, 85 and so on, wrapping at 256, so i = 7
    // gives 270 - 256 = 14.
    for (int i = 0; i < key.size(); ++i) key[i] = static_cast<char>((i * 37 + 11) & 0xff);
    ASSERT_TRUE(writeFile(path("Conf/System/cluster.key"), key));
}

}  // namespace MolterTest
