// Accept thread of the attendance server.
#ifndef FACEGATE_MONITORTHREAD_H
#define FACEGATE_MONITORTHREAD_H

#include "Facegate/Facegate.h"
#include "kbl/DThread.h"

class MonitorThread : public kbl::DThread {
public:
    MonitorThread(FaceAttendance::Facegate* server, int timeout);
    ~MonitorThread() override;
    int run() override;

    static FaceAttendance::Facegate* m_pFacegate;

private:
    int m_nTimeout;
};

#endif
