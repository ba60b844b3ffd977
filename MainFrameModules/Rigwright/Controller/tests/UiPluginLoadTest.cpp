// The six UI plug-ins as the main window sees them: loaded with QPluginLoader
// from the solutions folder, all into this one process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

#include "kbqttest/TestAppFolder.h"
#include "UiPluginCases.h"

using namespace UiPluginCases;
using KBPluginAPI::IAbstractUI;
using KBPluginAPI::IAbstractWidget;
using KBPluginAPI::IClientUIPluginAPI;

namespace {

// Loads the real libraries once, in PluginEnvironment, and checks them through the interfaces the
// host uses. Most tests follow one path: FreshRoot, Bind, InitUI, CreateAbstractWidget, perhaps
// GetWidget, then Finish. The Loaded map and each library's exported theApp record are shared by
// all tests and keep what earlier ones left, so the values at load are copied into theAppAtLoad
// before any root exists. A root has to be finished while the managers bound to it are still
// alive.
struct LoadedPlugin {
    std::unique_ptr<QPluginLoader> loader;
    std::unique_ptr<QLibrary> library;  // the same handle, for the exported data
    KBPluginAPI::IMoudleManager* theApp = nullptr;
    std::vector<void*> theAppAtLoad;
};

// Plug-ins stay loaded for the whole run: their pages and roots may outlive a test.
std::map<std::string, LoadedPlugin>& Loaded() {
    static std::map<std::string, LoadedPlugin> loaded;
    return loaded;
}

QString PluginPath(const std::string& id) {
    // For Quarry this gives Solutions/libQuarry.so under the folder named by KB_APP_DIR, which
    // must therefore be set for the run.
    return QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions/lib" + QString::fromStdString(id) +
           ".so";
}

class PluginEnvironment : public ::testing::Environment {
public:
    // Pages write their settings, stores and backup folders into the
    // current folder: a temporary application folder for the whole run.
    void SetUp() override {
        m_folder = std::make_unique<TestAppFolder>();
        ASSERT_TRUE(m_folder->IsValid());
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "UiPluginLoadTest";
        static char* argv[] = {name, nullptr};
        // Never deleted, because widgets need a living application object and pages may remain
        // until the process ends.
        new QApplication(argc, argv);
        for (const PluginCase& plugin : AllPlugins()) {
            LoadedPlugin entry;
            entry.loader = std::make_unique<QPluginLoader>(PluginPath(plugin.id));
            // A failed assertion leaves SetUp at once, so this plug-in and those after it get no
            // entry in Loaded.
            ASSERT_TRUE(entry.loader->load()) << entry.loader->errorString().toStdString();
            // QPluginLoader cannot look up symbols. A QLibrary on the same path refers to the same
            // loaded image, so the theApp found here is the one the plug-in itself writes to.
            entry.library = std::make_unique<QLibrary>(PluginPath(plugin.id));
            ASSERT_TRUE(entry.library->load());
            // resolve gives the address of the exported variable, which is the record itself and
            // not a pointer to one; hence a single cast and no dereference.
            entry.theApp = reinterpret_cast<KBPluginAPI::IMoudleManager*>(entry.library->resolve("theApp"));
            ASSERT_NE(entry.theApp, nullptr) << plugin.id;
            void* const* members = RecordMembers(*entry.theApp);
            // Copies the values while no root has been created: load() alone does not call the
            // plug-in's instance function.
            entry.theAppAtLoad.assign(members, members + 64);
            Loaded()[plugin.id] = std::move(entry);
        }
    }

private:
    // Kept to the end of the process: pages and plug-ins outlive the tests.
    std::unique_ptr<TestAppFolder> m_folder;
};

// The variable exists only for its initializer, which registers the environment before main runs
// the tests. GoogleTest owns the object from then on.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

// A new root, as a freshly loaded library would give; whatever root an earlier
// test left behind is deleted first, as its owner would.
IClientUIPluginAPI* FreshRoot(const std::string& id, QObject** object = nullptr) {
    QPluginLoader& loader = *Loaded().at(id).loader;
    // instance() returns the living root or makes one, so this line removes a leftover or a root
    // made just now. The loader notices the deletion, and the next call builds a new root.
    delete loader.instance();
    QObject* root = loader.instance();
    if (object != nullptr) {
        *object = root;
    }
    // Null if the root does not implement the interface. The result may differ in address from the
    // QObject, which is why callers can ask for both.
    return qobject_cast<IClientUIPluginAPI*>(root);
}

// The interface is not a QObject, so deletion goes through a cross cast. A page the test obtained
// is not deleted here; that stays with the caller.
void Finish(IClientUIPluginAPI* root) {
    root->UninitUI();
    delete dynamic_cast<QObject*>(root);
}

class PluginTest : public ::testing::TestWithParam<PluginCase> {
protected:
    const PluginCase& Plugin() const { return GetParam(); }
    LoadedPlugin& Entry() const { return Loaded().at(GetParam().id); }
    // The live record, unlike theAppAtLoad: it holds whatever the latest module widget or page
    // request put there.
    KBPluginAPI::IMoudleManager& TheApp() const { return *Entry().theApp; }
};

TEST_P(PluginTest, TheAppIsEmptyUntilAModuleWidgetExists) {
    for (int i = 0; i < 64; ++i) {
        // Reads the snapshot, since tests that ran earlier in this process may already have filled
        // the live record.
        EXPECT_EQ(Entry().theAppAtLoad[i], nullptr) << i;
    }
}

TEST_P(PluginTest, MetadataNamesTheStyleFactoryInterfaceTheRootClassAndThePluginId) {
    const QJsonObject meta = Entry().loader->metaData();
    EXPECT_EQ(meta.value("IID").toString(), "org.qt-project.Qt.QStyleFactoryInterface");
    // The metadata has the class name without its namespace, CQuarryPlugin for Quarry, while
    // qt_metacast expects Quarry::CQuarryPlugin.
    EXPECT_EQ(meta.value("className").toString().toStdString(), "C" + Plugin().id + "Plugin");
    const QJsonArray keys = meta.value("MetaData").toObject().value("Keys").toArray();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.at(0).toString().toStdString(), Plugin().id);
}

