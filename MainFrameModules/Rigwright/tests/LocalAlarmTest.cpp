// The local alarm page on the simulated devices, opened from the device
// header: what it shows of an alarm input, copy runs (one send per reply,
// each target keeping its name), failures and lost replies, the output
// delay, the door actions and the defence times.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>

#include "Bellwork/CFloatDialog.h"
#include "WDXMoudleManager.h"
#include "AlarmPageFixture.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/QBtnListWidget.h"
#include "DeviceConfig/QCheckableComboBox.h"
#include "DeviceConfig/Schedule/QDefendTimesDlg.h"
#include "DeviceConfig/QLocalAlarm.h"
#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "Groundwork/PixmapButtonEx.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "Keystone/Testing.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// Drives the page through its own form widgets inside a modal run, while simulated devices hold
// the configuration it reads and writes. A test may seed a device by exporting, editing and
// importing its JSON, then opens the page, waits for the input to load, sets widgets and clicks
// Apply. Results are read from two sides: the requests kept in sdk.sent, which show order and
// pacing, and the device's exported alarms, which show what was stored. Page replies come
// asynchronously, so widgets are read only after a wait, and sdk.sent is cleared before Apply to
// leave out the loading reads.
constexpr int64_t kFourInputs = 21;
constexpr int64_t kOneInput = 22;
constexpr int64_t kStaleLogin = 23;

class LocalAlarmTest : public HeaderPageTest {
protected:
    // Looks the page up at each call, so no pointer is carried over from one Show to the next.
    DCM::QLocalAlarm* Alarm() const { return Header()->findChild<DCM::QLocalAlarm*>(); }
    // Searches the float dialog, since the form's widgets are found under it by object name. A
    // missing widget is reported with its name, but null is still returned, so a caller that
    // dereferences it at once will crash after the report.
    template <class T>
    T* Form(const char* name) const {
        T* child = Alarm()->GetFloatDialog()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Hides the base's longer RunPage. Show has to come first, because the page is looked up in
    // the header it brings up. When the page is missing, the assertion leaves this helper without
    // running the body, and the calling test goes on to its later checks.
    void RunPage(int64_t id, const std::function<void()>& body) {
        Show(id);
        ASSERT_NE(Alarm(), nullptr);
        HeaderPageTest::RunPage(Alarm(), Alarm()->GetFloatDialog(), "btnLocalAlarm", body);
    }
    // The combo changes its index as soon as it is set, so the index alone does not prove that the
    // input's record has come. The overlay must be gone too, and the list filled, before the form
    // is worth reading.
    bool WaitLoaded(int input) {
        return WaitFor([&] {
            return !Waiting() && Form<QComboBox>("cbxAlarmNum")->count() > 0 &&
                   Form<QComboBox>("cbxAlarmNum")->currentIndex() == input;
        });
    }
    // Ticks the copy targets as a user would, between opening and closing the list. The ids are
    // zero-based inputs and -1 is the "All" row. A click toggles the box, so an id given twice
    // ends up unticked, and an id without a row is passed over silently.
    void CopyTo(std::initializer_list<int> ids) {
        auto* combo = Form<DCM::QCheckableComboBox>("cbxOtherChannel");
        combo->OnBeginOper();
        auto* list = qobject_cast<QListWidget*>(combo->view());
        for (int id : ids) {
            for (int row = 0; row < list->count(); ++row) {
                if (list->item(row)->data(Qt::UserRole).toInt() != id) continue;
                qobject_cast<QCheckBox*>(list->itemWidget(list->item(row)))->click();
            }
        }
        combo->OnFinishOper();
    }
    // What the device holds.
    QJsonArray DeviceAlarms(int64_t id) const { return ExportedConfig(id).value("localAlarms").toArray(); }
    // The array handed to edit is a copy of the one in the export. It must be put back into the
    // object and the whole configuration imported again, or the change never reaches the device.
    void EditDevice(int64_t id, const std::function<void(QJsonArray&)>& edit) {
        QJsonObject config = ExportedConfig(id);
        QJsonArray alarms = config.value("localAlarms").toArray();
        edit(alarms);
        config["localAlarms"] = alarms;
        ImportConfig(id, config);
    }
    // Writes the requests in sending order as kind and input index, for example "set 2", so that a
    // whole run can be compared as one list.
    QStringList Sends() const {
        QStringList sends;
        for (const auto& s : sdk.sent) sends << QStringLiteral("%1 %2").arg(s.kind).arg(s.index);
        return sends;
    }
};

// Takes the alarm by value and overwrites only the named keys, so the other fields stay as the
// device had them. The caller must assign the result back, because toObject() also gives a copy.
QJsonObject With(QJsonObject alarm, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) alarm[it.key()] = it.value();
    return alarm;
}

