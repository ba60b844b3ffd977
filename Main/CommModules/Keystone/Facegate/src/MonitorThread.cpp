/*
 * Hands the thread over to the server's OpenMonitor and ends when that call returns; the
 * destructor calls Stop.
 */
#include "MonitorThread.h"

FaceAttendance::Facegate* MonitorThread::m_pFacegate = nullptr;

MonitorThread::MonitorThread(FaceAttendance::Facegate* server, int timeout)
    : kbl::DThread("FaceAccept"), m_nTimeout(timeout) {
    m_pFacegate = server;
}

MonitorThread::~MonitorThread() { Stop(); }

int MonitorThread::run() {
    if (m_pFacegate) m_pFacegate->OpenMonitor(m_nTimeout);
    return 0;
}
