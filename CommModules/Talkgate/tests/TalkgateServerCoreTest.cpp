/*
 * Tests the server core against a fake manager that the core obtains through the installed
 * factory. The fake passes device and rule operations to a real device table and number plan, so a
 * test can call the core and then look into the table behind it. The fixture creates the core's
 * single instance for each test and releases it afterwards; a test has to call Init before a
 * manager exists. Callbacks record what they get in plain structs, whose addresses also identify
 * the registration when it is replaced or removed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SipServer/SipDeviceTable.h"
#include "TalkgateServerCore.h"

namespace {

using namespace Quelt;

// A server manager over the real device table and number plan.
class FakeServerManager : public IVtCallServerManager {
public:
    // The newest living manager, through which tests reach the one the core created for itself.
    static FakeServerManager* last;
    // Counts over all tests in the process, so a test compares it with the value it read at its
    // start.
    static int destroyed;
    // Works once: the failing add clears it. A core that deleted a device and failed to add its
    // new form can therefore put the old one back, even under the same number.
    std::string failAddFor;  // the next add of this number fails
    int starts = 0, stops = 0;

    FakeServerManager() : plan(0), table(plan) { last = this; }
    ~FakeServerManager() override {
        ++destroyed;
        // A replacement may be built before the old manager is destroyed; last must then keep
        // pointing to the new one.
        if (last == this) last = nullptr;
    }
    int Start() override { return ++starts, 0; }
    int Stop() override { return ++stops, 0; }
    void DeviceStatusChanged(int, const std::string& ip, int, EM_SIPDEV_TYPE kind, bool online) override {
        table.DeviceStatusChanged(ip, kind, online);
    }
    // Operation 2, a change, has no case and gives 4. The tests that change a device can thus pass
    // only when the core builds the change from the operations handled here.
    int OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info) override {
        switch (info.nOperate) {
            case 0:
                if (!failAddFor.empty() && info.strNum == failAddFor) {
                    failAddFor.clear();
                    return 1;
                }
                return table.AddOneSipDev(info);
            case 1:
                return table.DelOneSipDev(info);
            case 3:
                return table.CheckOneSipDev(info);
            default:
                return 4;
        }
    }
    int OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule) override {
        return plan.OperateDeskpostRule(rule);
    }
    // The second map is left untouched, so any PC clients a test finds in it were put there by the
    // core.
    void GetDeskpostAndWdx(std::map<std::string, int64_t>& stations,
                           std::map<int64_t, std::string>&) override {
        table.GetDeskpostAndWdx(stations);
    }
    bool GetDevCallEnable(const std::string& number) override { return number == "busy"; }
    bool GetPriorityEnableForDevID(const std::string& number) override {
        return plan.GetPriorityEnableForDevID(number);
    }
    bool GetPriorityEnable(const std::string& key) override { return plan.GetPriorityEnable(key); }

    // Must stay declared before table: members are built in this order, and table's constructor
    // takes the plan.
    CSipNumberPlan plan;
    CSipDeviceTable table;
};
FakeServerManager* FakeServerManager::last = nullptr;
int FakeServerManager::destroyed = 0;

// The core takes over the returned manager and has to destroy it, which the destroyed counter
// verifies.
IVtCallServerManager* MakeFake(const std::string&, int, IVtCallObserver*, int) {
    return new FakeServerManager();
}

struct NumberEvents {
    std::vector<std::pair<int, std::string>> seen;  // operation, number
};
void OnNumber(const tagSIP_NUMADNDEV_INFO& info, void* user) {
    static_cast<NumberEvents*>(user)->seen.emplace_back(info.nOperate, info.strNum);
}

struct ServerEvents {
    std::vector<tagServerCallBackNotifyParam> params;
    std::vector<int64_t> devIds;
};
void OnServer(const tagServerCallBackNotifyParam& p, void* user) {
    auto* e = static_cast<ServerEvents*>(user);
    e->params.push_back(p);
    // The device id is read during the call, because the stored copy of the parameters holds only
    // a pointer to the log.
    if (p.emType == EM_EVENT_SERVER_CALLLOG)
        e->devIds.push_back(static_cast<tag_SERVER_CALLLOG*>(p.pData)->nDevId);
}

tagSIP_NUMADNDEV_INFO Dev(const char* num, int64_t id, EM_SIPDEV_TYPE kind, const char* ip, int op,
                          bool notify) {
    tagSIP_NUMADNDEV_INFO info;
    info.strNum = num;
    info.nDevId = id;
    info.emDevType = kind;
    info.strIp = ip;
    info.strPassword = "pw";
    info.nOperate = op;
    info.bNotify = notify;
    return info;
}

class TalkgateServerCoreTest : public ::testing::Test {
protected:
    // The factory is installed before a test can call Init, which is where the core asks for its
    // manager.
    void SetUp() override {
        SetVtCallServerManagerFactory(&MakeFake);
        core = CTalkgateServerCore::Instance(0);
    }
    void TearDown() override {
        // Releasing the instance gives the next test a core without a server, numbers or
        // callbacks. The factory is reset only after that.
        CTalkgateServerCore::Release();
        SetVtCallServerManagerFactory(nullptr);
    }
    CTalkgateServerCore* core = nullptr;
};

// Before Init there is no manager to ask: operations give 4 and queries give false.
TEST_F(TalkgateServerCoreTest, WithoutInitEverythingIsRefused) {
    EXPECT_EQ(CTalkgateServerCore::Instance(5), core) << "one instance; later modes are ignored";
    tagSIP_NUMADNDEV_INFO info = Dev("1", 1, EM_SIPDEV_DOOR, "127.0.0.1", 0, false);
    tagOPERATE_Deskpost_RULE_INFO rule;
    EXPECT_EQ(core->Start(), 4);
    EXPECT_EQ(core->OperateOneSipDev(info), 4);
    EXPECT_EQ(core->ModOneSipDev(info), 4);
    EXPECT_EQ(core->OperateDeskpostRule(rule), 4);
    EXPECT_FALSE(core->GetPriorityEnable("x"));
    EXPECT_FALSE(core->GetDevCallEnable(1));
    EXPECT_EQ(core->Stop(), 4);
}

TEST_F(TalkgateServerCoreTest, DeviceOperationsAndTheirCallbacks) {
    core->Init("127.0.0.1", 5060);
    ASSERT_NE(FakeServerManager::last, nullptr);
    NumberEvents numbers;
    core->setOperateNumCallBack(&OnNumber, &numbers);

    // The cases run in order on one core and build on each other. The second reuses the number of
    // the first and gives 1; the third reuses its id, 11, and gives 3.
    struct Case {
        const char* what;
        tagSIP_NUMADNDEV_INFO info;
        int expected;
    } cases[] = {
        {"add", Dev("1#1#8001", 11, EM_SIPDEV_DOOR, "127.0.0.11", 0, true), 0},
        {"add a known number", Dev("1#1#8001", 12, EM_SIPDEV_DOOR, "127.0.0.12", 0, true), 1},
        {"add a known id", Dev("1#1#8002", 11, EM_SIPDEV_DOOR, "127.0.0.12", 0, true), 3},
        {"first PC client", Dev("pc-a", 0, EM_SIPDEV_PC, "127.0.0.30", 0, true), 0},
        {"second PC client", Dev("pc-b", 0, EM_SIPDEV_PC, "127.0.0.31", 0, true), 0},
        {"same PC client again", Dev("pc-a", 0, EM_SIPDEV_PC, "127.0.0.30", 0, true), 1},
        {"station", Dev("0#desk", 20, EM_SIPDEV_MANAGE, "127.0.0.40", 0, false), 0},
        {"check", Dev("1#1#8001", 11, EM_SIPDEV_DOOR, "", 3, false), 0},
        {"unknown operation", Dev("1#1#8001", 11, EM_SIPDEV_DOOR, "", 7, false), 4},
    };
    // Taken by non-const reference because OperateOneSipDev may write into the info it is given.
    for (auto& c : cases) EXPECT_EQ(core->OperateOneSipDev(c.info), c.expected) << c.what;
    // The refused adds asked for a notification too, so this also shows that failures are not
    // reported. The station succeeded but had bNotify false.
    EXPECT_EQ(numbers.seen, (std::vector<std::pair<int, std::string>>{{0, "1#1#8001"}}))
        << "only the notified add of a device that is not a PC client";

    std::string number;
    // PC clients are added with id 0 and get their own ids in order of arrival, 1 and 2. The
    // repeated add of pc-a used up no id, so 3 is unknown.
    EXPECT_TRUE(core->GetClientNumForId(1, number));
    EXPECT_EQ(number, "pc-a");
    EXPECT_TRUE(core->GetClientNumForId(2, number));
    EXPECT_EQ(number, "pc-b");
    EXPECT_FALSE(core->GetClientNumForId(3, number));
    int64_t id = 0;
    // The number may arrive with # escaped as %23; it is turned back before the lookup.
    EXPECT_TRUE(core->GetDevIdForNum("1%231%238001", id));
    EXPECT_EQ(id, 11);

    std::map<std::string, int64_t> stations;
    std::map<int64_t, std::string> clients;
    core->GetDeskpostAndWdx(stations, clients);
    EXPECT_EQ(stations, (std::map<std::string, int64_t>{{"0#desk", 20}}));
    EXPECT_EQ(clients.size(), 2u);

    // A delete may name the device by id alone. The core writes the number it found into the
    // caller's info, and the callback gets it as well.
    tagSIP_NUMADNDEV_INFO byId = Dev("", 11, EM_SIPDEV_DOOR, "", 1, true);
    EXPECT_EQ(core->OperateOneSipDev(byId), 0);
    EXPECT_EQ(byId.strNum, "1#1#8001") << "the number comes from the id";
    EXPECT_EQ(numbers.seen.back(), (std::pair<int, std::string>{1, "1#1#8001"}));
    EXPECT_FALSE(core->GetNumForDevId(11, number));

    core->delOperateNumCallBack(&numbers);
    tagSIP_NUMADNDEV_INFO again = Dev("1#1#8003", 13, EM_SIPDEV_DOOR, "127.0.0.13", 0, true);
    EXPECT_EQ(core->OperateOneSipDev(again), 0);
    EXPECT_EQ(numbers.seen.size(), 2u) << "a removed number callback is not called";
}

TEST_F(TalkgateServerCoreTest, ChangingTheAddressReportsSuccessAndKeepsTheDevice) {
    core->Init("127.0.0.1", 5060);
    tagSIP_NUMADNDEV_INFO add = Dev("1#1#8001", 11, EM_SIPDEV_INDOOR, "127.0.0.11", 0, false);
    ASSERT_EQ(core->OperateOneSipDev(add), 0);

    // An unknown kind and an empty password mean "leave as it is", so only the address changes.
    tagSIP_NUMADNDEV_INFO move = Dev("1#1#8001", 11, EM_SIPDEV_UNKNOWN, "127.0.0.99", 2, false);
    move.strPassword = "";
    EXPECT_EQ(core->OperateOneSipDev(move), 0) << "success is reported as 0";
    auto dev = FakeServerManager::last->table.GetOneDevInfoForNum("1#1#8001");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->strIp, "127.0.0.99");
    EXPECT_EQ(dev->emDevType, EM_SIPDEV_INDOOR) << "kind and password are kept";
    EXPECT_EQ(dev->strPassword, "pw");

    FakeServerManager::last->failAddFor = "1#1#8001";
    tagSIP_NUMADNDEV_INFO fail = Dev("1#1#8001", 11, EM_SIPDEV_UNKNOWN, "127.0.0.77", 2, false);
    EXPECT_NE(core->OperateOneSipDev(fail), 0);
    FakeServerManager::last->failAddFor.clear();
    dev = FakeServerManager::last->table.GetOneDevInfoForNum("1#1#8001");
    ASSERT_NE(dev, nullptr) << "the device is not lost";
    EXPECT_EQ(dev->strIp, "127.0.0.99");
}

TEST_F(TalkgateServerCoreTest, RenumberingChangesTheMapsOnlyOnSuccess) {
    core->Init("127.0.0.1", 5060);
    NumberEvents numbers;
    core->setOperateNumCallBack(&OnNumber, &numbers);
    tagSIP_NUMADNDEV_INFO add = Dev("1#1#8001", 11, EM_SIPDEV_DOOR, "127.0.0.11", 0, false);
    ASSERT_EQ(core->OperateOneSipDev(add), 0);

    // Only the new number is refused. The core's own maps and the server's table must both still
    // show 8001 afterwards, and no callback may report a change.
    FakeServerManager::last->failAddFor = "1#1#9001";
    tagSIP_NUMADNDEV_INFO bad = Dev("1#1#9001", 11, EM_SIPDEV_DOOR, "127.0.0.11", 2, true);
    EXPECT_NE(core->OperateOneSipDev(bad), 0);
    std::string number;
    EXPECT_TRUE(core->GetNumForDevId(11, number));
    EXPECT_EQ(number, "1#1#8001") << "the maps keep the old number";
    EXPECT_NE(FakeServerManager::last->table.GetOneDevInfoForNum("1#1#8001"), nullptr)
        << "and the server too";
    EXPECT_TRUE(numbers.seen.empty());

    FakeServerManager::last->failAddFor.clear();
    tagSIP_NUMADNDEV_INFO good = Dev("1#1#9001", 11, EM_SIPDEV_DOOR, "127.0.0.11", 2, true);
    EXPECT_EQ(core->OperateOneSipDev(good), 0);
    EXPECT_TRUE(core->GetNumForDevId(11, number));
    EXPECT_EQ(number, "1#1#9001");
    int64_t id = 0;
    // After success the old number has to be gone from the core's map and from the table, or both
    // numbers would lead to one device.
    EXPECT_FALSE(core->GetDevIdForNum("1#1#8001", id));
    EXPECT_EQ(FakeServerManager::last->table.GetOneDevInfoForNum("1#1#8001"), nullptr);
    EXPECT_EQ(numbers.seen, (std::vector<std::pair<int, std::string>>{{2, "1#1#9001"}}));

    // Changing a device whose id was never added gives 2.
    tagSIP_NUMADNDEV_INFO unknown = Dev("x", 99, EM_SIPDEV_DOOR, "127.0.0.11", 2, true);
    EXPECT_EQ(core->OperateOneSipDev(unknown), 2);
}

TEST_F(TalkgateServerCoreTest, EventsReachEveryCallbackAndCallLogsGetTheDeviceId) {
    core->Init("127.0.0.1", 5060);
    tagSIP_NUMADNDEV_INFO add = Dev("1#1#8001", 11, EM_SIPDEV_DOOR, "127.0.0.11", 0, false);
    ASSERT_EQ(core->OperateOneSipDev(add), 0);
    ServerEvents a, b, replaced;
    core->setVICallCallBack(&OnServer, &replaced);
    core->setVICallCallBack(&OnServer, &a);
    core->setVICallCallBack(&OnServer, &b);
    // Registrations are told apart by the user pointer, so this call and the two for a and b do
    // not disturb each other.
    core->setVICallCallBack(nullptr, &replaced);  // replaced by a null function: not called

    tagSERVER_CLIENT_STATUS status{"1#1#8001", "127.0.0.11", true};
    core->NotifyVtCallServer({EM_EVENT_SERVER_CLIENT_STATUS, &status, sizeof(status)});
    tag_SERVER_CALLLOG log;
    log.strCallerNum = "1#1#8001";
    core->NotifyVtCallServer({EM_EVENT_SERVER_CALLLOG, &log, sizeof(log)});
    // No device has this caller number, so the log gets no id and is not delivered: three events
    // are sent, but a and b each count two.
    tag_SERVER_CALLLOG stranger;
    stranger.strCallerNum = "9#9";
    core->NotifyVtCallServer({EM_EVENT_SERVER_CALLLOG, &stranger, sizeof(stranger)});

    EXPECT_EQ(a.params.size(), 2u);
    EXPECT_EQ(b.params.size(), 2u);
    EXPECT_TRUE(replaced.params.empty());
    EXPECT_EQ(a.devIds, std::vector<int64_t>{11});
    EXPECT_EQ(static_cast<size_t>(a.params[1].nDataLen), sizeof(tag_SERVER_CALLLOG));

    // Removal goes by the user pointer too. The next event reaches b alone, which goes from 2 to
    // 3.
    core->delVICallCallBack(&a);
    core->NotifyVtCallServer({EM_EVENT_SERVER_CLIENT_STATUS, &status, sizeof(status)});
    EXPECT_EQ(a.params.size(), 2u);
    EXPECT_EQ(b.params.size(), 3u);
}

TEST_F(TalkgateServerCoreTest, SecondInitReplacesTheFirstServer) {
    const int destroyedBefore = FakeServerManager::destroyed;
    core->Init("127.0.0.1", 5060);
    FakeServerManager::last->stops = 0;
    core->Init("127.0.0.2", 5062);
    EXPECT_EQ(FakeServerManager::destroyed, destroyedBefore + 1)
        << "the first server is stopped and released";
    EXPECT_EQ(core->GetSipIp(), "127.0.0.2");
    EXPECT_EQ(core->Start(), 0);
    // Exactly one start on the second manager: Init by itself must not start it.
    EXPECT_EQ(FakeServerManager::last->starts, 1);
}

TEST(TalkgateServerCoreStatic, ReplaceStrAndLocalAddress) {
    // Each %23 becomes #, also when two stand side by side. The last 23 has no percent sign of its
    // own left and stays as digits.
    std::string text = "1%232%23%2323";
    CTalkgateServerCore::ReplaceStr(text);
    EXPECT_EQ(text, "1#2##23");
    EXPECT_FALSE(CTalkgateServerCore::GetLocalIP().empty());
}

}  // namespace
