// The event manager over the platform SDK's simulated site (the test
// fixture, generator off): device alarms become events with source ids in the
// scheme editor's forms, camera events get pictures, access-control events go
// to their own listeners, a removed device's events leave the store, and the
// helpers name devices, units and zones from the device manager.
#include <stdio.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QSignalSpy>

#include <memory>
#include <mutex>
#include <vector>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/AlarmRecords.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "kbqttest/TestAppFolder.h"

namespace {

struct Delivered {
    AlarmEvent event;
    bool acs;
};

struct Recorder : IAlarmEventListener, IACSAlarmEventListener {
    void OnEventOccur(const AlarmEvent& e) override { Add(e, false); }
    void OnEventDisappear(const AlarmEvent& e) override { Add(e, false); }
    void OnACSEventOccur(const AlarmEvent& e) override { Add(e, true); }
    void OnACSEventDisappear(const AlarmEvent& e) override { Add(e, true); }
    void Add(const AlarmEvent& e, bool acs) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({e, acs});
    }
    std::vector<Delivered> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Delivered> taken;
        taken.swap(events);
        return taken;
    }
    std::mutex mutex;
    std::vector<Delivered> events;
};

class AlarmSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                                 "/Platform/Keystone/tests/data/site-fixture.json"));
        m_manager = AlarmEventManager::Instance();
        m_manager->AddAlarmEventListener(&m_recorder);
        m_manager->AddACSAlarmEventListener(&m_recorder);
    }
    void TearDown() override {
        m_manager->RemoveAlarmEventListener(&m_recorder);
        m_manager->RemoveACSAlarmEventListener(&m_recorder);
    }
    // Raises through the SDK's thread and waits until the manager delivered it.
    Delivered Raise(int64_t device, int64_t unit, int type, bool occur = true, const std::string& text = {},
                    const std::vector<char>& raw = {}) {
        Quelt::Testing::RaiseAlarm(device, unit, type, occur, text, raw);
        // The SDK's thread hands the alarm over first: wait by time, not by
        // rounds of the manager's thread, which may all pass before it does.
        std::vector<Delivered> got;
        QElapsedTimer waited;
        waited.start();
        while (got.empty() && waited.elapsed() < 15000) {
            Groundwork::Testing::WaitForAlarmEvents();
            got = m_recorder.Take();
            if (got.empty()) QThread::msleep(2);
        }
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? Delivered{AlarmEvent(), false} : got.front();
    }

    TestAppFolder m_folder;
    QSharedPointer<AlarmEventManager> m_manager;
    Recorder m_recorder;
};

// The SDK's thread, slow to come to an alarm (a busy machine), still hands it
// over before the wait for the manager's events ends.
TEST_F(AlarmSourceTest, TheWaitForEventsCoversAnAlarmStillOnTheSdksThread) {
    struct Slow {
        static int Turn(int, Quelt::QUELTCBMessage*, void*) {
            QThread::msleep(300);
            return 0;
        }
    };
    Quelt::IXSDKGeneral* general = Quelt::GetQUELTEntity()->GetXSDKGeneral();
    ASSERT_EQ(general->RegisterCallBack(&Slow::Turn, nullptr), 0);
    Quelt::Testing::InjectMessage(Quelt::Testing::Module::General, std::make_shared<Quelt::QUELTCBMessage>());
    Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
    const bool waited = Groundwork::Testing::WaitForAlarmEvents();
    const size_t delivered = m_recorder.Take().size();
    general->RemoveCallBack(&Slow::Turn, nullptr);
    EXPECT_TRUE(waited);
    EXPECT_EQ(delivered, 1u);
}

TEST_F(AlarmSourceTest, DeviceAlarmsBecomeEventsInTheSchemeEditorsForms) {
    struct Row {
        int64_t device;
        int64_t unit;
        int type;
        QString sourceId;
        QString cameraId;
        int channel;
        bool acs;
    };
    const Row rows[] = {
        {1, 1002, 1, "1$1$0$1002", "1$1$0$1", 1, false},    // a camera
        {1, 1102, 2, "1$3$0$1102", "1$1$0$1", 1, false},    // a recorder's input
        {2, 2101, 2, "2$3$1$2101", "2$1$0$0", 0, true},     // an access controller's input
        {2, 2302, 198, "2$1$0$2302", "2$1$0$1", 1, true},   // a door
        {1, 0, 13, "1$1$0$0", "1$1$0$0", 0, false},         // the device as a whole
        {5, 5101, 1080, "5$3$0$5101", "5$1$0$0", 0, false}  // another kind's input
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sourceId.toStdString());
        const Delivered d = Raise(r.device, r.unit, r.type);
        EXPECT_EQ(d.event.typeInfo.sourceId, r.sourceId);
        EXPECT_EQ(d.event.cameraId, r.cameraId);
        EXPECT_EQ(d.event.typeInfo.deviceId, r.device);
        EXPECT_EQ(d.event.typeInfo.channel, r.channel);
        EXPECT_EQ(d.event.typeInfo.alarmType, r.type);
        EXPECT_EQ(d.event.eventState, 1);
        EXPECT_TRUE(d.event.objectTextValid);
        EXPECT_EQ(d.acs, r.acs);
        EXPECT_GT(d.event.eventId, 0);
    }
    const Delivered gone = Raise(1, 1102, 2, false);
    EXPECT_EQ(gone.event.eventState, 2);
}

