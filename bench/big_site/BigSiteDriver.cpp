// The driver: for each site, the real program's start and memory, then this
// program as a child for the in-process part, each as many times as a
// figure has samples; every figure printed as the median of its samples with
// their spread; then the growth of every figure and the goals. Each step is
// bounded by its cap.
#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "BigSite.h"
#include "kbtest/Child.h"
#include "kbtest/TempDir.h"

namespace bigsite {

namespace {

// A figure: its samples, then its median once they are all in.
struct Figure {
    std::vector<double> samples;
    QString unit;
    double value = 0;  // the median, once finished
    bool finished = false;
    bool capped = false;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every figure of the run, by name, printed as its samples come in.
class Figures {
public:
    explicit Figures(int samples) : m_samples(samples) {}

    // The site whose figures come now (the suffix of their names).
    void SetSite(const QString& label) { m_label = label; }

    // A figure of one value, printed at once.
    void Put(const QString& name, double value, const QString& unit) {
        Figure& f = m_figures[name];
        f = Figure{{value}, unit, value, true, false};
        Print(name, value, unit);
    }
    // A sample; the figure is printed when the last of them is in.
    void Sample(const QString& name, double value, const QString& unit) {
        Figure& f = m_figures[name];
        if (f.finished) return;
        f.samples.push_back(value);
        f.unit = unit;
        if (static_cast<int>(f.samples.size()) >= m_samples) Finish(name);
    }
    // The step named was cut by its cap: said with its figure.
    void Cap(const QString& name) {
        const auto it = m_figures.find(name);
        if (it != m_figures.end() && !it->finished) {
            it->capped = true;
            return;
        }
        if (it != m_figures.end()) it->capped = true;
        m_capped.insert(name);
        PrintCapped(name);
    }
    // What the figure names did not happen (the child said why): said once,
    // and the run fails. A figure with failed samples meets no goal.
    void Fail(const QString& name) {
        if (m_failed.contains(name)) return;
        m_failed.insert(name);
        std::printf("%s_failed: 1\n", name.toUtf8().constData());
        std::fflush(stdout);
    }
    // The figures whose samples stopped short (a cut, a failure): printed
    // with the samples they have.
    void FinishPending() {
        const QStringList names = m_figures.keys();
        for (const QString& name : names)
            if (!m_figures[name].finished && !m_figures[name].samples.empty()) Finish(name);
    }
    // A line of the child: a figure or a sample is kept and printed, a note
    // goes to standard error, the rest (the host's own log) stays in the
    // child's log.
    void TakeChildLine(const QString& line) {
        static const QRegularExpression figure(
            QStringLiteral("^(sample )?([a-z][a-z0-9_]*): (-?[0-9]+(?:\\.[0-9]+)?) (\\S.*)$"));
        // "<figure>_capped: 1", "<figure>_failed: 1": no unit.
        static const QRegularExpression mark(QStringLiteral("^([a-z][a-z0-9_]*)_(capped|failed): 1$"));
        if (line.startsWith(QLatin1String("big_site: "))) {
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
            return;
        }
        const QRegularExpressionMatch marked = mark.match(line);
        if (marked.hasMatch()) {
            if (marked.captured(2) == QLatin1String("capped"))
                Cap(marked.captured(1));
            else
                Fail(marked.captured(1));
            return;
        }
        const QRegularExpressionMatch m = figure.match(line);
        if (!m.hasMatch()) return;
        const QString name = m.captured(2);
        if (m.capturedLength(1) > 0)
            Sample(name, m.captured(3).toDouble(), m.captured(4));
        else
            Put(name, m.captured(3).toDouble(), m.captured(4));
    }

    bool Has(const QString& name) const {
        const auto it = m_figures.find(name);
        return it != m_figures.end() && it->finished;
    }
    double Value(const QString& name) const { return m_figures.value(name).value; }
    QString Unit(const QString& name) const { return m_figures.value(name).unit; }
    // Cut by its cap, or failed: the figure meets no goal.
    bool Capped(const QString& name) const {
        return m_capped.contains(name) || m_figures.value(name).capped || m_failed.contains(name);
    }
    // The finished figures' names.
    QStringList Names() const {
        QStringList names;
        for (auto it = m_figures.begin(); it != m_figures.end(); ++it)
            if (it->finished) names << it.key();
        return names;
    }
    bool AnyCapped() const { return !m_capped.isEmpty(); }
    QStringList Failed() const {
        QStringList names = m_failed.values();
        names.sort();
        return names;
    }

private:
    void Finish(const QString& name) {
        Figure& f = m_figures[name];
        f.finished = true;
        f.value = Median(f.samples);
        Print(name, f.value, f.unit);
        if (f.samples.size() > 1) {
            const auto range = std::minmax_element(f.samples.begin(), f.samples.end());
            std::printf("%s_spread: %s..%s %s\n", name.toUtf8().constData(),
                        Number(*range.first).toUtf8().constData(), Number(*range.second).toUtf8().constData(),
                        f.unit.toUtf8().constData());
        }
        if (static_cast<int>(f.samples.size()) < m_samples)
            Print(name + QStringLiteral("_samples"), static_cast<double>(f.samples.size()),
                  QStringLiteral("samples"));
        if (f.capped) {
            m_capped.insert(name);
            PrintCapped(name);
        }
        std::fflush(stdout);
        Ratios(name);
    }

