// The allocator's setting for the whole of a client's process. It is made
// once, where the process starts: the program's main, and each benchmark
// that runs the client in its own process, before the application object
// and before any thread of the client, so that every heap (the threads'
// too) works under it from its first block. Nothing else in the process
// changes the allocator's settings.
//
//   - A block of kMapApartBytes (4 MB) or more is mapped on its own and
//     given back when it is freed. Anything smaller comes from a heap, so
//     that a buffer made again and again reuses the heap's pages in place:
//     an alarm picture's image (704 x 576, 32 bits a pixel: 1,622,016
//     bytes), which the SDK's thread paints and the alarm centre decodes
//     again for every alarm. In an alarm storm on the shipped site it is
//     the only block above 32 KB that recurs, and the largest block made at
//     all is 3.9 MB (once); on a site of 100,000 recorders the client makes
//     some 60 blocks of 4 MB or more in its whole run, none of them per
//     event.
//   - A heap keeps at most kKeptFreeTopBytes (4 MB) free at its top: past
//     that, its free top goes back to the system as it is freed, down to
//     glibc's pad. What the threads that told an outage or a storm of a big
//     site freed goes back with it (malloc_trim reaches only the main
//     heap's top). It is well above a picture and what usually lies free
//     beside it, so that a picture freed at a heap's top stays there for
//     the next one.
//
// glibc's default moves both with each mapped block freed (to its size, and
// twice that: up to 32 MB and 64 MB a heap), so that after a big site's
// load a storm's blocks stayed with the heaps of the threads that told it.
// Setting either one fixes both for the process's life: set later, at some
// library's first use, it would fix the threshold wherever the process had
// taken it by then (seen between 140 KB and 1 MB), and each alarm's picture
// would be mapped and faulted in anew (bench/alarm_storm on the shipped site
// at an alarm every 4 ms: some 65,000 minor page faults a second and 2.4
// times the processor time, against some 250 with this setting).
#pragma once

#include <cstddef>

namespace ProcessHeap {

constexpr size_t kMapApartBytes = 4u << 20;
constexpr size_t kKeptFreeTopBytes = 4u << 20;

// Makes the setting; once per process, later calls do nothing.
void SetUp();

}  // namespace ProcessHeap
