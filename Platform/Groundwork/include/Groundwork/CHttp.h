#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

#include "Groundwork_export.h"

// libcurl's write-callback contract: return the number of bytes taken; anything else aborts.
typedef unsigned long (*DownloadWriteCallback)(void* data, unsigned long size, unsigned long nmemb,
                                               void* user);

struct DonwloadFileParam {
    DownloadWriteCallback writeCb = nullptr;
    void* userPtr = nullptr;
    int reserved = 0;
};

// A synchronous HTTP client on the caller's thread. Results: 0 for a 2xx answer, otherwise the
// libcurl error code or the HTTP status. Only HTTPS with peer and host verification is spoken;
// plain HTTP only when allowed and only to a loopback host.
class GROUNDWORK_EXPORT CHttp {
public:
    CHttp();
    ~CHttp();
    CHttp(const CHttp&) = delete;
    CHttp& operator=(const CHttp&) = delete;

    void InitData();
    // Connect time-out in ms; a transfer slower than lowSpeedLimit bytes/s for lowSpeedTime s is dropped.
    void setTimeOut(int connectTimeOutMs, int lowSpeedLimit, int lowSpeedTime);
    int PostInfo(const QString& url, const QString& body);
    int PostInfo(const QString& url, const QStringList& headerLines, const QString& body);
    QString GetResult() const;
    int DownloadFile(const QString& url, const DonwloadFileParam& param);

    void setAllowPlainHttp(bool allow);
    // While set, a running request is abandoned within about a second (result: aborted by callback).
    void setAbortFlag(const std::atomic<bool>* flag);

private:
    int perform(const QString& url, const QStringList* headerLines, const QByteArray* body,
                const DonwloadFileParam* download);

    int m_nConnectTimeOutMs = 20000;
    int m_nLowSpeedLimit = 512;
    int m_nLowSpeedTime = 20;
    bool m_bAllowPlainHttp = false;
    const std::atomic<bool>* m_pAbortFlag = nullptr;
    QByteArray m_result;
};
