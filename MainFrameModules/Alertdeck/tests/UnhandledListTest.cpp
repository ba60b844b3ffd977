// The unhandled-event list: its pages of 18 and the day's last ten, handling
// one event and batches (all of the day with "All"), the total in the title,
// the panel closing with the host page, the host page still getting its
// events; and the main window's ring click and day change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QAlarmEventShowView/AlarmListDetailDlg.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView.h"
#include "AlertdeckFixture.h"
#include "Bellwork/CFloatDialog.h"
#include "Bellwork/Testing.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "KBGui/KBSimpleTextItem.h"
#include "KBGui/KBSkin.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/AlarmRecords.h"
#include "ListProbe.h"
#include "SideConnection.h"
#include "TestHost.h"

namespace {

using AlertdeckTest::Event;

using AlertdeckTest::kNoon;

using AlertdeckTest::Store;

// The window follows the test clock, so the clock must be set before this is called; the other
// fields keep their defaults.
AlarmQueryCondition Today() {
    AlarmQueryCondition cond;
    const QPair<int64_t, int64_t> today = Alertdeck::TodayWindow();
    cond.startTime = today.first;
    cond.endTime = today.second;
    return cond;
}

// Makes the dialog's protected handlers callable, so a test can play the scroll bar, the handle
// button or a finished handling without real input. The widgets are looked up by object name
// inside the floating panel, not in the dialog itself.
class DetailProbe : public Alertdeck::AlarmListDetailDlg {
public:
    using AlarmListDetailDlg::AlarmListDetailDlg;
    using AlarmListDetailDlg::OnBatchHandleFinish;
    using AlarmListDetailDlg::OnBtnHandleClick;
    using AlarmListDetailDlg::OnHandleFinish;
    using AlarmListDetailDlg::OnScrollValueChanged;
    // Paints one item with the test's own painter, so the result can be read from an image.
    void Draw(QPainter* painter, QGraphicsItem* item) { OnDrawDataItem(painter, item); }
    // Counts from 0: the second page is 1.
    int PageIndex() const { return m_iPageIndex; }
    int Total() const { return m_iUnHandleNum; }
    Bellkit::CFloatDialog* Panel() const { return m_pFloatDlg; }
    QString Title() const { return m_pFloatDlg->windowTitle(); }
    QCheckBox* All() const { return m_pFloatDlg->findChild<QCheckBox*>("chkAll"); }
    Groundwork::CustomItemViewWidget* View() const {
        return m_pFloatDlg->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmList");
    }
    // The shown events' times, top first.
    QList<qint64> Shown() const {
        QList<qint64> times;
        for (QGraphicsItem* item : View()->GetGraphicsItems())
            times << View()->GetVariantItem(item).value<AlarmEventHandleInfo>().event.eventTime;
        return times;
    }
};

// A widget that counts the events it gets.
class CountingParent : public QWidget {
public:
    int resizes = 0, paints = 0, presses = 0;

protected:
    // Counts first and then passes the event on, so the widget behaves as a plain QWidget.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Resize) ++resizes;
        if (e->type() == QEvent::Paint) ++paints;
        if (e->type() == QEvent::MouseButtonPress) ++presses;
        return QWidget::event(e);
    }
};

