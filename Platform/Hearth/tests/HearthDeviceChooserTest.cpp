// The Simulation menu's device chooser over a generated site of a few
// thousand devices: every device listed and reachable, the search, each
// device's presence and the outage of the whole site or of the devices shown,
// as the client hears of them through the SDK's callbacks; the chooser
// following the site's devices as the device manager lists them (a removal,
// a new site, a run of removals taken together) and their presence; the
// counts it writes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceChooser.h"
#include "DeviceChooserModel.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/Testing.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "kbtest/Child.h"
#include "kbtest/TempDir.h"
#include "kbtest/QtWait.h"

// Texts in the failures as they read.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

constexpr int kRecorders = 2000;

// What the client hears of presence: the last word per device and how many
// words each device got, with whether any came off the SDK's thread.
class Presence : public Quelt::Sim::ISiteListener {
public:
    Presence() { Quelt::Sim::AddListener(this); }
    ~Presence() override { Quelt::Sim::RemoveListener(this); }
    void OnDevicePresence(int64_t deviceId, bool online) override {
        const bool onSdk = Quelt::Testing::IsSdkThread();
        std::lock_guard<std::mutex> lock(m_mutex);
        Heard& heard = m_heard[deviceId];
        heard.online = online;
        ++heard.times;
        m_offThread = m_offThread || !onSdk;
    }
    void OnDeviceInfoChanged(int64_t) override {}

    struct Heard {
        bool online = true;
        int times = 0;
    };
    // Everything told by now (the SDK's thread idle first).
    std::map<int64_t, Heard> Take() {
        Quelt::Testing::WaitForSdkThread(10000);
        std::lock_guard<std::mutex> lock(m_mutex);
        std::map<int64_t, Heard> heard;
        heard.swap(m_heard);
        return heard;
    }
    bool OffThread() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_offThread;
    }

private:
    std::mutex m_mutex;
    std::map<int64_t, Heard> m_heard;
    bool m_offThread = false;
};

// The device manager's words that its list changed. It calls its observers
// in the order they came, each with every word of a delivery: once this one,
// added last, heard of a removal, so did the chooser and its site.
class ListChanges final : public KWDXLogic::IKWDXLogicObserver {
public:
    ListChanges() { KWDXLogic::GetDeviceManager()->AddObserver(this); }
    ~ListChanges() { KWDXLogic::GetDeviceManager()->RemoveObserver(this); }
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event != nullptr && event->eventId == KWDXLogic::EVENT_DEVICE_LIST_CHANGED) ++m_heard;
        return 0;
    }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent*) const override { return 0; }
    // Waits without turning the event loop: what the words post waits.
    bool WaitFor(int count) const {
        return kbtest::WaitUntil([&] { return m_heard >= count; }, 10000);
    }

private:
    mutable std::atomic<int> m_heard{0};
};

class DeviceChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new kbtest::TempDir("chooser");
        s_site = *s_dir / "site.json";
        kbtest::Child make("python3",
                           {kbtest::SourcePath("Platform/Keystone/site/MakeSite.py"), "--recorders",
                            std::to_string(kRecorders), "--names", "apart", "--out", s_site});
        if (make.Wait(120000) != 0) s_site.clear();
        // The shipped site's first device alone.
        s_oneDevice = *s_dir / "one.json";
        kbtest::Child cut("python3", {"-c",
                                      "import json, sys\n"
                                      "site = json.load(open(sys.argv[1]))\n"
                                      "site['devices'] = site['devices'][:1]\n"
                                      "json.dump(site, open(sys.argv[2], 'w'))\n",
                                      ShippedSite(), s_oneDevice});
        if (cut.Wait(30000) != 0) s_oneDevice.clear();
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string ShippedSite() { return kbtest::SourcePath("Platform/Keystone/site/Site.json"); }

    void SetUp() override {
        ASSERT_FALSE(s_site.empty()) << "no generated site";
        ASSERT_FALSE(s_oneDevice.empty()) << "no site of one device";
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(s_site));
        Open();
    }
    // A chooser of its own, shown.
    void Open() {
        delete m_window;
        m_window = new QSingleMainDlg(QStringLiteral("chooser"));
        m_chooser = new Hearth::DeviceChooser(m_window, KWDXLogic::GetDeviceManager());
        m_chooser->show();
        m_list = m_chooser->findChild<QAbstractItemView*>("viewDevices");
        m_search = m_chooser->findChild<QLineEdit*>("editSearch");
        m_outage = m_chooser->findChild<QPushButton*>("btnOutage");
        m_offline = m_chooser->findChild<QPushButton*>("btnTakeOffline");
        m_online = m_chooser->findChild<QPushButton*>("btnBringOnline");
        ASSERT_TRUE(m_list && m_search && m_outage && m_offline && m_online);
    }
    void TearDown() override {
        KWDXModel::Testing::ResetGatheredRuns();
        delete m_window;
        m_window = nullptr;
        Quelt::ShutdownQUELT();
    }

    // The devices the list shows, by id, in its order.
    std::vector<int64_t> Listed() const {
        std::vector<int64_t> ids;
        for (int row = 0; row < m_list->model()->rowCount(); ++row)
            ids.push_back(m_list->model()->index(row, 0).data(Qt::UserRole).toLongLong());
        return ids;
    }
    // The site's devices whose name holds the text, by ascending id, as the
    // SDK has them.
    static std::vector<int64_t> Named(const QString& text) {
        std::vector<int64_t> ids;
        for (const Quelt::Sim::DeviceRecord& d : Quelt::Sim::DeviceRecords())
            if (QString::fromUtf8(d->name).contains(text, Qt::CaseInsensitive)) ids.push_back(d->id);
        return ids;
    }
    void Type(const QString& text) {
        m_search->clear();
        QTest::keyClicks(m_search, text);
    }
    QString Label(const char* name) const { return m_chooser->findChild<QLabel*>(name)->text(); }
    static bool Online(int64_t id) {
        Quelt::Sim::DeviceEntry entry;
        return Quelt::Sim::GetDeviceEntry(id, entry) && entry.online;
    }

    // The site's device ids without one.
    static std::vector<int64_t> SiteWithout(int64_t removed) {
        std::vector<int64_t> ids = Quelt::Sim::DeviceIds();
        ids.erase(std::remove(ids.begin(), ids.end(), removed), ids.end());
        return ids;
    }
    int64_t CurrentId() const { return m_list->currentIndex().data(Qt::UserRole).toLongLong(); }
    // The row of the device made current.
    QModelIndex Choose(int64_t id) const {
        for (int row = 0; row < m_list->model()->rowCount(); ++row) {
            const QModelIndex index = m_list->model()->index(row, 0);
            if (index.data(Qt::UserRole).toLongLong() != id) continue;
            m_list->setCurrentIndex(index);
            return index;
        }
        return QModelIndex();
    }

    static kbtest::TempDir* s_dir;
    static std::string s_site;
    static std::string s_oneDevice;
    QSingleMainDlg* m_window = nullptr;
    Hearth::DeviceChooser* m_chooser = nullptr;
    QAbstractItemView* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_outage = nullptr;
    QPushButton* m_offline = nullptr;
    QPushButton* m_online = nullptr;
};

kbtest::TempDir* DeviceChooserTest::s_dir = nullptr;
std::string DeviceChooserTest::s_site;
std::string DeviceChooserTest::s_oneDevice;

}  // namespace

TEST_F(DeviceChooserTest, ListsEveryDeviceOfTheSiteEachWithinReach) {
    const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
    ASSERT_GT(site.size(), static_cast<size_t>(kRecorders));
    EXPECT_EQ(Listed(), site);
    EXPECT_EQ(Label("labShown"), QLocale().toString(static_cast<int>(site.size())) + " devices");
    const QModelIndex last = m_list->model()->index(m_list->model()->rowCount() - 1, 0);
    m_list->scrollTo(last);
    EXPECT_TRUE(m_list->viewport()->rect().contains(m_list->visualRect(last).center()));
    Quelt::Sim::Device device;
    ASSERT_TRUE(Quelt::Sim::GetDevice(site.back(), device));
    EXPECT_EQ(last.data().toString().toStdString(), device.name);
    EXPECT_EQ(last.siblingAtColumn(2).data().toString(), "Online");
}

