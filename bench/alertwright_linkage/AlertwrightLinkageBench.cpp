// The linkage tabs of the alarm-scheme editor, offscreen, over a generated
// site of 1,000 devices with 64 units each: 900 recorders (48 cameras, 8
// alarm inputs, 8 alarm outputs) and 100 access controllers (48 doors in
// their place; the user holds no rights to the readers of every fourth
// door). p50 and p99 over repeated runs:
//
//   output_tab_update    the output tab's UpdateData with 100 linked outputs:
//                        it walks every item of its tree
//   door_filter          one show of the door tab: the doors whose readers
//                        the user may not use are found among all units and
//                        hidden from its tree
//   channel_table_paint  every cell a paint of 64 bound windows asks the
//                        linked-channel model for (names resolved through the
//                        device manager per cell)
//
// A smoke run (bench/common/BenchSmoke.h) takes each step once over 20
// devices.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "AlertwrightBenchHost.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoView.h"
#include "CInterfaceSetManager.h"
#include "WDXMoudleManager.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "BenchSmoke.h"
#include "BenchStats.h"

namespace {

using bench::Percentile;

using Clock = std::chrono::steady_clock;

const int kDevices = bench::Sized(1000, 20);
constexpr int kUnits = 64;
// The last tenth are access controllers.
const int kFirstAccessController = kDevices * 9 / 10 + 1;
const int kRuns = bench::Sized(50, 1);
// Linked outputs, on devices 1, 8, 15, ...
const int kOutputs = bench::Sized(100, 2);
// Bound windows, each on the device of its number.
const int kWindows = bench::Sized(64, 4);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int64_t UnitId(int device, int unit) { return int64_t(device) * 100 + unit; }

QJsonObject Device(int id) {
    const bool access = id >= kFirstAccessController;
    QJsonArray units;
    for (int u = 0; u < kUnits; ++u) {
        const int type = u < 48 ? (access ? 6 : 1) : (u < 56 ? 3 : 4);
        const int number = u < 48 ? u : (u < 56 ? u - 48 : u - 56);
        QJsonObject unit{{"id", double(UnitId(id, u))},
                         {"type", type},
                         {"number", number},
                         {"name", QStringLiteral("Unit %1").arg(u + 1)}};
        if (type == 6)
            unit.insert("readers", QJsonObject{{"entry", "In"},
                                               {"exit", "Out"},
                                               {"users", u % 4 == 0 ? QJsonArray{2} : QJsonArray()}});
        units.append(unit);
    }
    return QJsonObject{{"id", id},
                       {"name", QString::fromLatin1(access ? "Access-%1" : "Recorder-%1").arg(id)},
                       {"type", access ? 13 : 2},
                       {"class", "Sim"},
                       {"model", "Sim-2"},
                       {"address", QStringLiteral("127.1.%1.%2:37777").arg(id / 250).arg(id % 250 + 1)},
                       {"accounts", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "bench"}}}},
                       {"streams", 2},
                       {"units", units}};
}

bool WriteSite(const QString& path) {
    QJsonArray devices;
    for (int id = 1; id <= kDevices; ++id) devices.append(Device(id));
    const QJsonObject site{
        {"timing", QJsonObject{{"replyDelayMs", 5}, {"offlineTimeoutMs", 300}}},
        {"generator", QJsonObject{{"enabled", false}}},
        {"client", QJsonObject{{"user", 1},
                               {"users", QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "admin"},
                                                                {"roleId", 1},
                                                                {"menuRights", "0xFFFFFFFFFFFFFFFF"}}}}}},
        {"persons", QJsonArray()},
        {"devices", devices}};
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(site).toJson()) > 0;
}

// Times step in each of runs runs; prepare runs before each, untimed.
template <class Prepare, class Step>
void Report(const char* name, int runs, Prepare prepare, Step step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const Clock::time_point start = Clock::now();
        step(i);
        times.push_back(Ms(Clock::now() - start));
    }
    std::printf("%s_p50: %.2f ms\n", name, Percentile(times, 0.5));
    std::printf("%s_p99: %.2f ms\n", name, Percentile(times, 0.99));
}

template <class Step>
void Report(const char* name, int runs, Step step) {
    const auto nothing = [] {};
    Report(name, runs, nothing, step);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    const QString site = folder.filePath("bench-site.json");
    if (!WriteSite(site) || !KWDXLogic::Testing::LoadSite(site.toStdString())) {
        std::fprintf(stderr, "cannot write or load the generated site\n");
        return 1;
    }
    AlertwrightBenchHost host;
    Alertwright::CInterfaceSetManager registry;
    registry.AddAbstractLarder(&host);
    registry.GetMoudleManager(theApp);

    QAlarmOutEditor outputs;
    QList<AlarmOutInfo> linked;
    for (int i = 0; i < kOutputs; ++i) {
        AlarmOutInfo output;
        output.outputId = QAlarmOutEditor::UniqueIdToQStringID(UnitId(1 + i * 7, 56 + i % 8));
        linked << output;
    }
    Report("output_tab_update", kRuns, [&](int) { outputs.UpdateData(linked); });

    QAlarmDoorEditor doors;
    doors.resize(1280, 720);
    const auto hide = [&] { doors.hide(); };
    Report("door_filter", kRuns, hide, [&](int) { doors.show(); });

    QMap<int, AlarmLinkVideoChannelInfo> windows;
    for (int w = 0; w < kWindows; ++w) {
        AlarmLinkVideoChannelInfo binding;
        binding.channelId = QStringLiteral("%1$1$1$%2").arg(1 + w).arg(w % 48);
        binding.streamType = 2;
        windows.insert(w, binding);
    }
    QAlarmVideoModel model;
    model.InitData(&windows);
    Report("channel_table_paint", kRuns, [&](int) {
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex cell = model.index(row, column);
                cell.data(Qt::DisplayRole);
                cell.data(Qt::TextAlignmentRole);
                model.flags(cell);
            }
    });
    return 0;
}
