// The device time page: its meta-object and construction, a load and a save
// that give back what was loaded, the daylight-saving check, time-outs,
// "SynPC", the ticking clock, and device zone codes outside the table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QValidator>

#include <functional>
#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "PageFixture.h"
#include "kbqttest/ComboLabels.h"

// Qt's hook for signal spies (what "-vs" of Qt Test uses): called before
// every slot a connection runs.
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
    using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
    // Qt reads this struct through a pointer, so the order and signatures of the four members have
    // to match Qt's own declaration. Begin callbacks also receive the argument array, end
    // callbacks do not; a null member is skipped.
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
// Declared by hand because Qt exports the symbol but keeps the declaration out of its public
// headers. The registration is process-wide, and a null pointer ends it.
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// Global because the Qt hook is a plain function pointer with no room for user data. A test clears
// it before it registers the hook.
QStringList g_slotsRun;

// The index counts from the root of the receiver's class hierarchy, so it goes straight into
// method() without adding methodOffset().
void RecordSlot(QObject* receiver, int index, void**) {
    // Exact comparison of the meta-object: slots run by child widgets, such as the combo boxes
    // filled during construction, would otherwise land in the list too.
    if (receiver->metaObject() == &CDeviceTimeSetup::staticMetaObject) {
        g_slotsRun << QString::fromLatin1(receiver->metaObject()->method(index).methodSignature());
    }
}

// Settings a device reports: the sessions below change what they test.
void DeviceSettings(Quelt::DevConfigEx_SettingTime& config) {
    config.deviceTime = "2024-05-10 12:00:00";
    config.timeZone = 13;
    config.timeZoneDesc = "Beijing";
    config.hour12 = 0;
    config.dateFormat = 0;
    config.dstEnable = 0;
    // Listed in the order of the pointers below, so both arrays must change together. The values
    // read: begin month 3, 02:00, week -1 (last), weekday 0 (Sunday); end month 10, 03:00, week
    // -1, weekday 0. Year and day are 0 because a week rule does not need them, and the non-zero
    // week is what puts the page in week mode after a load.
    const int32_t weekRule[14] = {0, 3, 2, 0, -1, 0, 0, 0, 10, 3, 0, -1, 0, 0};
    int32_t* fields[14] = {&config.dstBeginYear,   &config.dstBeginMonth, &config.dstBeginHour,
                           &config.dstBeginMinute, &config.dstBeginWeek,  &config.dstBeginWeekday,
                           &config.dstBeginDay,    &config.dstEndYear,    &config.dstEndMonth,
                           &config.dstEndHour,     &config.dstEndMinute,  &config.dstEndWeek,
                           &config.dstEndWeekday,  &config.dstEndDay};
    for (int i = 0; i < 14; ++i) *fields[i] = weekRule[i];
    config.ntpEnable = 1;
    config.ntpServer = "127.0.0.1";
    config.ntpPort = 123;
    config.ntpPeriod = 10;
}

// Every field a save writes, but the format text and the edited flag.
QStringList Fields(const Quelt::DevConfigEx_SettingTime& c) {
    // Each group becomes a labelled string, so a failed list comparison prints which group
    // changed. The two fields left out, timeFormat and timeModified, are checked on their own
    // after a save.
    auto n = [](int v) { return QString::number(v); };
    return {
        "dstEnable=" + n(c.dstEnable),
        "dstBegin=" + QStringList{n(c.dstBeginYear), n(c.dstBeginMonth), n(c.dstBeginDay), n(c.dstBeginHour),
                                  n(c.dstBeginMinute), n(c.dstBeginWeek), n(c.dstBeginWeekday)}
                          .join(','),
        "dstEnd=" + QStringList{n(c.dstEndYear), n(c.dstEndMonth), n(c.dstEndDay), n(c.dstEndHour),
                                n(c.dstEndMinute), n(c.dstEndWeek), n(c.dstEndWeekday)}
                        .join(','),
        "ntp=" + n(c.ntpEnable) + "," + c.ntpServer.c_str() + "," + n(c.ntpPort) + "," + n(c.ntpPeriod),
        "zone=" + n(c.timeZone) + "," + c.timeZoneDesc.c_str(),
        QStringLiteral("deviceTime=") + c.deviceTime.c_str(),
        "formats=" + n(c.hour12) + "," + n(c.dateFormat)};
}