    // A figure against its floors: figure / floor.
    void Ratios(const QString& name) {
        const QString suffix = QLatin1Char('_') + m_label;
        if (!name.endsWith(suffix)) return;
        const QString base = name.chopped(suffix.size());
        const auto ratio = [&](const QString& floor, const QString& as, double scale) {
            if (!Has(floor) || Value(floor) <= 0) return;
            Put(name + as, Value(name) * scale / Value(floor), QStringLiteral("x"));
        };
        if (base == QLatin1String("start_inproc"))
            ratio(QStringLiteral("model_floor") + suffix, QStringLiteral("_vs_floor"), 1000);
        if (base.endsWith(QLatin1String("_search_worst_key"))) {
            ratio(QStringLiteral("filter_floor_worst_key") + suffix, QStringLiteral("_vs_floor"), 1);
            ratio(QStringLiteral("view_floor_worst_key") + suffix, QStringLiteral("_vs_view_floor"), 1);
        }
        // A figure measured against a floor of its own, "<figure>_floor".
        ratio(base + QStringLiteral("_floor") + suffix, QStringLiteral("_vs_floor"), 1);
    }

    int m_samples;
    QString m_label;
    QMap<QString, Figure> m_figures;
    QSet<QString> m_capped;
    QSet<QString> m_failed;
};

// The process groups of the children running now: a driver stopped by a
// signal ends them too (they are in groups of their own).
pid_t g_children[2] = {0, 0};

void EndChildren(int signal) {
    for (const pid_t group : g_children)
        if (group > 0) kill(-group, SIGKILL);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

class ChildGuard {
public:
    ChildGuard(int slot, pid_t group) : m_slot(slot) { g_children[slot] = group; }
    ~ChildGuard() { g_children[m_slot] = 0; }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

private:
    int m_slot;
};

void Note(const QString& text) { std::fprintf(stderr, "big_site: %s\n", text.toUtf8().constData()); }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double Seconds(Clock::time_point since) { return Ms(Clock::now() - since) / 1000.0; }

// The new complete lines of a growing file since *offset.
QStringList NewLines(const std::string& path, std::streamoff* offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(*offset);
    QStringList lines;
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // a line still being written
        *offset += static_cast<std::streamoff>(line.size()) + 1;
        lines << QString::fromUtf8(line.c_str());
    }
    return lines;
}

bool RunQuietly(const std::string& program, const std::vector<std::string>& args, int ms) {
    kbtest::Child child(program, args);
    return child.Started() && child.Wait(ms) == 0;
}

// A cap of the default run's sizes, stretched with a site beyond 40,000
// recorders.
double ScaledCapS(double capS, const Site& site) { return capS * std::max(1.0, site.recorders / 40000.0); }

// The site file of the shipped devices plus the site's recorders, named as
// it says.
QString MakeSite(const Settings& s, const kbtest::TempDir& work, const Site& site) {
    if (site.recorders == 0) return s.appDir + QStringLiteral("/Sim/Site.json");
    const std::string out = work / ("site-" + site.Label().toStdString() + ".json");
    const std::string maker = (s.appDir + QStringLiteral("/Sim/MakeSite.py")).toStdString();
    if (!RunQuietly("python3",
                    {maker, "--recorders", std::to_string(site.recorders), "--names", site.kind.toStdString(),
                     "--out", out},
                    static_cast<int>(ScaledCapS(600, site) * 1000)))
        return QString();
    return QString::fromStdString(out);
}

// Processor time of a process (user and system), in clock ticks.
long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields 3.. after the name; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

double ProcessCpuS(pid_t pid) {
    return static_cast<double>(CpuTicks(pid)) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double RssMb(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The time of the log's "main window shown" line, in ms since the epoch; 0
// while there is none. The daily files of the copy's Log/, whichever day.
qint64 WindowShownAt(const QString& logDir) {
    for (const QFileInfo& file :
         QDir(logDir).entryInfoList({QStringLiteral("WardexLite_*.log")}, QDir::Files)) {
        QFile f(file.filePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.contains("main window shown")) continue;
            const QDateTime at = QDateTime::fromString(QString::fromUtf8(line.left(23)),
                                                       QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            return at.isValid() ? at.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
        }
    }
    return 0;
}

// Waits until the process's processor time grew by less than 20 ms in a
// second (or the cap passed); false when it did not settle.
bool Settle(pid_t pid, double capS) {
    const Clock::time_point start = Clock::now();
    const long tick = sysconf(_SC_CLK_TCK);
    long long last = CpuTicks(pid);
    while (Seconds(start) < capS) {
        SleepMs(1000);
        const long long now = CpuTicks(pid);
        if (now < 0) return false;
        if ((now - last) * 1000 < 20 * tick) return true;
        last = now;
    }
    return false;
}

enum class Outcome { Done, Capped, Failed };

struct Program {
    std::unique_ptr<kbtest::Child> child;
    Clock::time_point started;
    qint64 startedAt = 0;
};

// The program started from a fresh copy of the application folder.
bool StartProgram(const Settings& s, const QString& siteFile, const kbtest::TempDir& copy, Program* p) {
    const std::string app = copy / "app";
    if (!RunQuietly("cp", {"-a", s.appDir.toStdString(), app}, 300000)) return false;
    // Only this run's log is read.
    kbtest::RemoveTree(app + "/Log");
    kbtest::ChildOptions options;
    options.env = {"QT_QPA_PLATFORM=offscreen", "WDX_SIM_ALARMS=0", "WDX_SIM_SITE=" + siteFile.toStdString(),
                   "XDG_CONFIG_HOME=" + (copy / "xdg")};
    p->started = Clock::now();
    p->startedAt = QDateTime::currentMSecsSinceEpoch();
    p->child = std::make_unique<kbtest::Child>(app + "/WardexLite", std::vector<std::string>{}, options);
    return p->child->Started();
}

// One sample of the program's start to its window, and of its memory once
// settled.
Outcome MeasureProgram(const Settings& s, const QString& label, const QString& siteFile, Figures& figures) {
    kbtest::TempDir copy("big_site_app");
    Program p;
    if (!StartProgram(s, siteFile, copy, &p)) {
        Note(QStringLiteral("%1: the program could not be copied or started").arg(label));
        return Outcome::Failed;
    }
    const ChildGuard guard(0, p.child->Pid());
    const QString logDir = QString::fromStdString(copy / "app/Log");
    const QString name = QStringLiteral("start_window_") + label;
    const QString cpuName = QStringLiteral("start_window_cpu_") + label;
    qint64 shownAt = 0;
    while ((shownAt = WindowShownAt(logDir)) == 0) {
        if (!p.child->Running()) {
            Note(QStringLiteral("%1: the program ended before its window showed: %2")
                     .arg(label, QString::fromStdString(p.child->LogTail(2000))));
            return Outcome::Failed;
        }
        if (Seconds(p.started) > s.startCapS) {
            const double cpuS = ProcessCpuS(p.child->Pid());
            p.child->Wait(0);
            figures.Cap(name);
            figures.Cap(cpuName);
            figures.Sample(name, s.startCapS, QStringLiteral("s"));
            figures.Sample(cpuName, cpuS, QStringLiteral("s"));
            return Outcome::Capped;
        }
        SleepMs(50);
    }
    figures.Sample(name, (shownAt - p.startedAt) / 1000.0, QStringLiteral("s"));
    figures.Sample(cpuName, ProcessCpuS(p.child->Pid()), QStringLiteral("s"));
    if (!Settle(p.child->Pid(), s.settleCapS))
        Note(QStringLiteral("%1: the program's processor time still grew after %2 s")
                 .arg(label)
                 .arg(s.settleCapS));
    figures.Sample(QStringLiteral("rss_") + label, RssMb(p.child->Pid()), QStringLiteral("MB"));
    const Clock::time_point stop = Clock::now();
    const int code = p.child->Terminate(60000);
    Note(QStringLiteral("%1: the program ended %2 s after SIGTERM with %3")
             .arg(label)
             .arg(Seconds(stop), 0, 'f', 1)
             .arg(code));
    return Outcome::Done;
}

// This program as the in-process child on the site, its figures and samples
// passed on; Capped when its start was cut. firstOnly: the child gives the
// start's sample and the first openings, and ends. On an X server of its own
// (xvfb-run) when the settings ask for one.
Outcome MeasureInProcess(const char* self, const Settings& s, const Site& site, const QString& siteFile,
                         bool firstOnly, Figures& figures) {
    const QString label = site.Label();
    kbtest::TempDir tmp("big_site_host");
    kbtest::ChildOptions options;
    options.env = {s.xvfb ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen", "WDX_SIM_ALARMS=0",
                   "WDX_SIM_SITE=" + siteFile.toStdString(), "KB_APP_DIR=" + s.appDir.toStdString(),
                   "TMPDIR=" + tmp.path()};
    std::vector<std::string> args = {"--in-process", std::to_string(site.recorders), site.kind.toStdString(),
                                     siteFile.toStdString()};
    if (firstOnly) args.push_back("--first-only");
    std::string program = self;
    if (s.xvfb) {
        args.insert(args.begin(), {"-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp", program});
        program = "xvfb-run";
    }
    kbtest::Child child(program, args, options);
    const ChildGuard guard(1, child.Pid());
    const Clock::time_point start = Clock::now();
    const QString startName = QStringLiteral("start_inproc_") + label;
    // The start is in when the child's line of it came.
    bool started = false;
    std::streamoff offset = 0;
    bool running = true;
    while (running) {
        running = child.Running();
        for (const QString& line : NewLines(child.LogPath(), &offset)) {
            figures.TakeChildLine(line);
            if (line.startsWith(QStringLiteral("sample %1: ").arg(startName))) started = true;
        }
        if (!running) break;
        if (!started && Seconds(start) > s.startCapS) {
            child.Wait(0);
            figures.Cap(startName);
            figures.Sample(startName, s.startCapS, QStringLiteral("s"));
            return Outcome::Capped;
        }
        if (Seconds(start) > ScaledCapS(s.runCapS, site)) {
            child.Wait(0);
            for (const QString& line : NewLines(child.LogPath(), &offset)) figures.TakeChildLine(line);
            Note(QStringLiteral("%1: the in-process run was cut after %2 s")
                     .arg(label)
                     .arg(ScaledCapS(s.runCapS, site)));
            figures.Cap(QStringLiteral("inproc_") + label);
            return Outcome::Done;
        }
        SleepMs(100);
    }
    const int code = child.Wait(1000);
    if (code != 0)
        Note(QStringLiteral("%1: the in-process run ended with %2: %3")
                 .arg(label)
                 .arg(code)
                 .arg(QString::fromStdString(child.LogTail(3000))));
    return code == 0 ? Outcome::Done : Outcome::Failed;
}

// The time and memory figures, those the goals judge the client by.
bool Measured(const QString& unit) {
    return unit == QLatin1String("ms") || unit == QLatin1String("s") || unit == QLatin1String("MB");
}

// (b / a) ^ (1 / log2(nb / na)) for the time and memory figures of two sites
// of a kind, from their medians.
void PrintGrowth(Figures& figures, const Settings& s) {
    std::vector<int> sizes;
    for (int n : s.sizes)
        if (n > 0) sizes.push_back(n);
    for (const QString& kind : s.kinds) {
        for (size_t i = 0; i + 1 < sizes.size(); ++i) {
            const QString a = QLatin1Char('_') + Site{sizes[i], kind}.Label();
            const QString b = QLatin1Char('_') + Site{sizes[i + 1], kind}.Label();
            const double doublings = std::log2(static_cast<double>(sizes[i + 1]) / sizes[i]);
            if (doublings <= 0) continue;
            for (const QString& name : figures.Names()) {
                if (!name.endsWith(a) || !Measured(figures.Unit(name))) continue;
                const QString base = name.chopped(a.size());
                if (!figures.Has(base + b) || figures.Capped(name) || figures.Value(name) <= 0) continue;
                const QString growth =
                    QStringLiteral("%1_growth_%2_%3_%4").arg(base, kind).arg(sizes[i]).arg(sizes[i + 1]);
                figures.Put(growth, std::pow(figures.Value(base + b) / figures.Value(name), 1.0 / doublings),
                            QStringLiteral("x"));
                if (figures.Capped(base + b)) figures.Cap(growth);
            }
        }
    }
}

// ---- The goals ----

bool Holds(const QString& base, std::initializer_list<const char*> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const char* part) { return base.contains(QLatin1String(part)); });
}

// The figures that are a user's action: a search key, a group's tick or
// untick, a page's or tab's opening, Copy to's opening, the alarm filter's
// OK, Cancel, reopening and the click after its OK; their medians, not the
// first pass, nor the floors, nor the first openings until idle.
bool IsAction(const QString& base) {
    if (base.contains(QLatin1String("_first_")) || base.contains(QLatin1String("floor")) ||
        base.startsWith(QLatin1String("first_open_")))
        return false;
    return Holds(base,
                 {"_search_worst_key", "tick_group", "page_open_", "tab_open_", "copy_to_open",
                  "alarm_filter_ok", "alarm_filter_cancel", "alarm_filter_reopen", "alarm_filter_click_after",
                  "device_chooser_open", "outage_click", "outage_end_click"});
}

// A search key's worst, the medians.
bool IsSearchKey(const QString& base) {
    return base.endsWith(QLatin1String("_search_worst_key")) && !base.contains(QLatin1String("_first_"));
}

// A search key's worst in a tree's first pass: the keys as a user meets them
// first, who pays for the memory a search touches for the first time (the
// medians of the later passes, which find it touched, do not).
bool IsFirstSearchKey(const QString& base) { return base.endsWith(QLatin1String("_first_search_worst_key")); }

// An opening of a page, tab or pop-up, its first one until idle among them,
// the alarm filter's OK with every channel and the click after it.
bool IsOpening(const QString& base) {
    return !base.contains(QLatin1String("floor")) &&
           Holds(base, {"page_open_", "tab_open_", "copy_to_open", "device_chooser_open", "first_open_",
                        "alarm_filter_ok_all", "alarm_filter_click_after_ok_all", "alarm_filter_reopen_all"});
}

// The client's figures of many samples: not the floors, what is said of
// them, nor the first pass's figures of one sample each; nor the memory a
// step or a series of them takes or leaves, a few pages that the allocator
// may find free or not (goals of their own bound it). A hover's tenths of a
// millisecond have their own goal: their growth would judge the noise.
bool IsClientFigure(const QString& base) {
    return !base.contains(QLatin1String("floor")) && !base.startsWith(QLatin1String("units")) &&
           !base.startsWith(QLatin1String("trees")) && !base.contains(QLatin1String("_first_")) &&
           !base.endsWith(QLatin1String("_growth")) && !base.contains(QLatin1String("_hover_")) &&
           !base.startsWith(QLatin1String("device_list_reader_walk"));
}

struct GoalRow {
    QString site;
    QString goal;
    QString figure;  // the figure judged (the worst one, for a group)
    QString value;
    QString limit;
    bool measured = false;
    bool met = false;
};

class Goals {
public:
    explicit Goals(const Figures& figures) : m_figures(figures) {}

