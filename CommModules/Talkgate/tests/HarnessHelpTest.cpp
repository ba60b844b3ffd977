// The command-line harnesses answer --help on standard output, one line per
// option, and end with 0 without starting anything.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kbtest/Child.h"

namespace {

struct Output {
    int status = -1;
    std::string out;
};

// Runs a harness with its standard error dropped.
Output RunHarness(const std::string& program, const std::vector<std::string>& args) {
    kbtest::ChildOptions options;
    options.quietStderr = true;
    kbtest::Child harness(kbtest::TestProgram(program), args, options);
    Output result;
    result.status = harness.Wait(10000);
    result.out = harness.Log();
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HarnessHelp, EachHarnessListsItsOptionsOnePerLine) {
    struct Case {
        const char* program;
        std::vector<std::string> options;
    } cases[] = {
        {"talkgate-server",
         {"--ip", "--port", "--mode", "--device", "--devices", "--timer-ms", "--first-timer-ms",
          "--clock-scale", "--duration-ms", "--help"}},
        {"talkgate-client",
         {"--server", "--port", "--user", "--password", "--local-ip", "--call", "--answer", "--reject",
          "--hangup-ms", "--duration-ms", "--wait-unit-ms", "--help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Output help = RunHarness(c.program, {"--help"});
        EXPECT_EQ(help.status, 0);
        const std::vector<std::string> lines = Lines(help.out);
        ASSERT_EQ(lines.size(), c.options.size() + 1) << help.out;
        EXPECT_EQ(lines[0].rfind(std::string("usage: ") + c.program + " ", 0), 0u) << lines[0];
        for (size_t i = 0; i < c.options.size(); ++i) {
            const std::string& line = lines[i + 1];
            EXPECT_EQ(line.rfind("  " + c.options[i] + " ", 0), 0u) << line;
            EXPECT_GT(line.find_first_not_of(' ', 2 + c.options[i].size()), 2 + c.options[i].size()) << line;
        }
        // Help wins over other arguments; a bad command line prints no help
        // on standard output and fails.
        EXPECT_EQ(RunHarness(c.program, {"--port", "1", "--help"}).status, 0);
        const Output bad = RunHarness(c.program, {"--no-such-option", "1"});
        EXPECT_NE(bad.status, 0);
        EXPECT_TRUE(bad.out.empty()) << bad.out;
    }
}

}  // namespace
