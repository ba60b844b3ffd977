#include "PageletWindow.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QDir>
#include <QDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QUrl>
#include <QWindow>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <functional>
#include <utility>

#include "kbl/DPrintLog.h"
#include "ui_PageletWindow.h"

namespace Pagelet {

namespace {

constexpr int kPollMs = 25;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Pagelet/PageletWindow", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// The URL's host and port: what the log names.
QString Site(const QUrl& url) { return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80)); }

bool OpenSegment(QSharedMemory& segment) {
    if (PageletLink::CreatePrivate(segment, PageletLink::kSegmentSize)) return true;
    LogLine(6, "OpenSegment",
            QStringLiteral("segment %1 refused: it cannot be made, or it exists and is not this "
                           "user's own with mode 0600 (%2)")
                .arg(segment.key(), segment.errorString()));
    return false;
}

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The top-level window the page moves into: closing it brings the page
// back (PageletWindow::eventFilter takes its Escape).
class OwnWindow : public QWidget {
public:
    explicit OwnWindow(std::function<void()> back) : m_back(std::move(back)) {
        setObjectName(QStringLiteral("PageletOwnWindow"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        resize(1000, 720);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        m_back();
    }

private:
    std::function<void()> m_back;
};

}  // namespace

// The engine's page with the script's dialogs of this program: titled without
// the page's address, over the page's own window only (see MayShowDialog).
class ScriptDialogs : public QWebEnginePage {
public:
    ScriptDialogs(QWebEngineProfile* profile, QObject* parent, PageletWindow* window)
        : QWebEnginePage(profile, parent), m_window(window) {}

protected:
    void javaScriptAlert(const QUrl&, const QString& message) override {
        QWidget* over = nullptr;
        if (!m_window->MayShowDialog("alert", &over)) return;
        QMessageBox box(QMessageBox::Information, Title(), message, QMessageBox::Ok, over);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    bool javaScriptConfirm(const QUrl&, const QString& message) override {
        QWidget* over = nullptr;
        if (!m_window->MayShowDialog("confirm", &over)) return false;
        QMessageBox box(QMessageBox::Question, Title(), message, QMessageBox::Ok | QMessageBox::Cancel, over);
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Ok;
    }
    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& value,
                          QString* result) override {
        QWidget* over = nullptr;
        if (!m_window->MayShowDialog("prompt", &over)) return false;
        QInputDialog dialog(over);
        dialog.setWindowTitle(Title());
        dialog.setLabelText(message);
        dialog.setTextValue(value);
        if (dialog.exec() != QDialog::Accepted) return false;
        *result = dialog.textValue();
        return true;
    }

private:
    static QString Title() {
        return QCoreApplication::translate("Pagelet::PageletWindow", "Device web page");
    }
    PageletWindow* m_window;
};

PageletWindow::PageletWindow(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      ui(new Ui::PageletWindow),
      m_pProfile(nullptr),
      m_pPage(nullptr),
      m_toPage(PageletLink::SegmentKey(PageletLink::kProgramToPageKey, QDir::currentPath())),
      m_fromPage(PageletLink::SegmentKey(PageletLink::kPageToProgramKey, QDir::currentPath())),
      m_keyboard(this) {
    ui->setupUi(this);
    // Off the record: neither the device's pages nor its cookies are kept on
    // disk.
    m_pProfile = new QWebEngineProfile(this);
    m_pPage = new ScriptDialogs(m_pProfile, ui->webView, this);
    ui->webView->setPage(m_pPage);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &PageletWindow::OnPoll);
    connect(m_pPage, &QWebEnginePage::loadStarted, this, &PageletWindow::OnLoadStarted);
    connect(m_pPage, &QWebEnginePage::loadFinished, this, &PageletWindow::OnLoadFinished);
    connect(m_pPage, &QWebEnginePage::authenticationRequired, this, &PageletWindow::OnAuthenticationRequired);
    connect(m_pPage, &QWebEnginePage::titleChanged, this, &PageletWindow::OnTitleChanged);
    // Blank until a page is shown.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    qApp->installEventFilter(this);
    m_keyboard.PassOnKeysAsTheyCome();
}

// The page goes before its profile, which the engine requires.
PageletWindow::~PageletWindow() {
    qApp->removeEventFilter(this);
    delete m_pPage;
    delete m_pOwnWindow;
    m_toPage.detach();
    m_fromPage.detach();
    delete ui;
}

bool PageletWindow::OpenSegments() { return OpenSegment(m_toPage) && OpenSegment(m_fromPage); }

void PageletWindow::Listen() {
    Send("WebWindowID", kbl::Json::Value(static_cast<kbl::Json::Int64>(winId())));
    show();
    m_poll.start();
}

void PageletWindow::Start(const QString& url, const QString& user, const QString& password) {
    Listen();
    Load(url, user, password);
}

void PageletWindow::Load(const QString& url, const QString& user, const QString& password) {
    const QUrl target(url);
    m_strSite = Site(target);
    m_strUser = user;
    m_strPassword = password;
    m_bDialogRefusalLogged = false;
    m_bLoginOffered = false;
    m_bLoginRefused = false;
    m_bLoadReported = false;
    // Another device's page: none is shown until it has loaded.
    SetTakesKeyboard(false);
    LogLine(4, "Load", QStringLiteral("loading the page of %1").arg(m_strSite));
    // The engine takes a load asked for while another runs (the page's own
    // form being sent, say) as part of that one: it tells neither its start
    // nor, when the other one ends first, its end. The other one is stopped,
    // and this one asked for once it has ended.
    if (m_bEngineLoading) {
        m_pending = target;
        m_pPage->triggerAction(QWebEnginePage::Stop);
        return;
    }
    Begin(target);
}

void PageletWindow::Begin(const QUrl& target) {
    m_bLoadRequested = true;
    m_pPage->load(target);
}

void PageletWindow::OnLoadStarted() {
    m_bEngineLoading = true;
    m_bLoadRequested = false;
}

void PageletWindow::OnLoadFinished(bool ok) {
    m_bEngineLoading = false;
    if (m_pending.isValid()) {
        const QUrl target = m_pending;
        m_pending = QUrl();
        Begin(target);
        return;
    }
    if (ok || m_bLoginRefused) SetTakesKeyboard(true);
    if (m_bLoadRequested || m_bLoadReported) return;
    m_bLoadReported = true;
    if (!ok && !m_bLoginRefused) {
        LogLine(5, "OnLoadFinished", QStringLiteral("the page of %1 cannot be shown").arg(m_strSite));
        Send("InaccessiblePage");
        return;
    }
    LogLine(4, "OnLoadFinished", QStringLiteral("the page of %1 is shown").arg(m_strSite));
    Send("LoadComplete");
}

// The device's login is offered once per load: a device that asks again has
// refused it, and its refusal page is shown.
void PageletWindow::OnAuthenticationRequired(const QUrl& url, QAuthenticator* authenticator) {
    if (m_bLoginOffered || m_strUser.isEmpty()) {
        LogLine(5, "OnAuthenticationRequired", QStringLiteral("%1 refused the login").arg(Site(url)));
        m_bLoginRefused = true;
        *authenticator = QAuthenticator();
        return;
    }
    m_bLoginOffered = true;
    authenticator->setUser(m_strUser);
    authenticator->setPassword(m_strPassword);
}

void PageletWindow::OnTitleChanged(const QString& title) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pagelet") : QStringLiteral("Pagelet - %1").arg(title));
    if (m_pOwnWindow != nullptr) m_pOwnWindow->setWindowTitle(title.isEmpty() ? windowTitle() : title);
}

