#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

// Frames, parses, prints, re-parses and clones one input. Returns an empty
// text when the parse properties hold: every parsed header is found by its
// name (and its compact form), the printed message parses again into the same
// start line, headers, parameters (in order), URIs and body, and a clone
// outlives its original. Otherwise it says what broke.
std::string sipFuzzOne(const uint8_t* data, size_t size);
