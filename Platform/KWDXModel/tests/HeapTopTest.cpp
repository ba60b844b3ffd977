// What the threads that tell a storm of device events free goes back to the
// system as it is freed, also after the process freed large blocks (as a
// site's load does), which make glibc keep that much and more at the top of
// every heap. Counts the allocator's pages: left out of a sanitized build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CoreApp.h"
#include "KWDXModel/DeviceEventGatherer.h"

namespace {

double ResidentMb() {
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                      (1024.0 * 1024.0)
                : -1;
}

// Small blocks made, written and freed on a thread of its own, as the
// device manager's thread does with a storm's events.
void Storm(size_t blocks, size_t size) {
    std::thread teller([=] {
        std::vector<std::unique_ptr<char[]>> held;
        held.reserve(blocks);
        for (size_t n = 0; n < blocks; ++n) {
            held.emplace_back(new char[size]);
            std::memset(held.back().get(), 1, size);
        }
    });
    teller.join();
}

TEST(HeapTopTest, AStormsSmallBlocksFreedOnAnotherThreadGoBack) {
    // A large block freed, as the site's load frees them.
    constexpr size_t kLarge = 24u << 20;
    void* large = std::malloc(kLarge);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, kLarge);
    std::free(large);

    KWDXModelTest::CoreApp app;
    KWDXModel::DeviceEventGatherer gatherer(
        [](const KWDXModel::DeviceEvent*, const KWDXModel::DeviceEvent*) {});
    const double before = ResidentMb();
    ASSERT_GT(before, 0);
    Storm(100000, 256);
    EXPECT_LT(ResidentMb() - before, 4.0) << "of some 27 MB freed";
}

}  // namespace