TEST_F(DeviceChooserTest, ASearchShowsTheDevicesWhoseNameHoldsItInAnyCase) {
    Quelt::Sim::Device device;
    ASSERT_TRUE(Quelt::Sim::GetDevice(Quelt::Sim::DeviceIds().back(), device));
    // The last device's name; its building and floor (all but its last
    // word), in other case; nothing.
    const QString whole = QString::fromStdString(device.name);
    const QString building = whole.section(' ', 0, -2).toUpper();
    for (const QString& text : {whole, building, QStringLiteral("zzzz")}) {
        Type(text);
        const std::vector<int64_t> named = Named(text);
        EXPECT_EQ(Listed(), named) << text.toStdString();
        EXPECT_EQ(Label("labShown"),
                  QStringLiteral("%1 of %2 devices shown")
                      .arg(QLocale().toString(static_cast<int>(named.size())),
                           QLocale().toString(static_cast<int>(Quelt::Sim::DeviceIds().size()))))
            << text.toStdString();
    }
    EXPECT_GT(Named(building).size(), 1u);
    EXPECT_FALSE(m_outage->isEnabled()) << "no device shown, none to take off";
    m_search->clear();
    EXPECT_EQ(Listed(), Quelt::Sim::DeviceIds());
}

TEST_F(DeviceChooserTest, ADevicesOwnSwitchTakesItOffTheNetworkAndBack) {
    Presence presence;
    auto* offline = m_chooser->findChild<QPushButton*>("btnTakeOffline");
    auto* online = m_chooser->findChild<QPushButton*>("btnBringOnline");
    Type(QString::fromUtf8(Quelt::Sim::DeviceRecords().back()->name));
    ASSERT_EQ(m_list->model()->rowCount(), 1);
    const QModelIndex row = m_list->model()->index(0, 0);
    const int64_t id = row.data(Qt::UserRole).toLongLong();
    EXPECT_FALSE(offline->isEnabled()) << "no device chosen yet";
    m_list->setCurrentIndex(row);
    EXPECT_TRUE(offline->isEnabled());
    EXPECT_FALSE(online->isEnabled());

    QTest::mouseClick(offline, Qt::LeftButton);
    std::map<int64_t, Presence::Heard> heard = presence.Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[id].online);
    EXPECT_EQ(heard[id].times, 1);
    EXPECT_FALSE(offline->isEnabled());
    EXPECT_TRUE(online->isEnabled());
    EXPECT_TRUE(
        kbtest::WaitTurningEventLoop([&] { return row.siblingAtColumn(2).data() == "Offline"; }, 5000));

    QTest::mouseClick(online, Qt::LeftButton);
    heard = presence.Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[id].online);
    EXPECT_TRUE(offline->isEnabled());
    EXPECT_FALSE(presence.OffThread());
}

