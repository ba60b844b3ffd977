#include "BigSiteOutage.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "BigSite.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/TreeNodes.h"

namespace bigsite {

namespace {

// The longest the trees may take to follow before the figure is capped.
constexpr double kFollowCapMs = 60000;
// The devices removed at once, at most: the device trees take each removal
// on its own, at a cost that grows with the site, and more would stretch
// the figure past the cap of its wait for the client to be idle on a site
// of 100,000 recorders.
constexpr size_t kRemovals = 1000;

void Note(const QString& text) {
    std::printf("big_site: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The events a step posted, then a paint of the chooser.
void Painted(QWidget* chooser) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    chooser->grab();
}

// The longest time the main thread did not come back to its event loop, as
// seen by a timer that asks to run every millisecond.
class StallWatch {
public:
    StallWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_timer.start();
    }
    double LongestMs() {
        Tick();
        return m_longestNs / 1e6;
    }

private:
    void Tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

struct Watched {
    QPointer<QAbstractItemView> view;
    QPersistentModelIndex device;
};

bool Shows(const Watched& w, bool online) {
    return w.view.isNull() || !w.device.isValid() || w.device.data(KWDXModel::ROLE_ONLINE).toBool() == online;
}

// The outage switch clicked: the click's main-thread time to the chooser
// painted, then the time until every watched tree shows the change and the
// longest stall of the main thread until then.
void Switch(QPushButton* outage, const std::vector<Watched>& watched, bool online, const QString& name,
            const QString& label) {
    StallWatch stalls;
    const Stopwatch click;
    QTest::mouseClick(outage, Qt::LeftButton);
    // The click as the user sees it answered: the layouts it asked for and
    // its paint. The storm of presence changes the click sets off reaches the
    // client from the SDK's thread meanwhile; it is judged by the time the
    // trees take to follow and the main thread's longest stall below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    outage->window()->grab();
    PrintSample(name + QStringLiteral("_click_") + label, click.CpuMs(), QStringLiteral("ms"));
    const auto followed = [&] {
        return std::all_of(watched.begin(), watched.end(),
                           [online](const Watched& w) { return Shows(w, online); });
    };
    while (!followed() && click.WallMs() < kFollowCapMs) QTest::qWait(1);
    for (const Watched& w : watched)
        if (!w.view.isNull() && w.view->isVisible()) w.view->viewport()->grab();
    if (!followed()) {
        PrintCapped(name + QStringLiteral("_trees_follow_") + label);
        return;
    }
    PrintSample(name + QStringLiteral("_trees_follow_") + label, click.WallMs(), QStringLiteral("ms"));
    PrintSample(name + QStringLiteral("_main_stall_") + label, stalls.LongestMs(), QStringLiteral("ms"));
}

}  // namespace

void MeasureDeviceChooser(QWidget* window, const QString& label, int samples, const QStringList& texts,
                          const std::vector<QAbstractItemView*>& trees, const DeviceFinder& find) {
    auto* open = window->findChild<QAction*>(QStringLiteral("actDeviceChooser"));
    if (open == nullptr) {
        Note(QStringLiteral("no device chooser in the Simulation menu"));
        return;
    }
    // Its first opening, each time: the chooser is made anew.
    for (int i = 0; i < samples; ++i) {
        delete window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
        const Stopwatch watch;
        open->trigger();
        auto* chooser = window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
        if (chooser == nullptr) return Note(QStringLiteral("the device chooser did not open"));
        Painted(chooser);
        PrintSample(QStringLiteral("device_chooser_open_") + label, watch.CpuMs(), QStringLiteral("ms"));
    }
    auto* chooser = window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
    auto* search = chooser->findChild<QLineEdit*>(QStringLiteral("editSearch"));
    auto* list = chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices"));
    auto* outage = chooser->findChild<QPushButton*>(QStringLiteral("btnOutage"));
    if (search == nullptr || list == nullptr || outage == nullptr)
        return Note(QStringLiteral("the device chooser lacks its search, list or outage switch"));
    for (int i = 0; i < samples; ++i) {
        double worst = 0;
        for (const QString& text : texts) {
            for (const QChar c : text) {
                const Stopwatch key;
                QTest::keyClicks(search, QString(c));
                Painted(chooser);
                worst = std::max(worst, key.CpuMs());
            }
            search->clear();
            Painted(chooser);
        }
        PrintSample(QStringLiteral("device_chooser_search_worst_key_") + label, worst, QStringLiteral("ms"));
    }

    // The last device told of: the SDK tells the devices in the chooser's
    // order, and a tree takes them in that order.
    const QAbstractItemModel* devices = list->model();
    const QString last = devices->index(devices->rowCount() - 1, 0).data().toString();
    std::vector<Watched> watched;
    for (QAbstractItemView* tree : trees) {
        const QModelIndex device = find(tree, last);
        if (device.isValid() && device.data(KWDXModel::ROLE_ONLINE).isValid())
            watched.push_back({tree, device});
    }
    Note(QStringLiteral("%1: the outage of %2 devices, watched in %3 of %4 trees by \"%5\"")
             .arg(label)
             .arg(devices->rowCount())
             .arg(watched.size())
             .arg(trees.size())
             .arg(last));
    // What the series leaves behind, each end of it once the client is idle.
    ClientIdleAfter([] {});
    const double residentBefore = ResidentMb();
    const double heapBefore = HeapInUseMb();
    for (int i = 0; i < samples; ++i) {
        Switch(outage, watched, false, QStringLiteral("outage"), label);
        Switch(outage, watched, true, QStringLiteral("outage_end"), label);
        ClientIdleAfter([] {});
        Note(QStringLiteral("%1: after outage %2: %3 MB resident, %4 MB of heap in use")
                 .arg(label)
                 .arg(i + 1)
                 .arg(ResidentMb(), 0, 'f', 1)
                 .arg(HeapInUseMb(), 0, 'f', 1));
    }
    Print(QStringLiteral("outage_rss_growth_") + label, ResidentMb() - residentBefore, QStringLiteral("MB"));
    Print(QStringLiteral("outage_heap_growth_") + label, HeapInUseMb() - heapBefore, QStringLiteral("MB"));
    chooser->close();
}

void MeasureRemovals(QWidget* window, const QString& label) {
    const QString name = QStringLiteral("removals_") + label;
    auto* chooser = window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
    auto* list = chooser ? chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices")) : nullptr;
    if (list == nullptr) return Note(QStringLiteral("no device chooser kept to follow the removals"));
    std::vector<int64_t> ids;
    KWDXLogic::GetDeviceManager()->GetAllDeviceId(ids);
    std::sort(ids.begin(), ids.end());
    // Scattered over every list and tree, as a removal by hand would not be.
    std::vector<int64_t> removed;
    for (size_t i = 1; i < ids.size() && removed.size() < kRemovals; i += 2) removed.push_back(ids[i]);
    ClientIdleAfter([] {});
    StallWatch stalls;
    const UntilIdle idle = ClientIdleAfter([&] {
        for (int64_t id : removed) KWDXLogic::Testing::RemoveDevice(id);
    });
    const double longest = stalls.LongestMs();
    const int left = static_cast<int>(ids.size() - removed.size());
    Note(QStringLiteral("%1: %2 devices removed at once: %3 ms of the main thread, %4 ms of the process, "
                        "%5 ms of wall time until idle, the main thread away from its events %6 ms at the "
                        "longest; the chooser lists %7 of the %8 left")
             .arg(label)
             .arg(removed.size())
             .arg(idle.mainMs, 0, 'f', 1)
             .arg(idle.processMs, 0, 'f', 1)
             .arg(idle.wallMs, 0, 'f', 1)
             .arg(longest, 0, 'f', 1)
             .arg(list->model()->rowCount())
             .arg(left));
    // The figures stand only for removals the chooser followed.
    const QString stall = QStringLiteral("removals_main_stall_") + label;
    if (idle.capped || list->model()->rowCount() != left) {
        PrintCapped(name);
        return PrintCapped(stall);
    }
    PrintSample(name, idle.mainMs, QStringLiteral("ms"));
    PrintSample(stall, longest, QStringLiteral("ms"));
}

}  // namespace bigsite
