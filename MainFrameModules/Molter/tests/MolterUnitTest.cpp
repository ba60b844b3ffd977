// Tables and file-level behaviour of the upgrade engine: version order, safe copy, solution
// information files, the server cluster file, the disk helpers and the stand-in transport rules.

#include <Groundwork/AesCrypto.h>
#include <Groundwork/CHttp.h>
#include <Groundwork/EncCommonAPI.h>
#include <KBGui/KBDomNodeResolve.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CopyDirSafety.h"
#include "MolterTestSupport.h"
#include "MolterTesting.h"
#include "ServerClusterInfo.h"
#include "SolutionInfoFile.h"
#include "UpgradeUtils.h"

using namespace MolterTest;

namespace {

TEST(VersionCompare, ComparesDottedPartsAsNumbers) {
    struct Case {
        const char* left;
        const char* right;
        int expected;
    };
    const Case cases[] = {
        {"1.9", "1.10", -1},
        {"1.10", "1.9", 1},
        {"1.2", "1.2", 0},
        {"1.2", "1.2.0", 0},
        {"1.2.1", "1.2", 1},
        {"2.0", "10.0", -1},
        {"1.02", "1.2", 0},
        {"V1.0", "V1.1", -1},
        {"1.0rc1", "1.0rc2", -1},
        {"1.0.0.99", "1.0.1", -1},
        {"", "0", 0},
        {"3.1.20", "3.1.3", 1},
        {"12345678901234567890.1", "12345678901234567891.0", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersionText(c.left, c.right), c.expected) << c.left << " vs " << c.right;
        // Swapping the sides must flip the sign, so each row also checks the opposite order, and a
        // row expecting 0 must give 0 both ways.
        EXPECT_EQ(compareVersionText(c.right, c.left), -c.expected) << c.right << " vs " << c.left;
    }
}

class CopyDirSafetyTest : public AppDirFixture {};

// The target holds one file that the source replaces and one that it does not know, while the sub
// folders exist only in the source. That covers replacing, leaving alone and creating in a single
// copy.
TEST_F(CopyDirSafetyTest, SafeCopyBacksUpReplacedFilesAndRecordsWhatItWrote) {
    writeFile(path("src/a.txt"), "new a");
    writeFile(path("src/sub/b.txt"), "new b");
    writeFile(path("src/sub/deeper/c.txt"), "new c");
    writeFile(path("dst/a.txt"), "old a");
    writeFile(path("dst/keep.txt"), "keep");
    CopyDirParam param;
    param.strBackupDir = path("backup");
    ASSERT_TRUE(copyDirSafety(path("src"), path("dst"), COPY_METHOD_SAFETY, &param));
    EXPECT_EQ(readFile(path("dst/a.txt")), "new a");
    EXPECT_EQ(readFile(path("dst/sub/deeper/c.txt")), "new c");
    EXPECT_EQ(readFile(path("dst/keep.txt")), "keep");
    EXPECT_EQ(readFile(path("backup/a.txt")), "old a");
    // The backup mirrors the folders of the source, even those the target did not have, so a
    // folder in the backup does not mean that the target had it.
    EXPECT_TRUE(QFileInfo(path("backup/sub/deeper")).isDir());
    // The call writes the backup path back into param with a slash at its end, so code that
    // compares or joins it later must expect that form.
    EXPECT_EQ(param.strBackupDir, path("backup/"));
    // Despite its name the list also holds files that were replaced, as a.txt was. Folders are
    // entered with a slash at the end, which tells them from files.
    EXPECT_TRUE(param.vecCreatedPath.contains(path("dst/a.txt")));
    EXPECT_TRUE(param.vecCreatedPath.contains(path("dst/sub/")));
    EXPECT_TRUE(param.vecCreatedPath.contains(path("dst/sub/deeper/c.txt")));
}

// The steps build on each other: dst must still be absent after the first call, so that the second
// can show it being created.
TEST_F(CopyDirSafetyTest, EdgeCases) {
    CopyDirParam param;
    param.strBackupDir = path("backup");
    EXPECT_FALSE(copyDirSafety(path("missing"), path("dst"), COPY_METHOD_SAFETY, &param));
    EXPECT_FALSE(QFileInfo::exists(path("dst")));

    QDir().mkpath(path("empty"));
    EXPECT_TRUE(copyDirSafety(path("empty"), path("dst"), COPY_METHOD_SAFETY, &param));
    EXPECT_TRUE(QFileInfo(path("dst")).isDir());
    EXPECT_TRUE(QFileInfo(path("backup")).isDir());
    // The target folder itself is recorded when the copy had to create it. The failed call before
    // used the same param and must leave no entry of its own here.
    EXPECT_EQ(param.vecCreatedPath, QVector<QString>{path("dst/")});

    CopyDirParam noBackup;
    // The safe method refuses to run without a place for the backup, whether the path in param is
    // empty or there is no param at all.
    EXPECT_FALSE(copyDirSafety(path("empty"), path("dst"), COPY_METHOD_SAFETY, &noBackup));
    EXPECT_FALSE(copyDirSafety(path("empty"), path("dst"), COPY_METHOD_SAFETY, nullptr));

    // A stale backup of the same name stops the safe copy before the target is touched.
    writeFile(path("src2/x.txt"), "new");
    writeFile(path("dst/x.txt"), "old");
    writeFile(path("backup/x.txt"), "stale");
    CopyDirParam again;
    again.strBackupDir = path("backup");
    EXPECT_FALSE(copyDirSafety(path("src2"), path("dst"), COPY_METHOD_SAFETY, &again));
    EXPECT_EQ(readFile(path("dst/x.txt")), "old");
}

// One bad entry makes the whole result false, but its siblings are still copied. This differs from
// the safe method, which stops at the first failure.
TEST_F(CopyDirSafetyTest, RestoreCarriesOnPastAFailingEntry) {
    writeFile(path("src/a.txt"), "a");
    writeFile(path("src/clash/inner.txt"), "inner");
    writeFile(path("src/z.txt"), "z");
    // A file where the source has a folder cannot be replaced by that folder.
    writeFile(path("dst/clash"), "a file");
    // Restoring takes no backup, so a null param is accepted here, unlike with the safe method.
    EXPECT_FALSE(copyDirSafety(path("src"), path("dst"), COPY_METHOD_RESTORE, nullptr));
    EXPECT_EQ(readFile(path("dst/a.txt")), "a");
    EXPECT_EQ(readFile(path("dst/z.txt")), "z");
}

// A failed install is undone by the roll-back: whatever the safe copy had
// created or replaced when it stopped, the first file it wrote included, is
// removed or restored, and what it never touched stays as it was.
TEST_F(CopyDirSafetyTest, RollBackLeavesTheTargetByteIdentical) {
    struct Case {
        const char* name;
        Tree packet;  // relative path -> content
        Tree target;
        int failAt;    // the file copy that fails, counted from 1
        int recorded;  // paths the safe copy recorded before it
    };
    // failAt counts copies into the target, not those into the backup: in the second row copy 1 is
    // a.txt and copy 2 is b.txt, leaving one path recorded. In the last row the sixth copy fails
    // after five files. The 2 stands for the folders "fresh/" and "fresh/deeper/", which the copy
    // had to create; "sub" was already in the target and is not recorded.
    const Case cases[] = {
        {"a created file, then the failure",
         {{"a.txt", "new a"}, {"b.txt", "new b"}},
         {{"keep.txt", "keep"}},
         2,
         1},
        {"a replaced file, then the failure on another replaced one",
         {{"a.txt", "new a"}, {"b.txt", "new b"}},
         {{"a.txt", "old a"}, {"b.txt", "old b"}, {"keep.txt", "keep"}},
         2,
         1},
        {"the first copy fails on a replaced file", {{"a.txt", "new a"}}, {{"a.txt", "old a"}}, 1, 0},
        {"created, replaced and untouched files and folders",
         {{"new.txt", "new"},
          {"replace.txt", "new r"},
          {"sub/new.txt", "sub new"},
          {"sub/replace.txt", "sub new r"},
          {"fresh/deeper/a.txt", "fresh"},
          {"z.txt", "z"}},
         {{"replace.txt", "old r"},
          {"keep.txt", "keep"},
          {"sub/replace.txt", "sub old r"},
          {"sub/keep.txt", "k"}},
         6,
         5 + 2},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row works under its own root, because a backup left by an earlier row would stop
        // the next safe copy before it started.
        const QString root = path(QString("case%1/").arg(row++));
        for (auto it = c.packet.begin(); it != c.packet.end(); ++it)
            writeFile(root + "packet/" + it.key(), *it);
        for (auto it = c.target.begin(); it != c.target.end(); ++it) writeFile(root + "app/" + it.key(), *it);
        // An empty folder shows up in a snapshot only as its own entry, so this catches a
        // roll-back that removes folders it did not create.
        QDir().mkpath(root + "app/empty");
        const Tree before = snapshot(root + "app");

        int copies = 0;
        // The hook holds references to copies and c, so it must be cleared before they go out of
        // scope.
        Molter::Testing::SetFileCopyFailure([&](const QString&) { return ++copies == c.failAt; });
        CopyDirParam param;
        param.strBackupDir = root + "backup";
        EXPECT_FALSE(copyDirSafety(root + "packet", root + "app", COPY_METHOD_SAFETY, &param));
        Molter::Testing::SetFileCopyFailure(nullptr);
        // Equal counts show that the safe copy gave up at the failing file and tried no further
        // one.
        EXPECT_EQ(copies, c.failAt);
        EXPECT_EQ(param.vecCreatedPath.size(), c.recorded);

        // The roll-back works from the param that the failed copy filled in, so the same object
        // has to be passed on with its list and backup path unchanged.
        EXPECT_TRUE(Molter::rollBackSafeCopy(param, param.strBackupDir, root + "app"));
        EXPECT_EQ(treeDiff(snapshot(root + "app"), before), "");
    }
}

// A stopped copy is undone from its own backup only: one whose backup folder
// is not where its journal names it undoes nothing and says so, and is
// undone once the backup is back; a journal of the earlier form (its backup
// named by an absolute path) is undone, its backup left where it lies; a
// journal naming a path out of the folder, or a backup of the new form out
// of its place, undoes nothing.
TEST_F(CopyDirSafetyTest, AStoppedCopyIsUndoneFromItsOwnBackupOnly) {
    // rollBackInterruptedCopy() is given only the target folder. What to undo, and where the
    // backup lies, it has to learn from the journal the stopped copy left in that folder.
    writeFile(path("app/a.txt"), "old a");
    writeFile(path("app/c.txt"), "old c");
    writeFile(path("packet/a.txt"), "new a");
    writeFile(path("packet/b.txt"), "new b");
    writeFile(path("packet/c.txt"), "new c");
    const Tree before = snapshot(path("app"));
    // Stopped once its first file is in: the second one fails, and no roll-back follows.
    int copies = 0;
    Molter::Testing::SetFileCopyFailure([&](const QString&) { return ++copies == 2; });
    CopyDirParam param;
    param.strBackupDir = path("backup");
    EXPECT_FALSE(copyDirSafety(path("packet"), path("app"), COPY_METHOD_SAFETY, &param));
    Molter::Testing::SetFileCopyFailure(nullptr);
    const Tree stopped = snapshot(path("app"));
    // Makes sure the copy really changed something. Otherwise the comparisons with before would
    // pass without any undoing.
    ASSERT_NE(treeDiff(stopped, before), "");

    ASSERT_TRUE(QDir().rename(path("backup"), path("elsewhere")));
    clearCapturedLog();
    EXPECT_FALSE(Molter::rollBackInterruptedCopy(path("app")));
    // The snapshot includes the hidden journal, so this also shows that the journal is kept, which
    // the second attempt below depends on.
    EXPECT_EQ(treeDiff(snapshot(path("app")), stopped), "") << "nothing was changed";
    EXPECT_TRUE(capturedLog().join('\n').contains("cannot be undone: its backup folder"))
        << capturedLog().join('\n').toStdString();
    ASSERT_TRUE(QDir().rename(path("elsewhere"), path("backup")));
    EXPECT_TRUE(Molter::rollBackInterruptedCopy(path("app")));
    // An empty difference means that the journal is gone too, since before was taken when there
    // was none.
    EXPECT_EQ(treeDiff(snapshot(path("app")), before), "");
    EXPECT_FALSE(QFileInfo::exists(path("backup"))) << "the copy's own backup goes once it is undone";

    // The earlier form.
    writeFile(path("app/a.txt"), "new a");
    // Builds by hand what a stopped copy leaves. Undoing it deletes b.txt, listed as new, and
    // brings a.txt back from elsewhere/; c.txt is not listed and stays.
    writeFile(path("app/b.txt"), "new b");
    writeFile(path("elsewhere/a.txt"), "old a");
    writeFile(
        path("app/.copyDirSafety~journal"),
        "copyDirSafety journal 1\nbackup " + path("elsewhere/").toUtf8() + "\nnew b.txt\nreplace a.txt\n");
    EXPECT_TRUE(Molter::rollBackInterruptedCopy(path("app")));
    EXPECT_EQ(treeDiff(snapshot(path("app")), before), "");
    EXPECT_EQ(readFile(path("elsewhere/a.txt")), "old a") << "a backup outside the folder stays";

    // A path out of the folder.
    writeFile(path("outside.txt"), "somebody's");
    // A "new" entry is undone by deleting the file, so following this journal would remove
    // outside.txt, which lies beside the app folder.
    const QByteArray journal = "copyDirSafety journal 2\nbackup ../backup/\nnew ../outside.txt\n";
    writeFile(path("app/.copyDirSafety~journal"), journal);
    EXPECT_FALSE(Molter::rollBackInterruptedCopy(path("app")));
    EXPECT_EQ(readFile(path("outside.txt")), "somebody's");
    EXPECT_EQ(readFile(path("app/.copyDirSafety~journal")), journal);

    // A backup of the new form named by an absolute path, or by one that
    // climbs out after a folder: the folder it names is nobody's to put back
    // from or to remove.
    writeFile(path("victim/a.txt"), "somebody's a");
    // Seen from app, the second path enters x, climbs back to app, climbs once more to its parent
    // and ends in victim/, the same folder that the first one names directly.
    for (const QByteArray& backup : {path("victim/").toUtf8(), QByteArray("x/../../victim/")}) {
        SCOPED_TRACE(backup.toStdString());
        const QByteArray named = "copyDirSafety journal 2\nbackup " + backup + "\nreplace a.txt\n";
        writeFile(path("app/.copyDirSafety~journal"), named);
        EXPECT_FALSE(Molter::rollBackInterruptedCopy(path("app")));
        // Had the journal been followed, a.txt would now hold "somebody's a". The checks after it
        // show that the named folder and the journal are left as they were.
        EXPECT_EQ(readFile(path("app/a.txt")), "old a");
        EXPECT_EQ(readFile(path("victim/a.txt")), "somebody's a");
        EXPECT_EQ(readFile(path("app/.copyDirSafety~journal")), named);
    }
}

class SolutionFileTest : public AppDirFixture {
protected:
    // Wraps ready-made module elements in the root and "SolutionS" elements that the reader
    // expects. The modules text goes in as it is.
    void writeSolutionFile(const QString& file, const QByteArray& modules) {
        writeFile(file,
                  "<?xml version=\"1.0\"?>\n<Root>\n<SolutionS>\n" + modules + "</SolutionS>\n</Root>\n");
    }
    // Nothing is escaped, so the arguments must be valid XML text. The name attribute is built
    // from the id, and the tests look for it in strUrl after reading.
    static QByteArray module(const QByteArray& id, const QByteArray& version, const QByteArray& date,
                             const QByteArray& state, const QByteArray& size = "1") {
        return "<Solution id=\"" + id + "\" name=\"Name " + id + "\"><Version>" + version +
               "</Version><ReleaseDate>" + date + "</ReleaseDate><State>" + state + "</State><Size>" + size +
               "</Size><Desc>d</Desc></Solution>\n";
    }
};

TEST_F(SolutionFileTest, ReadsStatesAndSizes) {
    struct Case {
        const char* state;
        int expectedState;
        const char* size;
        double expectedSize;
    };
    // States 0 to 3 are kept, and anything else, such as 4, -1 or text, becomes 0. A size that is
    // negative, empty or not a number becomes 0.0, and the module is still read.
    const Case cases[] = {{"0", 0, "12", 12.0},    {"1", 1, "12.5", 12.5}, {"2", 2, "abc", 0.0},
                          {"3", 3, "-1", 0.0},     {"4", 0, "", 0.0},      {"-1", 0, "7", 7.0},
                          {"abc", 0, "0.25", 0.25}};
    QByteArray modules;
    for (const Case& c : cases)
        modules += module("M" + QByteArray(c.state), "1.0", "1700000000000", c.state, c.size);
    writeSolutionFile(path("s.xml"), modules);
    QVector<ModuleVersion> read;
    ASSERT_TRUE(getModuleVersionFromSolutionInfoFile(path("s.xml"), read));
    ASSERT_EQ(read.size(), int(std::size(cases)));
    // The modules come back in file order, so index i of the result belongs to row i of the table.
    for (int i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].nState, cases[i].expectedState) << cases[i].state;
        EXPECT_DOUBLE_EQ(read[i].dSize, cases[i].expectedSize) << cases[i].size;
        EXPECT_EQ(read[i].nReleaseDate, 1700000000000LL);
        EXPECT_EQ(read[i].strUrl, "Name M" + QString(cases[i].state));
        EXPECT_EQ(read[i].strDesc, "d");
    }
}

