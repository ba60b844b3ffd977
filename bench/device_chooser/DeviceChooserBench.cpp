// The Simulation menu's device chooser on its own (no page, no device tree)
// over a site of the shipped devices plus DEVICE_CHOOSER_RECORDERS recorders
// of 16 cameras and 2 alarm inputs (Sim/MakeSite.py of the application
// folder it starts in; 20,000 unless told, the shipped site in a smoke run):
// every other device by id, up to 10,000, removed at once through the device
// manager, the chooser shown, then on the site read again with the chooser
// hidden (kept, as after its first opening).
//
//   device_chooser_removals_shown, device_chooser_removals_hidden
//                       the main thread's processor time from the removals
//                       made (their events not yet taken) until the chooser
//                       lists exactly the devices left, counts them and the
//                       event loop is idle (ms)
//   device_chooser_removals_devices  the devices removed at once
//   device_chooser_removals_site     the devices of the site
// A removal time stands only for removals made and followed: where the
// chooser is not as named (shown, hidden), did not list the site whole
// before, a removal was refused or the chooser does not then list the
// devices left (their ids, each once: not merely as many rows), the figure
// fails: a line says why, then "<figure>_failed: 1", and the program ends
// with 1.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "BenchFigures.h"
#include "BenchSmoke.h"
#include "DeviceChooser.h"
#include "DeviceChooserModel.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Sim.h"
#include "ListedIds.h"
#include "kbtest/TempDir.h"

namespace {

constexpr size_t kRemovals = 10000;
// A chooser that has not followed the removals by then is taken as stuck.
constexpr qint64 kCapMs = 120000;

// The site file: the shipped one, or the shipped devices plus the recorders
// (the simulated site of the application folder the benchmark starts in).
std::string MakeSite(const kbtest::TempDir& folder, int recorders) {
    const QDir app = QDir::current();
    if (recorders == 0) return app.absoluteFilePath(QStringLiteral("Sim/Site.json")).toStdString();
    const std::string out = folder / "site.json";
    const int code = QProcess::execute(
        QStringLiteral("python3"),
        {app.absoluteFilePath(QStringLiteral("Sim/MakeSite.py")), QStringLiteral("--recorders"),
         QString::number(recorders), QStringLiteral("--out"), QString::fromStdString(out)});
    return code == 0 ? out : std::string();
}

// The main thread's processor time for the removals, from the first event
// it takes of them until the chooser shows the devices left and nothing
// waits; -1 when it did not come to that within the cap (the figure failed).
double Removals(const char* figure, const std::string& site, bool shown, size_t* removedCount,
                size_t* siteCount) {
    if (!KWDXLogic::Testing::LoadSite(site)) {
        bench::FailFigure(figure, "the site %s could not be read", site.c_str());
        return -1;
    }
    QSingleMainDlg window(QStringLiteral("device_chooser"));
    auto* chooser = new Hearth::DeviceChooser(&window, KWDXLogic::GetDeviceManager());
    chooser->show();
    QCoreApplication::processEvents();
    if (!shown) chooser->hide();
    auto* list = chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices"));
    auto* count = chooser->findChild<QLabel*>(QStringLiteral("labShown"));
    if (list == nullptr || list->model() == nullptr || count == nullptr) {
        bench::FailFigure(figure, "the chooser has no device list or count");
        return -1;
    }
    if (chooser->isVisible() != shown) {
        bench::FailFigure(figure, "the chooser is %s, not %s", chooser->isVisible() ? "shown" : "hidden",
                          shown ? "shown" : "hidden");
        return -1;
    }
    const std::vector<int64_t> ids = Quelt::Sim::DeviceIds();
    std::vector<int64_t> removed;
    for (size_t i = 1; i < ids.size() && removed.size() < kRemovals; i += 2) removed.push_back(ids[i]);
    if (removed.empty() || list->model()->rowCount() != static_cast<int>(ids.size())) {
        bench::FailFigure(figure, "the chooser lists %d of the site's %d devices, %d to remove",
                          list->model()->rowCount(), static_cast<int>(ids.size()),
                          static_cast<int>(removed.size()));
        return -1;
    }
    const int left = static_cast<int>(ids.size() - removed.size());
    const QString counted = QLocale().toString(left) + (left == 1 ? " device" : " devices");
    *removedCount = removed.size();
    *siteCount = ids.size();

    // The removals are made before the clock runs: their calls are the
    // device manager's caller's, not the chooser's.
    int refused = 0;
    for (int64_t id : removed) refused += KWDXLogic::Testing::RemoveDevice(id) ? 0 : 1;
    if (refused > 0) {
        bench::FailFigure(figure, "the device manager refused %d of the %d removals", refused,
                          static_cast<int>(removed.size()));
        return -1;
    }
    const double start = bench::ThreadCpuMs();
    QElapsedTimer wall;
    wall.start();
    const auto followed = [&] { return list->model()->rowCount() == left && count->text() == counted; };
    while (!followed() && wall.elapsed() < kCapMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!followed()) QThread::usleep(500);
    }
    // What the removals posted besides.
    QEventLoop idle;
    QTimer::singleShot(200, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpu = bench::ThreadCpuMs() - start;
    if (!followed()) {
        bench::FailFigure(figure, "the chooser %s lists %d devices, not the %d left",
                          shown ? "shown" : "hidden", list->model()->rowCount(), left);
        return -1;
    }
    std::vector<int64_t> kept;
    std::set_difference(ids.begin(), ids.end(), removed.begin(), removed.end(), std::back_inserter(kept));
    const QString differs =
        bench::ListedIdsDiffer(*list->model(), Hearth::DeviceChooserModel::DeviceIdRole, std::move(kept));
    if (!differs.isEmpty()) {
        bench::FailFigure(figure, "the chooser %s does not list the devices left: %s",
                          shown ? "shown" : "hidden", differs.toUtf8().constData());
        return -1;
    }
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
    QApplication app(argc, argv);
    kbtest::TempDir folder("device_chooser_bench");
    bool ok = false;
    const int given = qEnvironmentVariable("DEVICE_CHOOSER_RECORDERS").toInt(&ok);
    const int recorders = bench::Sized(ok && given >= 0 ? given : 20000, 0);
    const std::string site = MakeSite(folder, recorders);
    if (site.empty()) {
        bench::Fail("no site of %d recorders", recorders);
        return bench::ExitCode();
    }
    size_t removed = 0, devices = 0;
    for (bool shown : {true, false}) {
        const char* figure = shown ? "device_chooser_removals_shown" : "device_chooser_removals_hidden";
        const double cpu = Removals(figure, site, shown, &removed, &devices);
        if (cpu >= 0) bench::PrintFigure(figure, cpu, "ms");
    }
    bench::PrintFigure("device_chooser_removals_devices", static_cast<double>(removed), "devices");
    bench::PrintFigure("device_chooser_removals_site", static_cast<double>(devices), "devices");
    Quelt::ShutdownQUELT();
    return bench::ExitCode();
}
