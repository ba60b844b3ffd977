#include "PageletWindow.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QUrl>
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

// Escape pressed anywhere in the window runs the action, before the page
// sees it: a field of the page takes every key it is given, shortcuts
// included.
class EscapeWatch : public QObject {
public:
    EscapeWatch(QWidget* window, std::function<void()> action)
        : QObject(window), m_window(window), m_action(std::move(action)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
            !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        m_action();
        return true;
    }

private:
    QWidget* m_window;
    std::function<void()> m_action;
};

// The top-level window the page moves into: Escape or closing it brings the
// page back.
class OwnWindow : public QWidget {
public:
    explicit OwnWindow(std::function<void()> back) : m_back(std::move(back)) {
        setObjectName(QStringLiteral("PageletOwnWindow"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        new EscapeWatch(this, [this] { m_back(); });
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
      m_fromPage(PageletLink::SegmentKey(PageletLink::kPageToProgramKey, QDir::currentPath())) {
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
    // Embedded, the page's keys stay here: Escape gives the keyboard back.
    new EscapeWatch(this, [this] { Send("ReturnFocus"); });
}

// The page goes before its profile, which the engine requires.
PageletWindow::~PageletWindow() {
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
    if (m_pOwnWindow == nullptr) m_pOwnWindow = new OwnWindow([this] { CloseOwnWindow(); });
    const QString title = m_pPage->title();
    m_pOwnWindow->setWindowTitle(title.isEmpty() ? windowTitle() : title);
    m_pOwnWindow->layout()->addWidget(ui->webView);
    m_pOwnWindow->show();
    m_pOwnWindow->raise();
    m_pOwnWindow->activateWindow();
    ui->webView->setFocus(Qt::ActiveWindowFocusReason);
    LogLine(4, "OpenOwnWindow", QStringLiteral("the page is in its own window"));
}

void PageletWindow::CloseOwnWindow() {
    if (m_pOwnWindow == nullptr || ui->webView->parentWidget() == this) return;
    LogLine(4, "CloseOwnWindow", QStringLiteral("the page is back in the embedded window"));
    layout()->addWidget(ui->webView);
    m_pOwnWindow->hide();
    Send("OwnWindowClosed");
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
