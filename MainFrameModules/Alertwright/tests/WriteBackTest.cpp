// The shown scheme goes back into the map whenever the shown source,
// category or type changes, and the map to the store on "Save"; device
// removals, the enable question and the host's window-restore request.
#include <QProcess>
#include <QStyle>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayEditor.h"
#include "AlertwrightFixture.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "KBPluginAPI/ModuleMessageEvent.h"

namespace AlertwrightTesting {
namespace {

// Follows a scheme through the page's widgets, the map behind them, seen through Schemes(), and
// the JSON file written on "Save". Edit() makes one fixed set of changes, and ExpectEdited() looks
// for them after the page has shown something else and come back. StoredScheme() and StoredCount()
// read the file in a separate Python process, so the check does not lean on the code that wrote
// it. Schemes are keyed by source id and alarm type. The plan here is 8:00 to 10:00 in seconds of
// the day (28800 / 3600 = 8, 36000 / 3600 = 10), unlike the whole-day default.
const AlarmDefenceTime_t kMorning = {{28800, 36000}};

// The scheme file's scheme of one key, as python3's json module reads it:
// "enable sound duration monday-periods", or "missing".
std::string StoredScheme(const QString& file, const QString& sourceId, int type) {
    // Python prints the values, so booleans read "True" and "False" and the periods come as a list
    // of lists, as in "True True 20 [[28800, 36000]]".
    return StoredValue(
        file, sourceId, type,
        R"(s["enable"], s["notify"]["alarmSound"], s["notify"]["duration"], s["defenceTime"][1])");
}

// Number of schemes in the file, or -1 if Python does not finish. If the file cannot be read,
// Python prints nothing to standard output and the result is 0.
int StoredCount(const QString& file) {
    QProcess python;
    python.start("python3", {"-c", "import json,sys; print(len(json.load(open(sys.argv[1]))))", file});
    if (!python.waitForFinished(60000)) return -1;
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().toInt();
}

// The number in the editor's name is the index into defenceTime, where 1 is Monday.
QAlarmDayEditor* Monday(EditorPeer& peer) { return peer.Child<QAlarmDayEditor>("editor1"); }

AlarmDefenceTime_t MondayPlan(EditorPeer& peer) {
    AlarmDefenceTime_t plan;
    Monday(peer)->GetData(plan);
    return plan;
}

// Arms the shown type, turns its alarm sound on and gives Monday a morning.
void Edit(EditorPeer& peer) {
    // Arming comes first: turning the sound on while disarmed would raise the question tested
    // further down. The clicks toggle, so both switches must be off beforehand.
    QTest::mouseClick(peer.Switch("btnOpenStatus"), Qt::LeftButton);
    QTest::mouseClick(peer.Switch("btnAlarmSound"), Qt::LeftButton);
    Monday(peer)->UpdateData(kMorning);
}

// The label names the kind of switch just made, so a failure tells which write-back lost the
// edits.
void ExpectEdited(EditorPeer& peer, const char* where) {
    EXPECT_TRUE(peer.Switch("btnOpenStatus")->isToggled()) << where;
    EXPECT_TRUE(peer.Switch("btnAlarmSound")->isToggled()) << where;
    EXPECT_EQ(MondayPlan(peer), kMorning) << where;
}

TEST_F(EditorTest, EditsSurviveSwitchesOfTypeCategoryAndSourceAndSaveStoresTheWholeMap) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickDevice(1));
    peer.Button("btnDevError")->click();
    peer.ClickType("listDevError", 29);
    Edit(peer);
    peer.ClickType("listDevError", 7);  // type
    // Type 7 must show its own defaults and not what type 29 left on the page. The default plan is
    // the whole day, 0 to 24 * 3600 - 1 = 86399.
    EXPECT_FALSE(peer.Switch("btnOpenStatus")->isToggled());
    EXPECT_EQ(MondayPlan(peer), AlarmDefenceTime_t({{0, 86399}}));
    peer.ClickType("listDevError", 29);
    ExpectEdited(peer, "type");
    peer.Button("btnAlarmIn")->click();  // category
    peer.Button("btnDevError")->click();
    // Picked again by hand, so the check does not depend on which type a category opens with.
    peer.ClickType("listDevError", 29);
    ExpectEdited(peer, "category");
    // Another source, though a channel of the same recorder, so the page has to keep the two apart
    // by their source ids.
    ASSERT_TRUE(peer.PickUnit(1002));  // source
    ASSERT_TRUE(peer.PickDevice(1));
    peer.Button("btnDevError")->click();
    peer.ClickType("listDevError", 29);
    ExpectEdited(peer, "source");
    // The marker of the armed type is on.
    EXPECT_TRUE(peer.List("listDevError")->Item(29)->IsOn());
    EXPECT_FALSE(peer.List("listDevError")->Item(7)->IsOn());

