// What a device's web page may do in the helper program: whom the device's
// login answers, where the page may go, when its dialogs show, and what the
// log says of each refusal (the host, never the login).
#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include "PagePolicy.h"

using Pagelet::PagePolicy;

namespace {

constexpr char kDevice[] = "http://127.0.0.16";
constexpr char kPassword[] = "Policy-Pass-6";

class PagePolicyTest : public ::testing::Test {
protected:
    PagePolicy Policy(const QString& device = QString::fromLatin1(kDevice),
                      const QString& user = QStringLiteral("admin")) {
        return PagePolicy(QUrl(device), user, QString::fromLatin1(kPassword),
                          [this](int, const QString& text) { lines << text; });
    }
    // Whether the policy gives the login to the challenge of the URL, and
    // gives it whole.
    static bool Answers(PagePolicy& policy, const char* url) {
        QString user;
        QString password;
        const bool answered = policy.AnswersChallenge(QUrl(QString::fromLatin1(url)), &user, &password);
        EXPECT_EQ(answered, user == "admin" && password == kPassword);
        return answered;
    }
    void ExpectNoLoginLogged() const {
        const QString login = QStringLiteral("admin:%1").arg(kPassword);
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromLatin1(login.toUtf8().toBase64()))) << line.toStdString();
        }
    }

    QStringList lines;
};

struct ChallengeCase {
    const char* device;
    const char* challenger;
    bool answered;
    // What the refusal's line names ("" when answered).
    const char* logged;
};

class PagePolicyChallengeTest : public PagePolicyTest, public ::testing::WithParamInterface<ChallengeCase> {};

}  // namespace

TEST_P(PagePolicyChallengeTest, TheLoginAnswersTheDevicesHostAlone) {
    const ChallengeCase& row = GetParam();
    PagePolicy policy = Policy(QString::fromLatin1(row.device));
    EXPECT_EQ(Answers(policy, row.challenger), row.answered);
    EXPECT_FALSE(policy.DeviceRefusedLogin());
    if (row.answered) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    } else {
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(row.logged)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains("is not the device")) << lines[0].toStdString();
    }
    ExpectNoLoginLogged();
}

INSTANTIATE_TEST_SUITE_P(
    Challengers, PagePolicyChallengeTest,
    ::testing::Values(ChallengeCase{kDevice, "http://127.0.0.16/", true, ""},
                      ChallengeCase{kDevice, "http://127.0.0.16:8080/cgi-bin/", true, ""},
                      ChallengeCase{kDevice, "https://127.0.0.16/", true, ""},
                      ChallengeCase{"http://Camera-6.local", "http://camera-6.LOCAL/", true, ""},
                      ChallengeCase{kDevice, "http://127.0.0.61/", false, "127.0.0.61:80"},
                      ChallengeCase{kDevice, "https://127.0.0.61:8443/", false, "127.0.0.61:8443"},
                      ChallengeCase{kDevice, "http://127.0.0.160/", false, "127.0.0.160:80"},
                      ChallengeCase{kDevice, "http://127.0.0.16.example.com/", false,
                                    "127.0.0.16.example.com:80"},
                      ChallengeCase{kDevice, "ftp://127.0.0.16/", false, "a ftp: address"},
                      ChallengeCase{"", "http://127.0.0.16/", false, "127.0.0.16:80"},
                      ChallengeCase{"file:///tmp/page.html", "http://127.0.0.16/", false, "127.0.0.16:80"}));

// The device's address asking again has refused the login; another address
// of the device is answered once too.
TEST_F(PagePolicyTest, TheSameAddressAskingAgainHasRefusedTheLogin) {
    PagePolicy policy = Policy();
    EXPECT_TRUE(Answers(policy, "http://127.0.0.16/"));
    EXPECT_TRUE(Answers(policy, "https://127.0.0.16/"));
    EXPECT_TRUE(Answers(policy, "http://127.0.0.16:8080/"));
    EXPECT_FALSE(policy.DeviceRefusedLogin());
    EXPECT_FALSE(Answers(policy, "http://127.0.0.16/other"));
    EXPECT_TRUE(policy.DeviceRefusedLogin());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toStdString(), "127.0.0.16:80 refused the login");
    ExpectNoLoginLogged();
}

TEST_F(PagePolicyTest, WithoutALoginTheDevicesChallengeIsItsRefusal) {
    PagePolicy policy = Policy(QString::fromLatin1(kDevice), QString());
    EXPECT_FALSE(Answers(policy, "http://127.0.0.16/"));
    EXPECT_TRUE(policy.DeviceRefusedLogin());
}

namespace {

struct NavigationCase {
    const char* url;
    bool mainFrame;
    bool allowed;
    // The host of the page's refused move, as the window tells the client
    // ("" where none is told).
    const char* refusedHost;
};

class PagePolicyNavigationTest : public PagePolicyTest,
                                 public ::testing::WithParamInterface<NavigationCase> {};

}  // namespace

