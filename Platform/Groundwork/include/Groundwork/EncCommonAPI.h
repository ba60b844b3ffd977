#pragma once

#include <QByteArray>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT EncCommonAPI {
public:
    // RSA-OAEP (SHA-1) under a PEM public key, as base64 text; empty on a bad key or a too long document.
    static QByteArray rsaPubEncrypt(const QByteArray& doc, const QByteArray& pem);
};