// Every test starts with 26 unhandled events on one day: 25 of type 1 at Time(0) to Time(24), and
// one of type 3 at Time(30), which shows whether an action spills over to another type.
class UnhandledListTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        AlertdeckTest::FreezeListTimers();
        // The clock stands at kNoon, so the events, stamped at most 1000 seconds earlier, fall
        // inside Today() whenever the test runs.
        Alertdeck::SetCurrentDateTimeForTest(kNoon.toMSecsSinceEpoch());
        Bellkit::Testing::SetAnimationsInstant(true);
        // Throws away notices left from before, as the tests count the ones they cause.
        KBGUI::Testing::TakeNotifications();
        for (int i = 0; i < 25; ++i) {
            AlarmEvent e = Event(1, 1, 0, Time(i));
            ASSERT_TRUE(Store()->InsertAlarmEvent(e));
        }
        AlarmEvent other = Event(3, 1, 0, Time(30));
        ASSERT_TRUE(Store()->InsertAlarmEvent(other));
    }
    void TearDown() override {
        // Animations and clock are set outside the fixture object and would carry over into the
        // next test.
        Bellkit::Testing::SetAnimationsInstant(false);
        Alertdeck::SetCurrentDateTimeForTest(-1);
    }
    // Time(0) is 1000 seconds before kNoon and Time(24) is 976 seconds before it, so a larger
    // index is a newer event.
    static qint64 Time(int i) { return kNoon.toSecsSinceEpoch() - 1000 + i; }
    // Both ends are included, newest first, in the order Shown() gives: Times(24, 7) has 18
    // entries, Times(9, 0) has ten.
    static QList<qint64> Times(int from, int downTo) {
        QList<qint64> times;
        for (int i = from; i >= downTo; --i) times << Time(i);
        return times;
    }
    // Starts at row 0 and takes at most 18 rows, newest first; with the events of SetUp these are
    // Time(24) down to Time(7).
    static QList<AlarmEventHandleInfo> FirstPage(int type = 1) {
        QList<AlarmEventHandleInfo> page;
        Store()->QueryAlarmCurDayDate(Today(), 16, page, 0, 18, type);
        return page;
    }
    // Counted in the store, independently of the total the dialog keeps, so a test can tell the
    // two apart.
    static int Unhandled(int type = 1) {
        int n = 0;
        Store()->QueryAlarmDateNum(Today(), 16, n, type);
        return n;
    }
    // Works on a copy, so the entry in the caller's page stays unhandled. The dealState of 2 is
    // what marks the record as handled.
    static AlarmEventHandleInfo Handled(AlarmEventHandleInfo info) {
        info.dealState = 2;
        info.handler = "guard";
        info.handleTime = kNoon;
        info.remark = "done";
        return info;
    }
};

TEST_F(UnhandledListTest, PagesOf18EndWithTheDaysLastTen) {
    DetailProbe list;
    // The page and the total are given separately: 18 rows are shown while the title counts 25.
    list.SetDate(1, FirstPage(), 25);
    EXPECT_EQ(list.Title(), "Unhandled event (25)");
    EXPECT_EQ(list.Shown(), Times(24, 7));
    // The last argument is the scroll position. At the maximum, 100, the next page is loaded. It
    // would start at row 18 and hold Time(6) to Time(0) only.
    list.OnScrollValueChanged(0, 100, 100);
    EXPECT_EQ(list.PageIndex(), 1);
    // The second page holds 7: the day's last ten take its place.
    EXPECT_EQ(list.Shown(), Times(9, 0));
    // A third page would start at row 36, beyond the 25 events, so the index must not move on.
    list.OnScrollValueChanged(0, 100, 100);
    EXPECT_EQ(list.PageIndex(), 1) << "an empty page is not shown";
    EXPECT_EQ(list.Shown(), Times(9, 0));
    // A position between the two ends turns no page.
    list.OnScrollValueChanged(0, 100, 50);
    EXPECT_EQ(list.PageIndex(), 1);
    // The top end goes back one page, and the full 18 rows return in place of the last ten.
    list.OnScrollValueChanged(0, 100, 0);
    EXPECT_EQ(list.PageIndex(), 0);
    EXPECT_EQ(list.Shown(), Times(24, 7));
}

TEST_F(UnhandledListTest, HandlingOneOf18ReloadsThePageAndTellsTheList) {
    DetailProbe list;
    const QList<AlarmEventHandleInfo> page = FirstPage();
    list.SetDate(1, page, 25);
    QSignalSpy changed(&list, &Alertdeck::AlarmListDetailDlg::SignalAlarmStatusChanged);
    // The second argument tells that the event was already handled when opened, the third that the
    // alarm is to be removed on the device.
    list.OnHandleFinish(Handled(page[0]), false, false);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QList<AlarmEventHandleInfo>>().first().event.eventId,
              page[0].event.eventId);
    EXPECT_EQ(Unhandled(), 24);
    EXPECT_EQ(list.Title(), "Unhandled event (24)");
    // Time(24) has left the unhandled events, so the reloaded page moves down by one and Time(6)
    // fills the last row.
    EXPECT_EQ(list.Shown(), Times(23, 6));
    // Already handled when opened, or not handled: nothing.
    list.OnHandleFinish(Handled(page[1]), true, false);
    // Its dealState was never set to 2, so the dialog treats it as closed without a handling.
    AlarmEventHandleInfo unhandled = page[2];
    list.OnHandleFinish(unhandled, false, false);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(Unhandled(), 24);
}

