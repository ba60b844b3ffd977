// The real-time list's handling: results by state and flag, alarms removed on
// the device, the prompt write of results and a refused write, the write of
// what is pending when the list goes, the check-all box, the batch write on a pool
// thread behind the wait dialog; and the automatic pop-ups.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlertdeckFixture.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "KBGui/KBWaitDialog.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/Testing.h"
#include "ListProbe.h"
#include "Launcher.h"
#include "SideConnection.h"
#include "TestHost.h"
#include "kbtest/Wait.h"

#include <signal.h>

#include <cstdio>
#include <functional>

namespace {

using AlertdeckTest::BoundHost;
using AlertdeckTest::Event;
using AlertdeckTest::ListProbe;
using AlertdeckTest::RecordingDevices;
using AlertdeckTest::WaitFor;
using Counts = QMap<int, QPair<int, int>>;
using Operation = RecordingDevices::Operation;

using AlertdeckTest::kNoon;

using AlertdeckTest::Store;

// Every stored event by id.
QMap<int, AlarmEventHandleInfo> Stored() {
    // The rows are keyed by event id, so a test can look up one event whatever order the store
    // returns them in. An id with no row gives a default entry from value(), not a failure.
    QList<AlarmEventHandleInfo> rows;
    Store()->QueryAlarmCurDayDate(AlarmQueryCondition(), -1, rows, 0, 1000, -1);
    QMap<int, AlarmEventHandleInfo> byId;
    for (const AlarmEventHandleInfo& r : rows) byId.insert(r.event.eventId, r);
    return byId;
}

// A handling result of the entry: handled by "guard" now.
AlarmEventHandleInfo Handled(AlarmEventHandleInfo info, int state = 2) {
    // The parameter is a copy, so the caller's entry keeps its old state and can still be compared
    // or handled again. The time comes from Alertdeck's own clock, which the fixture holds at
    // kNoon, and the remark repeats that same time.
    info.dealState = state;
    info.handler = "guard";
    info.handleTime = Alertdeck::CurrentDateTime();
    info.remark = " Handling Time:" + info.handleTime.toString("yyyy-MM-dd hh:mm:ss");
    return info;
}

// Pop-up switched on for these sources and types (or switched off).
void Schemes(const QList<AlarmTypeInfo>& keys, bool popup = true) {
    // A scheme is found by source and type together, so a pop-up test has to pass the typeInfo of
    // each event it will raise. An empty list saves an empty map, which is how a test takes a
    // scheme away again.
    QMap<AlarmTypeInfo, AlarmInfo> schemes;
    for (const AlarmTypeInfo& key : keys) {
        AlarmInfo info;
        info.notify.detailsPopup = popup;
        schemes.insert(key, info);
    }
    // In a helper function a failed ASSERT returns from the helper only. The calling test would go
    // on without its schemes and fail later, where a pop-up is missing.
    ASSERT_TRUE(AlarmSchemeManager::Instance()->SaveAlarmInfo(schemes, true));
}

// Base of the list tests: a loaded site, a clock held at noon, frozen list timers and a recorder
// in place of the host's devices. A test takes events with Take, moves the list on by calling Tick
// or OnUpdateAlarmDB itself, and then compares the list, the store, the recorded device calls and
// the notices.
class ListHandlingTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // With the timers frozen a test decides when rows are drawn and results written. A test
        // that needs a timed write sets that period itself before it creates its list, as the
        // write-back test does with 100 ms.
        AlertdeckTest::FreezeListTimers();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
        Alertdeck::SetCurrentDateTimeForTest(kNoon.toMSecsSinceEpoch());
        // Taking the notifications also empties them. Tests that expect exactly one notice would
        // otherwise count those left by an earlier test.
        KBGUI::Testing::TakeNotifications();
        // The recorder is in the host before the registry is asked for the module, so the list's
        // device calls end up in m_devices.operations.
        m_bound.host.devices = &m_devices;
        m_bound.registry.GetMoudleManager(theApp);
    }
    void TearDown() override { Alertdeck::SetCurrentDateTimeForTest(-1); }

    // Stores the event and takes it into the list; the entry as listed.
    AlarmEventHandleInfo Take(ListProbe& list, AlarmEvent e) {
        // The event goes into the store before the list sees it, because the later checks find its
        // row by the id that the listed entry carries.
        EXPECT_TRUE(Store()->InsertAlarmEvent(e));
        list.AddAlarmEventInfoItem(e);
        // A newly taken event stands at the front of the entries, so the first one is the event
        // just added. Tests that take several events find the latest at index 0.
        return list.Entries().first();
    }
    // Seconds are counted from the frozen noon and may be negative: Today(-10) is 11:59:50 and
    // Today(31) is 12:00:31.
    static qint64 Today(int seconds = 0) { return kNoon.toSecsSinceEpoch() + seconds; }

    RecordingDevices m_devices;
    BoundHost m_bound;
};

