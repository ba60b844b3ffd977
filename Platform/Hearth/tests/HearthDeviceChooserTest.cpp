// The Simulation menu's device chooser over a generated site of a few
// thousand devices: every device listed and reachable, the search, each
// device's presence and the outage of the whole site or of the devices shown,
// as the client hears of them through the SDK's callbacks.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceChooser.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "Keystone/Testing.h"
#include "kbtest/Child.h"
#include "kbtest/TempDir.h"
#include "kbtest/QtWait.h"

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

class DeviceChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new kbtest::TempDir("chooser");
        s_site = *s_dir / "site.json";
        kbtest::Child make("python3",
                           {kbtest::SourcePath("Platform/Keystone/site/MakeSite.py"), "--recorders",
                            std::to_string(kRecorders), "--names", "apart", "--out", s_site});
        if (make.Wait(120000) != 0) s_site.clear();
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(s_site.empty()) << "no generated site";
        ASSERT_TRUE(Quelt::Testing::LoadSite(s_site));
        m_window = new QSingleMainDlg(QStringLiteral("chooser"));
        m_chooser = new Hearth::DeviceChooser(m_window, KWDXLogic::GetDeviceManager());
        m_chooser->show();
        m_list = m_chooser->findChild<QAbstractItemView*>("viewDevices");
        m_search = m_chooser->findChild<QLineEdit*>("editSearch");
        m_outage = m_chooser->findChild<QPushButton*>("btnOutage");
        ASSERT_TRUE(m_list && m_search && m_outage);
    }
    void TearDown() override {
        delete m_window;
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

    static kbtest::TempDir* s_dir;
    static std::string s_site;
    QSingleMainDlg* m_window = nullptr;
    Hearth::DeviceChooser* m_chooser = nullptr;
    QAbstractItemView* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_outage = nullptr;
};

kbtest::TempDir* DeviceChooserTest::s_dir = nullptr;
std::string DeviceChooserTest::s_site;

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
