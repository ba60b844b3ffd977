#include "Hearth/QSingleMainDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "DeviceConfigPage.h"
#include "Groundwork/ModulePluginManager.h"
#include "Groundwork/QCommon.h"
#include "Hearth/QContainManager.h"
#include "KBGui/KBDialog.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "NoticeBar.h"
#include "StatusAnnouncer.h"
#include "kbl/DPrintLog.h"

namespace {

// Module messages the main window acts on.
constexpr qint64 kMsgRestart = 102;
// Asks a page whether it holds unsaved edits: the first argument is a
// QString* that such a page fills.
constexpr qint64 kMsgQueryUnsaved = 100;
// The device web page closed (0, 1, 0).
constexpr qint64 kMsgWebPageClosed = 17;
// A tile of the home page opens a module (its index, then whether the
// keyboard pressed the tile).
constexpr qint64 kMsgOpenModule = ModulePluginManager::OpenModuleMessage;
// A page shows another device (the device-configuration page tells the
// window so, and the Simulation menu's device entries lead to it).
constexpr qint64 kMsgSelectDevice = 112;
constexpr int kNotificationLifetimeMs = 5000;
constexpr int kBusyBarWidth = 200;
// The dynamic properties of a dialog page's frame that name its page and
// the page's title.
const char kFramedPage[] = "framedPage";
const char kFramedTitle[] = "framedTitle";

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Hearth/QSingleMainDlg", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

}  // namespace

QSingleMainDlg::QSingleMainDlg(const QString& title, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("QSingleMainDlg"));
    setWindowTitle(title);
    // The tabs, or one framed dialog page in their place.
    m_pStack = new QStackedWidget(this);
    m_pStack->setObjectName(QStringLiteral("MainStack"));
    m_pContain = new QContainManager(this);
    m_pStack->addWidget(m_pContain);
    m_pNoticeBar = new NoticeBar(this);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pNoticeBar);
    layout->addWidget(m_pStack, 1);
    setCentralWidget(central);
    connect(m_pNoticeBar, &NoticeBar::Seen, this, &QSingleMainDlg::NoticeSeen);
    AddFileMenu();
    m_pSettingsMenu = menuBar()->addMenu(tr("&Settings"));
    m_pSettingsMenu->menuAction()->setVisible(false);
    AddLauncherMenu();
    m_pNotification = new QLabel(this);
    m_pNotification->setObjectName(QStringLiteral("NotificationStrip"));
    statusBar()->addWidget(m_pNotification, 1);
    m_pAnnouncer = new StatusAnnouncer(statusBar());
    m_pBusy = new QProgressBar(this);
    m_pBusy->setObjectName(QStringLiteral("ModalProgressBar"));
    m_pBusy->setRange(0, 0);
    m_pBusy->setTextVisible(false);
    m_pBusy->setFixedWidth(kBusyBarWidth);
    m_pBusy->hide();
    statusBar()->addPermanentWidget(m_pBusy);
    m_pNotificationTimer = new QTimer(this);
    m_pNotificationTimer->setObjectName(QStringLiteral("NotificationTimer"));
    m_pNotificationTimer->setSingleShot(true);
    m_nNotificationLifetimeMs = kNotificationLifetimeMs;
    connect(m_pNotificationTimer, &QTimer::timeout, this, &QSingleMainDlg::ClearNotification);
    connect(m_pContain, &QTabWidget::currentChanged, this, &QSingleMainDlg::ClearNotification);
    // The client ends without the window's question (a termination signal):
    // the edits the pages drop are named in the log.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            const QStringList unsaved = UnsavedEdits(nullptr);
            if (!unsaved.isEmpty())
                LogLine(5, "aboutToQuit",
                        QStringLiteral("the client ends; the unsaved edits of these pages are dropped: ") +
                            unsaved.join(QStringLiteral("; ")));
        });
    connect(m_pStack, &QStackedWidget::currentChanged, this, &QSingleMainDlg::ClearNotification);
    resize(1280, 800);
}

QSingleMainDlg::~QSingleMainDlg() = default;

void QSingleMainDlg::AddFileMenu() {
    QMenu* menu = menuBar()->addMenu(tr("&File"));
    QAction* quit = menu->addAction(tr("Quit"), this, [this] { QuitWithCode(0); });
    quit->setObjectName(QStringLiteral("actionQuit"));
    quit->setShortcut(QKeySequence::Quit);
}