TEST_F(UnhandledListTest, AllCheckedHandlesTheWholeDayOfTheType) {
    DetailProbe list;
    list.SetDate(1, FirstPage(), 25);
    list.All()->setCheckState(Qt::Checked);
    // Stays -1 if the dialog never appears, so the check for 0 also proves that it was opened.
    int offered = -1;
    QTimer answer;
    // OnBtnHandleClick blocks in the modal dialog's own event loop, so the answer has to come from
    // a timer. It looks every 20 ms until the dialog is the active modal widget.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Alertdeck::BatchHandleAlarmEventDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // Stopped before the clicks, so a later tick cannot answer the same dialog twice.
        answer.stop();
        // As from the real-time list: "Unhandled" at first.
        offered = dialog->findChild<QRadioButton*>("radioUnhandled")->isChecked() &&
                          !dialog->findChild<QRadioButton*>("radioHandled")->isChecked()
                      ? 0
                      : 1;
        dialog->findChild<QRadioButton*>("radioHandled")->setChecked(true);
        dialog->findChild<QLineEdit*>("edtPerson")->setText("guard");
        dialog->findChild<QPushButton*>("btnOk")->click();
    });
    answer.start(20);
    QSignalSpy changed(&list, &Alertdeck::AlarmListDetailDlg::SignalAlarmStatusChanged);
    list.OnBtnHandleClick();
    answer.stop();
    EXPECT_EQ(offered, 0);
    ASSERT_EQ(changed.size(), 1);
    // All 25 events are reported although the page holds 18: the handling covers the day's events
    // of the type, not the shown rows.
    EXPECT_EQ(changed.at(0).at(0).value<QList<AlarmEventHandleInfo>>().size(), 25);
    EXPECT_EQ(Unhandled(), 0);
    EXPECT_EQ(Unhandled(3), 1) << "other types stay";
    EXPECT_EQ(list.Title(), "Unhandled event (0)");
    EXPECT_TRUE(list.Shown().isEmpty());
    // The box is cleared after the batch, so the next click does not take the whole day again by
    // accident.
    EXPECT_EQ(list.All()->checkState(), Qt::Unchecked);
}

TEST_F(UnhandledListTest, TheTotalNeverGoesBelowZeroAndNothingCheckedOpensNoDialog) {
    DetailProbe list;
    // The total is deliberately given as 2 while the store holds 25: five handled events would
    // bring it to -3, which has to stop at 0.
    list.SetDate(1, FirstPage(), 2);
    // Five events off the page: the page stays, the total goes down to 0.
    QList<AlarmEventHandleInfo> tail;
    Store()->QueryLastTenAlarmData(Today(), 16, tail, 1);
    QList<AlarmEventHandleInfo> batch;
    // The ten run from Time(9) to Time(0), newest first. The first page reaches down to Time(7),
    // so the first three are on it; mid(5, 5) takes Time(4) to Time(0), which are not.
    for (const AlarmEventHandleInfo& info : tail.mid(5, 5)) batch << Handled(info);
    list.OnBatchHandleFinish(batch);
    EXPECT_EQ(list.Shown(), Times(24, 7));
    EXPECT_EQ(list.Total(), 0);
    EXPECT_EQ(list.Title(), "Unhandled event (0)");
    // The store counts for itself: 25 less 5 is 20, whatever the title says.
    EXPECT_EQ(Unhandled(), 20);

    // No timer answers a dialog here, so the call returns only because the notice replaces it.
    list.OnBtnHandleClick();
    const auto notices = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "Check at least one event to be processed!");
}

