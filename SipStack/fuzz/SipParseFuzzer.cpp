// libFuzzer entry over framing and parsing.
#include <Infra/Log.h>

#include "FuzzOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Tarsk::Infra::setPrintLogLevel(1), true);
    (void)quiet;
    sipFuzzOne(data, size);
    return 0;
}