    // The main window's start, beyond the shipped site's.
    void StartBeyondShipped(const Site& site, double limitS) {
        const QString name = QStringLiteral("start_window_") + site.Label();
        GoalRow row{site.Label(), QStringLiteral("main window beyond the shipped site's"),
                    QStringLiteral("start_window"), QString(), QStringLiteral("%1 s").arg(limitS)};
        if (m_figures.Has(name) && m_figures.Has(QStringLiteral("start_window_shipped"))) {
            const double beyond =
                m_figures.Value(name) - m_figures.Value(QStringLiteral("start_window_shipped"));
            Judge(row, beyond, QStringLiteral("s"), beyond <= limitS, m_figures.Capped(name));
        }
        m_rows.push_back(row);
    }
    // The main window's start at most that many times the shipped site's.
    void StartWithinShipped(const Site& site, double times) {
        const QString name = QStringLiteral("start_window_") + site.Label();
        GoalRow row{site.Label(), QStringLiteral("main window against the shipped site's"),
                    QStringLiteral("start_window_vs_shipped"), QString(),
                    QStringLiteral("<= x%1").arg(times)};
        const QString shipped = QStringLiteral("start_window_shipped");
        if (m_figures.Has(name) && m_figures.Has(shipped) && m_figures.Value(shipped) > 0) {
            const double ratio = m_figures.Value(name) / m_figures.Value(shipped);
            Judge(row, ratio, QStringLiteral("x"), ratio <= times, m_figures.Capped(name));
        }
        m_rows.push_back(row);
    }
    // Every action of the site under the limit: the worst one.
    void ActionsUnder(const Site& site, double limitMs) {
        WorstUnder(site, QStringLiteral("every action's main-thread time"), IsAction, limitMs);
    }
    // Every figure in ms of the site that the filter takes under the limit:
    // the worst one.
    void WorstUnder(const Site& site, const QString& goal, bool (*take)(const QString&), double limitMs) {
        const QString suffix = QLatin1Char('_') + site.Label();
        GoalRow row{site.Label(), goal, QString(), QString(), QStringLiteral("< %1 ms").arg(limitMs)};
        double worst = -1;
        bool capped = false;
        for (const QString& name : m_figures.Names()) {
            if (!name.endsWith(suffix) || m_figures.Unit(name) != QLatin1String("ms")) continue;
            const QString base = name.chopped(suffix.size());
            if (!take(base)) continue;
            capped = capped || m_figures.Capped(name);
            if (m_figures.Value(name) > worst) {
                worst = m_figures.Value(name);
                row.figure = base;
            }
        }
        if (worst >= 0) Judge(row, worst, QStringLiteral("ms"), worst < limitMs, capped);
        m_rows.push_back(row);
    }
    // A hover over the tree's rows under the limit: its worst one.
    void HoverUnder(const Site& site, const QString& tree, double limitMs) {
        const QString figure = tree + QStringLiteral("_hover_worst");
        const QString name = figure + QLatin1Char('_') + site.Label();
        GoalRow row{site.Label(), QStringLiteral("a hover's main-thread time"), figure, QString(),
                    QStringLiteral("< %1 ms").arg(limitMs)};
        if (m_figures.Has(name))
            Judge(row, m_figures.Value(name), QStringLiteral("ms"), m_figures.Value(name) < limitMs,
                  m_figures.Capped(name));
        m_rows.push_back(row);
    }
    void MemoryPerUnit(const Site& site, double limitKb) {
        const QString name = QStringLiteral("rss_per_unit_") + site.Label();
        GoalRow row{site.Label(), QStringLiteral("memory a unit beyond the shipped site"),
                    QStringLiteral("rss_per_unit"), QString(), QStringLiteral("< %1 KB").arg(limitKb)};
        if (m_figures.Has(name))
            Judge(row, m_figures.Value(name), QStringLiteral("KB"), m_figures.Value(name) < limitKb, false);
        m_rows.push_back(row);
    }
    // One figure of the site under the limit (or at most the limit).
    void FigureUnder(const Site& site, const QString& base, const QString& goal, double limit,
                     const QString& unit, bool orEqual = false) {
        const QString name = base + QLatin1Char('_') + site.Label();
        GoalRow row{site.Label(), goal, base, QString(),
                    QStringLiteral("%1 %2 %3").arg(orEqual ? "<=" : "<").arg(limit).arg(unit)};
        const double value = m_figures.Value(name);
        if (m_figures.Has(name))
            Judge(row, value, unit, value < limit || (orEqual && value <= limit), m_figures.Capped(name));
        m_rows.push_back(row);
    }
    // No client figure (the first openings among them or not) grows more
    // than the limit per doubling between the sizes of a kind: the worst
    // growth.
    void GrowthUnder(const QString& kind, int from, int to, double limit, bool firstOpenings) {
        GoalRow row{QStringLiteral("%1 %2..%3").arg(kind).arg(from).arg(to),
                    QStringLiteral("growth per doubling"), QString(), QString(),
                    QStringLiteral("<= x%1").arg(limit)};
        double worst = -1;
        bool capped = false;
        static const QRegularExpression growth(QStringLiteral("^(.*)_growth_([a-z]+)_([0-9]+)_([0-9]+)$"));
        for (const QString& name : m_figures.Names()) {
            const QRegularExpressionMatch m = growth.match(name);
            if (!m.hasMatch() || m.captured(2) != kind || m.captured(3).toInt() < from ||
                m.captured(4).toInt() > to || !IsClientFigure(m.captured(1)) ||
                (!firstOpenings && m.captured(1).startsWith(QLatin1String("first_open_"))))
                continue;
            capped = capped || m_figures.Capped(name);
            if (m_figures.Value(name) > worst) {
                worst = m_figures.Value(name);
                row.figure = m.captured(1) + QStringLiteral(" (") + m.captured(3) + QStringLiteral("..") +
                             m.captured(4) + QLatin1Char(')');
            }
        }
        if (worst >= 0) Judge(row, worst, QStringLiteral("x"), worst <= limit, capped);
        m_rows.push_back(row);
    }
    // Every tree's worst key within the limit times the plain filter's worst
    // key over the same names: the worst ratio.
    void KeysWithinFloor(const Site& site, double limit) {
        const QString suffix = QLatin1Char('_') + site.Label() + QStringLiteral("_vs_floor");
        GoalRow row{site.Label(), QStringLiteral("worst key against the plain filter"), QString(), QString(),
                    QStringLiteral("<= x%1").arg(limit)};
        double worst = -1;
        bool capped = false;
        for (const QString& name : m_figures.Names()) {
            if (!name.endsWith(suffix) || !name.contains(QLatin1String("_search_worst_key_"))) continue;
            const QString base = name.chopped(suffix.size());
            capped = capped || m_figures.Capped(base + QLatin1Char('_') + site.Label());
            if (m_figures.Value(name) > worst) {
                worst = m_figures.Value(name);
                row.figure = base;
            }
        }
        if (worst >= 0) Judge(row, worst, QStringLiteral("x"), worst <= limit, capped);
        m_rows.push_back(row);
    }