TEST_F(UnhandledListTest, HidingTheHostPageClosesThePanelWhichLeavesTheHostItsEvents) {
    CountingParent host;
    host.resize(800, 600);
    host.show();
    // The host page is the dialog's parent, and hiding that page is what must end exec.
    DetailProbe list(&host);
    // The dialog object itself stays hidden; what the user sees is the floating panel.
    EXPECT_FALSE(list.isVisible());
    list.SetDate(1, FirstPage(), 25);
    bool shown = false;
    // exec blocks, so the check that the panel is up and the hiding of the page both run from its
    // event loop.
    QTimer::singleShot(50, [&] {
        shown = list.Panel()->isVisible();
        host.hide();
    });
    EXPECT_EQ(list.exec(), QDialog::Rejected);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(list.Panel()->isVisible());
    // The host page still paints, resizes and takes the mouse.
    host.show();
    // Read after show(), so only a further paint satisfies the wait below. update() merely queues
    // the paint, so the event loop has to run.
    const int paints = host.paints;
    host.update();
    EXPECT_TRUE(AlertdeckTest::WaitFor([&] { return host.paints > paints; }));
    host.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_GT(host.resizes, 0);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the widget. An event filter of the closed panel that still swallowed mouse
    // presses would keep the count at 0.
    QCoreApplication::sendEvent(&host, &press);
    EXPECT_EQ(host.presses, 1);
}

// A handling from either list stores the handling only: the detail the
// device sent stays byte for byte, and the log search reads its fields.
TEST_F(UnhandledListTest, HandlingKeepsTheDevicesDetailForTheLogSearch) {
    struct Row {
        int type;
        QString raw;
        QChar separator;
        QStringList fields;
    };
    const Row rows[] = {
        {183, "a$36.5$0$x", '$', {"a", "36.5", "0", "x"}},
        {562, "plate$88", '$', {"plate", "88"}},
        {579, "card|7|Ann", '|', {"card", "7", "Ann"}},
    };
    // Reads the stored text over a connection of its own, so what the list or the store object
    // remembers cannot hide a changed row.
    SideConnection side;
    // Six rounds in all: three kinds of detail, each handled from both lists.
    for (const bool fromRealtime : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.type) + (fromRealtime ? " real-time list" : " unhandled list"));
            AlarmEvent e = Event(r.type, 1, 0, Time(40), r.raw);
            ASSERT_TRUE(Store()->InsertAlarmEvent(e));
            // Taken after the insert and checked against the raw text, which shows that the insert
            // itself left the detail alone.
            const QByteArray before = side.RawText(e.eventId);
            ASSERT_EQ(before, r.raw.toUtf8());
            if (fromRealtime) {
                AlertdeckTest::ListProbe list;
                list.AddAlarmEventInfoItem(e);
                // The list timers are frozen, so the test makes the two timed steps itself: Tick
                // brings the new event into the view, and OnUpdateAlarmDB writes the handling to
                // the store.
                list.Tick();
                const QVariant item = list.View()->GetVariantItem(list.View()->GetGraphicsItems().first());
                list.OnHandleFinish(Handled(item.value<AlarmEventHandleInfo>()), false, false);
                list.OnUpdateAlarmDB();
            } else {
                DetailProbe list;
                list.SetDate(r.type, FirstPage(r.type), 1);
                const QVariant item = list.View()->GetVariantItem(list.View()->GetGraphicsItems().first());
                // This list stores the handling within the call, so no separate write step
                // follows.
                list.OnHandleFinish(Handled(item.value<AlarmEventHandleInfo>()), false, false);
            }
            EXPECT_EQ(side.RawText(e.eventId), before);
            AlarmQueryCondition cond = Today();
            // The types are given as a list in brackets, for example "(183)", so the log holds
            // this round's event alone.
            cond.alarmTypes = QString("(%1)").arg(r.type).toStdString();
            std::vector<Quelt::ADSAlarmInfo> log;
            Store()->QueryAlarmLog(cond, log);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].nHandleState, 2);
            // Splitting with the type's own separator gives the fields back: "card|7|Ann" becomes
            // card, 7 and Ann. A label added to the stored text would show up here.
            EXPECT_EQ(QString::fromUtf8(log[0].szExtraInfo).split(r.separator), r.fields);
            // Clears the device's events. The second pass uses the same types again and would
            // otherwise find two log rows instead of one.
            Store()->RemoveDeviceAlarms(1);
        }
    }
}

