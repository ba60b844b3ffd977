// The group tree model over the fixture site and how it follows the device
// manager's events on its own thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSGroupTreeModel.h"
#include "KWDXModel/ACSTreeModelExpand.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "CoreApp.h"
#include "KWDXModel/Testing.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "kbqttest/EditedJson.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

using namespace KWDXModel;
using KWDXModelTest::CoreApp;

namespace {

bool WaitWithEvents(const std::function<bool()>& condition) {
    return kbtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

}  // namespace

TEST(GroupTreeModel, BuildsTheTreeAndFollowsTheDeviceManager) {
    int argc = 1;
    char name[] = "kwdxmodel_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    {
        GroupTreeModel model(KWDXLogic::GetDeviceManager(), 0, nullptr, false);
        ASSERT_EQ(model.rowCount(), 1);
        QStandardItem* root = model.item(0);
        EXPECT_EQ(root->data(ROLE_NODE_TYPE).toInt(), NODE_GROUP);
        EXPECT_EQ(root->rowCount(), 11);
        QStandardItem* access = model.GetItem(NODE_DEVICE, 2);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(), "Access-1");
        EXPECT_EQ(access->data(ROLE_NODE_ID).toLongLong(), 2);
        EXPECT_EQ(access->data(ROLE_DEVICE_TYPE).toInt(), 13);
        QStandardItem* door = model.GetItem(NODE_CHANNEL, 2302);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->parent(), access);
        EXPECT_EQ(door->data(ROLE_UNIT_TYPE).toInt(), 6);
        EXPECT_EQ(door->data(ROLE_DOOR_CODE).toInt(), 13);
        EXPECT_EQ(model.GetItem(NODE_DEVICE, 99), nullptr);

        std::unique_ptr<QMimeData> drag(model.mimeData({door->index()}));
        QByteArray mime = drag->data("application/x-kwdx-node");
        GroupTreeModel::tagMimeData parsed;
        ASSERT_TRUE(GroupTreeModel::ParserMimeData(mime, parsed));
        EXPECT_EQ(parsed.id, 2302);
        EXPECT_EQ(parsed.nodeType, NODE_CHANNEL);
        QByteArray junk("xy");
        EXPECT_FALSE(GroupTreeModel::ParserMimeData(junk, parsed));

        Quelt::Testing::SetOnline(1, false);
        EXPECT_TRUE(
            WaitWithEvents([&] { return !model.GetItem(NODE_DEVICE, 1)->data(ROLE_ONLINE).toBool(); }));
        KWDXLogic::Testing::RemoveDevice(2);
        EXPECT_TRUE(WaitWithEvents([&] { return model.GetItem(NODE_DEVICE, 2) == nullptr; }));
        EXPECT_EQ(model.GetItem(NODE_CHANNEL, 2302), nullptr);
        EXPECT_EQ(root->rowCount(), 10);
    }
    ACSTreeModelExpand acs;
    EXPECT_TRUE(acs.IsAsg(9));
    EXPECT_FALSE(acs.IsAsg(1));
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

