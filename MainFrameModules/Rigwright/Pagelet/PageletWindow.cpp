#include "PageletWindow.h"

#include <QApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "kbl/DPrintLog.h"
#include "ui_PageletWindow.h"

namespace Pagelet {

namespace {

constexpr int kPollMs = 25;
constexpr int kTransferTimeoutMs = 10000;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Pagelet/PageletWindow", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// The URL's host and port only: its query carries the device's login.
QString Site(const QUrl& url) { return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80)); }

bool OpenSegment(QSharedMemory& segment) {
    if (segment.create(PageletLink::kSegmentSize)) return true;
    if (segment.error() == QSharedMemory::AlreadyExists && segment.attach()) {
        LogLine(5, "OpenSegment", QStringLiteral("took over the segment %1").arg(segment.key()));
        return true;
    }
    LogLine(6, "OpenSegment", QStringLiteral("segment %1: %2").arg(segment.key(), segment.errorString()));
    return false;
}

}  // namespace

PageletWindow::PageletWindow(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      ui(new Ui::PageletWindow),
      m_toPage(QString::fromLatin1(PageletLink::kProgramToPageKey)),
      m_fromPage(QString::fromLatin1(PageletLink::kPageToProgramKey)) {
    ui->setupUi(this);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &PageletWindow::OnPoll);
}

PageletWindow::~PageletWindow() {
    m_toPage.detach();
    m_fromPage.detach();
    delete ui;
}

bool PageletWindow::OpenSegments() { return OpenSegment(m_toPage) && OpenSegment(m_fromPage); }

void PageletWindow::Start(const QString& url) {
    Send("WebWindowID", kbl::Json::Value(static_cast<kbl::Json::Int64>(winId())));
    show();
    m_poll.start();
    Load(url);
}

void PageletWindow::Load(const QString& url) {
    if (m_pReply) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
    }
    const QUrl target(url);
    LogLine(4, "Load", QStringLiteral("loading the page of %1").arg(Site(target)));
    ui->txtPage->setPlainText(tr("Loading..."));
    QNetworkRequest request(target);
    request.setTransferTimeout(kTransferTimeoutMs);
    m_pReply = m_network.get(request);
    connect(m_pReply, &QNetworkReply::finished, this, &PageletWindow::OnLoaded);
}

void PageletWindow::OnLoaded() {
    QNetworkReply* reply = m_pReply;
    m_pReply = nullptr;
    if (!reply) return;
    reply->deleteLater();
    const QString site = Site(reply->url());
    if (reply->error() != QNetworkReply::NoError) {
        // The reply's error text may quote the URL: only the code is logged.
        LogLine(5, "OnLoaded",
                QStringLiteral("the page of %1 cannot be shown (error %2)")
                    .arg(site)
                    .arg(static_cast<int>(reply->error())));
        ui->txtPage->setPlainText(tr("The device's page cannot be shown."));
        Send("InaccessiblePage");
        return;
    }
    ui->txtPage->setHtml(QString::fromUtf8(reply->readAll()));
    const QString title = ui->txtPage->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pagelet") : QStringLiteral("Pagelet - %1").arg(title));
    LogLine(4, "OnLoaded", QStringLiteral("the page of %1 is shown").arg(site));
    Send("LoadComplete");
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
    } else if (method == "Exit") {
        QApplication::quit();
    }
}

void PageletWindow::Send(const std::string& method, const kbl::Json::Value& value) {
    m_outbox.push_back(PageletLink::PacketJson(method, value));
}

}  // namespace Pagelet