// The store refuses the second of three: none is stored, the page, the total
// and the real-time list stay as they were, and the guard is told.
TEST_F(UnhandledListTest, ABatchTheStoreRefusesPartWayLeavesEveryEventUnhandled) {
    DetailProbe list;
    const QList<AlarmEventHandleInfo> page = FirstPage();
    list.SetDate(1, page, 25);
    SideConnection side;
    // From here on the store rejects the handling of this one event; the others would be accepted.
    ASSERT_TRUE(side.Refuse(page[1].event.eventId));
    QSignalSpy changed(&list, &Alertdeck::AlarmListDetailDlg::SignalAlarmStatusChanged);
    // The refused event stands in the middle, so one update has already gone through when the
    // failure comes.
    list.OnBatchHandleFinish({Handled(page[0]), Handled(page[1]), Handled(page[2])});
    // Still 25 and not 24: the first event's handling was taken back together with the rest.
    EXPECT_EQ(Unhandled(), 25);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(list.Total(), 25);
    EXPECT_EQ(list.Shown(), Times(24, 7));
    auto notices = KBGUI::Testing::TakeNotifications();
    // One notice for the whole batch, not one for each event.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "The handling could not be saved; the events stay unhandled.");
    // One event alone, likewise.
    list.OnHandleFinish(Handled(page[1]), false, false);
    EXPECT_EQ(Unhandled(), 25);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(KBGUI::Testing::TakeNotifications().size(), 1);
}

// "Remove alarm" from the unhandled list ends the alarm on the device as the
// real-time list does; an offline device or a source id that names no input
// is told, and the result is not taken.
class UnhandledRemoveTest : public UnhandledListTest {
protected:
    void SetUp() override {
        UnhandledListTest::SetUp();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
        // m_bound filled theApp when it was built, with the plain device manager. Swapping the
        // field alone would leave that one in use, so theApp is filled again.
        m_bound.host.devices = &m_devices;
        m_bound.registry.GetMoudleManager(theApp);
    }
    // Declared before m_bound and so destroyed after it: theApp is emptied while the recorder it
    // points to still exists.
    AlertdeckTest::RecordingDevices m_devices;
    AlertdeckTest::BoundHost m_bound;
};

TEST_F(UnhandledRemoveTest, RemovingAnAlarmNeedsFourPartsAndAnOnlineDevice) {
    using Operation = AlertdeckTest::RecordingDevices::Operation;
    // The source id of an event, whether the handling is stored, the calls the device must get,
    // and the notice shown; an empty notice means that none may appear.
    struct Row {
        QString source;
        bool taken;
        std::vector<Operation> operations;
        QString notice;
    };
    // The first id has four parts and leads to one call on device 1. The second also has four, but
    // device 12 is offline. The third has three parts, so no device is asked.
    const Row rows[] = {
        {"1$3$0$1101", true, {{1, 0, 0, 2, true}}, ""},
        {"12$3$0$1201", false, {}, "Device offline, the operation is not supported."},
        {"1$3$1101", false, {}, "The alarm source is not known, the alarm cannot be removed."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source.toStdString());
        AlarmEvent e = Event(1080, 1, 0, Time(50));
        e.typeInfo.sourceId = r.source;
        ASSERT_TRUE(Store()->InsertAlarmEvent(e));
        DetailProbe list;
        list.SetDate(1080, FirstPage(1080), 1);
        // The recorder and the notices outlive a round, so both are emptied before the step that
        // is checked.
        m_devices.operations.clear();
        KBGUI::Testing::TakeNotifications();
        QSignalSpy changed(&list, &Alertdeck::AlarmListDetailDlg::SignalAlarmStatusChanged);
        // The record arrives marked as handled and with removal asked for, so storing it depends
        // on the device step alone.
        list.OnHandleFinish(Handled(FirstPage(1080).first()), false, true);
        EXPECT_EQ(m_devices.operations, r.operations);
        EXPECT_EQ(changed.size(), r.taken ? 1 : 0);
        // A refused removal leaves the event unhandled in the store, although the record passed in
        // said otherwise.
        EXPECT_EQ(Unhandled(1080), r.taken ? 0 : 1);
        const auto notices = KBGUI::Testing::TakeNotifications();
        EXPECT_EQ(notices.isEmpty() ? QString() : notices.last().text, r.notice);
        // The refused events stay in the store at the same time, so without this the next round
        // would count them too.
        Store()->RemoveDeviceAlarms(1);
    }
}

