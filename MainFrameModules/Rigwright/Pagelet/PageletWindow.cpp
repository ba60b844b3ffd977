#include "PageletWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QUrl>
#include <QWindow>
#include <QWebEngineProfile>

#include <functional>
#include <utility>

#include "DevicePage.h"
#include "kbl/DPrintLog.h"
#include "ui_PageletWindow.h"

namespace Pagelet {

namespace {

constexpr int kPollMs = 25;
// The page's own window, at most, and its distance from the screen's edges
// (which leaves a window manager's frame room).
constexpr QSize kOwnWindowSize(1000, 720);
constexpr int kScreenMargin = 48;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Pagelet/PageletWindow", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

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
        resize(kOwnWindowSize);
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

PageletWindow::PageletWindow(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      ui(new Ui::PageletWindow),
      m_toPage(PageletLink::SegmentKey(PageletLink::kProgramToPageKey, QDir::currentPath())),
      m_fromPage(PageletLink::SegmentKey(PageletLink::kPageToProgramKey, QDir::currentPath())),
      m_keyboard(this) {
    ui->setupUi(this);
    NewPage(QUrl(), QString(), QString());
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &PageletWindow::OnPoll);
    // Blank until a page is shown.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    qApp->installEventFilter(this);
    m_keyboard.PassOnKeysAsTheyCome();
}

// The pages go before their profiles, which the engine requires.
PageletWindow::~PageletWindow() {
    qApp->removeEventFilter(this);
    qDeleteAll(findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<QWebEngineProfile*>(QString(), Qt::FindDirectChildrenOnly));
    delete m_pOwnWindow;
    m_toPage.detach();
    m_fromPage.detach();
    delete ui;
}

bool PageletWindow::OpenSegments() { return OpenSegment(m_toPage) && OpenSegment(m_fromPage); }

QWebEnginePage* PageletWindow::Page() const { return m_pPage; }

void PageletWindow::Listen() {
    Send("WebWindowID", kbl::Json::Value(static_cast<kbl::Json::Int64>(winId())));
    m_bListening = true;
    ShowOnceEmbedded();
    m_poll.start();
}

// Before the client embeds it, the window would be a top-level window above
// every other, which nobody can move or close: the client's window is
// where it is shown, or nowhere.
void PageletWindow::ShowOnceEmbedded() {
    if (m_bShown || !m_bListening) return;
    const QString platform = QGuiApplication::platformName();
    const bool screenless = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (!screenless && !m_keyboard.IsEmbedded()) return;
    m_bShown = true;
    show();
    raise();
}

void PageletWindow::Start(const QString& url, const QString& user, const QString& password) {
    Listen();
    Load(url, user, password);
}

// A load of the page before (the page's own form being sent, say), its
// leave question and its dialogs go with its page.
void PageletWindow::Load(const QString& url, const QString& user, const QString& password) {
    const QUrl target(url);
    m_bLoadReported = false;
    // Another device's page: none is shown until it has loaded.
    SetTakesKeyboard(false);
    NewPage(target, user, password);
    LogLine(4, "Load", QStringLiteral("loading the page of %1").arg(m_pPage->Policy().DeviceSite()));
    m_bLoadRequested = true;
    m_pPage->load(target);
}

// Off the record: neither the device's pages nor its cookies nor its login
// are kept on disk, nor for the next load. The view deletes no page that is
// not its child: the old page may be answering from a dialog's loop still,
// and goes once the engine is back from it (DevicePage::Leave), its profile
// after it.
void PageletWindow::NewPage(const QUrl& device, const QString& user, const QString& password) {
    DevicePage* old = m_pPage;
    auto* profile = new QWebEngineProfile(this);
    m_pPage = new DevicePage(
        profile, device, user, password, [this] { return DialogOver(); }, this);
    connect(m_pPage, &QWebEnginePage::loadStarted, this, &PageletWindow::OnLoadStarted);
    connect(m_pPage, &QWebEnginePage::loadFinished, this, &PageletWindow::OnLoadFinished);
    connect(m_pPage, &QWebEnginePage::titleChanged, this, &PageletWindow::OnTitleChanged);
    ui->webView->setPage(m_pPage);
    if (old == nullptr) return;
    old->disconnect(this);
    QWebEngineProfile* oldProfile = old->profile();
    connect(old, &QObject::destroyed, oldProfile, &QObject::deleteLater);
    // A dialog the page asked for just before this load is still on its way.
    old->Leave();
}

void PageletWindow::OnLoadStarted() { m_bLoadRequested = false; }

void PageletWindow::OnLoadFinished(bool ok) {
    const PagePolicy& policy = m_pPage->Policy();
    // The device refused the login: the engine reports the load as failed,
    // but shows the device's own refusal page.
    const bool refusal = policy.DeviceRefusedLogin();
    if (ok || refusal) SetTakesKeyboard(true);
    if (m_bLoadRequested || m_bLoadReported) return;
    m_bLoadReported = true;
    if (!ok && !refusal && !policy.RefusedHost().isEmpty()) {
        LogLine(5, "OnLoadFinished",
                QStringLiteral("the page of %1 is not shown: it went to %2")
                    .arg(policy.DeviceSite(), policy.RefusedHost()));
        Send("RefusedPage", kbl::Json::Value(policy.RefusedHost().toStdString()));
        return;
    }
    if (!ok && !refusal) {
        LogLine(5, "OnLoadFinished",
                QStringLiteral("the page of %1 cannot be shown").arg(policy.DeviceSite()));
        Send("InaccessiblePage");
        return;
    }
    LogLine(4, "OnLoadFinished", QStringLiteral("the page of %1 is shown").arg(policy.DeviceSite()));
    Send("LoadComplete");
}

void PageletWindow::OnTitleChanged(const QString& title) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pagelet") : QStringLiteral("Pagelet - %1").arg(title));
    if (m_pOwnWindow != nullptr) m_pOwnWindow->setWindowTitle(title.isEmpty() ? windowTitle() : title);
}

QWidget* PageletWindow::DialogOver() {
    const bool over = m_pOwnWindow != nullptr && ui->webView->window() == m_pOwnWindow &&
                      QApplication::activeWindow() == m_pOwnWindow;
    return over ? m_pOwnWindow : nullptr;
}

// The page's dialog is a window of its own, over the page's own window.
bool PageletWindow::OwnWindowHasKeyboard() {
    if (m_keyboard.IsFocusIn(m_pOwnWindow)) return true;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (m_pPage->IsDialog(top) && m_keyboard.IsFocusIn(top)) return true;
    return false;
}

void PageletWindow::OpenOwnWindow() {
    const bool made = m_pOwnWindow == nullptr;
    if (made) m_pOwnWindow = new OwnWindow([this] { CloseOwnWindow(0); });
    const QString title = m_pPage->title();
    m_pOwnWindow->setWindowTitle(title.isEmpty() ? windowTitle() : title);
    // Where the user left it, while that is still wholly on a screen.
    const QScreen* screen = QGuiApplication::screenAt(m_pOwnWindow->frameGeometry().center());
    if (made || screen == nullptr || !screen->availableGeometry().contains(m_pOwnWindow->frameGeometry()))
        PlaceOwnWindow();
    // Moving the view may pass its focus on: no Tab left the page.
    m_tabbing = 0;
    m_pOwnWindow->layout()->addWidget(ui->webView);
    m_bFocusFirstField = true;
    m_pOwnWindow->show();
    m_pOwnWindow->raise();
    m_pOwnWindow->activateWindow();
    ui->webView->setFocus(Qt::ActiveWindowFocusReason);
    LogLine(4, "OpenOwnWindow", QStringLiteral("the page is in its own window"));
}

// In the middle of the screen the client's window is on, with room around
// it for the window manager's frame: a window manager that places a new
// window itself (under the pointer, say) may put part of it off the screen.
void PageletWindow::PlaceOwnWindow() {
    QScreen* screen = QGuiApplication::screenAt(m_keyboard.OnScreen());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area =
        screen->availableGeometry().adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
    m_pOwnWindow->setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kOwnWindowSize.boundedTo(area.size()), area));
}

