/*
 * Carries the user's place from one run to the next through a single key in an ini file. At the
 * end of a run the existing pages are asked in turn, and the current page's module is written only
 * if that page answered. The next run reads the number and has the container go to that module.
 * Both ends check the same setting first, so with it off the file is neither read nor changed.
 */
#include "ResumePage.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/StoredFiles.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

constexpr qint64 kMsgRecoverWindow = 106;
constexpr int kResumeLastPage = 4;
const char kModuleKey[] = "Resume/Module";

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Hearth/ResumePage", 0, func, "", level, "%s", text.toUtf8().constData());
}

// The page's answer to message 106; null when it cannot be brought back.
std::unique_ptr<QRecoverSubWndBase> AskPage(QWidget* page, int winId) {
    QRecoverSubWndBase* answer = nullptr;
    // The event carries the address of the local pointer, and the page answers by writing through
    // it. This needs sendEvent, which returns only after the page has handled the event; a posted
    // event would find the local gone. The caller owns the answer.
    ModuleMessageEvent event(kMsgRecoverWindow, winId, reinterpret_cast<qint64>(&answer));
    QCoreApplication::sendEvent(page, &event);
    return std::unique_ptr<QRecoverSubWndBase>(answer);
}

bool Resuming() { return QSystem::GetInstance()->m_nInitialPage == kResumeLastPage; }

}  // namespace

QString ResumeFilePath() { return QGetUserConfDirPath() + QStringLiteral("/Hearth.ini"); }

void RememberLastModule(QSingleMainDlg& window, const std::vector<LoadedPlugin>& plugins) {
    if (!Resuming()) return;
    QWidget* current = window.CurrentModulePage();
    eModuleIndex last = MODULE_INDEX_NONE;
    int winId = 0;
    for (const LoadedPlugin& plugin : plugins) {
        if (!plugin.page) continue;
        // Ids count only the plugins that have a page: with pages in the first and third, they get
        // 1 and 2.
        std::unique_ptr<QRecoverSubWndBase> answer = AskPage(plugin.page, ++winId);
        if (answer && plugin.page == current) last = plugin.module;
    }
    QString why;
    const bool saved = Groundwork::ChangeIniFile(
        ResumeFilePath(),
        [last](QSettings& ini) {
            // Removing the key keeps an older run's module from being reopened.
            if (last == MODULE_INDEX_NONE)
                ini.remove(QLatin1String(kModuleKey));
            else
                ini.setValue(QLatin1String(kModuleKey), static_cast<int>(last));
        },
        why);
    if (!saved)
        LogLine(5, "RememberLastModule", QStringLiteral("cannot write %1: %2").arg(ResumeFilePath(), why));
}

void ReopenLastModule(QSingleMainDlg& window) {
    if (!Resuming()) return;
    const QSettings ini(ResumeFilePath(), QSettings::IniFormat);
    // A missing key and text that is no number both read as 0.
    const int module = ini.value(QLatin1String(kModuleKey), 0).toInt();
    if (module == MODULE_INDEX_NONE) return;
    QWidget* page = nullptr;
    if (window.GetContainManager()->GotoItem(&window, static_cast<eModuleIndex>(module), &page, QString(),
                                             false) != 0)
        LogLine(5, "ReopenLastModule", QStringLiteral("module %1 is not loaded").arg(module));
}

}  // namespace Hearth