bool PageletWindow::MayShowDialog(const char* kind, QWidget** over) {
    if (m_pOwnWindow != nullptr && ui->webView->window() == m_pOwnWindow &&
        QApplication::activeWindow() == m_pOwnWindow) {
        *over = m_pOwnWindow;
        return true;
    }
    if (!m_bDialogRefusalLogged) {
        m_bDialogRefusalLogged = true;
        LogLine(5, "MayShowDialog",
                QStringLiteral("the page of %1 asked for a dialog (%2), which is not shown: the page's own "
                               "window does not have the keyboard; the page's further dialogs are refused "
                               "as well")
                    .arg(m_strSite, QLatin1String(kind)));
    }
    return false;
}

void PageletWindow::OpenOwnWindow() {
    if (m_pOwnWindow == nullptr) m_pOwnWindow = new OwnWindow([this] { CloseOwnWindow(0); });
    const QString title = m_pPage->title();
    m_pOwnWindow->setWindowTitle(title.isEmpty() ? windowTitle() : title);
    // Moving the view may pass its focus on: no Tab left the page.
    m_tabbing = 0;
    m_pOwnWindow->layout()->addWidget(ui->webView);
    m_pOwnWindow->show();
    m_pOwnWindow->raise();
    m_pOwnWindow->activateWindow();
    ui->webView->setFocus(Qt::ActiveWindowFocusReason);
    LogLine(4, "OpenOwnWindow", QStringLiteral("the page is in its own window"));
}

