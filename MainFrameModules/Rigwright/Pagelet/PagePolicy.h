// What a device's web page may do in this program, decided here and nowhere
// else. The page is untrusted: whoever answers for the device's address
// serves it, over plain HTTP. The device is the host of the URL the client
// loaded; a device that sends its page on to another scheme (HTTPS) or port
// of that host stays the device.
//
// - The device's login answers only a challenge of the device (HTTP or
//   HTTPS on its host), once per address (scheme, host and port) per load:
//   the same address asking again has refused it. Another host never gets
//   it, asked or not; the engine's cache of logins goes with the load (the
//   window gives each load a profile of its own).
// - The page's frame and its inner frames show only the device's pages: a
//   redirect, a link, a form or a script that goes to another host (or to a
//   file, or to another kind of address) is refused. An inner frame may also
//   hold the page's own content (about:, data:, a blob of the device's).
// - The page's script dialogs show only over the page's own window while it
//   has the keyboard, and never within a second of the last one's answer: a
//   page that asks again and again leaves the user a second between them to
//   close the window. A page that another load has replaced (the page is
//   going) shows none: a dialog it asked for just before the load comes
//   after it.
//
// Every refusal is logged with the host (never the login, never the rest of
// the address); a page that keeps being refused fills no disk: past
// kLoggedRefusals lines per load, one line says that the rest go unlogged.
#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>

namespace Pagelet {

class PagePolicy {
public:
    // A line for the program's log, with its level (4 information, 5 warning).
    using LogFn = std::function<void(int level, const QString& text)>;

    static constexpr qint64 kDialogQuietMs = 1000;
    static constexpr int kLoggedRefusals = 20;

    // One load the client asked for: the device's URL and login.
    PagePolicy(const QUrl& device, const QString& user, const QString& password, LogFn log);

    // The address as the log names it: "host:port".
    static QString Site(const QUrl& url);
    QString DeviceSite() const { return Site(m_device); }
    // HTTP or HTTPS on the device's host.
    bool IsDevice(const QUrl& url) const;

    // The login to answer the challenge of the URL with; false (and logged)
    // when the URL is not the device's, the client gave no login, or the
    // address asked before in this load.
    bool AnswersChallenge(const QUrl& url, QString* user, QString* password);
    // The device asked again for a login it was given: its refusal is what
    // the page shows.
    bool DeviceRefusedLogin() const { return m_bDeviceRefused; }

    // Whether the page (its frame, or an inner one) may go to the URL; how
    // names the move for the log ("a redirect", "a link").
    bool AllowsNavigation(const QUrl& url, bool mainFrame, const char* how);
    // The host of the last move of the page's frame refused ("" for none).
    const QString& RefusedHost() const { return m_refusedHost; }

    // Whether a script dialog of the kind ("alert") may show now: over the
    // page's own window, which has the keyboard, at the time given (ms of a
    // steady clock); false (logged once per reason) otherwise.
    bool AllowsDialog(const char* kind, bool ownWindowHasKeyboard, qint64 nowMs);
    // The dialog shown last was answered (or closed) at that time.
    void DialogAnswered(qint64 nowMs);
    // Another load has replaced the page: no dialog of it shows from now on.
    void Replaced() { m_bReplaced = true; }

private:
    void Refusal(const QString& text);

    const QUrl m_device;
    const QString m_strUser;
    const QString m_strPassword;
    const LogFn m_log;
    // The addresses (scheme://host:port) given the login in this load.
    QSet<QString> m_answered;
    bool m_bDeviceRefused = false;
    QString m_refusedHost;
    int m_nRefusals = 0;
    qint64 m_lastAnswerMs = 0;
    bool m_bAnswered = false;
    bool m_bNoKeyboardLogged = false;
    bool m_bTooSoonLogged = false;
    bool m_bReplaced = false;
    bool m_bReplacedLogged = false;
};

}  // namespace Pagelet