// A test opens the panel with Open, which runs the given lambda while the panel is up; inside it
// Load answers the page's read and Save clicks the button. An ASSERT in such a lambda leaves the
// lambda, not the test, so the lines after Open still run.
class TimePageTest : public PageFixture<CDeviceTimeSetup> {
protected:
    QComboBox* Combo(const char* name) const { return Form<QComboBox>(name); }
    QCheckBox* Check(const char* name) const { return Form<QCheckBox>(name); }
    QLineEdit* Line(const char* name) const { return Form<QLineEdit>(name); }
    QTimeEdit* TimeEdit(const char* name) const { return Form<QTimeEdit>(name); }
    QDateEdit* DateEdit(const char* name) const { return Form<QDateEdit>(name); }
    // Builds the text from the date and time values rather than from the fields' own text, so it
    // stays the same whichever display format the loaded record selects.
    QString Shown() const {
        return DateEdit("dateEdtSys")->date().toString("yyyy-MM-dd") + " " +
               TimeEdit("timeEdtSys")->time().toString("hh:mm:ss");
    }
    // QPushButton::click does nothing on a disabled button, so a save before the controls are
    // enabled sends no request.
    void Save() { Form<QPushButton>("btnOK")->click(); }
    // The page's read request, answered with what edit made of the record.
    Quelt::DevConfigEx_SettingTime* Load(
        const std::function<void(Quelt::DevConfigEx_SettingTime&)>& edit = {}, int result = 0) {
        // Answers the newest read request. With no request sent, the cast of a null pointer gives
        // null, which is reported below as a failure; callers that go on to use the record check
        // for null first.
        auto* config =
            dynamic_cast<Quelt::DevConfigEx_SettingTime*>(sdk.gets.empty() ? nullptr : sdk.gets.back());
        if (config == nullptr) {
            ADD_FAILURE() << "no read request";
            return nullptr;
        }
        // The defaults go in first and the edit second, so a test names just the fields that
        // matter to it. Both write into the page's own record, also when result is an error.
        DeviceSettings(*config);
        if (edit) edit(*config);
        Reply<Quelt::DevGetConfigExMsg>(page.get(), result, config);
        // This is the same record the page later sends on a save, not a copy. Values read through
        // it after Save are therefore what the page wrote, and a test that wants the loaded values
        // must copy them out before.
        return config;
    }
};

// The table position is the method's index relative to the class, and moc puts signals before
// slots in declaration order. Moving, adding or renaming a slot in the header therefore changes
// the table. An empty name stands for a parameter left unnamed in the declaration.
TEST(TimePageMetaObject, SignalsAndSlotsComeInTheirOrder) {
    struct Row {
        QMetaMethod::MethodType type;
        QMetaMethod::Access access;
        const char* signature;
        QList<QByteArray> names;
    };
    const auto S = QMetaMethod::Signal;
    const auto L = QMetaMethod::Slot;
    const auto pub = QMetaMethod::Public;
    const auto pro = QMetaMethod::Protected;
    const Row rows[] = {
        {S, pub, "sgnGetInfo(int,Quelt::DevConfigEx_SettingTime*)", {"nResult", ""}},
        {S, pub, "sgnSetInfo(int,Quelt::DevConfigEx_Base*)", {"nResult", ""}},
        {S, pub, "sgnSetCurDateTime(int,QString)", {"ret", "strDateTime"}},
        {S, pub, "sgnEnableParentWgt(bool)", {""}},
        {L, pub, "OnBtnCancelClicked()", {}},
        {L, pro, "OnTimeOut()", {}},
        {L, pro, "OnSelchangeCmbDataFormat(int)", {"nIndex"}},
        {L, pro, "OnSelchangeCmbTimeFormat(int)", {"nIndex"}},
        {L, pro, "OnSelchangeCmbMonth(int)", {"nIndex"}},
        {L, pro, "OnBtnClickedRadio()", {}},
        {L, pro, "OnBtnOKClicked()", {}},
        {L, pro, "OnBtnClickedSynpc()", {}},
        {L, pro, "onGetInfo(int,Quelt::DevConfigEx_SettingTime*)", {"nResult", "pConfig"}},
        {L, pro, "onSetInfo(int,Quelt::DevConfigEx_Base*)", {"nResult", "pConfig"}},
        {L, pro, "OnSetCurDateTime(int,QString)", {"ret", "strDateTime"}},
        {L, pro, "OnAnimationFinished()", {}},
        {L, pro, "OnDateChanged(bool)", {""}},
        {L, pro, "OnTimeChanged(bool)", {""}},
        {L, pro, "OnGetDevTimeTimeOut()", {}},
        {L, pro, "OnCurrentTimeZoneIndexChanged(int)", {""}},
        {L, pro, "OnCurrentTimeZoneDescIndexChanged(int)", {""}},
        {L, pro, "OnBtnDateClicked()", {}},
        {L, pro, "OnBtnWeekClicked()", {}},
    };
    const QMetaObject& meta = CDeviceTimeSetup::staticMetaObject;
    EXPECT_STREQ(meta.className(), "Rigwright::CDeviceTimeSetup");
    EXPECT_EQ(meta.superClass(), &QWidget::staticMetaObject);
    // Stops here on a different count, since the loop would otherwise compare shifted rows or ask
    // for methods past the end.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        // methodOffset() skips what QWidget and QObject declare: row 4, OnBtnCancelClicked, is
        // method offset + 4.
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        SCOPED_TRACE(i);
        EXPECT_EQ(method.methodSignature(), rows[i].signature);
        EXPECT_EQ(method.methodType(), rows[i].type);
        EXPECT_EQ(method.access(), rows[i].access);
        EXPECT_EQ(method.parameterNames(), rows[i].names);
    }
    // Count equal to offset means the class adds no property of its own; the next line says the
    // same for enumerators.
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
    EXPECT_EQ(meta.enumeratorCount(), meta.enumeratorOffset());
    EXPECT_EQ(meta.constructorCount(), 0);
}

