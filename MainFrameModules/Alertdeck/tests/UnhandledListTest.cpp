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
#include "KBGui/Testing.h"
#include "ListProbe.h"

namespace {

using AlertdeckTest::Event;

const QDateTime kNoon(QDate(2026, 6, 1), QTime(12, 0, 0));

AlarmEventDBManager* Store() { return AlarmEventManager::Instance()->dbManager; }

AlarmQueryCondition Today() {
    AlarmQueryCondition cond;
    const QPair<int64_t, int64_t> today = Alertdeck::TodayWindow();
    cond.startTime = today.first;
    cond.endTime = today.second;
    return cond;
}

class DetailProbe : public Alertdeck::AlarmListDetailDlg {
public:
    using AlarmListDetailDlg::AlarmListDetailDlg;
    using AlarmListDetailDlg::OnBatchHandleFinish;
    using AlarmListDetailDlg::OnBtnHandleClick;
    using AlarmListDetailDlg::OnHandleFinish;
    using AlarmListDetailDlg::OnScrollValueChanged;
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
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Resize) ++resizes;
        if (e->type() == QEvent::Paint) ++paints;
        if (e->type() == QEvent::MouseButtonPress) ++presses;
        return QWidget::event(e);
    }
};

class UnhandledListTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        AlertdeckTest::FreezeListTimers();
        Alertdeck::SetCurrentDateTimeForTest(kNoon.toMSecsSinceEpoch());
        Bellkit::Testing::SetAnimationsInstant(true);
        KBGUI::Testing::TakeNotifications();
        for (int i = 0; i < 25; ++i) {
            AlarmEvent e = Event(1, 1, 0, Time(i));
            ASSERT_TRUE(Store()->InsertAlarmEvent(e));
        }
        AlarmEvent other = Event(3, 1, 0, Time(30));
        ASSERT_TRUE(Store()->InsertAlarmEvent(other));
    }
    void TearDown() override {
        Bellkit::Testing::SetAnimationsInstant(false);
        Alertdeck::SetCurrentDateTimeForTest(-1);
    }
    static qint64 Time(int i) { return kNoon.toSecsSinceEpoch() - 1000 + i; }
    static QList<qint64> Times(int from, int downTo) {
        QList<qint64> times;
        for (int i = from; i >= downTo; --i) times << Time(i);
        return times;
    }
    static QList<AlarmEventHandleInfo> FirstPage(int type = 1) {
        QList<AlarmEventHandleInfo> page;
        Store()->QueryAlarmCurDayDate(Today(), 16, page, 0, 18, type);
        return page;
    }
    static int Unhandled(int type = 1) {
        int n = 0;
        Store()->QueryAlarmDateNum(Today(), 16, n, type);
        return n;
    }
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
    list.SetDate(1, FirstPage(), 25);
    EXPECT_EQ(list.Title(), "Unhandled event (25)");
    EXPECT_EQ(list.Shown(), Times(24, 7));
    list.OnScrollValueChanged(0, 100, 100);
    EXPECT_EQ(list.PageIndex(), 1);
    // The second page holds 7: the day's last ten take its place.
    EXPECT_EQ(list.Shown(), Times(9, 0));
    list.OnScrollValueChanged(0, 100, 100);
    EXPECT_EQ(list.PageIndex(), 1) << "an empty page is not shown";
    EXPECT_EQ(list.Shown(), Times(9, 0));
    list.OnScrollValueChanged(0, 100, 50);
    EXPECT_EQ(list.PageIndex(), 1);
    list.OnScrollValueChanged(0, 100, 0);
    EXPECT_EQ(list.PageIndex(), 0);
    EXPECT_EQ(list.Shown(), Times(24, 7));
}

TEST_F(UnhandledListTest, HandlingOneOf18ReloadsThePageAndTellsTheList) {
    DetailProbe list;
    const QList<AlarmEventHandleInfo> page = FirstPage();
    list.SetDate(1, page, 25);
    QSignalSpy changed(&list, &Alertdeck::AlarmListDetailDlg::SignalAlarmStatusChanged);
    list.OnHandleFinish(Handled(page[0]), false, false);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QList<AlarmEventHandleInfo>>().first().event.eventId,
              page[0].event.eventId);
    EXPECT_EQ(Unhandled(), 24);
    EXPECT_EQ(list.Title(), "Unhandled event (24)");
    EXPECT_EQ(list.Shown(), Times(23, 6));
    // Already handled when opened, or not handled: nothing.
    list.OnHandleFinish(Handled(page[1]), true, false);
    AlarmEventHandleInfo unhandled = page[2];
    list.OnHandleFinish(unhandled, false, false);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(Unhandled(), 24);
}

