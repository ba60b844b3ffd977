// The platform SDK over the simulated site: reply threads and record
// lifetimes, callback removal, credentials, time-outs, firmware upgrade,
// configuration files, the auto-register listener, and the site's lookups by
// id over a generated site.
#include <gtest/gtest.h>

#include <pthread.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTcpServer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "kbtest/Child.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

using namespace Quelt;

namespace {

// KB_SOURCE_DIR must be set when the tests run: getenv gives a null pointer for a missing
// variable, and a std::string cannot be built from one.
std::string FixtureSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

// On Linux a thread's name holds at most 15 characters and its terminator, so 16 bytes take any
// name. Called inside a callback, this gives the name of the thread the SDK calls on, which the
// tests compare with "QueltSdk".
std::string ThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// A site of the shipped devices plus the recorders and a share of the other
// kinds, written by the site generator into dir; empty when it failed.
// extra: more options of the generator; file: the site file's name in dir.
std::string GeneratedSite(const kbtest::TempDir& dir, int recorders, int share,
                          const std::vector<std::string>& extra = {}, const std::string& file = "site.json") {
    const std::string out = dir / file;
    std::vector<std::string> args = {kbtest::SourcePath("Platform/Keystone/site/MakeSite.py"),
                                     "--recorders",
                                     std::to_string(recorders),
                                     "--share",
                                     std::to_string(share),
                                     "--out",
                                     out};
    // The extra options follow the fixed ones, so a caller adds to the command line without having
    // to know its order.
    args.insert(args.end(), extra.begin(), extra.end());
    kbtest::Child make("python3", args);
    // The script gets 90 seconds. An exit code other than 0 becomes an empty path, which callers
    // must check before loading; otherwise they would try to load a site with no file name.
    return make.Wait(90000) == 0 ? out : std::string();
}

// The site file's devices, read as the file says, not through the SDK.
QJsonArray FileDevices(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened, text that is not JSON and a missing "devices" key all come
    // back as an empty array. A caller that loops over the result needs its own check of the size,
    // or the loop would pass without checking anything.
    if (!file.open(QIODevice::ReadOnly)) return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).object().value("devices").toArray();
}

// Builds the credentials a request carries. The user is fixed to "admin", so a test chooses
// between an accepted and a refused request by the password alone.
DevLogin_Info Login(int64_t id, const char* password) {
    DevLogin_Info login;
    login.nDeviceId = id;
    login.strUser = "admin";
    login.strPassword = password;
    return login;
}

// What a callback saw of one message.
struct Seen {
    // These are copies made while the callback runs. The SDK may drop its reference to the record
    // once the callbacks are done, so whatever a test wants to know about the record afterwards
    // has to be in here already.
    int messageId = 0;
    int requestId = 0;
    int result = 0;
    // Kept for comparing addresses. A test may follow this pointer only while it holds a reference
    // of its own, as the record may be gone by the time the test looks.
    DevConfigEx_Base* config = nullptr;
    // Stays -1 for a message that carries no record, which sets it apart from a message whose
    // record has a type.
    int configType = -1;
    int errorCode = 0;
    std::string thread;
    // This field and the two after it are filled for upgrade messages alone and stay 0 for the
    // others.
    int64_t deviceId = 0;
    int64_t total = 0;
    int progress = 0;
};

// Collects messages on the SDK's thread for the test's thread to read, hence the mutex around the
// list. The same object serves as the user pointer when registering and when removing, and it must
// outlive its registration.
struct Recorder {
    std::mutex mutex;
    std::vector<Seen> seen;

    static int Callback(int, QUELTCBMessage* msg, void* user) {
        auto* self = static_cast<Recorder*>(user);
        Seen s;
        s.messageId = msg->messageId;
        s.requestId = msg->requestId;
        s.result = msg->result;
        s.config = msg->config;
        s.configType = msg->config ? msg->config->GetType() : -1;
        s.errorCode = msg->config ? msg->config->nErrorCode : 0;
        s.thread = ThreadName();
        // The message id tells which struct the pointer really refers to. The cast is valid for
        // upgrade messages alone, so the check has to come first.
        if (msg->messageId == DEV_CONTROL_NOTIFY_UPGRADE_MSG) {
            auto* up = static_cast<DevControlNotifyUpgradeMsg*>(msg);
            s.deviceId = up->deviceId;
            s.total = up->totalSize;
            s.progress = up->progress;
        }
        // The entry is built before the lock is taken, so the test's thread is held up just for
        // the append.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.push_back(s);
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    // Returns a copy, since the list may be reallocated by the next message. An index past the end
    // throws std::out_of_range, so tests wait for i + 1 messages before asking for message i.
    Seen At(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.at(i);
    }
    // A snapshot: a loop over it is not disturbed by messages that arrive meanwhile.
    std::vector<Seen> All() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    // Waits for a total since the list was last empty, not for n further messages. A test that has
    // already had one reply waits for 2 to see its second. More than n also satisfies it.
    bool WaitFor(size_t n, int timeoutMs = 5000) {
        return kbtest::WaitUntil([&] { return Count() >= n; }, timeoutMs);
    }
};

// Gives each test a freshly loaded fixture site and two recorders: replies takes the answers of
// the configuration module, progress the messages of device control. A test that sends to both can
// therefore wait for each kind on its own, and the indexes into one list do not depend on the
// other.
class KeystoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading anew puts back what an earlier test changed, such as a login, a firmware version
        // or a device taken offline.
        ASSERT_TRUE(Testing::LoadSite(FixtureSite()));
        entity = GetQUELTEntity();
        config = entity->GetXSDKDevConfigEx();
        control = entity->GetQUELTDevControl();
        ASSERT_EQ(config->RegisterCallBack(&Recorder::Callback, &replies), 0);
        ASSERT_EQ(control->RegisterCallBack(&Recorder::Callback, &progress), 0);
    }
    void TearDown() override {
        // The callbacks go before the shutdown and before the recorders are destroyed. Removal
        // waits for a callback that is running, so no message is written to a recorder that no
        // longer exists.
        config->RemoveCallBack(&Recorder::Callback, &replies);
        control->RemoveCallBack(&Recorder::Callback, &progress);
        ShutdownQUELT();
    }

    IQUELTEntity* entity = nullptr;
    IXSDKDevConfigEx* config = nullptr;
    IQUELTDevControl* control = nullptr;
    Recorder replies;
    Recorder progress;
};

// A record whose destruction the test can see.
std::atomic<bool> g_probeDestroyed{false};
// Derives from the time settings record so that the configuration module accepts it like any time
// query. Its destructor overrides a virtual one, so it runs even when the last reference is
// released through a base pointer on the SDK's thread; the flag is atomic for that reason. A test
// must reset the flag before it makes a record.
class ProbeRecord : public DevConfigEx_SettingTime {
public:
    ProbeRecord(DevLogin_Info login, bool flag) : DevConfigEx_SettingTime(login, flag) {}
    ~ProbeRecord() override { g_probeDestroyed = true; }
};

// Looks at the record during the callback, where the SDK must still hold it. The fields have no
// lock, so a test reads them after RemoveCallBack, which waits for a running callback and so
// orders the writes before the reads.
struct AliveCheck {
    bool aliveInCallback = false;
    std::string thread;
    static int Callback(int, QUELTCBMessage* msg, void* user) {
        auto* self = static_cast<AliveCheck*>(user);
        // The flag is tested first, and the short circuit then keeps GetType from being called on
        // a record that has been destroyed. 59 is the type ProbeRecord has from its base.
        self->aliveInCallback = !g_probeDestroyed && msg->config && msg->config->GetType() == 59;
        self->thread = ThreadName();
        return 0;
    }
};

}  // namespace