TEST_F(TimePageTest, ConstructionRunsTheZoneSlotOnceAndLeavesTheFormAsSpecified) {
    // Declared before the page it parents, so it is destroyed after it.
    QWidget other;
    g_slotsRun.clear();
    // Qt keeps the pointer: the set outlives its use.
    static QSignalSpyCallbackSet spy{nullptr, RecordSlot, nullptr, nullptr};
    // Registered just around the constructor: the fixture's page already exists, and nothing that
    // runs later may add to the list.
    qt_register_signal_spy_callbacks(&spy);
    auto fresh = std::make_unique<CDeviceTimeSetup>(&other);
    qt_register_signal_spy_callbacks(nullptr);
    // Filling the combo boxes and setting their defaults must not run the other slots; a
    // connection made before the fill would show up here as an extra entry.
    EXPECT_EQ(g_slotsRun, QStringList{"OnCurrentTimeZoneIndexChanged(int)"});
    fresh.reset();

    // From here on the fixture's page is examined, as the fresh one is gone. It has not been
    // opened, so these are the values the constructor leaves.
    EXPECT_EQ(Combo("cmbTimeZone")->count(), 128);
    EXPECT_EQ(Combo("cmbTimeZone")->currentIndex(), 99);
    EXPECT_EQ(Combo("cmbDataFormat")->currentIndex(), 0);
    EXPECT_EQ(Combo("cmbTimeFormat")->currentIndex(), 1);
    EXPECT_EQ(Combo("cmbBYear")->count(), 38);
    EXPECT_EQ(Combo("cmbBDay")->count(), 31);
    EXPECT_EQ(Combo("cmbBWeekNo")->itemText(4), "LastWeek");
    EXPECT_TRUE(Check("checkBoxDate")->isChecked());
    EXPECT_FALSE(Check("checkBoxWeek")->isChecked());
    // isHidden tells the widget's own hidden state, which is meaningful while the panel is not
    // shown; isVisible would be false for both groups.
    EXPECT_FALSE(Form("wgtDayBegin")->isHidden());
    EXPECT_TRUE(Form("wgtWeekBegin")->isHidden());
    EXPECT_TRUE(Combo("cmbBYear")->isHidden());
    EXPECT_TRUE(Combo("cmbBDay")->isHidden());
    EXPECT_FALSE(Check("chkDSTEnable")->isChecked());
    EXPECT_EQ(page->GetFloatDialog()->width(), 500);
    EXPECT_EQ(page->GetFloatDialog()->windowTitle().isEmpty(), false);
}

// The rows take both ends of the range and their neighbours: 1 and 65535 pass, 0 and 65536 do not.
// 99999 has the right number of digits but is too large, and 01 and 0123 are in range but start
// with a zero.
TEST_F(TimePageTest, NtpPortTakesOneTo65535WithoutLeadingZeros) {
    const QValidator* validator = Line("lineNTPPort")->validator();
    ASSERT_NE(validator, nullptr);
    struct Row {
        const char* text;
        bool accepted;
    };
    const Row rows[] = {{"1", true},      {"65535", true}, {"123", true},   {"60000", true},  {"0", false},
                        {"65536", false}, {"01", false},   {"0123", false}, {"99999", false}, {"-1", false}};
    for (const Row& row : rows) {
        // validate takes the text and the position by non-const reference, so it needs variables
        // of its own. Anything but Acceptable counts as refused, including Intermediate, which a
        // user could still type on from.
        QString text = row.text;
        int pos = 0;
        EXPECT_EQ(validator->validate(text, pos) == QValidator::Acceptable, row.accepted) << row.text;
    }
}