TEST_F(ListHandlingTest, OnlyANewHandledResultIsTakenCountedAndQueued) {
    struct Row {
        int state;
        bool bHandled;
        bool taken;
    };
    // Only state 2 with bHandled false is taken. The same state with bHandled true, and the states
    // 8 and 16, must leave the queue, the counts, the entry and the drawn row as they were.
    for (const Row& r :
         {Row{2, false, true}, Row{2, true, false}, Row{8, false, false}, Row{16, false, false}}) {
        ListProbe list;
        const AlarmEventHandleInfo entry = Take(list, Event(1, 1, 0, Today()));
        // A pair holds the unhandled count first and the handled count second. A taken result
        // moves one alarm across, from {1, 0} to {0, 1}, so the sum stays the same.
        list.SetCounts({{1, {1, 0}}});
        list.Tick();
        QSignalSpy confirmed(&list, &Alertdeck::QAlarmEventListsView::SignalConfirmAlarmEvent);
        list.OnHandleFinish(Handled(entry, r.state), r.bHandled, false);
        EXPECT_EQ(list.PendingResults(), r.taken ? 1 : 0) << r.state << r.bHandled;
        EXPECT_EQ(confirmed.size(), r.taken ? 1 : 0);
        EXPECT_EQ(list.Counts(), r.taken ? (Counts{{1, {0, 1}}}) : (Counts{{1, {1, 0}}}));
        EXPECT_EQ(list.Entries().first().dealState, r.taken ? 2 : 16);
        // The drawn row carries its own copy of the entry. It is checked apart from Entries()
        // because a change to one does not show that the other has followed.
        const auto shown = list.View()->GetVariantItem(list.View()->GetGraphicsItems().first());
        EXPECT_EQ(shown.value<AlarmEventHandleInfo>().dealState, r.taken ? 2 : 16);
    }
}

TEST_F(ListHandlingTest, ResultsAreWrittenTogetherAMomentAfterTheFirstIsTaken) {
    // The period is set before the list exists, and is short enough for the WaitFor below, which
    // allows 2000 ms. Both results go out with the one write that the first of them started.
    Alertdeck::ListPeriods().writeBackMs = 100;
    ListProbe list;
    const AlarmEventHandleInfo a = Take(list, Event(1, 1, 0, Today(-10)));
    const AlarmEventHandleInfo b = Take(list, Event(1, 1, 1, Today(-9)));
    list.OnHandleFinish(Handled(a), false, false);
    list.OnHandleFinish(Handled(b), false, false);
    EXPECT_EQ(Stored().value(a.event.eventId).dealState, 16) << "a moment later, not at once";
    ASSERT_TRUE(WaitFor([&] { return list.PendingResults() == 0; }, 2000));
    EXPECT_EQ(Stored().value(a.event.eventId).dealState, 2);
    EXPECT_EQ(Stored().value(a.event.eventId).handler, "guard");
    EXPECT_EQ(Stored().value(b.event.eventId).dealState, 2);
}

// The store refuses the write: the guard is told, the results wait for the
// next write and are not lost.
TEST_F(ListHandlingTest, ARefusedWriteIsToldAndKeptForTheNext) {
    ListProbe list;
    const AlarmEventHandleInfo a = Take(list, Event(1, 1, 0, Today()));
    SideConnection side;
    ASSERT_TRUE(side.Refuse(a.event.eventId));
    list.OnHandleFinish(Handled(a), false, false);
    // Called directly in place of the frozen timer. The refused write leaves the row at 16 and the
    // result in the queue, so the second call after Allow can store it without the guard handling
    // the alarm again.
    list.OnUpdateAlarmDB();
    EXPECT_EQ(Stored().value(a.event.eventId).dealState, 16);
    EXPECT_EQ(list.PendingResults(), 1);
    const auto notices = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "The handling could not be saved; it is saved again with the next one.");
    ASSERT_TRUE(side.Allow());
    list.OnUpdateAlarmDB();
    EXPECT_EQ(Stored().value(a.event.eventId).dealState, 2);
    EXPECT_EQ(list.PendingResults(), 0);
}

TEST_F(ListHandlingTest, WhatIsPendingOrStillOnItsWayIsWrittenWhenTheListGoes) {
    // The ids are kept outside the block because the list and its entries are gone by the time the
    // store is read.
    int queuedId = 0, pendingId = 0;
    {
        auto* list = new ListProbe;
        const AlarmEventHandleInfo pending = Take(*list, Event(1, 1, 0, Today()));
        const AlarmEventHandleInfo queued = Take(*list, Event(1, 1, 1, Today()));
        pendingId = pending.event.eventId;
        queuedId = queued.event.eventId;
        list->OnHandleFinish(Handled(pending), false, false);
        // A dialog's result comes through a queued call, here not yet delivered.
        QMetaObject::invokeMethod(list, "OnHandleFinish", Qt::QueuedConnection,
                                  Q_ARG(AlarmEventHandleInfo_t, Handled(queued)), Q_ARG(bool, false),
                                  Q_ARG(bool, false));
        // Qt drops the undelivered queued calls of an object that is destroyed. The queued result
        // therefore reaches the store only if the list takes it in during its own destruction,
        // before the last write.
        delete list;
    }
    const auto stored = Stored();
    EXPECT_EQ(stored.value(pendingId).dealState, 2);
    EXPECT_EQ(stored.value(queuedId).dealState, 2);
    EXPECT_EQ(stored.value(queuedId).handler, "guard");
}

