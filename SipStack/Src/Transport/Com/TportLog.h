// Log lines of the transports: "[function: line]" first, written only when
// the print level reaches the line's level.
#pragma once

#include <Infra/Log.h>

#define TPORT_LOG(level, src, fmt, ...)                                                                   \
    do {                                                                                                  \
        if ((level) <= Tarsk::Infra::getPrintLogLevel())                                                  \
            Infra_logFilter((level), "SipStack", (src), __func__, __LINE__, "", "[%s: %d]" fmt, __func__, \
                            __LINE__, ##__VA_ARGS__);                                                     \
    } while (0)