    void PrintTable() const {
        if (m_rows.empty()) return;
        std::printf("goals (site, goal, figure judged, value, limit, met):\n");
        int met = 0, measured = 0;
        for (const GoalRow& row : m_rows) {
            std::printf("  %-20s %-40s %-52s %-14s %-10s %s\n", row.site.toUtf8().constData(),
                        row.goal.toUtf8().constData(), row.figure.toUtf8().constData(),
                        row.value.toUtf8().constData(), row.limit.toUtf8().constData(),
                        !row.measured ? "not measured"
                        : row.met     ? "met"
                                      : "NOT met");
            measured += row.measured ? 1 : 0;
            met += row.met ? 1 : 0;
        }
        std::fflush(stdout);
        Print(QStringLiteral("goals_met"), met, QStringLiteral("goals"));
        Print(QStringLiteral("goals_not_met"), measured - met, QStringLiteral("goals"));
        Print(QStringLiteral("goals_not_measured"), static_cast<double>(m_rows.size()) - measured,
              QStringLiteral("goals"));
    }

private:
    static void Judge(GoalRow& row, double value, const QString& unit, bool met, bool capped) {
        row.measured = true;
        row.met = met && !capped;
        row.value = (capped ? QStringLiteral(">= ") : QString()) + Number(value) + QLatin1Char(' ') + unit;
    }

