// The driver: for each site, the real program's start and memory, then this
// program as a child for the in-process part; then the growth of every
// figure. Each step is bounded by its cap.
#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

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

struct Figure {
    double value = 0;
    QString unit;
};

// Every figure printed, by name, and those cut by their cap.
struct Figures {
    QMap<QString, Figure> values;
    QSet<QString> capped;

    void Put(const QString& name, double value, const QString& unit) {
        values[name] = {value, unit};
        Print(name, value, unit);
    }
    void Cap(const QString& name) {
        capped.insert(name);
        PrintCapped(name);
    }
    // A line of the child: a figure is kept and printed, a note goes to
    // standard error, the rest (the host's own log) stays in the child's log.
    void TakeChildLine(const QString& line) {
        static const QRegularExpression figure(
            QStringLiteral("^([a-z][a-z0-9_]*): (-?[0-9]+(?:\\.[0-9]+)?) (\\S.*)$"));
        if (line.startsWith(QLatin1String("big_site: "))) {
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
            return;
        }
        const QRegularExpressionMatch m = figure.match(line);
        if (!m.hasMatch()) return;
        const QString name = m.captured(1);
        if (name.endsWith(QLatin1String("_capped"))) {
            Cap(name.chopped(7));
            return;
        }
        Put(name, m.captured(2).toDouble(), m.captured(3));
    }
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

// The site file of the shipped devices plus that many recorders.
QString MakeSite(const Settings& s, const kbtest::TempDir& work, int recorders) {
    if (recorders == 0) return s.appDir + QStringLiteral("/Sim/Site.json");
    const std::string out = work / ("site-" + std::to_string(recorders) + ".json");
    const std::string maker = (s.appDir + QStringLiteral("/Sim/MakeSite.py")).toStdString();
    if (!RunQuietly("python3", {maker, "--recorders", std::to_string(recorders), "--out", out}, 300000))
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

// The program's start to its window, and its memory once settled.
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
            figures.Put(name, s.startCapS, QStringLiteral("s"));
            figures.Cap(name);
            figures.Put(QStringLiteral("start_window_cpu_") + label, cpuS, QStringLiteral("s"));
            figures.Cap(QStringLiteral("start_window_cpu_") + label);
            return Outcome::Capped;
        }
        SleepMs(50);
    }
    figures.Put(name, (shownAt - p.startedAt) / 1000.0, QStringLiteral("s"));
    figures.Put(QStringLiteral("start_window_cpu_") + label, ProcessCpuS(p.child->Pid()),
                QStringLiteral("s"));
    if (!Settle(p.child->Pid(), s.settleCapS))
        Note(QStringLiteral("%1: the program's processor time still grew after %2 s")
                 .arg(label)
                 .arg(s.settleCapS));
    figures.Put(QStringLiteral("rss_") + label, RssMb(p.child->Pid()), QStringLiteral("MB"));
    const Clock::time_point stop = Clock::now();
    const int code = p.child->Terminate(60000);
    Note(QStringLiteral("%1: the program ended %2 s after SIGTERM with %3")
             .arg(label)
             .arg(Seconds(stop), 0, 'f', 1)
             .arg(code));
    return Outcome::Done;
}

