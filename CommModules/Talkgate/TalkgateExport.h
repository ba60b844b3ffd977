// Marks the intercom's public classes and functions. The library builds with
// hidden visibility; what carries this macro is what the platform SDK links.
#pragma once

#define TALKGATE_EXPORT __attribute__((visibility("default")))