// Guards against a save that loses or rewrites fields the current mode does not show. The record
// is loaded, saved without an edit and compared field by field.
TEST_F(TimePageTest, ALoadThenASaveGivesBackTheRecordInDateAndInWeekMode) {
    struct Row {
        const char* what;
        std::function<void(Quelt::DevConfigEx_SettingTime&)> device;
        const char* timeFormat;
    };
    const Row rows[] = {
        {"date mode",
         [](Quelt::DevConfigEx_SettingTime& c) {
             // The parts of this time all differ, so a swap of day and month or of minute and
             // second would show in the comparison.
             c.deviceTime = "2024-05-06 07:08:09";
             // The hour format decides the case of the hour letters in the saved text: 1 gives hh
             // here, while the second row keeps the default 0 and gives HH. The date format
             // decides the order, 2 for day first and 1 for month first.
             c.hour12 = 1;
             c.dateFormat = 2;
             c.timeZone = 1;
             c.timeZoneDesc = "Belgrade";
             c.dstEnable = 1;
             c.dstBeginYear = 2024, c.dstBeginMonth = 3, c.dstBeginDay = 10, c.dstBeginHour = 2;
             // Week 0 selects date mode. 10 March 2024 is a Sunday, which would be weekday 0, so
             // the 3 here survives only if the page leaves the field alone and does not work it
             // out from the date. The end's weekday 5 does the same for 3 November.
             c.dstBeginMinute = 0, c.dstBeginWeek = 0, c.dstBeginWeekday = 3;
             c.dstEndYear = 2024, c.dstEndMonth = 11, c.dstEndDay = 3, c.dstEndHour = 3;
             c.dstEndMinute = 30, c.dstEndWeek = 0, c.dstEndWeekday = 5;
             c.ntpEnable = 0;
             c.ntpServer = "time.example";
             c.ntpPort = 65535;
             c.ntpPeriod = 300;
         },
         "dd-MM-yyyy hh:mm:ss"},
        {"week mode",
         [](Quelt::DevConfigEx_SettingTime& c) {
             c.dateFormat = 1;
             c.dstEnable = 1;
             // Year 2021 and day 7 have no control in week mode, yet they must come back as
             // loaded. Week -1 is shown as LastWeek, and the end's week 4 as 4th.
             c.dstBeginYear = 2021, c.dstBeginDay = 7, c.dstBeginMonth = 3, c.dstBeginWeek = -1;
             c.dstBeginWeekday = 0, c.dstBeginHour = 2, c.dstBeginMinute = 0;
             c.dstEndYear = 2022, c.dstEndDay = 9, c.dstEndMonth = 10, c.dstEndWeek = 4;
             c.dstEndWeekday = 6, c.dstEndHour = 3, c.dstEndMinute = 30;
         },
         "MM-dd-yyyy HH:mm:ss"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open(1, [&] {
            Quelt::DevConfigEx_SettingTime* config = Load(row.device);
            ASSERT_NE(config, nullptr);
            // Copied before the save, because Save writes into the same record; reading the
            // expected values afterwards would compare the record with itself.
            const QStringList loaded = Fields(*config);
            if (config->dstBeginWeek != 0) {
                EXPECT_EQ(Combo("cmbBWeekNo")->currentText(), "LastWeek");
                EXPECT_EQ(Combo("cmbEWeekNo")->currentText(), "4th");
                EXPECT_FALSE(Form("wgtWeekBegin")->isHidden());
            }
            Save();
            ASSERT_EQ(sdk.sets.size(), 1u);
            EXPECT_EQ(sdk.sets[0], config) << "the record read is the record written";
            EXPECT_EQ(Fields(*config), loaded);
            EXPECT_STREQ(config->timeFormat.c_str(), row.timeFormat);
            // Stays 0 because nobody edited the date or time between the load and the save.
            EXPECT_EQ(config->timeModified, 0);
            EXPECT_TRUE(Overlay()->IsWaiting());
            // The overlay keeps waiting until this reply; result 0 then closes the panel and
            // raises the success notification checked after Open.
            Reply<Quelt::DevSetConfigExMsg>(page.get(), 0, config);
            EXPECT_FALSE(PanelOpen());
        });
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Save data&time info successful!"});
        // The next row again expects exactly one set request, so it has to start from a new page
        // and an empty record of requests.
        Renew();
    }
}

// The rule boxes of daylight saving (week mode) read their label, with the
// row's.
TEST_F(TimePageTest, EveryShownComboBoxIsLabelledByItsBuddy) {
    Open(1, [&] {
        // Non-zero weeks bring up the week-mode row of boxes. In date mode they are hidden, and
        // the check for unlabelled boxes would pass without having looked at them.
        Load([](Quelt::DevConfigEx_SettingTime& c) {
            c.dstEnable = 1;
            c.dstBeginWeek = 2;
            c.dstEndWeek = -1;
        });
        ASSERT_FALSE(Form("wgtWeekBegin")->isHidden());
        // The form lives in the panel, beside the page.
        QWidget* panel = Combo("cmbBMonth")->window();
        // isVisibleTo asks whether the box would be seen if the panel were, which does not depend
        // on the panel being mapped on a display.
        ASSERT_TRUE(Combo("cmbBMonth")->isVisibleTo(panel));
        EXPECT_EQ(kbqttest::UnlabelledComboBoxes(panel).join(", ").toStdString(), "");
        // A reader reads the box by its label: each tells the start's from
        // the end's, as the row's label does.
        QStringList read;
        for (const char* box :
             {"cmbBMonth", "cmbBWeekNo", "cmbBWeek", "cmbEMonth", "cmbEWeekNo", "cmbEWeek"}) {
            const auto labels =
                QAccessible::queryAccessibleInterface(Combo(box))->relations(QAccessible::Label);
            // A box without a label adds "none" instead of being left out, so the joined text
            // still shows by position which box lacks it.
            read << (labels.isEmpty() ? QStringLiteral("none")
                                      : labels.first().first->text(QAccessible::Name));
        }
        EXPECT_EQ(read.join(", ").toStdString(),
                  "Start Time Month, Start Time Week, Start Time Weekday, "
                  "End Time Month, End Time Week, End Time Weekday");
    });
}

TEST_F(TimePageTest, AZoneCodeWithoutAKeySelectsItsFirstRow) {
    Open(1, [&] {
        Quelt::DevConfigEx_SettingTime* config = Load([](Quelt::DevConfigEx_SettingTime& c) {
            c.timeZone = 13;
            c.timeZoneDesc = "";
        });
        ASSERT_NE(config, nullptr);
        // The load itself fills in the missing key, before any save: code 13 without a key becomes
        // the first row of that code.
        EXPECT_STREQ(config->timeZoneDesc.c_str(), "Beijing");
        EXPECT_EQ(Combo("cmbTimeZone")->currentText(), "(UTC+08:00) Beijing, Chongqing, Hong Kong, Urumqi");
        // The last row of code 2 saves code 2 and its own key.
        Combo("cmbTimeZone")->setCurrentIndex(61);
        Save();
        EXPECT_EQ(config->timeZone, 2);
        EXPECT_STREQ(config->timeZoneDesc.c_str(), "Windhoek");
    });
}

// The end must lie more than one hour after the begin. From 02:00:00, 03:00:00 on the same day is
// exactly 3600 seconds and is refused, 03:00:01 is saved. Which message appears depends on the
// date: an end earlier on the same day gets the one-hour text, an end on an earlier date the
// other.
TEST_F(TimePageTest, DaylightSavingPeriodIsCheckedAsFullDateTimes) {
    struct Row {
        const char* mode;  // "date" or "week"
        const char* begin;
        const char* end;
        const char* message;  // empty: saved
    };
    // Compared letter for letter with the page's message box, so a change of wording has to be
    // made in both places.
    const char* const kOneHour = "The end time must larter than the begin time one hour!";
    const char* const kLater = "The end time of daylight saving time must be later than the start time!";
    const Row rows[] = {
        {"date", "2024-03-10 02:00:00", "2024-03-10 02:59:59", kOneHour},
        {"date", "2024-03-10 02:00:00", "2024-03-10 03:00:00", kOneHour},
        {"date", "2024-03-10 02:00:00", "2024-03-10 03:00:01", ""},
        {"date", "2024-03-10 04:00:00", "2024-03-10 02:00:00", kOneHour},
        // The end's time of day is earlier, its date later: a valid period.
        {"date", "2024-03-10 02:00:00", "2024-11-03 01:00:00", ""},
        {"date", "2024-03-10 02:00:00", "2024-11-03 03:00:00", ""},
        {"date", "2024-11-03 02:00:00", "2024-03-10 05:00:00", kLater},
        // Week mode: month, week and weekday as loaded (March, last, Sunday)
        // on both sides.
        {"week", "03:00", "02:00", ""},
        {"week", "02:00", "02:30", kOneHour},
        {"week", "02:00", "03:00", kOneHour},
        {"week", "02:00", "03:01", ""},
    };
    Open(1, [&] {
        // With the end month set to 3 both rules name the last Sunday of March, so in the week
        // rows the two times of day alone decide the outcome.
        Quelt::DevConfigEx_SettingTime* config =
            Load([](Quelt::DevConfigEx_SettingTime& c) { c.dstEndMonth = 3; });
        ASSERT_NE(config, nullptr);
        // Neither mode box checked: saved, the period as the device gave it.
        const QStringList loaded = Fields(*config);
        // The loaded rule selected week mode, so clearing this box leaves neither mode chosen. The
        // 05:00 set next must then not reach the record, although it is later than the rule's
        // 03:00 end and would otherwise matter.
        Check("checkBoxWeek")->setChecked(false);
        TimeEdit("timeEdtBegin")->setTime(QTime(5, 0));
        Save();
        ASSERT_EQ(sdk.sets.size(), 1u);
        EXPECT_EQ(Fields(*config), loaded);
        // The rows share one open page and one record, and none of the saves is answered. A row
        // therefore sets both mode boxes and the fields of its mode itself.
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << row.mode << " " << row.begin << " " << row.end);
            const QString mode = row.mode;
            Check("checkBoxDate")->setChecked(mode == "date");
            Check("checkBoxWeek")->setChecked(mode == "week");
            if (mode == "date") {
                const QDateTime begin = QDateTime::fromString(row.begin, "yyyy-MM-dd hh:mm:ss");
                const QDateTime end = QDateTime::fromString(row.end, "yyyy-MM-dd hh:mm:ss");
                DateEdit("dateEdtDSTBegin")->setDate(begin.date());
                TimeEdit("timeEdtDSTBegin")->setTime(begin.time());
                DateEdit("dateEdtDSTEnd")->setDate(end.date());
                TimeEdit("timeEdtDSTEnd")->setTime(end.time());
            } else if (mode == "week") {
                TimeEdit("timeEdtBegin")->setTime(QTime::fromString(row.begin, "hh:mm"));
                TimeEdit("timeEdtEnd")->setTime(QTime::fromString(row.end, "hh:mm"));
            }
            const bool refused = *row.message != '\0';
            // The answer must be waiting before the click, because the message box is raised
            // inside Save and there is no user to close it.
            if (refused) KBGUI::Testing::QueueMessageBoxAnswers({1024});
            const size_t sent = sdk.sets.size();
            Save();
            // Counted against the number before the click, since the requests of earlier rows stay
            // in the list.
            EXPECT_EQ(sdk.sets.size(), sent + (refused ? 0 : 1));
            // Taken for saved rows as well, so that an unexpected box is caught in its own row.
            const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
            if (refused) {
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_EQ(boxes[0].title, "Prompt");
                EXPECT_EQ(boxes[0].text, row.message);
                EXPECT_EQ(boxes[0].buttons, 1024);
            } else {
                EXPECT_TRUE(boxes.isEmpty());
            }
        }
        // What the last row, 02:00 to 03:01 in week mode, left in the record.
        EXPECT_EQ(config->dstBeginWeek, -1);
        EXPECT_EQ(config->dstEndHour, 3);
        EXPECT_EQ(config->dstEndMinute, 1);
    });
}