// What one item of the panel draws, in both skins: the picture a record
// without a path keeps, a picture that appears after the item was added, the
// select box of an unhandled record (and its detail read out for display),
// and a handled record without one.
TEST_F(UnhandledListTest, ItemsDrawTheirPictureSelectBoxAndTextsInBothSkins) {
    enum Case { NoPicture, LatePicture, SelectBox, HandledRecord };
    struct Skin {
        QString name;
        QRgb background;
        QRgb pictureArea;
        QColor detail;
    };
    const Skin skins[] = {
        {"DustyBlue", qRgb(0x23, 0x26, 0x29), qRgb(0x2e, 0x32, 0x36), QColor("#f0f8ff")},
        {"White", qRgb(0xff, 0xff, 0xff), qRgb(0xe4, 0xe7, 0xec), QColor("#646b75")},
    };
    for (const Skin& skin : skins) {
        for (const Case c : {NoPicture, LatePicture, SelectBox, HandledRecord}) {
            SCOPED_TRACE(skin.name.toStdString() + " case " + std::to_string(c));
            KBGUI::SetSkinVersion(skin.name);
            // The name is relative to the working directory. A file left by the round before would
            // make the picture present from the start and void the late case.
            QFile::remove("late.png");
            AlarmEventHandleInfo record;
            record.event = Event(579, 1, 0, Time(0), "card|7|Ann");
            // The record is never put into the store: the panel draws what SetDate is given.
            record.event.eventId = 7;
            if (c == LatePicture) record.event.picturePath = "late.png";
            if (c == HandledRecord) record.dealState = 2;
            DetailProbe list;
            list.SetDate(579, {record}, 1);
            // value(0) gives null for an empty list, so the test fails at the next line instead of
            // reading past the end.
            QGraphicsItem* item = list.View()->GetGraphicsItems().value(0);
            ASSERT_NE(item, nullptr);
            if (c == LatePicture) {
                // The lowest bit of the status tells whether the picture is loaded. It must still
                // be clear, because the file is written only after the item was added.
                EXPECT_EQ(list.View()->GetPictureLoadStatus(item) & 1, 0) << "not there when added";
                QImage red(114, 84, QImage::Format_RGB32);
                red.fill(Qt::red);
                ASSERT_TRUE(red.save("late.png"));
            }
            // Wider than the item and filled with magenta, a colour neither skin uses here, so a
            // pixel that keeps it was not drawn on.
            QImage image(600, 130, QImage::Format_RGB32);
            image.fill(Qt::magenta);
            {
                // The inner block ends the painter before the pixels are read.
                QPainter painter(&image);
                list.Draw(&painter, item);
            }
            // The select box pushes the content 29 pixels to the right: it starts at 34 with the
            // box and at 5 without.
            const int x0 = c == HandledRecord ? 5 : 34;
            EXPECT_EQ(image.pixel(2, 2), skin.background);
            EXPECT_EQ(image.pixel(x0 + 1, 16), skin.pictureArea);
            EXPECT_EQ(image.pixel(590, 5), qRgb(0xff, 0x00, 0xff)) << "the item is 580 wide";
            // A point well inside the picture area: x is 94 with the select box and 65 without.
            const QRgb centre = image.pixel(x0 + 60, 60);
            if (c == LatePicture) {
                EXPECT_EQ(list.View()->GetPictureLoadStatus(item) & 1, 1);
                EXPECT_EQ(centre, qRgb(0xff, 0x00, 0x00)) << "drawn once it is there";
            } else {
                EXPECT_EQ(list.View()->GetPictureLoadStatus(item) & 1, 0) << "nothing asked to load";
                EXPECT_NE(centre, qRgb(0xff, 0x00, 0x00));
            }
            const QList<Groundwork::CustomItemBtnItem*> buttons = list.View()->GetOperateBtnItem(item);
            ASSERT_EQ(buttons.size(), 2);
            // The first button is the select box, which a handled record does not offer.
            EXPECT_EQ(buttons[0]->isVisible(), c != HandledRecord);
            if (c != HandledRecord) {
                EXPECT_EQ(buttons[0]->pos(), QPointF(5, 51));
                EXPECT_TRUE(buttons[1]->isVisible());
                EXPECT_EQ(buttons[1]->pos(), QPointF(530, 48));
            }
            KBGUI::KBSimpleTextItem* source = list.View()->GetTextItem(item, 0);
            KBGUI::KBSimpleTextItem* detail = list.View()->GetTextItem(item, 2);
            // The texts move along with the picture: x is 161 for an unhandled record and 132 for
            // a handled one.
            EXPECT_EQ(source->pos().x(), x0 + 127);
            // The detail "card|7|Ann" is given labels for its second and third fields, for display
            // only.
            EXPECT_EQ(detail->toolTip(), "card;User ID:7;Person Name:Ann");
            EXPECT_EQ(detail->pen().color(), skin.detail);
            const AlarmEventHandleInfo kept = list.View()->GetVariantItem(item).value<AlarmEventHandleInfo>();
            EXPECT_EQ(AlarmObjectText(kept.event), "card|7|Ann") << "the record keeps the raw detail";
        }
    }
    // The skin holds for the whole program, so the tests that follow start from DustyBlue again.
    KBGUI::SetSkinVersion("DustyBlue");
}

