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
#include <iterator>

#include "BigSite.h"
#include "DeviceChooserModel.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/TreeNodes.h"
#include "ListedIds.h"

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
    PaintNow(chooser);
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
    QString tree;
    QPointer<QAbstractItemView> view;
    QPersistentModelIndex device;
};

// Where a watched tree stands: its row of the device shows the state, does
// not show it yet, or is gone (the view, its model or the row went away),
// and a row that is gone shows nothing.
enum class Row { Shows, Behind, Gone };

Row StateOf(const Watched& w, bool online) {
    if (w.view.isNull() || !w.device.isValid() || w.device.model() != w.view->model()) return Row::Gone;
    return w.device.data(KWDXModel::ROLE_ONLINE).toBool() == online ? Row::Shows : Row::Behind;
}

// The first watched tree in that state; null when none is.
const Watched* FirstIn(const std::vector<Watched>& watched, bool online, Row state) {
    const auto it = std::find_if(watched.begin(), watched.end(),
                                 [&](const Watched& w) { return StateOf(w, online) == state; });
    return it != watched.end() ? &*it : nullptr;
}

QString OnOff(bool online) { return online ? QStringLiteral("online") : QStringLiteral("offline"); }

// The outage switch clicked: the click's main-thread time to the chooser
// painted, then the time until every watched tree shows the change and the
// longest stall of the main thread until then. Each fails when what it
// names did not happen: a tree that showed the change before the click, a
// switch the click did not turn, a watched row that went away.
void Switch(QPushButton* outage, const std::vector<Watched>& watched, bool online, const QString& name,
            const QString& label) {
    const QString click = name + QStringLiteral("_click_") + label;
    const QString follow = name + QStringLiteral("_trees_follow_") + label;
    const QString stall = name + QStringLiteral("_main_stall_") + label;
    const auto fail = [&](const QStringList& names, const QString& why) {
        for (const QString& figure : names) PrintFailed(figure, why);
    };
    if (const Watched* gone = FirstIn(watched, !online, Row::Gone))
        return fail({click, follow, stall},
                    QStringLiteral("before the click, %1's row of the device is gone").arg(gone->tree));
    if (const Watched* early = FirstIn(watched, !online, Row::Behind))
        return fail({click, follow, stall}, QStringLiteral("before the click, %1 already shows the device %2")
                                                .arg(early->tree, OnOff(online)));
    StallWatch stalls;
    const Stopwatch watch;
    QTest::mouseClick(outage, Qt::LeftButton);
    // The click as the user sees it answered: the layouts it asked for and
    // its paint. The storm of presence changes the click sets off reaches the
    // client from the SDK's thread meanwhile; it is judged by the time the
    // trees take to follow and the main thread's longest stall below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    PaintNow(outage->window());
    const double clickMs = watch.CpuMs();
    if (outage->isChecked() == online)
        return fail({click, follow, stall}, QStringLiteral("the click left the outage switch %1")
                                                .arg(online ? QStringLiteral("on") : QStringLiteral("off")));
    PrintSample(click, clickMs, QStringLiteral("ms"));
    const auto followed = [&] { return FirstIn(watched, online, Row::Behind) == nullptr; };
    const auto lost = [&] { return FirstIn(watched, online, Row::Gone) != nullptr; };
    while (!followed() && !lost() && watch.WallMs() < kFollowCapMs) QTest::qWait(1);
    for (const Watched& w : watched)
        if (!w.view.isNull() && w.view->isVisible()) PaintNow(w.view->viewport());
    if (const Watched* gone = FirstIn(watched, online, Row::Gone))
        return fail({follow, stall}, QStringLiteral("%1's row of the device went away: it never showed it %2")
                                         .arg(gone->tree, OnOff(online)));
    if (!followed()) {
        PrintCapped(follow);
        return;
    }
    PrintSample(follow, watch.WallMs(), QStringLiteral("ms"));
    PrintSample(stall, stalls.LongestMs(), QStringLiteral("ms"));
}

}  // namespace