    const Figures& m_figures;
    std::vector<GoalRow> m_rows;
};

// At 100,000 recorders: the start, the memory, every search key (also as a
// tree's first pass meets it), every opening (each of those the issue names
// on its own row too), the outage of the whole site and its end, and the
// memory the outages and a reader's walk of the device list leave behind.
void HundredThousandGoals(Goals& goals, const Site& site) {
    goals.StartWithinShipped(site, 4);
    goals.MemoryPerUnit(site, 0.3);
    goals.WorstUnder(site, QStringLiteral("every search key's main-thread time"), IsSearchKey, 50);
    goals.WorstUnder(site, QStringLiteral("every search key of a tree's first pass"), IsFirstSearchKey, 100);
    goals.WorstUnder(site, QStringLiteral("every opening (first ones until idle)"), IsOpening, 100);
    const QString ms = QStringLiteral("ms");
    const std::pair<const char*, const char*> openings[] = {
        {"first_open_page_event_config", "Event Config's first opening until idle"},
        {"first_open_tab_link_video", "Link Video's first opening until idle"},
        {"tab_open_link_video", "Link Video's opening"},
        {"first_open_copy_to", "Copy to's first opening until idle"},
        {"copy_to_open", "Copy to's opening"},
        {"alarm_filter_ok_all", "the alarm filter's OK, every channel"},
        {"alarm_filter_click_after_ok_all", "the click after it"},
        {"first_open_tab_device_log", "the device log's first switch until idle"},
        {"tab_open_device_log", "the device log's switch"},
        {"first_open_device_chooser", "the device chooser's first opening"},
    };
    for (const auto& opening : openings)
        goals.FigureUnder(site, QLatin1String(opening.first), QLatin1String(opening.second), 100, ms);
    const std::pair<const char*, const char*> outages[] = {{"outage", "outage"},
                                                           {"outage_end", "outage's end"}};
    for (const auto& step : outages) {
        const QString base = QLatin1String(step.first);
        const QString what = QLatin1String(step.second) + QStringLiteral(": ");
        goals.FigureUnder(site, base + QStringLiteral("_click"), what + QStringLiteral("the click"), 50, ms);
        goals.FigureUnder(site, base + QStringLiteral("_trees_follow"),
                          what + QStringLiteral("every tree following"), 300, ms);
        goals.FigureUnder(site, base + QStringLiteral("_main_stall"),
                          what + QStringLiteral("the main thread's longest stall"), 50, ms, true);
    }
    goals.FigureUnder(site, QStringLiteral("outage_rss_growth"),
                      QStringLiteral("memory left grown by the outages"), 2, QStringLiteral("MB"));
    goals.FigureUnder(site, QStringLiteral("device_list_reader_walk_heap"),
                      QStringLiteral("heap left by a reader's walk of the device list"), 2,
                      QStringLiteral("MB"));
}

void PrintGoals(const Figures& figures, const Settings& s) {
    Goals goals(figures);
    const auto has = [&s](int n) { return std::find(s.sizes.begin(), s.sizes.end(), n) != s.sizes.end(); };
    for (const QString& kind : s.kinds) {
        if (has(40000)) {
            const Site site{40000, kind};
            goals.StartBeyondShipped(site, 5);
            goals.ActionsUnder(site, 100);
            goals.HoverUnder(site, QStringLiteral("alarm_video"), 1);
            goals.MemoryPerUnit(site, 0.8);
            goals.FigureUnder(site, QStringLiteral("alarm_filter_ok_all_rss_growth"),
                              QStringLiteral("memory the alarm filter's OK of every channel takes"), 20,
                              QStringLiteral("MB"));
        }
        if (has(10000)) {
            const Site site{10000, kind};
            goals.StartBeyondShipped(site, 1.5);
            goals.ActionsUnder(site, 30);
        }
        // The first openings came after this goal was set: it judges what
        // it judged.
        if (has(10000) && has(40000)) goals.GrowthUnder(kind, 10000, 40000, 2.1, false);
        if (has(100000)) HundredThousandGoals(goals, Site{100000, kind});
        if (has(25000) && has(100000)) goals.GrowthUnder(kind, 25000, 100000, 2, true);
        for (int n : s.sizes)
            if (n >= 10000 && n <= 40000) goals.KeysWithinFloor(Site{n, kind}, 2);
    }
    goals.PrintTable();
}

}  // namespace

int RunDriver(const char* self) {
    const Settings s = ReadSettings();
    const Clock::time_point runStart = Clock::now();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, EndChildren);
    if (!QFileInfo(s.appDir + QStringLiteral("/WardexLite")).isExecutable()) {
        std::fprintf(stderr, "big_site: no WardexLite in %s (BIG_SITE_APP_DIR)\n",
                     s.appDir.toUtf8().constData());
        return 1;
    }
    const QString selfPath = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const std::string program = selfPath.isEmpty() ? std::string(self) : selfPath.toStdString();
    kbtest::TempDir work("big_site");
    Figures figures(s.samples);
    SiteNames shipped;
    const bool haveShipped = ReadSiteNames(s.appDir + QStringLiteral("/Sim/Site.json"), &shipped);
    bool failed = false;
    // The kinds whose larger sites are skipped after a cut start.
    QSet<QString> skip;
    for (int recorders : s.sizes) {
        const QStringList kinds = recorders == 0 ? QStringList{QStringLiteral("alike")} : s.kinds;
        for (const QString& kind : kinds) {
            const Site site{recorders, kind};
            const QString label = site.Label();
            figures.SetSite(label);
            if (skip.contains(kind)) {
                std::printf("site_%s_skipped: 1\n", label.toUtf8().constData());
                continue;
            }
            const QString siteFile = MakeSite(s, work, site);
            SiteNames names;
            if (siteFile.isEmpty() || !ReadSiteNames(siteFile, &names)) {
                Note(QStringLiteral("%1: the site file could not be made or read").arg(label));
                failed = true;
                continue;
            }
            figures.Put(QStringLiteral("units_") + label, names.units, QStringLiteral("units"));
            // One start per sample: the program's, then the in-process ones.
            Outcome outcome = Outcome::Done;
            for (int i = 0; i < s.samples && outcome == Outcome::Done; ++i)
                outcome = MeasureProgram(s, label, siteFile, figures);
            figures.FinishPending();
            failed = failed || outcome == Outcome::Failed;
            const QString rss = QStringLiteral("rss_") + label;
            if (recorders > 0 && haveShipped && figures.Has(rss) &&
                figures.Has(QStringLiteral("rss_shipped")) && names.units > shipped.units)
                figures.Put(QStringLiteral("rss_per_unit_") + label,
                            (figures.Value(rss) - figures.Value(QStringLiteral("rss_shipped"))) * 1024.0 /
                                (names.units - shipped.units),
                            QStringLiteral("KB/unit"));
            const QString start = QStringLiteral("start_window_") + label;
            const QString shippedStart = QStringLiteral("start_window_shipped");
            if (recorders > 0 && figures.Has(start) && figures.Has(shippedStart) &&
                figures.Value(shippedStart) > 0)
                figures.Put(start + QStringLiteral("_vs_shipped"),
                            figures.Value(start) / figures.Value(shippedStart), QStringLiteral("x"));
            if (outcome == Outcome::Capped) {
                if (!s.keepGoing) skip.insert(kind);
                continue;
            }
            // The first child measures everything; the others give their
            // start and first openings.
            for (int i = 0; i < s.samples; ++i) {
                outcome = MeasureInProcess(program.c_str(), s, site, siteFile, i > 0, figures);
                failed = failed || outcome == Outcome::Failed;
                if (outcome != Outcome::Done) break;
            }
            figures.FinishPending();
            if (outcome == Outcome::Capped && !s.keepGoing) skip.insert(kind);
        }
    }
    figures.SetSite(QString());
    PrintGrowth(figures, s);
    if (!s.smoke) PrintGoals(figures, s);
    Print(QStringLiteral("run_time"), Seconds(runStart), QStringLiteral("s"));
    // A smoke run that was cut or failed did not run to its end; a figure
    // whose action did not happen fails any run.
    if (failed) Note(QStringLiteral("a step failed (see the notes above)"));
    const QStringList unmet = figures.Failed();
    if (!unmet.isEmpty())
        Note(QStringLiteral("%1 figures stand for what did not happen (see the notes above): %2")
                 .arg(unmet.size())
                 .arg(unmet.join(QStringLiteral(", "))));
    return failed || !unmet.isEmpty() || (s.smoke && figures.AnyCapped()) ? 1 : 0;
}

}  // namespace bigsite
