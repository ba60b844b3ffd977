// The helper program's window: the device's web page in the browser engine,
// and the two shared-memory segments through which the device-configuration
// page drives it. The URL never holds the device's login: the login is given
// beside it (at the start, or in "OpenUrl"). What the page may do (whom the
// login answers, where the page may go, when its dialogs show) is the page's
// policy (PagePolicy.h); each load the client asks for gets a page and an
// off-the-record profile of its own (DevicePage.h), so that nothing of the
// page before (its handlers and leave question, its dialogs, its timers, the
// engine's cache of logins) reaches the next load.
//
// The window is embedded into the client's window, never managed by a
// window manager (it bypasses it), and shown only once it is embedded: on
// X11 it is mapped inside the client's window only, never on its own (on a
// platform without a screen, such as offscreen, it is shown at once). An
// embedded window cannot take the keyboard by Tab, and the client's keys
// typed into it never reach the client: the page opens this program's page
// in a top-level window of its own ("OwnWindow"), placed wholly on the
// screen, where its keys work from its first field on and a screen reader
// reads it as any window; Escape or closing it (a dialog of the page open
// or not) brings the page back into the embedded window, gives the keyboard
// to the client's window when the page's window had it, and tells the page
// ("OwnWindowClosed"). A click gives the embedded window the keyboard once a
// page is shown in it (a blank one takes none); the client's keys
// (PageletLink::kClientKeysVariable), Escape, and Tab or Shift+Tab out of
// the page's last or first field then never reach the page: the X keyboard
// focus goes to the client's window this one is embedded in, at the key's
// time, and the client is told the key ("ClientKey"), which it acts on. Keys
// that reach the embedded window while the client's window has the keyboard
// (X gives them to the window under the pointer) go on to the client's
// window (XKeyboard). A key counts as the user's when the window system
// delivers it, or a screen reader's bridge, which holds every key for the
// reader and delivers it again; not when the engine hands a key its page did
// not take on to the view's parent.
//
// A load of the client's that the policy refuses to show (the device's page
// sends it on to another host) is told to the page ("RefusedPage", with the
// host), which says so in the page's place.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QSharedMemory>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <string>

#include "PageletLink.h"
#include "XKeyboard.h"

class QKeyEvent;
class QWebEnginePage;
class QWebEngineProfile;

namespace Pagelet {

class DevicePage;

namespace Ui {
class PageletWindow;
}

class PageletWindow : public QWidget {
    Q_OBJECT
public:
    explicit PageletWindow(QWidget* parent = nullptr);
    ~PageletWindow() override;

    // Creates both segments of the application folder (the current one), or
    // takes over those a killed predecessor left behind; false when that
    // fails or a segment is not this user's own.
    bool OpenSegments();
    // Announces the window to the page, takes the page's messages from then
    // on, and shows the window once the page has embedded it.
    void Listen();
    // Listens and loads the URL with the device's login.
    void Start(const QString& url, const QString& user, const QString& password);

    // The engine's page on show (another one with each load).
    QWebEnginePage* Page() const;
    // The client's keys: PageletLink::kClientKeysVariable's text.
    void SetClientKeys(const QString& portableText);

protected:
    // Takes the client's keys before the page while the page is embedded,
    // and Escape before the page in its own window.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The engine passes the focus on when Tab leaves its page.
    bool focusNextPrevChild(bool next) override;

private slots:
    void OnPoll();
    void OnLoadStarted();
    void OnLoadFinished(bool ok);
    void OnTitleChanged(const QString& title);

private:
    // The page's own window while it (or a dialog of the page over it) has
    // the keyboard, else null: where the page's dialogs may stand.
    QWidget* DialogOver();
    bool OwnWindowHasKeyboard();
    // Shows the window once it is embedded (see the header's comment).
    void ShowOnceEmbedded();
    // Whether the key is one the user pressed (the window system's, or a
    // reader's bridge's copy of it).
    static bool FirstSight(const QKeyEvent& key);
    // Moves the page into its own window, wholly on the screen, and
    // activates that window, which gives the page's first field the focus.
    void OpenOwnWindow();
    void PlaceOwnWindow();
    void FocusFirstField();
    // Brings the page back from its own window and gives the keyboard to
    // the client (the key's X time, 0 for now); tells the page once.
    void CloseOwnWindow(unsigned long time);
    // A click (its press or release, at the X time given) into the embedded
    // window gives it the keyboard, once a page is shown in it.
    void TakeKeyboardOnClick(unsigned long time);
    // Gives the keyboard to the client, which acts on the key (its portable
    // text) that left the page.
    void LeaveWithKey(const QString& key);
    // Gives the X keyboard focus to the window this one is embedded in, at
    // the X time given (0: now); logs why when it cannot.
    void HandKeyboardToEmbedder(unsigned long time);
    // Whether a click gives the window the keyboard: only once a page is
    // shown in it.
    void SetTakesKeyboard(bool takes);
    void Load(const QString& url, const QString& user, const QString& password);
    // Replaces the page (and its profile) with a new one for the device;
    // the old one goes once the engine has left it.
    void NewPage(const QUrl& device, const QString& user, const QString& password);
    void Handle(const std::string& text);
    // Messages wait until the page has taken the one before.
    void Send(const std::string& method, const kbl::Json::Value& value = kbl::Json::Value());

    Ui::PageletWindow* ui;
    DevicePage* m_pPage = nullptr;
    QSharedMemory m_toPage;
    QSharedMemory m_fromPage;
    QTimer m_poll;
    std::deque<std::string> m_outbox;
    // The client hears how a load it asked for ends, not how the user's own
    // navigation in the page does.
    bool m_bLoadRequested = false;
    bool m_bLoadReported = true;
    // Listening, the window waits to be embedded before it is shown.
    bool m_bListening = false;
    bool m_bShown = false;
    // The page's own top-level window (made on the first "OwnWindow").
    QWidget* m_pOwnWindow = nullptr;
    // That window was opened and has not had the keyboard yet.
    bool m_bFocusFirstField = false;
    QList<QKeySequence> m_clientKeys;
    // The X time of the last key pressed in the embedded window, and whether
    // it was Tab (1) or Shift+Tab (-1), which the engine may pass on.
    unsigned long m_keyTime = 0;
    int m_tabbing = 0;
    XKeyboard m_keyboard;
};

}  // namespace Pagelet