TEST_F(UnhandledListTest, ARingClickOpensTheListAndTheDayChangeEmptiesIt) {
    Alertdeck::QAlarmEventMainWnd page;
    page.show();
    auto* statistics = page.findChild<Alertdeck::QAlarmEventShowView*>("wgtAlarmStatistic");
    auto* realtime = page.findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
    // Counts visible panels only, as the panel of a replaced list still exists for a while after
    // it was closed.
    auto shownPanels = [&page] {
        QList<Bellkit::CFloatDialog*> panels;
        for (auto* panel : page.findChildren<Bellkit::CFloatDialog*>())
            if (panel->isVisible()) panels << panel;
        return panels;
    };
    // Turns null by itself when the dialog is deleted, so the end of its life can be checked
    // without touching freed memory.
    QPointer<Alertdeck::AlarmListDetailDlg> first;
    int listsWhileReplaced = 0, panelsShownAfterReplacing = 0;
    QString title;
    int itemsAfterDayChange = -1;
    // Each SignalAlarmShow blocks in the exec of the list it opens, so the later steps are timers
    // set beforehand. The first runs inside the first list's exec, the second inside that of its
    // replacement.
    QTimer::singleShot(50, [&] {
        first = page.findChild<Alertdeck::AlarmListDetailDlg*>();
        // Started before the second signal below is emitted, as that call does not return until
        // the replacing list is closed.
        QTimer::singleShot(50, [&] {
            listsWhileReplaced = page.findChildren<Alertdeck::AlarmListDetailDlg*>().size();
            panelsShownAfterReplacing = shownPanels().size();
            // The day changes while the list is open: it shows the new count only.
            emit realtime->SignalClearDate();
            Bellkit::CFloatDialog* panel = shownPanels().value(0);
            if (panel == nullptr) return;
            // The clock still shows the same day, so the new count takes in every stored event: 25
            // of type 1 and one of type 3, which makes 26.
            title = panel->windowTitle();
            itemsAfterDayChange = panel->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmList")
                                      ->GetGraphicsItems()
                                      .size();
            // Ends the second exec. Only then can the calls unwind and the first exec, deeper in
            // the stack, return.
            panel->findChild<QPushButton*>("btnCancel")->click();
        });
        QList<AlarmEventHandleInfo> none;
        emit statistics->SignalAlarmShow(3, none, 1);
    });
    QList<AlarmEventHandleInfo> events = FirstPage();
    // Returns after both lists have closed, so the results gathered by the timers can be checked
    // from here on.
    emit statistics->SignalAlarmShow(1, events, 25);
    EXPECT_EQ(listsWhileReplaced, 2) << "the replaced list lives until its exec has returned";
    EXPECT_EQ(panelsShownAfterReplacing, 1);
    EXPECT_TRUE(first.isNull()) << "and is deleted then";
    EXPECT_EQ(title, "Unhandled event (26)");
    EXPECT_EQ(itemsAfterDayChange, 0);
    // The one left is the second list, which stays a child of the page after its panel has closed.
    EXPECT_EQ(page.findChildren<Alertdeck::AlarmListDetailDlg*>().size(), 1);
}

}  // namespace