TEST_F(ListHandlingTest, RemovingAnAlarmNeedsFourPartsAndAnOnlineDevice) {
    struct Row {
        QString source;
        bool taken;
        std::vector<Operation> operations;
        QString notice;
    };
    // A source has four parts split by "$": the first names the device and the last the node.
    // "1$3$0$1101" leads to a call on device 1, input 0. "1$3$1101" has only three parts and
    // device 12 is offline, so both are turned down with a notice.
    const Row rows[] = {
        {"1$3$0$1101", true, {{1, 0, 0, 2, true}}, ""},
        {"1$3$1101", false, {}, "The alarm source is not known, the alarm cannot be removed."},
        {"12$3$0$1201", false, {}, "Device offline, the operation is not supported."},
        // A node the device manager does not know names no input.
        {"1$3$0$9999", true, {}, ""},
    };
    for (const Row& r : rows) {
        // The recorder belongs to the fixture and lives through all rows, so the calls of the row
        // before must be cleared or they would be compared again.
        m_devices.operations.clear();
        ListProbe list;
        AlarmEvent e = Event(1080, 1, 0, Today());
        e.typeInfo.sourceId = r.source;
        const AlarmEventHandleInfo entry = Take(list, e);
        // The last argument asks for the alarm to be removed on the device as well. When that is
        // turned down the handling result is not queued either, so the entry does not show handled
        // while the removal was refused.
        list.OnHandleFinish(Handled(entry), false, true);
        EXPECT_EQ(list.PendingResults(), r.taken ? 1 : 0) << r.source.toStdString();
        EXPECT_EQ(m_devices.operations, r.operations) << r.source.toStdString();
        const auto notices = KBGUI::Testing::TakeNotifications();
        EXPECT_EQ(notices.isEmpty() ? QString() : notices.last().text, r.notice);
    }
}

TEST_F(ListHandlingTest, TheRemoveArgumentsFollowTheType) {
    struct Row {
        int type;
        std::vector<Operation> operations;
    };
    // Node 1102 is input 1 of device 1, the second number of each call. Types 6, 639, 1104 and
    // 1142 share the arguments -1 and 0, type 1080 uses 0 and 2, and type 1 makes no device call
    // at all.
    const Row rows[] = {{6, {{1, 1, -1, 0, true}}},    {639, {{1, 1, -1, 0, true}}},
                        {1104, {{1, 1, -1, 0, true}}}, {1142, {{1, 1, -1, 0, true}}},
                        {1080, {{1, 1, 0, 2, true}}},  {1, {}}};
    ListProbe list;
    for (const Row& r : rows) {
        m_devices.operations.clear();
        list.RemoveAlarm("1$3$0$1102", r.type);
        EXPECT_EQ(m_devices.operations, r.operations) << r.type;
    }
    m_devices.operations.clear();
    list.RemoveAlarm("99$3$0$1102", 6);
    EXPECT_TRUE(m_devices.operations.empty()) << "a device the manager does not have";
}

TEST_F(ListHandlingTest, TheRemovedZoneAlarmEndsOnTheDevice) {
    ListProbe list;
    Quelt::Testing::RaiseAlarm(1, 1101, 1080, true);
    // The device state changes some time after the alarm is raised. Without this wait the check
    // for 0 active inputs at the end could pass before the alarm had even begun.
    ASSERT_TRUE(WaitFor([] {
        Quelt::Testing::DeviceStateView state;
        return Quelt::Testing::DeviceState(1, state) && state.activeAlarmInputs == 1;
    }));
    AlarmEvent e = Event(1080, 1, 0, Today());
    e.typeInfo.sourceId = "1$3$0$1101";
    list.OnHandleFinish(Handled(Take(list, e)), false, true);
    // The call goes through the recorder to the simulated device, so this checks the effect on the
    // device and not just the arguments of the call.
    EXPECT_TRUE(WaitFor([] {
        Quelt::Testing::DeviceStateView state;
        return Quelt::Testing::DeviceState(1, state) && state.activeAlarmInputs == 0;
    }));
}

