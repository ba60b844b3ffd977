// The group tree model over the fixture site and how it follows the device
// manager's events on its own thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <memory>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSGroupTreeModel.h"
#include "KWDXModel/ACSTreeModelExpand.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

using namespace KWDXModel;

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

namespace {

class CoreApp {
public:
    CoreApp() : m_app(m_argc, m_argv) {}

private:
    int m_argc = 1;
    char m_name[16] = "kwdxmodel_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app;
};

}  // namespace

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

namespace {

// The fixture site with its units renamed, written into the case's folder.
std::string SiteWithNames(const kbtest::TempDir& folder, const QStringList& names) {
    QFile fixture(QString::fromStdString(std::string(std::getenv("KB_SOURCE_DIR")) +
                                         "/Platform/Keystone/tests/data/site-fixture.json"));
    if (!fixture.open(QIODevice::ReadOnly)) return {};
    QJsonObject site = QJsonDocument::fromJson(fixture.readAll()).object();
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
    site["devices"] = devices;
    const std::string path = folder / "site.json";
    QFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(QJsonDocument(site).toJson());
    return path;
}

}  // namespace

// A search finds in the site what QString's case-insensitive contains finds
// in each name, whatever the letters.
TEST(SiteTree, FindsWhatACaseInsensitiveContainsFinds) {
    CoreApp app;
    kbtest::TempDir folder("kwdxmodel");
    const QStringList names = {
        QStringLiteral("Camera 1"),      QStringLiteral("KAMERA Süd"),    QStringLiteral("Straße Nord"),
        QStringLiteral("ΣΟΦΙΑ Είσοδος"), QStringLiteral("naïve cam"),     QStringLiteral("Ünterführung 3"),
        QStringLiteral("Lobby-Ost 12"),  QStringLiteral("İstanbul Kapı"), QStringLiteral("cam cam cam"),
        QStringLiteral("Ω-Lab"),         QStringLiteral("ﬁle room"),      QStringLiteral("xq xqz"),
        QStringLiteral("Qz Hall"),       QStringLiteral("Hall qz"),       QStringLiteral("x")};
    const std::string site = SiteWithNames(folder, names);
    ASSERT_FALSE(site.empty());
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(site));
    {
        GroupTreeModel model(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        const SiteTree& tree = *model.Site();
        const QStringList searches = {"cam",   "CAM",  "süd",   "SÜD",   "straße",   "STRASSE",
                                      "σοφια", "είσ",  "NAÏVE", "ünter", "ost 1",    "i̇stanbul",
                                      "ω",     "file", "ﬁ",     "1",     "Recorder", "-",
                                      " ",     "zz",   "qz",    "XQZ",   "q x",      "x"};
        for (const QString& search : searches) {
            std::vector<uint8_t> hits;
            tree.Match(search, hits);
            ASSERT_EQ(hits.size(), static_cast<size_t>(tree.NodeCount()));
            EXPECT_EQ(hits[SiteTree::kGroup], 0) << "the group is found through its devices only";
            for (int node = 1; node < tree.NodeCount(); ++node)
                EXPECT_EQ(hits[static_cast<size_t>(node)] != 0,
                          tree.Name(node).contains(search, Qt::CaseInsensitive))
                    << search.toStdString() << " in " << tree.Name(node).toStdString();
        }
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}