    // Switching has filled the map but written no file; that is left to "Save".
    ASSERT_FALSE(QFile::exists(SchemeFile()));
    peer.Button("btnSave")->click();
    EXPECT_EQ(StoredScheme(SchemeFile(), "1$1$0$0", 29), "True True 20 [[28800, 36000]]");
    // Merely shown types were stored with the defaults, and nothing else.
    EXPECT_EQ(StoredScheme(SchemeFile(), "1$1$0$0", 7), "False False 20 [[0, 86399]]");
    // The file holds as many schemes as the map, so none was left out or added on the way.
    EXPECT_EQ(StoredCount(SchemeFile()), peer.Schemes().size());
    EXPECT_TRUE(KBGUI::Testing::TakeNotifications().isEmpty());
}

TEST_F(EditorTest, AFailedSaveIsToldAndTheNextSaveRetries) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(1001));
    Edit(peer);
    // A folder where the file belongs: the store cannot write it.
    ASSERT_TRUE(QDir().mkpath(SchemeFile()));
    peer.Button("btnSave")->click();
    const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().text.contains("could not be saved"));
    // A failed save must leave the map alone, since it now holds the only copy of the edit.
    EXPECT_TRUE(peer.Schemes().value(Key("1$1$0$1001", peer.Cur().alarmType)).enable);
    // rmdir() removes only an empty folder, so this also shows that the failed save left nothing
    // inside.
    ASSERT_TRUE(QDir().rmdir(SchemeFile()));
    // Nothing was edited in between, so the button must still save although the page is unchanged
    // since the last try.
    peer.Button("btnSave")->click();
    EXPECT_EQ(StoredScheme(SchemeFile(), "1$1$0$1001", peer.Cur().alarmType),
              "True True 20 [[28800, 36000]]");
    EXPECT_TRUE(KBGUI::Testing::TakeNotifications().isEmpty());
}

TEST_F(EditorTest, AttachPictureIsOneValueForEverySchemeOfASource) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(1001));
    // Showing a type puts its scheme into the map, so these clicks give 1001 two schemes and 1002
    // one before the switch is used.
    peer.ClickType("listChannel", 3);
    peer.ClickType("listChannel", 1);
    ASSERT_TRUE(peer.PickUnit(1002));
    peer.ClickType("listChannel", 1);
    ASSERT_TRUE(peer.PickUnit(1001));
    KBGUI::KBSwitchButton* attach = peer.Switch("btnAttachPic");
    ASSERT_TRUE(attach->isToggled());
    QTest::mouseClick(attach, Qt::LeftButton);
    EXPECT_FALSE(peer.Schemes().value(Key("1$1$0$1001", 1)).attachPicture);
    // Type 3 is not on screen; its scheme changes because it belongs to the same source.
    EXPECT_FALSE(peer.Schemes().value(Key("1$1$0$1001", 3)).attachPicture);
    // The other channel of the same recorder is another source and keeps its value.
    EXPECT_TRUE(peer.Schemes().value(Key("1$1$0$1002", 1)).attachPicture);
    // Turning the picture off is silent; the notice about traffic comes when it is turned on,
    // below.
    EXPECT_TRUE(KBGUI::Testing::TakeNotifications().isEmpty());
    // Another type of the source shows the same value.
    peer.ClickType("listChannel", 4);
    EXPECT_FALSE(attach->isToggled());
    QTest::mouseClick(attach, Qt::LeftButton);
    const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().text, "Opening picture enable will increase traffic consumption.");
    EXPECT_TRUE(peer.Schemes().value(Key("1$1$0$1001", 3)).attachPicture);
}