// The keyboard goes to the client's window while the page's own window
// still has it, before that window is hidden: hidden first, it would leave
// the keyboard to whichever window the window manager or X picks. The
// client's page shows the embedded window again once it hears that the own
// window closed.
void PageletWindow::CloseOwnWindow(unsigned long time) {
    if (m_pOwnWindow == nullptr || ui->webView->parentWidget() == this) return;
    LogLine(4, "CloseOwnWindow", QStringLiteral("the page is back in the embedded window"));
    if (m_keyboard.IsFocusIn(m_pOwnWindow)) {
        QString why;
        if (!m_keyboard.GiveToClientWindow(time, &why))
            LogLine(5, "CloseOwnWindow", QStringLiteral("the keyboard stays here: %1").arg(why));
    }
    // A dialog of the page's script goes with the window it stands over.
    for (QDialog* dialog : m_pOwnWindow->findChildren<QDialog*>()) dialog->reject();
    layout()->addWidget(ui->webView);
    m_pOwnWindow->hide();
    Send("OwnWindowClosed");
}

void PageletWindow::SetClientKeys(const QString& portableText) {
    m_clientKeys.clear();
    for (const QKeySequence& key : QKeySequence::listFromString(portableText, QKeySequence::PortableText))
        if (key.count() == 1) m_clientKeys.append(key);
    LogLine(4, "SetClientKeys",
            QStringLiteral("the client's keys: %1")
                .arg(QKeySequence::listToString(m_clientKeys, QKeySequence::PortableText)));
}

// A field of the page takes every key it is given, shortcuts included: the
// keys that leave the page are taken on their way to it.
bool PageletWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool click = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && !click) || !watched->isWidgetType())
        return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    if (click) {
        if (window != this || !event->spontaneous()) return false;
        if (type == QEvent::MouseButtonPress) m_tabbing = 0;
        TakeKeyboardOnClick(static_cast<QMouseEvent*>(event)->timestamp());
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The key the user pressed: not what the engine hands on to the view's
    // parent once its page has not taken it.
    if (!FirstSight(*key)) return false;
    if (window == m_pOwnWindow && type == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
        CloseOwnWindow(key->timestamp());
        return true;
    }
    if (window != this) return false;
    if (m_keyboard.PassOnIfElsewhere(*key)) return true;
    if (type != QEvent::KeyPress) return false;
    // 0 (X's "now") for a key a reader's bridge delivered again.
    m_keyTime = key->timestamp();
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (!IsModifierKey(key->key()))
        m_tabbing = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier          ? 1
                    : key->key() == Qt::Key_Backtab && modifiers == Qt::ShiftModifier ? -1
                                                                                      : 0;
    const QKeySequence sequence(key->key() | int(modifiers));
    if (key->key() != Qt::Key_Escape && !m_clientKeys.contains(sequence)) return false;
    LeaveWithKey(sequence.toString(QKeySequence::PortableText));
    return true;
}

