#include "Hearth/QSingleMainDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

#include "Groundwork/QCommon.h"
#include "Hearth/QContainManager.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "kbl/DPrintLog.h"

namespace {

// Module messages the main window acts on.
constexpr qint64 kMsgRestart = 102;
constexpr qint64 kMsgOpenModule = 200;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Hearth/QSingleMainDlg", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

}  // namespace

QSingleMainDlg::QSingleMainDlg(const QString& title, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("QSingleMainDlg"));
    setWindowTitle(title);
    m_pContain = new QContainManager(this);
    setCentralWidget(m_pContain);
    m_pSettingsMenu = menuBar()->addMenu(tr("Settings"));
    m_pSettingsMenu->menuAction()->setVisible(false);
    AddLauncherMenu();
    m_pNotification = new QLabel(this);
    m_pNotification->setObjectName(QStringLiteral("NotificationStrip"));
    statusBar()->addWidget(m_pNotification, 1);
    resize(1280, 800);
}

QSingleMainDlg::~QSingleMainDlg() = default;

void QSingleMainDlg::AddLauncherMenu() {
    // Lets a person try the launcher's exit actions.
    QMenu* menu = menuBar()->addMenu(tr("Simulation"));
    menu->setObjectName(QStringLiteral("menuSimulation"));
    m_pSimulationMenu = menu;
    const struct {
        int code;
        const char* text;
    } actions[] = {
        {1, QT_TR_NOOP("Quit with launcher code 1 (restart)")},
        {2, QT_TR_NOOP("Quit with launcher code 2 (installer)")},
        {3, QT_TR_NOOP("Quit with launcher code 3 (run again, then upgrade)")},
        {4, QT_TR_NOOP("Quit with launcher code 4 (end the process)")},
    };
    for (const auto& a : actions) {
        const int code = a.code;
        menu->addAction(tr(a.text), this, [this, code] { QuitWithCode(code); });
    }
}

void QSingleMainDlg::AddSettingsPage(const QString& name, QWidget* page) {
    if (!page) return;
    m_pSettingsMenu->menuAction()->setVisible(true);
    QPointer<QWidget> guarded(page);
    m_pSettingsMenu->addAction(name.isEmpty() ? tr("Settings") : name, this, [guarded] {
        if (!guarded) return;
        guarded->show();
        guarded->raise();
        guarded->activateWindow();
    });
}

void QSingleMainDlg::QuitWithCode(int code) {
    m_nExitCode = code;
    close();
}

void QSingleMainDlg::OnNotification(int kind, QString title, QString text) {
    const QString line = title.isEmpty() || kind == 1 ? text : title + QStringLiteral(": ") + text;
    m_pNotification->setText(line);
    m_pNotification->setToolTip(line);
}

void QSingleMainDlg::customEvent(QEvent* event) {
    if (!event || event->type() != ModuleMessageEvent::EventType) {
        QMainWindow::customEvent(event);
        return;
    }
    const auto* msg = static_cast<ModuleMessageEvent*>(event);
    switch (msg->code) {
        case kMsgRestart:
            LogLine(4, "customEvent", QStringLiteral("restart requested"));
            QuitWithCode(1);
            break;
        case kMsgOpenModule: {
            QWidget* page = nullptr;
            if (m_pContain->GotoItem(this, static_cast<eModuleIndex>(msg->arg1), &page, QString(), false) !=
                0)
                LogLine(5, "customEvent", QStringLiteral("no module %1").arg(msg->arg1));
            break;
        }
        default:
            LogLine(4, "customEvent",
                    QStringLiteral("module message %1 (%2, %3, %4)")
                        .arg(msg->code)
                        .arg(msg->arg1)
                        .arg(msg->arg2)
                        .arg(msg->arg3));
            break;
    }
}

void QSingleMainDlg::closeEvent(QCloseEvent* event) {
    // Dialog pages are top-level windows of their own; they close with the client.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && qobject_cast<QDialog*>(w)) w->hide();
    event->accept();
    QCoreApplication::quit();
}