TEST_F(EditorTest, TheDoorOpenSchemeIsSharedOutToEveryDoorOpenType) {
    // 198, 5101 and 5102 share "ACSOpenDoorEvent". 198 is in "ACSNormalEventEx" as well, which
    // lets the test pick it from the same list as 15.
    Groundwork::Testing::SetCatalogue({{25, "Chassis", {"ACSAlarmEvent"}},
                                       {120, "Invalid Card", {"ACSAbnormalEvent"}},
                                       {15, "Card Swipe", {"ACSNormalEventEx"}},
                                       {198, "Door Opened", {"ACSOpenDoorEvent", "ACSNormalEventEx"}},
                                       {5101, "Door Opened By Card", {"ACSOpenDoorEvent"}},
                                       {5102, "Door Opened By Button", {"ACSOpenDoorEvent"}}});
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(2301));
    peer.Button("btnNormal")->click();
    peer.ClickType("listNormal", 198);
    Edit(peer);
    // Leaving type 198 writes it back, and that is when its scheme is shared out.
    peer.ClickType("listNormal", 15);
    // 5101 and 5102 were not shown in this test, so their schemes can only have come from 198.
    for (int type : {198, 5101, 5102}) {
        const AlarmInfo info = peer.Schemes().value(Key("2$1$0$2301", type));
        EXPECT_TRUE(info.enable) << type;
        EXPECT_TRUE(info.notify.alarmSound) << type;
        EXPECT_EQ(info.defenceTime[1], kMorning) << type;
    }
    // The sharing stays within the door that was edited.
    EXPECT_FALSE(peer.Schemes().contains(Key("2$1$0$2302", 5101)));
}

TEST_F(EditorTest, ARemovalFromTheLogicThreadErasesTheDevicesSchemesOnTheGuiThread) {
    QDir().mkpath("Conf/User");
    QFile file(SchemeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three schemes belong to device 12, under different middle parts. "120$1$0$0" merely starts
    // with the same digits, so the match has to include the "$" after the device number.
    file.write(R"([{"key": {"sourceId": "12$1$0$-1", "alarmType": 178}, "enable": true},
                  {"key": {"sourceId": "12$1$0$12601", "alarmType": 25}, "enable": true},
                  {"key": {"sourceId": "12$3$0$9", "alarmType": 2}, "enable": true},
                  {"key": {"sourceId": "120$1$0$0", "alarmType": 1}, "enable": true},
                  {"key": {"sourceId": "1$1$0$1001", "alarmType": 1}, "enable": true}])");
    file.close();
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickDevice(12));
    // Set on the logic thread and polled on the GUI thread, hence atomic. The thread name is
    // stored before it, so the name is complete once the flag is seen.
    std::atomic<bool> emitted{false};
    std::string thread;
    // A direct connection runs the lambda on the thread that emits, which is how the test learns
    // that thread's name.
    QObject::connect(
        &Editor(), &QAlarmSchemeEditor::SgnDeleteDevie, &Editor(),
        [&](int64_t id) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            thread = name;
            if (id == 12) emitted = true;
        },
        Qt::DirectConnection);
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(12));
    // This wait must not handle queued events, or the page would already have dropped the source
    // by the check below. WaitFor() further down lets them through.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return emitted.load(); }, 5000));
    EXPECT_EQ(thread, "KWDXLogic");
    // Nothing changed before the GUI thread took the signal.
    EXPECT_EQ(peer.Cur().sourceId, "12$1$0$-1");
    ASSERT_TRUE(WaitFor([&] { return peer.Cur().sourceId.isEmpty(); }));
    QStringList left;
    for (const AlarmTypeInfo& key : peer.Schemes().keys()) left << key.sourceId;
    // The schemes of device 12 are gone whatever their unit or type, while device 120 keeps its
    // own.
    EXPECT_EQ(left, QStringList({"1$1$0$1001", "120$1$0$0"}));
    // The page shows no source any more; the next save, from another source,
    // writes nothing of the removed device.
    EXPECT_FALSE(peer.Button("btnSave")->isEnabled());
    ASSERT_TRUE(peer.PickUnit(1001));
    // Showing the channel may add a scheme for the type it opens with. If that key is already
    // there the file ends with 2 schemes, otherwise with 3.
    const bool shownIsStored = peer.Schemes().contains(peer.Cur());
    peer.Button("btnSave")->click();
    EXPECT_EQ(StoredScheme(SchemeFile(), "12$1$0$-1", 178), "missing");
    EXPECT_EQ(StoredCount(SchemeFile()), shownIsStored ? 2 : 3);
}