// The outage takes the devices shown off the network (the whole site with no
// search) and its end brings back those it took: a device that was off
// before stays off, and nothing is told of a device the outage left alone.
TEST_F(DeviceChooserTest, TheOutageTakesTheShownDevicesOffTheNetworkAndItsEndBringsThemBack) {
    Quelt::Sim::Device first;
    ASSERT_TRUE(Quelt::Sim::GetDevice(Quelt::Sim::DeviceIds().back(), first));
    const QString building = QString::fromStdString(first.name).section(' ', 0, -2);
    for (const QString& search : {QString(), building}) {
        SCOPED_TRACE(search.toStdString());
        const std::vector<int64_t> shown = search.isEmpty() ? Quelt::Sim::DeviceIds() : Named(search);
        ASSERT_GT(shown.size(), 1u);
        const int64_t offBefore = shown[shown.size() / 2];
        Presence presence;
        ASSERT_FALSE(Quelt::Sim::SetDevicesOnline({offBefore}, false).empty());
        presence.Take();
        Type(search);

        QTest::mouseClick(m_outage, Qt::LeftButton);
        std::map<int64_t, Presence::Heard> heard = presence.Take();
        EXPECT_EQ(heard.size(), shown.size() - 1);
        int wrong = 0;
        for (int64_t id : shown) {
            if (id == offBefore) {
                wrong += heard.count(id);
                continue;
            }
            const Presence::Heard& h = heard[id];
            wrong += h.online || h.times != 1 || Online(id);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(Label("labOutage"), QStringLiteral("%1 devices are off the network. Ending the outage "
                                                     "brings them back.")
                                          .arg(QLocale().toString(static_cast<int>(shown.size() - 1))));
        // The search may change meanwhile: the end brings back what the start took.
        m_search->clear();
        QTest::mouseClick(m_outage, Qt::LeftButton);
        heard = presence.Take();
        EXPECT_EQ(heard.size(), shown.size() - 1);
        for (int64_t id : shown) wrong += id != offBefore && (!heard[id].online || !Online(id));
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(Online(offBefore));
        EXPECT_EQ(Quelt::Sim::SetDevicesOnline({offBefore}, true).size(), 1u);
        EXPECT_FALSE(presence.OffThread());
        int left = 0;
        for (int64_t id : Quelt::Sim::DeviceIds()) left += !Online(id);
        EXPECT_EQ(left, 0);
    }
}

// A device the device manager removes leaves the list and its counts, and no
// button acts on it: neither while the chooser has not yet heard of the
// removal (the device still on show and chosen) nor after.
TEST_F(DeviceChooserTest, ARemovedDeviceLeavesTheListAndNoButtonActsOnIt) {
    const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
    const int64_t removed = site[site.size() / 2];
    Quelt::Sim::Device device;
    ASSERT_TRUE(Quelt::Sim::GetDevice(removed, device));
    Type(QString::fromStdString(device.name));
    ASSERT_EQ(Listed(), std::vector<int64_t>({removed}));
    ASSERT_TRUE(Choose(removed).isValid());
    Presence presence;

    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(removed));
    m_offline->click();
    m_outage->click();
    EXPECT_TRUE(presence.Take().empty()) << "a button acted on the removed device";
    EXPECT_TRUE(Online(removed));
    EXPECT_FALSE(m_outage->isChecked()) << "an outage of no device";

    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return m_list->model()->rowCount() == 0; }, 5000));
    const QString remaining = QLocale().toString(static_cast<int>(site.size() - 1));
    EXPECT_EQ(Label("labShown"), QStringLiteral("0 of ") + remaining + " devices shown");
    EXPECT_FALSE(m_offline->isEnabled() || m_online->isEnabled());
    EXPECT_FALSE(m_chooser->findChild<QPushButton*>("btnShowDevice")->isEnabled());
    m_search->clear();
    EXPECT_EQ(Listed(), SiteWithout(removed));
    EXPECT_EQ(Label("labShown"), remaining + " devices");
    EXPECT_EQ(Label("labOutage"), "Takes the whole site off the network: " + remaining + " devices.");

    // The whole site's outage and its end leave the removed device alone.
    m_outage->click();
    std::map<int64_t, Presence::Heard> heard = presence.Take();
    EXPECT_EQ(heard.size(), site.size() - 1);
    EXPECT_EQ(heard.count(removed), 0u);
    m_outage->click();
    heard = presence.Take();
    EXPECT_EQ(heard.size(), site.size() - 1);
    EXPECT_EQ(heard.count(removed), 0u);
}

// The site read again from another file while the chooser was closed: opened
// again, it lists the new site's devices, and an outage of the old site's
// devices is over (none of them is brought back by the new site's switch).
TEST_F(DeviceChooserTest, OpenedAgainItListsANewSite) {
    m_outage->click();
    ASSERT_TRUE(m_outage->isChecked());
    m_chooser->hide();
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(ShippedSite()));
    // Only what the new site's devices tell (the reload dropped the old site's words).
    Presence presence;
    m_chooser->show();

    const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
    ASSERT_EQ(site.size(), 6u);
    EXPECT_EQ(Listed(), site);
    EXPECT_EQ(Label("labShown"), QStringLiteral("6 devices"));
    EXPECT_FALSE(m_outage->isChecked());
    EXPECT_EQ(m_outage->text(), QStringLiteral("Start Outage"));
    EXPECT_EQ(Label("labOutage"), QStringLiteral("Takes the whole site off the network: 6 devices."));
    const QModelIndex last = Choose(site.back());
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(last.data().toString(), QStringLiteral("Camera-6"));
    EXPECT_TRUE(m_offline->isEnabled());
    m_outage->click();
    EXPECT_EQ(presence.Take().size(), site.size());
    m_outage->click();
    for (int64_t id : site) EXPECT_TRUE(Online(id)) << id;
}

