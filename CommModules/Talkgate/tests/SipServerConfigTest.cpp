#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SipServer/SipServerConfig.h"

namespace {

using Quelt::CSipServerConfig;

// Writes text as the whole file with the given age of its modification time,
// so that two writes within one tick of the file system's clock still differ
// (Qt's settings keep a parsed file until its time or size changes).
void WriteAged(const QString& path, const char* text, int ageSeconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.write(text) > 0 && file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
    file.close();
}

TEST(SipServerConfigTest, DefaultsAreWrittenOnceAndEditsKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/Talkgate/SipCfg.ini").toStdString();
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 0) << "a missing file reads as 0";
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "");

    ASSERT_TRUE(CSipServerConfig::WriteDefaultsIfMissing(path));
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 0);
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "H264");

    const QString file = QString::fromStdString(path);
    WriteAged(file, "[SIPCFG]\nOpenSipLog=1\nVideoEncodeFormat=H265\n", 200);
    ASSERT_TRUE(CSipServerConfig::WriteDefaultsIfMissing(path));
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 1) << "an edited file is not overwritten";
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "H265");

    WriteAged(file, "[SIPCFG]\nOpenSipLog=yes\n", 100);
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 0) << "anything but a number reads as 0";
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "") << "a missing key reads as empty";
}

// Every relayed ringing reads the encoding: an edit counts from the next
// reading on, whether the file is rewritten in place at the same size,
// replaced by another file or removed.
TEST(SipServerConfigTest, EncodingFollowsEveryChangeOfTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/SipCfg.ini";
    const std::string file = path.toStdString();

    WriteAged(path, "[SIPCFG]\nVideoEncodeFormat=H264\n", 300);
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(file), "H264");
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(file), "H264");

    WriteAged(path, "[SIPCFG]\nVideoEncodeFormat=H265\n", 200);
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(file), "H265") << "same size, edited in place";

    const QString beside = dir.path() + "/SipCfg.ini.new";
    WriteAged(beside, "[SIPCFG]\nVideoEncodeFormat=MJPG\n", 100);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(beside, path));
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(file), "MJPG") << "replaced by another file";

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(file), "") << "a removed file reads as empty";

    WriteAged(path, "[SIPCFG]\nOpenSipLog=0\n", 50);
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(file), "") << "a missing key reads as empty";
}

TEST(SipServerConfigTest, PathIsInTheTalkgateFolderOfTheProgram) {
    const std::string path = CSipServerConfig::DefaultPath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("/Talkgate/SipCfg.ini"), std::string::npos);
}

}  // namespace
