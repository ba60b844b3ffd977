/*
 * Turns a secret into text that can be stored, and back, with OpenSSL's AES-256-GCM. Seal gets its
 * key through MakeKey, which creates the key file when ReadKey finds no usable one; Open goes to
 * ReadKey directly, so opening a text creates no key. Both sides share one byte layout and must
 * change together. The caller's output string is written only once a call has succeeded.
 */
#include "SecretBox.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

#include "Common/SaveWhole.h"
#include "Groundwork/DamagedFile.h"

namespace Groundwork {
namespace SecretBox {
namespace {

// Sizes in bytes: AES-256 needs a 32-byte key, and 12 is GCM's default nonce length, which neither
// side overrides. Another value here would make texts already saved unreadable.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
const char kPrefix[] = "v1:";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QString KeyFile(const QString& folder) { return QDir(folder).absoluteFilePath(QStringLiteral("System.key")); }

// A file of another length counts as no key, but key has been overwritten by then, so use it only
// after true.
bool ReadKey(const QString& folder, QByteArray& key) {
    QFile file(KeyFile(folder));
    if (!file.open(QIODevice::ReadOnly)) return false;
    key = file.readAll();
    return key.size() == kKeySize;
}

// The key is the owner's alone from its first byte, and in place before any
// secret sealed with it is saved. A key file that holds no key is kept aside
// first, never written over.
bool MakeKey(const QString& folder, QByteArray& key) {
    // An existing key is reused, so texts sealed earlier can still be opened.
    if (ReadKey(folder, key)) return true;
    if (QFile::exists(KeyFile(folder)) &&
        KeepDamagedFile(
            KeyFile(folder), KeepDamaged::Move, QStringLiteral("it holds no key"),
            QCoreApplication::translate("Groundwork", "Passwords saved with it must be entered again."))
            .isEmpty())
        return false;
    // Reached with no key file in the way: either there was none or it has been kept aside.
    key.resize(kKeySize);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) return false;
    QString why;
    return SaveWhole(KeyFile(folder), key, why, MakeFolder::Yes, 0600);
}

}  // namespace

bool Seal(const QString& keyFolder, const QString& secret, QString& sealed) {
    // Returns before MakeKey, so an empty secret does not create a key file.
    if (secret.isEmpty()) {
        sealed.clear();
        return true;
    }
    QByteArray key;
    if (!MakeKey(keyFolder, key)) return false;
    const QByteArray plain = secret.toUtf8();
    // A secret of 8 UTF-8 bytes takes 12 + 8 + 16 = 36 bytes, hence 48 base64 characters after the
    // prefix.
    QByteArray out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // GCM must not see the same nonce twice under one key, so each call draws a new one; the same
    // secret therefore seals to a different text each time.
    if (RAND_bytes(nonce, kNonceSize) != 1) return false;

    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    auto* body = nonce + kNonceSize;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.constData()), nonce) != 1)
        return false;
    if (EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                          plain.size()) != 1)
        return false;
    total = len;
    // GCM adds no bytes here, but the tag can be read only after this call.
    if (EVP_EncryptFinal_ex(ctx.get(), body + total, &len) != 1) return false;
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + total) != 1) return false;
    sealed = QString::fromLatin1(kPrefix) + QString::fromLatin1(out.toBase64());
    return true;
}

bool Open(const QString& keyFolder, const QString& sealed, QString& secret) {
    if (sealed.isEmpty()) {
        secret.clear();
        return true;
    }
    if (!sealed.startsWith(QLatin1String(kPrefix))) return false;
    const QByteArray raw = QByteArray::fromBase64(sealed.mid(3).toLatin1());
    // Keeps bodySize from going negative; exactly 28 bytes leave an empty body.
    if (raw.size() < kNonceSize + kTagSize) return false;
    QByteArray key;
    if (!ReadKey(keyFolder, key)) return false;

    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    const int bodySize = raw.size() - kNonceSize - kTagSize;
    QByteArray tag = raw.right(kTagSize);
    QByteArray plain(bodySize, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.constData()), nonce) != 1)
        return false;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, nonce + kNonceSize,
                          bodySize) != 1)
        return false;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1) return false;
    int last = 0;
    // This is where the tag is checked. The bytes decrypted above are unproven until it succeeds,
    // so secret is assigned only afterwards.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &last) != 1)
        return false;
    secret = QString::fromUtf8(plain.left(len + last));
    return true;
}

}  // namespace SecretBox
}  // namespace Groundwork