TEST_P(PluginTest, RootCastsToItselfAndToThePluginInterfaceOnly) {
    QObject* root = nullptr;
    IClientUIPluginAPI* api = FreshRoot(Plugin().id, &root);
    ASSERT_NE(api, nullptr);
    const std::string rootClass = Plugin().id + "::C" + Plugin().id + "Plugin";

    EXPECT_EQ(root->qt_metacast(nullptr), nullptr);
    EXPECT_EQ(root->qt_metacast(rootClass.c_str()), root);
    // Compared with api and not root, because the interface subobject may lie at another address.
    // The class name and the interface identifier must both lead to it.
    EXPECT_EQ(root->qt_metacast("KBPluginAPI::IClientUIPluginAPI"), api);
    EXPECT_EQ(root->qt_metacast("com.KBPluginAPI.IClientUIPluginAPI(1.0)"), api);
    EXPECT_EQ(root->qt_metacast("QObject"), root);
    EXPECT_EQ(root->qt_metacast("KBPluginAPI::IWidget"), nullptr);
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(api->GetPluginID(), Plugin().id);
}

TEST_P(PluginTest, PluginInstanceIsKeptUntilItsObjectIsDeleted) {
    using InstanceFunction = QObject* (*)();
    // Calls the factory that Qt's plug-in macro exports, without the loader between, to show that
    // the library itself keeps the single instance.
    auto instance = reinterpret_cast<InstanceFunction>(Entry().library->resolve("qt_plugin_instance"));
    ASSERT_NE(instance, nullptr);
    QPointer<QObject> first = instance();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(instance(), first.data());
    delete first.data();
    EXPECT_TRUE(first.isNull());
    QObject* second = instance();
    // Only checked for null: the new object may be given the address of the deleted one, so
    // comparing it with the first would prove nothing.
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(Entry().loader->instance(), second);
}

