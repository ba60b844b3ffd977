// A network outage as the device trees meet it: every device reported
// offline at once (and back), told to every open tree in one announcement
// per turn of the event loop, each tree showing every device's presence.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QBrush>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "TreeFixture.h"
#include "kbtest/Wait.h"

using namespace KWDXModel;

namespace {

// Records the device manager's presence events as its thread delivers them.
// Added after the trees' site, it hears each batch after the site did.
class PresenceLog : public KWDXLogic::IKWDXLogicObserver {
public:
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent*) const override { return 0; }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS) log.Add(event->deviceId);
        return 0;
    }
    mutable kbtest::EventLog<int64_t> log;
};

// A page's tree: its own model and control.
struct Page {
    GroupTreeModel model{KWDXLogic::GetDeviceManager(), 1, nullptr, true};
    KWDXComponent::GroupTreeCtrl tree;
    Page() {
        tree.SetDeviceManager(KWDXLogic::GetDeviceManager());
        tree.SetModel(&model);
        tree.resize(300, 400);
    }
    QAbstractItemModel* Shown() { return tree.GetTreeView()->model(); }
};

class PresenceStorm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                                 "/Platform/Keystone/tests/data/site-fixture.json"));
        for (int i = 0; i < 3; ++i) pages.push_back(std::make_unique<Page>());
        pages[0]->tree.show();
        pages[1]->tree.show();
        pages[1]->tree.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QStringLiteral("-"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages[1]->tree));  // the third stays hidden
        KWDXLogic::GetDeviceManager()->AddObserver(&presence);
    }
    void TearDown() override {
        KWDXLogic::GetDeviceManager()->RemoveObserver(&presence);
        pages.clear();
        Quelt::ShutdownQUELT();
        KWDXLogic::ShutdownDeviceManager();
    }

    // Every device reported, the reports all delivered before the GUI
    // thread takes any of them: they reach the trees in one turn.
    void Report(bool online) {
        size_t changing = 0;
        for (int64_t id : Quelt::Sim::DeviceIds()) {
            changing += KWDXLogic::GetDeviceManager()->IsDeviceOnline(id) != online;
            ASSERT_TRUE(Quelt::Testing::SetOnline(id, online));
        }
        ASSERT_GT(changing, 5u);
        ASSERT_TRUE(presence.log.WaitSize(changing));
        presence.log.Clear();
    }

    // How many devices the page's tree shows in that state, in its role and
    // its colour (grey offline, the view's own online); shown: how many it
    // shows.
    static int Showing(Page& page, bool online, int* shown) {
        QAbstractItemModel* model = page.Shown();
        const QModelIndex group = model->index(0, 0);
        *shown = model->rowCount(group);
        int matching = 0;
        for (int row = 0; row < *shown; ++row) {
            const QModelIndex device = model->index(row, 0, group);
            const QVariant colour = device.data(Qt::ForegroundRole);
            matching +=
                device.data(ROLE_ONLINE).toBool() == online &&
                (online ? !colour.isValid() : colour.value<QBrush>().color() == QColor(0x70, 0x70, 0x70));
        }
        return matching;
    }

    PresenceLog presence;
    std::vector<std::unique_ptr<Page>> pages;
};

}  // namespace

// Each open tree hears of the whole storm once: one announcement of its
// model, one change of its shown rows; every device it shows (a search's
// and a hidden tree's too) shows offline, then online again.
TEST_F(PresenceStorm, EveryOpenTreeShowsTheWholeOutageFromOneAnnouncement) {
    for (const bool online : {false, true}) {
        std::vector<std::unique_ptr<QSignalSpy>> announced;
        std::vector<std::unique_ptr<QSignalSpy>> changed;
        for (auto& page : pages) {
            announced.push_back(
                std::make_unique<QSignalSpy>(&page->model, &GroupTreeModel::SignalNodesChanged));
            changed.push_back(std::make_unique<QSignalSpy>(page->Shown(), &QAbstractItemModel::dataChanged));
        }
        Report(online);
        ASSERT_TRUE(QTest::qWaitFor([&] { return announced[2]->count() > 0; }, 5000)) << online;
        QCoreApplication::processEvents();
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(announced[p]->count(), 1) << "page " << p << (online ? " online" : " offline");
            int shown = 0;
            EXPECT_EQ(Showing(*pages[p], online, &shown), shown) << "page " << p;
            EXPECT_GT(shown, 0) << "page " << p;
        }
        EXPECT_EQ(changed[0]->count(), 1) << "the shown devices' rows, at once";
        EXPECT_EQ(changed[1]->count(), 1) << "what the search shows, at once";
    }
}

// A device that goes offline and comes back before the trees hear of it
// shows online; the devices that stay offline show so.
TEST_F(PresenceStorm, TheLastReportOfADeviceIsWhatTheTreesShow) {
    const std::vector<int64_t> devices = Quelt::Sim::DeviceIds();
    QSignalSpy announced(&pages[2]->model, &GroupTreeModel::SignalNodesChanged);
    Report(false);
    ASSERT_TRUE(Quelt::Testing::SetOnline(devices.front(), true));
    ASSERT_TRUE(presence.log.WaitSize(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.count() > 0; }, 5000));
    for (int64_t id : devices) {
        QStandardItem* device = pages[2]->model.GetItem(NODE_DEVICE, id);
        ASSERT_NE(device, nullptr) << id;
        EXPECT_EQ(device->data(ROLE_ONLINE).toBool(), id == devices.front()) << id;
    }
}

// Every row whose presence changed is painted anew, not the first of its
// branch alone: what each open tree shows after the storm is what a whole
// paint of it shows.
TEST_F(PresenceStorm, EveryRowWhosePresenceChangedIsPaintedAnew) {
    for (const bool online : {false, true}) {
        std::vector<std::unique_ptr<QSignalSpy>> announced;
        for (size_t p = 0; p < 2; ++p) {
            treetest::Painted(pages[p]->tree.GetTreeView()->viewport());
            announced.push_back(
                std::make_unique<QSignalSpy>(&pages[p]->model, &GroupTreeModel::SignalNodesChanged));
        }
        Report(online);
        for (size_t p = 0; p < 2; ++p) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return announced[p]->count() > 0; }, 5000)) << p;
            QWidget* viewport = pages[p]->tree.GetTreeView()->viewport();
            EXPECT_EQ(treetest::Painted(viewport), viewport->grab().toImage())
                << "page " << p << (online ? " online" : " offline");
        }
    }
}