// The trees of several pages read one site, and each keeps its own marks and
// check boxes: a tick in one tree (a copy-to pop-up's, say) reaches no other.
TEST(GroupTreeModel, TreesShareTheSiteAndKeepTheirMarksApart) {
    CoreApp app;
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    {
        GroupTreeModel page(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        ACSGroupTreeModel copyTo(KWDXLogic::GetDeviceManager(), 1);
        ASSERT_NE(page.Site(), nullptr);
        EXPECT_EQ(page.Site(), copyTo.Site()) << "one site for the trees made together";

        QStandardItem* camera = copyTo.GetItem(NODE_CHANNEL, 1001);
        camera->setCheckable(true);
        camera->setCheckState(Qt::Checked);
        copyTo.GetItem(NODE_GROUP, 0)->setCheckState(Qt::PartiallyChecked);
        EXPECT_EQ(camera->checkState(), Qt::Checked);

        QStandardItem* same = page.GetItem(NODE_CHANNEL, 1001);
        EXPECT_NE(same, camera);
        EXPECT_FALSE(same->data(Qt::CheckStateRole).isValid()) << "no mark reached the page's tree";
        EXPECT_FALSE(same->isCheckable());
        EXPECT_FALSE(page.GetItem(NODE_GROUP, 0)->data(Qt::CheckStateRole).isValid());
        EXPECT_EQ(same->text(), camera->text());
        EXPECT_EQ(same->data(ROLE_UNIT_TYPE), camera->data(ROLE_UNIT_TYPE));
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

// Check boxes made for the whole site at once read as those made node by
// node: every node checkable and unticked, a node's own mark and flags kept;
// the ticks are then found in node order, whatever marked them.
TEST(GroupTreeModel, CheckBoxesForTheWholeSiteAndTheTicksFoundAmongThem) {
    CoreApp app;
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    {
        GroupTreeModel model(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        const SiteTree& site = *model.Site();
        QStandardItem* recorder = model.GetItem(NODE_DEVICE, 1);
        recorder->setCheckable(true);
        recorder->setCheckState(Qt::PartiallyChecked);
        QStandardItem* door = model.GetItem(NODE_CHANNEL, 2301);
        door->setFlags(Qt::ItemIsEnabled);  // flags of its own, not the usual ones
        ASSERT_TRUE(model.TickedNodes().empty());

        model.MakeAllCheckable(true);
        for (int node = 0; node < site.NodeCount(); ++node) {
            EXPECT_TRUE(model.IsCheckable(node)) << node;
            if (node == model.NodeOf(recorder)) continue;
            EXPECT_EQ(model.NodeData(node, Qt::CheckStateRole), int(Qt::Unchecked)) << node;
        }
        EXPECT_EQ(recorder->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(door->flags(), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        EXPECT_TRUE(model.TickedNodes().empty());

        QStandardItem* camera = model.GetItem(NODE_CHANNEL, 1002);
        camera->setCheckState(Qt::Checked);
        door->setCheckState(Qt::Checked);
        model.SetMark(model.NodeOf(model.GetItem(NODE_DEVICE, 6)), Qt::Checked);
        const std::vector<int> ticked = model.TickedNodes();
        std::vector<int> expected = {model.NodeOf(model.GetItem(NODE_DEVICE, 6)), model.NodeOf(camera),
                                     model.NodeOf(door)};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ticked, expected);
        model.SetCheckable(model.NodeOf(camera), false);
        EXPECT_EQ(model.TickedNodes().size(), 2u) << "a tick without its box is none";

        GroupTreeModel fresh(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        fresh.MakeAllCheckable(true);
        fresh.SetMark(site.NodeCount() - 1, Qt::Checked);
        EXPECT_EQ(fresh.TickedNodes(), std::vector<int>{site.NodeCount() - 1});
        EXPECT_EQ(fresh.NodeData(1, Qt::CheckStateRole), int(Qt::Unchecked)) << "the others as they were";
        EXPECT_TRUE(fresh.IsCheckable(1));
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

namespace {

// The removals the device manager's thread delivers.
class RemovalLog : public KWDXLogic::IKWDXLogicObserver {
public:
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) log.Add(event->deviceId);
        return 0;
    }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent*) const override { return 0; }
    mutable kbtest::EventLog<int64_t> log;
};

// The fixture site with its units renamed, then (names left) its devices
// without units, written into the case's folder.
std::string SiteWithNames(const kbtest::TempDir& folder, const QStringList& names) {
    const std::string fixture =
        std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
    return kbqttest::EditedJson(fixture, folder / "site.json", [&](QJsonObject& site) {
        QJsonArray devices = site["devices"].toArray();
        int next = 0;
        for (int d = 0; d < devices.size(); ++d) {
            QJsonObject device = devices[d].toObject();
            QJsonArray units = device["units"].toArray();
            for (int u = 0; u < units.size() && next < names.size(); ++u) {
                QJsonObject unit = units[u].toObject();
                unit["name"] = names[next++];
                units[u] = unit;
            }
            device["units"] = units;
            devices[d] = device;
        }
        for (int d = 0; d < devices.size() && next < names.size(); ++d) {
            QJsonObject device = devices[d].toObject();
            if (!device["units"].toArray().isEmpty()) continue;
            device["name"] = names[next++];
            devices[d] = device;
        }
        site["devices"] = devices;
    });
}

}  // namespace

// Pages made after changes that leave the site as the trees show it (stored
// logins, a removal) share the site the open pages hold, built once, and
// list the same devices: the removed one in none of them, the page made
// before the removal reached the trees included. A site whose units changed
// is built anew for the pages made after it.
TEST(GroupTreeModel, PagesMadeAfterDeviceChangesShareOneSite) {
    CoreApp app;
    kbtest::TempDir folder("kwdxmodel");
    const std::string fixture =
        std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(fixture));
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    const int built = Testing::SitesBuilt();
    std::vector<std::unique_ptr<GroupTreeModel>> pages;
    const auto open = [&] { pages.push_back(std::make_unique<GroupTreeModel>(devices, 1, nullptr, true)); };
    open();
    RemovalLog removals;
    devices->AddObserver(&removals);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(devices->ModifyDeviceLogin(1 + i % 2, "admin", ("Pass-word-" + std::to_string(i)).c_str()),
                  0);
        open();
    }
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(2));
    open();
    EXPECT_EQ(Testing::SitesBuilt() - built, 1) << "one site for every page";
    for (const auto& page : pages) {
        EXPECT_EQ(page->Site(), pages.front()->Site());
        EXPECT_EQ(page->GetItem(NODE_DEVICE, 2), nullptr);
        EXPECT_EQ(page->GetItem(NODE_CHANNEL, 2302), nullptr);
        EXPECT_EQ(page->item(0)->rowCount(), 10);
        ASSERT_NE(page->GetItem(NODE_DEVICE, 1), nullptr);
        EXPECT_EQ(page->GetItem(NODE_DEVICE, 1)->text(), "Recorder-1");
    }
    ASSERT_TRUE(removals.log.WaitSize(1));
    QCoreApplication::processEvents();  // the removal's own event, late
    EXPECT_EQ(pages.front()->item(0)->rowCount(), 10);

    // Quelt's own load: the device manager learns of the new site from it.
    ASSERT_TRUE(Quelt::Testing::LoadSite(SiteWithNames(folder, {QStringLiteral("Renamed 1")})));
    open();
    EXPECT_NE(pages.back()->Site(), pages.front()->Site());
    EXPECT_EQ(Testing::SitesBuilt() - built, 2);
    EXPECT_EQ(pages.back()->GetItem(NODE_CHANNEL, 1001)->text(), "Renamed 1");
    EXPECT_NE(pages.front()->GetItem(NODE_CHANNEL, 1001)->text(), "Renamed 1");
    devices->RemoveObserver(&removals);
    pages.clear();
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

// A search finds in the site what QString's case-insensitive contains finds
// in each name, whatever the letters.
// A search's hits are counted among a device's units a word of 64 nodes at a
// time: ranges within a word, across words, at a word's edges and empty.
TEST(NodeHits, CountsTheNodesFoundInAnyRange) {
    constexpr int kNodes = 300;
    const std::vector<int> found = {0, 1, 62, 63, 64, 65, 127, 128, 191, 200, 255, 256, 299};
    KWDXModel::NodeHits hits;
    hits.Clear(kNodes);
    for (int node : found) hits.Set(node);
    const std::pair<int, int> ranges[] = {{0, 300}, {0, 0},    {5, 5},     {1, 63},    {62, 64},
                                          {63, 64}, {64, 128}, {63, 129},  {2, 62},    {65, 127},
                                          {0, 64},  {64, 65},  {100, 290}, {128, 192}, {299, 300}};
    for (const auto& range : ranges) {
        const int expected = static_cast<int>(std::count_if(found.begin(), found.end(), [&](int node) {
            return node >= range.first && node < range.second;
        }));
        EXPECT_EQ(hits.CountAmong(range.first, range.second), expected)
            << "[" << range.first << ", " << range.second << ")";
    }
    for (int node = 0; node < kNodes; ++node)
        EXPECT_EQ(hits.Has(node), std::count(found.begin(), found.end(), node) == 1) << node;
    hits.Clear(kNodes);
    EXPECT_EQ(hits.CountAmong(0, kNodes), 0) << "cleared";
}

TEST(SiteTree, FindsWhatACaseInsensitiveContainsFinds) {
    CoreApp app;
    kbtest::TempDir folder("kwdxmodel");
    // The last two hold U+FEFF: as the first character beyond ASCII, and
    // after another (a site's name never starts with one: the file is refused).
    const QStringList names = {
        QStringLiteral("Camera 1"),       QStringLiteral("KAMERA Süd"),    QStringLiteral("Straße Nord"),
        QStringLiteral("ΣΟΦΙΑ Είσοδος"),  QStringLiteral("naïve cam"),     QStringLiteral("Ünterführung 3"),
        QStringLiteral("Lobby-Ost 12"),   QStringLiteral("İstanbul Kapı"), QStringLiteral("cam cam cam"),
        QStringLiteral("Ω-Lab"),          QStringLiteral("ﬁle room"),      QStringLiteral("xq xqz"),
        QStringLiteral("Qz Hall"),        QStringLiteral("Hall qz"),       QStringLiteral("x"),
        QStringLiteral("Cam\uFEFFera 1"), QStringLiteral("Ω-\uFEFFLab")};
    const std::string site = SiteWithNames(folder, names);
    ASSERT_FALSE(site.empty());
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(site));
    {
        GroupTreeModel model(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        const SiteTree& tree = *model.Site();
        QStringList shown;
        for (int node = 1; node < tree.NodeCount(); ++node) shown << tree.Name(node);
        for (const QString& name : names) EXPECT_TRUE(shown.contains(name)) << name.toStdString();
        QStringList searches = {"cam", "CAM",   "süd",      "SÜD",   "straße",   "STRASSE", "σοφια",
                                "είσ", "NAÏVE", "ünter",    "ost 1", "i̇stanbul", "ω",       "file",
                                "ﬁ",   "1",     "Recorder", "-",     " ",        "zz",      "camera",
                                "qz",  "XQZ",   "q x",      "x"};
        // (QString's text of UTF-8 would drop the leading U+FEFF of these.)
        searches << QStringLiteral("-\uFEFFlab") << QStringLiteral("\uFEFF") << QStringLiteral("\uFEFFera")
                 << QStringLiteral("m\uFEFFe");
        for (const QString& search : searches) {
            KWDXModel::NodeHits hits;
            tree.Match(search, hits);
            EXPECT_FALSE(hits.Has(SiteTree::kGroup)) << "the group is found through its devices only";
            int found = 0;
            for (int node = 1; node < tree.NodeCount(); ++node) {
                EXPECT_EQ(hits.Has(node), tree.Name(node).contains(search, Qt::CaseInsensitive))
                    << search.toStdString() << " in " << tree.Name(node).toStdString();
                found += hits.Has(node);
            }
            EXPECT_EQ(hits.CountAmong(0, tree.NodeCount()), found) << search.toStdString();
            // The devices' search finds the same among the devices, and no unit.
            KWDXModel::NodeHits devices;
            tree.MatchDevices(search, devices);
            for (int node = 1; node < tree.NodeCount(); ++node)
                EXPECT_EQ(devices.Has(node), tree.IsDevice(node) && hits.Has(node))
                    << search.toStdString() << " in " << tree.Name(node).toStdString();
        }
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

namespace {

struct SiteOrder {
    const char* name;
    const char* devices;  // the site file's "devices"
};

// Devices out of the order of their ids, with units whose ids lie between
// those of other devices, and devices without units among them; and a site
// in the order sites have.
const SiteOrder kSiteOrders[] = {
    {"InterleavedIds",
     R"([{"id":5,"units":[{"id":50,"name":"U50"},{"id":7,"name":"U7"}]},{"id":9},
         {"id":2,"units":[{"id":60,"name":"U60"},{"id":3,"name":"U3"}]},
         {"id":1,"units":[{"id":4,"name":"U4"},{"id":55,"name":"U55"}]}])"},
    {"AscendingRanges",
     R"([{"id":1,"units":[{"id":12,"name":"U12"},{"id":11,"name":"U11"}]},{"id":2},
         {"id":3,"units":[{"id":30,"name":"U30"}]},{"id":4},{"id":6,"units":[{"id":61,"name":"U61"}]}])"},
};

class SiteTreeOrder : public ::testing::TestWithParam<SiteOrder> {};

}  // namespace

// Every device and unit is found by its id, and an id the site does not
// have is not, whatever order the file gives them in.
TEST_P(SiteTreeOrder, FindsEveryDeviceAndUnitByItsId) {
    CoreApp app;
    kbtest::TempDir folder("kwdxmodel");
    const std::string site = folder / "site.json";
    ASSERT_TRUE(kbtest::WriteFile(site, std::string(R"({"devices":)") + GetParam().devices + "}"));
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(site));
    {
        GroupTreeModel model(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        const SiteTree& tree = *model.Site();
        std::vector<int64_t> ids;
        for (int node = 1; node < tree.NodeCount(); ++node) {
            const int type = tree.Type(node);
            EXPECT_EQ(tree.Find(type, tree.Id(node)), node) << tree.Id(node);
            if (type == NODE_CHANNEL) {
                EXPECT_EQ(tree.Name(node), QStringLiteral("U%1").arg(tree.Id(node)));
            }
            ids.push_back(tree.Id(node));
        }
        for (int64_t unknown = 0; unknown < 70; ++unknown) {
            if (std::find(ids.begin(), ids.end(), unknown) != ids.end()) continue;
            EXPECT_EQ(tree.Find(NODE_DEVICE, unknown), -1) << unknown;
            EXPECT_EQ(tree.Find(NODE_CHANNEL, unknown), -1) << unknown;
        }
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteTreeOrder, ::testing::ValuesIn(kSiteOrders),
                         [](const ::testing::TestParamInfo<SiteOrder>& info) { return info.param.name; });