TEST_F(TimePageTest, ALoadThatTimesOutClosesTheOpenPageASaveThatTimesOutKeepsIt) {
    // Shortens the page's waits by this factor, so that its time-outs come while WaitFor is still
    // turning the event loop.
    Testing::SetWaitDivisor(1000);
    Open(1, [&] {
        EXPECT_TRUE(WaitFor([&] { return !PanelOpen(); }));
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Waiting for the device time out, please try again!"});
    });
    // One request is open from here on. Load answers the newest request, so after the reopening it
    // delivers the late reply to this first read.
    ASSERT_EQ(sdk.gets.size(), 1u);
    // Reopened while the read is unanswered: nothing is sent, the controls
    // stay disabled until the late reply comes.
    Open(1, [&] {
        EXPECT_EQ(sdk.gets.size(), 1u);
        EXPECT_FALSE(Combo("cmbTimeZone")->isEnabled());
        Load();
        EXPECT_TRUE(Combo("cmbTimeZone")->isEnabled());
        Save();
        ASSERT_EQ(sdk.sets.size(), 1u);
        // The save is left unanswered on purpose of this check: the time-out takes the overlay
        // away but not the panel, so the user's settings remain on screen.
        EXPECT_TRUE(WaitFor([&] { return !Overlay()->IsWaiting(); }));
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Waiting for the device time out, please try again!"});
        EXPECT_TRUE(PanelOpen());
        // A reply that comes after the time-out is still handled. Its failure is reported and the
        // panel stays open.
        Reply<Quelt::DevSetConfigExMsg>(page.get(), Quelt::QUELT_ERR_PARAM, sdk.sets[0]);
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Failed to save data&amp;time info!"});
        EXPECT_TRUE(PanelOpen());
    });
}