TEST_F(LocalAlarmTest, TheInputsRecordMapsOntoTheControls) {
    EditDevice(kFourInputs, [](QJsonArray& alarms) {
        // The arrays are indexed by output and by door. alarmOuts {0, 1} turns on only the second
        // output, shown below as "2*". doorActions {4, 3} gives door 0 the action 4, shown as
        // staying closed, and door 1 the action 3, shown as staying open.
        alarms[0] = With(alarms[0].toObject(), {{"alarmOutEnable", true},
                                                {"alarmOuts", QJsonArray{0, 1}},
                                                {"doorLinkEnable", true},
                                                {"doorActions", QJsonArray{4, 3}},
                                                {"alarmOutDelay", 45},
                                                {"sensorType", 1}});
    });
    RunPage(kFourInputs, [&] {
        ASSERT_TRUE(WaitLoaded(0));
        EXPECT_EQ(Alarm()->GetFloatDialog()->windowTitle(), "External Alarm");
        auto* inputs = Form<QComboBox>("cbxAlarmNum");
        QStringList items;
        for (int i = 0; i < inputs->count(); ++i) items << inputs->itemText(i);
        EXPECT_EQ(items, QStringList({"1", "2", "3", "4"}));
        EXPECT_TRUE(Form<QCheckBox>("chkAlarmOutput")->isChecked());
        QStringList outputs;
        for (auto* b : Form<DCM::QBtnListWidget>("btnListAlarmOutput")->findChildren<PixmapButtonEx*>()) {
            outputs << b->text() + (b->IsHighLight() ? "*" : "");
        }
        EXPECT_EQ(outputs, QStringList({"1", "2*"}));
        EXPECT_EQ(Form<QLineEdit>("lineEditOutputDelay")->text(), "45");
        EXPECT_EQ(Form<QLabel>("label_7")->text(), "Second(1-300)");
        EXPECT_TRUE(Form<QCheckBox>("chkDoorLink")->isChecked());
        // The sensor type is loaded into the combo although the combo is hidden, so its value can
        // still be checked here.
        EXPECT_EQ(Form<QComboBox>("cbxDeviceType")->currentData().toInt(), 1);
        EXPECT_TRUE(Form<QComboBox>("cbxDeviceType")->isHidden());
        // The rows do not follow the door numbers: row 0 is "Door B" with door index 1, and row 1
        // carries door index 0. Code that needs a door must take it from the item data, not from
        // the row.
        auto* doors = Form<QComboBox>("cbxDoorChn");
        ASSERT_EQ(doors->count(), 2);
        EXPECT_EQ(doors->itemText(0), "Door B");
        EXPECT_EQ(doors->itemData(0).toInt(), 1);
        EXPECT_EQ(doors->itemData(1).toInt(), 0);
        EXPECT_TRUE(Form<QRadioButton>("rdoBtnAlwaysOpen")->isChecked()) << "door 1 stays open";
        doors->setCurrentIndex(1);
        EXPECT_TRUE(Form<QRadioButton>("rdoBtnAlwaysClose")->isChecked()) << "door 0 stays closed";

        auto* copy = Form<DCM::QCheckableComboBox>("cbxOtherChannel");
        EXPECT_TRUE(copy->isEnabled());
        // The boxes are only read here and none is clicked, so no copy target is chosen. Channel 1
        // is absent from the expected list because it is the input on show.
        copy->OnBeginOper();
        QStringList targets;
        auto* list = qobject_cast<QListWidget*>(copy->view());
        for (int row = 0; row < list->count(); ++row) {
            targets << qobject_cast<QCheckBox*>(list->itemWidget(list->item(row)))->text();
        }
        copy->OnFinishOper();
        EXPECT_EQ(targets, QStringList({"All", "Channel 2", "Channel 3", "Channel 4"}));
    });

    // One input and no doors: no copy list and no door rows.
    RunPage(kOneInput, [&] {
        ASSERT_TRUE(WaitLoaded(0));
        EXPECT_FALSE(Form<DCM::QCheckableComboBox>("cbxOtherChannel")->isEnabled());
        // The names belong to widgets of different classes, so they are looked up as plain
        // QWidget, which matches them all.
        for (const char* name : {"chkDoorLink", "cbxDoorChn", "rdoBtnAlwaysOpen", "line_3"}) {
            EXPECT_TRUE(Form<QWidget>(name)->isHidden()) << name;
        }
    });
}