// The engine gives its page's first field the focus when the view takes the
// focus by Tab, as it does when Tab enters the page from before it: the
// user's first keys go there, as a click into the field would have them.
void PageletWindow::FocusFirstField() {
    if (m_pOwnWindow == nullptr || ui->webView->window() != m_pOwnWindow || !m_pOwnWindow->isActiveWindow())
        return;
    QWidget* view = ui->webView->focusProxy() != nullptr ? ui->webView->focusProxy() : ui->webView;
    if (view->hasFocus()) view->clearFocus();
    view->setFocus(Qt::TabFocusReason);
}

// The keyboard goes to the client's window while the page's own window
// still has it, before that window is hidden: hidden first, it would leave
// the keyboard to whichever window the window manager or X picks. The
// client's page shows the embedded window again once it hears that the own
// window closed.
void PageletWindow::CloseOwnWindow(unsigned long time) {
    if (m_pOwnWindow == nullptr || ui->webView->parentWidget() == this) return;
    LogLine(4, "CloseOwnWindow", QStringLiteral("the page is back in the embedded window"));
    if (OwnWindowHasKeyboard()) {
        QString why;
        if (!m_keyboard.GiveToClientWindow(time, &why))
            LogLine(5, "CloseOwnWindow", QStringLiteral("the keyboard stays here: %1").arg(why));
    }
    // A dialog of the page's script goes with the window it stands over.
    m_pPage->CloseDialogs();
    m_bFocusFirstField = false;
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
    // After Qt has given the window's focus back to the view.
    if (type == QEvent::WindowActivate && watched == m_pOwnWindow && m_bFocusFirstField) {
        m_bFocusFirstField = false;
        QMetaObject::invokeMethod(this, &PageletWindow::FocusFirstField, Qt::QueuedConnection);
        return false;
    }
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
    // In a dialog of the page's too: the page cannot hold its window open.
    if (m_pOwnWindow != nullptr && (window == m_pOwnWindow || m_pPage->IsDialog(window)) &&
        type == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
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
    ShowOnceEmbedded();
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
        ShowOnceEmbedded();
        if (m_bShown) raise();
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