TEST_F(TimePageTest, AnErrorReplyOrAMalformedClockLeavesTheControlsDisabled) {
    Open(1, [&] {
        // The record is filled as usual, so the error result alone keeps the controls disabled.
        // The wait still has to end, or the overlay would stay over the open panel.
        Load({}, Quelt::QUELT_ERR_UNAUTHORIZED);
        EXPECT_FALSE(Form("btnCancel")->isEnabled());
        EXPECT_FALSE(Overlay()->IsWaiting());
        EXPECT_TRUE(PanelOpen());
    });
    Renew();
    Open(1, [&] {
        // The reply reports success, but the text has no time of day and cannot be read as a
        // clock. The page then leaves the controls disabled without a notification.
        Load([](Quelt::DevConfigEx_SettingTime& c) { c.deviceTime = "2024-05-10"; });
        EXPECT_FALSE(Form("btnOK")->isEnabled());
        EXPECT_TRUE(TakeNotificationTexts().isEmpty());
    });
}

// While the device's settings are read the overlay, named for a reader,
// takes the keyboard and no control of the panel does; once they are
// shown the keyboard is on the first control, Data Format, not on one
// further down (the daylight-saving rule's Date box) that waited enabled.
TEST_F(TimePageTest, ThePanelWaitsWithEveryControlThenOpensOnDataFormat) {
    Open(1, [&] {
        EXPECT_TRUE(Overlay()->IsWaiting());
        EXPECT_EQ(Overlay()->windowTitle().toStdString(), "Waiting for the device");
        QStringList waiting;
        // Collects the names of controls that Tab could reach now: focusable by Tab, enabled and
        // not hidden. Controls of the hidden daylight-saving mode do not count.
        for (QWidget* control : page->GetFloatDialog()->GetCentralWidget()->findChildren<QWidget*>())
            if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
                control->isVisibleTo(page->GetFloatDialog()))
                waiting << control->objectName();
        EXPECT_EQ(waiting.join(' ').toStdString(), "");
        Load();
        // Asks the panel for its own focus child, which holds even when the window manager has not
        // made the panel the active window.
        EXPECT_EQ(page->GetFloatDialog()->focusWidget(), Combo("cmbDataFormat"));
    });
}