// The outputs' numbered buttons, made as the device's record comes, stand
// in the Tab order where the page shows them: after the output switch,
// before the delay and the panel's buttons (not after Cancel).
TEST_F(LocalAlarmTest, TabReachesTheOutputsWhereThePageShowsThem) {
    EditDevice(kFourInputs, [](QJsonArray& alarms) {
        alarms[0] = With(alarms[0].toObject(), {{"alarmOutEnable", true}});
    });
    RunPage(kFourInputs, [&] {
        ASSERT_TRUE(WaitLoaded(0));
        QWidget* panel = Alarm()->GetFloatDialog();
        // Asks the panel again at each call, since the focus moves with every key press.
        const auto focused = [panel] { return panel->focusWidget(); };
        Form<QWidget>("chkAlarmOutput")->setFocus(Qt::TabFocusReason);
        QStringList order;
        for (int press = 0; press < 8; ++press) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            auto* number = qobject_cast<QAbstractButton*>(focused());
            // The numbered output buttons have no object name and are recorded by their text, such
            // as "1". Other widgets are recorded by object name.
            order << (focused()->objectName().isEmpty() && number != nullptr ? number->text()
                                                                             : focused()->objectName());
        }
        ASSERT_GE(order.size(), 2);
        EXPECT_EQ(order.first().toStdString(), "1") << order.join(' ').toStdString();
        // indexOf gives -1 when Tab did not reach the delay within the eight presses, so the
        // greater-than-zero check covers that case as well as a delay that comes first.
        const int delay = order.indexOf(QStringLiteral("lineEditOutputDelay"));
        EXPECT_GT(delay, 0) << order.join(' ').toStdString();
        EXPECT_LT(order.indexOf(QStringLiteral("1")), delay) << order.join(' ').toStdString();
    });
}

TEST_F(LocalAlarmTest, ACopyRunWritesEveryTargetOnePerReplyAndEachKeepsItsName) {
    RunPage(kFourInputs, [&] {
        ASSERT_TRUE(WaitLoaded(0));
        Form<QComboBox>("cbxAlarmNum")->setCurrentIndex(2);
        ASSERT_TRUE(WaitLoaded(2));
        Form<QLineEdit>("lineEditOutputDelay")->setText("77");
        // Clicking the first output turns it on, which makes the outputs {1, 0}. Together with the
        // delay of 77 this marks the values that the copies must carry.
        Form<DCM::QBtnListWidget>("btnListAlarmOutput")->findChildren<PixmapButtonEx*>().first()->click();
        CopyTo({-1});
        sdk.sent.clear();
        Form<QPushButton>("btnApply")->click();
        EXPECT_TRUE(Waiting());
        EXPECT_TRUE(WaitNotification("Save localalarm info successful!"));
        EXPECT_FALSE(Waiting());
    });
    // Input 2 is saved first. Each remaining target is then read before it is written, which is
    // how its own name survives the copy: "get 0" fetches "Zone 1", and "set 0" sends the copied
    // settings under that name. The source is not written twice, although "All" was ticked.
    EXPECT_EQ(Sends(), QStringList({"set 2", "get 0", "set 0", "get 1", "set 1", "get 3", "set 3"}));
    QStringList names;
    for (const auto& s : sdk.sent) {
        // A value above zero would mean that the page sent this request while an earlier one was
        // still unanswered.
        EXPECT_EQ(s.outstanding, 0) << "one request at a time: " << s.kind.toStdString() << " " << s.index;
        if (s.kind == "set") names << s.name;
    }
    EXPECT_EQ(names, QStringList({"Zone 3", "Zone 1", "Zone 2", "Zone 4"}));
    const QJsonArray alarms = DeviceAlarms(kFourInputs);
    ASSERT_EQ(alarms.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject alarm = alarms[i].toObject();
        EXPECT_EQ(alarm["name"].toString(), QStringLiteral("Zone %1").arg(i + 1));
        EXPECT_EQ(alarm["alarmOutDelay"].toInt(), 77) << i;
        EXPECT_EQ(alarm["alarmOuts"].toArray(), QJsonArray({1, 0})) << i;
    }
}