TEST_P(PluginTest, LifeCycleFromCreatedToSpent) {
    IClientUIPluginAPI* root = FreshRoot(Plugin().id);
    ASSERT_NE(root, nullptr);
    FakeWDXManager wdx;
    FakeDeviceFunctionManager deviceFunction;

    EXPECT_EQ(root->GetAbstractUI(), nullptr);
    // Bind answers whether the pointer was newly added. Null counts as a value like any other:
    // accepted once, refused the second time.
    EXPECT_TRUE(root->Bind(&wdx));
    EXPECT_FALSE(root->Bind(&wdx));
    EXPECT_TRUE(root->Bind(nullptr));
    EXPECT_FALSE(root->Bind(nullptr));
    EXPECT_TRUE(root->Bind(&deviceFunction));
    EXPECT_TRUE(root->Release(&wdx));
    EXPECT_TRUE(root->InitLogical());

    root->InitUI();
    IAbstractUI* ui = root->GetAbstractUI();
    ASSERT_NE(ui, nullptr);
    // A repeated InitUI must keep the existing UI, as the host may already hold pointers to it.
    root->InitUI();
    EXPECT_EQ(root->GetAbstractUI(), ui);

    // Looking up a widget does not create it; only CreateAbstractWidget does, and it returns the
    // same widget when called again.
    EXPECT_EQ(ui->GetAbstractWidget(Plugin().id), nullptr);
    IAbstractWidget* widget = ui->CreateAbstractWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(ui->CreateAbstractWidget(), widget);
    EXPECT_EQ(ui->GetAbstractWidget(Plugin().id), widget);
    EXPECT_EQ(ui->GetAbstractWidget(Plugin().id + " "), nullptr);
    EXPECT_EQ(ui->GetAbstractWidget(""), nullptr);
    // Released, yet still registered: the widget found the service manager.
    EXPECT_EQ(static_cast<void*>(TheApp().pQUELT), wdx.Sentinel(2));

    root->UninitUI();
    EXPECT_EQ(root->GetAbstractUI(), nullptr);
    // After UninitUI the root takes no more managers, though Release, UninitLogical and
    // GetPluginID must still work.
    EXPECT_FALSE(root->Bind(&wdx));
    root->UninitUI();
    // Spent: a late InitUI must not build a UI over the freed registry.
    root->InitUI();
    EXPECT_EQ(root->GetAbstractUI(), nullptr);
    root->UninitLogical();
    EXPECT_TRUE(root->Release(&wdx));
    EXPECT_EQ(root->GetPluginID(), Plugin().id);
    delete dynamic_cast<QObject*>(root);
}

TEST_P(PluginTest, RecordHoldsEachServiceFromItsOwnSlotAndNullForTheLeftOutOnes) {
    IClientUIPluginAPI* root = FreshRoot(Plugin().id);
    // A base of its own keeps pointers left in the record by other tests from passing as fresh
    // ones.
    FakeWDXManager wdx(0x3000000);
    FakeDeviceFunctionManager deviceFunction;
    // Bound first on purpose of the check: the service manager must be found even when it is not
    // the first one registered.
    root->Bind(&deviceFunction);
    root->Bind(&wdx);
    root->InitUI();
    ASSERT_NE(root->GetAbstractUI()->CreateAbstractWidget(), nullptr);

    void* const* members = RecordMembers(TheApp());
    for (int i = 0; i < 64; ++i) {
        const int slot = RecordMemberSlots()[i];
        // With this base, member 0 of Rigwright maps to slot 60 and must be 0x30103C0. For
        // Alertdeck the same member is listed as left null, and member 3 has slot -1, so both must
        // be null.
        const bool filled = slot >= 0 && Plugin().leftNullMembers.count(i) == 0;
        EXPECT_EQ(members[i], filled ? wdx.Sentinel(slot) : nullptr) << "member " << i;
    }
    Finish(root);
}