// Follows one record through its life: made by the caller, sent, released by the caller, answered
// on the SDK's thread and then destroyed. The caller's release and the SDK's answer run at the
// same time, so the checks have to hold whichever comes first.
TEST_F(KeystoneTest, ReplyArrivesOnTheSdkThreadWithTheSameRecordAfterTheCallersRelease) {
    AliveCheck alive;
    config->RegisterCallBack(&AliveCheck::Callback, &alive);
    g_probeDestroyed = false;
    auto* record = ConfigExFactory<ProbeRecord>(Login(1, "fixture-pass-1"), false);
    const int id = config->SendGetConfigEx(record);
    ASSERT_GT(id, 0);
    record->Release();  // the SDK holds its own reference now
    // The record goes only once the SDK has answered with it (the SDK's
    // thread may have done so before the caller's release).
    const bool gone = g_probeDestroyed;
    // The flag was read before the count, and that order matters. Were the count read first, a
    // reply and the destruction could fall between the two reads, giving a count of 0 with the
    // record gone, and a correct run would fail.
    EXPECT_TRUE(!gone || replies.Count() >= 1) << "the record went before its reply";
    ASSERT_TRUE(replies.WaitFor(1));
    const Seen s = replies.At(0);
    EXPECT_EQ(s.thread, "QueltSdk");
    EXPECT_EQ(s.messageId, DEV_GET_CONFIG_EX_MSG);
    EXPECT_EQ(s.requestId, id);
    EXPECT_EQ(s.result, 0);
    // Compares addresses without following them; the record may be destroyed by now.
    EXPECT_EQ(s.config, record);
    // The reply is recorded inside a callback, while the SDK drops its reference after that. The
    // destruction can therefore come a little later than the reply and has to be waited for.
    EXPECT_TRUE(kbtest::WaitUntil([] { return g_probeDestroyed.load(); }));
    // Must come before the two checks below, as it makes sure the callback has finished writing to
    // alive.
    config->RemoveCallBack(&AliveCheck::Callback, &alive);
    EXPECT_TRUE(alive.aliveInCallback);
    EXPECT_EQ(alive.thread, "QueltSdk");

    // Request ids keep increasing.
    auto* next = ConfigExFactory<DevConfigEx_SettingTime>(Login(1, "fixture-pass-1"), false);
    EXPECT_GT(config->SendGetConfigEx(next), id);
    // The reply to this request is not waited for. The SDK has its own reference, so the record
    // stays valid until it is answered.
    next->Release();
}

// A refusal shows as a negative return value from the send itself, in place of a request id, and
// no reply follows. Callers can thus tell a request that was not taken from one that failed on the
// device, which gets an id and a reply with an error.
TEST_F(KeystoneTest, RefusesNullRecordsAndTypesTheModuleDoesNotHandleAtOnce) {
    EXPECT_LT(config->SendGetConfigEx(nullptr), 0);
    auto* user = ConfigExFactory<DevConfigEx_UserMgr>(Login(1, "fixture-pass-1"), false);
    EXPECT_LT(config->SendGetConfigEx(user), 0);  // 60 is set only
    EXPECT_LT(config->SendOperatorEx(user), 0);   // not an operator
    user->Release();
    // This record lives on the stack and is not released, so a refused send must not keep a
    // reference that is used after the test body ends.
    Testing::TypedRecord other(77);
    EXPECT_LT(config->SendSetConfigEx(&other), 0);
    EXPECT_EQ(replies.Count(), 0u);
}

// Parks a callback on the SDK's thread, starts the removal on a second thread and checks that it
// returns only after the callback has been let go. Code that destroys its callback's user object
// right after RemoveCallBack depends on this.
TEST_F(KeystoneTest, RemoveCallBackWaitsForTheRunningCallbackAndNoCallFollows) {
    struct Blocking {
        std::mutex mutex;
        std::condition_variable cond;
        bool entered = false;
        bool open = false;
        int calls = 0;
        static int Callback(int, QUELTCBMessage*, void* user) {
            auto* self = static_cast<Blocking*>(user);
            std::unique_lock<std::mutex> lock(self->mutex);
            ++self->calls;
            self->entered = true;
            self->cond.notify_all();
            // Waiting gives up the mutex, which lets the test lock it and set open. Since open
            // stays true afterwards, a second call would not block; it would just raise calls, and
            // the last check would show it.
            self->cond.wait(lock, [self] { return self->open; });
            return 0;
        }
    } blocking;
    ASSERT_EQ(config->RegisterCallBack(&Blocking::Callback, &blocking), 0);
    auto* record = ConfigExFactory<DevConfigEx_SettingTime>(Login(1, "fixture-pass-1"), false);
    ASSERT_GT(config->SendGetConfigEx(record), 0);
    {
        std::unique_lock<std::mutex> lock(blocking.mutex);
        // The callback must be running before the removal starts. Otherwise RemoveCallBack would
        // have nothing to wait for and could return at once.
        ASSERT_TRUE(blocking.cond.wait_for(lock, std::chrono::seconds(5), [&] { return blocking.entered; }));
    }
    std::atomic<bool> removed{false};
    // RemoveCallBack blocks here until the callback ends, and it is this test that ends it. Called
    // on the test's own thread, it would wait forever.
    std::thread remover([&] {
        config->RemoveCallBack(&Blocking::Callback, &blocking);
        removed = true;
    });
    // Gives the remover time to get into RemoveCallBack. A slow machine cannot make the next check
    // fail, as a remover that has not got that far has not set removed either.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "RemoveCallBack returned while the callback ran";
    {
        std::lock_guard<std::mutex> lock(blocking.mutex);
        // Set under the mutex so that the callback cannot test open, find it false and go to sleep
        // just after the notification has passed.
        blocking.open = true;
    }
    blocking.cond.notify_all();
    remover.join();
    EXPECT_TRUE(removed);

    // A later reply reaches the other callbacks but not the removed one.
    ASSERT_GT(config->SendGetConfigEx(record), 0);
    // The record was sent twice, so the test's reference is given up after the second send.
    record->Release();
    // Two replies in all: the one to the request that blocked and the one to the request sent
    // after the removal. Once the second is here, a call to the removed callback would have been
    // due.
    ASSERT_TRUE(replies.WaitFor(2));
    EXPECT_EQ(blocking.calls, 1);
}

// Sends a query and an operation with the same wrong password, since both kinds of request must be
// checked. The code has to be in the message's result and in the record's nErrorCode alike,
// because a caller may look at either.
TEST_F(KeystoneTest, WrongPasswordIsAnsweredAsUnauthorized) {
    auto* time = ConfigExFactory<DevConfigEx_SettingTime>(Login(1, "not-the-password"), false);
    auto* reboot = ConfigExFactory<DevConfigEx_Operator_RestartDev>(Login(1, "not-the-password"), false);
    ASSERT_GT(config->SendGetConfigEx(time), 0);
    ASSERT_GT(config->SendOperatorEx(reboot), 0);
    ASSERT_TRUE(replies.WaitFor(2));
    for (const Seen& s : replies.All()) {
        EXPECT_EQ(s.result, 0x11010029);
        EXPECT_EQ(s.errorCode, 0x11010029);
    }
    Testing::DeviceStateView state;
    ASSERT_TRUE(Testing::DeviceState(1, state));
    // The refused restart must have had no effect on the device, not merely have been answered
    // with an error.
    EXPECT_FALSE(state.rebooting);
    time->Release();
    reboot->Release();
}

