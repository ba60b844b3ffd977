// The helper program's window: the device's web page fetched over HTTP and
// shown as plain rich text (no browser engine), and the two shared-memory
// segments through which the device-configuration page drives it.
#pragma once

#include <QNetworkAccessManager>
#include <QSharedMemory>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <string>

#include "PageletLink.h"

class QNetworkReply;

namespace Pagelet {

namespace Ui {
class PageletWindow;
}

class PageletWindow : public QWidget {
    Q_OBJECT
public:
    explicit PageletWindow(QWidget* parent = nullptr);
    ~PageletWindow() override;

    // Creates both segments (or takes over those a killed predecessor left
    // behind); false when that fails.
    bool OpenSegments();
    // Announces the window to the page, shows it and loads the URL.
    void Start(const QString& url);

private slots:
    void OnPoll();
    void OnLoaded();

private:
    void Load(const QString& url);
    void Handle(const std::string& text);
    // Messages wait until the page has taken the one before.
    void Send(const std::string& method, const kbl::Json::Value& value = kbl::Json::Value());

    Ui::PageletWindow* ui;
    QSharedMemory m_toPage;
    QSharedMemory m_fromPage;
    QTimer m_poll;
    QNetworkAccessManager m_network;
    QNetworkReply* m_pReply = nullptr;
    std::deque<std::string> m_outbox;
};

}  // namespace Pagelet