TEST_P(PluginTest, ModuleWidgetDescribesThePanel) {
    IClientUIPluginAPI* root = FreshRoot(Plugin().id);
    // No manager is bound in this test, so the UI and the module widget must also come up without
    // any host services.
    root->InitUI();
    IAbstractWidget* widget = root->GetAbstractUI()->CreateAbstractWidget();
    ASSERT_NE(widget, nullptr);

    EXPECT_EQ(widget->GetWidgetID(), Plugin().id);
    EXPECT_EQ(widget->GetPanelName(), Plugin().panelName);
    EXPECT_EQ(widget->GetPanelDetails(), Plugin().panelDetails);
    EXPECT_EQ(widget->GetNormalImage(), Plugin().normalImage);
    EXPECT_EQ(widget->GetHoverImage(), widget->GetNormalImage());
    EXPECT_EQ(widget->GetTabName(), Plugin().tabName);
    EXPECT_EQ(widget->GetMenuName(), Plugin().menuName);
    EXPECT_TRUE(widget->GetPanelIcon().isNull());
    EXPECT_TRUE(widget->GetTabIcon().isNull());
    for (int key : {-1, 0, 1, 106, 1001}) {
        EXPECT_FALSE(widget->GetValue(key).isValid()) << key;
    }

    auto* object = dynamic_cast<QObject*>(widget);
    ASSERT_NE(object, nullptr);
    const std::string widgetClass = Plugin().id + "::" + Plugin().widgetClass;
    EXPECT_EQ(object->qt_metacast(widgetClass.c_str()), object);
    if (Plugin().widgetIsManager) {
        EXPECT_EQ(object->qt_metacast("KBPluginAPI::IAbstractWidgetManager"),
                  dynamic_cast<KBPluginAPI::IAbstractWidgetManager*>(widget));
        // The widget is an IAbstractWidget in C++, yet a manager does not answer to that name
        // through Qt's cast.
        EXPECT_EQ(object->qt_metacast("KBPluginAPI::IAbstractWidget"), nullptr);
        // Before there is a page, a widget handed over goes nowhere.
        dynamic_cast<KBPluginAPI::IAbstractWidgetManager*>(widget)->AddAbstractWidget(widget);
    } else {
        EXPECT_EQ(object->qt_metacast("KBPluginAPI::IAbstractWidget"), widget);
        EXPECT_EQ(object->qt_metacast("KBPluginAPI::IAbstractWidgetManager"), nullptr);
    }
    Finish(root);
}

TEST_P(PluginTest, PageIsMadeOnDemandWatchedAndNeverDeletedByThePlugin) {
    IClientUIPluginAPI* root = FreshRoot(Plugin().id);
    root->InitUI();
    IAbstractWidget* widget = root->GetAbstractUI()->CreateAbstractWidget();
    // Taken before any page exists and used again below, where the answer must return to this
    // value once the page is deleted.
    const bool msgBeforePage = widget->OnMsg(1, QVariant(), QVariant());
    EXPECT_EQ(msgBeforePage, !Plugin().onMsgTellsPageExists);

    QPointer<QWidget> page = widget->GetWidget();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(widget->GetWidget(), page.data());
    // Without a parent nothing deletes the page automatically, so each test that obtains one has
    // to delete it.
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(page->objectName().toStdString(),
              Plugin().pageObjectName.empty() ? Plugin().id : Plugin().pageObjectName);
    EXPECT_EQ(qobject_cast<QDialog*>(page.data()) != nullptr, Plugin().pageIsDialog);
    EXPECT_TRUE(widget->OnMsg(2, QVariant(1), QVariant("x")));

    // Plays the host closing the page. The widget has to notice, or the next GetWidget would
    // return a dangling pointer instead of a new page.
    delete page.data();
    EXPECT_EQ(widget->OnMsg(1, QVariant(), QVariant()), msgBeforePage);
    page = widget->GetWidget();
    ASSERT_FALSE(page.isNull());

    root->UninitUI();
    EXPECT_FALSE(page.isNull()) << "the host owns the page";
    delete page.data();
    delete dynamic_cast<QObject*>(root);
}

TEST_P(PluginTest, UninitUIBeforeAnyPageOrAfterThePageIsGoneDoesNothing) {
    IClientUIPluginAPI* root = FreshRoot(Plugin().id);
    root->InitUI();
    root->GetAbstractUI()->CreateAbstractWidget();
    Finish(root);

    root = FreshRoot(Plugin().id);
    root->InitUI();
    IAbstractWidget* widget = root->GetAbstractUI()->CreateAbstractWidget();
    // The page is gone before UninitUI runs, so the teardown must not touch the pointer it once
    // handed out.
    delete widget->GetWidget();
    Finish(root);
}

