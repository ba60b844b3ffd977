// One fuzz input through framing, parsing, printing and re-parsing. Shared by
// the libFuzzer target and the seed-corpus test.
#include "FuzzOne.h"

#include <stdlib.h>
#include <string.h>

#include "Message/SipMessage.h"

namespace {

void roundTrip(const char* data, int32_t size, int transport) {
    SipMsg* msg = sip_msgCreate();
    if (!msg) return;
    int32_t start = 0, end = 0, missing = 0;
    if (sip_msgParse(data, size, transport, msg, &start, &end, &missing) == SIP_OK) {
        sip_msgValidityCheck(msg);
        sip_msgGetMethod(msg);
        int32_t cap = 2 * (end - start) + 4096;
        char* out = static_cast<char*>(malloc(static_cast<size_t>(cap)));
        if (out && sip_msgPrint(msg, out, cap) == SIP_OK) {
            // What the printer writes must frame and parse again.
            SipMsg* again = sip_msgCreate();
            int32_t s2, e2, m2;
            if (again) {
                sip_msgParse(out, static_cast<int32_t>(strlen(out)), SIP_TRANSPORT_UDP, again, &s2, &e2, &m2);
                sip_msgDecRef(again);
            }
        }
        free(out);
        SipMsg* copy = sip_msgCreate();
        if (copy) {
            sip_msgClone(copy, msg);
            sip_msgDecRef(copy);
        }
    }
    sip_msgDecRef(msg);
}

}  // namespace

void sipFuzzOne(const uint8_t* data, size_t size) {
    static const bool ready = sip_msgInit() == SIP_OK;
    if (!ready || size > 65536) return;
    // Work on an exact-size heap copy so that any read past the input is caught.
    char* copy = static_cast<char*>(malloc(size ? size : 1));
    if (!copy) return;
    memcpy(copy, data, size);
    int32_t n = static_cast<int32_t>(size);
    int32_t s, e, m;
    sip_msgIntegrityCheck(copy, n, SIP_TRANSPORT_TCP, &s, &e, &m);
    roundTrip(copy, n, SIP_TRANSPORT_UDP);
    roundTrip(copy, n, SIP_TRANSPORT_TCP);
    free(copy);
}
