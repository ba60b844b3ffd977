#pragma once
// The logic library's access-control service: card record queries on access
// controllers, the attendance points, and the client's attendance rows.
//
// A query answers on the thread "KWDXLogic", as the device manager's events
// do, with events to the service's observers: NotifyEvent 1188 for each batch
// of at most 100 card records (payload: std::vector<tagAccessCardRecInfo>*,
// valid during the call only; total: the records the query found), one last
// 1188 without records, then ResponseEvent 1177 (result 0, or the SDK's
// error code when the device refused or could not be reached). Every event
// carries the device id and, as requestId, the query's number. A stopped
// query sends nothing more. RemoveObserver waits as the device manager's
// does.
//
// A device that keeps its records newest first answers newest first and
// without a lower bound: its reader stops the query once it is past the
// range's start.

#include <cstdint>
#include <string>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic_export.h"

namespace Quelt {
struct DevLogin_Info;
}

namespace KWDXLogic {

constexpr int EVENT_CARD_QUERY_END = 1177;
constexpr int EVENT_CARD_RECORDS = 1188;

// One attendance row of the client.
struct tagAccessAttendanceData {
    uint32_t nPersonId = 0;
    int64_t nAttendanceTime = 0;  // milliseconds since 1970
    int64_t nPassValue = 0;
    int32_t nPassCode = 0;
    int32_t nAttendanceMethod = 0;
    std::string strCardNo;  // UTF-8
    std::string strRemark;
    int64_t nDeviceId = 0;
    int32_t nChannel = 0;
    std::string strPicture;  // the picture's file name, UTF-8
};

// One card record as a controller reports it.
struct tagAccessCardRecInfo {
    std::string strCardNo;  // Latin-1
    std::string strUserId;  // UTF-8
    int32_t nChannel = 0;
    int64_t nTime = 0;  // milliseconds since 1970
    int32_t nPassCode = 0;
    int32_t nAttendanceMethod = 0;
    std::string strPicturePath;
    bool bUTC = true;  // false: the device's local time
    int64_t nPassValue = 0;
};

struct tagAccessAttendancePoint {
    int64_t nDeviceId = 0;
    std::string strName;
};

class KWDXLOGIC_EXPORT IAccessControl {
public:
    // 0, or -1 for null or an observer already added.
    virtual int AddObserver(IKWDXLogicObserver* observer) = 0;
    virtual int RemoveObserver(IKWDXLogicObserver* observer) = 0;
    // Starts reading the device's card records from startMs to endMs (both
    // included) with the login; a query of the same device that runs is
    // replaced. Non-zero (the query's number) when it started; 0 for a
    // device the client does not have.
    virtual int StartQueryCardRecord(int64_t deviceId, int64_t startMs, int64_t endMs,
                                     const Quelt::DevLogin_Info& login, int reserved) = 0;
    // 0; nothing happens when no query of the device runs.
    virtual int StopQueryCardRecord(int64_t deviceId) = 0;
    // The devices whose records count as attendance; 0.
    virtual int GetAttendancePoints(std::vector<tagAccessAttendancePoint>& points) = 0;
    // Stores the rows in "UserData/Access.db" in one transaction; 0, or -1
    // when the database cannot be written.
    virtual int SaveAttendanceData(const std::vector<tagAccessAttendanceData>& rows) = 0;

protected:
    virtual ~IAccessControl();
};

// The process's one access-control service.
KWDXLOGIC_EXPORT IAccessControl* GetAccessControl();

}  // namespace KWDXLogic
