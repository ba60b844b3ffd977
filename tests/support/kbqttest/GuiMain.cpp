#include "kbqttest/GuiMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

#include "KBGui/KBFocusRing.h"
#include "KBGui/Testing.h"

namespace kbqttest {
namespace {

// Filled by static objects, so before main runs.
std::vector<MainHooks>& Hooks() {
    static std::vector<MainHooks> hooks;
    return hooks;
}

std::map<std::string, std::function<int()>>& Roles() {
    static std::map<std::string, std::function<int()>> roles;
    return roles;
}

constexpr char kRoleVariable[] = "KBQTTEST_ROLE";

// A crash (often at the end, once every test has passed) leaves its stack in
// the test's output, then ends the program as the signal would have.
void PrintStackAndDie(int signal) {
    static const char kHead[] = "\nkbqttest: fatal signal, the stack:\n";
    (void)!write(STDERR_FILENO, kHead, sizeof kHead - 1);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void PrintStackOnCrash() {
    // backtrace() loads its unwinder on first use, which a signal handler
    // must not be the one to do.
    void* frame[1];
    backtrace(frame, 1);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(s, PrintStackAndDie);
}

}  // namespace

AddMainHooks::AddMainHooks(MainHooks hooks) { Hooks().push_back(std::move(hooks)); }

AddRole::AddRole(const char* name, std::function<int()> body) { Roles()[name] = std::move(body); }

std::unique_ptr<kbtest::Child> StartRole(const std::string& name, const std::vector<std::string>& env) {
    kbtest::ChildOptions options;
    options.env = env;
    options.env.push_back(std::string(kRoleVariable) + "=" + name);
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return std::make_unique<kbtest::Child>(program.toStdString(), std::vector<std::string>{}, options);
}

}  // namespace kbqttest

int main(int argc, char** argv) {
    using kbqttest::Hooks;
    kbqttest::PrintStackOnCrash();
    // ctest gives the platform; a program started by hand shows no windows
    // either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.beforeApplication && !hooks.beforeApplication()) return 1;
    QApplication app(argc, argv);
    // As the client's application does (Launcher/src/WDXApplication.h).
    KBGUI::MarkKeyboardFocus(&app);
    KBGUI::Testing::SetHeadless(true);
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.withApplication) hooks.withApplication();
    // Not handed on to the programs that the role starts.
    const QByteArray role = qgetenv(kbqttest::kRoleVariable);
    qunsetenv(kbqttest::kRoleVariable);
    int result = 1;
    if (!role.isEmpty()) {
        const auto body = kbqttest::Roles().find(role.toStdString());
        if (body != kbqttest::Roles().end()) result = body->second();
    } else {
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    for (const kbqttest::MainHooks& hooks : Hooks())
        if (hooks.afterTests) hooks.afterTests();
    return result;
}
