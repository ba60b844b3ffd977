// The group tree model over the fixture site and how it follows the device
// manager's events on its own thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMimeData>

#include <memory>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSTreeModelExpand.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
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