void QSingleMainDlg::AddLauncherMenu() {
    // Lets a person try the launcher's exit actions. Each menu of the bar
    // opens from the keyboard with Alt and its underlined letter.
    QMenu* menu = menuBar()->addMenu(tr("Si&mulation"));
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
    if (!page || FrameOf(page)) return;
    const QString title = name.isEmpty() ? tr("Settings") : name;
    auto* frame = new QWidget(m_pStack);
    frame->setObjectName(QStringLiteral("DialogPageFrame"));
    frame->setProperty(kFramedPage, QVariant::fromValue<QObject*>(page));
    frame->setProperty(kFramedTitle, title);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(frame);
    bar->setObjectName(QStringLiteral("DialogPageBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 4, 4, 4);
    auto* caption = new QLabel(title, bar);
    caption->setObjectName(QStringLiteral("DialogPageTitle"));
    auto* close = new QPushButton(tr("Close"), bar);
    close->setObjectName(QStringLiteral("btnCloseDialogPage"));
    close->setFocusPolicy(Qt::NoFocus);
    barLayout->addWidget(caption, 1);
    barLayout->addWidget(close);
    layout->addWidget(bar);
    // A frameless dialog of its own would leave a person without a window
    // manager no way out: it becomes a child of the frame.
    page->setParent(frame, Qt::Widget);
    page->hide();
    layout->addWidget(page, 1);
    // The frames come before the tabs, as a screen reader reads the window.
    // A reader that finds the window active again (the menu that opened the
    // page closing after the page took the keyboard) looks for the focus
    // from the window down, shown or not, and takes the first object that
    // says it has it. The hidden tab bar says so (Qt reads a bar's current
    // tab as focused, and a reader keeps the bar's own claim from when it
    // had the keyboard): met first, it would have the reader take the page
    // as entered anew at the next key, naming it and all its labels again.
    m_pStack->insertWidget(m_pStack->indexOf(m_pContain), frame);

    QPointer<QWidget> guarded(page);
    connect(close, &QPushButton::clicked, this, [this, guarded] { CloseDialogPage(guarded); });
    if (auto* dialog = qobject_cast<QDialog*>(page)) {
        connect(dialog, &QDialog::finished, this, [this, frame] {
            if (m_pStack->currentWidget() == frame) ShowModulePages();
        });
    }
    m_pSettingsMenu->menuAction()->setVisible(true);
    m_pSettingsMenu->addAction(title, this, [this, guarded] { OpenDialogPage(guarded); });
}

QWidget* QSingleMainDlg::FrameOf(QWidget* page) const {
    if (!page) return nullptr;
    for (int i = 0; i < m_pStack->count(); ++i) {
        QWidget* frame = m_pStack->widget(i);
        if (frame->property(kFramedPage).value<QObject*>() == page) return frame;
    }
    return nullptr;
}

bool QSingleMainDlg::OpenDialogPage(QWidget* page) {
    QWidget* frame = FrameOf(page);
    if (!frame) return false;
    m_pStack->setCurrentWidget(frame);
    if (auto* dialog = qobject_cast<QDialog*>(page)) {
        dialog->open();
    } else {
        page->show();
    }
    return true;
}

void QSingleMainDlg::CloseDialogPage(QWidget* page) {
    if (!page) return;
    if (auto* dialog = qobject_cast<KBGUI::KBDialog*>(page)) {
        dialog->OnCloseBtmClicked();
    } else {
        page->close();
    }
    if (page->isHidden() && m_pStack->currentWidget() == FrameOf(page)) ShowModulePages();
}

QWidget* QSingleMainDlg::CurrentModulePage() const {
    QWidget* frame = m_pStack->currentWidget();
    if (frame != m_pContain) {
        auto* page = qobject_cast<QWidget*>(frame->property(kFramedPage).value<QObject*>());
        if (page && !page->isHidden()) return page;
    }
    return m_pContain->currentWidget();
}

void QSingleMainDlg::ShowModulePages() { m_pStack->setCurrentWidget(m_pContain); }

void QSingleMainDlg::QuitWithCode(int code) {
    m_nExitCode = code;
    close();
}

void QSingleMainDlg::ShowLine(const QString& line, int ms) {
    m_pNotification->setText(line);
    m_pNotification->setToolTip(line);
    m_pAnnouncer->Announce(line);
    if (ms > 0) {
        m_pNotificationTimer->start(ms);
    } else {
        m_pNotificationTimer->stop();
    }
}

void QSingleMainDlg::OnNotification(int kind, QString title, QString text) {
    const QString line = title.isEmpty() || kind == 1 ? text : title + QStringLiteral(": ") + text;
    if (m_bCollectingStartNotices || kind == KBGUI::KBMessageNotify::Notice) {
        m_pNoticeBar->Add(line);
        return;
    }
    ShowLine(line, m_nNotificationLifetimeMs);
}

void QSingleMainDlg::OnAnnouncement(QString text) { m_pAnnouncer->Announce(text); }

void QSingleMainDlg::OnModalProgressBar(bool show) { m_pBusy->setVisible(show); }

void QSingleMainDlg::ClearNotification() { ShowLine(QString(), 0); }

void QSingleMainDlg::SetNotificationLifetime(int ms) { m_nNotificationLifetimeMs = ms; }

void QSingleMainDlg::CollectStartNotices() {
    m_bCollectingStartNotices = true;
    // Queued behind every notification told so far, and behind the
    // notifier's hand-over of those it kept while nothing was connected.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bCollectingStartNotices = false;
            m_pNoticeBar->FocusSeen();
        },
        Qt::QueuedConnection);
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
        case kMsgSelectDevice:
            ClearNotification();
            break;
        case kMsgOpenModule:
            OpenModule(static_cast<eModuleIndex>(msg->arg1), msg->arg2 == ModulePluginManager::OpenedByKeys);
            break;
        case kMsgWebPageClosed:
            if (msg->arg1 == 0 && msg->arg2 == 1 && msg->arg3 == 0) {
                Hearth::ShowDeviceConfigMainPage(this);
                break;
            }
            [[fallthrough]];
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

void QSingleMainDlg::OpenModule(eModuleIndex module, bool byKeys) {
    QWidget* page = m_pContain->ModulePage(module);
    const bool tab = page && m_pContain->indexOf(page) >= 0;
    // Opened by keys, a tab's page gets the keyboard as a tab page's
    // activation gives it: where the page last had it, else on its first
    // control, with its focus sign. The keyboard leaves the tile first:
    // kept there while the tile's page goes, Qt would hand it on to the
    // next control of the window (the tab bar, read under the tab that is
    // going), and a reader would be told that before the page.
    if (byKeys && tab) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && isAncestorOf(focus) && !page->isAncestorOf(focus)) focus->clearFocus();
    }
    if (m_pContain->GotoItem(this, module, &page, QString(), false) != 0) {
        LogLine(5, "OpenModule", QStringLiteral("no module %1").arg(module));
        return;
    }
    if (!byKeys || !tab) return;
    QWidget* last = page->focusWidget();
    if (last && page->isAncestorOf(last) && KBGUI::IsTabStop(this, last)) {
        last->setFocus(Qt::TabFocusReason);
    } else if (!KBGUI::FocusFirstControl(this, page)) {
        m_pContain->tabBar()->setFocus(Qt::TabFocusReason);
    }
}

