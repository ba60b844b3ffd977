// Accept thread of the attendance server.
#pragma once

#include "Facegate/Facegate.h"
#include "kbl/DThread.h"

class MonitorThread : public kbl::DThread {
public:
    MonitorThread(FaceAttendance::Facegate* server, int timeout);
    ~MonitorThread() override;
    int run() override;

    // Static, so one server serves the whole class: the constructor called last decides which one
    // run() uses.
    static FaceAttendance::Facegate* m_pFacegate;

private:
    int m_nTimeout;
};
