// The client on a big installation: the shipped site (6 devices) and sites
// of the shipped devices plus 10,000, 20,000 and 40,000 recorders of 16
// cameras and 2 alarm inputs each (Sim/MakeSite.py of the application
// folder; on request 25,000, 50,000 and 100,000, see Environment), each of
// two kinds: the units named alike (every recorder's
// cameras "Camera 1".."Camera 16") and apart (every name different, by
// building, floor and place: "Elm House L3 Stairwell 2"). Per site <S>
// ("shipped", "r10000_alike", "r10000_apart", ...):
//
// Samples: every figure is the median of its samples (five unless told),
// printed as "<figure>: median unit", then "<figure>_spread: min..max unit";
// "<figure>_samples: n" when a cap or a failure left fewer. A sample of a
// start is one start (the program's, or an in-process child's); each
// in-process child gives a sample of every first opening; the first one
// takes every other sample, one per pass: each pass types all the keys into
// every tree, ticks its group and opens every page, tab and pop-up once.
//
//   The program (WardexLite from a fresh copy of the built application
//   folder, QT_QPA_PLATFORM=offscreen, WDX_SIM_SITE, WDX_SIM_ALARMS=0):
//   start_window_<S>        its start to the main window shown (the host's
//                           "main window shown" line of Log/, written once
//                           the window is up and the event loop runs)
//   start_window_cpu_<S>    the processor time the program had used by then
//                           (all its threads; where the start was cut, by
//                           the cap), which a busy machine stretches less
//   rss_<S>                 its resident memory (VmRSS) once it settled after
//                           the window showed (its processor time grew by
//                           less than 20 ms in a second), after which it is
//                           asked to end (SIGTERM, killed when it lingers)
//   rss_per_unit_<S>        the median memory beyond the shipped site's, per
//                           unit beyond the shipped site's
//   start_window_<S>_vs_shipped  start_window_<S> against the shipped site's
//                           (of the same run)
//
//   In-process (this program again, as a child: the host's run with a body,
//   in a fresh application folder that borrows the built plug-ins), the main
//   thread's processor time (CLOCK_THREAD_CPUTIME_ID) from a step's first
//   event to its last paint. The work is the main thread's and does not
//   wait, so on an idle machine its wall time is the same; other programs on
//   a busy machine stretch it less than the wall time (though still, where
//   they compete for memory: the start's copying and page faults). The notes
//   on standard error give the wall times too:
//   start_inproc_<S>        the host's run up to its event loop with the
//                           window shown (it builds every page and tree)
//   start_inproc_<S>_vs_floor  against model_floor_<S>
//   first_open_<what>_<S>   the first opening of a page, tab or pop-up as a
//                           user waits for it, right after the start, one
//                           sample from each child: a click on it, then the
//                           client left to run until it is idle again; the
//                           processor time of the whole client (every
//                           thread) from the click to its last busy moment:
//                           the first show's polish and style sheets,
//                           layouts and paints of the window's backing
//                           store, the events and timers that run after the
//                           first paint, other threads' work (idle: for
//                           200 ms no 5 ms tick saw the process use more than
//                           a quarter of it; BigSiteFirstOpen.cpp). In the
//                           order a user meets them: page_<page> for every
//                           page but the one the start shows, in the order of
//                           their tabs (a click on the tab); the event page's
//                           tab_link_video, tab_alarm_output (the first
//                           camera picked), tab_link_door (Access-1 picked),
//                           each from "Notify", and copy_to (its button); the
//                           log page's tab_device_log ("Device" from
//                           "Client"); the alarm centre's alarm_filter (its
//                           drop-down); device_chooser (Simulation >
//                           Devices...). The notes give the main thread's
//                           share, the wall time and the steps between (a
//                           channel picked, a pop-up closed), and how long
//                           the client was busy after its window showed
//                           (display_check.py beside this file clicks the
//                           real program on an X server and prints the same
//                           measure from /proc, to compare). The
//                           figures below are the openings that follow
//                           (page_open_, tab_open_, copy_to_open_,
//                           device_chooser_open_), on the main thread to
//                           their paint.
//   trees_<S>               the device trees found (GroupTreeCtrl) in every
//                           top-level widget once the window shows, pop-ups
//                           and dialogs included; each is named after the
//                           page or pop-up that holds it (event_config,
//                           link_video, link_door, link_output, alarm_filter,
//                           log_search, device_config; else after the nearest
//                           class of the project's own). Trees that a page
//                           makes only when asked are not among them, but
//                           for the event page's "Copy to" pop-up's (copy_to)
//                           and the alarm centre's live-view tree
//                           (alarm_video, made by a click on a window without
//                           a camera)
//   page_open_<page>_<S>    a tab of the main window made the current one
//                           (from the next tab), the events processed and the
//                           window painted: event_config and
//                           alarm_center_module among them
//   <tree>_search_worst_key_<S>  the worst of a pass's keys typed into the
//                           tree's search box: each text typed char by char,
//                           then erased with Backspace; alike: "Camera 1",
//                           "zz"; apart: the first added recorder's building
//                           and floor (its name less its last word, a prefix
//                           of real names: "Garage 39 B2"), the word most
//                           used in the first 500 added devices' names (it
//                           matches many, the same word at every size:
//                           "Office"), "zz" (it matches none).
//                           A key's time: its event, the events it posted
//                           (the window's layouts and its paint among them),
//                           the view's pending layout and a paint of the
//                           view's viewport (grab), so that work put off to
//                           the paint counts. A key's sample fails unless,
//                           when it ends, the tree shows the key's search:
//                           its filter holds the text, and its rows are those
//                           a direct search of the tree without one finds
//                           (by name in the first pass; then the devices by
//                           id and how many units each shows).
//                           display_check.py beside this
//                           file types the keys of search_keys.clicks into
//                           the real program on an X server, to compare. The tree is shown while it is
//                           measured (its tab made current, its pop-up or
//                           dialog shown, and a part that the page keeps
//                           disabled until a channel is picked, as the alarm
//                           links' editors, enabled); its view is reached as
//                           any QAbstractItemView ("treeView")
//   <tree>_search_worst_key_<S>_vs_floor       against filter_floor_worst_key_<S>
//   <tree>_search_worst_key_<S>_vs_view_floor  against view_floor_worst_key_<S>
//   <tree>_tick_group_<S>, <tree>_untick_group_<S>  for trees with check
//                           boxes: the top group ticked (unticked) as a
//                           user's click does (its check state set through
//                           the view's model), then the same processing,
//                           layout and paint; ..._search_<S> the same with
//                           the first text typed whole in the search box
//   <tree>_hover_worst_<S>  the pointer moved down the shown tree's rows (a
//                           hover event every 4 pixels, to the repaint it
//                           asks for): the worst main-thread time of one
//   <tree>_first_..._<S>    the first pass's key and ticks on their own (also
//                           the first of the samples): it also pays for
//                           memory touched for the first time, as a user's
//                           first search does (a goal of its own); the notes
//                           give the main thread's page faults of each pass's
//                           worst key and of each tick
//   tab_open_<tab>_<S>      the event page's linkage tab made current by a
//                           click on its button (from "Notify"), to the page
//                           painted: link_video and alarm_output with the
//                           first camera picked, link_door with the shipped
//                           access controller (Access-1) picked
//   copy_to_open_<S>        a channel picked in the event page's tree, the
//                           time from the click on "Copy to" to its pop-up
//                           painted (closed between samples); its tree
//                           (copy_to) is then measured as the others
//   alarm_filter_ok_10000_cameras_<S>  on sites of 10,000 cameras or more:
//                           the alarm centre's device filter with 10,000
//                           cameras ticked through its view's model (each
//                           device's cameras from the top), its pop-up shown;
//                           the time from the click on its OK to the alarm
//                           centre's page painted
//   device_chooser_open_<S>  Simulation > Devices...: the device chooser
//                           made anew and opened, to its paint
//   device_chooser_search_worst_key_<S>  the worst key of the keys' texts
//                           typed into the chooser's search (each then
//                           cleared), to its paint
//   outage_click_<S>, outage_end_click_<S>  the chooser's outage switch
//                           clicked with no search (the whole site off the
//                           network, then back), to the chooser's paint
//                           (the storm of changes it sets off is judged by
//                           the two figures below)
//   outage_trees_follow_<S>, outage_end_trees_follow_<S>  wall time from
//                           that click until every tree that shows the last
//                           device told of shows the change (the SDK tells
//                           the devices in order)
//   outage_main_stall_<S>, outage_end_main_stall_<S>  the longest time the
//                           main thread stayed away from its event loop
//                           meanwhile (a timer asking to run every ms)
//   outage_rss_growth_<S>   the resident memory after the whole series of
//                           outages and ends, against before it, each taken
//                           with the client idle (MB); outage_heap_growth_<S>
//                           the same of the allocator's bytes in use (the
//                           notes give both after each outage's end)
//   removals_<S>            last: every other device of the site by id, up
//                           to 1,000, removed at once (the device manager's
//                           test seam) with the device chooser kept closed;
//                           the main thread's processor time from the first
//                           removal until the client is idle (as the first
//                           openings); removals_main_stall_<S> the longest
//                           the main thread stayed away from its event loop
//                           meanwhile; both failed where a removal is
//                           refused or the chooser does not then list
//                           exactly the devices left (the chooser on its
//                           own: bench/device_chooser)
//   device_list_reader_walk_rss_<S>, device_list_reader_walk_heap_<S>
//                           a screen reader's first walk of every cell of
//                           the device list beside Device Config, as Qt's
//                           bridge answers a call for every child (each cell
//                           made, named and kept within one turn), then one
//                           request more: the resident memory and the heap
//                           in use it left behind once the client is idle
//                           (MB); device_list_reader_walk_cells_<S> the
//                           cells read
//   alarm_filter_..._all_<S>  the alarm centre's device filter with every
//                           channel chosen (its top group ticked): the OK,
//                           the memory it takes, the first click after it,
//                           the drop-down's reopening and its Cancel, each
//                           against a floor of its own (<figure>_floor_<S>,
//                           the driver's <figure>_vs_floor); see
//                           BigSiteAlarmFilter.cpp
//   link_door_tab_tick_group_<S>, link_door_tab_untick_group_<S>  the event
//                           page's "Link Door" with Access-1 picked: its
//                           tree's group ticked (unticked) by a click on its
//                           check box, which lists every door of the site
//                           (none); from the click to the page painted;
//                           link_door_doors_<S> the doors listed
//   tab_open_device_log_<S> the log page's "Device" entry clicked from
//                           "Client", to the page painted; ..._chosen_<S>
//                           the same with the site's last device chosen in
//                           the page's tree
//
//   Floors, measured in the same child (the first three before the host
//   starts, the others beside the action they are the floor of):
//   filter_floor_worst_key_<S>  the site file's device and unit names
//                           filtered by a plain loop over a
//                           std::vector<QString> (case-insensitive contains),
//                           the worst over the keys' texts
//   view_floor_worst_key_<S>  a plain view (QListView with uniform item
//                           sizes over a QStringListModel, 300 x 700) given
//                           the flat list of the names a key's text matches
//                           (found before the clock runs), its layout and a
//                           paint of its viewport: the worst over the keys
//   model_floor_<S>         the site's tree (group, devices, units with names
//                           and ids) built in a plain QStandardItemModel
//   link_door_table_floor_<S>  the listed doors' texts in a plain
//                           QStandardItemModel made apart, given to a plain
//                           QTableView as big as the door table, laid out and
//                           painted
//   page_switch_floor_<S>   a plain page as big as the log page, of two
//                           panels (a label and a table of 20 rows each): the
//                           one shown hidden, the other shown, and painted
//   A "_vs_" ratio is figure / floor, of the medians: how many times the
//   floor's time the client takes.
//
//   <figure>_growth_<kind>_<a>_<b> for each time and memory figure of two
//   sites of a kind of a < b recorders (consecutive in the list): its growth
//   per doubling from the medians, (figure_b / figure_a) ^ (1 / log2(b / a)).
//
//   Goals, at the end: a table of each goal, the figure judged (the worst
//   one, for a goal over many) and whether it is met, then goals_met,
//   goals_not_met and goals_not_measured. Per kind: at 40,000 recorders the
//   main window at most 5 s after the shipped site's, every action (search
//   key, group tick or untick, page or tab opening, Copy to's opening, the
//   alarm filter's OK, Cancel, reopening and the click after its OK, the
//   device chooser's opening and its outage switch: their medians) under
//   100 ms, a hover over the alarm centre's live-view tree (alarm_video)
//   under 1 ms, memory under 0.8 KB a unit beyond the shipped site, the
//   alarm filter's OK of every channel taking under 20 MB; at 10,000 the
//   main window at most 1.5 s after the shipped site's and every action
//   under 30 ms; from 10,000 to 40,000 no client figure (the medians, not
//   the first pass's, nor the hovers') growing more than x2.1 per doubling;
//   at 10,000 to 40,000 every tree's worst key within 2x the plain filter's
//   worst key (the worst of each over the same texts). The first openings
//   are not among those actions, nor in that growth. Where 100,000
//   recorders run: the main window at most 4 times the shipped site's
//   start, memory under 0.3 KB a unit beyond the shipped site, every
//   search key (its median worst) under 50 ms and every key of a tree's
//   first pass under 100 ms, every opening (page, tab, pop-up, first openings until idle,
//   the alarm filter's OK of every channel and the click after it, its reopening) under 100 ms, with the ones
//   a user meets first on rows of their own, each outage switch's click under 50 ms, every tree following
//   within 300 ms, the main thread's longest stall at most 50 ms, the
//   outages leaving under 2 MB of resident memory grown, a reader's walk of
//   the device list under 2 MB of heap; and from 25,000 to
//   100,000 no client figure growing more than x2 per doubling. A capped
//   figure does not meet its goal.
//
// Caps: a step that does not end within its cap is printed as the cap (for a
// worst key: the worst of the keys measured before the cut) followed by
// "<figure>_capped: 1"; a step skipped because its tree or site ran out of
// time prints only that line. A tree's passes share its cap: those the cap
// leaves out give no samples. A site whose start was cut takes no more
// samples and skips the rest of its run, and the larger sites of its kind
// are skipped ("site_<S>_skipped: 1").
//
// Failures: a figure stands only for what it names. Where that did not
// happen (a page, tab, pop-up or drop-down not shown or without its rows, a
// key not in its search box, a tick not taken, the outage switch not turned,
// no tree to follow the outage or a followed tree's row gone, a removal
// refused) the step gives no sample: the child says why ("big_site: <figure>
// failed: ...") and "<figure>_failed: 1", which the driver repeats; the
// figure meets no goal and the run ends with 1, smoke run or not.
//
// Environment:
//   BIG_SITE_SIZES        recorders per site, comma-separated, 0 for the
//                         shipped site (default 0,10000,20000,40000)
//   BIG_SITE_NAMES        the kinds of site, comma-separated: alike, apart
//                         (default alike,apart; the shipped site is run once)
//   BIG_SITE_SAMPLES      samples of each figure (default 5)
//   BIG_SITE_START_CAP_S  cap of each start to the main window, of the
//                         program and in-process (default 300)
//   BIG_SITE_TREE_CAP_S   cap of one tree's keys and ticks, all its passes,
//                         and of the alarm filter's ticks (default 120)
//   BIG_SITE_RUN_CAP_S    cap of one in-process child's run (default 2400;
//                         like the making of a site file, 600 s, stretched
//                         with a site beyond 40,000 recorders: 6000 s at
//                         100,000)
//   BIG_SITE_KEEP_GOING   1: run the larger sites after a cut start too
//   BIG_SITE_DISPLAY      xvfb: the in-process children on an X server of
//                         their own (xvfb-run, 1920x1080, the xcb platform)
//                         instead of offscreen
//   BIG_SITE_APP_DIR      the application folder (default: the build's)
//   BIG_SITE_ONLY         the in-process child runs only the parts named,
//                         comma-separated (no floors, first openings or
//                         pages): trees by name (alarm_filter, ...),
//                         "chooser" (the device chooser and the outage's
//                         figures), "device_list_walk" (the reader's walk
//                         of the device list), "outage_idle" (outage_until_idle_<S>,
//                         outage_end_until_idle_<S>: every thread's
//                         processor time from the outage switch's click
//                         until the client is idle). For a profile of one
//                         part: big_site --in-process <recorders> <kind>
//                         <site file>, with the driver's environment
//   KB_BENCH_SMOKE        1: the shipped site only, one sample, no goals;
//                         the exit code is 0 when the run went to its end
//                         (nothing failed or was cut)
// A quick pass: BIG_SITE_SIZES=0,1000 BIG_SITE_SAMPLES=1. The default run
// takes most of an hour: at 40,000 recorders a start takes about half a
// minute, and each kind has ten of them; the shipped site, 10,000 and 40,000
// recorders of one kind take about a quarter of an hour. The site of 100,000
// recorders named apart and the growth to it:
// BIG_SITE_SIZES=0,25000,50000,100000 BIG_SITE_NAMES=apart.
#include "BigSite.h"