void MeasureDeviceChooser(QWidget* window, const QString& label, int samples, const QStringList& texts,
                          const std::vector<NamedView>& trees, const DeviceFinder& find) {
    const QString openName = QStringLiteral("device_chooser_open_") + label;
    const QString keyName = QStringLiteral("device_chooser_search_worst_key_") + label;
    const QStringList outageNames = {QStringLiteral("outage_click_") + label,
                                     QStringLiteral("outage_trees_follow_") + label,
                                     QStringLiteral("outage_main_stall_") + label,
                                     QStringLiteral("outage_end_click_") + label,
                                     QStringLiteral("outage_end_trees_follow_") + label,
                                     QStringLiteral("outage_end_main_stall_") + label,
                                     QStringLiteral("outage_rss_growth_") + label,
                                     QStringLiteral("outage_heap_growth_") + label};
    const auto failAll = [&](const QStringList& names, const QString& why) {
        for (const QString& name : names) PrintFailed(name, why);
    };
    auto* open = window->findChild<QAction*>(QStringLiteral("actDeviceChooser"));
    if (open == nullptr)
        return failAll(QStringList{openName, keyName} + outageNames,
                       QStringLiteral("no device chooser in the Simulation menu"));
    // Its first opening, each time: the chooser is made anew. It counts
    // when the chooser shows, listing the site's devices.
    for (int i = 0; i < samples; ++i) {
        delete window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
        const Stopwatch watch;
        open->trigger();
        auto* chooser = window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
        if (chooser == nullptr)
            return failAll(QStringList{openName, keyName} + outageNames,
                           QStringLiteral("Simulation > Devices... made no device chooser"));
        Painted(chooser);
        const double ms = watch.CpuMs();
        auto* list = chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices"));
        const int rows = list != nullptr && list->model() != nullptr ? list->model()->rowCount() : 0;
        if (!chooser->isVisible() || rows == 0)
            PrintFailed(openName,
                        QStringLiteral("the device chooser is %1 and lists %2 devices")
                            .arg(chooser->isVisible() ? QStringLiteral("shown") : QStringLiteral("not shown"))
                            .arg(rows));
        else
            PrintSample(openName, ms, QStringLiteral("ms"));
    }
    auto* chooser = window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
    auto* search = chooser->findChild<QLineEdit*>(QStringLiteral("editSearch"));
    auto* list = chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices"));
    auto* outage = chooser->findChild<QPushButton*>(QStringLiteral("btnOutage"));
    if (search == nullptr || list == nullptr || outage == nullptr)
        return failAll(QStringList{keyName} + outageNames,
                       QStringLiteral("the device chooser lacks its search, list or outage switch"));
    for (int i = 0; i < samples; ++i) {
        double worst = 0;
        QString missed;
        for (const QString& text : texts) {
            for (int typed = 1; typed <= text.size(); ++typed) {
                const Stopwatch key;
                QTest::keyClicks(search, QString(text[typed - 1]));
                Painted(chooser);
                worst = std::max(worst, key.CpuMs());
                if (missed.isEmpty() && search->text() != text.left(typed))
                    missed = QStringLiteral("the search box holds \"%1\", not \"%2\"")
                                 .arg(search->text(), text.left(typed));
            }
            search->clear();
            Painted(chooser);
        }
        if (!missed.isEmpty())
            PrintFailed(keyName, missed);
        else if (texts.isEmpty())
            PrintFailed(keyName, QStringLiteral("no text to type"));
        else
            PrintSample(keyName, worst, QStringLiteral("ms"));
    }

    // The last device told of: the SDK tells the devices in the chooser's
    // order, and a tree takes them in that order.
    const QAbstractItemModel* devices = list->model();
    const QString last = devices->index(devices->rowCount() - 1, 0).data().toString();
    std::vector<Watched> watched;
    for (const NamedView& tree : trees) {
        const QModelIndex device = tree.view != nullptr ? find(tree.view, last) : QModelIndex();
        if (device.isValid() && device.data(KWDXModel::ROLE_ONLINE).isValid())
            watched.push_back({tree.name, tree.view, device});
    }
    Note(QStringLiteral("%1: the outage of %2 devices, watched in %3 of %4 trees by \"%5\"")
             .arg(label)
             .arg(devices->rowCount())
             .arg(watched.size())
             .arg(trees.size())
             .arg(last));
    // With no tree to follow, "every tree followed" would hold of none.
    if (watched.empty()) {
        failAll(outageNames,
                QStringLiteral("no device tree shows \"%1\", the last device the outage tells of").arg(last));
        chooser->close();
        return;
    }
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
    const QString stall = QStringLiteral("removals_main_stall_") + label;
    const auto fail = [&](const QString& why) {
        PrintFailed(name, why);
        PrintFailed(stall, why);
    };
    auto* chooser = window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
    auto* list = chooser ? chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices")) : nullptr;
    if (list == nullptr) return fail(QStringLiteral("no device chooser kept to follow the removals"));
    if (chooser->isVisible()) return fail(QStringLiteral("the device chooser was not closed"));
    std::vector<int64_t> ids;
    KWDXLogic::GetDeviceManager()->GetAllDeviceId(ids);
    std::sort(ids.begin(), ids.end());
    // Scattered over every list and tree, as a removal by hand would not be.
    std::vector<int64_t> removed;
    for (size_t i = 1; i < ids.size() && removed.size() < kRemovals; i += 2) removed.push_back(ids[i]);
    if (removed.empty()) return fail(QStringLiteral("the site has no device to remove"));
    ClientIdleAfter([] {});
    StallWatch stalls;
    size_t refused = 0;
    const UntilIdle idle = ClientIdleAfter([&] {
        for (int64_t id : removed) refused += KWDXLogic::Testing::RemoveDevice(id) ? 0 : 1;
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
    // The figures stand only for removals made and followed by the chooser.
    if (refused > 0)
        return fail(QStringLiteral("the device manager refused %1 of the %2 removals")
                        .arg(refused)
                        .arg(removed.size()));
    if (idle.capped) {
        PrintCapped(name);
        return PrintCapped(stall);
    }
    if (list->model()->rowCount() != left)
        return fail(QStringLiteral("the device chooser lists %1 devices, not the %2 left")
                        .arg(list->model()->rowCount())
                        .arg(left));
    std::vector<int64_t> kept;
    std::set_difference(ids.begin(), ids.end(), removed.begin(), removed.end(), std::back_inserter(kept));
    const QString differs =
        bench::ListedIdsDiffer(*list->model(), Hearth::DeviceChooserModel::DeviceIdRole, std::move(kept));
    if (!differs.isEmpty())
        return fail(QStringLiteral("the device chooser does not list the devices left: ") + differs);
    PrintSample(name, idle.mainMs, QStringLiteral("ms"));
    PrintSample(stall, longest, QStringLiteral("ms"));
}

}  // namespace bigsite
