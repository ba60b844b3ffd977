/*
 * Answers yes or no for one load by comparing hosts with the loaded URL and by flags that are set
 * but never cleared, so a new load needs a new object. Refused logins and navigations share one
 * count in Refusal, while refused dialogs are logged through a flag for each reason. The quiet
 * time works only if DialogAnswered is called after each dialog shown, with the same clock that
 * AllowsDialog is given.
 */
#include "PagePolicy.h"

#include <utility>

namespace Pagelet {

namespace {

bool IsWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Any scheme but https counts as port 80, so an address with its default port written out and one
// without it get the same name.
int DefaultPort(const QUrl& url) {
    return url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// The address a login is cached and asked for by.
QString Origin(const QUrl& url) {
    return QStringLiteral("%1://%2:%3")
        .arg(url.scheme().toLower(), url.host())
        .arg(url.port(DefaultPort(url)));
}

// What the log names of a URL that is no web address: its scheme alone.
QString Named(const QUrl& url) {
    return IsWeb(url) ? PagePolicy::Site(url) : QStringLiteral("a %1: address").arg(url.scheme());
}

}  // namespace

PagePolicy::PagePolicy(const QUrl& device, const QString& user, const QString& password, LogFn log)
    : m_device(device), m_strUser(user), m_strPassword(password), m_log(std::move(log)) {}

QString PagePolicy::Site(const QUrl& url) {
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(DefaultPort(url)));
}

bool PagePolicy::IsDevice(const QUrl& url) const {
    // Scheme and port are left out of the comparison on purpose. An empty device host matches
    // nothing, otherwise two URLs without a host would count as equal.
    return IsWeb(url) && IsWeb(m_device) && !m_device.host().isEmpty() &&
           url.host().compare(m_device.host(), Qt::CaseInsensitive) == 0;
}

bool PagePolicy::AnswersChallenge(const QUrl& url, QString* user, QString* password) {
    if (!IsDevice(url)) {
        Refusal(QStringLiteral(
                    "the login of %1 is not given to %2, which asked for a login: it is not the device")
                    .arg(DeviceSite(), Named(url)));
        return false;
    }
    const QString origin = Origin(url);
    // Plain HTTP on the host is answered once, and HTTPS on it once more, being another origin; a
    // second challenge from either ends here. An empty user name ends here at the first challenge.
    if (m_strUser.isEmpty() || m_answered.contains(origin)) {
        m_bDeviceRefused = true;
        Refusal(QStringLiteral("%1 refused the login").arg(Site(url)));
        return false;
    }
    m_answered.insert(origin);
    *user = m_strUser;
    *password = m_strPassword;
    return true;
}

bool PagePolicy::AllowsNavigation(const QUrl& url, bool mainFrame, const char* how) {
    if (IsDevice(url)) return true;
    // A blob URL has its maker's whole address as its path, so parsing the path as a URL gives
    // IsDevice a host to check.
    const QString scheme = url.scheme().toLower();
    // An inner frame's own content: blank, written by the page, or a blob
    // the device's page made (blob:http://host/id).
    if (!mainFrame && (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
                       (scheme == QLatin1String("blob") && IsDevice(QUrl(url.path())))))
        return true;
    // Refusals of inner frames do not touch this, so RefusedHost speaks of the page itself.
    if (mainFrame) m_refusedHost = Named(url);
    Refusal(QStringLiteral("the page of %1 may not go to %2 (%3, %4): only the device's pages are shown")
                .arg(DeviceSite(), Named(url), QLatin1String(how),
                     mainFrame ? QStringLiteral("the page") : QStringLiteral("an inner frame")));
    return false;
}

bool PagePolicy::AllowsDialog(const char* kind, bool ownWindowHasKeyboard, qint64 nowMs) {
    if (m_bReplaced) {
        // exchange returns the old value and sets the flag, so only the first refusal for this
        // reason is logged.
        if (!std::exchange(m_bReplacedLogged, true))
            m_log(5, QStringLiteral("the page of %1 asked for a dialog (%2) after another load replaced it, "
                                    "which is not shown; nor are its further dialogs")
                         .arg(DeviceSite(), QLatin1String(kind)));
        return false;
    }
    if (!ownWindowHasKeyboard) {
        if (!std::exchange(m_bNoKeyboardLogged, true))
            m_log(5,
                  QStringLiteral("the page of %1 asked for a dialog (%2), which is not shown: the page's own "
                                 "window does not have the keyboard; the page's further dialogs are refused "
                                 "as well")
                      .arg(DeviceSite(), QLatin1String(kind)));
        return false;
    }
    // After an answer at 5000, a request at 5999 is refused and one at 6000 may show. A refused
    // request does not restart the second. m_bAnswered keeps the initial 0 of m_lastAnswerMs from
    // counting as an answer.
    if (m_bAnswered && nowMs - m_lastAnswerMs < kDialogQuietMs) {
        if (!std::exchange(m_bTooSoonLogged, true))
            m_log(5,
                  QStringLiteral("the page of %1 asked for a dialog (%2) within a second of the last one's "
                                 "answer, which is not shown; so are its further dialogs that come as soon")
                      .arg(DeviceSite(), QLatin1String(kind)));
        return false;
    }
    return true;
}

void PagePolicy::DialogAnswered(qint64 nowMs) {
    m_bAnswered = true;
    m_lastAnswerMs = nowMs;
}

void PagePolicy::Refusal(const QString& text) {
    ++m_nRefusals;
    // Refusals 1 to 20 are logged in full, the 21st writes the closing line, and later ones are
    // only counted.
    if (m_nRefusals <= kLoggedRefusals) {
        m_log(5, text);
    } else if (m_nRefusals == kLoggedRefusals + 1) {
        m_log(5, QStringLiteral("the page of %1 was refused more than %2 times; its further refusals are not "
                                "logged")
                     .arg(DeviceSite())
                     .arg(kLoggedRefusals));
    }
}

}  // namespace Pagelet
