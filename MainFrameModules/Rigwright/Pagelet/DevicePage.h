// The engine's page of one load of a device's web page, held to the page's
// policy (PagePolicy.h): the device's login answers the device's challenge
// only, the page and its frames go nowhere but to the device, and its script
// dialogs show only where and when the policy lets them, titled without the
// page's address.
//
// A dialog is shown without blocking the page's own window, which it stands
// over: that window's close and Escape still close it (and the dialog with
// it, CloseDialogs). The script waits for the answer meanwhile.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWebEnginePage>

#include <functional>

#include "PagePolicy.h"

class QAuthenticator;
class QDialog;
class QWebEngineProfile;

namespace Pagelet {

class DevicePage : public QWebEnginePage {
public:
    // dialogOver tells the window the page's dialogs stand over: the page's
    // own window while it has the keyboard, else null.
    DevicePage(QWebEngineProfile* profile, const QUrl& device, const QString& user, const QString& password,
               std::function<QWidget*()> dialogOver, QObject* parent);

    PagePolicy& Policy() { return m_policy; }
    // The page's dialog on show is a window of its own: this one.
    bool IsDialog(const QWidget* window) const;
    // Closes the page's dialog on show, as unanswered.
    void CloseDialogs();
    // Another load has replaced the page, which goes: closes its dialog on
    // show (its file chooser too), shows none from now on, and deletes
    // itself once the engine is back from every dialog of the page, never
    // from within one's loop, where the engine still works on the page.
    void Leave();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl&, const QString& message) override;
    bool javaScriptConfirm(const QUrl&, const QString& message) override;
    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& value,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    void OnAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator);
    // Where the dialog of the kind may stand now; null when it may not.
    QWidget* DialogOver(const char* kind);
    // Shows the dialog until it is answered or closed.
    void Run(QDialog& dialog);
    // Counts a dialog's loop of the engine's call running on the page; the
    // page replaced meanwhile goes once the last one has returned.
    class InLoop {
    public:
        explicit InLoop(DevicePage& page) : m_page(page) { ++m_page.m_loops; }
        ~InLoop();
        InLoop(const InLoop&) = delete;
        InLoop& operator=(const InLoop&) = delete;

    private:
        DevicePage& m_page;
    };

    PagePolicy m_policy;
    const std::function<QWidget*()> m_dialogOver;
    QList<QPointer<QDialog>> m_dialogs;
    // The widget the file chooser on show stands over.
    QPointer<QWidget> m_chooserOver;
    int m_loops = 0;
    bool m_left = false;
};

}  // namespace Pagelet
