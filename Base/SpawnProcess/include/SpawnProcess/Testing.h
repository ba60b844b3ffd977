// Test seams of SpawnProcess.h; no deliverable includes this header.
#pragma once

namespace SpawnTesting {

// Behave as if the kernel refused process descriptors (an older kernel, a
// container's system-call filter): ends are then looked for by polling.
void RefuseProcessDescriptors(bool refuse);

}  // namespace SpawnTesting
