// An alarm storm on a small disk: the user data on a memory file system of a
// few MB of a child process's own (a mount namespace), filled by camera
// alarms with their pictures. The user is told before the disk is full,
// pictures stop first and none is left half written, and every event is
// stored, at once or, once the disk was full, as soon as space is back (or
// told lost when more came than can be kept). The storage settings' rules
// bound the picture folder and leave the user's files alone.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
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

// The events a page is handed, in order.
struct Seen : IAlarmEventListener {
    void OnEventOccur(const AlarmEvent& e) override { Add(e); }
    void OnEventDisappear(const AlarmEvent& e) override { Add(e); }
    void Add(const AlarmEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    AlarmEvent At(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return i < events.size() ? events[i] : AlarmEvent();
    }
    std::mutex mutex;
    std::vector<AlarmEvent> events;
};

// An alarm of the fixture's access controller at time, with raw bytes.
AlarmEvent EventAt(int64_t time, int rawBytes = 0) {
    AlarmEvent event;
    event.typeInfo.alarmType = 2;
    event.typeInfo.deviceId = 3;
    event.eventTime = time;
    event.rawData = QByteArray(rawBytes, 'r');
    return event;
}

// A guard's handling of the event as the pages give it.
bool HandleAsGuard(Client& client, const AlarmEvent& event) {
    AlarmEventHandleInfo info;
    info.event = event;
    info.dealState = 2;
    info.handler = QStringLiteral("guard");
    info.remark = QStringLiteral("seen");
    return client.manager->dbManager->BatchHandleAlarmInfoFinished({info});
}

// The stored rows: how many, whether their ids follow their times, and how
// many carry the guard's handling.
QString Rows(Client& client) {
    QList<AlarmEventHandleInfo> rows;
    client.manager->dbManager->QueryAlarmCurDayDate(AlarmQueryCondition(), -1, rows, 0, 1000, -1);
    std::sort(rows.begin(), rows.end(), [](const AlarmEventHandleInfo& a, const AlarmEventHandleInfo& b) {
        return a.event.eventId < b.event.eventId;
    });
    bool ordered = true;
    int handled = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i].event.eventTime < rows[i - 1].event.eventTime) ordered = false;
        if (rows[i].dealState == 2 && rows[i].handler == QLatin1String("guard") &&
            rows[i].remark == QLatin1String("seen"))
            ++handled;
    }
    return QStringLiteral("rows: %1, ids follow times: %2, handled: %3\n")
        .arg(rows.size())
        .arg(ordered ? "yes" : "no")
        .arg(handled);
}

// SIGTERM ends the client through its normal exit, as the launcher sets it.
int g_termPipe[2] = {-1, -1};
void OnTerm(int) {
    const char byte = 1;
    if (write(g_termPipe[1], &byte, 1) < 0) {
    }
}
void QuitOnSigterm() {
    if (pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    signal(SIGTERM, &OnTerm);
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
        // Pictures again, now that there is space.
        Raise(5);
        raised += 5;
        told += Told();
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
    // Each told once: a warning that holds is told again only after ten
    // minutes; the space the user's file gave back is not above the low
    // level, so pictures stay stopped.
    EXPECT_EQ(r.count("Little space is left for alarms: "), 1) << result;
    EXPECT_EQ(r.count("Alarm pictures are not stored: "), 1) << result;
    EXPECT_EQ(r.count("Alarms cannot be stored: "), 1) << result;
    EXPECT_EQ(r.count("Alarm pictures are stored again: "), 0) << result;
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
        // Another client's picture being written right now.
        const QString writing = QStringLiteral("7_1_20200101000000_4.jpg.~wdx~Xy12Zz");
        kbtest::WriteFile((folder + '/' + writing).toStdString(), "new");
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
        if (QFile::exists(folder + '/' + writing)) left << writing;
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
              "stored: 400 of 400\nleft: keep-this.jpg notes.txt.~wdx~Ab3dEf 7_1_20200101000000_3.jpg.copy "
              "7_1_20200101000000_4.jpg.~wdx~Xy12Zz\n"
              "pictures: some\nnewest has its picture: yes\ndamaged pictures:\n");
    EXPECT_EQ(result.find("Alarm pictures are not stored"), std::string::npos) << result;
}