// Each change of presence made outside the chooser (a reboot, another
// client) reaches its list and the chosen device's buttons: those after the
// list's first refresh as the first.
TEST_F(DeviceChooserTest, TheListAndButtonsFollowEveryPresenceChangeNotOnlyTheFirst) {
    const int64_t chosen = Quelt::Sim::DeviceIds().back();
    const int64_t other = Quelt::Sim::DeviceIds().front();
    ASSERT_TRUE(Choose(chosen).isValid());
    for (bool online : {false, true, false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        ASSERT_EQ(Quelt::Sim::SetDevicesOnline({chosen, other}, online).size(), 2u);
        const QString state = online ? "Online" : "Offline";
        const auto followed = [&] {
            const QModelIndex at = m_list->currentIndex();
            const QModelIndex first = m_list->model()->index(0, 2);
            return at.siblingAtColumn(2).data() == state && first.data() == state &&
                   m_offline->isEnabled() == online && m_online->isEnabled() == !online;
        };
        EXPECT_TRUE(kbtest::WaitTurningEventLoop(followed, 5000));
        EXPECT_EQ(CurrentId(), chosen);
    }
}

// A change of presence tells the list's view of the rows from the first
// device changed to the last, not of every row: a tree view walks each row
// it is told of, and an outage reaches the list in thousands of runs.
TEST_F(DeviceChooserTest, APresenceChangeTellsTheViewOfTheChangedRowsAlone) {
    const std::vector<int64_t> ids = Quelt::Sim::DeviceIds();
    const std::vector<int64_t> changed = {ids[ids.size() / 3], ids[ids.size() / 2]};
    std::vector<int> rows;
    for (int64_t id : changed) {
        const std::vector<int64_t> listed = Listed();
        rows.push_back(static_cast<int>(std::find(listed.begin(), listed.end(), id) - listed.begin()));
    }
    QSignalSpy told(m_list->model(), &QAbstractItemModel::dataChanged);
    ASSERT_EQ(Quelt::Sim::SetDevicesOnline(changed, false).size(), 2u);
    EXPECT_TRUE(kbtest::WaitTurningEventLoop(
        [&] {
            return m_list->model()->index(rows[0], 2).data() == "Offline" &&
                   m_list->model()->index(rows[1], 2).data() == "Offline";
        },
        5000));
    ASSERT_FALSE(told.isEmpty());
    for (const QList<QVariant>& change : told) {
        EXPECT_GE(change[0].toModelIndex().row(), rows[0]);
        EXPECT_LE(change[1].toModelIndex().row(), rows[1]);
    }
    // Yet every changed row is told of: the view paints it anew.
    for (int row : rows)
        EXPECT_TRUE(std::any_of(told.cbegin(), told.cend(),
                                [row](const QList<QVariant>& change) {
                                    return change[0].toModelIndex().row() <= row &&
                                           row <= change[1].toModelIndex().row();
                                }))
            << "row " << row;
}

// The counts read "1 device" and "N devices", for the whole site, a search
// and an outage.
TEST_F(DeviceChooserTest, ItsCountsReadInTheSingularForOneDevice) {
    const QString lastName = QString::fromStdString(Quelt::Sim::DeviceRecords().back()->name);
    const QString building = lastName.section(' ', 0, -2);
    const QString some = QLocale().toString(static_cast<int>(Named(building).size()));
    const QString all = QLocale().toString(static_cast<int>(Quelt::Sim::DeviceIds().size()));
    struct Case {
        bool oneDeviceSite;
        QString search;
        QString shown;
        QString outage;
        QString off;
    };
    const Case cases[] = {
        {true, QString(), "1 device", "Takes the whole site off the network: 1 device.",
         "1 device is off the network. Ending the outage brings it back."},
        {true, "zzzz", "0 of 1 device shown", "Takes the devices shown off the network: 0 devices.",
         QString()},
        {false, lastName, "1 of " + all + " devices shown",
         "Takes the devices shown off the network: 1 device.",
         "1 device is off the network. Ending the outage brings it back."},
        {false, building, some + " of " + all + " devices shown",
         "Takes the devices shown off the network: " + some + " devices.",
         some + " devices are off the network. Ending the outage brings them back."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(c.oneDeviceSite ? s_oneDevice : s_site));
        Open();
        Type(c.search);
        EXPECT_EQ(Label("labShown"), c.shown);
        EXPECT_EQ(Label("labOutage"), c.outage);
        if (c.off.isEmpty()) continue;
        m_outage->click();
        EXPECT_EQ(Label("labOutage"), c.off);
        m_outage->click();
    }
}

// A thousand devices removed at once (every other one of the list) reach the
// chooser in the site's runs of events: each run is one change of its list
// and one writing of its counts (each follows its model's ShownChanged),
// shown or hidden, its chosen device kept chosen. It takes each run in the
// turn of the event loop the site gave it, never the whole storm in one (the
// window answers between runs).
TEST_F(DeviceChooserTest, EachRunOfRemovalsIsOneChangeOfTheListAndOneOfItsCounts) {
    struct Case {
        const char* name;
        bool shown;
        size_t runEvents;  // the site's events a run, each run in a turn of its own
        int changes;
    };
    const Case cases[] = {
        {"shown, one run", true, 100000, 1},
        {"hidden, one run", false, 100000, 1},
        {"shown, runs of 100", true, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(s_site));
        Open();
        KWDXModel::Testing::SetGatheredRuns(c.runEvents, 0);
        const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
        ASSERT_GT(site.size(), 2000u);
        const int64_t chosen = site.back();
        ASSERT_TRUE(Choose(chosen).isValid());
        if (!c.shown) m_chooser->hide();
        std::vector<int64_t> removed, kept;
        for (size_t i = 0; i < site.size(); ++i)
            (i % 2 == 1 && removed.size() < 1000 ? removed : kept).push_back(site[i]);
        auto* model = qobject_cast<Hearth::DeviceChooserModel*>(m_list->model());
        ASSERT_NE(model, nullptr);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy counts(model, &Hearth::DeviceChooserModel::ShownChanged);
        ListChanges heard;

        // Every removal with the site before the event loop turns: the runs
        // are the site's, not the device manager's deliveries'.
        for (int64_t id : removed) ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(id));
        ASSERT_TRUE(heard.WaitFor(static_cast<int>(removed.size())));
        EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Listed() == kept; }, 10000));
        // Whatever the removals left to come.
        for (int turn = 0; turn < 10; ++turn) kbtest::TurnEventLoop();
        EXPECT_EQ(Listed(), kept);
        EXPECT_EQ(resets.count() + removals.count() + layouts.count(), c.changes)
            << resets.count() << " resets, " << removals.count() << " removals of rows, " << layouts.count()
            << " layout changes";
        EXPECT_EQ(counts.count(), c.changes);
        const QString count = QLocale().toString(static_cast<int>(kept.size()));
        EXPECT_EQ(Label("labShown"), count + " devices");
        EXPECT_EQ(Label("labOutage"), "Takes the whole site off the network: " + count + " devices.");
        EXPECT_EQ(CurrentId(), chosen);
        EXPECT_TRUE(m_offline->isEnabled());
    }
}