TEST_F(SolutionFileTest, ElementWithoutIdFailsTheReadKeepingEarlierModules) {
    writeSolutionFile(path("s.xml"),
                      module("A", "1", "5", "1") + "<Solution name=\"x\"/>\n" + module("B", "1", "5", "1"));
    // Starts with three blank entries to show that reading replaces what the vector held. Only A
    // remains: the element without an id ends the read, so B is not reached.
    QVector<ModuleVersion> read{ModuleVersion{}, ModuleVersion{}, ModuleVersion{}};
    EXPECT_FALSE(getModuleVersionFromSolutionInfoFile(path("s.xml"), read));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].strId, "A");
    QVector<ModuleVersion> untouched{ModuleVersion{}};
    EXPECT_FALSE(getModuleVersionFromSolutionInfoFile(path("missing.xml"), untouched));
    // A file that cannot be opened leaves the vector alone, so after a false result the caller may
    // hold either old entries or a partial list.
    EXPECT_EQ(untouched.size(), 1);
}

TEST_F(SolutionFileTest, WritingUpdatesKnownModulesAndAddsNewOnes) {
    writeSolutionFile(path("s.xml"), module("A", "1.0", "5", "1", "3"));
    ModuleVersion a;
    a.strId = "A";
    a.strUpgradeVersion = "1.1";
    a.nReleaseDate = 6;
    a.nState = 2;
    // B shares A's date and state, and differs only in its id and version.
    ModuleVersion b = a;
    b.strId = "B";
    b.strUpgradeVersion = "2.0";
    ASSERT_TRUE(upgradeUpdateInfoToSolutionInfoFile(path("s.xml"), path("out.xml"), {a, b}));
    QVector<ModuleVersion> read;
    ASSERT_TRUE(getModuleVersionFromSolutionInfoFile(path("out.xml"), read));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].strUpgradeVersion, "1.1");
    EXPECT_EQ(read[0].nReleaseDate, 6);
    EXPECT_EQ(read[0].strUrl, "Name A");  // name, Size and Desc stay
    EXPECT_DOUBLE_EQ(read[0].dSize, 3.0);
    EXPECT_EQ(read[1].strId, "B");
    EXPECT_EQ(read[1].strUrl, "");
    KBGUI::KBDomNodeResolve root;
    ASSERT_TRUE(root.LoadXML(path("out.xml")));
    // Index 1 is the element added for B, behind the existing A. It gets three children and no
    // Size, and a search that finds nothing returns a node with an empty name, which is how the
    // absence is tested.
    const KBGUI::KBDomNodeResolve added = root.FindChildByNodeName("SolutionS").GetChild(1);
    EXPECT_EQ(added.GetNodeName(), "Solution");
    EXPECT_EQ(added.GetChildNodeCount(), 3);
    EXPECT_TRUE(added.FindChildByNodeName("Size").GetNodeName().isEmpty());

    // A module element missing its "State" child stops the write; nothing is saved.
    writeSolutionFile(path("broken.xml"),
                      "<Solution id=\"A\"><Version>1</Version><ReleaseDate>1</ReleaseDate></Solution>\n");
    const QByteArray before = readFile(path("broken.xml"));
    // B comes first and could be added, then A meets the element without a State. Because the
    // source is also the output, an unchanged file proves that B's addition was not saved on its
    // own.
    EXPECT_FALSE(upgradeUpdateInfoToSolutionInfoFile(path("broken.xml"), path("broken.xml"), {b, a}));
    EXPECT_EQ(readFile(path("broken.xml")), before);
}

