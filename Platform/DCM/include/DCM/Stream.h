#pragma once
// Live video of the simulated cameras (the render component is in
// IRenderComponent.h). There is no decoding: a stream delivers one frame
// record a second (camera, time, stream, sequence), which the player windows
// paint as text and the local recordings write as a line.
//
// Threads: frames and first-data notices reach their sinks and listeners on
// the thread "DcmStream", the first about 300 ms after the open. CloseStream
// returns only when no frame call to that stream is running or will start
// (called from inside the sink's OnFrame it only marks the stream); a
// listener's removal likewise waits for its running callback. Handles are
// never reused in a process.

#include <cstdint>
#include <string>

#include "DCM_export.h"

namespace DCM {

// Stream types.
enum RealStream_StreamType_e { RealStream_Main = 1, RealStream_Assist1 = 2, RealStream_Assist2 = 3 };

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

// Callbacks of the real-stream component, on the "DcmStream" thread. Every
// one gets the stream handle and the user value the listener was added with.
class DCM_EXPORT IRealStreamListener {
public:
    virtual int OnGetStreamResult(int error, int handle, void* user) = 0;
    virtual int OnCloseStreamResult(int error, int handle, void* user) = 0;
    virtual int OnStreamRunState(int state, int handle, void* user) = 0;
    virtual int OnReGetStreamResult(int error, int handle, void* user) = 0;
    // The first data of a stream opened for recording (error 0), or its
    // failure (error not 0: the camera's device is offline or unknown).
    virtual int OnFirstStreamOccur(int error, int handle, void* user) = 0;
    virtual int OnStreamNotify(int code, int handle, void* user) = 0;
    virtual int OnStreamTimeOut(int handle, void* user) = 0;
    virtual int OnOpenFailedNotify(int error, int handle, void* user) = 0;

protected:
    virtual ~IRealStreamListener();
};

class IRecordAccessComponent;

class DCM_EXPORT IRealStreamComponent {
public:
    // A handle of 1 or more; -1 for an unknown camera or a device that is
    // not reachable.
    virtual int64_t OpenLiveStream(const char* cameraId, int streamType, IFrameSink* sink) = 0;
    // Opens a stream for recording; a handle, or -1 for a camera id that
    // names no device. First data (or, for an offline device, its failure)
    // reaches the listeners on the stream thread.
    virtual int OpenRecordStream(const char* cameraId, int streamType, void* recordSink,
                                 IRecordAccessComponent* recordAccess, void* user, int reserved1,
                                 int reserved2) = 0;
    // 0, or -1 for a handle that is not open. A recording of the stream
    // fails its check afterwards.
    virtual int CloseStream(int64_t handle) = 0;
    // 0, or -1 for null or a listener already added.
    virtual int AddListener(IRealStreamListener* listener, void* user) = 0;
    virtual int RemoveListener(IRealStreamListener* listener) = 0;

protected:
    virtual ~IRealStreamComponent();
};

// The process's components; nothing starts before the first open.
DCM_EXPORT IRealStreamComponent* GetRealStreamComponent();
// Closes every stream and stops "DcmStream".
DCM_EXPORT void ShutdownStreams();

// The host's monitor service: told which stream a recording will use.
class DCM_EXPORT IMonitor {
public:
    virtual void SetMonitorStream(int64_t deviceId, int channel, int streamType) = 0;

protected:
    virtual ~IMonitor();
};

DCM_EXPORT IMonitor* GetMonitor();

}  // namespace DCM
