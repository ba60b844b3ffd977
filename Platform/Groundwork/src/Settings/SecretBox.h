#pragma once
// Enciphers the secrets of the settings file with a key of this user's
// configuration folder, so no secret is ever written in clear.

#include <QByteArray>
#include <QString>

namespace Groundwork {
namespace SecretBox {

// AES-256-GCM with the key of "<folder>/System.key" (32 random bytes, made
// on first use, readable by the owner only). The text is "v1:" and the
// base64 of nonce, cipher text and tag. false when no key can be had or the
// cipher fails; an empty secret gives an empty text.
bool Seal(const QString& keyFolder, const QString& secret, QString& sealed);
// The reverse; false for a text that was not sealed with this key (tampered,
// another installation's, or not sealed at all).
bool Open(const QString& keyFolder, const QString& sealed, QString& secret);

}  // namespace SecretBox
}  // namespace Groundwork