#include <malloc.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QWidget>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <cstdlib>
#include <cstring>

#include "ProcessHeap/ProcessHeap.h"

namespace bigsite {

namespace {

double EnvSeconds(const char* name, double fallback) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

}  // namespace

Settings ReadSettings() {
    Settings s;
    s.smoke = qEnvironmentVariable("KB_BENCH_SMOKE") == QLatin1String("1");
    const QString sizes = qEnvironmentVariable("BIG_SITE_SIZES", QStringLiteral("0,10000,20000,40000"));
    for (const QString& part : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok && n >= 0) s.sizes.push_back(n);
    }
    const QString kinds = qEnvironmentVariable("BIG_SITE_NAMES", QStringLiteral("alike,apart"));
    for (const QString& part : kinds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed();
        if ((kind == QLatin1String("alike") || kind == QLatin1String("apart")) && !s.kinds.contains(kind))
            s.kinds << kind;
    }
    if (s.kinds.isEmpty()) s.kinds << QStringLiteral("alike");
    bool ok = false;
    const int samples = qEnvironmentVariable("BIG_SITE_SAMPLES").toInt(&ok);
    if (ok && samples > 0) s.samples = samples;
    s.startCapS = EnvSeconds("BIG_SITE_START_CAP_S", s.startCapS);
    s.treeCapS = EnvSeconds("BIG_SITE_TREE_CAP_S", s.treeCapS);
    s.runCapS = EnvSeconds("BIG_SITE_RUN_CAP_S", s.runCapS);
    s.keepGoing = qEnvironmentVariable("BIG_SITE_KEEP_GOING") == QLatin1String("1");
    s.xvfb = qEnvironmentVariable("BIG_SITE_DISPLAY") == QLatin1String("xvfb");
    s.appDir = qEnvironmentVariable("BIG_SITE_APP_DIR", QStringLiteral(KB_BIG_SITE_APP_DIR));
    if (s.smoke) {
        // The smallest run that goes through every step once.
        s.sizes = {0};
        s.kinds = QStringList{QStringLiteral("alike")};
        s.samples = 1;
    }
    return s;
}