QStringList QSingleMainDlg::UnsavedEdits(QWidget** first) {
    // Each tab's page keeps its edits while another is shown; a dialog page
    // drops them when it closes.
    QList<QPair<QString, QWidget*>> pages;
    for (int i = 0; i < m_pContain->count(); ++i)
        pages.append({m_pContain->tabText(i), m_pContain->widget(i)});
    for (int i = 0; i < m_pStack->count(); ++i) {
        QWidget* frame = m_pStack->widget(i);
        auto* page = qobject_cast<QWidget*>(frame->property(kFramedPage).value<QObject*>());
        if (page && page->isVisible()) pages.append({frame->property(kFramedTitle).toString(), page});
    }
    QStringList unsaved;
    for (const auto& page : pages) {
        QString answer;
        ModuleMessageEvent query(kMsgQueryUnsaved, reinterpret_cast<qint64>(&answer));
        QCoreApplication::sendEvent(page.second, &query);
        if (answer.isEmpty()) continue;
        unsaved << page.first + QStringLiteral(": ") + answer;
        if (first && !*first) *first = page.second;
    }
    return unsaved;
}

bool QSingleMainDlg::MayClose() {
    QWidget* first = nullptr;
    QStringList unsaved = UnsavedEdits(&first);
    if (unsaved.isEmpty()) return true;
    unsaved << tr("Quit without saving?");
    if (KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), unsaved.join(QLatin1Char('\n')),
                                             KBGUI::KBMessageBox::kQuestionButtons,
                                             KBGUI::KBMessageBox::kNegative) == KBGUI::KBMessageBox::kYes)
        return true;
    // The edits stay, on show.
    if (m_pContain->indexOf(first) >= 0) {
        ShowModulePages();
        m_pContain->setCurrentWidget(first);
    }
    return false;
}

void QSingleMainDlg::closeEvent(QCloseEvent* event) {
    if (!MayClose()) {
        m_nExitCode = 0;
        event->ignore();
        return;
    }
    // Windows a page may have opened on its own close with the client.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && qobject_cast<QDialog*>(w)) w->hide();
    event->accept();
    QCoreApplication::quit();
}
