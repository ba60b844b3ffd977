// libFuzzer entry over framing and parsing; a broken parse property stops the
// run with the input saved.
#include <Infra/Log.h>
#include <stdio.h>
#include <stdlib.h>

#include "FuzzOne.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Tarsk::Infra::setPrintLogLevel(1), true);
    (void)quiet;
    const std::string broken = sipFuzzOne(data, size);
    if (!broken.empty()) {
        fprintf(stderr, "SIP parse property broken: %s\n", broken.c_str());
        abort();
    }
    return 0;
}
