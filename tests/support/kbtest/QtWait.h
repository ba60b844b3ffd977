// Waiting with a bound on the GUI thread of a Qt test, turning its event loop.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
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

// Whether the GoogleTest case that ran when it was made still runs. A timer
// that a case leaves behind (it failed before the event it waited for) fires
// in a later case of the program, where the first case's locals are gone.
class SameCase {
public:
    SameCase() : m_case(::testing::UnitTest::GetInstance()->current_test_info()) {}
    bool operator()() const { return ::testing::UnitTest::GetInstance()->current_test_info() == m_case; }

private:
    const ::testing::TestInfo* m_case;
};

// Runs act on the widget that find gives as soon as it gives one: a menu or
// modal dialog that the call after this one opens and runs (tries every
// 10 ms for five seconds, while the case that asked runs).
template <typename Find, typename Act>
void WhenShown(Find find, Act act, int triesLeft = 500, SameCase sameCase = SameCase()) {
    QTimer::singleShot(10, [find, act, triesLeft, sameCase] {
        if (!sameCase()) return;
        if (auto* widget = find()) {
            act(widget);
        } else if (triesLeft > 0) {
            WhenShown(find, act, triesLeft - 1, sameCase);
        }
    });
}

}  // namespace kbtest
