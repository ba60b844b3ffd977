#pragma once
// The client's display state: flags of what the main window shows at the
// moment (zone states that some alarm types read). Safe from any thread.

#include "KWDXComponent_export.h"

class KWDXCOMPONENT_EXPORT CCurrentState {
public:
    static CCurrentState* Instance();

    // The flags; the simulated client shows no state: 0.
    int GetType() const { return 0; }

private:
    CCurrentState() = default;
};