// The search edited after a run of removals reached the chooser and before
// the turn that takes them: the rows are filled again without the removed
// devices, and the take that follows counts none of them a second time.
TEST_F(DeviceChooserTest, ASearchEditedBeforeRemovalsAreTakenCountsEachRemovalOnce) {
    const QString building =
        QString::fromStdString(Quelt::Sim::DeviceRecords().back()->name).section(' ', 0, -2);
    for (const bool searchBefore : {false, true}) {
        SCOPED_TRACE(searchBefore ? "from a search to none" : "from none to a search");
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(s_site));
        Open();
        KWDXModel::Testing::SetGatheredRuns(100000, 0);
        const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
        const std::vector<int64_t> named = Named(building);
        ASSERT_GT(named.size(), 3u);
        // Removed together: devices the search shows and devices it hides.
        std::vector<int64_t> removed(named.begin(), named.begin() + 3);
        for (size_t i = 0; removed.size() < 6; ++i)
            if (!std::binary_search(named.begin(), named.end(), site[i])) removed.push_back(site[i]);
        std::sort(removed.begin(), removed.end());
        std::vector<int64_t> kept, keptNamed;
        std::set_difference(site.begin(), site.end(), removed.begin(), removed.end(),
                            std::back_inserter(kept));
        std::set_difference(named.begin(), named.end(), removed.begin(), removed.end(),
                            std::back_inserter(keptNamed));
        if (searchBefore) Type(building);
        auto* model = qobject_cast<Hearth::DeviceChooserModel*>(m_list->model());
        ASSERT_NE(model, nullptr);
        // The model tells of the run's first removal before it posts their
        // take: a call posted then runs once the run is over, before the take.
        bool rowsStillShown = false;
        const QMetaObject::Connection edit =
            QObject::connect(model, &Hearth::DeviceChooserModel::DevicesRemoved, m_search, [&] {
                QMetaObject::invokeMethod(
                    m_search,
                    [&] {
                        const std::vector<int64_t> listed = Listed();
                        rowsStillShown =
                            std::find(listed.begin(), listed.end(), named.front()) != listed.end();
                        QTest::keyClick(m_search, Qt::Key_A, Qt::ControlModifier);
                        if (searchBefore)
                            QTest::keyClick(m_search, Qt::Key_Backspace);
                        else
                            QTest::keyClicks(m_search, building);
                    },
                    Qt::QueuedConnection);
            });
        ListChanges heard;

        for (int64_t id : removed) ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(id));
        ASSERT_TRUE(heard.WaitFor(static_cast<int>(removed.size())));
        const std::vector<int64_t>& shown = searchBefore ? kept : keptNamed;
        EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Listed() == shown; }, 10000));
        for (int turn = 0; turn < 10; ++turn) kbtest::TurnEventLoop();
        QObject::disconnect(edit);
        EXPECT_TRUE(rowsStillShown) << "the search was edited after the removals were taken";
        EXPECT_EQ(m_search->text(), searchBefore ? QString() : building);
        EXPECT_EQ(Listed(), shown);
        const QString all = QLocale().toString(static_cast<int>(kept.size()));
        const QString some = QLocale().toString(static_cast<int>(keptNamed.size()));
        if (searchBefore) {
            EXPECT_EQ(Label("labShown"), all + " devices");
            EXPECT_EQ(Label("labOutage"), "Takes the whole site off the network: " + all + " devices.");
        } else {
            EXPECT_EQ(Label("labShown"), some + " of " + all + " devices shown");
            EXPECT_EQ(Label("labOutage"), "Takes the devices shown off the network: " + some + " devices.");
        }
    }
}

