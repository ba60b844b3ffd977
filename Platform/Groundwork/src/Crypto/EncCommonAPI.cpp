/*
 * Encrypts a short byte array with an RSA public key given as PEM text, using OAEP padding, and
 * returns the result as Base64. An empty array means that a step failed.
 */
#include "Groundwork/EncCommonAPI.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

QByteArray EncCommonAPI::rsaPubEncrypt(const QByteArray& doc, const QByteArray& pem) {
    // The BIO reads the bytes of pem in place, so pem must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), BIO_free);
    if (!bio) return {};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key) return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0) {
        return {};
    }
    const auto* in = reinterpret_cast<const unsigned char*>(doc.constData());
    size_t outLen = 0;
    // Without an output buffer this call only reports the size to reserve. OAEP limits the input:
    // a 2048-bit key with the default SHA-1 takes 256 - 42 = 214 bytes.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, in, static_cast<size_t>(doc.size())) <= 0) return {};
    QByteArray out(static_cast<int>(outLen), '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, in,
                         static_cast<size_t>(doc.size())) <= 0) {
        return {};
    }
    out.resize(static_cast<int>(outLen));
    return out.toBase64();
}