// The application folder renamed while camera alarms arrive: the pictures
// go on into the folder where it is now, nothing is made again at its old
// place (not even into another client's folder put there), and every row
// finds its picture, one stored with the folder's old absolute path too.
TEST_F(AlarmSourceTest, PicturesFollowTheFolderMovedWhileAlarmsArrive) {
    const QString old = QDir::currentPath();
    const QString moved = old + QStringLiteral("-moved");
    const Delivered first = Raise(1, 1001, 1);
    ASSERT_FALSE(first.event.picturePath.isEmpty());
    ASSERT_EQ(::rename(QFile::encodeName(old).constData(), QFile::encodeName(moved).constData()), 0);
    QStringList report;
    for (int i = 0; i < 4; ++i) Raise(1, 1001, 1);
    report << QStringLiteral("old place made again: %1").arg(QFileInfo::exists(old) ? "yes" : "no");
    // Another client's folder put at the old place.
    QDir().mkpath(old + QStringLiteral("/UserData/Capture/Alarm"));
    for (int i = 0; i < 4; ++i) Raise(1, 1001, 1);
    report << QStringLiteral("pictures at the old place: %1")
                  .arg(QDir(old + QStringLiteral("/UserData/Capture/Alarm")).entryList(QDir::Files).size());
    // A row of the folder's old place, as an earlier run stored it.
    AlarmEvent earlier = first.event;
    earlier.picturePath = old + '/' + first.event.picturePath;
    ASSERT_TRUE(m_manager->dbManager->InsertAlarmEvent(earlier));
    QList<AlarmEventHandleInfo> rows;
    m_manager->dbManager->QueryAlarmCurDayDate(AlarmQueryCondition(), -1, rows, 0, 100, -1);
    int found = 0;
    for (const AlarmEventHandleInfo& r : rows)
        if (QFileInfo(r.event.picturePath).isFile()) ++found;
    report << QStringLiteral("rows with their picture: %1 of %2").arg(found).arg(rows.size());
    QDir(old).removeRecursively();
    ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(old).constData()), 0);
    EXPECT_EQ(report.join('\n').toStdString(),
              "old place made again: no\npictures at the old place: 0\nrows with their picture: 10 of 10");
}

TEST_F(AlarmSourceTest, CameraEventsCarryAPictureAndVideoAnalysisItsBoxes) {
    const Delivered motion = Raise(1, 1001, 1);
    ASSERT_TRUE(QFile::exists(motion.event.picturePath)) << motion.event.picturePath.toStdString();
    // Relative to the application folder, which may move while the client runs.
    EXPECT_TRUE(motion.event.picturePath.startsWith("UserData/Capture/Alarm/"))
        << motion.event.picturePath.toStdString();
    EXPECT_TRUE(motion.event.ivsDataPath.isEmpty());
    EXPECT_EQ(QImage(motion.event.picturePath).size(), QSize(704, 576));

    const Delivered tripwire = Raise(1, 1001, 302, true, "vehicle");
    QFile side(tripwire.event.ivsDataPath);
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    const QByteArray xml = side.readAll();
    EXPECT_TRUE(xml.contains("<IvsRule>"));
    EXPECT_TRUE(xml.contains("<SubType type=\"vehicle\"/>"));
    EXPECT_TRUE(xml.contains("count=\"1\""));
    EXPECT_EQ(AlarmObjectText(tripwire.event), "vehicle");

    const Delivered input = Raise(1, 1101, 2);
    EXPECT_TRUE(input.event.picturePath.isEmpty());
}