// The client ends, by a quit or by SIGTERM, while the store cannot take the
// alarms it keeps (a user's file fills the disk), one of them handled by a
// guard meanwhile. The next start, with space again, stores them first, with
// the handling, before the alarms that come then, and tells so; what found
// no room on disk (a small room, big alarms) or came beyond what is kept is
// told lost at the next start, with its times and cause.
TEST(AlarmDiskTest, AlarmsKeptWhenTheClientEndsAreStoredOrToldAtTheNextStart) {
    const struct {
        const char* name;
        bool sigterm;
        // The next start finds the disk still full, and space comes back
        // after its first try.
        bool fullAtNextStart;
        int64_t room;
        int rawBytes;
        size_t limit;
        const char* expected;
    } cases[] = {
        {"quit", false, false, 0, 0, 0,
         "rows: 10, ids follow times: yes, handled: 1\n"
         "told: Alarms kept when the client ended at [-0-9: ]+ are stored in [^\\n]*Alarm.db now: 8\\.\n"},
        {"sigterm", true, false, 0, 0, 0,
         "rows: 10, ids follow times: yes, handled: 1\n"
         "told: Alarms kept when the client ended at [-0-9: ]+ are stored in [^\\n]*Alarm.db now: 8\\.\n"},
        {"full at the next start too", false, true, 0, 0, 0,
         "rows: 10, ids follow times: yes, handled: 1\n"
         "told: Alarms cannot be stored: the disk of [^\\n]* is full [^\\n]*\n"
         "told: Alarms kept while [^\\n]*Alarm.db could not be written are stored now: 9\\.\n"},
        {"no room", false, false, 20480, 6000, 5,
         "rows: 4, ids follow times: yes, handled: 1\n"
         "told: kept: Alarms lost: 6, from [-0-9: ]+ to [-0-9: ]+\\. More came than the client keeps while "
         "[^\\n]* cannot be written; The client ended while [^\\n]* could not be written, with no room left "
         "on "
         "disk to keep them; the log lists them\\.\n"
         "told: Alarms kept when the client ended at [-0-9: ]+ are stored in [^\\n]*Alarm.db now: 2\\.\n"}};
    for (const auto& c : cases) {
        const std::string result = RunOnASmallDisk("2m", [&c] {
            const int64_t start = QDateTime::currentSecsSinceEpoch() - 100;
            const QString filler = QStringLiteral("UserData/user-file.bin");
            std::string error;
            const std::string first = kbtest::RunInChild(
                ".",
                [&] {
                    Groundwork::Testing::SetKeptAlarmRoom(c.room);
                    Groundwork::Testing::SetUnstoredAlarmLimit(c.limit);
                    QString report;
                    {
                        Client client;
                        Seen seen;
                        client.manager->AddAlarmEventListener(&seen);
                        Groundwork::Testing::InjectAlarmEvent(EventAt(start), false, true);
                        Groundwork::Testing::WaitForAlarmEvents(30000);
                        FillTheDisk(filler);
                        for (int i = 1; i <= 8; ++i)
                            Groundwork::Testing::InjectAlarmEvent(EventAt(start + i, c.rawBytes), false,
                                                                  true);
                        Groundwork::Testing::WaitForAlarmEvents(30000);
                        report += QStringLiteral("handled while kept: %1\n")
                                      .arg(HandleAsGuard(client, seen.At(1)) ? "yes" : "no");
                        client.manager->RemoveAlarmEventListener(&seen);
                        if (c.sigterm) {
                            QuitOnSigterm();
                            QTimer::singleShot(0, [] { kill(getpid(), SIGTERM); });
                            client.app.exec();
                        }
                        // What the application's end runs, told while the
                        // notifications can still be read.
                        AlarmEventManager::Shutdown();
                        report += Told();
                    }
                    return report.toStdString();
                },
                error, 60000);
            if (!error.empty()) return "first run: " + error;
            if (!c.fullAtNextStart) QFile::remove(filler);
            const std::string next = kbtest::RunInChild(
                ".",
                [&] {
                    Client client;
                    QString told;
                    if (c.fullAtNextStart) {
                        if (!WaitUntil(
                                [&] { return (told += Told()).contains(QLatin1String("cannot be stored")); },
                                30000))
                            return std::string("gave up waiting for the first try of the kept alarms");
                        QFile::remove(filler);
                    }
                    // An alarm of the new run, later than the kept ones.
                    Groundwork::Testing::InjectAlarmEvent(EventAt(start + 50), false, true);
                    Groundwork::Testing::WaitForAlarmEvents(30000);
                    if (!WaitUntil([&] { return (told += Told()).contains(QLatin1String("are stored")); },
                                   30000))
                        return "gave up waiting for the kept alarms to be told stored\n" +
                               Rows(client).toStdString() + told.toStdString();
                    QString report = Rows(client);
                    for (const QString& line : told.split('\n', Qt::SkipEmptyParts))
                        if (line.contains(QLatin1String("Alarms ")))
                            report += QStringLiteral("told: ") + line + '\n';
                    return report.toStdString();
                },
                error, 60000);
            if (!error.empty()) return "next start: " + error;
            return "-- first run:\n" + first + "-- next start:\n" + next;
        });
        if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
        const QString r = QString::fromStdString(result);
        EXPECT_TRUE(r.contains("handled while kept: yes\n")) << c.name << "\n" << result;
        const QString next = r.section(QStringLiteral("-- next start:\n"), 1);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^") + c.expected + QStringLiteral("$")).match(next).hasMatch())
            << c.name << "\n"
            << result;
        // The quit is told as it happens, with what waits for the next start.
        if (c.room == 0) {
            EXPECT_TRUE(r.contains(QRegularExpression(
                "\nThe client ends while 8 alarms wait to be stored in [^\n]*: they are kept in [^\n]* and "
                "stored at the next start\\.\n")))
                << c.name << "\n"
                << result;
        }
    }
}

