// The time texts of many rows read the zone once and still give, for every
// instant, what the toolkit's own local time gives: across both daylight-saving
// changes of a year, in three zones, and for times past 2038.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>

#include "QLogSearchCtrl/LogTimeText.h"
#include "kbtest/ZoneGuard.h"

namespace {

// One case a zone: each converts some 73000 instants both ways.
class LocalTimeTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalTimeTexts, MatchTheToolkitsLocalTimeAcrossZoneChanges) {
    const char* zone = GetParam();
    const kbtest::ZoneGuard guard(zone);
    LogTimeText::LocalTimeTexts texts;
    const long long year2024 = 1704067200;
    // Every 7 minutes 13 seconds through 2024, then instants up to 2106.
    for (long long t = year2024; t < year2024 + 366LL * 86400; t += 433) {
        const QString expected =
            QDateTime::fromTime_t(static_cast<uint>(t)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        ASSERT_EQ(texts.Text(t).toStdString(), expected.toStdString()) << zone << " " << t;
    }
    for (long long t : {0LL, 2147483647LL, 2147483648LL, 4102444800LL, 4294967295LL, 4294967296LL + 60}) {
        const QString expected =
            QDateTime::fromTime_t(static_cast<uint>(t)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        EXPECT_EQ(texts.Text(t).toStdString(), expected.toStdString()) << zone << " " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeTexts,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
