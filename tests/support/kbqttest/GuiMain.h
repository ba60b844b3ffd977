// The one main of the widget test programs (GuiMain.cpp): the platform
// (offscreen, unless the test's environment names another), one QApplication,
// message boxes that fail a test instead of waiting for a click, then
// GoogleTest. A program that needs more before or around its cases says so
// with a static AddMainHooks object in one of its sources.
#pragma once

#include <functional>

namespace kbqttest {

struct MainHooks {
    // Before the application exists: the environment it reads. False ends the
    // program with code 1.
    std::function<bool()> beforeApplication;
    // With the application made, before the cases are read.
    std::function<void()> withApplication;
    // After the cases, while the application still exists.
    std::function<void()> afterTests;
};

class AddMainHooks {
public:
    explicit AddMainHooks(MainHooks hooks);
};

}  // namespace kbqttest
