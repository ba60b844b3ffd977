// Each plug-in's copy of the registry and the record, compiled from the same
// generated sources as the plug-ins themselves.
#include <gtest/gtest.h>

#include <KBGui/KBMessageNotify.h>
#include <KBGui/Testing.h>

#include <QCoreApplication>

#include <functional>
#include <iterator>
#include <map>

#include "CInterfaceSetManager.h"  // the Rigwright copy
#include "UiPluginCases.h"
#include "UiPluginProbe.h"

using namespace UiPluginCases;

namespace {

// The keys have to match the ids of the plug-in cases: Probe looks them up with at, which throws
// for an unknown id. A new plug-in therefore needs a row here as well as a case. Being local, the
// map is built on first use and does not depend on the order of static initialisation.
const std::map<std::string, std::function<UiPluginProbe::Copy()>>& Probes() {
    static const std::map<std::string, std::function<UiPluginProbe::Copy()>> probes = {
        {"Rigwright", Rigwright::Testing::FrameworkProbe},
        {"Setwright", Setwright::Testing::FrameworkProbe},
        {"Alertdeck", Alertdeck::Testing::FrameworkProbe},
        {"Alertwright", Alertwright::Testing::FrameworkProbe},
        {"Quarry", Quarry::Testing::FrameworkProbe},
        {"Alertplug", Alertplug::Testing::FrameworkProbe},
    };
    return probes;
}

// Notifications reach the notifier's thread through the application's event
// queue, so the application object exists before any test runs.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv, so they are static and stay valid
        // after SetUp returns.
        static int argc = 1;
        static char name[] = "UiFrameworkCopyTest";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
};

// The constant exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

class FrameworkCopyTest : public ::testing::TestWithParam<PluginCase> {
protected:
    UiPluginProbe::Copy Probe() const { return Probes().at(GetParam().id)(); }
};

TEST_P(FrameworkCopyTest, EachGetterReadsItsOwnSlotAndTheLeftOutOnesAreAbsent) {
    const PluginCase& plugin = GetParam();
    FakeWDXManager wdx;
    FakeDeviceFunctionManager deviceFunction;
    // The host stands second, so a getter that simply took the first manager would fail.
    const UiPluginProbe::Managers managers = {&deviceFunction, &wdx};

    std::set<std::string> present;
    for (const UiPluginProbe::Getter& getter : Probe().getters) {
        present.insert(getter.name);
        // This getter answers with the registered manager itself; the others answer with what the
        // host returns from a slot, so only they have a sentinel to compare.
        if (getter.name == "GetDeviceFunctionManager") {
            EXPECT_EQ(getter.call(managers),
                      static_cast<KBPluginAPI::IAbstractResourceManager*>(&deviceFunction));
            continue;
        }
        // Checked ahead of the at call below, so that a getter missing from the slot table fails
        // with its name instead of an exception.
        ASSERT_EQ(GetterSlots().count(getter.name), 1u) << getter.name;
        EXPECT_EQ(getter.call(managers), wdx.Sentinel(GetterSlots().at(getter.name)))
            << plugin.id << "::" << getter.name;
    }

    // The expected names are the slot table plus the device function getter, less those the
    // plug-in leaves out. Comparing whole sets catches a getter too many as well as one missing.
    std::set<std::string> expected = {"GetDeviceFunctionManager"};
    for (const auto& entry : GetterSlots()) {
        expected.insert(entry.first);
    }
    for (const std::string& absent : plugin.absentGetters) {
        expected.erase(absent);
    }
    EXPECT_EQ(present, expected);
}

TEST_P(FrameworkCopyTest, GettersAnswerNullWithoutAUsableServiceManager) {
    FakeWDXManager wdx;
    // A base value of its own keeps this host's sentinels apart from those of the first, so the
    // last check can tell which of the two answered.
    FakeWDXManager second(0x7000000);
    FakeWDXManager wrongCase(0x1000000, "wdxpluginmanager");
    FakePlainManager impostor("WDXPluginManager");
    FakeDeviceFunctionManager deviceFunction;
    FakePlainManager deviceFunctionImpostor("DeviceFunction");

    for (const UiPluginProbe::Getter& getter : Probe().getters) {
        SCOPED_TRACE(getter.name);
        EXPECT_EQ(getter.call({}), nullptr);
        EXPECT_EQ(getter.call({&wrongCase}), nullptr);
        if (getter.name == "GetDeviceFunctionManager") {
            // The first manager with the right name decides: when it is of the wrong type, the
            // getter answers null and does not go on to the real one behind it.
            EXPECT_EQ(getter.call({&deviceFunctionImpostor, &deviceFunction}), nullptr);
            continue;
        }
        const int slot = GetterSlots().at(getter.name);
        EXPECT_EQ(getter.call({&impostor, &wdx}), nullptr);
        // A null entry is passed over, and of two usable hosts the one registered first answers.
        EXPECT_EQ(getter.call({nullptr, &second, &wdx}), second.Sentinel(slot));
    }
}

