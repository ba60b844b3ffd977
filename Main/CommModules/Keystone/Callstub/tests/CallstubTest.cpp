#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "c_caller.h"

namespace {

std::string LibraryPath() {
    const char* dir = std::getenv("KB_APP_DIR");
    return std::string(dir ? dir : ".") + "/libCallstub.so";
}

TEST(Callstub, CCallerResolvesAllEighteenEntryPointsAndEveryCallAnswersZero) {
    ASSERT_EQ(callstub_symbol_count(), 18);
    char failed[256] = {0};
    const int rounds = 3;
    EXPECT_EQ(callstub_call_all(LibraryPath().c_str(), rounds, failed, sizeof failed), 18 * rounds) << failed;
}

TEST(Callstub, ExportsNothingBeyondTheEntryPoints) {
    // The dynamic symbol table holds the entry points only (plus what the
    // toolchain adds, which starts with an underscore or is not a function).
    std::string cmd = "nm -D --defined-only " + LibraryPath();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char line[512];
    int vtc = 0;
    while (fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        std::string name = s.substr(s.find_last_of(' ') + 1);
        name.erase(name.find_last_not_of("\n") + 1);
        char type = s.size() > 17 ? s[17] : '?';
        if (name.rfind("VTC_", 0) == 0) {
            EXPECT_EQ(type, 'T') << name;
            ++vtc;
        } else if (type == 'T') {
            ADD_FAILURE() << "unexpected exported function " << name;
        }
    }
    EXPECT_EQ(vtc, 18);
}

}  // namespace
