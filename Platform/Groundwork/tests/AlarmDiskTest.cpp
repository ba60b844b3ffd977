// An alarm storm on a small disk: the user data on a memory file system of a
// few MB of a child process's own (a mount namespace), filled by camera
// alarms with their pictures. The user is told before the disk is full,
// pictures stop first and none is left half written, and every event is
// stored, at once or, once the disk was full, as soon as space is back (or
// told lost when more came than can be kept). The storage settings' rules
// bound the picture folder and leave the user's files alone.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>

#include <functional>
#include <string>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/Testing.h"
#include "kbtest/FileSteps.h"
#include "kbtest/TempDir.h"

namespace {

constexpr char kSkip[] = "skip";
// A camera of the fixture site and its motion alarm: each comes with a
// picture.
constexpr int64_t kDevice = 1;
constexpr int64_t kCamera = 1001;
constexpr int kMotion = 1;

// The child's user data on a memory file system of size (mount's "size="),
// in a mount namespace of its own; false where none can be made.
bool MountSmallUserData(const char* size) {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const std::string options = std::string("size=") + size;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mkdir("UserData", 0700) == 0 &&
           mount("userdata", "UserData", "tmpfs", 0, options.c_str()) == 0;
}

// The client's pieces in the child: settings, the fixture site, the event
// manager.
struct Client {
    int argc = 1;
    char name[6] = "child";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
    QSharedPointer<AlarmEventManager> manager;

    Client() {
        QSystem::GetInstance()->LoadConfing();
        KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                     "/Platform/Keystone/tests/data/site-fixture.json");
        manager = AlarmEventManager::Instance();
    }
    ~Client() { manager.reset(); }

    int Stored() {
        int rows = 0;
        manager->dbManager->QueryAlarmDateNum(AlarmQueryCondition(), -1, rows, -1);
        return rows;
    }
};

QString PictureFolder() { return QGetAbsolutePath(QStringLiteral("Capture")) + QStringLiteral("/Alarm"); }

qint64 FreeBytes() {
    const QStorageInfo volume(QStringLiteral("UserData"));
    return volume.bytesAvailable();
}

// Camera alarms, count of them, each delivered before the call returns.
void Raise(int count) {
    for (int i = 0; i < count; ++i) Quelt::Testing::RaiseAlarm(kDevice, kCamera, kMotion, true);
    Groundwork::Testing::WaitForAlarmEvents(30000);
}

// The texts told since the last call, one a line; a notice kept until the
// user has seen it starts with "kept: ".
QString Told() {
    QString told;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) {
        if (n.kind == KBGUI::KBMessageNotify::Notice) told += QStringLiteral("kept: ");
        told += n.text + '\n';
    }
    return told;
}

// Fills the disk with a file of the user's; it stays until removed.
void FillTheDisk(const QString& path) {
    QFile filler(path);
    filler.open(QIODevice::WriteOnly);
    const QByteArray block(64 * 1024, 'u');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // What the last block did not fill.
    for (qint64 rest = FreeBytes(); rest > 0 && filler.write(QByteArray(int(rest), 'u')) > 0;
         rest = FreeBytes())
        filler.flush();
}

// Waits until done, at most ms.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    return true;
}

