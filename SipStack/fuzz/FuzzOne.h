#pragma once
#include <stddef.h>
#include <stdint.h>

// Frames, parses, prints, re-parses and clones one input; never fails.
void sipFuzzOne(const uint8_t* data, size_t size);