void PaintNow(QWidget* widget) {
    // One image a size: the window, a view, a pop-up.
    static std::map<std::pair<int, int>, QImage> images;
    const QSize size = widget->size();
    if (size.isEmpty()) return;
    QImage& image = images[{size.width(), size.height()}];
    if (image.isNull()) image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
}

double HeapInUseMb() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

QString Site::Label() const {
    return recorders == 0 ? QStringLiteral("shipped") : QStringLiteral("r%1_%2").arg(recorders).arg(kind);
}

QString Number(double value) {
    // Three significant digits, in plain decimals.
    const double size = std::fabs(value);
    int decimals = 0;
    if (value != std::floor(value) && size < 100)
        decimals = std::min(9, std::max(1, 2 - static_cast<int>(std::floor(std::log10(size)))));
    return QString::number(value, 'f', decimals);
}

void Print(const QString& name, double value, const QString& unit) {
    std::printf("%s: %s %s\n", name.toUtf8().constData(), Number(value).toUtf8().constData(),
                unit.toUtf8().constData());
    std::fflush(stdout);
}

void PrintCapped(const QString& name) {
    std::printf("%s_capped: 1\n", name.toUtf8().constData());
    std::fflush(stdout);
}

void PrintFailed(const QString& name, const QString& why) {
    std::printf("big_site: %s failed: %s\n%s_failed: 1\n", name.toUtf8().constData(),
                why.toUtf8().constData(), name.toUtf8().constData());
    std::fflush(stdout);
}