TEST_F(UnhandledListTest, AllCheckedHandlesTheWholeDayOfTheType) {
    DetailProbe list;
    list.SetDate(1, FirstPage(), 25);
    list.All()->setCheckState(Qt::Checked);
    int offered = -1;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Alertdeck::BatchHandleAlarmEventDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        answer.stop();
        offered = 0;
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
    EXPECT_EQ(changed.at(0).at(0).value<QList<AlarmEventHandleInfo>>().size(), 25);
    EXPECT_EQ(Unhandled(), 0);
    EXPECT_EQ(Unhandled(3), 1) << "other types stay";
    EXPECT_EQ(list.Title(), "Unhandled event (0)");
    EXPECT_TRUE(list.Shown().isEmpty());
    EXPECT_EQ(list.All()->checkState(), Qt::Unchecked);
}

TEST_F(UnhandledListTest, TheTotalNeverGoesBelowZeroAndNothingCheckedOpensNoDialog) {
    DetailProbe list;
    list.SetDate(1, FirstPage(), 2);
    // Five events off the page: the page stays, the total goes down to 0.
    QList<AlarmEventHandleInfo> tail;
    Store()->QueryLastTenAlarmData(Today(), 16, tail, 1);
    QList<AlarmEventHandleInfo> batch;
    for (const AlarmEventHandleInfo& info : tail.mid(5, 5)) batch << Handled(info);
    list.OnBatchHandleFinish(batch);
    EXPECT_EQ(list.Shown(), Times(24, 7));
    EXPECT_EQ(list.Total(), 0);
    EXPECT_EQ(list.Title(), "Unhandled event (0)");
    EXPECT_EQ(Unhandled(), 20);

    list.OnBtnHandleClick();
    const auto notices = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "Check at least one event to be processed!");
}

TEST_F(UnhandledListTest, HidingTheHostPageClosesThePanelWhichLeavesTheHostItsEvents) {
    CountingParent host;
    host.resize(800, 600);
    host.show();
    DetailProbe list(&host);
    EXPECT_FALSE(list.isVisible());
    list.SetDate(1, FirstPage(), 25);
    bool shown = false;
    QTimer::singleShot(50, [&] {
        shown = list.Panel()->isVisible();
        host.hide();
    });
    EXPECT_EQ(list.exec(), QDialog::Rejected);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(list.Panel()->isVisible());
    // The host page still paints, resizes and takes the mouse.
    host.show();
    const int paints = host.paints;
    host.update();
    EXPECT_TRUE(AlertdeckTest::WaitFor([&] { return host.paints > paints; }));
    host.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_GT(host.resizes, 0);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &press);
    EXPECT_EQ(host.presses, 1);
}

TEST_F(UnhandledListTest, ARingClickOpensTheListAndTheDayChangeEmptiesIt) {
    Alertdeck::QAlarmEventMainWnd page;
    page.show();
    auto* statistics = page.findChild<Alertdeck::QAlarmEventShowView*>("wgtAlarmStatistic");
    auto* realtime = page.findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
    auto shownPanels = [&page] {
        QList<Bellkit::CFloatDialog*> panels;
        for (auto* panel : page.findChildren<Bellkit::CFloatDialog*>())
            if (panel->isVisible()) panels << panel;
        return panels;
    };
    QPointer<Alertdeck::AlarmListDetailDlg> first;
    int listsWhileReplaced = 0, panelsShownAfterReplacing = 0;
    QString title;
    int itemsAfterDayChange = -1;
    QTimer::singleShot(50, [&] {
        first = page.findChild<Alertdeck::AlarmListDetailDlg*>();
        QTimer::singleShot(50, [&] {
            listsWhileReplaced = page.findChildren<Alertdeck::AlarmListDetailDlg*>().size();
            panelsShownAfterReplacing = shownPanels().size();
            // The day changes while the list is open: it shows the new count only.
            emit realtime->SignalClearDate();
            Bellkit::CFloatDialog* panel = shownPanels().value(0);
            if (panel == nullptr) return;
            title = panel->windowTitle();
            itemsAfterDayChange = panel->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmList")
                                      ->GetGraphicsItems()
                                      .size();
            panel->findChild<QPushButton*>("btnCancel")->click();
        });
        QList<AlarmEventHandleInfo> none;
        emit statistics->SignalAlarmShow(3, none, 1);
    });
    QList<AlarmEventHandleInfo> events = FirstPage();
    emit statistics->SignalAlarmShow(1, events, 25);
    EXPECT_EQ(listsWhileReplaced, 2) << "the replaced list lives until its exec has returned";
    EXPECT_EQ(panelsShownAfterReplacing, 1);
    EXPECT_TRUE(first.isNull()) << "and is deleted then";
    EXPECT_EQ(title, "Unhandled event (26)");
    EXPECT_EQ(itemsAfterDayChange, 0);
    EXPECT_EQ(page.findChildren<Alertdeck::AlarmListDetailDlg*>().size(), 1);
}

}  // namespace
