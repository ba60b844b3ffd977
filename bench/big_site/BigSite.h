// What the parts of the big-site benchmark share (BigSite.cpp says what it
// measures): its settings, the sites, the printing of figures and samples,
// the keys typed into each search box, the site file's names and the making
// of a page current.
#pragma once

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kbtest/Resident.h"

class QAbstractItemView;
class QTabWidget;
class QWidget;

namespace bigsite {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A clock's time, in ms.
inline double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// The calling thread's processor time, in ms.
inline double ThreadCpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }
// The processor time of every thread of the process, in ms.
inline double ProcessCpuMs() { return ClockMs(CLOCK_PROCESS_CPUTIME_ID); }

// A step's time on the calling thread: its processor time, which other
// programs on a busy machine do not inflate, and its wall time.
class Stopwatch {
public:
    double CpuMs() const { return ThreadCpuMs() - m_cpu; }
    double WallMs() const { return Ms(Clock::now() - m_wall); }

private:
    double m_cpu = ThreadCpuMs();
    Clock::time_point m_wall = Clock::now();
};

// The settings, from the environment (BigSite.cpp lists the variables).
struct Settings {
    std::vector<int> sizes;  // recorders added to the shipped site; 0 is the shipped site
    QStringList kinds;       // "alike", "apart": how the added units are named
    int samples = 5;         // samples of each figure
    bool smoke = false;      // one run of the shipped site, no goals checked
    double startCapS = 300;  // the start to the window, of the program and in-process
    double treeCapS = 120;   // every pass of one tree's keys and ticks
    double runCapS = 2400;   // the whole in-process run of one site
    double settleCapS = 30;  // the program's settling after its window shows
    bool keepGoing = false;  // larger sites after a site whose start was cut
    bool xvfb = false;       // the in-process children on an X server of their own (xcb), not offscreen
    QString appDir;          // the built application folder
};
Settings ReadSettings();

// A site measured: the shipped one (0 recorders), or that many recorders
// added with their units named alike or apart.
struct Site {
    int recorders = 0;
    QString kind;  // "alike" or "apart"; "alike" for the shipped site

    // "shipped", else "r<recorders>_<kind>": the suffix of its figures.
    QString Label() const;
};

// Prints "name: value unit" at once (a run cut by its cap keeps what it
// printed). The value with as many decimals as its size needs.
void Print(const QString& name, double value, const QString& unit);
// "name_capped: 1": the step named did not finish within its cap.
void PrintCapped(const QString& name);
// "big_site: name failed: why", then "name_failed: 1": what the figure names
// did not happen (a page that did not open, a tree whose row went away), so
// no sample of it is taken; the driver ends with a non-zero exit code.
void PrintFailed(const QString& name, const QString& why);
// "sample name: value unit": one sample of a figure, which the driver
// gathers and prints as the median and spread of all of them.
void PrintSample(const QString& name, double value, const QString& unit);
// The value as Print writes it.
QString Number(double value);

// One key typed into a search box: a character, or Backspace (0).
struct Key {
    QChar character;
    // The search box's text once the key is in.
    QString textAfter;
};

// Every device and unit name of a site file, the devices and units counted,
// and each device's camera names.
struct SiteDevice {
    QString name;
    QStringList units;    // its units' names
    QStringList cameras;  // its video units' names
};
struct SiteNames {
    std::vector<QString> names;
    std::vector<SiteDevice> devices;
    int units = 0;
};
// False when the file cannot be read.
bool ReadSiteNames(const QString& file, SiteNames* out);

// The keys typed into every search box, each text typed char by char and
// then erased with Backspace. Names alike: "Camera 1", then "zz" (matches
// nothing). Names apart: the building and floor of the first added device
// (its name without its last word, "Elm House L3"), the word of 4 letters
// or more most used in the names of the first 500 added devices and their
// units (matches many, and is the same on every size of site), then "zz". searchTyped: the index of the
// key after which the first text stands whole (the group is ticked there
// with the search typed).
std::vector<Key> SearchKeys(const Site& site, const SiteNames& names, int shippedDevices, int* searchTyped);