TEST_F(SolutionFileTest, CommitCopiesTheTemporaryAreaAndRollsBackOnFailure) {
    const QString base = path("base/");
    const QString user = path("user/SolutionInfo.xml");
    writeSolutionFile(user, module("A", "1.0", "5", "1"));
    writeFile(path("user/other.txt"), "other");
    ModuleVersion a;
    a.strId = "A";
    a.strUpgradeVersion = "1.5";
    a.nReleaseDate = 9;
    a.nState = 1;

    // With no temporary area there is nothing to commit, which has its own result code, and
    // removing an area that does not exist counts as success.
    EXPECT_EQ(updateTmpSolutionFileToUser(base, user), UPGRADE_OP_ERR_NOTHING_TO_DO);
    EXPECT_TRUE(removeUpgradeTmpSolutionFile(base));

    // A failing commit: the user folder has a folder where the area holds a file.
    ASSERT_TRUE(upgradeUpdateInfoToTmpSolutionInfoFile(user, base, {a}));
    writeFile(base + "Tmp/Packet/zz_extra.txt", "extra");
    // A folder that is not empty cannot give way to a file of the same name, so the commit is
    // bound to fail at this entry.
    QDir().mkpath(path("user/zz_extra.txt/blocker"));
    const Tree before = snapshot(path("user"));
    EXPECT_EQ(updateTmpSolutionFileToUser(base, user), UPGRADE_OP_ERR_WRITE_FILE);
    // Whatever had been copied before the failure must be put back, so the user folder equals its
    // earlier snapshot, blocker included.
    EXPECT_EQ(treeDiff(snapshot(path("user")), before), "");
    EXPECT_FALSE(QFileInfo::exists(base + "Tmp"));

    QDir(path("user/zz_extra.txt")).removeRecursively();
    // The failed commit removed the temporary area as well, so it has to be built again before
    // another try.
    ASSERT_TRUE(upgradeUpdateInfoToTmpSolutionInfoFile(user, base, {a}));
    EXPECT_EQ(updateTmpSolutionFileToUser(base, user), UPGRADE_OP_ERR_SUCCESS);
    QVector<ModuleVersion> read;
    ASSERT_TRUE(getModuleVersionFromSolutionInfoFile(user, read));
    EXPECT_EQ(read[0].strUpgradeVersion, "1.5");
    EXPECT_EQ(readFile(path("user/other.txt")), "other");
    EXPECT_FALSE(QFileInfo::exists(base + "Tmp"));
}

