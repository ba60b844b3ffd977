#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "c_caller.h"
#include "kbtest/Child.h"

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
    const std::vector<kbtest::DynamicSymbol> symbols = kbtest::DefinedDynamicSymbols(LibraryPath());
    ASSERT_FALSE(symbols.empty());
    int vtc = 0;
    for (const kbtest::DynamicSymbol& symbol : symbols) {
        const std::string& name = symbol.name;
        const char type = symbol.type;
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