TEST_F(ListHandlingTest, TheAllBoxFollowsTheTicksAndTicksTheWholeList) {
    ListProbe list;
    list.resize(600, 2600);
    for (int i = 0; i < 20; ++i) Take(list, Event(1, 1, 0, Today(i)));
    list.OnBtnBatchHandleClick();
    list.Tick();
    auto* all = list.findChild<QCheckBox*>("chkAll");
    Groundwork::CustomItemViewWidget* view = list.View();
    const QList<QGraphicsItem*> items = view->GetGraphicsItems();
    // The list holds 20 entries but only 18 are on the page. That is why 17 ticks leave the box
    // partly checked and the 18th checks it, and why the two entries off the page can only be
    // marked through the box.
    ASSERT_EQ(items.size(), 18);
    // Does what a click on a row's box does, in the same order: the view holds the new tick first,
    // then the list is told and works out the state of "All". Calling only one of the two would
    // leave the view and the entries apart.
    auto tick = [&](QGraphicsItem* item, bool on) {
        view->SetBtnChecked(item, 0, on);
        list.OnBtnClick(0, view->GetVariantItem(item));
    };
    for (int i = 0; i < 17; ++i) tick(items[i], true);
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    tick(items[17], true);
    EXPECT_EQ(all->checkState(), Qt::Checked);
    // Checked marks every unhandled entry, those off the page too.
    for (const AlarmEventHandleInfo& e : list.Entries()) EXPECT_TRUE(e.checked);
    tick(items[3], false);
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(list.Entries()[3].checked);
    // From partial a click on the box checks it (through the partial state).
    all->setCheckState(Qt::Unchecked);
    // Unchecking the box has cleared the tick of each drawn row, so the 18 selected items counted
    // after the click come from that click alone.
    EXPECT_TRUE(view->GetAllSelectItems().isEmpty());
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_EQ(view->GetAllSelectItems().size(), 18);
    // A handled entry's box changes neither the box nor the marks.
    all->setCheckState(Qt::Unchecked);
    list.OnHandleFinish(Handled(list.Entries()[0]), false, false);
    AlarmEventHandleInfo handled = list.Entries()[0];
    list.OnBtnClick(0, QVariant::fromValue(handled));
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    EXPECT_FALSE(list.Entries()[0].checked);
}

// In batch mode an alarm arriving comes unticked: "All" ticked shows partly
// ticked at once (read so), and ticked again, by a click or by Space, it
// ticks every unhandled entry, the new one too. Outside batch mode, or with
// "All" unticked or partly ticked already, an arrival leaves it as it is.
TEST_F(ListHandlingTest, AnAlarmArrivingUntickedLeavesAllPartlyTickedUntilItIsTickedAgain) {
    ListProbe list;
    // At most six entries are taken in this test. They all have to be on the page, since the last
    // check compares the number of ticked rows with the number of entries.
    list.resize(600, 800);
    auto* all = list.findChild<QCheckBox*>("chkAll");
    Take(list, Event(1, 1, 0, Today(0)));
    EXPECT_EQ(all->checkState(), Qt::Unchecked) << "outside batch mode";
    list.OnBtnBatchHandleClick();
    list.Tick();
    const auto arrive = [&](int second) {
        Take(list, Event(1, 1, 0, Today(second)));
        list.Tick();
    };
    arrive(1);
    EXPECT_EQ(all->checkState(), Qt::Unchecked) << "nothing ticked";
    // The same steps run once for the mouse and once for the keyboard, as a focus or key handling
    // fault would show in only one of them.
    const struct {
        const char* how;
        std::function<void()> tickAll;
    } ways[] = {{"a click", [all] { QTest::mouseClick(all, Qt::LeftButton); }},
                {"Space", [all] {
                     all->setFocus(Qt::TabFocusReason);
                     QTest::keyClick(all, Qt::Key_Space);
                 }}};
    // Runs on across both ways, so each alarm is later than those before it: seconds 2 and 3
    // arrive for the click, 4 and 5 for Space.
    int second = 2;
    for (const auto& way : ways) {
        all->setCheckState(Qt::Checked);
        for (const AlarmEventHandleInfo& e : list.Entries()) ASSERT_TRUE(e.checked) << way.how;
        arrive(second++);
        EXPECT_EQ(all->checkState(), Qt::PartiallyChecked) << way.how;
        // A mixed state that also reported itself checked would be read out as ticked, so the
        // accessible state must be mixed and not checked.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(all);
        EXPECT_TRUE(read->state().checkStateMixed && !read->state().checked) << way.how;
        EXPECT_FALSE(list.Entries().first().checked) << way.how;
        EXPECT_FALSE(list.View()->GetItemIsSelected(list.View()->GetGraphicsItems().first())) << way.how;
        for (int i = 1; i < list.Entries().size(); ++i) EXPECT_TRUE(list.Entries()[i].checked) << way.how;
        // This alarm meets a box that is already partly checked and must leave it so. Ticking
        // "All" afterwards then has two unticked entries to catch, not one.
        arrive(second++);
        EXPECT_EQ(all->checkState(), Qt::PartiallyChecked) << way.how;
        way.tickAll();
        EXPECT_EQ(all->checkState(), Qt::Checked) << way.how;
        for (const AlarmEventHandleInfo& e : list.Entries()) EXPECT_TRUE(e.checked) << way.how;
        EXPECT_EQ(list.View()->GetAllSelectItems().size(), list.Entries().size()) << way.how;
    }
}

TEST_F(ListHandlingTest, NothingMarkedOpensNoBatchDialog) {
    ListProbe list;
    Take(list, Event(1, 1, 0, Today()));
    // The notice must come in place of the dialog. The dialog is modal and nothing here would
    // answer it, so the call would not return if one opened.
    list.OnBtnHandleClick();
    const auto notices = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "Check at least one event to be processed!");
}