TEST_F(SolutionFileTest, DefaultVersionsMergeIntoTheUserFile) {
    // A is in both files, N only in the defaults and U only in the user file. The merge gives A
    // the default version, date and state, leaves U as it was and appends N, hence the order A, U,
    // N.
    writeSolutionFile(path("default/SolutionInfo.xml"),
                      module("A", "2.0", "20", "1") + module("N", "1.0", "3", "1"));
    writeSolutionFile(path("user/SolutionInfo.xml"),
                      module("A", "1.0", "10", "0") + module("U", "0.1", "1", "2"));
    EXPECT_EQ(updateDefaultSolutionFileToUser(path("default"), path("user/SolutionInfo.xml")),
              UPGRADE_OP_ERR_SUCCESS);
    QVector<ModuleVersion> read;
    ASSERT_TRUE(getModuleVersionFromSolutionInfoFile(path("user/SolutionInfo.xml"), read));
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0].strUpgradeVersion, "2.0");
    EXPECT_EQ(read[0].nReleaseDate, 20);
    EXPECT_EQ(read[0].nState, 1);
    EXPECT_EQ(read[1].strId, "U");
    EXPECT_EQ(read[1].nState, 2);
    EXPECT_EQ(read[2].strId, "N");
    // The first argument is a folder, and one that holds no readable solution file gives the read
    // error.
    EXPECT_EQ(updateDefaultSolutionFileToUser(path("nowhere"), path("user/SolutionInfo.xml")),
              UPGRADE_OP_ERR_READ_SOLUTION);
}

