#pragma once
// The client's main window: the module pages as tabs, the dialog pages (the
// settings dialog) framed inside the window behind the "Settings" menu, a
// notification line, and above the pages a bar of notices that stay until
// the user has seen them.

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "Groundwork/eModuleIndex.h"
#include "Hearth_export.h"

class NoticeBar;
class QContainManager;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class StatusAnnouncer;
class QTimer;

class HEARTH_EXPORT QSingleMainDlg : public QMainWindow {
    Q_OBJECT
public:
    explicit QSingleMainDlg(const QString& title, QWidget* parent = nullptr);
    ~QSingleMainDlg() override;

    QContainManager* GetContainManager() const { return m_pContain; }
    // Frames a dialog page inside the window, in place of the tabs while it
    // is open, with a close control; the "Settings" menu opens it.
    void AddSettingsPage(const QString& name, QWidget* page);
    // Opens a framed dialog page through the dialog's own open path (which
    // loads it afresh); false for a page that was not added.
    bool OpenDialogPage(QWidget* page);
    // The frame's close control: the dialog decides (it may ask first).
    void CloseDialogPage(QWidget* page);
    // The page the user is in: an open framed dialog page, else the current tab.
    QWidget* CurrentModulePage() const;
    // The code Run returns once the window has closed (0 after a normal close).
    int ExitCode() const { return m_nExitCode; }
    // Ends the client with a code for the launcher. As every close of the
    // window (Ctrl+Q, File > Quit, a restart), it asks first when a page
    // holds edits that are not saved: each module page and each open dialog
    // page is asked (module message 100, whose text a page with unsaved
    // edits fills); No, which Enter answers, keeps the client and shows the
    // first such page.
    void QuitWithCode(int code);
    // The "Simulation" menu of the stand-in platform.
    QMenu* SimulationMenu() const { return m_pSimulationMenu; }
    // How long a notification stays on the status line (tests shorten it).
    void SetNotificationLifetime(int ms);
    // Called once the notifier is connected: what was told before the window
    // could show it (a restore applied or refused, passwords reset, a damaged
    // file kept) reaches the window in the event loop's first turns, ahead of
    // anything told later. Those notifications are start notices: they go to
    // the notice bar, as the notifier's notices do at any time, and stay
    // there until the user has seen them ("OK", which has the keyboard
    // first).
    void CollectStartNotices();

signals:
    // The user has seen a notice of the notice bar.
    void NoticeSeen(const QString& text);

public slots:
    // A notification belongs to the moment it was raised: the status line
    // shows it until its lifetime ends or the user moves to another device,
    // plug-in or dialog page. A notice (and a start notice) goes to the
    // notice bar. A screen reader speaks each line as it takes the status
    // line, and speaks an announcement (what a page shows of itself) with the
    // line left as it is, the keyboard where it is either way.
    void OnNotification(int kind, QString title, QString text);
    void OnAnnouncement(QString text);
    // The notifier's busy bar: a page waits for something (the device web
    // page for its program and the device's page) and says so until it is
    // done.
    void OnModalProgressBar(bool show);
    void ClearNotification();

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AddFileMenu();
    void AddLauncherMenu();
    void ShowLine(const QString& line, int ms);
    QWidget* FrameOf(QWidget* page) const;
    // "<page title>: <what the page says>" of each page that holds unsaved
    // edits; the first such page in first, when given.
    QStringList UnsavedEdits(QWidget** first);
    // Whether the window may close: no page holds unsaved edits, or the user
    // leaves them.
    bool MayClose();
    void ShowModulePages();
    // A module's page brought to the front at a tile's request.
    void OpenModule(eModuleIndex module, bool byKeys);

    QStackedWidget* m_pStack = nullptr;
    QContainManager* m_pContain = nullptr;
    QMenu* m_pSettingsMenu = nullptr;
    QMenu* m_pSimulationMenu = nullptr;
    QLabel* m_pNotification = nullptr;
    StatusAnnouncer* m_pAnnouncer = nullptr;
    QProgressBar* m_pBusy = nullptr;
    QTimer* m_pNotificationTimer = nullptr;
    int m_nNotificationLifetimeMs = 0;
    NoticeBar* m_pNoticeBar = nullptr;
    // Notifications are start notices until the first turns of the event
    // loop after CollectStartNotices have passed.
    bool m_bCollectingStartNotices = false;
    int m_nExitCode = 0;
};
