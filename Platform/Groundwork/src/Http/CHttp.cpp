/*
 * Sends JSON POST requests and downloads files with libcurl, blocking the caller until the
 * transfer ends. Both PostInfo forms and DownloadFile go through perform, which uses a new curl
 * handle each time and returns 0 for a 2xx reply, otherwise a curl error code or the HTTP status.
 * A POST reply is gathered in m_result for GetResult, while a download is passed piece by piece to
 * the caller's callback. The timeouts and permissions are read when a request starts, so they have
 * to be set before it.
 */
#include "Groundwork/CHttp.h"

#include <curl/curl.h>

#include <QHostAddress>
#include <QUrl>
#include <mutex>

namespace {
// Replies of the upgrade service are small JSON texts; anything bigger is not a reply of it.
constexpr int kMaxReplyBytes = 8 * 1024 * 1024;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopbackHost(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

size_t collectReply(char* data, size_t size, size_t nmemb, void* user) {
    auto* reply = static_cast<QByteArray*>(user);
    const size_t n = size * nmemb;
    // Returning less than was offered makes curl stop with CURLE_WRITE_ERROR. With 8,380,000 bytes
    // held, a piece of 16,384 would pass the limit of 8,388,608 and ends the transfer.
    if (reply->size() + n > static_cast<size_t>(kMaxReplyBytes)) return 0;
    reply->append(data, static_cast<int>(n));
    return n;
}

size_t forwardDownload(char* data, size_t size, size_t nmemb, void* user) {
    const auto* param = static_cast<const DonwloadFileParam*>(user);
    if (!param->writeCb) return 0;
    // The callback has to return size * nmemb; another count ends the download as a write error.
    return param->writeCb(data, size, nmemb, param->userPtr);
}

int checkAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(user);
    // A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK. The flag is read during
    // the whole request, so it must outlive it.
    return (flag && flag->load()) ? 1 : 0;
}
}  // namespace

CHttp::CHttp() { globalInit(); }

CHttp::~CHttp() = default;

void CHttp::InitData() { m_result.clear(); }

void CHttp::setTimeOut(int connectTimeOutMs, int lowSpeedLimit, int lowSpeedTime) {
    m_nConnectTimeOutMs = connectTimeOutMs;
    m_nLowSpeedLimit = lowSpeedLimit;
    m_nLowSpeedTime = lowSpeedTime;
}

void CHttp::setAllowPlainHttp(bool allow) { m_bAllowPlainHttp = allow; }

void CHttp::setAbortFlag(const std::atomic<bool>* flag) { m_pAbortFlag = flag; }

int CHttp::PostInfo(const QString& url, const QString& body) {
    const QByteArray bytes = body.toUtf8();
    return perform(url, nullptr, &bytes, nullptr);
}

int CHttp::PostInfo(const QString& url, const QStringList& headerLines, const QString& body) {
    const QByteArray bytes = body.toUtf8();
    return perform(url, &headerLines, &bytes, nullptr);
}

QString CHttp::GetResult() const { return QString::fromUtf8(m_result); }

int CHttp::DownloadFile(const QString& url, const DonwloadFileParam& param) {
    return perform(url, nullptr, nullptr, &param);
}

int CHttp::perform(const QString& url, const QStringList* headerLines, const QByteArray* body,
                   const DonwloadFileParam* download) {
    m_result.clear();
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    const bool plainAllowed = m_bAllowPlainHttp && isLoopbackHost(parsed.host());
    // Plain http needs both the permission and a loopback host; the permission alone does not open
    // it to other hosts.
    if (scheme != "https" && !(scheme == "http" && plainAllowed)) return CURLE_UNSUPPORTED_PROTOCOL;

    CURL* curl = curl_easy_init();
    if (!curl) return CURLE_FAILED_INIT;
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plainAllowed ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A redirect is not followed, so a POST answered with 302 returns 302.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this curl may use signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_nConnectTimeOutMs));
    // The transfer ends when it stays below the limit, in bytes per second, for the given seconds.
    // There is no limit on the total time, so a long download that keeps moving is not cut off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_nLowSpeedLimit));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_nLowSpeedTime));
    // Curl calls checkAbort only while progress reporting is on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_pAbortFlag);

    curl_slist* headers = nullptr;
    if (body) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        // The empty value removes the Expect: 100-continue header, with which curl could wait for
        // an interim reply before sending a larger body.
        headers = curl_slist_append(headers, "Expect:");
        if (headerLines) {
            for (const QString& line : *headerLines)
                headers = curl_slist_append(headers, line.toUtf8().constData());
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Curl keeps this pointer without copying the bytes, so the body must stay alive until the
        // transfer has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    if (download) {
        // An error page must not end up in the caller's file.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, forwardDownload);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, download);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &m_result);
    }

    int result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A POST answered with 404 returns 404. A download with that status has already ended as
        // CURLE_HTTP_RETURNED_ERROR and does not get here.
        if (status < 200 || status > 299) result = status > 0 ? static_cast<int>(status) : CURLE_RECV_ERROR;
    }
    // Curl uses the header list in place, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}