class ClusterFileTest : public AppDirFixture {
protected:
    // The base SetUp has to run first, because writeClusterKey() builds its path from appDir,
    // which is set there.
    void SetUp() override {
        AppDirFixture::SetUp();
        writeClusterKey();
    }
    // A valid record with "west" as the current server. The empty strPath is there for the one
    // value that is written without enciphering.
    static ServerClusterInfo sample() {
        ServerClusterInfo info;
        info.vecServerInfo = {{"east", "https://east.example:8443"}, {"west", "https://west.example"}};
        info.nCurrentIndex = 1;
        info.strKey = "k-123";
        info.strPrefix = "pre";
        info.strPath = "";
        return info;
    }
};

TEST_F(ClusterFileTest, WriteThenReadGivesTheRecordBack) {
    ASSERT_TRUE(writeUpgradeServerClusterInfoToCfg(sample(), path("cluster.xml")));
    const QByteArray text = readFile(path("cluster.xml"));
    EXPECT_FALSE(text.contains("west.example"));  // addresses are stored enciphered
    EXPECT_FALSE(text.contains("k-123"));
    EXPECT_TRUE(text.contains("path=\"\""));  // an empty value is not enciphered
    ServerClusterInfo read;
    ASSERT_TRUE(readUpgradeServerClusterInfoFromCfg(path("cluster.xml"), read));
    EXPECT_EQ(read.nCurrentIndex, 1);
    ASSERT_EQ(read.vecServerInfo.size(), 2);
    EXPECT_EQ(read.vecServerInfo[0].strSvrUrl, "https://east.example:8443");
    EXPECT_EQ(read.vecServerInfo[1].strName, "west");
    EXPECT_EQ(read.strKey, "k-123");
    // The sample was written with the prefix "pre", yet the record read back is expected to have
    // none.
    EXPECT_TRUE(read.strPrefix.isEmpty());
    EXPECT_TRUE(read.strPath.isEmpty());
}