// A time zone set and saved by keys from where the panel opens: Tab to the
// zone, Down, Enter (the panel's default button, Save).
TEST_F(TimePageTest, AZoneIsSetAndSavedInFourKeysFromWhereThePanelOpens) {
    Open(1, [&] {
        Quelt::DevConfigEx_SettingTime* config = Load();
        ASSERT_NE(config, nullptr);
        const int zone = Combo("cmbTimeZone")->currentIndex();
        int keys = 0;
        // Looks up the focused widget at each press, because the key before may have moved the
        // focus.
        const auto press = [&keys](int key) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
            ++keys;
        };
        ASSERT_EQ(QApplication::focusWidget(), Combo("cmbDataFormat"));
        while (keys < 20 && QApplication::focusWidget() != Combo("cmbTimeZone")) press(Qt::Key_Tab);
        press(Qt::Key_Down);
        EXPECT_NE(Combo("cmbTimeZone")->currentIndex(), zone);
        press(Qt::Key_Return);
        ASSERT_EQ(sdk.sets.size(), 1u) << "Enter did not save";
        // Two Tabs from Data Format to the zone, one Down and one Return. A control added between
        // the two boxes in the tab order makes it five.
        EXPECT_EQ(keys, 4);
    });
}

TEST_F(TimePageTest, SynPcSendsThePcClockWithoutOverlayAndAFailedReplyStaysSilent) {
    Open(1, [&] {
        Load();
        Form<QPushButton>("btnSynpc")->click();
        EXPECT_FALSE(Overlay()->IsWaiting());
        // The clock goes out as an operator request, apart from the page's get and set requests;
        // the last line of the test checks that no set was sent.
        ASSERT_EQ(sdk.operators.size(), 1u);
        auto* clock = dynamic_cast<Quelt::DevConfigEx_Operator_SetCurrentTime*>(sdk.operators[0]);
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->GetType(), 4);
        // Only the layout can be checked, as the value is the PC's current time.
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                        .match(clock->currentTime.c_str())
                        .hasMatch())
            << clock->currentTime.c_str();
        // A fixed time far from the PC's replaces the one sent, so that the shown clock tells
        // which reply it was taken from.
        clock->currentTime = "2030-01-02 03:04:05";
        page->DealCBSetCurrentTime(Quelt::QUELT_ERR_UNAUTHORIZED, clock);
        // Still the loaded time: neither the click nor the failed reply moves the shown clock. It
        // follows the record when the reply with result 0 arrives.
        EXPECT_EQ(Shown(), "2024-05-10 12:00:00");
        page->DealCBSetCurrentTime(0, clock);
        EXPECT_EQ(Shown(), "2030-01-02 03:04:05");
        EXPECT_TRUE(TakeNotificationTexts().isEmpty());
        EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());
    });
    EXPECT_TRUE(sdk.sets.empty());
}