TEST_F(LocalAlarmTest, AFailedReplyStopsTheRunAndReloadsTheInput) {
    struct Row {
        int errorCode;
        const char* text;
    };
    // The same failure on input 1 is played with two codes: 0 brings the general text and
    // 0x11010029 the unauthorized one.
    for (const Row& row : {Row{0, "Failed to save localalarm info!"}, Row{0x11010029, "Unauthorized!"}}) {
        SCOPED_TRACE(row.text);
        sdk.FailSetOf(1, row.errorCode);
        notifications.clear();
        RunPage(kFourInputs, [&] {
            ASSERT_TRUE(WaitLoaded(0));
            Form<QComboBox>("cbxAlarmNum")->setCurrentIndex(2);
            ASSERT_TRUE(WaitLoaded(2));
            // The two rows use different delays because the first run leaves 55 in the inputs it
            // wrote. A repeated value would let the second run's check of input 0 pass without any
            // write.
            Form<QLineEdit>("lineEditOutputDelay")->setText(row.errorCode == 0 ? "55" : "66");
            CopyTo({-1});
            sdk.sent.clear();
            Form<QPushButton>("btnApply")->click();
            EXPECT_TRUE(WaitNotification(row.text));
            EXPECT_TRUE(WaitLoaded(2)) << "the input is read again";
        });
        // The run breaks off at "set 1": input 3 is neither read nor written. The closing "get 2"
        // is the reload of the input on show. Input 0 had already been saved and keeps its new
        // delay, as nothing is rolled back.
        EXPECT_EQ(Sends(), QStringList({"set 2", "get 0", "set 0", "get 1", "set 1", "get 2"}));
        EXPECT_FALSE(notifications.contains("Save localalarm info successful!"));
        const QJsonArray alarms = DeviceAlarms(kFourInputs);
        EXPECT_EQ(alarms[0].toObject()["alarmOutDelay"].toInt(), row.errorCode == 0 ? 55 : 66);
        EXPECT_NE(alarms[3].toObject()["alarmOutDelay"].toInt(), row.errorCode == 0 ? 55 : 66)
            << "the input after the failure is not written";
    }
}

TEST_F(LocalAlarmTest, EverySendOfARunEndsItsOverlayByTheTimeOutWhenTheReplyIsLost) {
    RunPage(kFourInputs, [&] {
        ASSERT_TRUE(WaitLoaded(0));
        // Two targets are ticked so that the run has more to send. The single "set 0" expected at
        // the end shows that a lost reply does not let it move on to them.
        CopyTo({1, 3});
        Testing::SetWaitDivisor(1000);  // the 20 s wait lasts 20 ms
        sdk.sent.clear();
        Quelt::Testing::DropNextReply();
        Form<QPushButton>("btnApply")->click();
        ASSERT_TRUE(Waiting());
        // The limit of 5 s lies well above the shortened wait and well below the full 20 s, so a
        // divisor that had no effect would fail here.
        EXPECT_TRUE(WaitFor([&] { return !Waiting(); }, 5000)) << "the overlay gives up";
        Testing::SetWaitDivisor(1);
    });
    EXPECT_EQ(Sends(), QStringList({"set 0"}));
}

