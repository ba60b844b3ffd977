// The helper program's window: the device's web page in the browser engine,
// and the two shared-memory segments through which the device-configuration
// page drives it. The device's login travels in the URL's query (the Base64
// text of "username=…&password=…"); the window answers the device's HTTP
// login (basic or digest) with it once per requested load and never logs it.
//
// An embedded window cannot take the keyboard by Tab nor hand it back (X11
// has no such passing between programs), and keys typed into it never reach
// the client: the page opens this program's page in a top-level window of
// its own ("OwnWindow"), where its keys work and a screen reader reads it as
// any window; Escape or closing it brings the page back into the embedded
// window and tells the page ("OwnWindowClosed"). Escape in the embedded
// window gives the keyboard back to the page ("ReturnFocus").
#pragma once

#include <QSharedMemory>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <string>

#include "PageletLink.h"

class QAuthenticator;
class QWebEnginePage;
class QWebEngineProfile;

namespace Pagelet {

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
    // Announces the window to the page, shows it and takes the page's
    // messages from then on.
    void Listen();
    // Listens and loads the URL.
    void Start(const QString& url);

    // The engine's page on show.
    QWebEnginePage* Page() const { return m_pPage; }

private slots:
    void OnPoll();
    void OnLoadStarted();
    void OnLoadFinished(bool ok);
    void OnAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator);
    void OnTitleChanged(const QString& title);

private:
    // Moves the page into its own window and activates that window.
    void OpenOwnWindow();
    // Brings the page back from its own window; tells the page once.
    void CloseOwnWindow();
    void Load(const QString& url);
    void Begin(const QUrl& target);
    void Handle(const std::string& text);
    // Messages wait until the page has taken the one before.
    void Send(const std::string& method, const kbl::Json::Value& value = kbl::Json::Value());

    Ui::PageletWindow* ui;
    QWebEngineProfile* m_pProfile;
    QWebEnginePage* m_pPage;
    QSharedMemory m_toPage;
    QSharedMemory m_fromPage;
    QTimer m_poll;
    std::deque<std::string> m_outbox;
    QString m_strSite;
    QString m_strUser;
    QString m_strPassword;
    bool m_bLoginOffered = false;
    // The device refused the login: the engine reports the load as failed,
    // but shows the device's own refusal page.
    bool m_bLoginRefused = false;
    // The client hears how a load it asked for ends, not how the user's own
    // navigation in the page does.
    bool m_bLoadRequested = false;
    bool m_bLoadReported = true;
    // Between the engine's start and end of a load (its own included).
    bool m_bEngineLoading = false;
    // The load asked for while another one was being stopped.
    QUrl m_pending;
    // The page's own top-level window (made on the first "OwnWindow").
    QWidget* m_pOwnWindow = nullptr;
};

}  // namespace Pagelet
