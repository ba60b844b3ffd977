// The device's own web page, shown on the device-configuration page for
// devices without built-in pages. The page renders nothing itself: the
// helper program "Pagelet" in the application folder loads the device's
// page and hands over the native id of its window, which the page embeds.
// Both talk through two shared-memory segments (PageletLink.h); the page
// polls for the program's messages every 25 ms, watches the loading with a
// one-second timer, starts the program again when its segment has been
// missing for about five seconds while the page is on show (at once when it
// is shown again), and tells it to exit when the page closes; the program
// also ends when the page or its process does, however that ends. One
// program at a time: none is started while the one started last still runs.
// A program that shows no window within the start deadline is taken for
// hung: it is ended, and another started once it has gone. Whenever the page
// waits for its program, the notifier's progress bar says so. When no program
// could take the lock of the application folder (PageletLink::ProgramLock),
// the page says why in its place and starts none until it is opened again;
// when the simulated site does not serve the device's page, it says why too,
// and so it does when the device's page sends it on to another host, which
// the program does not show ("RefusedPage").
//
// The embedded window takes the keyboard only by a click (Tab never reaches
// it): "Open in Its Own Window" has the program show the page in a
// top-level window of its own, where its keys and a screen reader work; the
// page's place says so until that window closes (Escape, its close button,
// or the program's end), and the keyboard comes back to that button then. From the
// embedded window, the window's keys that Qt takes wherever the focus is
// (the menus' letters, the menu entries' shortcuts, Ctrl+Q among them),
// Escape, and Tab or Shift+Tab out of the page's last or first field bring
// the keyboard back: to that button, which comes before the page, and the
// window's key does what it does in the window, Tab goes on to what follows
// the page.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <string>

#include "PageletLink.h"
#include "kbl/Json.h"

class QSharedMemory;
class QTimer;

namespace KWDXLogic {
struct tagOrgDevice;
}

namespace Rigwright {

namespace Ui {
class DeviceLinkWeb;
}

class DeviceLinkWeb : public QWidget {
    Q_OBJECT

public:
    explicit DeviceLinkWeb(QWidget* parent = nullptr);
    ~DeviceLinkWeb() override;

    // The start deadline: the polls (25 ms each, so about 30 s) within which
    // a program the page started announces its window. The program does so
    // as soon as it has made its segments, before the browser engine loads
    // anything, which takes a few seconds on a busy machine: a program that
    // has not done so by then is hung, and only ending it brings the page
    // back. Long, so that a slow start is never cut short (a busy machine
    // also polls less often, which stretches it further); the load watch
    // asks the user after 15 s already, whose "Yes" ends a hung start sooner.
    static constexpr int kStartDeadlinePolls = 1200;
    // The polls (about 5 s) after which a hung program that was told to end
    // and has not is taken to be one that cannot be ended (stuck in the
    // kernel, on a network folder that no longer answers, say): the page
    // says so in its place, and starts the next one if it ends after all.
    static constexpr int kEndOverduePolls = 200;

    // Opens the device's web page: the URL goes to the running program, or
    // the program is started with it. false when the browser control is not
    // registered (nothing is opened then).
    bool OpenPagelet(int64_t iDevID);
    // The page gives way to another pane: the load is no longer watched,
    // and the progress bar and the time-out question are not left over it.
    void StopLoadWatch();

    // Control registration.
    bool OcxInstalled();
    bool OcxUnInstalled();
    // Each attaches its segment afresh (page-to-program, program-to-page).
    bool IsAttachWriteShare();
    bool IsAttachReadShare();

    // Messages.
    static std::string PacketJson(const std::string& method, const std::string& value);
    void WriteToShareMem(const std::string& message);
    bool ReadFromShareMem(std::string& text);
    void DealwithRecvDate(const std::string& text);
    static std::string ParserString(const kbl::Json::Value& root, const char* key);
    static int ParserInt(const kbl::Json::Value& root, const char* key);
    void SetUrl();
    void StartWebProgram();
    // Whether the program started last still runs, as the page sees it and
    // acts on it: until its process has ended whole (its descriptor turns
    // readable), which comes after the process has stopped showing as a
    // running program in /proc, and later still on a busy machine.
    bool ProgramRunning();