// A key arrives spontaneous from the window system. A reader's bridge (once
// a reader listens to keys) takes it before anybody, and delivers a copy once
// the reader has passed it on: not spontaneous, and without the key's X
// time. The engine hands a key its page did not take on to the view's parent
// with the key's time. A key judged twice (a copy of a reader's bridge that
// came after this window's filter, or that the engine handed on) is judged the
// same way both times.
bool PageletWindow::FirstSight(const QKeyEvent& key) { return key.spontaneous() || key.timestamp() == 0; }

// Called by the view when its page has no field after (or before) the one
// Tab (Shift+Tab) left; hiding or moving the view calls it too, with no Tab.
bool PageletWindow::focusNextPrevChild(bool next) {
    if (m_tabbing == 0 || (m_tabbing > 0) != next) return QWidget::focusNextPrevChild(next);
    m_tabbing = 0;
    LeaveWithKey(next ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab"));
    return true;
}

// A window manager gives the keyboard to the top-level windows it manages
// only, so the click asks X itself, as a window inside the top-level window
// that has the keyboard may. One that focuses the top-level window on the
// press of a click (openbox, by default) takes the keyboard back from the
// embedded window then: the click's release gives it again.
void PageletWindow::TakeKeyboardOnClick(unsigned long time) {
    // Once a page is shown.
    if (windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) || m_keyboard.IsFocusIn(this)) return;
    QString why;
    if (!m_keyboard.Take(time, &why))
        LogLine(5, "TakeKeyboardOnClick",
                QStringLiteral("the click gives the page no keyboard: %1").arg(why));
}

void PageletWindow::LeaveWithKey(const QString& key) {
    LogLine(4, "LeaveWithKey", QStringLiteral("%1 gives the keyboard to the client").arg(key));
    HandKeyboardToEmbedder(m_keyTime);
    Send("ClientKey", kbl::Json::Value(key.toStdString()));
}

void PageletWindow::HandKeyboardToEmbedder(unsigned long time) {
    QString why;
    if (!m_keyboard.GiveToEmbedder(time, &why))
        LogLine(5, "HandKeyboardToEmbedder", QStringLiteral("the keyboard stays here: %1").arg(why));
}

void PageletWindow::SetTakesKeyboard(bool takes) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    if (flags == windowFlags()) return;
    // Told to the platform's window alone: the widget's own flag setting
    // would hide and remake the window, which the client has embedded.
    overrideWindowFlags(flags);
    if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

void PageletWindow::OnPoll() {
    std::string text;
    if (m_fromPage.isAttached() && PageletLink::ReadMessage(m_fromPage, text)) Handle(text);
    if (!m_outbox.empty() && PageletLink::IsEmpty(m_toPage) &&
        PageletLink::WriteMessage(m_toPage, m_outbox.front()))
        m_outbox.pop_front();
}

void PageletWindow::Handle(const std::string& text) {
    kbl::Json::Value message;
    if (!PageletLink::Parse(text, message)) {
        LogLine(5, "Handle", QStringLiteral("a message that is no JSON"));
        return;
    }
    const std::string method = PageletLink::ParserString(message, "method");
    LogLine(4, "Handle", QStringLiteral("%1 received").arg(QString::fromStdString(method)));
    if (method == "OpenUrl") {
        std::string user;
        std::string password;
        PageletLink::LoginOf(message, user, password);
        Load(QString::fromStdString(PageletLink::ParserString(message, "value")),
             QString::fromStdString(user), QString::fromStdString(password));
    } else if (method == "WebShow") {
        show();
        raise();
    } else if (method == "OwnWindow") {
        OpenOwnWindow();
    } else if (method == "Exit") {
        QApplication::quit();
    }
}

void PageletWindow::Send(const std::string& method, const kbl::Json::Value& value) {
    m_outbox.push_back(PageletLink::PacketJson(method, value));
}

}  // namespace Pagelet