TEST_P(PagePolicyNavigationTest, ThePageGoesToTheDevicesPagesAlone) {
    const NavigationCase& row = GetParam();
    PagePolicy policy = Policy();
    EXPECT_EQ(policy.AllowsNavigation(QUrl(QString::fromLatin1(row.url)), row.mainFrame, "a redirect"),
              row.allowed);
    EXPECT_EQ(policy.RefusedHost().toStdString(), row.refusedHost);
    EXPECT_EQ(lines.size(), row.allowed ? 0 : 1) << lines.join('\n').toStdString();
    if (!row.allowed) {
        EXPECT_TRUE(lines[0].contains("a redirect")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains("127.0.0.16:80")) << "the device the page is of";
    }
    EXPECT_FALSE(lines.join('\n').contains("secret")) << "the address's path and query stay out of the log";
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PagePolicyNavigationTest,
    ::testing::Values(NavigationCase{"http://127.0.0.16/setup.html", true, true, ""},
                      NavigationCase{"https://127.0.0.16:8443/", true, true, ""},
                      NavigationCase{"http://127.0.0.16/frame.html", false, true, ""},
                      NavigationCase{"http://127.0.0.61/login?secret=1", true, false, "127.0.0.61:80"},
                      NavigationCase{"https://127.0.0.61/secret", true, false, "127.0.0.61:443"},
                      NavigationCase{"http://127.0.0.62/secret", false, false, ""},
                      NavigationCase{"file:///etc/secret", true, false, "a file: address"},
                      NavigationCase{"file:///etc/secret", false, false, ""},
                      NavigationCase{"about:blank", true, false, "a about: address"},
                      NavigationCase{"about:blank", false, true, ""},
                      NavigationCase{"data:text/html,<b>secret</b>", true, false, "a data: address"},
                      NavigationCase{"data:text/html,<b>secret</b>", false, true, ""},
                      NavigationCase{"blob:http://127.0.0.16/0f6b", false, true, ""},
                      NavigationCase{"blob:http://127.0.0.61/0f6b", false, false, ""}));

// While the page's own window does not have the keyboard, no dialog shows;
// with it, one shows, and the next only a second after its answer. Each
// reason is logged once per page.
TEST_F(PagePolicyTest, ADialogShowsOverTheOwnWindowWithTheKeyboardAndNotWithinASecondOfTheLast) {
    PagePolicy policy = Policy();
    EXPECT_FALSE(policy.AllowsDialog("alert", false, 0));
    EXPECT_FALSE(policy.AllowsDialog("confirm", false, 10));
    EXPECT_TRUE(policy.AllowsDialog("alert", true, 20));
    policy.DialogAnswered(1000);
    EXPECT_FALSE(policy.AllowsDialog("alert", true, 1000));
    EXPECT_FALSE(policy.AllowsDialog("prompt", true, 1000 + PagePolicy::kDialogQuietMs - 1));
    EXPECT_TRUE(policy.AllowsDialog("alert", true, 1000 + PagePolicy::kDialogQuietMs));
    policy.DialogAnswered(5000);
    EXPECT_FALSE(policy.AllowsDialog("alert", false, 9000)) << "without the keyboard, however late";
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("asked for a dialog (alert), which is not shown"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("within a second")) << lines[1].toStdString();
}

// A page that another load has replaced shows no dialog, with the keyboard
// and however late; logged once.
TEST_F(PagePolicyTest, AReplacedPageShowsNoDialog) {
    PagePolicy policy = Policy();
    policy.Replaced();
    EXPECT_FALSE(policy.AllowsDialog("alert", true, 0));
    EXPECT_FALSE(policy.AllowsDialog("prompt", true, 10 * PagePolicy::kDialogQuietMs));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("asked for a dialog (alert) after another load replaced it"))
        << lines[0].toStdString();
}

// A page refused again and again fills no disk: the lines stop after a
// bound, with one that says so.
TEST_F(PagePolicyTest, RefusalsAreLoggedUpToABound) {
    PagePolicy policy = Policy();
    for (int refusal = 0; refusal < 3 * PagePolicy::kLoggedRefusals; ++refusal) {
        EXPECT_FALSE(policy.AllowsNavigation(QUrl(QStringLiteral("http://127.0.0.61/")), true, "a link"));
        QString user;
        QString password;
        EXPECT_FALSE(policy.AnswersChallenge(QUrl(QStringLiteral("http://127.0.0.62/")), &user, &password));
    }
    ASSERT_EQ(lines.size(), PagePolicy::kLoggedRefusals + 1);
    EXPECT_TRUE(lines.last().contains("further refusals are not logged")) << lines.last().toStdString();
    EXPECT_EQ(lines.filter("127.0.0.62:80").size(), PagePolicy::kLoggedRefusals / 2);
}
