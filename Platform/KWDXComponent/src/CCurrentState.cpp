/*
 * Shares one state object, built on first call; callers must not delete it.
 */
#include "KWDXComponent/CCurrentState.h"

CCurrentState* CCurrentState::Instance() {
    static CCurrentState state;
    return &state;
}