TEST_F(KeystoneTest, OfflineDeviceAnswersWithAFailureAfterTheTimeOut) {
    Testing::Timing timing = Testing::GetTiming();
    // Short enough for the test to be quick and far below the recorder's wait of 5 seconds, so
    // that the time-out arrives as a reply before the test gives up.
    timing.offlineTimeoutMs = 150;
    Testing::SetTiming(timing);
    ASSERT_TRUE(Testing::SetOnline(1, false));
    auto* time = ConfigExFactory<DevConfigEx_SettingTime>(Login(1, "fixture-pass-1"), false);
    // Taken before the send, so the measured span covers the whole wait in the SDK. Just the lower
    // bound is checked, as a busy machine may add any amount to it.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_GT(config->SendGetConfigEx(time), 0);
    time->Release();
    // Answered through device control's callback, so its result turns up in progress and not among
    // the replies.
    ASSERT_GT(control->SoftResetDevice(1), 0);
    ASSERT_TRUE(replies.WaitFor(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(150));
    EXPECT_EQ(replies.At(0).result, QUELT_ERR_TIMEOUT);
    EXPECT_EQ(replies.At(0).errorCode, QUELT_ERR_TIMEOUT);
    ASSERT_TRUE(progress.WaitFor(1));
    EXPECT_EQ(progress.At(0).messageId, DEV_CONTROL_SOFT_RESET_MSG);
    EXPECT_NE(progress.At(0).result, 0);
}

TEST_F(KeystoneTest, FirmwareUpgradeSetsTheVersionOrFailsWithMinusOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A firmware file starts with the line SIMFW1 and a line with the version; the rest is
    // payload. The field last is the progress value the upgrade must end with, 100 or -1, and
    // version is what the device must report afterwards, so a failed upgrade leaves V1.0.0 in
    // place.
    const struct {
        const char* name;
        QByteArray content;
        int last;
        std::string version;
    } cases[] = {
        {"good", QByteArray("SIMFW1\nV2.1.0\n") + QByteArray(150 * 1024, 'x'), 100, "V2.1.0"},
        {"bad magic", QByteArray("FIRMWARE\nV9.9.9\n") + QByteArray(70 * 1024, 'x'), -1, "V1.0.0"},
        {"empty", QByteArray(), -1, "V1.0.0"},
        {"no version line", QByteArray("SIMFW1\n"), -1, "V1.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the device back to V1.0.0. Without it the cases after the good one would find
        // V2.1.0 and fail. The callbacks registered in SetUp remain in place across the load.
        ASSERT_TRUE(Testing::LoadSite(FixtureSite()));
        // The wait below looks at the newest message, so the final message of the case before
        // would satisfy it at once if it were still in the list.
        progress.seen.clear();
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".bin");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closing writes out what QFile still holds in its buffer; the SDK opens the file by its
        // path and must find the whole content there.
        file.close();
        // Returns 0 for the damaged files as well: starting succeeds, and the failure is told
        // later as a progress of -1.
        ASSERT_EQ(control->StartDeviceUpgrade(1, path.toUtf8().constData()), 0);
        ASSERT_TRUE(kbtest::WaitUntil([&] {
            // Messages of the download phase carry the file's size in total, and a total of 0
            // marks those of the upgrade itself. The end is thus a message with total 0 and
            // progress 100 or -1; testing the progress alone could mistake a download message for
            // the end.
            const auto all = progress.All();
            return !all.empty() && all.back().total == 0 &&
                   (all.back().progress == 100 || all.back().progress == -1);
        }));
        const std::vector<Seen> seen = progress.All();
        EXPECT_EQ(seen.back().progress, c.last);
        for (const Seen& s : seen) {
            EXPECT_EQ(s.messageId, DEV_CONTROL_NOTIFY_UPGRADE_MSG);
            EXPECT_EQ(s.deviceId, 1);
            EXPECT_EQ(s.thread, "QueltSdk");
        }
        if (c.last == 100) {
            EXPECT_EQ(seen.front().total, c.content.size());  // download phase first
            // The good file has 14 + 150 * 1024 = 153614 bytes and is reported in three download
            // messages. Then come 0, 10, 20 and so on up to 100, which is 11 more, so 14 in all. A
            // change of the content's size can change the first number.
            EXPECT_EQ(seen.size(), 3u + 11u);                 // three chunks, 0..100 by ten
        }
        Testing::DeviceStateView state;
        ASSERT_TRUE(Testing::DeviceState(1, state));
        EXPECT_EQ(state.version, c.version);
        EXPECT_FALSE(state.upgrading);
    }
}

TEST_F(KeystoneTest, StoppedUpgradeSendsNoFurtherProgress) {
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("SIMFW1\nV3.0.0\n") + QByteArray(640 * 1024, 'x'));
    file.close();
    Testing::Timing timing = Testing::GetTiming();
    // Slows the upgrade down so that it is still under way when it is stopped; the large payload
    // helps with that too.
    timing.upgradeStepMs = 20;
    Testing::SetTiming(timing);
    ASSERT_EQ(control->StartDeviceUpgrade(1, path.toUtf8().constData()), 0);
    ASSERT_TRUE(progress.WaitFor(1));
    EXPECT_EQ(control->StopDeviceUpgrade(1), 0);
    const size_t stopped = progress.Count();
    // Time for five steps of 20 ms. An upgrade that had gone on would send more than the one
    // message allowed for below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(progress.Count(), stopped + 1);  // at most a step that was already sending
    Testing::DeviceStateView state;
    ASSERT_TRUE(Testing::DeviceState(1, state));
    // An upgrade that was stopped must not install its version.
    EXPECT_EQ(state.version, "V1.0.0");
    // With nothing left to stop, a second call fails, so a caller can tell that its stop came too
    // late.
    EXPECT_EQ(control->StopDeviceUpgrade(1), -1);
}

