// Waiting with a bound on the GUI thread of a Qt test, turning its event loop.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <functional>

#include "kbtest/Wait.h"

namespace kbtest {

// One turn of the event loop for a polling wait.
inline void TurnEventLoop() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A wait may itself run inside the delivery of a posted event (a queued
    // call or a zero timer). The glib dispatcher fires its posted-event source
    // again only on a new post, so an event queued behind the running one
    // before that delivery began, such as a reply routed from another thread,
    // would sit there until the wait gives up.
    QCoreApplication::sendPostedEvents();
    QThread::msleep(1);
}

// Turns the event loop until cond holds or ms have passed; cond's last answer.
inline bool WaitTurningEventLoop(const std::function<bool()>& cond, int ms) {
    return WaitUntil(cond, ms, TurnEventLoop);
}

}  // namespace kbtest
