// The real-time list with its inner steps in reach of the tests.
#pragma once

#include <QMutexLocker>
#include <QTimerEvent>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/QAlarmEventShowView/HandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventListsView.h"
#include "AlertdeckFixture.h"
#include "Bellwork/CCheckComboBox.h"
#include "Bellwork/Testing.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "KBGui/Testing.h"

namespace AlertdeckTest {

// Periods long enough that no timer of the list fires during a test: the
// tests take each step themselves.
inline void FreezeListTimers() {
    Alertdeck::ListPeriods().pagingMs = 3600 * 1000;
    Alertdeck::ListPeriods().dateWatchMs = 3600 * 1000;
    Alertdeck::ListPeriods().recountMs = 3600 * 1000;
    Alertdeck::ListPeriods().writeBackMs = 3600 * 1000;
}

// A page test on the test site, the list's timers frozen, its message
// boxes taken and its animations instant.
class SitePageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        FreezeListTimers();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(SiteFixturePath()));
        KBGUI::Testing::SetHeadless(true);
        KBGUI::Testing::TakeMessageBoxes();
        Bellkit::Testing::SetAnimationsInstant(true);
    }
    void TearDown() override { Bellkit::Testing::SetAnimationsInstant(false); }
};

class ListProbe : public Alertdeck::QAlarmEventListsView {
public:
    explicit ListProbe(QWidget* parent = nullptr) : QAlarmEventListsView(parent) {}

    using QAlarmEventListsView::AddItems;
    using QAlarmEventListsView::FilterAlarmInfo;
    using QAlarmEventListsView::GetCurDayAlarmData;
    using QAlarmEventListsView::OnBtnBatchHandleClick;
    using QAlarmEventListsView::OnBtnCancelClick;
    using QAlarmEventListsView::OnBtnSettingClicked;
    using QAlarmEventListsView::OnClearCurDayDate;
    using QAlarmEventListsView::OnDeviceCancelClicked;
    using QAlarmEventListsView::OnDeviceOkClicked;
    using QAlarmEventListsView::OnRemoveDevice;
    using QAlarmEventListsView::OnScrollValueChanged;
    using QAlarmEventListsView::OnUpdateAlarmName;
    using QAlarmEventListsView::RefreshAlarmStatisticData;
    using QAlarmEventListsView::TakeRemovals;
    // Handling and pop-ups.
    using QAlarmEventListsView::AutoHandleAlarmEvent;
    using QAlarmEventListsView::OnBatchHandleFinish;
    using QAlarmEventListsView::OnBtnClick;
    using QAlarmEventListsView::OnBtnHandleClick;
    using QAlarmEventListsView::OnHandleFinish;
    using QAlarmEventListsView::OnUpdateAlarmDB;
    using QAlarmEventListsView::RemoveAlarm;

    // One paging tick.
    void Tick() {
        QTimerEvent tick(m_iPageTimerId);
        timerEvent(&tick);
    }
    // The date watch and the recount, each on a thread of its own as their
    // timers run them.
    void DateWatchStep() {
        std::thread([this] { OnTimerRun(); }).join();
    }
    void RecountStep() {
        std::thread([this] { OnGetCurDataThreadRun(); }).join();
    }
    // The recount on its thread, and meanwhile run on this one once the
    // recount has read the store, before it goes on; false when it did not
    // read within 10 s.
    bool RecountStepWhile(const std::function<void()>& meanwhile) {
        std::promise<void> read;
        std::promise<void> resume;
        std::future<void> resumed = resume.get_future();
        m_afterRead = [&] {
            read.set_value();
            resumed.wait();
        };
        std::thread recount([this] { OnGetCurDataThreadRun(); });
        const bool reached =
            read.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (reached) meanwhile();
        resume.set_value();
        recount.join();
        m_afterRead = nullptr;
        return reached;
    }
    void Draw(QPainter* painter, QGraphicsItem* item) { OnDrawDataItem(painter, item); }

    QList<AlarmEventHandleInfo> Entries() {
        QMutexLocker lock(&m_mutexList);
        return m_listAlarmInfo;
    }
    QMap<int, QPair<int, int>> Counts() {
        QMutexLocker lock(&m_mutexNum);
        return m_mapAlarmNum;
    }
    void SetCounts(const QMap<int, QPair<int, int>>& counts) {
        QMutexLocker lock(&m_mutexNum);
        m_mapAlarmNum = counts;
    }
    bool NumChanged() const { return m_bNumChanged; }
    bool StopRefresh() const { return m_bStopRefresh; }
    bool CheckMode() const { return m_bCheckMode; }
    int PageStart() const { return m_iPageStart; }
    void SetPageStart(int start) { m_iPageStart = start; }
    QSet<QPair<int64_t, int>> FilterDevices() const { return m_setFilterDevice.Pairs(); }
    QString UserName() const { return m_strUserName; }
    int PendingResults() const { return m_listPendingHandle.size(); }
    QList<AlarmEventHandleInfo> Pending() const {
        QList<AlarmEventHandleInfo> infos;
        for (const auto& p : m_listPendingHandle) infos << p.second;
        return infos;
    }
    // The pop-ups by key: their dialogs (null when finished) and records.
    QMap<QString, QPair<Alertdeck::HandleAlarmEventDlg*, AlarmEventHandleInfo>> Popups() {
        QMutexLocker lock(&m_mutexDlg);
        return m_mapAlarmDlg;
    }

    qint64 ReadTodayCounts(QMap<int, QPair<int, int>>& counts) const override {
        ++m_reads;
        const qint64 upTo = QAlarmEventListsView::ReadTodayCounts(counts);
        if (m_afterRead) std::exchange(m_afterRead, nullptr)();
        return upTo;
    }

    Groundwork::CustomItemViewWidget* View() const {
        return findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    }
    Bellkit::CCheckComboBox* TypeCombo() const { return findChild<Bellkit::CCheckComboBox*>("cmbAlarmType"); }
    // The events shown, top first, by their eventTime.
    QList<qint64> ShownTimes() const {
        QList<qint64> times;
        for (QGraphicsItem* item : View()->GetGraphicsItems())
            times << View()->GetVariantItem(item).value<AlarmEventHandleInfo>().event.eventTime;
        return times;
    }

    // The reads of today's counts from the store so far.
    int Reads() const { return m_reads.load(); }

private:
    // Run once, on the recount's thread, after its next read of the store.
    mutable std::function<void()> m_afterRead;
    mutable std::atomic<int> m_reads{0};
};

}  // namespace AlertdeckTest