TEST_F(KeystoneTest, ConfigurationExportImportRoundTripAndStrictImport) {
    IQUELTDeviceManager* devices = entity->GetQUELTDeviceManager();
    std::vector<char> buffer(0x200000);
    int length = 0;
    ASSERT_EQ(devices->ExportDeviceConfig(1, buffer.data(), static_cast<int>(buffer.size()), length), 0);
    const std::string first(buffer.data(), static_cast<size_t>(length));
    // The export ends its text with a null that length does not count, so it needs a buffer of at
    // least length + 1 bytes. That is why the call near the end, with a size of exactly length,
    // fails with QUELT_ERR_BUFFER.
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');

    // A change on the device, undone by importing the first export.
    auto* fw = ConfigExFactory<DevConfigEx_FireWallFilterRule>(Login(1, "fixture-pass-1"), false);
    fw->nMode = 2;
    fw->vecForbidList.push_back(NetFilterAddrInfo_t{0, "10.0.0.1", "10.0.0.9", 0, 0, "0:0:0:0:0:0"});
    ASSERT_GT(config->SendSetConfigEx(fw), 0);
    fw->Release();
    ASSERT_TRUE(replies.WaitFor(1));
    ASSERT_EQ(replies.At(0).result, 0);
    ASSERT_EQ(devices->ExportDeviceConfig(1, buffer.data(), static_cast<int>(buffer.size()), length), 0);
    const std::string changed(buffer.data(), static_cast<size_t>(length));
    // Makes sure the set really shows in the export. If it did not, the comparison after the
    // import would prove nothing.
    EXPECT_NE(changed, first);

    // The length given to an import includes the terminating null, unlike the length an export
    // returns; hence the + 1.
    EXPECT_EQ(devices->ImportDeviceConfig(1, first.c_str(), static_cast<int>(first.size() + 1)), 0);
    ASSERT_EQ(devices->ExportDeviceConfig(1, buffer.data(), static_cast<int>(buffer.size()), length), 0);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(length)), first);

    // Malformed text, an unknown key and a bad value leave the state unchanged.
    std::string unknownKey = first;
    // Put right after the first opening brace, the key lands in the outermost object and leaves
    // the text well formed. The import then has just the unknown key to object to.
    unknownKey.insert(unknownKey.find('{') + 1, "\"extra\": 1,");
    // Starts from the changed export because that is where the address occurs; searching in first
    // would find nothing, and replace would throw. This text also differs from the device's state
    // in its mode, so an import that applied some values before it met the bad address would show
    // in the comparison below.
    std::string badIp = changed;
    badIp.replace(badIp.find("10.0.0.1"), 8, "10.0.0.x");
    for (const std::string& text : {std::string("{ not json"), unknownKey, badIp})
        EXPECT_NE(devices->ImportDeviceConfig(1, text.c_str(), static_cast<int>(text.size() + 1)), 0);
    ASSERT_EQ(devices->ExportDeviceConfig(1, buffer.data(), static_cast<int>(buffer.size()), length), 0);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(length)), first);

    // A buffer too small, an offline device and an unknown key fail.
    EXPECT_EQ(devices->ExportDeviceConfig(1, buffer.data(), length, length), QUELT_ERR_BUFFER);
    EXPECT_EQ(devices->ExportDeviceConfig(12, buffer.data(), static_cast<int>(buffer.size()), length),
              QUELT_ERR_OFFLINE);
    EXPECT_EQ(devices->ExportDeviceConfig(999, buffer.data(), static_cast<int>(buffer.size()), length),
              QUELT_ERR_NO_DEVICE);
}

TEST_F(KeystoneTest, AutoRegisterListensOnlyOnAFreeLocalPort) {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Closing the probe then frees that port for the
    // SDK to listen on.
    ASSERT_TRUE(probe.listen(QHostAddress("127.0.0.1"), 0));
    const int taken = probe.serverPort();
    probe.close();
    ASSERT_EQ(entity->StartAutoRegister("127.0.0.1", taken), 0);
    QTcpServer second;
    // The SDK's listener is seen from outside: a second server cannot take the port while the SDK
    // holds it, and can once the SDK has stopped.
    EXPECT_FALSE(second.listen(QHostAddress("127.0.0.1"), static_cast<quint16>(taken)));
    EXPECT_EQ(entity->StopAutoRegister(), 0);
    // This server now keeps the port, which is what makes the next start fail.
    EXPECT_TRUE(second.listen(QHostAddress("127.0.0.1"), static_cast<quint16>(taken)));
    EXPECT_EQ(entity->StartAutoRegister("127.0.0.1", taken), -1);  // in use now
    EXPECT_EQ(entity->StartAutoRegister("192.0.2.1", 0), -1);      // not local
    // Starts that failed leave no listener behind, so there is nothing to stop.
    EXPECT_EQ(entity->StopAutoRegister(), -1);
}

// Uses no fixture, since it loads the shipped file and not the fixture site; it therefore has to
// call ShutdownQUELT itself. KB_APP_DIR must be set, as the paths are built from it.
TEST(KeystoneSite, TheShippedSiteLoads) {
    const std::string path = std::string(std::getenv("KB_APP_DIR")) + "/Sim/Site.json";
    ASSERT_TRUE(Testing::LoadSite(path));
    const struct {
        int64_t id;
        const char* name;
        int type;
    } expected[] = {{1, "Recorder-1", 2},   {2, "Access-1", 13},     {3, "DoorStation-1", 10},
                    {4, "AlarmHost-1", 16}, {5, "Controller-1", 23}, {6, "Camera-6", 1}};
    const std::vector<Sim::Device> devices = Sim::Devices();
    // Checked before the table is gone through, because the loop would not notice a device that
    // the table does not list.
    ASSERT_EQ(devices.size(), 6u);
    for (const auto& e : expected) {
        Sim::Device d;
        ASSERT_TRUE(Sim::GetDevice(e.id, d)) << e.name;
        EXPECT_EQ(d.name, e.name);
        EXPECT_EQ(d.type, e.type);
        EXPECT_TRUE(d.online);
        EXPECT_EQ(d.loginUser, "admin");
    }
    Sim::Device access, camera;
    ASSERT_TRUE(Sim::GetDevice(2, access));
    EXPECT_EQ(access.model, "QKT-SimACS");
    EXPECT_EQ(access.generation, 2);
    ASSERT_TRUE(Sim::GetDevice(6, camera));
    EXPECT_EQ(camera.ip, "127.0.0.16");
    EXPECT_EQ(camera.port, 8080);
    EXPECT_EQ(camera.units.size(), 1u);
    EXPECT_EQ(Sim::LoggedInUser(), 1);
    EXPECT_EQ(Sim::Solutions(), std::vector<int>{3});
    EXPECT_EQ(Sim::ClientUsers().size(), 2u);
    Sim::DoorReaders readers;
    ASSERT_TRUE(Sim::GetDoorReaders(2302, readers));
    EXPECT_EQ(readers.entry, "Door 2 In");
    EXPECT_EQ(readers.exit, "Door 2 Out");
    EXPECT_TRUE(readers.users.empty());                // every user may use them
    EXPECT_FALSE(Sim::GetDoorReaders(1001, readers));  // a camera
    // The firmware file the build ships is a firmware of these devices.
    QFile firmware(QString::fromUtf8(std::getenv("KB_APP_DIR")) + "/Sim/Firmware/sim-recorder.bin");
    ASSERT_TRUE(firmware.open(QIODevice::ReadOnly));
    // These seven bytes are the first line, with its line end, that the upgrade test above uses
    // for a good file.
    EXPECT_TRUE(firmware.read(7) == "SIMFW1\n");
    ShutdownQUELT();
}