void PrintSample(const QString& name, double value, const QString& unit) {
    // In full: the median is rounded, not its samples.
    std::printf("sample %s: %.6f %s\n", name.toUtf8().constData(), value, unit.toUtf8().constData());
    std::fflush(stdout);
}

void MakeCurrent(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (stack == nullptr || stack->indexOf(w) < 0) continue;
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        if (tabs != nullptr && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

// The devices whose names give the word typed on a site of names apart.
constexpr size_t kWordDevices = 500;

std::vector<Key> SearchKeys(const Site& site, const SiteNames& names, int shippedDevices, int* searchTyped) {
    std::vector<Key> keys;
    QString text;
    const auto type = [&](const QString& chars) {
        for (const QChar c : chars) {
            text += c;
            keys.push_back({c, text});
        }
    };
    const auto erase = [&] {
        while (!text.isEmpty()) {
            text.chop(1);
            keys.push_back({QChar(), text});
        }
    };
    QString first = QStringLiteral("Camera 1");
    QString many;
    if (site.kind == QLatin1String("apart") && static_cast<int>(names.devices.size()) > shippedDevices) {
        // A user looking for a place types its building and floor.
        const QString device = names.devices[static_cast<size_t>(shippedDevices)].name;
        first = device.left(device.lastIndexOf(QLatin1Char(' ')));
        // And a word that many names hold: the most used among the first
        // added devices' names, the same on every size of site.
        QHash<QString, int> words;
        QStringList first;
        for (size_t i = static_cast<size_t>(shippedDevices);
             i < names.devices.size() && i < static_cast<size_t>(shippedDevices) + kWordDevices; ++i)
            first << names.devices[i].name << names.devices[i].units;
        for (const QString& name : first)
            for (const QStringRef& word : name.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (word.size() >= 4 &&
                    std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }))
                    ++words[word.toString()];
        int most = 0;
        for (auto it = words.cbegin(); it != words.cend(); ++it)
            if (it.value() > most || (it.value() == most && it.key() < many)) {
                most = it.value();
                many = it.key();
            }
    }
    type(first);
    if (searchTyped) *searchTyped = static_cast<int>(keys.size()) - 1;
    erase();
    if (!many.isEmpty()) {
        type(many);
        erase();
    }
    type(QStringLiteral("zz"));
    erase();
    return keys;
}

bool ReadSiteNames(const QString& file, SiteNames* out) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) return false;
    *out = SiteNames();
    for (const QJsonValue& device : doc.object().value(QStringLiteral("devices")).toArray()) {
        SiteDevice d;
        d.name = device[QStringLiteral("name")].toString();
        out->names.push_back(d.name);
        for (const QJsonValue& unit : device[QStringLiteral("units")].toArray()) {
            const QString name = unit[QStringLiteral("name")].toString();
            out->names.push_back(name);
            d.units << name;
            if (unit[QStringLiteral("type")].toInt() == 1) d.cameras << name;
            ++out->units;
        }
        out->devices.push_back(std::move(d));
    }
    return !out->devices.empty();
}

}  // namespace bigsite

int main(int argc, char** argv) {
    // "--in-process RECORDERS KIND SITE [--first-only]": the child that runs
    // the host.
    if (argc >= 5 && std::strcmp(argv[1], "--in-process") == 0) {
        // As the client's main.
        ProcessHeap::SetUp();
        bigsite::Site site;
        site.recorders = std::atoi(argv[2]);
        site.kind = QString::fromLocal8Bit(argv[3]);
        const bool firstOnly = argc >= 6 && std::strcmp(argv[5], "--first-only") == 0;
        return bigsite::RunInProcess(argc, argv, site, QString::fromLocal8Bit(argv[4]), firstOnly);
    }
    return bigsite::RunDriver(argv[0]);
}
