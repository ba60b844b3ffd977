#pragma once
// Recordings of the client and the record-access component that finds them.
//
// Finished recordings are indexed in "UserData/Record.db" (SQLite, owned by
// this library): table "records" (id INTEGER PRIMARY KEY, camera TEXT,
// start INTEGER, end INTEGER, path TEXT, alarmType INTEGER), times in seconds
// since 1970.

#include <cstdint>
#include <list>
#include <string>

#include "DCM_export.h"

namespace DCM {

// One recording found for an alarm. Texts are NUL-terminated; the file path
// is filePathHead followed by filePathTail, the menu label labelHead, " / "
// and labelTail.
struct DCM_EXPORT RecordInfo {
    RecordInfo();
    char filePathHead[260];  // the folder, with its trailing "/"
    char filePathTail[260];  // the file name
    char cameraId[64];
    char labelHead[64];  // start, "yyyy-MM-dd hh:mm:ss"
    char labelTail[64];  // end, "yyyy-MM-dd hh:mm:ss"
    int64_t startTime = 0;
    int64_t endTime = 0;
};

// Record callbacks; never called in the simulated site.
class DCM_EXPORT IRecordAccessListen {
public:
    virtual int OnRecordStatus(int status, int handle, void* user) = 0;
    virtual int OnRecordResult(int result, int handle, void* user) = 0;

protected:
    virtual ~IRecordAccessListen();
};

class DCM_EXPORT IRecordAccessComponent {
public:
    // Appends the recordings of the camera that overlap the 30 seconds
    // either side of time (seconds since 1970), oldest first. An empty list
    // means there is none (also when the index cannot be read; that is
    // logged). alarmType is not used to choose. 0, or -1 without a camera.
    virtual int QueryAlarmRecord(int64_t time, int alarmType, const char* cameraId,
                                 std::list<RecordInfo>* records) = 0;
    // Indexes a finished recording. 0, or -1 (logged) when the index cannot
    // be written.
    virtual int AddRecordIndex(const std::string& cameraId, int64_t start, int64_t end,
                               const std::string& path, int alarmType) = 0;

    // Local recordings of the streams opened with OpenRecordStream.
    // What OpenRecordStream wants as its record sink.
    virtual void* GetRecordSink() = 0;
    // Starts writing the open stream into folder (made when missing) as
    // "<cameraId with $ made _>_<yyyyMMddhhmmss>.simrec", a header line
    // ("SIMREC 1 <cameraId> <start>") and then a line per frame ("<sequence>
    // <time> <stream type>", times in seconds since 1970); a handle >= 1, or
    // 0 when the stream is unknown or closed or the file cannot be written.
    virtual int StartRecord(int streamHandle, const char* cameraId, int streamType, const char* folder,
                            const char* deviceName, const char* channelName, void* user, int mode) = 0;
    // 0 while the recording runs; -1 after a write error, after its stream
    // closed, or for an unknown handle.
    virtual int CheckRecord(int recordHandle) = 0;
    // Ends the recording and indexes it (AddRecordIndex); 0, or -1 for an
    // unknown handle.
    virtual int StopRecord(int recordHandle) = 0;
    // The file of a running or stopped recording; empty for an unknown one.
    virtual std::string GetRecordFilePath(int recordHandle) = 0;

protected:
    virtual ~IRecordAccessComponent();
};

// The process's component; nothing is opened before the first call.
DCM_EXPORT IRecordAccessComponent* GetRecordAccessComponent();

}  // namespace DCM