// Reads the log through one record, used again for every request. State 0 opens a search and gives
// its first batch, 1 asks for the next batch and 2 closes the search. The fixture's 250 rows come
// as 100, 100 and 50, a further request gets 0 rows, and so does the closing one.
TEST_F(KeystoneTest, DeviceLogIsReadInBatchesNewestFirst) {
    auto* log = ConfigExFactory<DevConfigEx_Log>(Login(1, "fixture-pass-1"), false);
    log->strStartTime = "2000-01-01 00:00:00";
    log->strEndTime = "2100-01-01 00:00:00";
    std::vector<int> counts;
    // Sorts after the time of any row, so the first one passes. Times are compared as text, which
    // works because they start with the year and have fixed widths.
    std::string previous = "9999";
    bool newestFirst = true;
    for (int state : {0, 1, 1, 1, 2}) {
        log->nSearchState = state;
        ASSERT_GT(config->SendGetConfigEx(log), 0);
        // counts has one entry for each reply already handled, so the first round waits for 1
        // reply and the fifth for 5. The reply must be in before the record is read or sent again,
        // as the SDK fills in that same record.
        ASSERT_TRUE(replies.WaitFor(counts.size() + 1));
        ASSERT_EQ(replies.All().back().result, 0);
        counts.push_back(log->nLogCount);
        for (int i = 0; i < log->nLogCount; ++i) {
            // Equal times are allowed. As previous is carried from one batch to the next, the
            // order is checked across the joins of the batches too.
            newestFirst = newestFirst && std::string(log->stuLogs[i].strTime.c_str()) <= previous;
            previous = log->stuLogs[i].strTime.c_str();
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{100, 100, 50, 0, 0}));
    EXPECT_TRUE(newestFirst);
    // A next batch without a search open, and an unreadable range, fail.
    log->nSearchState = 1;
    // The loop ended with state 2, so no search is open, and asking for a next batch is an error
    // and not an empty result. This is the sixth reply, at index 5.
    ASSERT_GT(config->SendGetConfigEx(log), 0);
    ASSERT_TRUE(replies.WaitFor(6));
    EXPECT_EQ(replies.At(5).result, QUELT_ERR_STATE);
    log->nSearchState = 0;
    log->strStartTime = "yesterday";
    ASSERT_GT(config->SendGetConfigEx(log), 0);
    ASSERT_TRUE(replies.WaitFor(7));
    EXPECT_EQ(replies.At(6).result, QUELT_ERR_PARAM);
    log->Release();
}

TEST_F(KeystoneTest, DeviceAlarmsArriveOnTheSdkThreadAndClearingEndsThem) {
    struct Alarms {
        std::mutex mutex;
        std::vector<QUELT_ALARM_INFO> seen;
        std::vector<std::string> threads;
        static int Callback(const QUELT_ALARM_INFO* alarm, void* user) {
            auto* self = static_cast<Alarms*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->seen.push_back(*alarm);
            self->threads.push_back(ThreadName());
            return 0;
        }
        size_t Count() {
            std::lock_guard<std::mutex> lock(mutex);
            return seen.size();
        }
    } alarms;
    IQUELTAlarm* source = entity->GetQUELTAlarm();
    ASSERT_EQ(source->RegisterCallBack(&Alarms::Callback, &alarms), 0);
    // The waits are for exact counts, one step after another: 1 after the raise, 2 after the
    // clearing and 5 after three generator events. The order of the messages in seen is thus known
    // when they are checked.
    Testing::RaiseAlarm(1, 1102, 2, true);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return alarms.Count() == 1; }));
    EXPECT_EQ(Sim::OperateDeviceAlarm(1, 1, 0, 2, true), 0);  // input number 1 is unit 1102
    ASSERT_TRUE(kbtest::WaitUntil([&] { return alarms.Count() == 2; }));
    Testing::StepGenerator(3);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return alarms.Count() == 5; }));
    // After the removal no callback can write to alarms, so the checks below read its lists
    // without the lock.
    source->RemoveCallBack(&Alarms::Callback, &alarms);

    EXPECT_EQ(alarms.seen[0].state, 1);
    EXPECT_EQ(alarms.seen[0].channel, 1);
    // A state of 1 is an alarm that begins and 2 is one that ends. The clearing names the input by
    // its number, while the message it causes carries the unit's id.
    EXPECT_EQ(alarms.seen[1].state, 2);
    EXPECT_EQ(alarms.seen[1].unitId, 1102);
    EXPECT_EQ(alarms.seen[1].alarmType, 2);
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(alarms.seen[i].state, 1);
        EXPECT_NE(alarms.seen[i].unitId, 1102) << "a cleared input stays quiet";
    }
    for (const std::string& t : alarms.threads) EXPECT_EQ(t, "QueltSdk");
    // The device has no input with number 9, so the call is refused.
    EXPECT_EQ(Sim::OperateDeviceAlarm(1, 9, 0, 0, false), -1);
}

TEST_F(KeystoneTest, AlarmSourcesDescribeTheDeviceAndOnlyItsOwnUnits) {
    IQUELTAlarm* alarms = entity->GetQUELTAlarm();
    Sim::Device recorder;
    ASSERT_TRUE(Sim::GetDevice(1, recorder));
    QUELT_ALARM_SOURCE source;
    ASSERT_TRUE(alarms->GetAlarmSource(1, 1102, source));
    EXPECT_EQ(source.deviceType, 2);
    EXPECT_EQ(source.deviceName, "Recorder-1");
    EXPECT_EQ(source.utcOffsetSec, recorder.utcOffsetSec);
    EXPECT_EQ(source.unitId, 1102);
    EXPECT_EQ(source.unitType, 3);
    EXPECT_EQ(source.unitNumber, 1);
    EXPECT_EQ(source.unitName, "Alarm Input 2");
    // The source filled for unit 1102 is passed in again on purpose. An id of 0 and an empty name
    // then show that a lookup without a matching unit clears the unit's fields instead of leaving
    // the old ones. The call still succeeds, because the device itself is known.
    for (int64_t notItsUnit : {int64_t{0}, int64_t{2301}}) {
        ASSERT_TRUE(alarms->GetAlarmSource(1, notItsUnit, source));
        EXPECT_EQ(source.deviceName, "Recorder-1");
        EXPECT_EQ(source.unitId, 0) << notItsUnit;
        EXPECT_TRUE(source.unitName.empty()) << notItsUnit;
    }
    // An unknown device is the case that fails, unlike an unknown unit on a known device.
    EXPECT_FALSE(alarms->GetAlarmSource(99, 0, source));
    // Only cameras take pictures (no painting happens for these).
    QUELT_ALARM_PICTURE picture;
    QUELT_ALARM_PICTURE_ASK ask;
    ask.deviceId = 1;
    // An alarm input, a unit that belongs to another device and no unit at all: each must be
    // refused with the picture left empty.
    for (int64_t notACamera : {int64_t{1102}, int64_t{2301}, int64_t{0}}) {
        ask.unitId = notACamera;
        EXPECT_FALSE(alarms->GetAlarmPicture(ask, picture)) << notACamera;
        EXPECT_TRUE(picture.jpeg.empty());
    }
}

