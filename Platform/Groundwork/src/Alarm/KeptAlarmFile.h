// The room on disk where the client keeps, while it runs, the alarm events
// its store cannot take (a full disk, a store it may not write):
// "UserData/Alarm.db.~wdx~kept", made at its full size when the event
// manager starts, so that what goes into it later needs no new space. Each
// event goes in as it is kept, a handling given to it afterwards goes in
// after it, and an event once stored (or gone with its device) is marked
// done. The next start finds what was not done, in the order it came, and
// stores it first. The room also holds the alarms lost that no notice kept
// (their number, times and cause) until a start has told them.
//
// The file: a page of head (a magic, the numbering's floor, the time the
// client ended with events left, the lost alarms), then the records, each
// its length, a checksum, a done mark and its content, numbered upwards; the
// first record that is short, damaged or numbered below the one before ends
// them (the room emptied starts again at its front, above the floor).
//
// Safe from any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmRecords.h"

namespace Groundwork {

class KeptAlarmFile {
public:
    struct Entry {
        uint64_t seq = 0;
        AlarmEvent event;
        bool handled = false;
        AlarmHandling handling;
        // Not in the file: the event's number while kept (its eventId
        // until stored), and whether an earlier run kept it.
        int32_t provisional = 0;
        bool fromLastRun = false;
    };
    struct Lost {
        int64_t count = 0;
        // The lost events' times, seconds since 1970.
        int64_t from = 0;
        int64_t to = 0;
        QString cause;
    };

    // Relative to the application folder.
    static QString Path();

    KeptAlarmFile() = default;
    KeptAlarmFile(const KeptAlarmFile&) = delete;
    KeptAlarmFile& operator=(const KeptAlarmFile&) = delete;
    ~KeptAlarmFile();

    // Makes the room (or opens the one an earlier run left) and reads what
    // is in it: the events not done, with their handlings; the lost alarms
    // not yet told; when the client ended with events left (0: unknown).
    // false, with why, when there is no room.
    bool Open(std::vector<Entry>& left, Lost& lost, int64_t& endedAt, QString& why);
    bool IsOpen() const;
    // Puts the event in: its number, 0 when the room is full (or none).
    uint64_t Add(const AlarmEvent& event);
    // A handling of the event numbered seq; false when it found no room.
    bool AddHandling(uint64_t seq, const AlarmHandling& handling);
    // These events are stored now, or left with their device.
    void Done(const std::vector<uint64_t>& seqs);
    // No event is kept any more: the room is empty again.
    void Empty();
    // The lost alarms not yet told at a start (count 0: none).
    void SetLost(const Lost& lost);
    Lost GetLost() const;
    void SetEnded(int64_t when);
    // Makes what went in last a power cut.
    void Sync();

private:
    bool WriteHeadLocked();
    uint64_t AppendLocked(const QByteArray& content, uint64_t seq);
    void ReadLocked(std::vector<Entry>& left);

    mutable std::mutex m_mutex;
    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_end = 0;
    uint64_t m_floor = 0;
    uint64_t m_nextSeq = 1;
    int64_t m_endedAt = 0;
    Lost m_lost;
    // Where each event not done lies.
    std::unordered_map<uint64_t, int64_t> m_offsets;
};

}  // namespace Groundwork