TEST_F(ClusterFileTest, ValidityAndBrokenFiles) {
    ServerClusterInfo info = sample();
    // Two servers allow the indexes 0 and 1, so 2 is just past the end. The write checks the
    // record before it creates the file, so no file appears.
    info.nCurrentIndex = 2;
    EXPECT_FALSE(isCurrServerInfoValid(info));
    EXPECT_FALSE(writeUpgradeServerClusterInfoToCfg(info, path("c.xml")));
    EXPECT_FALSE(QFileInfo::exists(path("c.xml")));
    info.nCurrentIndex = 0;
    // The index is valid again, so the empty key alone must make the record invalid.
    info.strKey.clear();
    EXPECT_FALSE(isCurrServerInfoValid(info));

    // Two servers of the current name: the later one is current.
    ServerClusterInfo twins = sample();
    // The file names the current server instead of storing its index, so reading has to look the
    // name up. Both entries match "west", and the later match, index 1, is the one that stays.
    twins.vecServerInfo[0].strName = "west";
    ASSERT_TRUE(writeUpgradeServerClusterInfoToCfg(twins, path("twins.xml")));
    ServerClusterInfo read;
    ASSERT_TRUE(readUpgradeServerClusterInfoFromCfg(path("twins.xml"), read));
    EXPECT_EQ(read.nCurrentIndex, 1);

    // "CurrServer" naming no listed server.
    QByteArray text = readFile(path("twins.xml"));
    // Server names are stored as plain text, which is why a simple replacement works here while
    // the addresses cannot be edited this way.
    text.replace("<CurrServer>west</CurrServer>", "<CurrServer>north</CurrServer>");
    writeFile(path("north.xml"), text);
    ServerClusterInfo none;
    EXPECT_FALSE(readUpgradeServerClusterInfoFromCfg(path("north.xml"), none));
    // An index of -1 marks a record without a current server.
    EXPECT_EQ(none.nCurrentIndex, -1);

    // Without the key file nothing can be deciphered or enciphered.
    QFile::remove(path("Conf/System/cluster.key"));
    ServerClusterInfo noKey;
    // The same file was read without trouble earlier in this test, so the absent key is the only
    // difference.
    EXPECT_FALSE(readUpgradeServerClusterInfoFromCfg(path("twins.xml"), noKey));
    EXPECT_FALSE(writeUpgradeServerClusterInfoToCfg(sample(), path("nokey.xml")));
}