TEST_F(TimePageTest, TheClockTicksFromALeapDayIntoMarch) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // Pinned before Renew, so the page is built and ticks under this zone. The shown time
        // belongs to the device and must come out the same in all three.
        ScopedTimeZone pinned(zone);
        Renew();
        Open(1, [&] {
            Load([](Quelt::DevConfigEx_SettingTime& c) { c.deviceTime = "2024-02-29 23:59:59"; });
            EXPECT_EQ(Shown(), "2024-02-29 23:59:59");
            // The slot is protected, so it is called by name through the meta-object. On the same
            // thread the call is direct, and one second has been added when it returns: 23:59:59
            // on 29 February becomes midnight on 1 March.
            QMetaObject::invokeMethod(page.get(), "OnTimeOut");
            EXPECT_EQ(Shown(), "2024-03-01 00:00:00");
        });
    }
}

TEST_F(TimePageTest, DeviceZoneCodesOutsideTheTableMoveNoClock) {
    // One code below the table and one above it.
    for (int code : {-1, 40}) {
        SCOPED_TRACE(code);
        Renew();
        Open(1, [&] {
            Quelt::DevConfigEx_SettingTime* config = Load([code](Quelt::DevConfigEx_SettingTime& c) {
                c.timeZone = code;
                c.timeZoneDesc = "";
            });
            ASSERT_NE(config, nullptr);
            // No row is selected, so the page has no old offset to shift from when the user picks
            // the first zone.
            EXPECT_EQ(Combo("cmbTimeZone")->currentIndex(), -1);
            Combo("cmbTimeZone")->setCurrentIndex(45);  // code 1
            EXPECT_EQ(Shown(), "2024-05-10 12:00:00") << "an unknown zone is no ground for a shift";
            Combo("cmbTimeZone")->setCurrentIndex(94);  // code 13, known from here on
            // Now both zones are known. Code 13 is UTC+08:00 and code 1 is UTC+01:00, so 12:00
            // moves on by seven hours to 19:00.
            EXPECT_EQ(Shown(), "2024-05-10 19:00:00");
            Save();
            ASSERT_EQ(sdk.sets.size(), 1u);
            EXPECT_EQ(config->timeZone, 13);
            EXPECT_STREQ(config->timeZoneDesc.c_str(), "Beijing");
        });
    }
}

// The camera gets the 0-30 rule while the loaded period fits it. A loaded period of 100 does not,
// so the camera then gets the same label as the recorder, which has the wide range even for a
// period of 10.
TEST_F(TimePageTest, TheUpdatePeriodRuleFollowsTheDeviceTypeAndThePeriod) {
    struct Row {
        int64_t device;
        int period;
        const char* label;
        const char* accepted;
        const char* refused;
    };
    const Row rows[] = {
        {6, 10, "Minute(0-30)", "30", "31"},  // a camera
        {6, 100, "Min(0-65535)", "100", "0"},
        {1, 10, "Min(0-65535)", "65535", "65536"},  // a recorder
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.device << " " << row.period);
        Renew();
        Open(row.device, [&] {
            Load([&row](Quelt::DevConfigEx_SettingTime& c) { c.ntpPeriod = row.period; });
            EXPECT_EQ(Form<QLabel>("labelPeriod")->text(), row.label);
            EXPECT_EQ(Line("linePeriod")->text(), QString::number(row.period));
            const QValidator* validator = Line("linePeriod")->validator();
            // Copies, because validate takes its text by non-const reference.
            QString accepted = row.accepted, refused = row.refused;
            int pos = 0;
            EXPECT_EQ(validator->validate(accepted, pos), QValidator::Acceptable);
            EXPECT_NE(validator->validate(refused, pos), QValidator::Acceptable);
        });
    }
}

TEST_F(TimePageTest, HidingTheHeaderClosesThePageAndTheDaylightSavingPartCanGo) {
    // Created before Open so that it catches both signals: the one on opening and the one on
    // closing.
    QSignalSpy enable(page.get(), &CDeviceTimeSetup::sgnEnableParentWgt);
    Open(1, [&] {
        Load();
        QEvent hide(QEvent::Hide);
        // The event is sent by hand and the parent is not really hidden, so the panel closes
        // through the page's own reaction to it.
        QCoreApplication::sendEvent(&parent, &hide);
        EXPECT_FALSE(PanelOpen());
    });
    ASSERT_EQ(enable.size(), 2);
    // The second signal carries true: closing this way must enable the parent again, or it would
    // stay locked with no panel to close.
    EXPECT_TRUE(enable[1][0].toBool());
    page->CloseDTSCfg();
    // The whole daylight-saving part goes, labels and separator included. A control added to that
    // part belongs in this list too.
    for (const char* name : {"chkDSTEnable", "labelType", "labBTime", "labETIME", "widget", "wgtBeginTime",
                             "wgtEndTime", "lineDst"}) {
        EXPECT_TRUE(Form(name)->isHidden()) << name;
    }
    page->OpenDTSCfg();
    EXPECT_FALSE(Form("wgtBeginTime")->isHidden());
}

}  // namespace
