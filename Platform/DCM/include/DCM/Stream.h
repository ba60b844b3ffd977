#pragma once
// Live video of the simulated cameras (the render component is in
// IRenderComponent.h). There is no decoding: a stream delivers one frame
// record a second (camera, time, stream, sequence), which the player windows
// paint as text.
//
// Threads: frames reach the sink on the thread "DcmStream", the first about
// 300 ms after the open. CloseStream returns only when no frame call to that
// stream is running or will start (called from inside the sink's OnFrame it
// only marks the stream). Handles are never reused in a process.

#include <cstdint>
#include <string>

#include "DCM_export.h"

namespace DCM {

struct SimFrame {
    std::string cameraId;    // "device$1$0$channel number"
    std::string cameraName;  // UTF-8
    int streamType = 1;      // 1 main, 2 assist 1, 3 assist 2
    int64_t time = 0;        // seconds since 1970
    int64_t sequence = 0;    // from 1 per stream
};

class DCM_EXPORT IFrameSink {
public:
    virtual void OnFrame(const SimFrame& frame) = 0;

protected:
    virtual ~IFrameSink();
};

class DCM_EXPORT IRealStreamComponent {
public:
    // A handle of 1 or more; -1 for an unknown camera or a device that is
    // not reachable.
    virtual int64_t OpenLiveStream(const char* cameraId, int streamType, IFrameSink* sink) = 0;
    // 0, or -1 for a handle that is not open.
    virtual int CloseStream(int64_t handle) = 0;

protected:
    virtual ~IRealStreamComponent();
};

// The process's components; nothing starts before the first open.
DCM_EXPORT IRealStreamComponent* GetRealStreamComponent();
// Closes every stream and stops "DcmStream".
DCM_EXPORT void ShutdownStreams();

}  // namespace DCM
