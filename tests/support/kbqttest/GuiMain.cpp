#include "kbqttest/GuiMain.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <utility>
#include <vector>

#include "KBGui/Testing.h"

namespace kbqttest {
namespace {

// Filled by static objects, so before main runs.
std::vector<MainHooks>& Hooks() {
    static std::vector<MainHooks> hooks;
    return hooks;
}

}  // namespace

AddMainHooks::AddMainHooks(MainHooks hooks) { Hooks().push_back(std::move(hooks)); }

}  // namespace kbqttest

int main(int argc, char** argv) {
    using kbqttest::Hooks;
    // ctest gives the platform; a program started by hand shows no windows
    // either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.beforeApplication && !hooks.beforeApplication()) return 1;
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.withApplication) hooks.withApplication();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.afterTests) hooks.afterTests();
    return result;
}
