// The allocator as the client's main sets it up (ProcessHeap.h), with the
// device events' gatherers at work: an alarm picture made again and again
// reuses its pages, and what the threads that tell a storm free goes back to
// the system, also after the process freed large blocks (as a site's load
// does). Counts the allocator's pages: left out of a sanitized build.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CoreApp.h"
#include "KWDXModel/DeviceEventGatherer.h"
#include "ProcessHeap/ProcessHeap.h"
#include "kbtest/Resident.h"

namespace {

long ThreadMinorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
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

// The picture of an alarm as the SDK paints it, then lets it go.
void PaintAlarmPicture() {
    QImage picture(704, 576, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
}

TEST(HeapTopTest, AnAlarmPictureMadeAgainReusesItsPages) {
    ProcessHeap::SetUp();
    KWDXModelTest::CoreApp app;
    KWDXModel::DeviceEventGatherer gatherer(
        [](const KWDXModel::DeviceEvent*, const KWDXModel::DeviceEvent*) {});
    PaintAlarmPicture();
    const long before = ThreadMinorFaults();
    constexpr int kPictures = 20;
    for (int i = 0; i < kPictures; ++i) PaintAlarmPicture();
    EXPECT_LT(ThreadMinorFaults() - before, kPictures) << "a picture's 396 pages are faulted in each time";
}

TEST(HeapTopTest, AStormsSmallBlocksFreedOnAnotherThreadGoBack) {
    ProcessHeap::SetUp();
    // A large block freed, as the site's load frees them.
    constexpr size_t kLarge = 24u << 20;
    void* large = std::malloc(kLarge);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, kLarge);
    std::free(large);

    KWDXModelTest::CoreApp app;
    KWDXModel::DeviceEventGatherer gatherer(
        [](const KWDXModel::DeviceEvent*, const KWDXModel::DeviceEvent*) {});
    const double before = kbtest::ResidentMb();
    ASSERT_GT(before, 0);
    Storm(100000, 256);
    EXPECT_LT(kbtest::ResidentMb() - before, 4.0) << "of some 27 MB freed";
}

}  // namespace