// A guard handles alarms the store could not take yet: the handling of one
// still kept goes with it, that of one stored meanwhile (by the number the
// page still holds) into its row; neither is lost when space comes back.
TEST(AlarmDiskTest, AHandlingOfAnAlarmNotYetStoredIsStoredWithIt) {
    const std::string result = RunOnASmallDisk("2m", [] {
        Client client;
        Seen seen;
        client.manager->AddAlarmEventListener(&seen);
        const int64_t start = QDateTime::currentSecsSinceEpoch() - 100;
        Groundwork::Testing::InjectAlarmEvent(EventAt(start), false, true);
        Groundwork::Testing::WaitForAlarmEvents(30000);
        const QString filler = QStringLiteral("UserData/user-file.bin");
        FillTheDisk(filler);
        for (int i = 1; i <= 3; ++i) Groundwork::Testing::InjectAlarmEvent(EventAt(start + i), false, true);
        Groundwork::Testing::WaitForAlarmEvents(30000);
        QString report =
            QStringLiteral("numbers: %1 %2 %3\n")
                .arg(seen.At(1).eventId < 0 ? "own" : "not own")
                .arg(seen.At(2).eventId < 0 && seen.At(2).eventId != seen.At(1).eventId ? "own" : "not own")
                .arg(seen.At(3).eventId < 0 ? "own" : "not own");
        report +=
            QStringLiteral("while kept: %1\n").arg(HandleAsGuard(client, seen.At(1)) ? "taken" : "refused");
        QFile::remove(filler);
        if (!WaitUntil([&] { return client.Stored() == 4; }, 30000))
            return std::string("gave up waiting for the 4 alarms to be stored");
        report +=
            QStringLiteral("once stored: %1\n").arg(HandleAsGuard(client, seen.At(2)) ? "taken" : "refused");
        // A second outage, where a device whose alarms wait leaves the
        // client: its alarms are not stored, and only this outage's are told.
        if (!WaitUntil([&] { return Told().contains(QLatin1String("are stored now")); }, 10000))
            return std::string("gave up waiting for the kept alarms to be told stored");
        FillTheDisk(filler);
        for (const int64_t device : {3, 4, 3, 4}) {
            AlarmEvent event = EventAt(start + 10);
            event.typeInfo.deviceId = static_cast<int32_t>(device);
            Groundwork::Testing::InjectAlarmEvent(event, false, true);
        }
        Groundwork::Testing::InjectDeviceRemoved(4);
        Groundwork::Testing::WaitForAlarmEvents(30000);
        QFile::remove(filler);
        QString told;
        if (!WaitUntil([&] { return (told += Told()).contains(QLatin1String("are stored now")); }, 30000))
            return "gave up waiting for the second outage's alarms to be told stored\n" + told.toStdString();
        const int stored =
            told.indexOf(QRegularExpression(R"(Alarms kept while [^\n]* are stored now: 2\.\n)"));
        report += QStringLiteral("second outage told: %1\n").arg(stored >= 0 ? "its own 2" : told);
        report += Rows(client);
        client.manager->RemoveAlarmEventListener(&seen);
        return report.toStdString();
    });
    if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
    EXPECT_EQ(result,
              "numbers: own own own\nwhile kept: taken\nonce stored: taken\nsecond outage told: its own 2\n"
              "rows: 6, ids follow times: yes, handled: 2\n");
}

