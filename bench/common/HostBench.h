// What the benchmarks that run the whole client inside the host share: the
// main thread's processor time, a figure's line, a big site made for the run,
// the client's device trees and the host loaded without a display's dialogs.
// For benchmarks that link the host's run (kbqttest/HostRun.cpp) and the
// device-tree control.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"
#include "BenchSmoke.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "ProcessHeap/ProcessHeap.h"
#include "kbqttest/HostRun.h"
#include "kbtest/TempDir.h"

namespace bench {

inline void PrintFigure(const QByteArray& name, double value, const char* unit) {
    PrintFigure(name.constData(), value, unit);
}

// The site of the shipped devices plus the recorders, named apart, made in
// the folder by the application folder's Sim/MakeSite.py (KB_APP_DIR); the
// file the variable names instead where it is set, the shipped site for no
// recorders. Empty when it could not be made.
inline QString MakeApartSite(const kbtest::TempDir& folder, int recorders, const char* siteVariable) {
    const QString given = qEnvironmentVariable(siteVariable);
    if (!given.isEmpty()) return given;
    const QString app = qEnvironmentVariable("KB_APP_DIR");
    if (recorders == 0) return app + QStringLiteral("/Sim/Site.json");
    const QString out = QString::fromStdString(folder / "site.json");
    const int code = QProcess::execute(
        QStringLiteral("python3"),
        {app + QStringLiteral("/Sim/MakeSite.py"), QStringLiteral("--recorders"), QString::number(recorders),
         QStringLiteral("--names"), QStringLiteral("apart"), QStringLiteral("--out"), out});
    return code == 0 ? out : QString();
}

using Tree = QPointer<KWDXComponent::GroupTreeCtrl>;

// Every device tree of the client's windows, once each.
inline std::vector<Tree> DeviceTrees() {
    std::vector<Tree> trees;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (KWDXComponent::GroupTreeCtrl* tree : top->findChildren<KWDXComponent::GroupTreeCtrl*>())
            if (std::find(trees.begin(), trees.end(), tree) == trees.end()) trees.emplace_back(tree);
    return trees;
}

// The class names of the widget's parents, nearest first.
inline QString Owners(const QWidget* widget) {
    QStringList names;
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        names << QString::fromLatin1(w->metaObject()->className());
    return names.join(QLatin1Char('<'));
}

// Shows the widget as a user has it: each stacked page (a tab's among them)
// that holds it the current one, its hidden parents shown.
inline void Reveal(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) stack->setCurrentWidget(w);
        if (w->isHidden()) w->show();
    }
    QCoreApplication::processEvents();
}

// What the main thread did from a change until the client had taken it in.
struct Settling {
    double cpuMs = 0;         // its processor time until it was idle again
    double doneWallMs = -1;   // the wall time until done() first held; -1: never
    double worstStallMs = 0;  // the longest a 10 ms timer waited beyond its interval
                              // (the window did not answer meanwhile)
    double worstBusyMs = 0;   // the most processor time between two of the timer's
                              // calls (other programs on a busy machine do not
                              // stretch it, as they do the stall)
};

// Turns the event loop from now until done() holds and the main thread is
// idle again after it (idleTicks of the timer's calls in a row on time), or
// capMs have passed.
inline Settling RunUntilSettled(const std::function<bool()>& done, int idleTicks, qint64 capMs) {
    constexpr int kTickMs = 10;
    Settling settling;
    const double cpu = ThreadCpuMs();
    double tickCpu = cpu;
    int onTime = 0;
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer tick;
    tick.start();
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double late = static_cast<double>(tick.nsecsElapsed()) / 1e6 - kTickMs;
        tick.restart();
        settling.worstStallMs = std::max(settling.worstStallMs, late);
        const double nowCpu = ThreadCpuMs();
        settling.worstBusyMs = std::max(settling.worstBusyMs, nowCpu - tickCpu);
        tickCpu = nowCpu;
        if (wall.elapsed() > capMs) loop.quit();
        if (settling.doneWallMs < 0) {
            if (done()) settling.doneWallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
            return;
        }
        onTime = late < 2 ? onTime + 1 : 0;
        if (onTime >= idleTicks) loop.quit();
    });
    probe.start(kTickMs);
    loop.exec();
    probe.stop();
    settling.cpuMs = ThreadCpuMs() - cpu;
    return settling;
}

// Every page of the main window opened once, as a user looks around, then
// the event page's device tree shown.
inline void OpenEveryPageShowingTheEventTree(QWidget* window) {
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
    for (const Tree& tree : DeviceTrees())
        if (Owners(tree).startsWith(QLatin1String("QWidget<Alertwright::QAlarmSchemeEditor"))) Reveal(tree);
}

// The host plug-in of KB_APP_DIR loaded with no message box shown; null,
// the failure reported, when it cannot be.
inline KBPluginAPI::IWidget* LoadHeadlessHost() {
    KBGUI::Testing::SetHeadless(true);
    QString error;
    KBPluginAPI::IWidget* host = kbqttest::LoadHost(&error);
    if (host == nullptr) Fail("cannot load the host: %s", error.toUtf8().constData());
    return host;
}

// The whole client run in an application folder of its own, its simulated
// alarms off, on a site of the shipped devices plus <name>_RECORDERS
// recorders (recorders unless told; the shipped site in a smoke run) or the
// file <name>_SITE names; body gets the main window (and site its file) and
// ends the run. The program's exit code where the client could not start.
inline int RunClientOnBigSite(int argc, char** argv, const QByteArray& name, const char* appDir,
                              int recorders, const std::function<void(QWidget*)>& body,
                              const std::function<void(const QString&)>& site = {}) {
    // As the client's main.
    ProcessHeap::SetUp();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KB_APP_DIR")) qputenv("KB_APP_DIR", appDir);
    qputenv("WDX_SIM_ALARMS", "0");
    kbtest::TempDir work(name.toLower().replace('_', '-').toStdString());
    const QByteArray recordersVariable = name + "_RECORDERS";
    const int count = Sized(qEnvironmentVariableIsSet(recordersVariable.constData())
                                ? qEnvironmentVariableIntValue(recordersVariable.constData())
                                : recorders,
                            0);
    const QString file = MakeApartSite(work, count, (name + "_SITE").constData());
    if (file.isEmpty()) {
        Fail("the site could not be made");
        return ExitCode();
    }
    qputenv("WDX_SIM_SITE", file.toUtf8());
    kbqttest::HostAppFolder folder;
    QApplication app(argc, argv);
    KBPluginAPI::IWidget* host = LoadHeadlessHost();
    if (host == nullptr) return ExitCode();
    if (site) site(file);
    kbqttest::RunHost(host, body);
    return 1;
}

}  // namespace bench
