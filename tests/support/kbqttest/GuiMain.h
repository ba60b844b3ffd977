// The one main of the widget test programs (GuiMain.cpp): the platform
// (offscreen, unless the test's environment names another), one QApplication
// set up as the client's (the skins' focus rules after keyboard use only),
// message boxes that fail a test instead of waiting for a click, then
// GoogleTest. A program that needs more before or around its cases says so
// with a static AddMainHooks object in one of its sources.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kbtest/Child.h"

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

// Another process of a case, played by the test program itself: a client
// the case kills, say. Started by StartRole, the program runs its hooks and
// makes its application as for its cases, then runs the role's body instead
// of the cases and ends with the body's result. A static AddRole object
// names the role.
class AddRole {
public:
    AddRole(const char* name, std::function<int()> body);
};

// This test program started in the role, in the current folder and with the
// test's environment, changed by the "NAME=value" entries of env.
std::unique_ptr<kbtest::Child> StartRole(const std::string& name, const std::vector<std::string>& env = {});
// The "NAME=value" environment entry that makes this program play the role,
// for a case that starts it by other means than StartRole.
std::string RoleEntry(const std::string& name);

}  // namespace kbqttest
