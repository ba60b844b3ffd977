#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "SipServer/SipServerConfig.h"

namespace {

using Quelt::CSipServerConfig;

TEST(SipServerConfigTest, DefaultsAreWrittenOnceAndEditsKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/Talkgate/SipCfg.ini").toStdString();
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 0) << "a missing file reads as 0";
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "");

    ASSERT_TRUE(CSipServerConfig::WriteDefaultsIfMissing(path));
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 0);
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "H264");

    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream(&file) << "[SIPCFG]\nOpenSipLog=1\nVideoEncodeFormat=H265\n";
    file.close();
    ASSERT_TRUE(CSipServerConfig::WriteDefaultsIfMissing(path));
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 1) << "an edited file is not overwritten";
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "H265");

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream(&file) << "[SIPCFG]\nOpenSipLog=yes\n";
    file.close();
    EXPECT_EQ(CSipServerConfig::ReadOpenSipLog(path), 0) << "anything but a number reads as 0";
    EXPECT_EQ(CSipServerConfig::ReadVideoEncodeFormat(path), "") << "a missing key reads as empty";
}

TEST(SipServerConfigTest, PathIsInTheTalkgateFolderOfTheProgram) {
    const std::string path = CSipServerConfig::DefaultPath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("/Talkgate/SipCfg.ini"), std::string::npos);
}

}  // namespace