// No button is offered for a removed device, even while its row is still
// on show: neither for the chosen device once the chooser hears of its
// removal, nor for one chosen after its removal, before the chooser heard.
TEST_F(DeviceChooserTest, NoButtonIsOfferedForADeviceRemovedBeforeItsRowLeaves) {
    auto* show = m_chooser->findChild<QPushButton*>("btnShowDevice");
    const auto offered = [&] { return show->isEnabled() || m_offline->isEnabled() || m_online->isEnabled(); };
    // Whether the removed device, chosen, had buttons as its row was to leave.
    int64_t removed = 0;
    bool offeredAsTheRowLeft = false;
    const auto leaving = [&] {
        offeredAsTheRowLeft = offeredAsTheRowLeft || (offered() && CurrentId() == removed);
    };
    QAbstractItemModel* model = m_list->model();
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, leaving);
    QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, leaving);
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, leaving);
    const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
    Presence presence;
    std::vector<int64_t> left = site;
    for (bool chosenBefore : {true, false}) {
        SCOPED_TRACE(chosenBefore ? "chosen, then removed" : "removed, then chosen");
        removed = site[chosenBefore ? site.size() / 3 : 2 * site.size() / 3];
        ASSERT_TRUE(Choose(chosenBefore ? removed : site.front()).isValid());
        ASSERT_TRUE(offered());
        offeredAsTheRowLeft = false;
        ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(removed));
        if (!chosenBefore) {
            ASSERT_TRUE(Choose(removed).isValid());
            EXPECT_FALSE(offered());
            m_offline->click();
            show->click();
        }
        left.erase(std::find(left.begin(), left.end(), removed));
        EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Listed() == left; }, 5000));
        EXPECT_FALSE(offeredAsTheRowLeft);
        // The buttons are the chosen device's, if any is.
        EXPECT_NE(CurrentId(), removed);
        EXPECT_EQ(offered(), CurrentId() != 0);
    }
    EXPECT_TRUE(presence.Take().empty());
}

