// Time texts against python's zoneinfo: local texts convert with the rule of
// their own date, UTC texts become the local time of that instant, in three
// zones and around both daylight-saving changes of a year.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <ctime>

#include "QLogSearchCtrl/LogTimeText.h"
#include "kbtest/ZoneGuard.h"

namespace {

// Local times around the changes of 2024 (Europe: 31 March and 27 October;
// America/New_York: 10 March and 3 November), including the hours the clocks
// skip and the hours they repeat.
const char* const kTexts[] = {
    "2024-01-15 12:00:00", "2024-07-15 12:00:00", "2024-03-10 01:59:59", "2024-03-10 02:30:00",
    "2024-03-10 03:00:00", "2024-03-31 01:59:59", "2024-03-31 02:30:00", "2024-03-31 03:00:00",
    "2024-10-27 01:59:59", "2024-10-27 02:30:00", "2024-10-27 03:00:00", "2024-11-03 00:59:59",
    "2024-11-03 01:30:00", "2024-11-03 02:00:00", "2024-12-31 23:59:59",
};
const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York"};

// For each zone and each text of kTexts, one line: the text's seconds as a
// local time (fold 0: the first of a repeated time; a skipped time with the
// offset before the change), and the local text of the instant when the text
// is read as UTC. One interpreter run answers every zone.
QStringList Oracle() {
    const char* script =
        "import sys\n"
        "from datetime import datetime, timezone\n"
        "from zoneinfo import ZoneInfo\n"
        "zones, texts = sys.argv[1].split(','), sys.argv[2:]\n"
        "for name in zones:\n"
        "    z = ZoneInfo(name)\n"
        "    for text in texts:\n"
        "        naive = datetime.strptime(text, '%Y-%m-%d %H:%M:%S')\n"
        "        local = int(naive.replace(tzinfo=z).timestamp())\n"
        "        utc = naive.replace(tzinfo=timezone.utc).astimezone(z).strftime('%Y-%m-%d %H:%M:%S')\n"
        "        print(local, utc)\n";
    QStringList zones;
    for (const char* zone : kZones) zones << QLatin1String(zone);
    QStringList args{QStringLiteral("-c"), QLatin1String(script), zones.join(QLatin1Char(','))};
    for (const char* text : kTexts) args << QLatin1String(text);
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    if (!python.waitForFinished(30000) || python.exitCode() != 0) return {};
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(LogTimeText, ConversionsFollowTheRuleOfTheirOwnDate) {
    constexpr int kCount = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
    const QStringList expected = Oracle();
    ASSERT_EQ(expected.size(), kCount * static_cast<int>(sizeof kZones / sizeof kZones[0]))
        << "python3 zoneinfo";
    int line = 0;
    for (const char* zone : kZones) {
        kbtest::ZoneGuard guard(zone);
        for (int i = 0; i < kCount; ++i) {
            const QStringList parts = expected.at(line++).split(QLatin1Char(' '));
            LogTimeText::Fields fields;
            ASSERT_TRUE(LogTimeText::Parse(QLatin1String(kTexts[i]), fields));
            EXPECT_EQ(LogTimeText::LocalToEpoch(fields), parts.at(0).toLongLong())
                << zone << " " << kTexts[i];
            EXPECT_EQ(LogTimeText::EpochToLocalText(LogTimeText::UtcToEpoch(fields)),
                      parts.at(1) + QLatin1Char(' ') + parts.at(2))
                << zone << " " << kTexts[i];
        }
    }
}

TEST(LogTimeText, ParsingWantsADateAndATimeOfThreeNumbersEach) {
    const struct {
        const char* text;
        bool ok;
        bool dateOk;
    } cases[] = {{"2024-03-31 02:30:00", true, true}, {"  2024-3-1   1:2:3 ", true, true},
                 {"2024-03-31", false, false},        {"2024-03-31 02:30", false, true},
                 {"2024-03 02:30:00", false, false},  {"2024-03-31 02:30:00 x", false, false}};
    for (const auto& c : cases) {
        LogTimeText::Fields fields;
        bool dateOk = false;
        EXPECT_EQ(LogTimeText::Parse(QLatin1String(c.text), fields, &dateOk), c.ok) << c.text;
        EXPECT_EQ(dateOk, c.dateOk) << c.text;
    }
}

TEST(LogTimeText, TheCurrentOffsetIsTheZonesOffsetNow) {
    kbtest::ZoneGuard guard("Asia/Kolkata");
    EXPECT_EQ(LogTimeText::CurrentUtcOffset(), 19800);
}

}  // namespace