    // "http://" + address; neither the login port nor the login is part of
    // it (the login goes to the program beside it, see PageletLink.h).
    static QString DeviceUrl(const KWDXLogic::tagOrgDevice& device);

signals:
    void SignalFinishLoadWeb(bool bTimeOut);
    // The web page closed; the next click on its device opens it again.
    void SignalCloseDeviceLinkWeb();
    // No program can take the lock: the page shows why, and the next click
    // on its device opens it again (and checks again).
    void SignalNoProgramLock();

public slots:
    void OnReadTimeout();
    void OnLoadTimeout();
    void OnStartLoadWeb();
    void OnFinishLoadWeb(bool bTimeOut);
    void OnCloseDeviceLinkWeb();
    // Has the program open the page in its own window.
    void OnOwnWindow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Both segments of a running program can be attached.
    bool ProgramUp();
    // Sends the URL opened while the program came up, once it is up.
    void SendOwedUrl();
    // Counts a poll against the start deadline of the program started last.
    void WatchStart();
    // Ends the program started last, which is hung; another is started once
    // it has gone.
    void EndHungProgram(const QString& why);
    // Counts a poll against the end of that program; starts the next one
    // once it has gone.
    void WatchEnd();
    // The page waits for its program (opened, started again, replaced): the
    // progress shows until a load ends it, as it does for an opening.
    void WaitForProgram();
    // Shows the text in place of the page; an empty text gives the page its
    // place back.
    void ShowPageLine(const QString& text);
    // Says in place of the page why the simulated site does not serve it
    // (Hearth::SimWebPageRefusal), without the wait's progress and time-out
    // question; the page still loads, and takes its place back when its
    // address answers after all. An empty why takes that line away.
    void ShowNotServed(const QString& why);
    // Shows why the device's page is not there (it is not served, or it
    // sent the page on to another host) until a page loads.
    void ShowWhyNotThere(const QString& line);
    // The program gave the keyboard back (its own window closed, or a key
    // left the embedded window); false for a key told after the page moved
    // into its own window.
    bool TakeKeyboardBack(bool ownWindowClosed);
    // A key left the embedded window: the keyboard comes back, and the key
    // does here what it does in the window.
    void TakeKeyFromPage(const QKeySequence& key);
    // Acts on the window's key that left the page (m_windowKey), as the
    // window does.
    void DeliverKeyFromPage();
    // The keys the window takes wherever its focus is, as the program is
    // given them (PageletLink::kClientKeysVariable).
    QString ClientKeys() const;
    void EmbedWindow(int iWinId);
    void FitContainer();
    void StartLoadWatch();
    // Checks that a program could take the lock of the application folder;
    // when none could, shows why in place of the page, stops the poll and
    // the load watch (so that no program is started again) and returns true.
    bool RefusedForLock();
    // The "OpenUrl" of the URL and login opened last.
    std::string OpenUrlMessage() const;
    // A pipe's read end holding the login for the program started next; -1
    // when none can be made (it is started without the login then).
    int LoginPipe() const;
    // The load ticks and the progress, without the poll.
    void WatchLoad();
    // Writes the messages that wait, in order, while the program takes each.
    void SendOutbox();

    Ui::DeviceLinkWeb* ui;
    QString m_strURL;
    // The device's login, which the program answers the device's challenge
    // with.
    std::string m_strUser;
    std::string m_strPassword;
    QTimer* m_pReadTimer;
    QTimer* m_pLoadTimer;
    int m_nLoadCount;
    int m_nMissCount;
    int m_nWinId;
    // Keys from "PagleteWriteMem" and "PagleteReadMem" (PageletLink::SegmentKey).
    QSharedMemory* m_pWriteMem;  // the program writes, the page reads
    QSharedMemory* m_pReadMem;   // the page writes, the program reads
    QWidget* m_pContainer;
    // The page's line says that no program could take the lock.
    bool m_bLockRefused = false;
    // The page's line says why the device's page is not there.
    bool m_bNotServed = false;
    // The page is in the program's own window, which the program of this
    // process shows.
    bool m_bOwnWindow = false;
    qint64 m_nOwnWindowProgram = 0;
    // A key of the window that left the page, waiting for the window to have
    // the keyboard.
    QKeySequence m_windowKey;
    // Ends the programs this page started when the page or its process ends.
    PageletLink::Lifeline m_lifeline;
    // Messages that wait for the program to take the one before.
    std::deque<std::string> m_outbox;
    // The program started last, while it runs, and the URL it was given.
    PageletLink::StartedProgram m_program;
    QString m_strStartedUrl;
    std::string m_strStartedLogin;
    // A URL opened while that program had not made its segments yet.
    bool m_bUrlOwed;
    // That program has not announced its window yet, after this many polls.
    bool m_bStarting;
    int m_nStartPolls;
    // That program is being ended: the next one is started once it has gone,
    // after this many polls.
    bool m_bReplacing;
    int m_nEndPolls;
    // The time-out question is open (the polls go on meanwhile).
    bool m_bAsking;
};

}  // namespace Rigwright