// What the storm's camera left in the picture folder that a picture store
// must never leave: an empty or cut picture, a temporary file.
QString Damage(const QString& folder) {
    QString damage;
    for (const QFileInfo& f : QDir(folder).entryInfoList({"1_*"}, QDir::Files | QDir::Hidden)) {
        QFile file(f.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        const bool jpeg = f.fileName().endsWith(QLatin1String(".jpg"));
        if (f.fileName().contains(QLatin1String(".~wdx~")) || bytes.isEmpty() ||
            (jpeg && !bytes.endsWith(QByteArray("\xff\xd9", 2))))
            damage += f.fileName() + QStringLiteral(" (%1 bytes)\n").arg(bytes.size());
    }
    return damage;
}

QString IntegrityOfTheStore() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(AlarmEventDBManager::DatabasePath());
    QString result = QStringLiteral("cannot be opened");
    if (db.open()) {
        QSqlQuery q(db);
        result = q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next()
                     ? q.value(0).toString()
                     : QStringLiteral("cannot be read");
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

std::string RunOnASmallDisk(const char* size, const std::function<std::string()>& body) {
    kbtest::TempDir base("alarmdisk");
    const std::string folder = base / "app";
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string error;
    const std::string result = kbtest::RunInChild(
        folder, [&] { return MountSmallUserData(size) ? body() : std::string(kSkip); }, error, 150000);
    EXPECT_TRUE(error.empty()) << error;
    return result;
}

// A storm of camera alarms fills a small disk: the user is told that little
// is left before pictures stop, pictures stop before the disk is full, none
// is left empty or cut, and every event is stored. Then a file of the user's
// takes the rest: the events that come meanwhile reach the pages, wait, and
// are stored once the user frees the disk, each told.
TEST(AlarmDiskTest, AStormOnASmallDiskStopsPicturesFirstAndLosesNoEvent) {
    const std::string result = RunOnASmallDisk("4m", [] {
        Client client;
        QString report;
        int raised = 0;
        qint64 freeWhenToldLow = -1, freeWhenStopped = -1;
        QString told;
        // Until pictures stop, and a little beyond.
        for (int round = 0; round < 60 && raised < 1200; ++round) {
            Raise(20);
            raised += 20;
            const QString now = Told();
            told += now;
            if (freeWhenToldLow < 0 && now.contains(QLatin1String("Little space is left for alarms")))
                freeWhenToldLow = FreeBytes();
            if (now.contains(QLatin1String("Alarm pictures are not stored"))) {
                freeWhenStopped = FreeBytes();
                Raise(40);
                raised += 40;
                break;
            }
        }
        report += QStringLiteral("told low with free: %1\n").arg(freeWhenToldLow > 0 ? "yes" : "no");
        report += QStringLiteral("stopped with free: %1\n").arg(freeWhenStopped > 0 ? "yes" : "no");
        report += QStringLiteral("stored: %1 of %2\n").arg(client.Stored()).arg(raised);
        report += QStringLiteral("damaged pictures:\n") + Damage(PictureFolder());

        // A file of the user's takes the rest of the disk.
        const QString filler = QStringLiteral("UserData/user-file.bin");
        FillTheDisk(filler);
        Raise(30);
        raised += 30;
        report += QStringLiteral("full, stored: %1 of %2\n").arg(client.Stored()).arg(raised);
        told += Told();
        QFile::remove(filler);
        WaitUntil([&] { return client.Stored() == raised; }, 30000);
        WaitUntil([&] { return (told += Told()).contains(QLatin1String("are stored now")); }, 10000);
        report += QStringLiteral("freed, stored: %1 of %2\n").arg(client.Stored()).arg(raised);
        report += QStringLiteral("damaged pictures:\n") + Damage(PictureFolder());
        report += QStringLiteral("store: %1\n").arg(IntegrityOfTheStore());
        return (report + QStringLiteral("-- told:\n") + told).toStdString();
    });
    if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
    const QString r = QString::fromStdString(result);
    EXPECT_TRUE(r.contains("told low with free: yes\nstopped with free: yes\n")) << result;
    const int stored = r.section("stored: ", 1, 1).section(' ', 0, 0).toInt();
    EXPECT_TRUE(r.contains(QStringLiteral("stored: %1 of %1\n").arg(stored)) && stored > 0) << result;
    EXPECT_TRUE(r.contains("damaged pictures:\nfull, stored: ")) << result;
    EXPECT_TRUE(r.contains(QStringLiteral("full, stored: %1 of %2\n").arg(stored).arg(stored + 30)))
        << result;
    EXPECT_TRUE(r.contains(
        QStringLiteral("freed, stored: %1 of %1\ndamaged pictures:\nstore: ok\n").arg(stored + 30)))
        << result;
    // In this order: little space, pictures stopped, the store cannot be
    // written, its kept alarms stored.
    const int low = r.indexOf("Little space is left for alarms: ");
    const int stopped = r.indexOf("Alarm pictures are not stored: ");
    const int kept = r.indexOf("Alarms cannot be stored: the disk of ");
    const int again = r.indexOf(QRegularExpression(R"(Alarms kept while [^\n]* are stored now: 30\.\n)"));
    EXPECT_TRUE(low > 0 && low < stopped && stopped < kept && kept < again) << result;
    EXPECT_FALSE(r.contains("lost")) << result;
}

// More events than the client keeps while the store cannot be written: those
// beyond are told lost at once, with their times; the kept ones are stored
// once there is space.
TEST(AlarmDiskTest, AlarmsBeyondWhatIsKeptAreToldLost) {
    const std::string result = RunOnASmallDisk("2m", [] {
        Groundwork::Testing::SetUnstoredAlarmLimit(5);
        Client client;
        AlarmEvent event;
        event.typeInfo.alarmType = 2;
        event.typeInfo.deviceId = 3;
        event.eventTime = QDateTime::currentSecsSinceEpoch();
        Groundwork::Testing::InjectAlarmEvent(event, false, true);
        Groundwork::Testing::WaitForAlarmEvents(30000);
        const QString filler = QStringLiteral("UserData/user-file.bin");
        FillTheDisk(filler);
        for (int i = 0; i < 8; ++i) Groundwork::Testing::InjectAlarmEvent(event, false, true);
        Groundwork::Testing::WaitForAlarmEvents(30000);
        QString told = Told();
        QString report = QStringLiteral("full, stored: %1\n").arg(client.Stored());
        QFile::remove(filler);
        WaitUntil([&] { return client.Stored() == 6; }, 30000);
        WaitUntil([&] { return (told += Told()).contains(QLatin1String("are stored now")); }, 10000);
        report += QStringLiteral("freed, stored: %1\n").arg(client.Stored());
        return (report + QStringLiteral("-- told:\n") + told).toStdString();
    });
    if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
    const QString r = QString::fromStdString(result);
    EXPECT_TRUE(r.startsWith("full, stored: 1\nfreed, stored: 6\n")) << result;
    // Told at once, with their times (in one telling or more, as the
    // events came to the store's thread), and kept until the user has seen
    // them.
    const int lost = r.indexOf(
        QRegularExpression(R"(\nkept: Alarms lost: [1-3], from [-0-9: ]+ to [-0-9: ]+\. More came )"));
    const int stored =
        r.indexOf(QRegularExpression(R"(\nkept: Alarms kept while [^\n]* are stored now: 5\. Lost: 3\.\n)"));
    EXPECT_TRUE(lost > 0 && lost < stored) << result;
}

// With circulation clear and timed clear on, a storm bigger than the disk
// goes on with its pictures: the oldest make room, those older than the
// days kept go, a half-written one a killed client left goes, and the
// user's files in the folder stay.
TEST(AlarmDiskTest, TheStorageRulesBoundThePictureFolderAndLeaveTheUsersFiles) {
    const std::string result = RunOnASmallDisk("4m", [] {
        Client client;
        QSystem* settings = QSystem::GetInstance();
        settings->m_bCirculateClear = true;
        settings->m_nCirculateClearPercent = 10;
        settings->m_bTimingClear = true;
        settings->m_nPicSaveDays = 30;
        settings->WriteNorConfig();
        const QString folder = PictureFolder();
        QDir().mkpath(folder);
        const QStringList old = {"7_1_20200101000000_1.jpg", "7_1_20200101000000_2.jpg.~wdx~Ab3dEf",
                                 "keep-this.jpg", "notes.txt.~wdx~Ab3dEf", "7_1_20200101000000_3.jpg.copy"};
        for (const QString& name : old) {
            kbtest::WriteFile((folder + '/' + name).toStdString(), "old");
            const utimbuf longAgo{1577836800, 1577836800};
            utime((folder + '/' + name).toLocal8Bit().constData(), &longAgo);
        }
        QString told;
        int raised = 0;
        for (int round = 0; round < 20; ++round) {
            Raise(20);
            raised += 20;
            told += Told();
        }
        QString report = QStringLiteral("stored: %1 of %2\n").arg(client.Stored()).arg(raised);
        QStringList left;
        for (const QString& name : old)
            if (QFile::exists(folder + '/' + name)) left << name;
        report += QStringLiteral("left: %1\n").arg(left.join(' '));
        const int pictures = QDir(folder).entryList({"1_*.jpg"}, QDir::Files).size();
        report +=
            QStringLiteral("pictures: %1\n").arg(pictures > 0 && pictures < raised ? "some" : "none or all");
        QList<AlarmEventHandleInfo> last;
        client.manager->dbManager->QueryAlarmCurDayDate(AlarmQueryCondition(), -1, last, 0, 1, -1);
        report += QStringLiteral("newest has its picture: %1\n")
                      .arg(!last.isEmpty() && QFile::exists(last.front().event.picturePath) ? "yes" : "no");
        report += QStringLiteral("damaged pictures:\n") + Damage(folder);
        return (report + QStringLiteral("-- told:\n") + told).toStdString();
    });
    if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
    EXPECT_EQ(result.substr(0, result.find("-- told:")),
              "stored: 400 of 400\nleft: keep-this.jpg notes.txt.~wdx~Ab3dEf 7_1_20200101000000_3.jpg.copy\n"
              "pictures: some\nnewest has its picture: yes\ndamaged pictures:\n");
    EXPECT_EQ(result.find("Alarm pictures are not stored"), std::string::npos) << result;
}

}  // namespace