// Which host answers show up in theApp after the constructor, two requests
// for the same page and a request after the page was destroyed. A page may
// call the SDK, the device manager, the tree models, the login record and the
// client-log search as it is made, so those answer null here; the
// window-split slot shows the refill.
TEST_P(PluginTest, TheAppIsRefilledAtTheModulesOwnMoments) {
    const int kServicesPagesCall[] = {2, 3, 5, 6, 7, 9, 10, 11, 13, 15, 16, 17, 28, 29, 42, 61};
    // Slot 46 feeds member 4, which no plug-in leaves null and which is not among the slots nulled
    // above, so its generation can be read for all six.
    constexpr int kMarkerSlot = 46;
    struct Scenario {
        bool mainDialogNull;
        std::vector<int> generations;  // after request 1, request 2, request for a new page
    };
    std::vector<Scenario> scenarios;
    switch (Plugin().refill) {
        case Refill::EveryRequest:
            scenarios = {{false, {2, 3, 4}}, {true, {2, 3, 4}}};
            break;
        case Refill::WhileNoMainDialog:
            // With a main dialog the constructor's generation 1 stays; without one, each request
            // copies the current generation.
            scenarios = {{false, {1, 1, 1}}, {true, {2, 3, 4}}};
            break;
        case Refill::OnPageCreation:
            // The first request makes the page in generation 2, the second returns it without a
            // refill although the host is at 3, and the new page after the deletion brings 4.
            scenarios = {{false, {2, 2, 4}}, {true, {2, 2, 4}}};
            break;
        case Refill::ConstructorOnly:
            scenarios = {{false, {1, 1, 1}}, {true, {1, 1, 1}}};
            break;
    }
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.mainDialogNull ? "no main dialog" : "main dialog");
        IClientUIPluginAPI* root = FreshRoot(Plugin().id);
        FakeWDXManager wdx(0x5000000);
        if (scenario.mainDialogNull) {
            // Slot 60 is the main dialog. It must be nulled before CreateAbstractWidget, whose
            // constructor takes the first copy.
            wdx.SetNullSlot(60);
        }
        for (int slot : kServicesPagesCall) {
            wdx.SetNullSlot(slot);
        }
        root->Bind(&wdx);
        root->InitUI();
        IAbstractWidget* widget = root->GetAbstractUI()->CreateAbstractWidget();
        EXPECT_EQ(TheApp().pWndSplitInfo, wdx.Sentinel(kMarkerSlot, 1));

        wdx.SetGeneration(2);
        QWidget* page = widget->GetWidget();
        EXPECT_EQ(TheApp().pWndSplitInfo, wdx.Sentinel(kMarkerSlot, scenario.generations[0]));
        wdx.SetGeneration(3);
        EXPECT_EQ(widget->GetWidget(), page);
        EXPECT_EQ(TheApp().pWndSplitInfo, wdx.Sentinel(kMarkerSlot, scenario.generations[1]));
        delete page;
        wdx.SetGeneration(4);
        page = widget->GetWidget();
        EXPECT_EQ(TheApp().pWndSplitInfo, wdx.Sentinel(kMarkerSlot, scenario.generations[2]));
        Finish(root);
        // Here the page outlives its root, so its destruction must not reach back into the
        // plug-in's deleted widget; the manager still lives until the end of this round.
        delete page;
    }
}

// The plug-in id becomes the test name's suffix, so ids must be unique and limited to characters
// GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(EveryPlugin, PluginTest, ::testing::ValuesIn(AllPlugins()),
                         [](const auto& info) { return info.param.id; });

TEST(AllPlugins, EachLibraryKeepsItsOwnRecordInOneProcess) {
    std::set<const void*> records;
    // Held by pointer so that the addresses given to Bind stay valid while the vector grows.
    std::vector<std::unique_ptr<FakeWDXManager>> managers;
    std::vector<IClientUIPluginAPI*> roots;
    std::uintptr_t base = 0x10000000;
    for (const PluginCase& plugin : AllPlugins()) {
        records.insert(Loaded().at(plugin.id).theApp);
        managers.push_back(std::make_unique<FakeWDXManager>(base));
        base += 0x1000000;
        IClientUIPluginAPI* root = FreshRoot(plugin.id);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetPluginID(), plugin.id);
        root->Bind(managers.back().get());
        root->InitUI();
        root->GetAbstractUI()->CreateAbstractWidget();
        roots.push_back(root);
    }
    // A set drops duplicates, so equal sizes mean that no two libraries resolved theApp to the
    // same record.
    EXPECT_EQ(records.size(), AllPlugins().size());
    for (std::size_t i = 0; i < AllPlugins().size(); ++i) {
        const LoadedPlugin& entry = Loaded().at(AllPlugins()[i].id);
        // Checked only after all the widgets exist: a shared record would hold the last manager's
        // pointer for every plug-in. Setwright, second in the list, must show 0x11000000 + 0x10000
        // + 0x20 = 0x11010020.
        EXPECT_EQ(static_cast<void*>(entry.theApp->pQUELT), managers[i]->Sentinel(2)) << AllPlugins()[i].id;
        Finish(roots[i]);
    }
}

}  // namespace
