#pragma once
// Between the stream component and the record-access component: the
// recordings follow their streams' frames and closes.

#include <cstdint>

#include "DCM/Stream.h"

namespace DCM {
namespace Internal {

// Whether the stream is open (a recording may start on it).
bool IsStreamOpen(int64_t handle);
// A frame of the stream, on the stream thread: its recordings write a line.
void RecordFrame(int64_t handle, const SimFrame& frame);
// The stream closed: its recordings fail their check from now on.
void RecordStreamClosed(int64_t handle);

}  // namespace Internal
}  // namespace DCM
