#include <Infra/Log.h>
#include <stdarg.h>
#include <stdio.h>

#include "Utils/SipDefs.h"

void sip_logWrite(int level, const char* file, const char* func, int line, const char* fmt, ...) {
    // Parsing hostile input logs often; skip the formatting when nobody listens.
    if (level > Tarsk::Infra::getPrintLogLevel()) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Infra_logFilter(level, "SipStack", file, func, line, "", "%s", text);
}