// The fixture site with access controller 2 in the zone of the code.
std::string ZonedSitePath(const QString& folder, int zoneCode) {
    QFile in(QString::fromLocal8Bit(std::getenv("KB_SOURCE_DIR")) +
             "/Platform/Keystone/tests/data/site-fixture.json");
    if (!in.open(QIODevice::ReadOnly)) return std::string();
    QJsonObject site = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray devices = site.value("devices").toArray();
    for (int i = 0; i < devices.size(); ++i) {
        QJsonObject device = devices[i].toObject();
        if (device.value("id").toInt() == 2) device.insert("timeZone", zoneCode);
        devices[i] = device;
    }
    site.insert("devices", devices);
    const QString path = folder + QString("/site-zone-%1.json").arg(zoneCode);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return std::string();
    out.write(QJsonDocument(site).toJson());
    return path.toStdString();
}

TEST_F(AlarmSourceTest, AccessControlTimesComeLessTheZoneAndRawDataIsKept) {
    struct Row {
        int zoneCode;
        int offset;  // of the zone, east positive
    };
    // UTC+1 and UTC-3:30: the time comes an hour less, and three and a half
    // hours more, than UTC.
    for (const Row& r : {Row{1, 3600}, Row{23, -12600}}) {
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(ZonedSitePath(m_folder.Path(), r.zoneCode)));
        EXPECT_EQ(QCommon::GetDeviceUTCTime(2), r.offset);
        const Quelt::QUELT_ACSCardEventInfo card{36.6f, 0};
        const char* raw = reinterpret_cast<const char*>(&card);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Delivered swipe =
            Raise(2, 2301, 184, true, "7|12|Ann", std::vector<char>(raw, raw + sizeof(card)));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        if (r.zoneCode == 1) {
            EXPECT_GE(swipe.event.eventTime, before - 3600);
            EXPECT_LE(swipe.event.eventTime, after - 3600);
        } else {
            EXPECT_GE(swipe.event.eventTime, before + 12600);
            EXPECT_LE(swipe.event.eventTime, after + 12600);
        }
        EXPECT_EQ(swipe.event.rawData.size(), static_cast<int>(sizeof(card)));
    }
    // The fixture's recorder keeps zone 13 (UTC+8); its events are plain UTC.
    EXPECT_EQ(QCommon::GetDeviceUTCTime(1), 8 * 3600);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Delivered motion = Raise(1, 1001, 1);
    EXPECT_GE(motion.event.eventTime, before);
    EXPECT_LE(motion.event.eventTime, QDateTime::currentSecsSinceEpoch());
}

TEST_F(AlarmSourceTest, HelpersNameDevicesAndUnitsFromTheDeviceManager) {
    EXPECT_EQ(AlarmSchemeCommon::ParseStrId("1$3$0$1102", 2),
              QStringList({"1", "Recorder-1", "Alarm Input 2"}));
    EXPECT_EQ(AlarmSchemeCommon::ParseStrId("1$1$0$1", 1), QStringList({"1", "Recorder-1", "Camera 2"}));
    EXPECT_EQ(AlarmSchemeCommon::ParseStrId("1$1$0$0", 1), QStringList({"1", "Recorder-1", "Camera 1"}));
    EXPECT_EQ(AlarmSchemeCommon::ParseStrId("5$3$0$0", 1), QStringList({"5", "Controller-1", ""}));
    EXPECT_EQ(AlarmSchemeCommon::ParseStrId("99$1$0$0", 1), QStringList({"99", "", ""}));
    EXPECT_EQ(QCommon::GetDeviceName(2), "Access-1");
    EXPECT_EQ(QCommon::GetChannelName(1, 1), "Camera 2");

    AlarmEvent event;
    event.typeInfo.sourceId = "2$3$1$2101";
    QString id = "unchanged";
    EXPECT_TRUE(QCommon::TransferACSiUniqueID(event, id));
    EXPECT_EQ(id, "2$2101");
    event.typeInfo.sourceId = "2$3$1$1101";  // a unit of another device
    id = "unchanged";
    EXPECT_FALSE(QCommon::TransferiUniqueID(event, id));
    EXPECT_EQ(id, "unchanged");
}

TEST_F(AlarmSourceTest, ARemovedDevicesEventsLeaveTheStore) {
    qRegisterMetaType<int64_t>("int64_t");
    Raise(6, 6001, 1);
    Raise(1, 1001, 1);
    QSignalSpy removed(m_manager->dbManager, &AlarmEventDBManager::SignalRemoveAlarmFinish);
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(6));
    for (int i = 0; i < 500 && removed.isEmpty(); ++i) {
        QThread::msleep(5);
        Groundwork::Testing::WaitForAlarmEvents();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(1).value<int64_t>(), 6);
    QList<AlarmEventHandleInfo> rows;
    m_manager->dbManager->QueryLastTenAlarmData(AlarmQueryCondition(), -1, rows, -1);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].event.typeInfo.deviceId, 1);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Pictures and pixmaps need a GUI application; destroyed at the end, it
    // stops the event manager's thread first.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
