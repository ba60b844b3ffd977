#pragma once
// The client operation log as the host's components see it: the description
// codes, one row, and the search component that counts and pages rows.

#include <cstdint>
#include <map>
#include <string>

#include "DCM_export.h"

namespace DCM {

// Description codes of the client operation log (0 to 44).
enum clientlog_decrinfo_e : int {
    CLIENTLOG_ALL = 0,
    CLIENTLOG_USER_LOGIN = 1,
    CLIENTLOG_USER_LOGOUT = 2,
    CLIENTLOG_START_PLAY = 3,
    CLIENTLOG_STOP_PLAY = 4,
    CLIENTLOG_START_RECORD = 5,
    CLIENTLOG_STOP_RECORD = 6,
    CLIENTLOG_START_PLAYBACK = 7,
    CLIENTLOG_STOP_PLAYBACK = 8,
    CLIENTLOG_DOWNLOAD_RECORD = 9,
    CLIENTLOG_PTZ_CONTROL = 10,
    CLIENTLOG_ADD_GROUP = 11,
    CLIENTLOG_DELETE_GROUP = 12,
    CLIENTLOG_ADD_DEVICE = 13,
    CLIENTLOG_DELETE_DEVICE = 14,
    CLIENTLOG_MODIFY_DEVICE = 15,
    CLIENTLOG_QUERY_FORM = 16,
    CLIENTLOG_ADD_ROLE = 17,
    CLIENTLOG_DELETE_ROLE = 18,
    CLIENTLOG_ADD_USER = 19,
    CLIENTLOG_DELETE_USER = 20,
    CLIENTLOG_BACKUP_SUCCESS = 21,
    CLIENTLOG_BACKUP_FAILED = 22,
    CLIENTLOG_BACKUP_PLATCONFIG_SUCCESS = 23,
    CLIENTLOG_BACKUP_PLATCONFIG_FAILED = 24,
    CLIENTLOG_RESTORE_SUCCESS = 25,
    CLIENTLOG_RESTORE_FAILED = 26,
    CLIENTLOG_VIDEO_LOST = 27,
    CLIENTLOG_EXTERNAL_ALARM = 28,
    CLIENTLOG_MOTION_DETECT = 29,
    CLIENTLOG_VIDEO_SHELTER = 30,
    CLIENTLOG_AUDIO_ABNORMAL = 31,
    CLIENTLOG_MUTATION_DETECTION = 32,
    CLIENTLOG_DEFOCUS_DETECTION = 33,
    CLIENTLOG_IPC_EXTERNAL_ALARM = 34,
    CLIENTLOG_IPC_OFFLINE = 35,
    CLIENTLOG_ABNORMALITY_ALARM = 36,
    CLIENTLOG_IVS_ALARM = 37,
    CLIENTLOG_ACS_ALARM = 38,
    CLIENTLOG_ACS_NORMAL_ALARM = 39,
    CLIENTLOG_ACS_ABNORMAL_ALARM = 40,
    CLIENTLOG_SYSTEM_UPGRADE = 44,
};

// One row of the client operation log. Texts are NUL-terminated UTF-8.
class DCM_EXPORT ClientLogInfo {
public:
    ClientLogInfo();
    virtual ~ClientLogInfo();

    char userName[64];
    int64_t operTime = 0;  // seconds since 1970
    int32_t logType = 0;   // 1 a system row; any other value an operation row
    int32_t decrInfo = 0;  // clientlog_decrinfo_e
    char devName[356];
    char chnlName[256];
    char note[1024];
};

// Counts and pages the client operation log. Both calls are synchronous and
// answer 0 on success. start and end are seconds since 1970 (both included);
// keyword is UTF-8, or null for none; codes maps a running index to a
// description code (an empty map matches nothing).
class DCM_EXPORT IClientLogSearchComponent {
public:
    virtual int QueryClientLogCount(unsigned int start, unsigned int end, const char* keyword,
                                    std::map<int, int> codes, int& count) = 0;
    // Rows from offset on, at most count (0: every matching row), newest
    // first, keyed 0, 1, 2 ... The rows are new objects the caller owns.
    virtual int QueryClientLog(unsigned int start, unsigned int end, const char* keyword,
                               std::map<int, int> codes, int offset, int count,
                               std::map<int, ClientLogInfo*>& rows) = 0;
    // The text the client shows for each description code (UTF-8): a
    // keyword then also finds the rows whose shown description holds it,
    // as it finds those whose user, device, channel or note does.
    virtual void SetDescriptionTexts(const std::map<int, std::string>& texts) = 0;

protected:
    virtual ~IClientLogSearchComponent();
};

}  // namespace DCM
