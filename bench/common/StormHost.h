// What the alarm-storm benchmarks share: the shipped site with its alarm
// generator on and recorders added, the event loop turned until a condition
// holds, and the host's run around the storm. For benchmarks that link the
// host's run (kb_add_host_bench).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "BenchSmoke.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "kbqttest/HostRun.h"
#include "kbtest/Child.h"

namespace bench {

// The variable's number when it is one above 0, else fallback.
inline double EnvNumber(const char* name, double fallback) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

// The variable's count when it is one (0 included), else fallback.
inline int EnvCount(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

// The shipped site (KB_APP_DIR) with the generator on at the mean interval,
// then the recorders added by the site generator; empty when it failed.
inline QString MakeStormSite(const QString& dir, int recorders, double meanS) {
    const QString app = qEnvironmentVariable("KB_APP_DIR");
    QFile shipped(app + QStringLiteral("/Sim/Site.json"));
    if (!shipped.open(QIODevice::ReadOnly)) return QString();
    QJsonObject site = QJsonDocument::fromJson(shipped.readAll()).object();
    QJsonObject generator = site.value(QStringLiteral("generator")).toObject();
    generator.insert(QStringLiteral("enabled"), true);
    generator.insert(QStringLiteral("meanIntervalSec"), meanS);
    site.insert(QStringLiteral("generator"), generator);
    const QString base = dir + QStringLiteral("/base.json");
    QFile out(base);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(site).toJson()) < 0) return QString();
    out.close();
    const QString path = dir + QStringLiteral("/site.json");
    kbtest::Child make(
        "python3", {(app + QStringLiteral("/Sim/MakeSite.py")).toStdString(), "--base", base.toStdString(),
                    "--recorders", std::to_string(recorders), "--out", path.toStdString()});
    return make.Wait(300000) == 0 ? path : QString();
}

// Turns the event loop until done() holds or ms have passed.
inline bool TurnUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(100);
    }
    return true;
}

// The host's run on the storm's site (MakeStormSite), in an application
// folder of its own, with storm inside its main window; ends the process
// with the benchmark's exit code once storm returns (the host's teardown is
// not measured). The caller has made the allocator's setting and set
// KB_APP_DIR.
inline int RunStormHost(int argc, char** argv, int recorders, double meanS,
                        const std::function<void(QSingleMainDlg*)>& storm) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    const QString site = MakeStormSite(dir.path(), recorders, meanS);
    if (site.isEmpty()) {
        Fail("cannot make the site");
        return ExitCode();
    }
    qputenv("WDX_SIM_SITE", site.toUtf8());
    qunsetenv("WDX_SIM_ALARMS");
    // The host writes its settings, stores, logs and pictures into the
    // current folder.
    kbqttest::HostAppFolder folder;
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    QString error;
    KBPluginAPI::IWidget* host = kbqttest::LoadHost(&error);
    if (host == nullptr) {
        Fail("cannot load the host: %s", error.toUtf8().constData());
        return ExitCode();
    }
    kbqttest::RunHostWith<QSingleMainDlg>(host, [&](QSingleMainDlg* window) {
        storm(window);
        std::fflush(stdout);
        _exit(ExitCode());
    });
    return 1;
}

}  // namespace bench