class DiskUtilsTest : public AppDirFixture {};

TEST_F(DiskUtilsTest, TreeSizeCountsFilesAndSurvivesLinkCycles) {
    // The files hold 5, 2 and 3 bytes, which makes 10 in three files, the hidden one included. The
    // link back to t adds neither size nor count and is not followed.
    writeFile(path("t/a"), "12345");
    writeFile(path("t/.hidden"), "12");
    writeFile(path("t/sub/b"), "123");
    QFile::link(path("t"), path("t/sub/loop"));
    int count = 0;
    EXPECT_EQ(getDirTotalSizeAndCount(path("t"), count), 10);
    EXPECT_EQ(count, 3);
    // For a single file the count is set, not added to: 7 becomes 1 and not 8.
    int fileCount = 7;
    EXPECT_EQ(getDirTotalSizeAndCount(path("t/a"), fileCount), 5);
    EXPECT_EQ(fileCount, 1);
    QDir().mkpath(path("empty"));
    // A folder without files leaves the count untouched, so callers must set it to 0 before the
    // call if they want to rely on it.
    int unchanged = 4;
    EXPECT_EQ(getDirTotalSizeAndCount(path("empty"), unchanged), 0);
    EXPECT_EQ(unchanged, 4);
    EXPECT_EQ(getDriverRemainSize(path("does/not/exist")), 0);
    EXPECT_GT(getDriverRemainSize(appDir), 0);
}

TEST_F(DiskUtilsTest, ProgramFolderWriteTestLooksAtTheProgramFile) {
    // The folder itself can be written to, yet the answer is false because the program file that
    // SetUp names does not exist yet.
    EXPECT_FALSE(canWriteInProgramDir());
    writeFile(path("WardexLite"), "program");
    EXPECT_TRUE(canWriteInProgramDir());
}

