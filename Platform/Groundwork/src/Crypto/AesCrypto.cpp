/*
 * Encrypts and decrypts byte arrays with AES-256 in CBC mode, under a key read from its file on
 * each call. Encryption puts a new random IV in front of the ciphertext and decryption takes it
 * back from there, so the output of one is the input of the other. Both return 0 or -1 and assign
 * the output only on success.
 */
#include "Groundwork/AesCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QFile>
#include <memory>

namespace {
constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 16;

bool readKey(QByteArray& key) {
    QFile file(Groundwork::AES_KeyFilePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Asking for one byte more than a key exposes a file that is too long: it gives 33 bytes and
    // is refused, not cut to 32.
    key = file.read(kKeyBytes + 1);
    return key.size() == kKeyBytes;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

int runCipher(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in,
              QByteArray& out) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return -1;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) return -1;
    // Padding adds 1 to 16 bytes, so 5 bytes become 16 and 16 become 32; one extra block is enough
    // room.
    out.resize(in.size() + kIvBytes);
    int len = 0;
    int total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(in.constData()),
                         in.size()) != 1)
        return -1;
    total = len;
    if (EVP_CipherFinal_ex(ctx.get(), o + total, &len) != 1) return -1;
    out.resize(total + len);
    return 0;
}
}  // namespace

namespace Groundwork {
QString AES_KeyFilePath() { return QStringLiteral("Conf/System/cluster.key"); }

int AES_Encrypt(const QByteArray& in, QByteArray& out) {
    QByteArray key;
    if (!readKey(key)) return -1;
    QByteArray iv(kIvBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kIvBytes) != 1) return -1;
    QByteArray cipher;
    if (runCipher(true, key, iv, in, cipher) != 0) return -1;
    out = iv + cipher;
    return 0;
}

int AES_Decrypt(const QByteArray& in, QByteArray& out) {
    QByteArray key;
    if (!readKey(key)) return -1;
    // The least that can be decrypted is 32 bytes, the IV and one block, since even an empty text
    // is padded to a full block.
    if (in.size() < 2 * kIvBytes || in.size() % kIvBytes != 0) return -1;
    QByteArray plain;
    if (runCipher(false, key, in.left(kIvBytes), in.mid(kIvBytes), plain) != 0) return -1;
    out = plain;
    return 0;
}
}  // namespace Groundwork