// The batch dialog opens on "Unhandled" from the list as from the unhandled
// events' list; confirmed so at once, it stores nothing and says so.
TEST_F(ListHandlingTest, TheBatchDialogOpensOnUnhandledAndAConfirmThatStoresNothingSaysSo) {
    ListProbe list;
    Take(list, Event(1, 1, 0, Today()));
    list.OnBtnBatchHandleClick();
    list.Tick();
    Groundwork::CustomItemViewWidget* view = list.View();
    ASSERT_EQ(view->GetGraphicsItems().size(), 1);
    view->SetBtnChecked(view->GetGraphicsItems().first(), 0, true);
    list.OnBtnClick(0, view->GetVariantItem(view->GetGraphicsItems().first()));
    // Both flags start as the opposite of what is expected, so the test fails if the timer never
    // meets the dialog.
    bool unhandled = false;
    bool handled = true;
    QTimer answer;
    // OnBtnHandleClick does not return while the dialog is open, so the dialog is answered from a
    // timer that runs in its event loop. It asks every 20 ms until the dialog is there, and stops
    // itself before the click so that it cannot answer twice.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Alertdeck::BatchHandleAlarmEventDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        answer.stop();
        unhandled = dialog->findChild<QRadioButton*>("radioUnhandled")->isChecked();
        handled = dialog->findChild<QRadioButton*>("radioHandled")->isChecked();
        dialog->findChild<QPushButton*>("btnOk")->click();
    });
    answer.start(20);
    KBGUI::Testing::TakeNotifications();
    list.OnBtnHandleClick();
    answer.stop();
    EXPECT_TRUE(unhandled);
    EXPECT_FALSE(handled);
    QStringList told;
    for (const auto& notice : KBGUI::Testing::TakeNotifications()) told << notice.text;
    EXPECT_EQ(told, QStringList{"Nothing was stored: the alarms stay unhandled."});
    EXPECT_EQ(list.Entries().first().dealState, 16);
}

TEST_F(ListHandlingTest, TheBatchIsWrittenOnAPoolThreadBehindTheWaitDialogAndThenTaken) {
    ListProbe list;
    QList<AlarmEventHandleInfo> batch;
    for (int i = 0; i < 3; ++i) batch << Handled(Take(list, Event(1, 1, i, Today(i))));
    list.SetCounts({{1, {3, 0}}});
    list.Tick();
    // The test's own connection holds the store's write lock, so the write
    // waits on its pool thread while this thread looks around.
    QSqlDatabase blocker = QSqlDatabase::addDatabase("QSQLITE", "blocker");
    blocker.setDatabaseName(AlarmEventDBManager::DatabasePath());
    ASSERT_TRUE(blocker.open());
    ASSERT_TRUE(QSqlQuery(blocker).exec("BEGIN EXCLUSIVE"));
    // Each flag starts with the value that fails its check, so a timer that never ran cannot pass
    // for a good result.
    bool waitDialogUp = false, takenBeforeWrite = true, storedBeforeRelease = true;
    // Fires while OnBatchHandleFinish is still waiting below, because the wait dialog keeps this
    // thread's event loop going. It looks at the list and the store first and gives up the lock
    // last; until then the pool thread cannot write.
    QTimer::singleShot(100, [&] {
        waitDialogUp = qobject_cast<KBGUI::KBWaitDialog*>(QApplication::activeModalWidget()) != nullptr;
        takenBeforeWrite = list.Entries().first().dealState == 2 || list.Counts() != Counts{{1, {3, 0}}};
        storedBeforeRelease = Stored().value(batch[0].event.eventId).dealState == 2;
        QSqlQuery(blocker).exec("ROLLBACK");
    });
    QSignalSpy confirmed(&list, &Alertdeck::QAlarmEventListsView::SignalConfirmAlarmEvent);
    list.OnBatchHandleFinish(batch);
    EXPECT_TRUE(waitDialogUp);
    EXPECT_FALSE(takenBeforeWrite) << "shown handled only once stored";
    EXPECT_FALSE(storedBeforeRelease);
    // One signal goes out for each event of the batch, as with single results, so listeners need
    // no separate path for batches.
    EXPECT_EQ(confirmed.size(), 3);
    for (const AlarmEventHandleInfo& r : batch) EXPECT_EQ(Stored().value(r.event.eventId).dealState, 2);
    EXPECT_EQ(list.Entries().first().dealState, 2);
    EXPECT_EQ(list.Counts(), (Counts{{1, {0, 3}}}));
    EXPECT_EQ(list.PendingResults(), 0) << "batches do not wait for the write of single results";
    EXPECT_EQ(list.findChild<QCheckBox*>("chkAll")->checkState(), Qt::Unchecked);
    blocker.close();
    // The variable must let go of the connection before removeDatabase, since Qt warns about a
    // connection that is still in use when it is removed.
    blocker = QSqlDatabase();
    QSqlDatabase::removeDatabase("blocker");
}