// This program as the in-process child on the site, its figures passed on;
// Capped when its start was cut.
Outcome MeasureInProcess(const char* self, const Settings& s, const QString& label, const QString& siteFile,
                         Figures& figures) {
    kbtest::TempDir tmp("big_site_host");
    kbtest::ChildOptions options;
    options.env = {"QT_QPA_PLATFORM=offscreen", "WDX_SIM_ALARMS=0", "WDX_SIM_SITE=" + siteFile.toStdString(),
                   "KB_APP_DIR=" + s.appDir.toStdString(), "TMPDIR=" + tmp.path()};
    kbtest::Child child(self, {"--in-process", label.toStdString(), siteFile.toStdString()}, options);
    const ChildGuard guard(1, child.Pid());
    const Clock::time_point start = Clock::now();
    const QString startName = QStringLiteral("start_inproc_") + label;
    std::streamoff offset = 0;
    bool running = true;
    while (running) {
        running = child.Running();
        for (const QString& line : NewLines(child.LogPath(), &offset)) figures.TakeChildLine(line);
        if (!running) break;
        if (!figures.values.contains(startName) && Seconds(start) > s.startCapS) {
            child.Wait(0);
            figures.Put(startName, s.startCapS, QStringLiteral("s"));
            figures.Cap(startName);
            return Outcome::Capped;
        }
        if (Seconds(start) > s.runCapS) {
            child.Wait(0);
            for (const QString& line : NewLines(child.LogPath(), &offset)) figures.TakeChildLine(line);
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

// (b / a) ^ (1 / log2(nb / na)) for the time and memory figures of two sites.
void PrintGrowth(Figures& figures, const std::vector<int>& sizes) {
    std::vector<int> sites;
    for (int n : sizes)
        if (n > 0) sites.push_back(n);
    for (size_t i = 0; i + 1 < sites.size(); ++i) {
        const QString a = QLatin1Char('_') + SiteLabel(sites[i]);
        const QString b = QLatin1Char('_') + SiteLabel(sites[i + 1]);
        const double doublings = std::log2(static_cast<double>(sites[i + 1]) / sites[i]);
        if (doublings <= 0) continue;
        const QMap<QString, Figure> values = figures.values;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!it.key().endsWith(a)) continue;
            const QString base = it.key().chopped(a.size());
            const QString unit = it->unit;
            if (unit != QLatin1String("ms") && unit != QLatin1String("s") && unit != QLatin1String("MB"))
                continue;
            const auto other = values.find(base + b);
            if (other == values.end() || figures.capped.contains(it.key()) || it->value <= 0) continue;
            const QString name = QStringLiteral("%1_growth_%2_%3").arg(base).arg(sites[i]).arg(sites[i + 1]);
            figures.Put(name, std::pow(other->value / it->value, 1.0 / doublings), QStringLiteral("x"));
            if (figures.capped.contains(base + b)) figures.Cap(name);
        }
    }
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
    kbtest::TempDir work("big_site");
    Figures figures;
    SiteNames shipped;
    const bool haveShipped = ReadSiteNames(s.appDir + QStringLiteral("/Sim/Site.json"), &shipped);
    bool skip = false;
    for (int recorders : s.sizes) {
        const QString label = SiteLabel(recorders);
        if (skip) {
            std::printf("site_%s_skipped: 1\n", label.toUtf8().constData());
            continue;
        }
        const QString siteFile = MakeSite(s, work, recorders);
        SiteNames site;
        if (siteFile.isEmpty() || !ReadSiteNames(siteFile, &site)) {
            Note(QStringLiteral("%1: the site file could not be made or read").arg(label));
            continue;
        }
        figures.Put(QStringLiteral("units_") + label, site.units, QStringLiteral("units"));
        const Outcome outcome = MeasureProgram(s, label, siteFile, figures);
        const auto rss = figures.values.find(QStringLiteral("rss_") + label);
        const auto rssShipped = figures.values.find(QStringLiteral("rss_shipped"));
        if (outcome == Outcome::Done && recorders > 0 && haveShipped && rss != figures.values.end() &&
            rssShipped != figures.values.end() && site.units > shipped.units)
            figures.Put(QStringLiteral("rss_per_unit_") + label,
                        (rss->value - rssShipped->value) * 1024.0 / (site.units - shipped.units),
                        QStringLiteral("KB/unit"));
        if (outcome == Outcome::Capped) {
            skip = !s.keepGoing;
            continue;
        }
        const std::string program = selfPath.isEmpty() ? std::string(self) : selfPath.toStdString();
        if (MeasureInProcess(program.c_str(), s, label, siteFile, figures) == Outcome::Capped)
            skip = !s.keepGoing;
    }
    PrintGrowth(figures, s.sizes);
    Print(QStringLiteral("run_time"), Seconds(runStart), QStringLiteral("s"));
    return 0;
}

}  // namespace bigsite