TEST_P(FrameworkCopyTest, NotificationTypesMapToTheNotifierOperations) {
    struct Row {
        int type;
        int kind;
        QString title;
    };
    // Types 2, 3 and 4 have a kind of their own and keep the title "T". The others, including 5
    // and -1 outside the range, arrive as Text with the title dropped.
    const Row rows[] = {
        {0, KBGUI::KBMessageNotify::Text, ""},     {1, KBGUI::KBMessageNotify::Text, ""},
        {2, KBGUI::KBMessageNotify::Picture, "T"}, {3, KBGUI::KBMessageNotify::Record, "T"},
        {4, KBGUI::KBMessageNotify::File, "T"},    {5, KBGUI::KBMessageNotify::Text, ""},
        {-1, KBGUI::KBMessageNotify::Text, ""},
    };
    const UiPluginProbe::Copy probe = Probe();
    // The notifier is shared by the whole process, so whatever earlier tests left there is taken
    // out before counting.
    KBGUI::Testing::TakeNotifications();
    for (const Row& row : rows) {
        probe.addNotification("T", "text", row.type);
    }
    const auto kept = KBGUI::Testing::TakeNotifications();
    // The loop below uses the same index for kept and rows, so a different count has to end the
    // test here.
    ASSERT_EQ(kept.size(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(rows[i].type);
        EXPECT_EQ(kept[i].kind, rows[i].kind);
        EXPECT_EQ(kept[i].title, rows[i].title);
        EXPECT_EQ(kept[i].text, "text");
    }
}

TEST_P(FrameworkCopyTest, RecordIsTheSharedLayoutPlusSetwrightsByte) {
    const std::size_t base = sizeof(KBPluginAPI::IMoudleManager);
    if (GetParam().id == "Setwright") {
        // Padding can make the record grow by more than the one byte, so the exact size is not
        // asked for.
        EXPECT_GT(Probe().recordSize, base);
    } else {
        EXPECT_EQ(Probe().recordSize, base);
    }
}

// The id becomes part of the test's name, so it must be unique and made of characters GoogleTest
// allows there, which rules out spaces and dashes.
INSTANTIATE_TEST_SUITE_P(EveryPlugin, FrameworkCopyTest, ::testing::ValuesIn(AllPlugins()),
                         [](const auto& info) { return info.param.id; });

// Each plug-in's copy sends one notification, and one take must return them together: with six
// probes, six. A copy with a notifier of its own would leave the count short.
TEST(FrameworkCopies, NotificationsOfAllPluginsReachOneNotifier) {
    KBGUI::Testing::TakeNotifications();
    for (const auto& probe : Probes()) {
        probe.second().addNotification("", QString::fromStdString(probe.first), 1);
    }
    const auto kept = KBGUI::Testing::TakeNotifications();
    EXPECT_EQ(kept.size(), static_cast<int>(Probes().size()));
}

TEST(InterfaceSetManager, RegistersEachPointerOnceAndKeepsTheOrder) {
    Rigwright::CInterfaceSetManager registry;
    FakeWDXManager wdx;
    FakeDeviceFunctionManager deviceFunction;

    EXPECT_TRUE(registry.AddAbstractLarder(&wdx));
    EXPECT_FALSE(registry.AddAbstractLarder(&wdx));
    // Null is registered like any other pointer: accepted once, refused as a duplicate after that.
    EXPECT_TRUE(registry.AddAbstractLarder(nullptr));
    EXPECT_FALSE(registry.AddAbstractLarder(nullptr));
    EXPECT_TRUE(registry.AddAbstractLarder(&deviceFunction));

    // The vector starts with an entry in it to show that the call replaces the contents instead of
    // appending to them.
    std::vector<KBPluginAPI::IAbstractResourceManager*> all = {&deviceFunction};
    EXPECT_TRUE(registry.GetAllAbstractResourceManagers(all));
    const std::vector<KBPluginAPI::IAbstractResourceManager*> expected = {&wdx, nullptr, &deviceFunction};
    EXPECT_EQ(all, expected);

    EXPECT_EQ(registry.FindAbstractLarder("WDXPluginManager"), &wdx);
    // This manager stands behind the null entry, so the search by name has to get past the null to
    // find it.
    EXPECT_EQ(registry.FindAbstractLarder("DeviceFunction"), &deviceFunction);
    EXPECT_EQ(registry.FindAbstractLarder(""), nullptr);
    // The trailing space shows that names are compared whole.
    EXPECT_EQ(registry.FindAbstractLarder("WDXPluginManager "), nullptr);
    EXPECT_EQ(registry.GetDeviceFunctionManager(), &deviceFunction);
}

TEST(InterfaceSetManager, WithNothingBoundTheRecordStaysEmpty) {
    Rigwright::CInterfaceSetManager registry;
    KBPluginAPI::IMoudleManager record{};
    // Filling succeeds even without a host; an empty registry is not an error. The record starts
    // zeroed, so the loop proves that nothing was put into it.
    EXPECT_TRUE(registry.GetMoudleManager(record));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(RecordMembers(record)[i], nullptr) << i;
    }
    EXPECT_EQ(registry.GetDeviceFunctionManager(), nullptr);
}

TEST(InterfaceSetManager, FillingOverwritesWithWhatTheHostAnswersNow) {
    Rigwright::CInterfaceSetManager registry;
    FakeWDXManager wdx;
    registry.AddAbstractLarder(&wdx);
    KBPluginAPI::IMoudleManager record{};
    ASSERT_TRUE(registry.GetMoudleManager(record));
    EXPECT_EQ(record.pQUELT, wdx.Sentinel(2));

    // Slot 2 held a value at the first fill. The second fill must write the null over it rather
    // than skip it, or the record would keep a service the host no longer offers.
    wdx.SetNullSlot(2);
    wdx.SetGeneration(2);
    ASSERT_TRUE(registry.GetMoudleManager(record));
    EXPECT_EQ(record.pQUELT, nullptr);
    // Slot 10 is compared with the sentinel as it stands after the change of generation, so the
    // host has to be asked again at each fill.
    EXPECT_EQ(record.pDeviceManager, wdx.Sentinel(10));
}

}  // namespace