// The store refuses the second of three: none is stored, all three stay
// unhandled and marked on screen, and the guard is told.
TEST_F(ListHandlingTest, ABatchTheStoreRefusesPartWayStaysUnhandled) {
    ListProbe list;
    list.resize(600, 2600);
    QList<AlarmEventHandleInfo> batch;
    for (int i = 0; i < 3; ++i) batch << Take(list, Event(1, 1, i, Today(i)));
    list.SetCounts({{1, {3, 0}}});
    list.OnBtnBatchHandleClick();
    list.Tick();
    list.findChild<QCheckBox*>("chkAll")->setCheckState(Qt::Checked);
    // The entries are turned into results only in the test's own copies. The list still holds them
    // unhandled and checked, which is the state that must survive the refusal.
    for (AlarmEventHandleInfo& r : batch) r = Handled(r);
    SideConnection side;
    ASSERT_TRUE(side.Refuse(batch[1].event.eventId));
    QSignalSpy confirmed(&list, &Alertdeck::QAlarmEventListsView::SignalConfirmAlarmEvent);
    list.OnBatchHandleFinish(batch);
    // The first event comes before the refused one, so its row staying at 16 shows that the batch
    // is stored as a whole or not at all.
    for (const AlarmEventHandleInfo& r : batch) EXPECT_EQ(Stored().value(r.event.eventId).dealState, 16);
    EXPECT_EQ(confirmed.size(), 0);
    for (const AlarmEventHandleInfo& e : list.Entries()) {
        EXPECT_EQ(e.dealState, 16);
        EXPECT_TRUE(e.checked) << "still chosen, to be tried again";
    }
    for (QGraphicsItem* item : list.View()->GetGraphicsItems())
        EXPECT_EQ(list.View()->GetVariantItem(item).value<AlarmEventHandleInfo>().dealState, 16);
    EXPECT_EQ(list.Counts(), (Counts{{1, {3, 0}}}));
    const auto notices = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "The handling could not be saved; the events stay unhandled.");
}

// ---- a confirmed handling and the end of the process ---------------------------

