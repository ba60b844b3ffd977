// The alarm-scheme editor, offscreen, in a temporary application folder over
// the fixture site and a generated store of 5,000 sources x 40 types
// (200,000 schemes, each armed with a Monday period and a sound):
//
//   scheme_load        the store's read of the whole file into a map
//   scheme_save        the store's save of the whole map
//   scheme_file        the size of "Conf/User/AlarmScheme.json"
//   rss_after_load     the process's resident memory once the editor is made
//                      (it loads every scheme)
//   copy_to_1000x40    the editor's copy of 40 types onto 1,000 targets,
//                      with its whole-map save
//   delete_device      the removal of one device's 4,000 schemes from the map
//   type_switch_p99    one click on a type of the shown channel (write back,
//                      load of the switches and five tabs)
//
// A smoke run (bench/common/BenchSmoke.h) takes each step once over 150
// sources and 10 copy targets.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardItem>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "AlertwrightBenchHost.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItem.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItemView.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmSchemeEditor.h"
#include "CInterfaceSetManager.h"
#include "WDXMoudleManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBSkin.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSGroupTreeModel.h"
#include "BenchSmoke.h"
#include "BenchStats.h"

namespace AlertwrightTesting {

// The editor's map and tree, for the measurements.
struct EditorPeer {
    explicit EditorPeer(Alertwright::QAlarmSchemeEditor& e) : editor(e) {}
    Alertwright::QAlarmSchemeEditor& editor;
    QMap<AlarmTypeInfo, AlarmInfo>& Schemes() { return editor.m_mapAlarmInfo; }
    bool PickUnit(int64_t id) {
        QStandardItem* item = editor.m_pGroupTreeModel ? editor.m_pGroupTreeModel->GetItem(3, id) : nullptr;
        if (item == nullptr) return false;
        editor.m_pGroupTree->SelectItem(item);
        editor.OnGroupTreeFocusChanged();
        return true;
    }
};

}  // namespace AlertwrightTesting

