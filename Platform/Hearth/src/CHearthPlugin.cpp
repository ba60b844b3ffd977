#include "CHearthPlugin.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include "BackupSchedule.h"
#include "Bellwork/CommonFun.h"
#include "DCM/ClientLog.h"
#include "DCM/IRenderComponent.h"
#include "DCM/Stream.h"
#include "DeviceListPanel.h"
#include "DeviceMenu.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/StartNotices.h"
#include "Groundwork/StoredFiles.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBSkin.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/AccessControl.h"
#include "KWDXModel/ACSTreeModelExpand.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "Kickoff/KickoffComponent.h"
#include "PluginHost.h"
#include "ResumePage.h"
#include "SimWebPages.h"
#include "StartupNotices.h"
#include "WDXPluginManager.h"
#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

// Tab order of the module pages; modules not listed follow in load order.
const eModuleIndex kTabOrder[] = {MODULE_INDEX_SOLUTIONPANEL, MODULE_INDEX_DEVICECONFIG,
                                  MODULE_INDEX_ALARMCENTER, MODULE_INDEX_ALARMCONFIG, MODULE_INDEX_LOGSEARCH};

int TabRank(eModuleIndex module) {
    int rank = 0;
    for (eModuleIndex m : kTabOrder) {
        if (m == module) return rank;
        ++rank;
    }
    return rank;
}

QIcon PanelIcon(const KBPluginAPI::IAbstractWidget* widget) {
    QIcon icon = widget->GetPanelIcon();
    if (icon.isNull() && !widget->GetNormalImage().isEmpty()) icon = QIcon(widget->GetNormalImage());
    return icon;
}

void ShowPages(QSingleMainDlg& window, std::vector<LoadedPlugin>& plugins) {
    std::vector<LoadedPlugin*> ordered;
    for (LoadedPlugin& p : plugins)
        if (p.page) ordered.push_back(&p);
    std::stable_sort(ordered.begin(), ordered.end(), [](const LoadedPlugin* a, const LoadedPlugin* b) {
        return TabRank(a->module) < TabRank(b->module);
    });
    for (LoadedPlugin* p : ordered) {
        const QString name = p->widget->GetPanelName();
        if (qobject_cast<QDialog*>(p->page)) {
            // A dialog page is framed inside the main window (it looks up the
            // main window through its parents).
            window.AddSettingsPage(name, p->page);
            window.GetContainManager()->AddModuleDialog(p->module, p->page);
        } else {
            window.GetContainManager()->AddModulePage(p->module, p->page, name, PanelIcon(p->widget));
        }
    }
}

}  // namespace

CHearthPlugin::CHearthPlugin() = default;
CHearthPlugin::~CHearthPlugin() = default;