// Started by the tests below as a process of its own, in their folder: takes
// an event, confirms its handling, says so, then runs like the client (the
// launcher's signal handling, the event loop, the page going after it) until
// it is ended.
TEST(HandlingProcess, ConfirmsThenRunsUntilEnded) {
    // Without the variable this is an ordinary run of all tests, and the body is skipped because
    // it would wait in its event loop for a signal.
    const QString folder = qEnvironmentVariable("ALERTDECK_HANDLING_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "run by HandlingProcessTest";
    // The store's file is found from the current folder, so this comes before anything opens the
    // store. The starting test reads the same file under UserData in that folder.
    ASSERT_TRUE(QDir::setCurrent(folder));
    QSystem::GetInstance()->LoadConfing();
    Alertdeck::ListPeriods() = Alertdeck::AlarmListPeriods();
    Alertdeck::ListPeriods().writeBackMs = qEnvironmentVariableIntValue("ALERTDECK_WRITE_BACK_MS");
    // The handlers must be in place before "confirmed" is printed. The other process may send
    // SIGTERM as soon as it reads that line, and by default the signal would end this one without
    // the list's last write.
    ASSERT_TRUE(QuitOnTerminationSignals());
    auto* list = new ListProbe;
    AlarmEvent e = Event(1, 1, 0, QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(Store()->InsertAlarmEvent(e));
    list->AddAlarmEventInfoItem(e);
    list->OnHandleFinish(Handled(list->Entries().first()), false, false);
    std::printf("confirmed %d\n", e.eventId);
    // Output to a pipe is held back in a buffer, so without the flush the starting test would not
    // see the id while this process is running.
    std::fflush(stdout);
    // Bounded, should the test that started it be gone.
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    // The list goes only after the event loop has ended, as in a normal exit. Its destructor
    // writes the pending result, and this is the step the SIGTERM test depends on.
    delete list;
}

class HandlingProcessTest : public ::testing::Test {
protected:
    // The event id the process confirmed; 0 when it did not.
    int Start(int writeBackMs) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ALERTDECK_HANDLING_FOLDER", m_folder.path());
        env.insert("ALERTDECK_WRITE_BACK_MS", QString::number(writeBackMs));
        m_child.setProcessEnvironment(env);
        // The test program starts itself again, filtered to the one test that plays the client.
        // The two variables set above tell that run its folder and its write-back time.
        m_child.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=HandlingProcess.ConfirmsThenRunsUntilEnded"});
        int id = 0;
        // Output can arrive in pieces, so it is gathered and the number read only once its line is
        // complete. With "confirmed 12\n" at position 0 the line ends at 12, and 12 - 0 - 10
        // leaves the two digits. A process that ends early stops the wait and leaves 0.
        kbtest::WaitUntil(
            [&] {
                m_child.waitForReadyRead(50);
                m_output += m_child.readAllStandardOutput();
                const int at = m_output.indexOf("confirmed ");
                if (at >= 0 && m_output.indexOf('\n', at) > at)
                    id = m_output.mid(at + 10, m_output.indexOf('\n', at) - at - 10).toInt();
                return id > 0 || m_child.state() == QProcess::NotRunning;
            },
            30000);
        return id;
    }
    // The handling state the file holds for the event; -1 when it cannot be read.
    int StoredState(int id) {
        int state = -1;
        {
            // The connection and the query live in this inner block so that both are gone when the
            // connection is removed by name below.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
            db.setDatabaseName(m_folder.path() + "/UserData/Alarm.db");
            QSqlQuery q(db);
            if (db.open() && q.exec(QString("SELECT deal_state FROM events WHERE id = %1").arg(id)) &&
                q.next())
                state = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("reader");
        return state;
    }
    void TearDown() override {
        // An ASSERT that fails leaves the test early with the process still running. It is ended
        // and waited for here, before the members it depends on are destroyed.
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished(60000);
        }
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed only after
    // the process object has gone.
    QTemporaryDir m_folder;
    QProcess m_child;
    QByteArray m_output;
};

TEST_F(HandlingProcessTest, AHandlingIsStoredWithinASecondAndOutlivesAKill) {
    const int id = Start(Alertdeck::AlarmListPeriods().writeBackMs);
    ASSERT_GT(id, 0) << m_output.toStdString();
    // The process is killed as soon as the write-back has stored the handling.
    ASSERT_TRUE(kbtest::WaitUntil([&] { return StoredState(id) == 2; }));
    // SIGKILL cannot be caught, so no destructor runs in the process. What the file holds
    // afterwards was written by the timed write-back alone.
    ASSERT_EQ(::kill(static_cast<pid_t>(m_child.processId()), SIGKILL), 0);
    ASSERT_TRUE(m_child.waitForFinished(60000));
    EXPECT_EQ(StoredState(id), 2);
}

TEST_F(HandlingProcessTest, SigtermRightAfterConfirmingStillStoresTheHandling) {
    // The write would come only after an hour: only the normal exit writes it.
    const int id = Start(3600 * 1000);
    ASSERT_GT(id, 0) << m_output.toStdString();
    // Still 16 just before the signal, so a 2 found afterwards can only have been written on the
    // way out.
    ASSERT_EQ(StoredState(id), 16);
    ASSERT_EQ(::kill(static_cast<pid_t>(m_child.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_child.waitForFinished(30000));
    // A process ended by the signal itself would be reported as a crash. A normal exit shows that
    // the handler left the event loop and the list was destroyed in order.
    EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(StoredState(id), 2);
}

// ---- pop-ups -------------------------------------------------------------------

class PopupTest : public ListHandlingTest {
protected:
    // Builds an event whose source ends in the given unit. State 1 is an alarm that occurs and
    // state 2 one that disappears; the list keys its pop-ups by source and type, as in
    // "1$3$0$4-1080".
    static AlarmEvent Zone(int unit, qint64 time, int state = 1, int type = 1080) {
        AlarmEvent e = Event(type, 1, 0, time);
        e.typeInfo.sourceId = QString("1$3$0$%1").arg(unit);
        e.eventState = state;
        return e;
    }
};

TEST_F(PopupTest, TheEleventhPopupClosesTheOldestEventsDialog) {
    QList<AlarmTypeInfo> keys;
    // Only the typeInfo of these events is used, so the time 0 does not matter. All eleven units
    // need a scheme, or the last one would open no pop-up and push none out.
    for (int unit = 0; unit < 11; ++unit) keys << Zone(unit, 0).typeInfo;
    Schemes(keys);
    ListProbe list;
    // Opened in this order; unit 4 has the oldest event.
    const int times[] = {50, 40, 30, 20, 10, 60, 70, 80, 90, 100};
    // Unit 4 is opened fifth but has the earliest time, 10. Closing the first or the last dialog
    // opened would therefore hit the wrong one.
    for (int unit = 0; unit < 10; ++unit) Take(list, Zone(unit, Today(times[unit])));
    ASSERT_EQ(list.Popups().size(), 10);
    QPointer<Alertdeck::HandleAlarmEventDlg> oldest = list.Popups().value("1$3$0$4-1080").first;
    ASSERT_FALSE(oldest.isNull());
    EXPECT_TRUE(oldest->isVisible());
    // At second 5 the new event is older than unit 4's at 10, yet unit 4's dialog is the one to
    // close. The oldest is looked for among the dialogs already open, so a new pop-up does not
    // push itself out.
    Take(list, Zone(10, Today(5)));
    EXPECT_EQ(list.Popups().size(), 10);
    EXPECT_FALSE(list.Popups().contains("1$3$0$4-1080"));
    EXPECT_TRUE(oldest.isNull());
    EXPECT_TRUE(list.Popups().contains("1$3$0$10-1080"));
}

TEST_F(PopupTest, ARepeatedOccurrenceReusesItsDialogAndOffSchemesOpenNone) {
    Schemes({Zone(1, 0).typeInfo});
    ListProbe list;
    const AlarmEventHandleInfo first = Take(list, Zone(1, Today(1)));
    // The same source and type give the same key, so the open dialog moves on to the second event
    // instead of a second dialog opening.
    const AlarmEventHandleInfo second = Take(list, Zone(1, Today(2)));
    ASSERT_EQ(list.Popups().size(), 1);
    Alertdeck::HandleAlarmEventDlg* dialog = list.Popups().first().first;
    AlarmEventHandleInfo shown;
    dialog->GetCurrentAlarmInfo(shown);
    EXPECT_EQ(shown.event.eventId, second.event.eventId);
    EXPECT_NE(first.event.eventId, second.event.eventId);
    Take(list, Zone(2, Today(3)));
    EXPECT_EQ(list.Popups().size(), 1) << "no scheme";
    Schemes({Zone(2, 0).typeInfo}, false);
    Take(list, Zone(2, Today(4)));
    EXPECT_EQ(list.Popups().keys(), QStringList{"1$3$0$1-1080"}) << "a scheme without pop-up";
}

TEST_F(PopupTest, ADisappearingZoneAlarmIsNotedQueuedAndRearmed) {
    Schemes({Zone(1101, 0).typeInfo, Zone(1102, 0, 1, 6).typeInfo});
    ListProbe list;
    QSignalSpy updated(&list, &Alertdeck::QAlarmEventListsView::SignalUpdateAlarmInfo);
    const AlarmEventHandleInfo occurred = Take(list, Zone(1101, Today(1)));
    QPointer<Alertdeck::HandleAlarmEventDlg> dialog = list.Popups().value("1$3$0$1101-1080").first;
    ASSERT_FALSE(dialog.isNull());
    // The clock is moved to 12:00:30 while the event below carries 12:00:31. The text checked
    // further down ends in 12:00:30, so the note takes the time from the clock and not from the
    // event.
    Alertdeck::SetCurrentDateTimeForTest(kNoon.addSecs(30).toMSecsSinceEpoch());
    m_devices.operations.clear();
    // The disappearance goes straight to the list and is not stored as an event of its own. What
    // is queued is the earlier occurrence, under its own id, with the note added.
    list.AddAlarmEventInfoItem(Zone(1101, Today(31), 2));
    EXPECT_EQ(m_devices.operations, (std::vector<Operation>{{1, 0, 0, 0, false}}));
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(list.Popups().isEmpty());
    ASSERT_EQ(list.PendingResults(), 1);
    const AlarmEventHandleInfo queued = list.Pending().first();
    EXPECT_EQ(queued.event.eventId, occurred.event.eventId);
    EXPECT_EQ(queued.dealState, 16) << "in its state before";
    EXPECT_EQ(AlarmObjectText(queued.event), "Auto remove:2026-06-01 12:00:30");
    ASSERT_EQ(updated.size(), 1);
    // Without a dialog: the input is armed again, nothing else happens.
    m_devices.operations.clear();
    // The pop-up was closed by the first disappearance, so the list has no occurrence to note this
    // one on. The queue and the signal count stay at 1.
    list.AddAlarmEventInfoItem(Zone(1101, Today(32), 2));
    EXPECT_EQ(m_devices.operations, (std::vector<Operation>{{1, 0, 0, 0, false}}));
    EXPECT_EQ(list.PendingResults(), 1);
    EXPECT_EQ(updated.size(), 1);
    // Type 6: noted, but no device call.
    Take(list, Zone(1102, Today(33), 1, 6));
    m_devices.operations.clear();
    list.AddAlarmEventInfoItem(Zone(1102, Today(34), 2, 6));
    EXPECT_TRUE(m_devices.operations.empty());
    // The first note is still waiting because the write timer is frozen, so the type 6 note is the
    // second in the queue and the last one in it.
    ASSERT_EQ(list.PendingResults(), 2);
    EXPECT_TRUE(AlarmObjectText(list.Pending().last().event).startsWith("Auto remove:"));
}

TEST_F(PopupTest, AResultIsTakenEvenWhenThePopupsSchemeHasGone) {
    Schemes({Zone(1, 0).typeInfo});
    ListProbe list;
    const AlarmEventHandleInfo entry = Take(list, Zone(1, Today(1)));
    Alertdeck::HandleAlarmEventDlg* dialog = list.Popups().first().first;
    ASSERT_TRUE(dialog->isVisible());
    // Saving no schemes takes this one away while its pop-up stays open. The list must still take
    // results for an alarm whose scheme it can no longer find.
    Schemes({});
    // Handled elsewhere (the store's announcement) while the pop-up is shown.
    list.OnHandleFinish(Handled(entry), false, false);
    EXPECT_EQ(list.PendingResults(), 1);
    EXPECT_EQ(list.Entries().first().dealState, 2);
    AlarmEventHandleInfo shown;
    dialog->GetCurrentAlarmInfo(shown);
    EXPECT_EQ(shown.dealState, 16) << "without a scheme the dialog is not refreshed";
    // The user finishes the pop-up: its hidden dialog goes, its entry stays.
    dialog->hide();
    list.OnHandleFinish(Handled(entry), true, false);
    // The key stays in the map with a null dialog, so code that walks the pop-ups has to check the
    // pointer before using it.
    ASSERT_EQ(list.Popups().size(), 1);
    EXPECT_EQ(list.Popups().first().first, nullptr);
}

}  // namespace
