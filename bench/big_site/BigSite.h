// What the parts of the big-site benchmark share (BigSite.cpp says what it
// measures): its settings, the printing of figures, the keys typed into each
// search box and the site file's names.
#pragma once

#include <QString>
#include <QStringList>

#include <time.h>

#include <chrono>
#include <string>
#include <vector>

namespace bigsite {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The calling thread's processor time, in ms.
inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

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
    double startCapS = 300;  // the start to the window, of the program and in-process
    double treeCapS = 60;    // every key and tick of one tree
    double runCapS = 1200;   // the whole in-process run of one site
    double settleCapS = 30;  // the program's settling after its window shows
    bool keepGoing = false;  // larger sites after a site whose start was cut
    QString appDir;          // the built application folder
};
Settings ReadSettings();

// "shipped" for 0, else "r<recorders>".
QString SiteLabel(int recorders);

// Prints "name: value unit" at once (a run cut by its cap keeps what it
// printed). The value with as many decimals as its size needs.
void Print(const QString& name, double value, const QString& unit);
// "name_capped: 1": the step named did not finish within its cap.
void PrintCapped(const QString& name);

// One key typed into a search box: a character, or Backspace (0).
struct Key {
    char character = 0;
    // The search box's text once the key is in.
    QString textAfter;
};
// "Camera 1" char by char, then erased, then "zz" (matches nothing), then
// erased. searchTyped: the index of the key after which "Camera 1" stands
// whole (the group is ticked there with the search typed).
std::vector<Key> SearchKeys(int* searchTyped);

// Every device and unit name of a site file, the devices and units counted;
// false when the file cannot be read.
struct SiteNames {
    std::vector<QString> names;
    int devices = 0;
    int units = 0;
};
bool ReadSiteNames(const QString& file, SiteNames* out);

// The floors (BigSiteFloors.cpp): the worst key of a plain case-insensitive
// filter of the names over the keys' texts; the build of the site's tree
// (group, devices, units with names and ids) in a plain QStandardItemModel.
double FilterFloorWorstKeyMs(const std::vector<QString>& names, const std::vector<Key>& keys);
double ModelFloorMs(const QString& siteFile);

// The in-process part, inside the child (BigSiteInProcess.cpp): the host's
// run on the site with the measuring body; the process's exit code.
int RunInProcess(int argc, char** argv, const QString& label, const QString& siteFile);

// The driver (BigSiteDriver.cpp): every site in turn, then the growth.
int RunDriver(const char* self);

}  // namespace bigsite
