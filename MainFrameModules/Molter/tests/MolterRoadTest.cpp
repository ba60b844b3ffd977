// The upgrade road against a real HTTP peer on loopback and the real 7z: check, download with
// progress and cancel, unpack, space and write checks, install; and every step failing, each
// leaving the application folder byte-identical.

#include <Groundwork/CHttp.h>
#include <fcntl.h>
#include <json/json.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <thread>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "CUpgrade.h"
#include "FakeUpgradeService.h"
#include "MolterTestSupport.h"
#include "MolterTesting.h"
#include "ServerClusterInfo.h"
#include "UpgradeUtils.h"
#include "kbtest/Wait.h"

using namespace MolterTest;

namespace {

// TearDown searches the captured log for this token and for the user name and password below.
const char kToken[] = "tok-9f8e7d6c5b4a3921";
const char kUserName[] = "svc-user-7781";
const char kPassWord[] = "Pw!secret-4242";
const char kPacketName[] = "Upgrade_1.2.7z";

// Waits (bounded) while the test's thread keeps delivering queued signals.
bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    // The fake service lives on this same thread, so these event slices of at most 20 ms also let
    // it accept and answer; a plain sleep here would leave the engine waiting for its replies.
    return kbtest::WaitUntil(done, ms, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

// Collects the engine's signals on the test's thread (queued, as a real owner receives them).
struct Results : QObject {
    // With this object as the context, a signal sent from the engine's thread is queued to the
    // test's thread. The fields therefore change only while events are processed, as waitUntil
    // does, and need no lock.
    explicit Results(CUpgrade& up) {
        connect(&up, &CUpgrade::signalGetUpdateModuleVersionFinish, this,
                [this](UpgradeOpError e, QVector<ModuleVersion> need, QVector<ModuleVersion> server) {
                    checkDone = true;
                    checkErr = e;
                    vecNeed = need;
                    vecServer = server;
                });
        connect(&up, &CUpgrade::signalGetUpgradePacketStatus, this,
                [this](UpgradeOpError e, bool finished, int p) {
                    // One signal carries both the steps and the end: unfinished ones add a
                    // percentage to progress, the finished one sets the error and finalProgress.
                    if (!finished) {
                        progress << p;
                        return;
                    }
                    packetDone = true;
                    packetErr = e;
                    finalProgress = p;
                });
        connect(&up, &CUpgrade::signalUpgradeFinish, this, [this](UpgradeOpError e) {
            upgradeDone = true;
            upgradeErr = e;
        });
    }
    // Nothing here sets these back. A test that runs the same operation twice clears its flag
    // first, or the second wait would end at once on the old result.
    bool checkDone = false, packetDone = false, upgradeDone = false;
    UpgradeOpError checkErr{}, packetErr{}, upgradeErr{};
    QVector<ModuleVersion> vecNeed, vecServer;
    QVector<int> progress;
    int finalProgress = -1;
};

QByteArray jsonText(const Json::Value& v) { return QByteArray::fromStdString(v.toStyledString()); }

QByteArray randomBytes(int size, quint32 seed) {
    // A fixed seed gives the same bytes on each run. Random bytes hardly compress, so the archive
    // stays near the size of its content and is big enough to be stopped half-way.
    QRandomGenerator gen(seed);
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>(gen.bounded(256));
    return data;
}

// Makes a file undeletable for this process: the immutable flag as root, a read-only folder otherwise.
class UndeletableFile {
public:
    // Root passes over folder permissions, hence the immutable flag for it. ok() tells whether the
    // lock took hold, as a file system may refuse the flag.
    explicit UndeletableFile(const QString& file) : m_file(file), m_dir(QFileInfo(file).absolutePath()) {
        if (geteuid() == 0) {
            m_ok = setImmutable(true);
        } else {
            // Deleting a file needs write permission on its folder, not on the file, so the folder
            // is what loses it.
            m_ok = QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::ExeOwner);
            m_chmod = m_ok;
        }
    }
    ~UndeletableFile() {
        if (m_chmod) QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The flag has to come off again, or the test's folder could not be removed, even by root.
        if (m_ok && !m_chmod) setImmutable(false);
    }
    bool ok() const { return m_ok; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        // The present flags are read first so that the file's other flags stay as they are; if
        // that read fails nothing is written, since flags would then hold only the zero it began
        // with.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    QString m_file, m_dir;
    bool m_ok = false;
    bool m_chmod = false;
};

// Gives each test an installed program, a running fake service and the settings that lead the
// engine to it. packetContent is both what goes into the archive and what expectedAfterInstall()
// lays over the old tree, so the two cannot drift apart.
class RoadTest : public AppDirFixture {
protected:
    // The order matters: the service must listen before the cluster file can name its port, the
    // key pair must exist before the settings quote it, and the packet must be built before
    // offer() reads its size.
    void SetUp() override {
        AppDirFixture::SetUp();
        writeClusterKey();
        ASSERT_TRUE(service.start());
        rsa = makeRsaPair();
        ASSERT_FALSE(rsa.publicPem.isEmpty());
        // The fake service speaks plain HTTP, which the settings have to allow.
        writeServiceSettings(true);
        ServerClusterInfo cluster;
        cluster.vecServerInfo = {{"local", service.baseUrl()}};
        cluster.nCurrentIndex = 0;
        cluster.strKey = "cluster-key-value";
        ASSERT_TRUE(
            writeUpgradeServerClusterInfoToCfg(cluster, path("Conf/System/UpgradeServerCluster.xml")));
        // The engine runs the archiver under this name in the application folder; a link lets a
        // test put another program in its place.
        ASSERT_TRUE(QFile::link("/usr/bin/7z", path("7z.exe")));

        // The packet replaces this file and libHearth.so. It does not hold libKeep.so or
        // readme.txt, which must come through an install unchanged.
        writeFile(path("WardexLite"), "old program");
        writeFile(path("Solutions/libHearth.so"), "old hearth");
        writeFile(path("Solutions/libKeep.so"), "kept");
        writeFile(path("data/readme.txt"), "old readme");
        // The installed state that the check compares with the offers: module MainFrame at 1.9,
        // released at 1600000000000 ms since the epoch, state 1.
        writeFile(path("Conf/User/SolutionInfo.xml"),
                  "<?xml version=\"1.0\"?><Root><SolutionS><Solution id=\"MainFrame\" name=\"Client\">"
                  "<Version>1.9</Version><ReleaseDate>1600000000000</ReleaseDate><State>1</State>"
                  "<Size>1</Size><Desc>client</Desc></Solution></SolutionS></Root>");

        ASSERT_TRUE(staging.isValid());
        packetContent["WardexLite"] = "new program";
        packetContent["Solutions/libHearth.so"] = "new hearth";
        packetContent["Solutions/libNew.so"] = "brand new";
        packetContent["NewDir/sub/big.bin"] = randomBytes(300 * 1024, 7);
        // New folders beside the replaced ones, so that a failed install has folders to take back.
        for (const char* dir : {"Alpha", "Omega", "Zulu/deep"}) packetContent[QString(dir) + "/f.txt"] = dir;
        buildPacket(packetContent);

        service.loginReply = R"({"code":200,"data":")" + QByteArray(kToken) + R"("})";
        // Newer than the installed 1.9 both by number and by date.
        setOffer({offer("1.10", "2030-01-02 03:04:05")});
        clearCapturedLog();
    }

    void TearDown() override {
        // Runs after each test, whatever it did. The key's second PEM line is taken because the
        // first is the same header for any key, and the cluster key is looked for in hex, the form
        // in which raw bytes would be printed.
        const QString leaked =
            findSecretInLog({kToken, kUserName, kPassWord, "Q4m#Tx&7!k",
                             QString::fromLatin1(rsa.publicPem.split('\n').value(1)),
                             QString::fromLatin1(readFile(path("Conf/System/cluster.key")).toHex())});
        EXPECT_TRUE(leaked.isEmpty()) << "secret in the log: " << leaked.toStdString();
        AppDirFixture::TearDown();
    }

    void writeServiceSettings(bool allowPlainHttp) {
        QByteArray pem = rsa.publicPem;
        // An ini value stays on one line, so each line break of the PEM is written as a backslash
        // and an n.
        pem.replace("\n", "\\n");
        writeFile(path("Conf/System/UpgradeService.ini"),
                  "[UpgradeService]\nUserName=" + QByteArray(kUserName) + "\nPassWord=\"" + kPassWord +
                      "\"\nRsaPublicKey=\"" + pem +
                      "\"\nAllowPlainHttp=" + (allowPlainHttp ? "true" : "false") + "\n");
    }

    // Packs content and hands the archive to the service under name, where packetUrl(name) finds
    // it. The staging folder is emptied first, since files of an earlier build under that name
    // would otherwise be packed too.
    void buildPacket(const QMap<QString, QByteArray>& content, const QString& name = kPacketName) {
        const QString dir = staging.path() + "/content-" + name;
        QDir(dir).removeRecursively();
        for (auto it = content.begin(); it != content.end(); ++it)
            writeFile(dir + "/" + it.key(), it.value());
        const QString archive = staging.path() + "/" + name;
        ASSERT_TRUE(make7z(archive, dir));
        service.packets[name] = readFile(archive);
    }

    // An empty url stands for the fixture's own packet. The size is text in megabytes with four
    // decimals: an archive of 524288 bytes is offered as "0.5000MB".
    Json::Value offer(const char* upgradeVersion, const char* date, const QString& url = QString()) {
        Json::Value v;
        v["url"] = (url.isEmpty() ? service.packetUrl(kPacketName) : url).toStdString();
        v["desc"] = "fixes";
        v["releaseDate"] = date;
        v["size"] =
            QString::number(service.packets.value(kPacketName).size() / 1048576.0, 'f', 4).toStdString() +
            "MB";
        v["version"] = "V1.2";
        v["upgradeVersion"] = upgradeVersion;
        return v;
    }

    void setOffer(const std::vector<Json::Value>& offers, int retcode = 0) {
        Json::Value reply;
        reply["retcode"] = retcode;
        // Set as an array even when no offer follows, so an empty list is sent as [] and not left
        // out of the reply.
        reply["value"]["upgrade"] = Json::Value(Json::arrayValue);
        for (const Json::Value& o : offers) reply["value"]["upgrade"].append(o);
        service.queryReply = jsonText(reply);
    }

    // The date is in milliseconds since the epoch. State 1 takes part in the comparison; the case
    // with state 0 below expects no upgrade for it.
    static ModuleVersion installed(const char* upgradeVersion, qint64 date, int state = 1) {
        ModuleVersion m;
        m.strId = "MainFrame";
        m.strUpgradeVersion = upgradeVersion;
        m.nReleaseDate = date;
        m.nState = state;
        return m;
    }

    // Runs one operation to its signal.
    void runOp(CUpgrade& up, Results& r, UpgradeOp op) {
        // Works for an engine already used, so one engine can download and then install.
        // Parameters must be set before, and the flag of this operation must still be false.
        up.setUpgradeOp(op);
        up.start();
        const bool signalled = waitUntil([&] {
            return op == UPGRADE_OP_GET_UPDATE_MODULE_VERSION ? r.checkDone
                   : op == UPGRADE_OP_GET_UPGRADE_PACKET      ? r.packetDone
                                                              : r.upgradeDone;
        });
        // A failed assertion here leaves only this helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(signalled);
        // The signal can arrive before the thread has ended, and start() does nothing on a thread
        // still running, so the next operation would be lost without this wait.
        ASSERT_TRUE(up.wait(10000));
    }

    // The tree from before plus the packet. Nothing is taken away, so files outside the packet
    // must survive, and a leftover Tmp/ shows up as a difference when before was taken without
    // one.
    Tree expectedAfterInstall(const Tree& before) const {
        Tree tree = before;
        for (auto it = packetContent.begin(); it != packetContent.end(); ++it) {
            QString dir = QFileInfo(it.key()).path();
            // Adds each parent folder: "NewDir/sub/big.bin" gives "NewDir/sub", then "NewDir", and
            // stops at ".". A file at the top, such as WardexLite, starts at "." and adds none.
            while (dir != ".") {
                tree[dir] = "<dir>";
                dir = QFileInfo(dir).path();
            }
            tree[it.key()] = it.value();
        }
        return tree;
    }

    FakeUpgradeService service;
    RsaPair rsa;
    QTemporaryDir staging;
    QMap<QString, QByteArray> packetContent;
};

// The whole road with one engine: check, download with unpacking, then install, each step fed by
// the result of the one before.
TEST_F(RoadTest, CheckDownloadUnpackAndInstall) {
    CUpgrade up;
    Results r(up);
    // Reads the installed modules from the file and starts the check by itself, so the test waits
    // for the signal here instead of going through runOp().
    AsynCheckUpgrade(path("Conf/User/SolutionInfo.xml"), up, "client-42");
    ASSERT_TRUE(waitUntil([&] { return r.checkDone; }));
    ASSERT_TRUE(up.wait(10000));
    ASSERT_EQ(r.checkErr, UPGRADE_OP_ERR_SUCCESS);
    ASSERT_EQ(r.vecNeed.size(), 1);  // "1.10" is newer than "1.9"
    EXPECT_EQ(r.vecNeed[0].strUrl, service.packetUrl(kPacketName));
    EXPECT_EQ(r.vecNeed[0].strId, "MainFrame");
    EXPECT_EQ(r.vecNeed[0].strVersion, "V1.2");
    // The packet holds 300 KB that hardly compress, about 0.29 MB, so the offered text with its
    // "MB" ending must have been read as a number.
    EXPECT_GT(r.vecNeed[0].dSize, 0.2);

    // What the service saw: the account from the settings, the password only under its public key.
    ASSERT_EQ(service.requests.size(), 2);
    Json::Value login;
    Json::Reader().parse(service.requests[0].body.toStdString(), login);
    EXPECT_EQ(login["userName"].asString(), kUserName);
    Json::Value doc;
    // The field is decrypted with the private key that belongs to the public key in the settings,
    // and holds a JSON document with the password and a time, not the bare password.
    ASSERT_TRUE(Json::Reader().parse(
        privateDecrypt(QByteArray::fromStdString(login["passWord"].asString()), rsa.privatePem).toStdString(),
        doc));
    EXPECT_EQ(doc["password"].asString(), kPassWord);
    EXPECT_TRUE(doc["timestamp"].isInt64());
    // Compares the raw line, without a space after the colon; the headers map would hide both the
    // spacing and the case of the name.
    EXPECT_TRUE(service.requests[1].headerLines.contains("token:" + QByteArray(kToken)));
    Json::Value query;
    Json::Reader().parse(service.requests[1].body.toStdString(), query);
    EXPECT_EQ(query["clientId"].asString(), "client-42");
    EXPECT_EQ(query["title"].asString(), "Wardex Lite");

    // Taken before the download, so it holds no Tmp/ and the comparison at the end also proves
    // that folder gone.
    const Tree before = snapshot(appDir);
    up.setGetUpgradePacketParam(r.vecNeed);
    runOp(up, r, UPGRADE_OP_GET_UPGRADE_PACKET);
    EXPECT_EQ(r.packetErr, UPGRADE_OP_ERR_SUCCESS);
    EXPECT_EQ(r.finalProgress, 100);
    ASSERT_GE(r.progress.size(), 3);
    for (int i = 0; i < r.progress.size(); ++i) {
        // The download has the range up to 80 and the finished signal brings 100. Each value must
        // be greater than the last, so a repeated percentage fails as well.
        EXPECT_LE(r.progress[i], 80);
        if (i > 0) {
            EXPECT_GT(r.progress[i], r.progress[i - 1]);
        }
    }
    // A finished download is already unpacked and its backup folder made, while the program itself
    // is still the old one.
    EXPECT_TRUE(QFileInfo::exists(path("Tmp/Packet/NewDir/sub/big.bin")));
    EXPECT_TRUE(QFileInfo::exists(path("Tmp/Backup")));

    runOp(up, r, UPGRADE_OP_UPGRADE);
    EXPECT_EQ(r.upgradeErr, UPGRADE_OP_ERR_SUCCESS);
    EXPECT_EQ(treeDiff(snapshot(appDir), expectedAfterInstall(before)), "");
}

// Each row pairs a login reply and a query reply with the installed modules, and names the
// expected error and the sizes of the two lists: modules needing an upgrade and modules the server
// offered.
TEST_F(RoadTest, VersionCheckJudgesEveryReply) {
    // Kept aside because the loop overwrites the service's login reply for each row.
    const QByteArray goodLogin = service.loginReply;
    struct Case {
        const char* name;
        QByteArray login;
        // Called when its row is run, not when the table is built; otherwise the last row's reply
        // would stand for the whole table.
        std::function<void()> setQuery;
        QVector<ModuleVersion> local;
        UpgradeOpError err;
        int need;
        int server;
    };
    // This is 2020-09-13 12:26:40 UTC. The row with the same release date turns its text into a
    // time through QDateTime, in local time, so that it does not depend on the machine's time
    // zone.
    const qint64 early = 1600000000000;
    const QVector<ModuleVersion> local19{installed("1.9", early)};
    // The inner function copies the offers and the retcode, since it runs long after this call has
    // returned.
    auto offers = [this](std::vector<Json::Value> o, int retcode = 0) {
        return [=] { setOffer(o, retcode); };
    };
    auto raw = [this](QByteArray text) { return [=] { service.queryReply = text; }; };
    // Placed second in its row, behind a good offer. The good one is counted in the server list,
    // hence 1 there, yet the row expects an error and 0 modules to upgrade.
    Json::Value noUrl = offer("2.0", "2030-01-01 00:00:00");
    noUrl["url"] = "";
    const std::vector<Case> cases = {
        {"login refused", R"({"code":401,"data":null})", offers({}), local19, UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"login not json", "<html>busy</html>", offers({}), local19, UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"login without token", R"({"code":200})", offers({}), local19, UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"login token not text", R"({"code":200,"data":{"t":1}})", offers({}), local19,
         UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"query not json", goodLogin, raw("{oops"), local19, UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"retcode set", goodLogin, offers({offer("2.0", "2030-01-01 00:00:00")}, 7), local19,
         UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"value not object", goodLogin, raw(R"({"retcode":0,"value":[1]})"), local19, UPGRADE_OP_ERR_NETWORK,
         0, 0},
        {"upgrade not array", goodLogin, raw(R"({"retcode":0,"value":{"upgrade":{}}})"), local19,
         UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"element without url", goodLogin, offers({offer("2.0", "2030-01-01 00:00:00"), noUrl}), local19,
         UPGRADE_OP_ERR_NETWORK, 0, 1},
        {"element not object", goodLogin, raw(R"({"value":{"upgrade":[3]}})"), local19,
         UPGRADE_OP_ERR_NETWORK, 0, 0},
        {"empty offer", goodLogin, offers({}), local19, UPGRADE_OP_ERR_SUCCESS, 0, 0},
        {"no retcode", goodLogin, raw(R"({"value":{"upgrade":[]}})"), local19, UPGRADE_OP_ERR_SUCCESS, 0, 0},
        {"two newer", goodLogin,
         offers({offer("2.0", "2030-01-01 00:00:00"), offer("1.10", "2029-01-01 00:00:00")}), local19,
         UPGRADE_OP_ERR_SUCCESS, 2, 2},
        {"numeric order: 1.9 is older than 1.10",
         goodLogin,
         offers({offer("1.9", "2030-01-01 00:00:00")}),
         {installed("1.10", early)},
         UPGRADE_OP_ERR_SUCCESS,
         0,
         1},
        {"same release date",
         goodLogin,
         offers({offer("3.0", "2020-09-13 12:26:40")}),
         {installed("1.0",
                    QDateTime::fromString("2020-09-13 12:26:40", "yyyy-MM-dd hh:mm:ss").toMSecsSinceEpoch())},
         UPGRADE_OP_ERR_SUCCESS,
         0,
         1},
        {"installed state 0",
         goodLogin,
         offers({offer("2.0", "2030-01-01 00:00:00")}),
         {installed("1.0", early, 0)},
         UPGRADE_OP_ERR_SUCCESS,
         0,
         1},
        {"other module id",
         goodLogin,
         offers({offer("2.0", "2030-01-01 00:00:00")}),
         {[&] {
             // With no installed module of the offered id there is nothing to upgrade, though the
             // offer still appears in the server list.
             ModuleVersion m = installed("1.0", early);
             m.strId = "Other";
             return m;
         }()},
         UPGRADE_OP_ERR_SUCCESS,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.loginReply = c.login;
        c.setQuery();
        // A new engine and new results for each row, so no flag or list is carried over from the
        // one before.
        CUpgrade up;
        Results r(up);
        up.setGetUpgradeInfoParam(c.local, "client");
        runOp(up, r, UPGRADE_OP_GET_UPDATE_MODULE_VERSION);
        EXPECT_EQ(r.checkErr, c.err);
        EXPECT_EQ(r.vecNeed.size(), c.need);
        EXPECT_EQ(r.vecServer.size(), c.server);
    }
}

TEST_F(RoadTest, CheckRefusesAMissingClusterFileAndPlainHttpUnlessAllowed) {
    {
        // The cluster file still names an http address, so the check has to stop by itself: the
        // error comes without a single request having reached the service.
        writeServiceSettings(false);
        CUpgrade up;
        Results r(up);
        up.setGetUpgradeInfoParam({installed("1.0", 1)}, "c");
        runOp(up, r, UPGRADE_OP_GET_UPDATE_MODULE_VERSION);
        EXPECT_EQ(r.checkErr, UPGRADE_OP_ERR_NETWORK);
        EXPECT_TRUE(service.requests.isEmpty());
    }
    QFile::remove(path("Conf/System/UpgradeServerCluster.xml"));
    CUpgrade up;
    Results r(up);
    runOp(up, r, UPGRADE_OP_GET_UPDATE_MODULE_VERSION);
    // The settings still forbid plain HTTP at this point, yet the missing cluster file is the
    // error reported, so that file is judged first.
    EXPECT_EQ(r.checkErr, UPGRADE_OP_ERR_READ_CLUSTER);
}

// Fills in what a download is given here, without a version or date, as a packet already chosen is
// not compared again.
ModuleVersion packetModule(const QString& url, double sizeMb) {
    ModuleVersion m;
    m.strId = "MainFrame";
    m.strUrl = url;
    m.dSize = sizeMb;
    return m;
}

// Each row breaks one step. The test then expects the row's error, its text in the log and a
// folder equal to the snapshot taken after the fault was put in.
TEST_F(RoadTest, EveryFailingStepLeavesTheApplicationFolderAsItWas) {
    struct Case {
        const char* name;
        std::function<bool()> inject;  // false: the case cannot run here
        // When this is the install, the download before it must succeed, so the fault may not
        // disturb the download.
        UpgradeOp failingOp;
        UpgradeOpError err;
        const char* logged;  // shows the failure came from the injected step
    };
    // Declared outside the table so that the lock outlasts inject() and holds until the loop drops
    // it.
    std::unique_ptr<UndeletableFile> locked;
    int installCopies = 0;
    int failedAfter = -1;  // files written before the forced failure
    const std::vector<Case> cases = {
        {"transfer cut off",
         [&] {
             // The service announces the whole size, sends half and closes the connection.
             service.packetMode = FakeUpgradeService::PacketMode::CutOff;
             service.partialBytes = service.packets[kPacketName].size() / 2;
             return true;
         },
         UPGRADE_OP_GET_UPGRADE_PACKET, UPGRADE_OP_ERR_NETWORK, "failed"},
        {"corrupt archive",
         [&] {
             QByteArray& bytes = service.packets[kPacketName];
             // Inverting 64 bytes in the middle changes each of them for certain. The length stays
             // the same, so the download itself succeeds and the archiver is what fails.
             for (int i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
                 bytes[i] = static_cast<char>(~bytes[i]);
             return true;
         },
         UPGRADE_OP_GET_UPGRADE_PACKET, UPGRADE_OP_ERR_UNPACK, "exit code is"},
        {"entry outside the folder",
         [&] {
             // With -spf the archive keeps the path "../../evil.txt" as given. Unpacked in
             // Tmp/Packet it would land in the application folder itself, where the tree
             // comparison would show it.
             const QString dir = staging.path() + "/escape/a/b";
             QDir().mkpath(dir);
             writeFile(dir + "/../../evil.txt", "evil");
             writeFile(dir + "/good.txt", "good");
             const QString archive = staging.path() + "/escape.7z";
             if (runProgram("/usr/bin/7z", {"a", "-bd", "-spf", archive, "../../evil.txt", "good.txt"},
                            dir) != 0)
                 return false;
             service.packets[kPacketName] = readFile(archive);
             return true;
         },
         UPGRADE_OP_GET_UPGRADE_PACKET, UPGRADE_OP_ERR_UNPACK, "outside the target folder"},
        {"link leading outside the folder",
         [&] {
             const QString dir = staging.path() + "/links";
             QDir().mkpath(dir);
             // With -snl the link is packed as a link and not as what it points to. From
             // Tmp/Packet its target would be a place in the application folder, outside the
             // packet.
             QFile::link("../../outside", dir + "/rel");
             writeFile(dir + "/plain.txt", "plain");
             const QString archive = staging.path() + "/links.7z";
             if (runProgram("/usr/bin/7z", {"a", "-bd", "-snl", archive, "rel", "plain.txt"}, dir) != 0)
                 return false;
             service.packets[kPacketName] = readFile(archive);
             return true;
         },
         UPGRADE_OP_GET_UPGRADE_PACKET, UPGRADE_OP_ERR_UNPACK, "exit code is"},
        {"no space",
         [&] {
             // Reports 1024 bytes free, far too little for a packet of about 0.3 MB.
             Molter::Testing::SetFreeSpaceQuery([](const QString&) { return qint64(1024); });
             return true;
         },
         UPGRADE_OP_GET_UPGRADE_PACKET, UPGRADE_OP_ERR_CHECK_FAILED, "Driver space does not enough"},
        {"hanging archiver",
         [&] {
             // The link must go first: writing through it would aim at the system's own 7z.
             QFile::remove(path("7z.exe"));
             writeFile(path("7z.exe"), "#!/bin/sh\nexec sleep 30\n");
             QFile::setPermissions(path("7z.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             Molter::Testing::SetArchiverTimeoutMs(300);
             return true;
         },
         UPGRADE_OP_GET_UPGRADE_PACKET, UPGRADE_OP_ERR_UNPACK, "timed out"},
        {"the install's last file cannot be written",
         [&] {
             // Whatever order the folders are listed in, every other file of
             // the packet is in place when the last one fails.
             const QString target = QDir::cleanPath(appDir) + "/";
             Molter::Testing::SetFileCopyFailure([&, target](const QString& dst) {
                 // Counts copies into the application folder, not those below Tmp/, where the
                 // backup lies. Once the failure has happened, each further copy passes, so the
                 // roll-back can put the old files back.
                 if (failedAfter >= 0 || !QDir::cleanPath(dst).startsWith(target) || dst.contains("/Tmp/"))
                     return false;
                 // The packet has seven files: calls one to six pass, the seventh fails, and
                 // failedAfter becomes 6.
                 if (++installCopies < packetContent.size()) return false;
                 failedAfter = installCopies - 1;
                 return true;
             });
             return true;
         },
         UPGRADE_OP_UPGRADE, UPGRADE_OP_ERR_WRITE_FILE, "copy file"},
        {"undeletable file in the target tree",
         [&] {
             // The packet replaces this file, so the install has to touch it.
             locked = std::make_unique<UndeletableFile>(path("Solutions/libHearth.so"));
             return locked->ok();
         },
         UPGRADE_OP_UPGRADE, UPGRADE_OP_ERR_WRITE_FILE, "copy file"},
    };
    // Three of the rows put other bytes in the packet's place; each row starts again from this
    // copy.
    const QByteArray goodPacket = service.packets[kPacketName];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.packets[kPacketName] = goodPacket;
        service.packetMode = FakeUpgradeService::PacketMode::Whole;
        // A fault that cannot be set up counts as a failure, so a row is not passed over in
        // silence.
        if (!c.inject()) {
            ADD_FAILURE() << "cannot inject " << c.name;
            continue;
        }
        // Taken after the fault is in, because a row may itself change the folder, as the one that
        // replaces 7z.exe does.
        const Tree before = snapshot(appDir);
        clearCapturedLog();
        {
            // The block ends the engine before the folder is compared, so whatever its destructor
            // does is part of the result.
            CUpgrade up;
            Results r(up);
            up.setGetUpgradePacketParam({packetModule(service.packetUrl(kPacketName), 0.3)});
            runOp(up, r, UPGRADE_OP_GET_UPGRADE_PACKET);
            if (c.failingOp == UPGRADE_OP_GET_UPGRADE_PACKET) {
                EXPECT_EQ(r.packetErr, c.err);
                EXPECT_TRUE(r.packetDone);
                // A failed download ends at 100 too; the error alone tells it from a good one.
                EXPECT_EQ(r.finalProgress, 100);
            } else {
                ASSERT_EQ(r.packetErr, UPGRADE_OP_ERR_SUCCESS);
                runOp(up, r, UPGRADE_OP_UPGRADE);
                EXPECT_EQ(r.upgradeErr, c.err);
            }
        }
        EXPECT_EQ(treeDiff(snapshot(appDir), before), "");
        EXPECT_TRUE(capturedLog().join('\n').contains(c.logged)) << capturedLog().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(staging.path() + "/escape/evil.txt") &&
                     QFileInfo::exists(appDir + "/../evil.txt"));
        if (std::string(c.name) == "the install's last file cannot be written") {
            EXPECT_EQ(failedAfter, packetContent.size() - 1);
        }
        // Unlocks the file and takes back the hooks, so the next row meets one fault only. This
        // comes after the comparison, which must see the folder as the engine left it.
        locked.reset();
        Molter::Testing::SetFileCopyFailure(nullptr);
        Molter::Testing::SetFreeSpaceQuery(nullptr);
        Molter::Testing::SetArchiverTimeoutMs(0);
        // True after the row with the hanging archiver, which put a plain file where the link was.
        if (!QFileInfo(path("7z.exe")).isSymLink()) {
            QFile::remove(path("7z.exe"));
            QFile::link("/usr/bin/7z", path("7z.exe"));
        }
    }
}

// The transfer stalls at half, so the service will not end it and the cancel has to.
TEST_F(RoadTest, CancelIsReportedAsSuchAndTheNextDownloadRuns) {
    service.packetMode = FakeUpgradeService::PacketMode::Stall;
    service.partialBytes = service.packets[kPacketName].size() / 2;
    const Tree before = snapshot(appDir);
    CUpgrade up;
    Results r(up);
    const double size = service.packets[kPacketName].size() / 1048576.0;
    up.setGetUpgradePacketParam({packetModule(service.packetUrl(kPacketName), size)});
    up.setUpgradeOp(UPGRADE_OP_GET_UPGRADE_PACKET);
    up.start();
    // Waits for the first progress so that the cancel meets a transfer under way, not an engine
    // still starting.
    ASSERT_TRUE(waitUntil([&] { return !r.progress.isEmpty(); }));
    up.cancelGetUpgrade();
    ASSERT_TRUE(waitUntil([&] { return r.packetDone; }));
    ASSERT_TRUE(up.wait(10000));
    // The user's own cancel must not be reported as a network error.
    EXPECT_EQ(r.packetErr, UPGRADE_OP_ERR_CANCELED);
    EXPECT_EQ(r.finalProgress, 100);
    EXPECT_EQ(treeDiff(snapshot(appDir), before), "");

    service.packetMode = FakeUpgradeService::PacketMode::Whole;
    // The same engine runs again: the cancel must not stick to it, and the flag is cleared so that
    // the wait sees the new result.
    r.packetDone = false;
    runOp(up, r, UPGRADE_OP_GET_UPGRADE_PACKET);
    EXPECT_EQ(r.packetErr, UPGRADE_OP_ERR_SUCCESS);
}

TEST_F(RoadTest, ProgressStaysWithinTheDownloadShareWhateverSizeIsAnnounced) {
    const double real = service.packets[kPacketName].size() / 1048576.0;
    // No size, a size ten times too small, and the true one. In the second case ten times the
    // announced bytes arrive, so a plain share of 80 would climb to 800 unless it is held.
    for (double announced : {0.0, real / 10, real}) {
        SCOPED_TRACE(announced);
        CUpgrade up;
        Results r(up);
        up.setGetUpgradePacketParam({packetModule(service.packetUrl(kPacketName), announced)});
        runOp(up, r, UPGRADE_OP_GET_UPGRADE_PACKET);
        EXPECT_EQ(r.packetErr, UPGRADE_OP_ERR_SUCCESS);
        EXPECT_EQ(r.finalProgress, 100);
        for (int p : r.progress) EXPECT_LE(p, 80);
        // With a size of 0 there is nothing to measure against, so progress may stay empty.
        if (announced > 0) {
            EXPECT_FALSE(r.progress.isEmpty());
        }
        // A good download leaves its packet in place for the install; removed here, so each size
        // starts from the same folder.
        QDir(path("Tmp")).removeRecursively();
    }
}

TEST_F(RoadTest, AnotherResourceRootTakesThePacketAndBackupFolders) {
    const QString root = staging.path() + "/resources";
    CUpgrade up;
    Results r(up);
    up.setUpgradeResourceRootDir(root);
    up.setGetUpgradePacketParam({packetModule(service.packetUrl(kPacketName), 0.3)});
    runOp(up, r, UPGRADE_OP_GET_UPGRADE_PACKET);
    ASSERT_EQ(r.packetErr, UPGRADE_OP_ERR_SUCCESS);
    EXPECT_TRUE(QFileInfo(root + "/Packet/Solutions/libNew.so").isFile());
    EXPECT_TRUE(QFileInfo(root + "/Backup").isDir());
    // The chosen root takes the place of Tmp/ and is not used beside it.
    EXPECT_FALSE(QFileInfo::exists(path("Tmp")));
    runOp(up, r, UPGRADE_OP_UPGRADE);
    EXPECT_EQ(r.upgradeErr, UPGRADE_OP_ERR_SUCCESS);
    EXPECT_EQ(readFile(path("Solutions/libNew.so")), "brand new");
    // The install removes the root itself, not just the two folders in it.
    EXPECT_FALSE(QFileInfo::exists(root));

    // Nothing chosen, nothing done: a failed operation still removes the root.
    r.packetDone = false;
    // The root is still set on this engine, so both failures below are judged by whether it is
    // left behind.
    up.setGetUpgradePacketParam({});
    runOp(up, r, UPGRADE_OP_GET_UPGRADE_PACKET);
    EXPECT_EQ(r.packetErr, UPGRADE_OP_ERR_NOTHING_TO_DO);
    // A packet address whose file name would leave the folder.
    r.packetDone = false;
    // %2F is an encoded slash: decoded, the file name reads "../../evil.7z".
    up.setGetUpgradePacketParam({packetModule(service.baseUrl() + "/packets/..%2F..%2Fevil.7z", 0.3)});
    runOp(up, r, UPGRADE_OP_GET_UPGRADE_PACKET);
    EXPECT_EQ(r.packetErr, UPGRADE_OP_ERR_NETWORK);
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST_F(RoadTest, NoOperationMeansNoSignal) {
    CUpgrade up;
    Results r(up);
    up.start();
    ASSERT_TRUE(up.wait(5000));
    // Delivers whatever the engine may have queued; without it the flags would be false simply
    // because nothing had been handed over yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(r.checkDone || r.packetDone || r.upgradeDone);
    EXPECT_TRUE(r.progress.isEmpty());
}

TEST_F(RoadTest, DestroyingARunningEngineStopsItFirst) {
    // The transfer looks at the engine's flags at least once a second (the
    // HTTP client's progress callback); a stalled transfer left alone would
    // run until its low-speed limit of a minute. The bound tells the two apart
    // with room for a busy machine.
    constexpr qint64 kStopBoundMs = 30000;
    service.packetMode = FakeUpgradeService::PacketMode::Stall;
    service.partialBytes = service.packets[kPacketName].size() / 2;
    auto up = std::make_unique<CUpgrade>();
    Results r(*up);
    // The 60 is the minute of the low-speed limit, twice the bound, so a destructor that just
    // waited for the transfer to give up would fail the check.
    up->setNetworkParam(NetWorkParam{20000, 512, 60});
    up->setGetUpgradePacketParam({packetModule(service.packetUrl(kPacketName), 0.3)});
    up->setUpgradeOp(UPGRADE_OP_GET_UPGRADE_PACKET);
    up->start();
    // The engine must be in the middle of the transfer, with half the packet received, when it is
    // destroyed.
    ASSERT_TRUE(waitUntil([&] { return !r.progress.isEmpty(); }));
    ASSERT_TRUE(up->isRunning());
    QElapsedTimer clock;
    clock.start();
    up.reset();  // would end the process if the thread were still running
    EXPECT_LT(clock.elapsed(), kStopBoundMs);
}

TEST_F(RoadTest, ArchiverExitCodeDecides) {
    // The space in the name checks that the folder reaches the archiver as one argument.
    const QString out = path("out dir");
    const QString archive = staging.path() + "/" + kPacketName;
    EXPECT_TRUE(do7z("/usr/bin/7z", archive, out));
    EXPECT_EQ(readFile(out + "/Solutions/libNew.so"), "brand new");
    // An archiver that ends normally with an error code is a failed unpack.
    writeFile(path("fail7z"), "#!/bin/sh\nexit 2\n");
    QFile::setPermissions(path("fail7z"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(do7z(path("fail7z"), archive, out));
    // A program that cannot be started is a failed unpack as well.
    EXPECT_FALSE(do7z(path("missing7z"), archive, out));
    // A link in the unpacked tree that leads out of it makes the whole unpack fail.
    ASSERT_TRUE(QFile::link(staging.path(), out + "/escape"));
    // The link was put there by hand and is not in the archive, so the check covers the whole
    // target folder and not just what was unpacked now.
    EXPECT_FALSE(do7z("/usr/bin/7z", archive, out));
    EXPECT_TRUE(capturedLog().join('\n').contains("leads outside"));
    // Removes the link itself; the staging folder it points to stays.
    QFile::remove(out + "/escape");
    // A relative link whose target lies in the same tree is allowed, and unpacking over files
    // already there works without a question.
    ASSERT_TRUE(QFile::link("Solutions/libNew.so", out + "/inside"));
    EXPECT_TRUE(do7z("/usr/bin/7z", archive, out));
}

TEST_F(RoadTest, InstallerToolSuiteIsLookedForTwoFoldersUp) {
    // Seen from a/b, two folders up is the fixture's application folder, where Kitbag.exe is
    // written below.
    QDir().mkpath(path("a/b"));
    Molter::Testing::SetApplicationDir(path("a/b"));
    EXPECT_FALSE(IsInstallWithKitbag());
    writeFile(path("Kitbag.exe"), "x");
    EXPECT_TRUE(IsInstallWithKitbag());
    // Puts the fixture's own folder back before TearDown.
    Molter::Testing::SetApplicationDir(appDir);
}

TEST_F(RoadTest, InstallerHandOffStartsOnlyAProgramOfThePacketFolder) {
    const QString packet = path("Tmp/Packet");
    EXPECT_FALSE(CUpgrade::setupUpgradeProgram(QString()));  // no packet folder

    QDir().mkpath(packet);
    // The name differs from setup.exe in case alone. Should it be started all the same, it leaves
    // a file that the last check looks for.
    writeFile(packet + "/Setup.EXE", "#!/bin/sh\ntouch \"$PWD/wrong-case-ran\"\n");
    QFile::setPermissions(packet + "/Setup.EXE", QFile::ReadOwner | QFile::ExeOwner);
    // Lies in the packet folder by name, but the program behind the link is elsewhere, so it must
    // not be started.
    QFile::link("/bin/true", packet + "/outside.exe");
    EXPECT_FALSE(CUpgrade::setupUpgradeProgram(QString()));

    // The installer is named the client it takes over from (which the
    // client it starts waits for).
    writeFile(packet + "/setup.exe",
              "#!/bin/sh\nprintf %s \"$WDX_PREVIOUS_CLIENT\" > \"$PWD/ran\"\nmv \"$PWD/ran\" "
              "\"$PWD/installer-ran\"\n");
    QFile::setPermissions(packet + "/setup.exe", QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_TRUE(CUpgrade::setupUpgradeProgram(QString()));
    // The script writes its file as "ran" and renames it when finished, so once this name exists
    // the content is whole. Its appearance in the packet folder also shows that the installer was
    // started with that folder as its working folder.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(packet + "/installer-ran"); }, 10000));
    // The installer is given this process's id as plain digits; printf %s adds no line break.
    EXPECT_EQ(readFile(packet + "/installer-ran"), QByteArray::number(QCoreApplication::applicationPid()));
    // Looked at once more, now that a proper installer lay beside it and was started.
    EXPECT_FALSE(QFileInfo::exists(packet + "/wrong-case-ran"));
}

// A TLS peer on loopback whose certificate no authority signed.
class SelfSignedTlsServer : public QTcpServer {
public:
    SelfSignedTlsServer(const QByteArray& certPem, const QByteArray& keyPem)
        : m_cert(certPem, QSsl::Pem), m_key(keyPem, QSsl::Rsa, QSsl::Pem) {}
    // Qt gives a null certificate or key for PEM text it cannot read; without this check the
    // handshake would fail for the wrong reason.
    bool usable() const { return !m_cert.isNull() && !m_key.isNull(); }

protected:
    // Takes the raw descriptor so that the connection becomes a TLS socket; the base class would
    // make a plain QTcpSocket of it.
    void incomingConnection(qintptr fd) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            return;
        }
        // Certificate and key have to be set before the handshake starts below.
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        // The good answer goes out only after a completed handshake, so a client that accepted the
        // certificate would get a 200 and not an error.
        connect(socket, &QSslSocket::encrypted, socket, [socket] {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
            socket->disconnectFromHost();
        });
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
};

TEST(HttpsTransport, RefusesAPeerWhoseCertificateCannotBeVerified) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
    const SelfSignedCert cert = makeSelfSignedCert("127.0.0.1");
    SelfSignedTlsServer server(cert.certPem, cert.keyPem);
    ASSERT_TRUE(server.usable());
    ASSERT_TRUE(server.listen(QHostAddress("127.0.0.1"), 0));
    // -1 means that the call has not returned yet. Atomic, because the client's thread writes it
    // while this one polls.
    std::atomic<int> result{-1};
    // PostInfo blocks until it has a result, while the server needs this thread's event loop to
    // answer, so the client gets a thread of its own.
    std::thread client([&] {
        CHttp http;
        http.setTimeOut(5000, 1, 5);
        result = http.PostInfo(QStringLiteral("https://127.0.0.1:%1/x").arg(server.serverPort()), "{}");
    });
    // Kept in a variable and asserted after the join: leaving the test with the thread still
    // joinable would end the process.
    const bool done = waitUntil([&] { return result.load() != -1; });
    client.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(result.load(), 60);  // CURLE_PEER_FAILED_VERIFICATION
}

}  // namespace