TEST_F(LocalAlarmTest, TheOutputDelayMustLieBetween1And300) {
    RunPage(kFourInputs, [&] {
        ASSERT_TRUE(WaitLoaded(0));
        auto* delay = Form<QLineEdit>("lineEditOutputDelay");
        struct Row {
            const char* text;
            const char* refusal;  // empty: saved
        };
        const Row rows[] = {{"", "The outputdelay cannot be empty!"},
                            {"0", "The outputdelay must be between 1 and 300!"},
                            {"301", "The outputdelay must be between 1 and 300!"},
                            {"1", ""},
                            {"300", ""}};
        for (const Row& row : rows) {
            // setText does not go through the validator as typing does, so out-of-range text such
            // as "301" reaches the check behind Apply. Typing is tried separately at the end.
            delay->setText(row.text);
            sdk.sent.clear();
            notifications.clear();
            Form<QPushButton>("btnApply")->click();
            if (*row.refusal != '\0') {
                // A refusal is expected during the click itself, so it is read without waiting and
                // nothing may have been sent.
                EXPECT_EQ(TakeNotificationTexts(), QStringList({row.refusal})) << row.text;
                EXPECT_TRUE(sdk.sent.empty()) << row.text;
                continue;
            }
            EXPECT_TRUE(WaitNotification("Save localalarm info successful!")) << row.text;
            EXPECT_EQ(DeviceAlarms(kFourInputs)[0].toObject()["alarmOutDelay"].toInt(),
                      QByteArray(row.text).toInt());
        }
        delay->clear();
        // The letters are dropped and the digits 1, 2 and 3 fill the field, so the 4 no longer
        // fits.
        QTest::keyClicks(delay, "1a2b34");
        EXPECT_EQ(delay->text(), "123") << "digits only, three at most";
    });
}

TEST_F(LocalAlarmTest, DoorActionsAreKeptByTheDoorsOwnIndex) {
    RunPage(kFourInputs, [&] {
        ASSERT_TRUE(WaitLoaded(0));
        auto* doors = Form<QComboBox>("cbxDoorChn");
        EXPECT_FALSE(Form<QRadioButton>("rdoBtnAlwaysOpen")->isChecked());
        EXPECT_FALSE(Form<QRadioButton>("rdoBtnAlwaysClose")->isChecked());
        doors->setCurrentIndex(0);  // "Door B", door 1
        Form<QRadioButton>("rdoBtnAlwaysOpen")->click();
        doors->setCurrentIndex(1);  // "Door A", door 0
        EXPECT_FALSE(Form<QRadioButton>("rdoBtnAlwaysOpen")->isChecked());
        Form<QRadioButton>("rdoBtnAlwaysClose")->click();
        // Going back to the first row shows that its choice was kept while the other door was
        // being edited, before anything is saved.
        doors->setCurrentIndex(0);
        EXPECT_TRUE(Form<QRadioButton>("rdoBtnAlwaysOpen")->isChecked());
        Form<QPushButton>("btnApply")->click();
        EXPECT_TRUE(WaitNotification("Save localalarm info successful!"));
    });
    // Door 1 was set first, through row 0, yet its 3 lands in the second place. Stored by row, the
    // result would have been {3, 4}.
    EXPECT_EQ(DeviceAlarms(kFourInputs)[0].toObject()["doorActions"].toArray(), QJsonArray({4, 3}));
}

TEST_F(LocalAlarmTest, AStaleLoginReadsAsUnauthorizedAndLeavesNothingToSave) {
    RunPage(kStaleLogin, [&] {
        EXPECT_TRUE(WaitNotification("Unauthorized!"));
        EXPECT_EQ(Form<QComboBox>("cbxAlarmNum")->count(), 0);
        sdk.sent.clear();
        // The delay of 10 is within the accepted range, so the absence of a request comes from
        // there being no loaded input and not from a refused delay.
        Form<QLineEdit>("lineEditOutputDelay")->setText("10");
        Form<QPushButton>("btnApply")->click();
        EXPECT_TRUE(sdk.sent.empty());
    });
}

