#pragma once
#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DNetUtil {
public:
    // Resolves a host name or address text into numeric address text
    // (IPv4 preferred). 0 when resolved, -1 otherwise (out is then empty).
    static int ResolveAddr(const char* host, char out[46]);
};

}  // namespace kbl