// A store on a read-only file system: told as read-only, not as a full disk,
// and, with no room on disk for them either, the alarms kept are told lost
// with that cause when the client ends.
TEST(AlarmDiskTest, AReadOnlyStoreIsToldAsReadOnly) {
    const std::string result = RunOnASmallDisk("2m", [] {
        if (mount(nullptr, "UserData", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("cannot make it read-only");
        QString told;
        {
            Client client;
            for (int i = 0; i < 3; ++i)
                Groundwork::Testing::InjectAlarmEvent(EventAt(QDateTime::currentSecsSinceEpoch()), false,
                                                      true);
            Groundwork::Testing::WaitForAlarmEvents(30000);
            told = Told() + QStringLiteral("-- at the end:\n");
            AlarmEventManager::Shutdown();
            told += Told();
        }
        return told.toStdString();
    });
    if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
    const QString r = QString::fromStdString(result);
    EXPECT_TRUE(
        r.contains(QRegularExpression("^Alarms cannot be stored: [^\n]*Alarm.db is read-only for this "
                                      "account \\([^\n]*\\): give it, and its "
                                      "folder, write permission\\. The client keeps them, up to [0-9]+, and "
                                      "stores them as soon as it can; it "
                                      "has no room on disk for them \\(Read-only file system\\)")))
        << result;
    EXPECT_FALSE(r.contains("free some space")) << result;
    EXPECT_TRUE(r.contains(QRegularExpression(
        "-- at the end:\nkept: Alarms lost: 3, from [-0-9: ]+ to [-0-9: ]+\\. The client ended while [^\n]* "
        "could not be written, with no room on disk to keep them \\([^\n]*: Read-only file system\\)")))
        << result;
}

// The free space the space watch reads, step by step (the disk's own where
// it says so), with camera alarms at each step: each level is told once as
// it is reached, pictures stop below the reserve and start again only above
// the low level, and a picture the disk refuses while the space looked
// enough stops them too, until the space has grown.
TEST(AlarmDiskTest, PicturesStopAndStartAtTheirLevelsEachToldOnce) {
    const std::string result = RunOnASmallDisk("4m", [] {
        Client client;
        static std::atomic<qint64> free{0};
        Groundwork::Testing::SetAlarmVolumeFreeBytes([](const QString&) { return free.load(); });
        constexpr qint64 kKB = 1024;
        const QString filler = QStringLiteral("UserData/user-file.bin");
        const struct {
            const char* step;
            qint64 free;
            bool fill;
        } steps[] = {{"plenty", 3000 * kKB, false},       {"below low", 700 * kKB, false},
                     {"below reserve", 300 * kKB, false}, {"between", 600 * kKB, false},
                     {"above low", 3000 * kKB, false},    {"disk refuses", 3000 * kKB, true},
                     {"grown", 3600 * kKB, false}};
        QString report;
        for (const auto& step : steps) {
            free = step.free;
            if (step.fill) FillTheDisk(filler);
            if (!step.fill) QFile::remove(filler);
            Raise(3);
            QStringList told;
            for (const QString& line : Told().split('\n', Qt::SkipEmptyParts)) {
                if (line.startsWith(QLatin1String("Little space is left for alarms"))) told << "low";
                if (line.startsWith(QLatin1String("Alarm pictures are not stored"))) told << "stopped";
                if (line.startsWith(QLatin1String("Alarm pictures are stored again"))) told << "again";
            }
            report += QStringLiteral("%1: %2\n").arg(step.step, told.join(' '));
        }
        Groundwork::Testing::SetAlarmVolumeFreeBytes(nullptr);
        return report.toStdString();
    });
    if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
    EXPECT_EQ(result,
              "plenty: \nbelow low: low\nbelow reserve: stopped\nbetween: \nabove low: again\n"
              "disk refuses: stopped\ngrown: again\n");
}

// Circulation clear makes room with the picture that would take the free
// space below its level, not one later: a picture that would end a little
// below it removes the oldest first.
TEST(AlarmDiskTest, TheCirculationClearStartsWithThePictureThatCrossesItsLevel) {
    const std::string result = RunOnASmallDisk("4m", [] {
        Client client;
        QSystem* settings = QSystem::GetInstance();
        settings->m_bCirculateClear = true;
        settings->m_nCirculateClearPercent = 10;
        settings->WriteNorConfig();
        static std::atomic<qint64> free{3000 * 1024};
        Groundwork::Testing::SetAlarmVolumeFreeBytes([](const QString&) { return free.load(); });
        Raise(3);
        const QFileInfoList pictures = QDir(PictureFolder()).entryInfoList({"1_*.jpg"}, QDir::Files);
        if (pictures.size() != 3) return std::string("pictures before: ") + std::to_string(pictures.size());
        // The level: a tenth of the volume or the low level, whichever is more.
        const QStorageInfo volume(QStringLiteral("UserData"));
        const qint64 level =
            std::max(volume.bytesTotal() / 100 * 10, std::min<qint64>(1024LL << 20, volume.bytesTotal() / 5));
        free = level + pictures.front().size() / 2;
        Raise(1);
        Groundwork::Testing::SetAlarmVolumeFreeBytes(nullptr);
        return "pictures after: " +
               std::to_string(QDir(PictureFolder()).entryInfoList({"1_*.jpg"}, QDir::Files).size());
    });
    if (result == kSkip) GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
    EXPECT_EQ(result, "pictures after: 1");
}

}  // namespace