// Every device and unit of a generated site is found by its id as the file
// describes it; the records handed out are the SDK's own, shared, not copies.
TEST(KeystoneSite, EveryDeviceAndUnitOfAGeneratedSiteIsFoundByItsId) {
    kbtest::TempDir dir("keystone-site");
    const std::string path = GeneratedSite(dir, 50, 10);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(Testing::LoadSite(path));
    // The expected values come from Qt's reading of the file, so the SDK's loader is not compared
    // with itself.
    const QJsonArray devices = FileDevices(path);
    // Also catches a file that could not be read, which gives an empty array and would make the
    // loop below check nothing.
    ASSERT_GT(devices.size(), 50);
    std::vector<int64_t> fileIds;
    int64_t lastUnit = 0;
    size_t units = 0;
    for (const QJsonValue& v : devices) {
        const QJsonObject o = v.toObject();
        const int64_t id = o.value("id").toInt();
        fileIds.push_back(id);
        Sim::DeviceEntry entry;
        ASSERT_TRUE(Sim::GetDeviceEntry(id, entry)) << id;
        // This reference is good for as long as entry is, because entry shares ownership of the
        // record.
        const Sim::DeviceInfo& d = *entry.info;
        EXPECT_EQ(d.id, id);
        EXPECT_EQ(d.name, o.value("name").toString().toStdString());
        EXPECT_EQ(d.type, o.value("type").toInt()) << id;
        EXPECT_EQ(d.classText, o.value("class").toString().toStdString()) << id;
        EXPECT_EQ(std::string(d.ip) + ":" + std::to_string(d.port),
                  o.value("address").toString().toStdString());
        // A device without the key "online" counts as online. In the same way, a unit without
        // "camera" must have a linkedCamera of 0.
        EXPECT_EQ(entry.online, o.value("online").toBool(true)) << id;
        const QJsonArray fileUnits = o.value("units").toArray();
        ASSERT_EQ(d.units.size(), static_cast<size_t>(fileUnits.size())) << id;
        for (int i = 0; i < fileUnits.size(); ++i) {
            const QJsonObject u = fileUnits.at(i).toObject();
            Sim::Unit unit;
            ASSERT_TRUE(Sim::GetUnit(u.value("id").toInt(), unit)) << u.value("id").toInt();
            // The unit was looked up by the id at place i in the file, so this check shows that
            // the device's list keeps the file's order.
            EXPECT_EQ(unit.id, d.units[static_cast<size_t>(i)].id);
            EXPECT_EQ(unit.deviceId, id);
            EXPECT_EQ(unit.type, u.value("type").toInt()) << unit.id;
            EXPECT_EQ(unit.number, u.value("number").toInt()) << unit.id;
            EXPECT_EQ(unit.name, u.value("name").toString().toStdString()) << unit.id;
            EXPECT_EQ(unit.linkedCamera, u.value("camera").toInt()) << unit.id;
            lastUnit = std::max(lastUnit, unit.id);
            ++units;
        }
        Sim::Device copy;
        ASSERT_TRUE(Sim::GetDevice(id, copy));
        EXPECT_EQ(copy.name, d.name);
        EXPECT_EQ(copy.units.size(), d.units.size());
        EXPECT_EQ(copy.online, entry.online);
        EXPECT_EQ(copy.utcOffsetSec, entry.utcOffsetSec);
    }
    EXPECT_GT(units, 900u);
    // The SDK lists devices by ascending id, whatever the file's order is. After the sort, back()
    // is also the greatest id, which the unknown ids below rely on.
    std::sort(fileIds.begin(), fileIds.end());
    EXPECT_EQ(Sim::DeviceIds(), fileIds);
    const std::vector<Sim::DeviceRecord> records = Sim::DeviceRecords();
    ASSERT_EQ(records.size(), fileIds.size());
    for (size_t i = 0; i < records.size(); ++i) {
        Sim::DeviceEntry entry;
        ASSERT_TRUE(Sim::GetDeviceEntry(fileIds[i], entry));
        // Compares addresses: both calls must hand out the very same record, not two with equal
        // content.
        EXPECT_EQ(records[i].get(), entry.info.get()) << fileIds[i];
    }
    EXPECT_EQ(Sim::Devices().size(), fileIds.size());
    // Unknown ids: a device's id is no unit's, and the entry is left alone.
    Sim::DeviceEntry entry;
    Sim::Unit unit;
    // Ids below and just above those in use, where a search that runs past either end of its table
    // would show.
    for (int64_t unknown : {int64_t{-1}, int64_t{0}, fileIds.back() + 1, lastUnit + 1}) {
        EXPECT_FALSE(Sim::GetDeviceEntry(unknown, entry)) << unknown;
        EXPECT_FALSE(Sim::GetUnit(unknown, unit)) << unknown;
    }
    EXPECT_EQ(entry.info, nullptr);
    EXPECT_FALSE(Sim::GetUnit(fileIds.front(), unit));
    ShutdownQUELT();
}

// Whatever order the file gives the devices and units in, the devices are
// listed by id, each with its units in the file's order, and every unit is
// found by its id (with the device it belongs to and the camera it names).
TEST(KeystoneSite, EveryUnitIsFoundByItsIdWhateverTheFilesOrder) {
    // rangesAscend is what the tables must say about the units when the devices are taken by id:
    // true if the units of each device are all above those of the devices before. The order within
    // one device does not matter, so 12, 11 then 30 then 61 is true, and devices without units do
    // not break it. With 20, 10 then 15 it is false, since 15 is above 10 but below 20.
    struct Case {
        const char* name;
        const char* devices;
        bool rangesAscend;
    };
    const Case cases[] = {
        {"InterleavedIds",
         R"([{"id":5,"units":[{"id":50,"name":"U50","camera":3},{"id":7,"name":"U7"}]},{"id":9},
             {"id":2,"units":[{"id":60,"name":"U60"},{"id":3,"name":"U3"}]},
             {"id":1,"units":[{"id":4,"name":"U4"},{"id":55,"name":"U55"}]}])",
         false},
        {"AscendingRanges",
         R"([{"id":1,"units":[{"id":12,"name":"U12"},{"id":11,"name":"U11","camera":30}]},{"id":2},
             {"id":3,"units":[{"id":30,"name":"U30"}]},{"id":4},{"id":6,"units":[{"id":61,"name":"U61"}]}])",
         true},
        // Above the last unit id of the device before, not above its greatest.
        {"AUnitBelowTheGreatestOfTheDeviceBefore",
         R"([{"id":1,"units":[{"id":20,"name":"U20"},{"id":10,"name":"U10"}]},
             {"id":2,"units":[{"id":15,"name":"U15"}]},{"id":3,"units":[{"id":31,"name":"U31"}]}])",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kbtest::TempDir dir("keystone-site");
        const std::string path = dir / "site.json";
        ASSERT_TRUE(kbtest::WriteFile(path, std::string(R"({"devices":)") + c.devices + "}"));
        ASSERT_TRUE(Testing::LoadSite(path));
        const QJsonArray devices = FileDevices(path);
        std::vector<int64_t> fileIds;
        std::vector<int64_t> unitIds;
        for (const QJsonValue& v : devices) {
            const QJsonObject o = v.toObject();
            const int64_t id = o.value("id").toInt();
            fileIds.push_back(id);
            Sim::DeviceEntry entry;
            ASSERT_TRUE(Sim::GetDeviceEntry(id, entry)) << id;
            const QJsonArray units = o.value("units").toArray();
            ASSERT_EQ(entry.info->units.size(), static_cast<size_t>(units.size())) << id;
            for (int i = 0; i < units.size(); ++i) {
                const QJsonObject u = units.at(i).toObject();
                const int64_t unitId = u.value("id").toInt();
                EXPECT_EQ(entry.info->units[static_cast<size_t>(i)].id, unitId);
                Sim::Unit unit;
                ASSERT_TRUE(Sim::GetUnit(unitId, unit)) << unitId;
                EXPECT_EQ(unit.deviceId, id);
                EXPECT_EQ(unit.name, "U" + std::to_string(unitId));
                EXPECT_EQ(unit.linkedCamera, u.value("camera").toInt());
                unitIds.push_back(unitId);
            }
        }
        std::sort(fileIds.begin(), fileIds.end());
        EXPECT_EQ(Sim::DeviceIds(), fileIds);
        // Holding the shared pointer keeps the tables alive while they are examined.
        const std::shared_ptr<const Sim::SiteTables> tables = Sim::Tables();
        EXPECT_EQ(tables->unitRangesAscend, c.rangesAscend);
        ASSERT_EQ(tables->devices.size(), fileIds.size());
        size_t first = 0;
        for (size_t d = 0; d < fileIds.size(); ++d) {
            EXPECT_EQ(tables->devices[d].id, fileIds[d]);
            // The units of all devices lie in one array, device after device, and a device's list
            // is a part of it. In AscendingRanges devices 1, 2, 3, 4 and 6 start at 0, 2, 2, 3 and
            // 3, and the sum ends at 4, the size of the array. A device without units still points
            // to where its units would be.
            EXPECT_EQ(tables->devices[d].units.data(), tables->units.data() + first) << fileIds[d];
            first += tables->devices[d].units.size();
        }
        EXPECT_EQ(first, tables->units.size());
        // The greatest unit id in the cases is 61, so this range takes in every gap between the
        // ids, several ids that belong to devices and some above the last.
        for (int64_t unknown = 0; unknown < 70; ++unknown) {
            Sim::Unit unit;
            if (std::find(unitIds.begin(), unitIds.end(), unknown) != unitIds.end()) continue;
            EXPECT_FALSE(Sim::GetUnit(unknown, unit)) << unknown;
        }
        ShutdownQUELT();
    }
}

