// The client on a big installation: the shipped site (6 devices) and sites
// of the shipped devices plus 1,000, 2,000 and 10,000 recorders of 16
// cameras and 2 alarm inputs each (Sim/MakeSite.py of the application
// folder). Per site <S> ("shipped", "r1000", "r2000", "r10000"):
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
//   rss_per_unit_<S>        the memory beyond the shipped site's, per unit
//                           beyond the shipped site's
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
//   start_inproc_<S>_vs_floor  model_floor_<S> against it
//   trees_<S>               the device trees found (GroupTreeCtrl) in every
//                           top-level widget once the window shows, pop-ups
//                           and dialogs included; each is named after the
//                           page or pop-up that holds it (event_config,
//                           link_video, link_door, link_output, alarm_filter,
//                           log_search, device_config; else after the nearest
//                           class of the project's own). Trees that a page
//                           makes only when asked are not among them, but
//                           for the event page's "Copy to" pop-up:
//   copy_to_open_<S>        a channel picked in the event page's tree, the
//                           time from the click on "Copy to" to its pop-up
//                           painted; its tree (copy_to) is then measured as
//                           the others
//   page_open_<page>_<S>    a tab of the main window made the current one,
//                           the events processed and the window painted
//   <tree>_search_worst_key_<S>  the worst of the keys typed into the tree's
//                           search box ("Camera 1" char by char, erased with
//                           Backspace, "zz", erased): each key's event, the
//                           events it posted, the view's pending layout
//                           and a paint of the view's viewport
//                           (grab), so that work put off to the paint counts;
//                           the tree is shown while it is measured (its tab
//                           made current, its pop-up or dialog shown, and
//                           a part that the page keeps disabled until a
//                           channel is picked, as the alarm links' editors,
//                           enabled)
//   <tree>_search_worst_key_<S>_vs_floor  filter_floor_worst_key_<S> against it
//   <tree>_tick_group_<S>, <tree>_untick_group_<S>  for trees with check
//                           boxes: the top group ticked (unticked) as a
//                           user's click does (its check state set through
//                           the view's model), then the same processing,
//                           layout and paint; ..._search_<S> the same with
//                           "Camera 1" in the search box
//   <tree>_first_..._<S>    the same keys and ticks, measured first: the
//                           figures above are their second pass. The first
//                           pass also pays for memory touched for the first
//                           time; the notes give the main thread's page
//                           faults of each worst key and tick (a process
//                           that the client starts makes its memory
//                           copy-on-write, and the next writes fault)
//
//   Floors, measured in the same child:
//   filter_floor_worst_key_<S>  the site file's device and unit names
//                           filtered by a plain loop over a
//                           std::vector<QString> (case-insensitive contains),
//                           the worst over the keys' texts
//   model_floor_<S>         the site's tree (group, devices, units with names
//                           and ids) built in a plain QStandardItemModel
//   A "_vs_floor" ratio is figure / floor: how many times the floor's time
//   the client takes.
//
//   <figure>_growth_<a>_<b> for each time and memory figure of two sites of
//   a < b recorders (consecutive in the list): its growth per doubling,
//   (figure_b / figure_a) ^ (1 / log2(b / a)).
//
// Caps: a step that does not end within its cap is printed as the cap (for a
// worst key: the worst of the keys measured before the cut) followed by
// "<figure>_capped: 1"; a step skipped because its tree or site ran out of
// time prints only that line. A site whose start was cut skips the rest of
// its run, and the larger sites are skipped ("site_<S>_skipped: 1").
//
// Environment:
//   BIG_SITE_SIZES        recorders per site, comma-separated, 0 for the
//                         shipped site (default 0,1000,2000,10000)
//   BIG_SITE_START_CAP_S  cap of each start to the main window, of the
//                         program and in-process (default 300)
//   BIG_SITE_TREE_CAP_S   cap of one tree's keys and ticks (default 60)
//   BIG_SITE_RUN_CAP_S    cap of one site's whole in-process run (default
//                         1200)
//   BIG_SITE_KEEP_GOING   1: run the larger sites after a cut start too
//   BIG_SITE_APP_DIR      the application folder (default: the build's)
// A quick pass: BIG_SITE_SIZES=0,1000 BIG_SITE_START_CAP_S=60
// BIG_SITE_TREE_CAP_S=10. Without caps binding, the whole run takes a few
// minutes.
#include "BigSite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
    const QString sizes = qEnvironmentVariable("BIG_SITE_SIZES", QStringLiteral("0,1000,2000,10000"));
    for (const QString& part : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok && n >= 0) s.sizes.push_back(n);
    }
    s.startCapS = EnvSeconds("BIG_SITE_START_CAP_S", s.startCapS);
    s.treeCapS = EnvSeconds("BIG_SITE_TREE_CAP_S", s.treeCapS);
    s.runCapS = EnvSeconds("BIG_SITE_RUN_CAP_S", s.runCapS);
    s.keepGoing = qEnvironmentVariable("BIG_SITE_KEEP_GOING") == QLatin1String("1");
    s.appDir = qEnvironmentVariable("BIG_SITE_APP_DIR", QStringLiteral(KB_BIG_SITE_APP_DIR));
    return s;
}

QString SiteLabel(int recorders) {
    return recorders == 0 ? QStringLiteral("shipped") : QStringLiteral("r%1").arg(recorders);
}

void Print(const QString& name, double value, const QString& unit) {
    // Three significant digits, in plain decimals.
    const double size = std::fabs(value);
    int decimals = 0;
    if (value != std::floor(value) && size < 100)
        decimals = std::min(9, std::max(1, 2 - static_cast<int>(std::floor(std::log10(size)))));
    std::printf("%s: %.*f %s\n", name.toUtf8().constData(), decimals, value, unit.toUtf8().constData());
    std::fflush(stdout);
}

void PrintCapped(const QString& name) {
    std::printf("%s_capped: 1\n", name.toUtf8().constData());
    std::fflush(stdout);
}

std::vector<Key> SearchKeys(int* searchTyped) {
    std::vector<Key> keys;
    QString text;
    const auto type = [&](const char* chars) {
        for (const char* c = chars; *c != '\0'; ++c) {
            text += QLatin1Char(*c);
            keys.push_back({*c, text});
        }
    };
    const auto erase = [&] {
        while (!text.isEmpty()) {
            text.chop(1);
            keys.push_back({0, text});
        }
    };
    type("Camera 1");
    if (searchTyped) *searchTyped = static_cast<int>(keys.size()) - 1;
    erase();
    type("zz");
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
        out->names.push_back(device[QStringLiteral("name")].toString());
        ++out->devices;
        for (const QJsonValue& unit : device[QStringLiteral("units")].toArray()) {
            out->names.push_back(unit[QStringLiteral("name")].toString());
            ++out->units;
        }
    }
    return out->devices > 0;
}

}  // namespace bigsite

int main(int argc, char** argv) {
    // "--in-process LABEL SITE": the child that runs the host.
    if (argc >= 4 && std::strcmp(argv[1], "--in-process") == 0)
        return bigsite::RunInProcess(argc, argv, QString::fromLocal8Bit(argv[2]),
                                     QString::fromLocal8Bit(argv[3]));
    return bigsite::RunDriver(argv[0]);
}