namespace {

using bench::Percentile;

using Clock = std::chrono::steady_clock;
using Schemes = QMap<AlarmTypeInfo, AlarmInfo>;

const int kSources = bench::Sized(5000, 150);
constexpr int kTypes = 40;
constexpr int kUnitsPerDevice = 100;
constexpr int kFirstDevice = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double RssMb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The first 40 types of the channel categories.
QList<int> BenchTypes() {
    QList<int> types;
    for (int type : AlarmSchemeCommon::ChannelAlarm() + AlarmSchemeCommon::IVSAlarm() +
                        AlarmSchemeCommon::DeviceError() + AlarmSchemeCommon::AlarmHostEvent())
        if (!types.contains(type) && types.size() < kTypes) types << type;
    return types;
}

AlarmInfo Armed(int i) {
    AlarmInfo info;
    info.enable = true;
    info.notify.alarmSound = true;
    info.notify.duration = 20 + i % 100;
    info.defenceTime[1] = {{28800, 36000}};
    return info;
}

AlarmTypeInfo Key(const QString& sourceId, int type) {
    AlarmTypeInfo key;
    key.sourceId = sourceId;
    key.alarmType = type;
    return key;
}

// Recorder-1's two channels and 4,998 generated sources on devices 100
// onward, 100 units each.
Schemes Generated(const QList<int>& types) {
    Schemes schemes;
    for (int s = 0; s < kSources; ++s) {
        const int device = kFirstDevice + s / kUnitsPerDevice;
        const QString source = s < 2 ? QStringLiteral("1$1$0$%1").arg(1001 + s)
                                     : QStringLiteral("%1$1$0$%2").arg(device).arg(device * 1000 + s);
        for (int t = 0; t < types.size(); ++t) schemes.insert(Key(source, types.at(t)), Armed(s + t));
    }
    return schemes;
}

void CopySkin(const QString& skin) {
    QDirIterator it(skin, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = "Skin/" + QDir(skin).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
    const QString skin = QDir::current().absoluteFilePath("Skin");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    CopySkin(skin);
    if (!KWDXLogic::Testing::LoadSite(KB_FIXTURE_SITE)) {
        std::fprintf(stderr, "cannot load the site %s\n", KB_FIXTURE_SITE);
        return 1;
    }
    QSystem::GetInstance()->LoadConfing();
    KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
    KBGUI::Testing::SetHeadless(true);

    const QList<int> types = BenchTypes();
    QSharedPointer<AlarmSchemeManager> store = AlarmSchemeManager::Instance();
    {
        const Schemes generated = Generated(types);
        std::vector<double> saves;
        for (int i = 0; i < bench::Sized(3, 1); ++i) {
            const Clock::time_point start = Clock::now();
            if (!store->SaveAlarmInfo(generated, true)) {
                bench::Fail("the store did not save %d schemes", generated.size());
                return bench::ExitCode();
            }
            saves.push_back(Ms(Clock::now() - start));
        }
        std::printf("scheme_save: %.0f ms\n", Percentile(saves, 0.5));
    }
    std::printf("scheme_file: %.1f MB\n", QFileInfo(AlarmSchemeManager::SchemeFilePath()).size() / 1048576.0);
    // The store reads the file once per folder: alternate between this
    // folder and a second one holding a copy, so every load reads it.
    QTemporaryDir second;
    if (!QDir().mkpath(second.filePath("Conf/User")) ||
        !QFile::copy(AlarmSchemeManager::SchemeFilePath(), second.filePath("Conf/User/AlarmScheme.json"))) {
        bench::Fail("the scheme file could not be copied");
        return bench::ExitCode();
    }
    std::vector<double> loads;
    for (int i = 0; i < bench::Sized(4, 1); ++i) {
        QDir::setCurrent(i % 2 == 0 ? second.path() : folder.path());
        Schemes loaded;
        const Clock::time_point start = Clock::now();
        store->LoadAlarmInfo(loaded);
        loads.push_back(Ms(Clock::now() - start));
        if (loaded.size() != kSources * types.size()) {
            bench::Fail("the store loaded %d of %d schemes", loaded.size(), kSources * types.size());
            return bench::ExitCode();
        }
    }
    std::printf("scheme_load: %.0f ms\n", Percentile(loads, 0.5));
    // The editor works in the folder with the skin.
    QDir::setCurrent(folder.path());

    const double rssBefore = RssMb();
    AlertwrightBenchHost host;
    Alertwright::CInterfaceSetManager registry;
    registry.AddAbstractLarder(&host);
    registry.GetMoudleManager(theApp);
    auto editor = std::make_unique<Alertwright::QAlarmSchemeEditor>();
    editor->InitLogic(&registry);
    editor->resize(1280, 820);
    AlertwrightTesting::EditorPeer peer(*editor);
    std::printf("rss_after_load: %.0f MB\n", RssMb());
    std::fprintf(stderr, "(%d schemes held; %.0f MB before the editor)\n", peer.Schemes().size(), rssBefore);

    QList<QString> targets;
    for (int i = 0; i < bench::Sized(1000, 10); ++i) targets << QStringLiteral("900$1$0$%1").arg(900000 + i);
    {
        const Clock::time_point start = Clock::now();
        editor->CopyToData(QStringLiteral("1$1$0$1001"), targets, types);
        std::printf("copy_to_1000x40: %.0f ms\n", Ms(Clock::now() - start));
    }
    {
        const int before = peer.Schemes().size();
        const Clock::time_point start = Clock::now();
        editor->DealDeleteDevie(kFirstDevice + 1);
        std::printf("delete_device: %.1f ms\n", Ms(Clock::now() - start));
        std::fprintf(stderr, "(%d schemes removed)\n", before - peer.Schemes().size());
    }

    if (!peer.PickUnit(1001)) {
        bench::Fail("the editor's tree has no unit 1001");
        return bench::ExitCode();
    }
    QAlarmListItemView* list = editor->findChild<QAlarmListItemView*>(QStringLiteral("listChannel"));
    QList<QAlarmListItem*> shown;
    for (QAlarmListItem* item : list->findChildren<QAlarmListItem*>())
        if (!item->isHidden() && item->Data() >= 0) shown << item;
    std::vector<double> switches;
    if (shown.isEmpty()) bench::Fail("the editor shows no alarm type of unit 1001");
    for (int i = 0; i < bench::Sized(400, 1) && !shown.isEmpty(); ++i) {
        QAlarmListItem* item = shown.at(i % shown.size());
        const Clock::time_point start = Clock::now();
        item->click();
        switches.push_back(Ms(Clock::now() - start));
    }
    std::printf("type_switch_p99: %.2f ms\n", Percentile(switches, 0.99));
    std::fprintf(stderr, "(type switches over %d types, p50 %.2f ms)\n", static_cast<int>(shown.size()),
                 Percentile(switches, 0.5));
    editor.reset();
    return bench::ExitCode();
}