// The floors (BigSiteFloors.cpp), one sample each: the worst key of a plain
// case-insensitive filter of the names over the keys' texts; the worst key
// of a plain view (a QListView of uniform rows over a QStringListModel) set
// to the names a key's text matches and painted; the build of the site's
// tree (group, devices, units with names and ids) in a plain
// QStandardItemModel.
double FilterFloorWorstKeyMs(const std::vector<QString>& names, const std::vector<Key>& keys);
class ViewFloor {
public:
    ViewFloor(const std::vector<QString>& names, const std::vector<Key>& keys);
    ~ViewFloor();
    ViewFloor(const ViewFloor&) = delete;
    ViewFloor& operator=(const ViewFloor&) = delete;
    double WorstKeyMs();

private:
    struct Parts;
    Parts* m_parts;
};
class ModelFloor {
public:
    explicit ModelFloor(const QString& siteFile);
    ~ModelFloor();
    ModelFloor(const ModelFloor&) = delete;
    ModelFloor& operator=(const ModelFloor&) = delete;
    // -1 when the site could not be read.
    double BuildMs();

private:
    struct Parts;
    Parts* m_parts;
};

// The tab or stacked page that holds the widget (and each that holds those)
// made the current one.
void MakeCurrent(QWidget* widget);

// The main window's tabs (the host's QContainManager).
QTabWidget* PageTabs(QWidget* window);
// Each tab's page as the figures name it: its text in snake case, numbered
// from the second of a name on.
QStringList PageNames(QTabWidget* tabs);
// A click on the row, as a user picks it.
void ClickRow(QAbstractItemView* view, const QModelIndex& index);
// The rows under the top group of the first device tree the widget holds; -1
// when it holds none.
int TreeRows(QWidget* owner);
// The first unit of the first device of the top group; invalid when there
// is none.
QModelIndex FirstUnit(QAbstractItemView* view);
// The device of that name under the top group; invalid when there is none.
QModelIndex DeviceNamed(QAbstractItemView* view, const QString& name);
// The event page's own tree's view (not one of its linkage tabs' or
// pop-ups'), its search cleared; null when there is none.
QAbstractItemView* EventPageView();

// The in-process part, inside the child (BigSiteInProcess.cpp): the host's
// run on the site with the measuring body; the process's exit code.
// firstOnly: the start's sample and the first openings only.
int RunInProcess(int argc, char** argv, const Site& site, const QString& siteFile, bool firstOnly);

// The first widget of the class (its name without namespace) among the
// top-level widgets and theirs; null when there is none.
QWidget* FindByClass(const QString& className);

// What an action cost until the client was idle again (BigSiteFirstOpen.cpp
// says when it is): the processor time of every thread and of the main one
// from the action's start to the client's last busy moment, and the wall
// time to it; capped when the client was still busy at the cap.
struct UntilIdle {
    double processMs = 0;
    double mainMs = 0;
    double wallMs = 0;
    bool capped = false;
};
// The action run on the main thread, then the event loop until the client is
// idle.
UntilIdle ClientIdleAfter(const std::function<void()>& action);

// The first opening of every page, tab and pop-up, right after the start
// (BigSiteFirstOpen.cpp): one sample each of "first_open_<what>_<label>".
void MeasureFirstOpenings(QWidget* window, const QString& label);

// Paints the widget now, as a paint of the window would, into an image kept
// for the next paint of the same size: a figure takes the client's paint,
// not a new image of the widget's size made and given back each time.
void PaintNow(QWidget* widget);

// The process's resident memory, in MB; -1 when it cannot be read.
using kbtest::ResidentMb;
// The bytes the allocator has handed out and not had back, in MB.
double HeapInUseMb();

// The actions that take the whole site at once, inside the host's run
// (BigSiteWholeSite.cpp): Link Door's group tick, the device log's switch.
void MeasureWholeSite(QWidget* window, const QString& label, int samples);

// The driver (BigSiteDriver.cpp): every site in turn, then the growth and
// the goals; the process's exit code.
int RunDriver(const char* self);

}  // namespace bigsite