// The generator's names apart: the site is the same as with names alike but
// for the added devices' and units' names (and their doors' readers'), each
// of which is used once and is 10 to 30 characters long, a few with letters
// beyond ASCII; the same seed gives the same file, a recorder's names do not
// depend on the recorders after it, another seed gives other names.
TEST(KeystoneSite, NamesApartNameEveryAddedDeviceAndUnitOnceAndStayTheSameForASeed) {
    kbtest::TempDir dir("keystone-site");
    const std::string alike = GeneratedSite(dir, 300, 10, {}, "alike.json");
    const std::string apart = GeneratedSite(dir, 300, 10, {"--names", "apart"}, "apart.json");
    // Gives the seed that the run before left out. Since the two files must be the same byte for
    // byte, this also ties the generator's default seed to 1.
    const std::string again = GeneratedSite(dir, 300, 10, {"--names", "apart", "--seed", "1"}, "again.json");
    const std::string fewer = GeneratedSite(dir, 40, 10, {"--names", "apart"}, "fewer.json");
    const std::string other = GeneratedSite(dir, 300, 10, {"--names", "apart", "--seed", "2"}, "other.json");
    for (const std::string& path : {alike, apart, again, fewer, other}) ASSERT_FALSE(path.empty());
    const QJsonArray alikeDevices = FileDevices(alike);
    const QJsonArray apartDevices = FileDevices(apart);
    ASSERT_EQ(apartDevices.size(), alikeDevices.size());
    // The shipped devices come first in the file and keep their names, so they are compared whole
    // and not counted.
    constexpr int kShipped = 6;
    QSet<QString> names;
    int count = 0, beyondAscii = 0;
    // Counts each name and also puts it in a set; the two numbers agree at the end exactly when no
    // name occurs twice. The length is taken in UTF-16 units, not bytes, so letters beyond ASCII
    // do not make a name seem longer.
    const auto take = [&](const QString& name) {
        ++count;
        names.insert(name);
        EXPECT_GE(name.size(), 10) << name.toStdString();
        EXPECT_LE(name.size(), 30) << name.toStdString();
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 127; })) ++beyondAscii;
    };
    for (int i = 0; i < apartDevices.size(); ++i) {
        QJsonObject a = alikeDevices.at(i).toObject();
        QJsonObject b = apartDevices.at(i).toObject();
        if (i < kShipped) {
            EXPECT_EQ(b, a) << i;
            continue;
        }
        take(b.value("name").toString());
        EXPECT_NE(b.value("name"), a.value("name"));
        // Apart from the names, the same device.
        QJsonArray aUnits = a.value("units").toArray(), bUnits = b.value("units").toArray();
        ASSERT_EQ(bUnits.size(), aUnits.size()) << i;
        for (int u = 0; u < bUnits.size(); ++u) {
            QJsonObject au = aUnits.at(u).toObject(), bu = bUnits.at(u).toObject();
            take(bu.value("name").toString());
            if (bu.contains("readers")) {
                // The reader's name is derived from the door's, so it differs between the two
                // files as well. It is checked here and then taken out of both units before they
                // are compared.
                EXPECT_EQ(bu.value("readers").toObject().value("entry").toString().toStdString(),
                          bu.value("name").toString().toStdString() + " In");
                au.remove("readers");
                bu.remove("readers");
            }
            au.remove("name");
            bu.remove("name");
            EXPECT_EQ(bu, au) << i << " " << u;
        }
        // The units have been compared one by one above, so they are removed along with the name,
        // and what remains must be equal. This works on copies; the arrays keep their content.
        for (QJsonObject* o : {&a, &b}) {
            o->remove("name");
            o->remove("units");
        }
        EXPECT_EQ(b, a) << i;
    }
    EXPECT_GT(count, 5000);
    EXPECT_EQ(names.size(), count);
    EXPECT_GT(beyondAscii, 0);
    // Few means less than a tenth: of 5001 names, at most 499 may have such letters.
    EXPECT_LT(beyondAscii, count / 10);

    const auto bytes = [](const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(bytes(again), bytes(apart));
    const QJsonArray fewerDevices = FileDevices(fewer);
    const QJsonArray otherDevices = FileDevices(other);
    for (int i = kShipped; i < fewerDevices.size(); ++i) {
        const QJsonObject recorder = apartDevices.at(i).toObject();
        // The rule that a longer site does not change what came before is about recorders, so
        // places where the larger site has another kind of device are passed over.
        if (recorder.value("type").toInt() != 2) continue;
        EXPECT_EQ(fewerDevices.at(i).toObject(), recorder) << i;
        EXPECT_NE(otherDevices.at(i).toObject().value("name"), recorder.value("name")) << i;
    }
}

// A change to a device replaces its record: a record looked up before keeps
// what it had, a later lookup has the change; presence travels beside it.
TEST_F(KeystoneTest, ARecordLookedUpBeforeAChangeKeepsWhatItHad) {
    Sim::DeviceEntry before;
    ASSERT_TRUE(Sim::GetDeviceEntry(1, before));
    ASSERT_TRUE(Sim::SetDeviceLogin(1, "operator", "Changed-pass-1"));
    ASSERT_TRUE(Testing::SetOnline(1, false));
    Sim::DeviceEntry after;
    ASSERT_TRUE(Sim::GetDeviceEntry(1, after));
    // The entry from before still owns the old record, so these pointers stay valid although the
    // device has a new record by now.
    EXPECT_STREQ(before.info->loginUser, "admin");
    EXPECT_STREQ(before.info->loginPassword, "fixture-pass-1");
    // Presence was copied into the entry at the lookup and is not part of the record, so the old
    // entry does not follow the change.
    EXPECT_TRUE(before.online);
    EXPECT_STREQ(after.info->loginUser, "operator");
    EXPECT_STREQ(after.info->loginPassword, "Changed-pass-1");
    EXPECT_FALSE(after.online);
    EXPECT_EQ(after.info->units.size(), before.info->units.size());
    Sim::Device copy;
    ASSERT_TRUE(Sim::GetDevice(1, copy));
    EXPECT_EQ(copy.loginPassword, "Changed-pass-1");
    EXPECT_FALSE(copy.online);
    Sim::Unit unit;
    // The device's units must still be found by id after its record has been replaced.
    ASSERT_TRUE(Sim::GetUnit(1102, unit));
    EXPECT_EQ(unit.name, "Alarm Input 2");
}

