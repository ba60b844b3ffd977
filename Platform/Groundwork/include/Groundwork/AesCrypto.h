#pragma once

#include <QByteArray>
#include <QString>

#include "Groundwork_export.h"

namespace Groundwork {
// AES-256-CBC with a random IV in front of the cipher text. The 32-byte key is read from
// "Conf/System/cluster.key" below the current folder, written at installation; there is no built-in
// key, so without the file both return -1. 0 on success, -1 on any failure (bad padding included).
GROUNDWORK_EXPORT int AES_Encrypt(const QByteArray& in, QByteArray& out);
GROUNDWORK_EXPORT int AES_Decrypt(const QByteArray& in, QByteArray& out);
GROUNDWORK_EXPORT QString AES_KeyFilePath();
}  // namespace Groundwork
