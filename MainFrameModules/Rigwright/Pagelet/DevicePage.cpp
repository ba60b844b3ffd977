/*
 * Puts the engine's navigation requests, login challenges and script dialogs to the page's
 * PagePolicy and carries out the answer. A script dialog goes from its override through
 * DialogOver, which finds the window and asks the policy, to Run, which shows it and spins a local
 * event loop until it finishes. Those loops and the engine's file chooser are counted in m_loops
 * through InLoop. Leave relies on that count to put off deleting the page while a call of the
 * engine is still on the stack.
 */
#include "DevicePage.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <utility>

#include "kbl/DPrintLog.h"

namespace Pagelet {

namespace {

void LogLine(int level, const QString& text) {
    kbl::DPrintLog::instance()->Log("Pagelet/DevicePage", 0, "Policy", "", level, "%s",
                                    text.toUtf8().constData());
}

// Milliseconds since the first call, which itself gives about 0. The clock is steady, so a change
// of the system time cannot stretch or cut the policy's quiet second. All pages share it.
qint64 Now() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

const char* Move(QWebEnginePage::NavigationType type) {
    switch (type) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return "a link";
        case QWebEnginePage::NavigationTypeFormSubmitted:
            return "a form";
        case QWebEnginePage::NavigationTypeRedirect:
            return "a redirect";
        case QWebEnginePage::NavigationTypeBackForward:
            return "the history";
        case QWebEnginePage::NavigationTypeReload:
            return "a reload";
        case QWebEnginePage::NavigationTypeTyped:
            return "the client's load";
        default:
            return "the page's script";
    }
}

QString Title() { return QCoreApplication::translate("Pagelet::PageletWindow", "Device web page"); }

}  // namespace

DevicePage::DevicePage(QWebEngineProfile* profile, const QUrl& device, const QString& user,
                       const QString& password, std::function<QWidget*()> dialogOver, QObject* parent)
    : QWebEnginePage(profile, parent),
      m_policy(device, user, password, LogLine),
      m_dialogOver(std::move(dialogOver)) {
    connect(this, &QWebEnginePage::authenticationRequired, this, &DevicePage::OnAuthenticationRequired);
}

bool DevicePage::IsDialog(const QWidget* window) const {
    for (const QPointer<QDialog>& dialog : m_dialogs)
        if (dialog == window) return true;
    return false;
}

// reject() emits finished, which quits the loop in Run. Run takes the dialog off m_dialogs only
// after that loop has returned, so the list does not change during this walk.
void DevicePage::CloseDialogs() {
    for (const QPointer<QDialog>& dialog : m_dialogs)
        if (dialog != nullptr) dialog->reject();
}

// A deferred delete posted from within a dialog's loop may be carried out by
// that loop's next round, with the engine's call still on the page below it.
void DevicePage::Leave() {
    // Comes before the dialogs are closed: the script goes on once its dialog returns, and its
    // next dialog must already be refused.
    m_policy.Replaced();
    CloseDialogs();
    if (m_chooserOver != nullptr)
        for (QFileDialog* chooser :
             m_chooserOver->findChildren<QFileDialog*>(QString(), Qt::FindDirectChildrenOnly))
            chooser->reject();
    // With a loop still running, this flag leaves the deletion to the last InLoop; with none,
    // nothing else would do it, so it is posted here.
    m_left = true;
    if (m_loops == 0) deleteLater();
}

DevicePage::InLoop::~InLoop() {
    if (--m_page.m_loops == 0 && m_page.m_left) m_page.deleteLater();
}

bool DevicePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    return m_policy.AllowsNavigation(url, isMainFrame, Move(type));
}

// An authenticator left empty refuses the challenge.
void DevicePage::OnAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator) {
    QString user;
    QString password;
    // The two strings are filled in only when the policy says yes.
    if (!m_policy.AnswersChallenge(url, &user, &password)) {
        *authenticator = QAuthenticator();
        return;
    }
    authenticator->setUser(user);
    authenticator->setPassword(password);
}

QWidget* DevicePage::DialogOver(const char* kind) {
    QWidget* over = m_dialogOver();
    // The policy is asked even when there is no window, so that this refusal reaches the log too.
    return m_policy.AllowsDialog(kind, over != nullptr, Now()) ? over : nullptr;
}

void DevicePage::Run(QDialog& dialog) {
    dialog.setWindowTitle(Title());
    dialog.setWindowModality(Qt::NonModal);
    m_dialogs.append(&dialog);
    // Declared ahead of the loop and released at the end of Run, so the page still exists for the
    // list and policy updates after exec() returns.
    const InLoop counted(*this);
    QEventLoop loop;
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec();
    m_dialogs.removeAll(&dialog);
    // Recorded for a dialog closed by CloseDialogs as well as for one answered, so the quiet
    // second follows both.
    m_policy.DialogAnswered(Now());
}

// The engine's own file dialog, over the view, runs a loop of its own.
QStringList DevicePage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                    const QStringList& acceptedMimeTypes) {
    // A page that has left may already be due for deletion, so it opens no chooser and reports no
    // file chosen.
    if (m_left) return QStringList();
    const InLoop counted(*this);
    // Kept so that Leave can find the engine's file dialog among this widget's direct children.
    m_chooserOver = view();
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void DevicePage::javaScriptAlert(const QUrl&, const QString& message) {
    QWidget* over = DialogOver("alert");
    if (over == nullptr) return;
    QMessageBox box(QMessageBox::Information, Title(), message, QMessageBox::Ok, over);
    // The text comes from the page; as plain text its tags are shown as characters instead of
    // being rendered.
    box.setTextFormat(Qt::PlainText);
    Run(box);
}

bool DevicePage::javaScriptConfirm(const QUrl&, const QString& message) {
    QWidget* over = DialogOver("confirm");
    if (over == nullptr) return false;
    QMessageBox box(QMessageBox::Question, Title(), message, QMessageBox::Ok | QMessageBox::Cancel, over);
    box.setTextFormat(Qt::PlainText);
    Run(box);
    // When the box is closed by reject(), no button was clicked: clickedButton() is null, which
    // maps to NoButton, and the script gets false.
    return box.standardButton(box.clickedButton()) == QMessageBox::Ok;
}

bool DevicePage::javaScriptPrompt(const QUrl&, const QString& message, const QString& value,
                                  QString* result) {
    QWidget* over = DialogOver("prompt");
    if (over == nullptr) return false;
    QInputDialog dialog(over);
    dialog.setLabelText(message);
    dialog.setTextValue(value);
    Run(dialog);
    // A cancelled or closed prompt leaves *result untouched.
    if (dialog.result() != QDialog::Accepted) return false;
    *result = dialog.textValue();
    return true;
}

}  // namespace Pagelet
