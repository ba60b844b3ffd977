// Seams for the server's tests: a clock for the heartbeat time-out and the
// length of one receive wait, so that tests run in milliseconds.
#pragma once

#include <ctime>

namespace FaceAttendance {
namespace Testing {

using Clock = time_t (*)();
// Null restores the system clock.
void SetClock(Clock clock);
// Longest wait of one receive; 3000 ms by default.
void SetRecvWaitMs(int milliseconds);
// How long a send may make no progress before the connection is given up.
void SetSendStallMs(int milliseconds);

time_t Now();
int RecvWaitMs();

}  // namespace Testing
}  // namespace FaceAttendance