// After its first change of the list, the chooser still follows the site
// the device manager has: a removal, a new site, another removal.
TEST_F(DeviceChooserTest, ItFollowsEveryChangeOfTheListNotOnlyTheFirst) {
    const int64_t removed = Quelt::Sim::DeviceIds()[10];
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(removed));
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Listed() == SiteWithout(removed); }, 5000));

    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(ShippedSite()));
    const std::vector<int64_t> shipped = Quelt::Sim::DeviceIds();
    ASSERT_EQ(shipped.size(), 6u);
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(shipped.front()));
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Listed() == SiteWithout(shipped.front()); }, 5000));
    EXPECT_EQ(Label("labShown"), QStringLiteral("5 devices"));
}

// A device removed while the outage holds it off the network stays off when
// the outage ends, and nothing is told of it: whether the chooser had taken
// the removal before the end or not.
TEST_F(DeviceChooserTest, ADeviceRemovedDuringTheOutageStaysOffAtItsEnd) {
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "removal taken" : "removal not yet taken");
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(s_site));
        Open();
        const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
        const int64_t removed = site[site.size() / 2];
        Presence presence;
        m_outage->click();
        ASSERT_TRUE(m_outage->isChecked());
        ASSERT_EQ(presence.Take().size(), site.size());

        ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(removed));
        if (taken) {
            EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Listed() == SiteWithout(removed); }, 5000));
        }
        m_outage->click();
        const std::map<int64_t, Presence::Heard> heard = presence.Take();
        EXPECT_EQ(heard.size(), site.size() - 1);
        EXPECT_EQ(heard.count(removed), 0u);
        EXPECT_FALSE(Online(removed));
        EXPECT_FALSE(m_outage->isChecked());
    }
}

// The outage of the old site is over once a new site came: "End Outage"
// clicked before the chooser followed the new site brings back none of the
// new site's devices, though they have ids the outage took.
TEST_F(DeviceChooserTest, AnOutageOfTheOldSiteEndsWithANewSite) {
    const std::vector<int64_t> old = Quelt::Sim::DeviceIds();
    m_outage->click();
    ASSERT_TRUE(m_outage->isChecked());
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(ShippedSite()));
    const std::vector<int64_t> site = Quelt::Sim::DeviceIds();
    const int64_t off = site.front();
    ASSERT_TRUE(std::binary_search(old.begin(), old.end(), off));
    Presence presence;
    ASSERT_EQ(Quelt::Sim::SetDevicesOnline({off}, false).size(), 1u);
    presence.Take();

    m_outage->click();
    EXPECT_TRUE(presence.Take().empty());
    EXPECT_FALSE(Online(off));
    EXPECT_EQ(Listed(), site);
    EXPECT_FALSE(m_outage->isChecked());
    EXPECT_EQ(Label("labOutage"), QStringLiteral("Takes the whole site off the network: 6 devices."));
}
