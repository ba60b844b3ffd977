// The "Notify" tab: what a scheme's notification part looks like after a
// pass through the tab, and which signals the switches send.
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmNotifyEditor/QAlarmNotifyEditor.h"
#include "AlertwrightFixture.h"
#include "Groundwork/QSpinBoxWithTip.h"

namespace AlertwrightTesting {
namespace {

// One round trip: the stream type and duration loaded into the tab, and the values GetData must
// then return.
struct NotifyCase {
    int streamIn, durationIn;
    int streamOut, durationOut;
};

TEST(NotifyTab, ASchemeComesBackAsTheTabKeepsIt) {
    // Stream types 1 to 3 and durations from 5 to 43200 come back unchanged. A duration outside
    // that range moves to the nearer limit, so 4 gives 5 and 50000 gives 43200, while stream types
    // 0, 4 and -1 all come back as 2.
    const NotifyCase cases[] = {
        {1, 20, 1, 20}, {2, 5, 2, 5},         {3, 43200, 3, 43200},
        {0, 4, 2, 5},   {4, 50000, 2, 43200}, {-1, 300, 2, 300},
    };
    // One tab serves all the rounds, so each UpdateData must also replace what the round before
    // left behind.
    QAlarmNotifyEditor tab;
    for (const NotifyCase& c : cases) {
        for (bool rowsShown : {true, false}) {
            AlarmNotify in;
            in.alarmSound = true;
            // Set opposite to detailsPopup, so that swapping the two switches fails in either
            // pass.
            in.emapTwinkle = !rowsShown;
            in.sendMail = true;
            in.detailsPopup = rowsShown;
            in.saveRecord = true;
            in.streamType = c.streamIn;
            in.duration = c.durationIn;
            tab.UpdateData(in, rowsShown);
            AlarmNotify out;
            // Starts opposite to the loaded value, so a GetData that copied the mail switch would
            // be noticed.
            out.sendMail = false;
            EXPECT_EQ(tab.GetData(out), 0);
            EXPECT_EQ(out.streamType, c.streamOut) << c.streamIn;
            EXPECT_EQ(out.duration, c.durationOut) << c.durationIn;
            EXPECT_TRUE(out.alarmSound);
            EXPECT_EQ(out.emapTwinkle, !rowsShown);
            EXPECT_EQ(out.detailsPopup, rowsShown);
            EXPECT_TRUE(out.saveRecord);
            // The tab neither shows nor writes the mail switch.
            EXPECT_FALSE(out.sendMail);
            // The tab is never shown, so isVisible would be false for every child; isHidden still
            // tells which rows were hidden explicitly.
            EXPECT_EQ(tab.findChild<QWidget*>("btnSaveRecord")->isHidden(), !rowsShown);
            tab.GetData(in);
            EXPECT_TRUE(in.sendMail);
        }
    }
}

TEST(NotifyTab, OnlyTheOperatorsClicksAreAnnounced) {
    QAlarmNotifyEditor tab;
    // The spies are attached before the loads, so a signal sent by UpdateData itself would be
    // counted.
    QSignalSpy changes(&tab, &QAlarmNotifyEditor::SgnEditorChange);
    QSignalSpy records(&tab, &QAlarmNotifyEditor::SignalSaveRecord);
    AlarmNotify all;
    all.alarmSound = all.emapTwinkle = all.detailsPopup = all.saveRecord = true;
    tab.UpdateData(all, true);
    tab.UpdateData(AlarmNotify(), true);
    EXPECT_TRUE(changes.isEmpty());

    QSpinBox* duration = tab.findChild<QSpinBox*>("spinBoxWitTip");
    EXPECT_FALSE(duration->isEnabled());
    auto* saveRecord = tab.findChild<KBGUI::KBSwitchButton*>("btnSaveRecord");
    QTest::mouseClick(saveRecord, Qt::LeftButton);
    // Stops the test here if nothing was sent, since at(0) needs an entry.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<AlarmNotify_e>(), SaveRecord);
    EXPECT_TRUE(changes.at(0).at(1).toBool());
    EXPECT_EQ(records.size(), 1);
    EXPECT_TRUE(duration->isEnabled());
    QTest::mouseClick(saveRecord, Qt::LeftButton);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes.at(1).at(1).toBool());
    // Switching off adds a change signal but no second SignalSaveRecord, which goes out only on
    // switching on.
    EXPECT_EQ(records.size(), 1);

    const std::pair<const char*, AlarmNotify_e> switches[] = {
        {"btnAlarmSound", AlarmSound}, {"btnEmapTinkle", EmapTwinkle}, {"btnDetailsPopup", DetailsPopup}};
    for (const auto& s : switches) {
        // Makes at(0) the signal of this click, not of an earlier one.
        changes.clear();
        QTest::mouseClick(tab.findChild<KBGUI::KBSwitchButton*>(s.first), Qt::LeftButton);
        ASSERT_EQ(changes.size(), 1) << s.first;
        EXPECT_EQ(changes.at(0).at(0).value<AlarmNotify_e>(), s.second);
    }
    EXPECT_TRUE(tab.findChild<QWidget*>("cmbStreamType")->isEnabled());
}

TEST(NotifyTab, TheMailAndStreamRowsStayHidden) {
    QAlarmNotifyEditor tab;
    tab.HideEmapAndEmail(true);
    EXPECT_TRUE(tab.findChild<QWidget*>("btnEmapTinkle")->isHidden());
    tab.HideEmapAndEmail(false);
    EXPECT_FALSE(tab.findChild<QWidget*>("btnEmapTinkle")->isHidden());
    EXPECT_FALSE(tab.findChild<QWidget*>("label_2")->isHidden());
    // HideEmapAndEmail(false) brings back the emap row only; these widgets stay hidden whichever
    // way it is called.
    for (const char* name : {"btnSendEmail", "label_3", "widgetSendEmail", "cmbStreamType", "labStreamType"})
        EXPECT_TRUE(tab.findChild<QWidget*>(name)->isHidden()) << name;
    tab.HideEmap(true);
    EXPECT_TRUE(tab.findChild<QWidget*>("label_2")->isHidden());
    QStringList streams = {"Main Stream"};
    tab.SetStreamTypes(streams);
    // The count is 3 although one name was passed, so the list's length does not decide the number
    // of entries.
    EXPECT_EQ(tab.findChild<QComboBox*>("cmbStreamType")->count(), 3);
    auto* duration = tab.findChild<QSpinBoxWithTip*>("spinBoxWitTip");
    // The limits in both texts match the clamping expected in the round-trip cases, so they must
    // change together.
    EXPECT_EQ(duration->GetTipText(), "During time should be among 5 and 43200 seconds.");
    EXPECT_EQ(duration->toolTip(), "5 - 43200S");
}

}  // namespace
}  // namespace AlertwrightTesting
