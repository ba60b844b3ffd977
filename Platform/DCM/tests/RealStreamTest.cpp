// The simulated real streams and local recordings: first data on the stream
// thread (an error for an offline device), files that grow by a line per
// tick and fail their check once the stream closes, the index in
// UserData/Record.db, and closing or removing while the stream thread calls
// back (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "DCM/RecordAccess.h"
#include "DCM/Stream.h"
#include "DCM/Testing.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/Testing.h"

namespace {

// Records first-data callbacks; a "GUI" mutex is never taken in them.
class Listener : public DCM::IRealStreamListener {
public:
    int OnGetStreamResult(int, int, void*) override { return 0; }
    int OnCloseStreamResult(int, int, void*) override { return 0; }
    int OnStreamRunState(int, int, void*) override { return 0; }
    int OnReGetStreamResult(int, int, void*) override { return 0; }
    // Runs on the stream thread. The arguments come as error, then handle, but are stored the
    // other way round, so in each pair first is the handle and second the error.
    int OnFirstStreamOccur(int error, int handle, void*) override {
        std::lock_guard<std::mutex> lock(mutex);
        first.emplace_back(handle, error);
        changed.notify_all();
        return 0;
    }
    int OnStreamNotify(int, int, void*) override { return 0; }
    int OnStreamTimeOut(int, void*) override { return 0; }
    int OnOpenFailedNotify(int, int, void*) override { return 0; }

    // Searches the stored results under the mutex before it sleeps, so a callback that ran before
    // this call still counts. After five seconds without a result for the handle it returns false
    // and leaves error untouched.
    bool WaitFirst(int handle, int& error) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const auto& f : first)
                if (f.first == handle) {
                    error = f.second;
                    return true;
                }
            return false;
        });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> first;
};

class RealStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        // Relative paths such as "UserData/Record.db" and "rec/..." now resolve inside the
        // temporary folder, so each test starts with an empty one.
        QDir::setCurrent(m_folder.path());
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                                 "/Platform/Keystone/tests/data/site-fixture.json"));
        DCM::Testing::SetFirstFrameDelay(0);
        DCM::Testing::SetOfflineTimeout(0);
        DCM::Testing::SetTickInterval(20);
        ASSERT_EQ(streams->AddListener(&m_listener, nullptr), 0);
    }
    // The listener is a member of the fixture, so it has to be unregistered before the fixture is
    // destroyed. Device 1 goes back online because the offline test switches it off and the other
    // tests need it.
    void TearDown() override {
        streams->RemoveListener(&m_listener);
        Quelt::Testing::SetOnline(1, true);
    }

    DCM::IRealStreamComponent* streams = DCM::GetRealStreamComponent();
    DCM::IRecordAccessComponent* records = DCM::GetRecordAccessComponent();
    QTemporaryDir m_folder;
    Listener m_listener;
};

TEST_F(RealStreamTest, ARecordingGrowsUntilItsStreamClosesAndIsIndexed) {
    EXPECT_EQ(streams->OpenRecordStream("nonsense", 2, nullptr, records, nullptr, -1, -1), -1);
    const int stream =
        streams->OpenRecordStream("1$1$0$0", 2, records->GetRecordSink(), records, nullptr, -1, -1);
    ASSERT_GT(stream, 0);
    // Neither 0 nor a result of WaitFirst, so the 0 expected below can only come from the
    // callback.
    int error = -5;
    ASSERT_TRUE(m_listener.WaitFirst(stream, error));
    EXPECT_EQ(error, 0);
    const int record = records->StartRecord(stream, "1$1$0$0", 2, "rec/Recorder-1_20260601@1/", "Recorder-1",
                                            "Camera 1", nullptr, 1);
    ASSERT_GE(record, 1);
    EXPECT_EQ(records->CheckRecord(record), 0);
    const QString path = QString::fromStdString(records->GetRecordFilePath(record));
    EXPECT_TRUE(path.endsWith(".simrec"));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("1_1_0_0_"));
    // Reopens the file on each call and counts line ends, so a line still being written is left
    // out; a file that cannot be opened counts as 0.
    auto lines = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    // Polls for at most 250 x 20 ms, five seconds, and stops early at the fourth line.
    for (int i = 0; i < 250 && lines() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(lines(), 4);
    EXPECT_EQ(streams->CloseStream(stream), 0);
    EXPECT_EQ(records->CheckRecord(record), -1) << "its stream is closed";
    // A refused recording gives 0, unlike the refused open above, which gives -1.
    EXPECT_EQ(records->StartRecord(stream, "1$1$0$0", 2, "rec", "", "", nullptr, 1), 0);
    // Stopping still succeeds after the stream has closed, and the path stays available
    // afterwards.
    EXPECT_EQ(records->StopRecord(record), 0);
    EXPECT_EQ(records->GetRecordFilePath(record), path.toStdString());
    EXPECT_TRUE(QFile::exists("UserData/Record.db"));
}

TEST_F(RealStreamTest, AnOfflineDevicesStreamFailsOnTheStreamThread) {
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    const int stream = streams->OpenRecordStream("1$1$0$1", 2, nullptr, records, nullptr, -1, -1);
    // Opening succeeds even though the device is offline; the failure arrives only through the
    // callback.
    ASSERT_GT(stream, 0);
    // Starts at the success value, so a nonzero error must have come from the callback.
    int error = 0;
    ASSERT_TRUE(m_listener.WaitFirst(stream, error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(streams->CloseStream(stream), 0);
    EXPECT_EQ(streams->CloseStream(stream), -1);
}

// The caller holds its own lock around open and close, as the live view
// does; the callback only records. Nothing blocks, every stream closes.
TEST_F(RealStreamTest, OpenAndCloseUnderTheCallersLockRaceTheStreamThread) {
    // Held across open, pause and close. If a callback needed this lock while CloseStream waited
    // for that callback, the two would deadlock; Listener takes only its own mutex.
    std::mutex gui;
    for (int i = 0; i < 200; ++i) {
        std::lock_guard<std::mutex> lock(gui);
        const int stream = streams->OpenRecordStream("1$1$0$0", 2, nullptr, records, nullptr, -1, -1);
        ASSERT_GT(stream, 0);
        // Passes 0, 3, 6 and so on give the stream thread time to start calling back before the
        // close; the others close at once, so both orders are exercised.
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_EQ(streams->CloseStream(stream), 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