// Values left on screen for a device that is gone would take edits that no
// write-back keeps: removing the shown device clears the page; removing
// another one leaves it as it is.
TEST_F(EditorTest, RemovingTheShownDeviceClearsTheTabs) {
    const struct {
        const char* name;
        int64_t removed;
        bool cleared;
    } cases[] = {{"the shown device", 12, true}, {"another device", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case removed a device and may have left schemes, so the editor, the site
        // and the scheme file all start anew.
        m_editor.reset();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(FixtureSite().toStdString()));
        QFile::remove(SchemeFile());
        EditorPeer peer = Peer();
        ASSERT_TRUE(peer.PickDevice(12));
        Edit(peer);
        ASSERT_TRUE(peer.Switch("btnOpenStatus")->isToggled());
        ASSERT_EQ(MondayPlan(peer), kMorning);

        // Queued after the page's own handling of the same removal.
        bool handled = false;
        QObject::connect(
            &Editor(), &QAlarmSchemeEditor::SgnDeleteDevie, &Editor(),
            [&](int64_t id) { handled = handled || id == c.removed; }, Qt::QueuedConnection);
        ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(c.removed));
        ASSERT_TRUE(WaitFor([&] { return handled; }));
        EXPECT_EQ(peer.Cur().sourceId.isEmpty(), c.cleared);
        EXPECT_EQ(peer.Switch("btnOpenStatus")->isToggled(), !c.cleared);
        EXPECT_EQ(peer.Switch("btnAlarmSound")->isToggled(), !c.cleared);
        // A cleared page shows the plan of a new AlarmInfo; an untouched one keeps the edited
        // morning.
        EXPECT_EQ(MondayPlan(peer), c.cleared ? AlarmInfo().defenceTime[1] : kMorning);
        EXPECT_EQ(peer.Child<QWidget>("wndSettings")->isEnabled(), !c.cleared);
        EXPECT_EQ(peer.Child<QWidget>("wndOption")->isEnabled(), !c.cleared);
        // Kind() is negative while no source is shown.
        EXPECT_EQ(peer.Kind() < 0, c.cleared);
        for (const AlarmTypeInfo& key : peer.Schemes().keys())
            EXPECT_FALSE(key.sourceId.startsWith(QString::number(c.removed) + "$"))
                << key.sourceId.toStdString();
    }
}

TEST_F(EditorTest, TabsStandOverlappingAndLinkDoorOnlyBesideExternalAlarmOfAnAccessController) {
    EditorPeer peer = Peer();
    Editor().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor()));
    // The tabs shown, each 120 px wide or as wide as its caption needs clear
    // of the 14 px its neighbours overlap on either side, with the room a
    // tab bar gives a caption beside each, each overlapping the one before.
    const auto tabs = [&peer] {
        // Walks the tabs from left to right and checks their places, then returns the names of
        // those shown so the caller can compare the set.
        QStringList shown;
        int x = 0;
        for (const char* name : {"btnNotify", "btnVideo", "btnLinkDoor", "btnAlarmOut", "btnDefTime"}) {
            QAbstractButton* tab = peer.Button(name);
            // Skipped without moving x on, so the tabs after a hidden Link Door must close the
            // gap.
            if (name == std::string("btnLinkDoor") && tab->isHidden()) continue;
            shown << name;
            EXPECT_EQ(tab->x(), x) << name;
            EXPECT_EQ(tab->y() + tab->height(), peer.Child<QWidget>("wndTabContainer")->height()) << name;
            // The style's space counts for both sides together, so half of it goes to each. A
            // caption of 110 px with 12 px of room needs 110 + 2 * (14 + 12) = 162 px, more than
            // the minimum of 120.
            const int room = tab->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tab) / 2;
            EXPECT_EQ(tab->width(),
                      std::max(120, tab->fontMetrics().horizontalAdvance(tab->text()) + 2 * (14 + room)))
                << name;
            // The next tab starts 14 px before this one ends: tabs 120 px wide stand at 0, 106 and
            // 212.
            x += tab->width() - 14;
        }
        return shown;
    };
    ASSERT_TRUE(peer.PickUnit(2301));  // a door: Alarm Event without External Alarm
    EXPECT_EQ(tabs(), QStringList({"btnNotify", "btnVideo", "btnAlarmOut", "btnDefTime"}));
    ASSERT_TRUE(peer.PickDevice(2));  // access controller with inputs: External Alarm
    EXPECT_EQ(peer.CheckedCategory(), "btnAlarmIn");
    EXPECT_FALSE(peer.Button("btnLinkDoor")->isHidden());
    EXPECT_EQ(tabs(), QStringList({"btnNotify", "btnVideo", "btnLinkDoor", "btnAlarmOut", "btnDefTime"}));
    peer.Button("btnLinkDoor")->click();
    peer.Button("btnAlarmIn")->click();
    // Clicking External Alarm while it is already the category keeps the chosen tab.
    EXPECT_TRUE(peer.Button("btnLinkDoor")->isChecked());
    peer.Button("btnAlarm")->click();
    // Alarm Event has no Link Door tab, so the page must leave it for the first tab instead of
    // showing the contents of a hidden one.
    EXPECT_TRUE(peer.Button("btnNotify")->isChecked());
    EXPECT_TRUE(peer.Button("btnLinkDoor")->isHidden());
}

