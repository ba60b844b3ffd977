#include "PageletWindow.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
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

// The URL's host and port only: its query carries the device's login.
QString Site(const QUrl& url) { return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80)); }

// The login of the URL's query: the Base64 text of the local 8-bit
// "username=…&password=…". false when the query holds none.
bool LoginOf(const QUrl& url, QString& user, QString& password) {
    const QString text =
        QString::fromLocal8Bit(QByteArray::fromBase64(url.query(QUrl::FullyEncoded).toLatin1()));
    const QString userKey = QStringLiteral("username=");
    const QString passwordKey = QStringLiteral("&password=");
    const int split = text.indexOf(passwordKey);
    if (!text.startsWith(userKey) || split < 0) return false;
    user = text.mid(userKey.size(), split - userKey.size());
    password = text.mid(split + passwordKey.size());
    return true;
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

PageletWindow::PageletWindow(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      ui(new Ui::PageletWindow),
      m_pProfile(nullptr),
      m_pPage(nullptr),
      m_toPage(PageletLink::SegmentKey(PageletLink::kProgramToPageKey, QDir::currentPath())),
      m_fromPage(PageletLink::SegmentKey(PageletLink::kPageToProgramKey, QDir::currentPath())),
      m_keyboard(this) {
    ui->setupUi(this);
    // Off the record: neither the URL with its login nor the device's pages
    // and cookies are kept on disk.
    m_pProfile = new QWebEngineProfile(this);
    m_pPage = new QWebEnginePage(m_pProfile, ui->webView);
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

void PageletWindow::Start(const QString& url) {
    Listen();
    Load(url);
}

void PageletWindow::Load(const QString& url) {
    const QUrl target(url);
    m_strSite = Site(target);
    m_strUser.clear();
    m_strPassword.clear();
    LoginOf(target, m_strUser, m_strPassword);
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

void PageletWindow::CloseOwnWindow(unsigned long time) {
    if (m_pOwnWindow == nullptr || ui->webView->parentWidget() == this) return;
    LogLine(4, "CloseOwnWindow", QStringLiteral("the page is back in the embedded window"));
    layout()->addWidget(ui->webView);
    m_pOwnWindow->hide();
    HandKeyboardToEmbedder(time);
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
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress) ||
        !watched->isWidgetType())
        return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    if (type == QEvent::MouseButtonPress) {
        if (window == this) m_tabbing = 0;
        return false;
    }
    // The keys the user pressed, not those the engine hands on to the
    // view's parent once its page has not taken them.
    if (!event->spontaneous()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (window == m_pOwnWindow && type == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
        CloseOwnWindow(key->timestamp());
        return true;
    }
    if (window != this) return false;
    if (m_keyboard.PassOnIfElsewhere(*key)) return true;
    if (type != QEvent::KeyPress) return false;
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

// Called by the view when its page has no field after (or before) the one
// Tab (Shift+Tab) left; hiding or moving the view calls it too, with no Tab.
bool PageletWindow::focusNextPrevChild(bool next) {
    if (m_tabbing == 0 || (m_tabbing > 0) != next) return QWidget::focusNextPrevChild(next);
    m_tabbing = 0;
    LeaveWithKey(next ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab"));
    return true;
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
        Load(QString::fromStdString(PageletLink::ParserString(message, "value")));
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