TEST_F(LocalAlarmTest, TheDefenceTimesAreEditedThroughTheSlotAndSavedWithTheInput) {
    struct Row {
        bool accept;
        const char* monday;  // the sections of day 1 on the device afterwards
    };
    // The cancelled edit comes first, while the device still has its full Monday. After the
    // accepted one the stored sections are split, and the cancel row could no longer expect a
    // whole day.
    for (const Row& row :
         {Row{false, "1 00:00:00-24:00:00"}, Row{true, "1 00:00:00-09:00:00|1 10:00:00-23:59:59"}}) {
        SCOPED_TRACE(row.accept);
        RunPage(kFourInputs, [&] {
            ASSERT_TRUE(WaitLoaded(0));
            bool edited = false;
            // The handler has to be in place before the slot is called, because the slot returns
            // only when the modal dialog has closed.
            WhenModal([&] {
                auto* dialog = qobject_cast<DCM::QDefendTimesDlg*>(QApplication::activeModalWidget());
                if (dialog == nullptr) return;
                // Cuts 32400 to 36000 seconds, that is 09:00 to 10:00, out of day 1. The full day
                // becomes 00:00:00-09:00:00 and 10:00:00-23:59:59, so its end is then written as
                // 23:59:59 and no longer as 24:00:00.
                dialog->GetRecPlan()->EraseSection(1, 0, 9 * 3600, 10 * 3600);
                edited = true;
                dialog->findChild<QPushButton*>(row.accept ? "btnOK" : "btnCancel")->click();
            });
            Alarm()->OnBtnDefenceTimeSectionClicked();
            EXPECT_TRUE(edited);
            Form<QPushButton>("btnApply")->click();
            EXPECT_TRUE(WaitNotification("Save localalarm info successful!"));
        });
        QStringList monday;
        for (const QJsonValue& v :
             DeviceAlarms(kFourInputs)[0].toObject()["defenceTimes"].toArray()[1].toArray()) {
            const QJsonArray s = v.toArray();
            // A section whose first number is 0 is left out. In the others, numbers 1 to 3 are the
            // start and 4 to 6 the end, as hour, minute and second.
            if (s[0].toInt() == 0) continue;
            monday << QStringLiteral("1 %1:%2:%3-%4:%5:%6")
                          .arg(s[1].toInt(), 2, 10, QChar('0'))
                          .arg(s[2].toInt(), 2, 10, QChar('0'))
                          .arg(s[3].toInt(), 2, 10, QChar('0'))
                          .arg(s[4].toInt(), 2, 10, QChar('0'))
                          .arg(s[5].toInt(), 2, 10, QChar('0'))
                          .arg(s[6].toInt(), 2, 10, QChar('0'));
        }
        EXPECT_EQ(monday.join('|'), row.monday);
    }
}

TEST_F(LocalAlarmTest, AReplyEmittedOnAnotherThreadArrivesQueuedWithNoTypeRegistered) {
    EXPECT_EQ(QMetaType::type("Quelt::DevConfigEx_Base*"), int(QMetaType::UnknownType));
    sdk.swallowType = 69;  // the page's read stays unanswered: the test answers it
    RunPage(kFourInputs, [&] {
        ASSERT_EQ(Sends(), QStringList({"get 0"}));
        Quelt::DevConfigEx_Base* pending = sdk.sent.back().record;
        DCM::QLocalAlarm* alarm = Alarm();
        // The page lives on the GUI thread, so a signal emitted from the worker has to reach its
        // slot through the event queue. The record is the one the page itself sent with its
        // unanswered read.
        std::thread worker([alarm, pending] { emit alarm->sgnGetInfo(763, 0, pending); });
        worker.join();
        // The join guarantees that the emit has finished, yet the list is still empty, because the
        // GUI thread has not processed events since. The wait below does so and lets the slot run.
        EXPECT_EQ(Form<QComboBox>("cbxAlarmNum")->count(), 0) << "queued to the GUI thread";
        EXPECT_TRUE(WaitFor([&] { return Form<QComboBox>("cbxAlarmNum")->count() == 4; }));
        EXPECT_FALSE(Waiting());
    });
    // Checked again after delivery, since handling the queued reply could itself have registered
    // the pointer type.
    EXPECT_EQ(QMetaType::type("Quelt::DevConfigEx_Base*"), int(QMetaType::UnknownType));
}

}  // namespace