struct QuestionCase {
    // The button value queued as the operator's reply to the question.
    int answer;
    // Whether the type is armed after that reply.
    bool enabled;
};

// The question offers to arm the type, but the notification itself stays on whichever way it is
// answered.
TEST_F(EditorTest, TurningANotificationOnWhileDisarmedAsksToArm) {
    const QuestionCase cases[] = {{1024, true}, {0x2000, false}};
    EditorPeer peer = Peer();
    ASSERT_TRUE(peer.PickUnit(1001));
    for (const QuestionCase& c : cases) {
        // Disarmed, sound off: both by the operator's clicks.
        if (peer.Switch("btnOpenStatus")->isToggled())
            QTest::mouseClick(peer.Switch("btnOpenStatus"), Qt::LeftButton);
        if (peer.Switch("btnAlarmSound")->isToggled())
            QTest::mouseClick(peer.Switch("btnAlarmSound"), Qt::LeftButton);
        // Disarming and turning the sound off must not ask anything; a box here would also spoil
        // the count below.
        ASSERT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());
        KBGUI::Testing::QueueMessageBoxAnswers({c.answer});
        QTest::mouseClick(peer.Switch("btnAlarmSound"), Qt::LeftButton);
        const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.first().title, "Prompt");
        EXPECT_EQ(boxes.first().text, "The alarm switch is not enabled. Do you want to enable it right now?");
        // Both replies together: 1024 + 0x2000 = 1024 + 8192 = 9216.
        EXPECT_EQ(boxes.first().buttons, 9216);
        EXPECT_EQ(boxes.first().defaultButton, KBGUI::KBMessageBox::kNegative) << "Enter answers No";
        EXPECT_EQ(peer.Switch("btnOpenStatus")->isToggled(), c.enabled);
        // The marker in the type list follows the arming switch at once, without a change of type.
        EXPECT_EQ(peer.List("listChannel")->Item(peer.Cur().alarmType)->IsOn(), c.enabled);
        EXPECT_TRUE(peer.Switch("btnAlarmSound")->isToggled());
    }
    // Switched off, or while armed: no question.
    QTest::mouseClick(peer.Switch("btnAlarmSound"), Qt::LeftButton);
    // The last case left the type disarmed and the click above turned the sound off, so this arms
    // it and the next click turns the sound on while armed.
    peer.Switch("btnOpenStatus")->setToggle(true);
    QTest::mouseClick(peer.Switch("btnAlarmSound"), Qt::LeftButton);
    EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());
}

TEST_F(EditorTest, TheRestoreRequestIsAnsweredOnlyWhenTheLastPageIsResumed) {
    Editor().show();
    for (int startPage : {0, 4}) {
        // The object is shared by the whole process, so the value is put back to 0 after the loop
        // for later tests.
        QSystem::GetInstance()->m_nInitialPage = startPage;
        QRecoverSubWndBase* answer = nullptr;
        // The event carries the address of the local pointer as an integer, and the editor answers
        // by writing to it. sendEvent() returns after the handling, so the pointer outlives its
        // use.
        ModuleMessageEvent event(106, 77, reinterpret_cast<qint64>(&answer));
        QCoreApplication::sendEvent(&Editor(), &event);
        if (startPage != 4) {
            EXPECT_EQ(answer, nullptr);
            continue;
        }
        ASSERT_NE(answer, nullptr);
        // The 77 sent with the event comes back, which ties the answer to the window that was
        // asked for.
        EXPECT_EQ(answer->WinId(), 77);
        EXPECT_EQ(answer->Module(), MODULE_INDEX_ALARMCONFIG);
        EXPECT_EQ(answer->ClassName(), "QRecoverSubWndBase");
        EXPECT_TRUE(answer->IsVisible());
        // The receiver of the answer owns it, so the test deletes it.
        delete answer;
    }
    QSystem::GetInstance()->m_nInitialPage = 0;
    // Other codes are left alone.
    QRecoverSubWndBase* answer = nullptr;
    ModuleMessageEvent other(107, 77, reinterpret_cast<qint64>(&answer));
    QCoreApplication::sendEvent(&Editor(), &other);
    EXPECT_EQ(answer, nullptr);
}

}  // namespace
}  // namespace AlertwrightTesting