// An archive entry with an absolute path would land outside the output folder
// (7z itself may place it inside, but the engine must not rely on that): the
// listing is checked and the archive is not unpacked at all. A stand-in
// archiver gives the listing and notes whether it was asked to unpack.
TEST_F(DiskUtilsTest, ArchiveEntriesWithAnAbsolutePathAreRefusedBeforeUnpacking) {
    // The script finds its own folder from the path it was started by, so the listing it prints
    // and the marker it leaves both lie in lister/. It never opens p.7z, which is why no such file
    // is made.
    const QString archiver = path("lister/7z");
    writeFile(archiver,
              "#!/bin/sh\n"
              "here=$(dirname \"$0\")\n"
              "case \"$1\" in\n"
              "l) cat \"$here/listing\" ;;\n"
              "x) : > \"$here/unpacked\" ;;\n"
              "esac\n");
    // The script needs the execute bit to be started and the read bit for the shell to load it.
    QFile::setPermissions(archiver, QFile::ReadOwner | QFile::ExeOwner);
    QDir().mkpath(path("out"));
    // The refused forms are a Unix path from the root, a Windows path with a drive letter and a
    // network path with two backslashes. The relative path shows that the check does not refuse
    // everything.
    struct Case {
        const char* entry;
        bool accepted;
    } cases[] = {
        {"/etc/x", false},
        {"C:\\x", false},
        {"\\\\server\\x", false},
        {"dir/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The marker must go before each row, since its presence is what shows that this row's
        // archive was unpacked.
        QFile::remove(path("lister/unpacked"));
        // A harmless entry first: every entry counts, not only the first.
        writeFile(path("lister/listing"), QByteArray("7-Zip (a) [64]\n\nListing archive: p.7z\n\n--\n"
                                                     "Path = p.7z\nType = 7z\n\n----------\n"
                                                     "Path = readme.txt\nSize = 1\n\nPath = ") +
                                              c.entry + "\nSize = 1\n\n");
        // Without this the refusal message of an earlier row would still be found when the
        // accepted row is checked.
        clearCapturedLog();
        EXPECT_EQ(do7z(archiver, path("p.7z"), path("out")), c.accepted);
        EXPECT_EQ(QFileInfo::exists(path("lister/unpacked")), c.accepted);
        EXPECT_EQ(capturedLog().join('\n').contains("outside the target folder"), !c.accepted)
            << capturedLog().join('\n').toStdString();
    }
}

TEST(LogCapture, FindsASecretInAnyMessage) {
    // A plain TEST has no fixture to empty the log, so messages from earlier tests could otherwise
    // match.
    clearCapturedLog();
    qWarning() << "nothing here";
    EXPECT_TRUE(findSecretInLog({"s3cr3t"}).isEmpty());
    // Debug messages are captured like warnings, and a secret is found in the middle of a longer
    // word. "other" is in no message, so the search goes on to the second secret.
    qDebug() << "value" << QString("xs3cr3tx");
    EXPECT_EQ(findSecretInLog({"other", "s3cr3t"}), "s3cr3t");
}

TEST(TransportRules, PlainHttpOnlyWhenAllowedAndOnlyToLoopback) {
    CHttp http;
    http.setTimeOut(2000, 1, 5);
    // Refused before any connection is made (1: unsupported protocol).
    EXPECT_EQ(http.PostInfo("http://127.0.0.1:9/x", "{}"), 1);
    http.setAllowPlainHttp(true);
    // The permission covers only this machine: an address off the loopback is still refused with
    // it set, and so is a scheme other than http.
    EXPECT_EQ(http.PostInfo("http://192.0.2.1:9/x", "{}"), 1);
    EXPECT_EQ(http.PostInfo("ftp://127.0.0.1:9/x", "{}"), 1);
    EXPECT_NE(http.PostInfo("http://127.0.0.1:9/x", "{}"), 1);  // allowed, but nobody listens there
}

TEST_F(DiskUtilsTest, CipherHelpersNeedTheKeyFileAndRejectTampering) {
    QByteArray out;
    // The fixture does not write the key file by itself, so this first call runs without one. The
    // order matters, since the next line creates it.
    EXPECT_EQ(Groundwork::AES_Encrypt("plain", out), -1);
    writeClusterKey();
    // Ten bytes of text fit in one 16-byte block with six bytes of padding, and the tampering step
    // below relies on that 6.
    ASSERT_EQ(Groundwork::AES_Encrypt("plain text", out), 0);
    QByteArray back;
    ASSERT_EQ(Groundwork::AES_Decrypt(out, back), 0);
    EXPECT_EQ(back, "plain text");
    QByteArray again;
    ASSERT_EQ(Groundwork::AES_Encrypt("plain text", again), 0);
    EXPECT_NE(again, out);  // a fresh IV each time
    // The last byte of the IV turns the one block's padding byte (6) into 0x5c,
    // which no padding allows. (A changed last cipher byte garbles the block at
    // random, and one time in about 256 the padding still looks right.)
    out[15] = static_cast<char>(out[15] ^ 0x5a);
    // In CBC mode the first plain block is XORed with the IV, so a changed IV byte changes the
    // same byte of the text: 6 ^ 0x5a = 0x5c, or 92, more than a 16-byte block can have as
    // padding.
    EXPECT_EQ(Groundwork::AES_Decrypt(out, back), -1);
    // Five bytes are fewer than the 16 of the IV alone, so there is nothing to decipher.
    EXPECT_EQ(Groundwork::AES_Decrypt("short", back), -1);

    // OAEP with SHA-1 takes 42 bytes of the 128 in a 1024-bit block, leaving room for 86, so the
    // 16-byte document fits.
    const RsaPair pair = makeRsaPair();
    const QByteArray cipher = EncCommonAPI::rsaPubEncrypt("{\"password\":\"x\"}", pair.publicPem);
    ASSERT_FALSE(cipher.isEmpty());
    EXPECT_EQ(privateDecrypt(cipher, pair.privatePem), "{\"password\":\"x\"}");
    // A key that cannot be parsed gives an empty result, so callers must check for that before
    // they send anything.
    EXPECT_TRUE(EncCommonAPI::rsaPubEncrypt("doc", "not a key").isEmpty());
}

}  // namespace