// An input's alarm settings are its defaults until set, a set changes that
// input only, and a reset gives the defaults back.
TEST_F(KeystoneTest, AnInputsAlarmSettingsAreItsDefaultsUntilSetAndAfterAReset) {
    const auto get = [this](int index, int& enable, std::string& name, int& sensor, int& result) {
        auto* alarm = ConfigExFactory<DevConfigEx_LocalAlarm>(Login(1, "fixture-pass-1"), false);
        alarm->alarmIndex = index;
        // The new reply will be at this index, provided that no other request is waiting for its
        // answer. Each use of get must therefore come after the replies to earlier requests have
        // arrived.
        const size_t before = replies.Count();
        EXPECT_GT(config->SendGetConfigEx(alarm), 0);
        EXPECT_TRUE(replies.WaitFor(before + 1));
        result = replies.At(before).result;
        // The SDK has written its answer into the record that was sent. It is read after the reply
        // has arrived and before the release.
        enable = alarm->enable;
        name = alarm->name.c_str();
        sensor = alarm->sensorType;
        alarm->Release();
    };
    int enable = 0, sensor = 0, result = -1;
    std::string name;
    get(1, enable, name, sensor, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(name, "Alarm Input 2");
    get(2, enable, name, sensor, result);
    // Indexes start at 0, so 2 is the first one past the recorder's two inputs.
    EXPECT_NE(result, 0) << "the recorder has two inputs";

    auto* set = ConfigExFactory<DevConfigEx_LocalAlarm>(Login(1, "fixture-pass-1"), false);
    set->alarmIndex = 1;
    set->enable = 0;
    set->sensorType = 1;
    ASSERT_GT(config->SendSetConfigEx(set), 0);
    set->Release();
    // Third reply: two reads came before it, the refused one included.
    ASSERT_TRUE(replies.WaitFor(3));
    ASSERT_EQ(replies.At(2).result, 0);
    get(1, enable, name, sensor, result);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(sensor, 1);
    // The set gave no name, and the input still has its default one.
    EXPECT_EQ(name, "Alarm Input 2");
    get(0, enable, name, sensor, result);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(name, "Alarm Input 1");

    // The reset is answered through device control. Its answer has to be waited for, or the next
    // read could still find the old settings.
    ASSERT_GT(control->SoftResetDevice(1), 0);
    ASSERT_TRUE(progress.WaitFor(1));
    ASSERT_EQ(progress.At(0).result, 0);
    get(1, enable, name, sensor, result);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(sensor, 0);
}

namespace {

// The presence changes the site's listeners are told, with the thread each
// came on.
class PresenceListener : public Sim::ISiteListener {
public:
    struct Change {
        int64_t deviceId;
        bool online;
        std::string thread;
        // Takes in the thread too, so comparing the lists checks at once which devices were told,
        // in what order and on which thread.
        bool operator==(const Change& o) const {
            return deviceId == o.deviceId && online == o.online && thread == o.thread;
        }
    };
    void OnDevicePresence(int64_t deviceId, bool online) override {
        std::lock_guard<std::mutex> lock(mutex);
        changes.push_back({deviceId, online, ThreadName()});
    }
    void OnDeviceInfoChanged(int64_t) override {}
    // Waits up to 5 seconds for count changes and then hands over everything there is, leaving the
    // list empty for the next step. When the changes do not come, it returns what it has, and the
    // caller's comparison fails and shows the difference.
    std::vector<Change> Take(size_t count) {
        kbtest::WaitUntil(
            [&] {
                // Locked for each look and not for the whole wait, since the SDK's thread needs
                // the same mutex to add a change.
                std::lock_guard<std::mutex> lock(mutex);
                return changes.size() >= count;
            },
            5000);
        // Whatever else was told by then comes along, so that a change too many shows.
        Testing::WaitForSdkThread(5000);
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Change> taken;
        taken.swap(changes);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<Change> changes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PresenceListener. Without it a failed comparison would print the changes as raw bytes.
void PrintTo(const PresenceListener::Change& c, std::ostream* os) {
    *os << c.deviceId << (c.online ? " online" : " offline") << " on " << c.thread;
}

}  // namespace

// Many devices off the network and back in one step: each device whose
// presence changes is told once, on the SDK's thread, in the order given;
// an unknown id, a device already so and one that is rebooting (its switch
// changes; it is off the network already) are told nothing; requests to the
// devices taken off fail as for one device.
TEST_F(KeystoneTest, ManyDevicesLeaveTheNetworkAndComeBackInOneStep) {
    PresenceListener listener;
    ASSERT_TRUE(Sim::AddListener(&listener));
    Testing::Timing timing = Testing::GetTiming();
    timing.offlineTimeoutMs = 50;
    // Longer than the test takes, so device 6 is still rebooting in every step below.
    timing.rebootMs = 60000;
    Testing::SetTiming(timing);
    auto* reboot = ConfigExFactory<DevConfigEx_Operator_RestartDev>(Login(6, "fixture-pass-6"), false);
    ASSERT_GT(config->SendOperatorEx(reboot), 0);
    reboot->Release();
    ASSERT_TRUE(replies.WaitFor(1));
    ASSERT_EQ(replies.At(0).result, 0);
    using Change = PresenceListener::Change;
    EXPECT_EQ(listener.Take(1), (std::vector<Change>{{6, false, "QueltSdk"}}));

    // 12 starts offline, 999 is no device.
    EXPECT_EQ(Sim::SetDevicesOnline({5, 1, 999, 12, 6, 2}, false), (std::vector<int64_t>{5, 1, 6, 2}));
    // Device 6 is among the ids returned above, because its switch changed, but it is not told
    // again: it left the network when its reboot began. The order is that of the call, 5, 1, 2,
    // and not that of the ids.
    EXPECT_EQ(listener.Take(3),
              (std::vector<Change>{{5, false, "QueltSdk"}, {1, false, "QueltSdk"}, {2, false, "QueltSdk"}}));
    for (int64_t id : {1, 2, 5, 6, 12}) {
        Sim::DeviceEntry entry;
        ASSERT_TRUE(Sim::GetDeviceEntry(id, entry));
        EXPECT_FALSE(entry.online) << id;
    }
    auto* time = ConfigExFactory<DevConfigEx_SettingTime>(Login(1, "fixture-pass-1"), false);
    ASSERT_GT(config->SendGetConfigEx(time), 0);
    time->Release();
    ASSERT_TRUE(replies.WaitFor(2));
    EXPECT_EQ(replies.At(1).result, QUELT_ERR_TIMEOUT);

    // These devices are off already, so nothing changes and nothing is returned. A change told by
    // mistake would turn up in the next Take.
    EXPECT_TRUE(Sim::SetDevicesOnline({1, 2, 5}, false).empty());
    // Device 7 is left out of the result because its switch does not change. Device 6 is returned
    // but not told, as its reboot still keeps it off the network.
    EXPECT_EQ(Sim::SetDevicesOnline({2, 1, 5, 6, 7}, true), (std::vector<int64_t>{2, 1, 5, 6}));
    EXPECT_EQ(listener.Take(3),
              (std::vector<Change>{{2, true, "QueltSdk"}, {1, true, "QueltSdk"}, {5, true, "QueltSdk"}}));
    Sim::DeviceEntry rebooting;
    ASSERT_TRUE(Sim::GetDeviceEntry(6, rebooting));
    EXPECT_FALSE(rebooting.online) << "back only when its reboot ends";
    // The listener is a local object, so it has to be removed before the test ends, or the SDK
    // would be left with a pointer to a destroyed object.
    EXPECT_TRUE(Sim::RemoveListener(&listener));
}
