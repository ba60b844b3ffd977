// Python as the oracle: its "re" module for the password fields' input rule
// over generated strings, and its "zoneinfo" for the shift of the shown
// device clock across the daylight-saving changes of Europe/Berlin.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeEdit>

#include <memory>
#include <random>

#include "Bellwork/CFloatDialog.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgModifyPwd.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "DeviceConfig/DevCfgTimeZones.h"
#include "KBGui/KBPasswordLineEdit.h"
#include "Keystone/TimeZone.h"
#include "PageTestSupport.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// Whole strings, as a field takes them: the pattern and at most 32
// characters.
const char* const kPasswordOracle = R"(
import json, re, sys
rule = re.compile(r'^[0-9a-zA-Z!#-%(-/<-@[-`{-~]*$')
texts = json.load(open(sys.argv[1], encoding='utf-8'))
verdicts = ''.join('1' if rule.fullmatch(t) and len(t) <= 32 else '0' for t in texts)
open(sys.argv[2], 'w').write(verdicts)
)";

// The shown clock read as Berlin time (the earlier of two readings), moved
// by the shift in seconds, and read back in Berlin.
const char* const kZoneOracle = R"(
import json, sys
from datetime import datetime
from zoneinfo import ZoneInfo
berlin = ZoneInfo('Europe/Berlin')
out = []
for case in json.load(open(sys.argv[1])):
    shown = datetime.strptime(case['shown'], '%Y-%m-%d %H:%M:%S').replace(tzinfo=berlin)
    moved = datetime.fromtimestamp(int(shown.timestamp()) + case['shift'], berlin)
    out.append(moved.strftime('%Y-%m-%d %H:%M:%S'))
open(sys.argv[2], 'w').write(json.dumps(out))
)";

// Strings over every printable ASCII character, tab, newline and two
// characters beyond ASCII; half of them drawn mostly from letters and
// digits, so that many pass.
QStringList GeneratedStrings(int count) {
    std::mt19937 random(20240229);
    QString all;
    for (char c = 32; c < 127; ++c) all += QLatin1Char(c);
    all += QStringLiteral("\t\n\u00e9\u4e2d");
    const QString common = QStringLiteral("abcXYZ0189_-!#@[`{~%");
    QStringList texts{QString()};
    for (int i = 1; i < count; ++i) {
        const QString& alphabet = i % 2 == 0 ? all : (random() % 8 == 0 ? all : common);
        const int length = static_cast<int>(random() % 41);
        QString text;
        for (int k = 0; k < length; ++k) text += alphabet.at(static_cast<int>(random() % alphabet.size()));
        texts << text;
    }
    return texts;
}

TEST(PasswordInputRule, FieldsTakeWhatPythonsReTakes) {
    ScopedTimeZone zone("UTC");
    DevCfgAppFolder folder;
    HostServices host;
    QWidget parent;
    CDevCfgModifyPwd page(&parent);
    auto* field = page.GetFloatDialog()->findChild<KBGUI::KBPasswordLineEdit*>("m_leInputPwd");
    ASSERT_NE(field, nullptr);
    const QStringList texts = GeneratedStrings(3000);
    QString verdicts;
    for (const QString& text : texts) {
        field->clear();
        field->insert(text);
        verdicts += field->text() == text ? QLatin1Char('1') : QLatin1Char('0');
    }
    std::string error;
    const std::string oracle = RunPython(
        kPasswordOracle, QJsonDocument(QJsonArray::fromStringList(texts)).toJson().toStdString(), error);
    ASSERT_EQ(oracle.size(), static_cast<size_t>(texts.size())) << error;
    int mismatches = 0;
    for (int i = 0; i < texts.size(); ++i) {
        if (verdicts[i].toLatin1() != oracle[static_cast<size_t>(i)] && ++mismatches <= 5) {
            ADD_FAILURE() << "\"" << texts[i].toStdString() << "\": field " << verdicts[i].toLatin1()
                          << ", re " << oracle[static_cast<size_t>(i)];
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(verdicts.count(QLatin1Char('1')), 300) << "enough passwords are taken";
    EXPECT_GT(verdicts.count(QLatin1Char('0')), 300);
}

TEST(TimeZoneShift, AcrossBerlinsDaylightSavingChangesAsZoneinfoHasIt) {
    ScopedTimeZone zone("Europe/Berlin");
    DevCfgAppFolder folder;
    HostServices host;
    QWidget parent;
    CDeviceTimeSetup page(&parent);
    QWidget* form = page.GetFloatDialog();
    auto* zones = form->findChild<QComboBox*>("cmbTimeZone");
    auto* date = form->findChild<QDateEdit*>("dateEdtSys");
    auto* time = form->findChild<QTimeEdit*>("timeEdtSys");
    struct Row {
        const char* shown;  // neither missing nor repeated in Berlin
        int to;
    };
    const Row rows[] = {
        {"2024-03-31 01:30:00", 103},                              // +1 h into summer time
        {"2024-03-31 03:30:00", 68},                               // -4.5 h back into winter time
        {"2024-03-30 23:00:00", 127},                              // +6 h
        {"2024-10-27 01:30:00", 123},                              // +4.75 h out of summer time
        {"2024-10-27 04:00:00", 62},                               // -5 h back into summer time
        {"2024-10-26 22:15:00", 103},                              // +1 h
        {"2024-03-31 01:59:59", 103}, {"2024-06-15 12:00:00", 0},  // -20 h, no change crossed
    };
    QJsonArray cases;
    QStringList shifted;
    for (const Row& row : rows) {
        zones->setCurrentIndex(94);  // code 13
        const QDateTime shown = QDateTime::fromString(row.shown, "yyyy-MM-dd hh:mm:ss");
        date->setDate(shown.date());
        time->setTime(shown.time());
        zones->setCurrentIndex(row.to);
        shifted << date->date().toString("yyyy-MM-dd") + " " + time->time().toString("hh:mm:ss");
        const float hours = Quelt::TIME_ZONE_HOUR[ZoneCodeOfRow(row.to)] - Quelt::TIME_ZONE_HOUR[13];
        cases.append(QJsonObject{{"shown", row.shown}, {"shift", static_cast<int>(hours * 3600)}});
    }
    std::string error;
    const std::string oracle = RunPython(kZoneOracle, QJsonDocument(cases).toJson().toStdString(), error);
    ASSERT_FALSE(oracle.empty()) << error;
    const QJsonArray expected = QJsonDocument::fromJson(QByteArray::fromStdString(oracle)).array();
    ASSERT_EQ(expected.size(), shifted.size());
    for (int i = 0; i < shifted.size(); ++i) {
        EXPECT_EQ(shifted[i], expected[i].toString()) << rows[i].shown << " to row " << rows[i].to;
    }
    EXPECT_EQ(shifted[0], "2024-03-31 03:30:00") << "the summer-time hour that does not exist is skipped";
}

}  // namespace
