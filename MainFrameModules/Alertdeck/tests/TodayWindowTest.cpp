// "Today" of the alarm counts under a time zone with daylight saving (the
// test runs with TZ=Europe/Berlin), on its change days: the window and the
// same-day test agree with Python's zoneinfo.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QStringList>

#include "AlarmCenter/AlarmClock.h"

namespace {

const char kZone[] = "Europe/Berlin";

// The seconds since 1970 of local wall-clock times of the zone, by zoneinfo.
QList<qint64> ZoneInfoEpochs(const QStringList& wallTimes) {
    const QString script = QStringLiteral(
        "import sys\n"
        "from datetime import datetime\n"
        "from zoneinfo import ZoneInfo\n"
        "z = ZoneInfo(sys.argv[1])\n"
        "for t in sys.argv[2:]:\n"
        "    print(int(datetime.fromisoformat(t).replace(tzinfo=z).timestamp()))\n");
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{"-c", script, kZone} + wallTimes);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) return {};
    QList<qint64> epochs;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) epochs << line.trimmed().toLongLong();
    return epochs;
}

class TodayWindowTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { Alertdeck::SetCurrentDateTimeForTest(-1); }
};

TEST_P(TodayWindowTest, WindowAndSameDayMatchZoneInfo) {
    ASSERT_EQ(qgetenv("TZ"), QByteArray(kZone));
    const QString day = QString::fromLatin1(GetParam());
    const QList<qint64> epochs =
        ZoneInfoEpochs({day + "T00:00:00", day + "T23:59:59", day + "T00:30:00", day + "T23:30:00"});
    ASSERT_EQ(epochs.size(), 4) << "python3 with zoneinfo";
    for (qint64 now : {epochs[2], epochs[3]}) {
        Alertdeck::SetCurrentDateTimeForTest(now * 1000);
        const QPair<int64_t, int64_t> window = Alertdeck::TodayWindow();
        EXPECT_EQ(window.first, epochs[0]) << day.toStdString();
        EXPECT_EQ(window.second, epochs[1]) << day.toStdString();
        EXPECT_EQ(Alertdeck::CompareWithToday(epochs[0]), 0);
        EXPECT_EQ(Alertdeck::CompareWithToday(epochs[1]), 0);
        EXPECT_NE(Alertdeck::CompareWithToday(epochs[0] - 1), 0);
        EXPECT_NE(Alertdeck::CompareWithToday(epochs[1] + 1), 0);
    }
}

// The spring change (a 23-hour day), the autumn change (25 hours), a plain day.
INSTANTIATE_TEST_SUITE_P(ChangeDays, TodayWindowTest,
                         ::testing::Values("2026-03-29", "2026-10-25", "2026-06-01"));

}  // namespace
