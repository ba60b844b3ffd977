// Logging shared by the cipher sources: module "SecurityUnit", the caller's
// source name, and OpenSSL's first queued error as text.
#pragma once

#include <Infra/Log.h>
#include <openssl/err.h>

#define SEC_LOG(level, ...) \
    Infra_logFilter((level), "SecurityUnit", kLogFile, __func__, __LINE__, "", __VA_ARGS__)

namespace SecUnit {

struct ErrText {
    char text[512] = {0};
    // The rest of the queue is dropped so that a later failure reports its own cause.
    ErrText() {
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        ERR_clear_error();
    }
};

}  // namespace SecUnit
