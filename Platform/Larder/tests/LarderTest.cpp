// The global storage settings survive a round trip through the file, and a
// folder that cannot be written is reported.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Larder/CLarder.h"

namespace {

// Gives each test an empty current folder, because CLarder resolves its file against that folder.
// TearDown moves back out before m_dir is destroyed and removes the folder.
class LarderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    QTemporaryDir m_dir;
    QString m_previous;
};

TEST_F(LarderTest, StoresWhatTheSettingsHandOverAndReadsItBack) {
    Larder::tagSysCirculateClear circulate;
    bool timing = true;
    int days = 0;
    Larder::tagSysGloalPath path;
    // Nothing is stored yet. The starting values, timing true and days 0, differ from the false
    // and 30 saved below, so the later checks prove that they were read.
    EXPECT_FALSE(Larder::CLarder::GetSystemGlobalDataCfg(circulate, timing, days, path));

    const Larder::tagSysCirculateClear in{true, 85};
    // The blank and the two-byte UTF-8 letter must survive the way through QString and the INI
    // format.
    const Larder::tagSysGloalPath inPath{"/data/Bilder \xc3\xa4", "/data/Record"};
    ASSERT_TRUE(Larder::CLarder::SynSystemGlobalDataCfg(in, false, 30, inPath));
    ASSERT_TRUE(Larder::CLarder::GetSystemGlobalDataCfg(circulate, timing, days, path));
    EXPECT_TRUE(circulate.bCirculateClear);
    EXPECT_EQ(circulate.nCirculateClearPercent, 85);
    EXPECT_FALSE(timing);
    EXPECT_EQ(days, 30);
    EXPECT_EQ(path.strPicPath, inPath.strPicPath);
    EXPECT_EQ(path.strRecordPath, inPath.strRecordPath);
}

TEST_F(LarderTest, AFolderThatCannotBeMadeFails) {
    // This save succeeds first, so the failure below can be put down to the blocking file.
    ASSERT_TRUE(Larder::CLarder::SynSystemGlobalDataCfg({false, 10}, true, 7, {"a", "b"}));
    // A file where the folder should be makes the folder impossible.
    QDir("Conf").removeRecursively();
    QFile blocker("Conf");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(Larder::CLarder::SynSystemGlobalDataCfg({true, 90}, false, 1, {"c", "d"}));
}

}  // namespace