int CHearthPlugin::Run(std::string label) {
    if (!qApp) return -1;
    // One client per application folder (the launcher holds it already):
    // nothing of the folder, the log included, is touched before.
    const QString refusal = Groundwork::HoldApplicationFolder(QDir::currentPath());
    if (!refusal.isEmpty()) {
        Groundwork::TellStartStopped(refusal);
        return -1;
    }
    kbl::DPrintLog::instance()->Log("Hearth/CHearthPlugin", __LINE__, "Run", "", 4, "run %s", label.c_str());

    // Device ids cross threads in queued signals under this name.
    qRegisterMetaType<int64_t>("int64_t");
    // A restore staged by the last run goes in before anything reads a file.
    ApplyStagedRestore();
    QSystem::GetInstance()->LoadConfing();
    // Saves stopped before their end at an earlier run left files of theirs.
    Groundwork::RemoveSaveLeftovers();
    ReportUnreadableSecrets();
    const QString skin = QSystem::GetInstance()->m_strSkinDir;
    if (!skin.isEmpty()) KBGUI::SetSkinVersion(skin);
    HostServices services;
    services.entity = Quelt::GetQUELTEntity();
    services.deviceManager = KWDXLogic::GetDeviceManager();
    // The devices' web servers start before the pages are built. They start
    // without a fork of the client (SpawnProcess.h), which would mark every
    // page of its memory copy-on-write and make the next actions pay a fault
    // for each page they write: started later, they would cost nothing more.
    SimWebPages webPages;
    webPages.Start();
    KWDXModel::GroupTreeModel groupTree(services.deviceManager, 0, nullptr, false);
    KWDXModel::ACSTreeModelExpand acsTree;
    services.groupTreeModel = &groupTree;
    services.acsTreeModelExpand = &acsTree;
    const QSharedPointer<AlarmEventManager> alarms = AlarmEventManager::Instance();
    services.alarmManager = alarms.data();
    services.kickoff = Kickoff::GetKickoffComponent();
    services.renderComponent = DCM::GetRenderComponent();
    services.accessControl = KWDXLogic::GetAccessControl();
    KWDXModel::ACSUserDataManager persons;
    services.userDataManager = &persons;
    // The client runs as the site's logged-in user from here to the end of Run.
    ClientLogCtrl::GetInstance()->WriteClientOperateLog(DCM::CLIENTLOG_USER_LOGIN, -1, -1, std::string());
    // What every window's controls share, dialogs without a parent and Qt's
    // own included: the keyboard focus where the style marks none.
    QString shared;
    if (Bellkit::CommonFun::loadStyleSheet(
            Bellkit::CommonFun::GetSkinPath(QStringLiteral("main"), QStringLiteral("Application.qss")),
            shared))
        qApp->setStyleSheet(shared);
    auto* window = new QSingleMainDlg(QString::fromStdString(label));
    // The skin's sheet of the main window: the parts of controls that every
    // page shares (check marks, chosen rows); each page's own sheet gives its
    // colours.
    Bellkit::CommonFun::SetStyleSheet(window, QStringLiteral("QSingleMainDlg.qss"), QStringLiteral("main"));
    AddDeviceMenu(window, services.deviceManager);
    AddAlarmMenu(window);
    WDXPluginManager wdxManager(window, window->GetContainManager(), services);
    DeviceFunctionManager deviceFunction;

    PluginHost host;
    host.LoadAll(QGetSolutionsDirPath(), QStringLiteral("libHearth.so"));
    host.Start({&wdxManager, &deviceFunction});
    ShowPages(*window, host.Plugins());
    AddDeviceListPanel(window, services.deviceManager);

    KBGUI::KBMessageNotify* notifier = KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance();
    const QMetaObject::Connection notifications = QObject::connect(
        notifier, &KBGUI::KBMessageNotify::SignalNotification, window, &QSingleMainDlg::OnNotification);
    QObject::connect(notifier, &KBGUI::KBMessageNotify::SignalModalProgressBar, window,
                     &QSingleMainDlg::OnModalProgressBar);
    window->CollectStartNotices();
    // A notice the user has seen is told by no later start.
    QObject::connect(window, &QSingleMainDlg::NoticeSeen, window,
                     [](const QString& text) { Groundwork::NoticeSeen(text); });

    const bool quitOnLastClosed = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    BackupSchedule backups(services.deviceManager);
    backups.Start();
    window->show();
    ReopenLastModule(*window);
    // Once the event loop runs the window is up: the log tells when the start
    // ended.
    QTimer::singleShot(0, window, [] {
        kbl::DPrintLog::instance()->Log("Hearth/CHearthPlugin", __LINE__, "Run", "", 4, "main window shown");
    });
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLastClosed);
    const int code = window->ExitCode();
    RememberLastModule(*window, host.Plugins());

    QObject::disconnect(notifications);
    backups.Stop();
    webPages.Stop();
    host.UninitAll();
    // Pages that did not end up inside the main window go before their
    // plug-ins are unloaded.
    std::vector<QPointer<QWidget>> looseDialogs;
    for (LoadedPlugin& p : host.Plugins())
        if (p.page && !window->isAncestorOf(p.page)) looseDialogs.emplace_back(p.page);
    delete window;
    for (QPointer<QWidget>& page : looseDialogs) delete page.data();
    // Pending SDK replies hold records made by the plug-ins: they go while
    // the plug-ins' code is still loaded.
    AlarmEventManager::Shutdown();
    DCM::ShutdownStreams();
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
    host.UnloadAll();
    ClientLogCtrl::GetInstance()->WriteClientOperateLog(DCM::CLIENTLOG_USER_LOGOUT, -1, -1, std::string());
    kbl::DPrintLog::instance()->Log("Hearth/CHearthPlugin", __LINE__, "Run", "", 4, "run ends with %d", code);
    return code;
}

}  // namespace Hearth
