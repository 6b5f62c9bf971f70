#include "support/HttpTestServer.h"

#include "LoginThrottle.h"

#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using http_test::CurlResult;
using http_test::HttpTestServer;

namespace {

class HttpLoginRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server = std::make_unique<HttpTestServer>(m_folder.path()); }

    static QJsonObject json(const CurlResult &result)
    {
        return QJsonDocument::fromJson(result.body).object();
    }

    CurlResult login(const QByteArray &body)
    {
        return m_server->curl({"--data-binary", QString::fromUtf8(body), m_server->url("/api/v1/login")});
    }

    // The id hex of the login cookie.
    static QString loginCookieValue(const CurlResult &result)
    {
        for (const QString &setCookie : result.headers("Set-Cookie")) {
            if (setCookie.startsWith("SorbelUserSessionId=")) {
                return setCookie.mid(20, setCookie.indexOf(';') - 20);
            }
        }
        return {};
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<HttpTestServer> m_server;
};

} // namespace

TEST_F(HttpLoginRoutesTest, LoginStatusAndLogoutWithTheCookie)
{
    m_server->createUser(1);
    const CurlResult loggedIn = login(R"({"userName": "user1", "password": "password1"})");
    EXPECT_EQ(loggedIn.status, 200) << loggedIn.body.toStdString();
    EXPECT_EQ(json(loggedIn), QJsonObject({{"userId", 1}, {"httpStatusCode", 200}}));
    EXPECT_EQ(loggedIn.header("Content-Type"), "application/json");
    // The login needs no authentication, so no HTTP session comes with it.
    ASSERT_EQ(loggedIn.headers("Set-Cookie").size(), 1);
    const QString setCookie = loggedIn.header("Set-Cookie");
    const QString idHex = loginCookieValue(loggedIn);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(idHex).hasMatch()) << setCookie.toStdString();
    for (const char *attribute : {"Secure;", "HttpOnly;", "SameSite=Strict", "Path=/api/v1;"}) {
        EXPECT_TRUE(setCookie.contains(attribute)) << setCookie.toStdString();
    }
    for (const char *attribute : {"Max-Age", "Expires", "Domain"}) {
        EXPECT_FALSE(setCookie.contains(attribute)) << setCookie.toStdString();
    }

    const QString cookie = "Cookie: SorbelUserSessionId=" + idHex;
    const CurlResult byCookie = m_server->curl({m_server->url("/api/v1/status"), "-H", cookie});
    EXPECT_EQ(json(byCookie), QJsonObject({{"userId", 1}, {"httpStatusCode", 200}}));
    const CurlResult bySession
        = m_server->curl({m_server->url("/api/v1/status"), "-H", "Authorization: Bearer " + idHex});
    EXPECT_EQ(json(bySession), QJsonObject({{"userId", 1}, {"httpStatusCode", 200}}));

    const CurlResult loggedOut
        = m_server->curl({"-X", "POST", m_server->url("/api/v1/logout"), "-H", cookie});
    EXPECT_EQ(loggedOut.status, 200);
    EXPECT_EQ(json(loggedOut), QJsonObject({{"httpStatusCode", 200}}));
    // The cookie is left, and no longer authenticates.
    EXPECT_FALSE(loggedOut.header("Set-Cookie").startsWith("SorbelUserSessionId"));
    const CurlResult after = m_server->curl({m_server->url("/api/v1/status"), "-H", cookie});
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(json(after),
        QJsonObject(
            {{"errorText", "Wrong Bearer, please renew Web API Access Token"}, {"httpStatusCode", 401}}));
}

TEST_F(HttpLoginRoutesTest, RefusedLogins)
{
    m_server->createUser(1);
    m_server->createUser(2);
    m_server->suspendUser(2);
    struct Case
    {
        const char *body;
        int status;
        QString errorText;
    };
    const QString invalid = "The username or password is invalid.";
    const QList<Case> cases = {
        {R"({"userName": "nobody", "password": "x"})", 401, invalid},
        {R"({"userName": "user1", "password": "password2"})", 401, invalid},
        {R"({"userName": "user2", "password": "password2"})", 401, invalid},
        {R"({})", 401, invalid},
        {R"([1, 2])", 401, invalid},
        {R"({"userName": )", 400, "JSON Parse Error: "},
        {"", 400, "JSON Parse Error: "},
    };
    for (const Case &testCase : cases) {
        const CurlResult result = testCase.body[0] == 0
            ? m_server->curl({"-X", "POST", m_server->url("/api/v1/login")})
            : login(testCase.body);
        EXPECT_EQ(result.status, testCase.status) << testCase.body;
        EXPECT_TRUE(json(result).value("errorText").toString().startsWith(testCase.errorText))
            << testCase.body;
        EXPECT_EQ(json(result).value("httpStatusCode"), testCase.status) << testCase.body;
        EXPECT_TRUE(result.headers("Set-Cookie").isEmpty()) << testCase.body;
    }
}

TEST_F(HttpLoginRoutesTest, BodiesAreRefusedFromTheirHeads)
{
    m_server->createUser(1);
    const QString bigPath = m_folder.writeFile("big.json", QByteArray(9 * 1024 * 1024, ' '));
    const QString sizePath = m_folder.writeFile("size.json", QByteArray(2 * 1024 * 1024, ' '));
    struct Case
    {
        const char *name;
        QStringList arguments;
        int status;
    };
    const QString basic
        = "Authorization: Basic " + QString::fromLatin1(QByteArray("user1:password1").toBase64());
    const QList<Case> cases = {
        // A route that needs a login, no credentials: refused before the body.
        {"no credentials", {"--data-binary", "@" + sizePath, m_server->url("/api/v1/logout")}, 400},
        {"wrong password",
            {"--data-binary", "@" + sizePath, "-H",
                "Authorization: Basic " + QString::fromLatin1(QByteArray("user1:x").toBase64()),
                m_server->url("/api/v1/logout")},
            401},
        // More than one frame of JSON, with or without a login.
        {"too large for the login", {"--data-binary", "@" + bigPath, m_server->url("/api/v1/login")}, 413},
        // Without a login no more than a login needs.
        {"more than a login needs",
            {"--data-binary", "@" + m_folder.writeFile("login.json", QByteArray(65537, ' ')),
                m_server->url("/api/v1/login")},
            413},
        {"a body to a static path", {"--data-binary", "@" + sizePath, m_server->url("/index.html")}, 413},
        {"too large with a login",
            {"--data-binary", "@" + bigPath, "-H", basic, m_server->url("/api/v1/logout")}, 413},
        {"unknown path", {"--data-binary", "@" + sizePath, m_server->url("/api/v1/nothing")}, 400},
        // A multipart body without a Content-Length runs to its closing boundary: its head is
        // vetted all the same, and where no upload belongs its size must be known.
        {"multipart without a length, no credentials",
            {"-F", "file=@" + sizePath, "-H", "Content-Length:", m_server->url("/api/v1/logout")}, 400},
        {"multipart without a length to the login",
            {"-F", "file=@" + sizePath, "-H", "Content-Length:", m_server->url("/api/v1/login")}, 411},
        {"multipart without a length to a static path",
            {"-F", "file=@" + sizePath, "-H", "Content-Length:", m_server->url("/index.html")}, 411},
    };
    for (const Case &testCase : cases) {
        // curl sends the body anyway if no answer comes within its expect time-out (1 s by
        // default): on a loaded machine that is no proof, so it waits for the server's word.
        const CurlResult result = m_server->curl(
            QStringList {"-H", "Expect: 100-continue", "--expect100-timeout", "600", "-w", "\n%{size_upload}"}
            + testCase.arguments);
        EXPECT_EQ(result.status, testCase.status) << testCase.name;
        // Not one byte of the body was sent: the server never asked for it.
        EXPECT_TRUE(result.body.endsWith("\n0")) << testCase.name << ": " << result.body.toStdString();
        EXPECT_EQ(result.header("Connection"), "close") << testCase.name;
        EXPECT_EQ(result.header("X-Content-Type-Options"), "nosniff") << testCase.name;
    }
    // With a login the same body is read and the route answers.
    const CurlResult logout = m_server->curl({"-H", "Expect: 100-continue", "--data-binary", "@" + sizePath,
        "-H", basic, m_server->url("/api/v1/logout")});
    EXPECT_EQ(logout.status, 200) << logout.body.toStdString();
}

TEST_F(HttpLoginRoutesTest, ServerHealthForAdministratorsOnly)
{
    m_server->createUser(1, true);
    m_server->createUser(2);
    const auto basic = [](const QByteArray &credentials) {
        return "Authorization: Basic " + QString::fromLatin1(credentials.toBase64());
    };
    const CurlResult health
        = m_server->curl({m_server->url("/api/v1/server-health"), "-H", basic("user1:password1")});
    EXPECT_EQ(health.status, 200) << health.body.toStdString();
    const QJsonObject body = json(health);
    const QStringList integers = {"uptime", "timestamp", "totalDiskSpace", "diskSpaceUsedByDatabase",
        "diskSpaceUsedByAttachments", "totalRam", "freeRam", "ramUsedByCurrentProcess", "minProtocolVersion",
        "maxProtocolVersion", "httpStatusCode"};
    const QStringList numbers = {"totalCpuUsage", "cpuUsageByCurrentProcess", "cpuUsageByMainThread"};
    EXPECT_EQ(body.size(), integers.size() + numbers.size() + 1) << health.body.toStdString();
    for (const QString &key : integers + numbers) {
        EXPECT_TRUE(body.value(key).isDouble()) << key.toStdString();
    }
    // Integers are written without a fraction.
    for (const QString &key : integers) {
        const QRegularExpression written("\"" + key + "\": -?[0-9]+,?\\n");
        EXPECT_TRUE(written.match(QString::fromUtf8(health.body)).hasMatch()) << key.toStdString();
    }
    EXPECT_TRUE(body.value("serverVersion").isString());
    EXPECT_EQ(body.value("minProtocolVersion"), 21);
    EXPECT_EQ(body.value("maxProtocolVersion"), 21);
    EXPECT_EQ(body.value("httpStatusCode"), 200);

    const CurlResult refused
        = m_server->curl({m_server->url("/api/v1/server-health"), "-H", basic("user2:password2")});
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(json(refused),
        QJsonObject({{"errorText", "Cannot create RequestHandler for ServerHealthRequest"},
            {"httpStatusCode", 500}}));
}

// Basic credentials and the login route follow the frame protocol's policy, counting in the
// same tables: an attacker's failures for a name from its address never delay that name from
// another address, over either way and across the two; the attacker itself is refused at once,
// unchecked, the right password too; guessing many names from one address delays that
// address, except for names that logged in from it lately. The clock is the test's and stands
// still unless moved, so no delay ends by itself.
TEST_F(HttpLoginRoutesTest, AnAttackersFailuresDelayOnlyTheAttackerOverBasicAndTheLoginRoute)
{
    m_server->createUser(1);
    m_server->createUser(2);
    m_server->createUser(3);
    qint64 now = 0;
    LoginThrottle *throttle
        = LoginThrottle::install(m_server->server(), LoginThrottle::Settings(), [&now] { return now; });
    const QString attacker = "127.0.0.2";
    const QString home = "127.0.0.1";
    // By Basic credentials or by the login route, from the local address given.
    enum Way { Basic, LoginRoute };
    const auto attempt = [this](Way way, const QString &from, const QString &name, const QString &password) {
        if (way == Basic) {
            return m_server->curl({"--interface", from, m_server->url("/api/v1/status"), "-H",
                "Authorization: Basic " + QString::fromLatin1((name + ":" + password).toUtf8().toBase64())});
        }
        return m_server->curl({"--interface", from, "--data-binary",
            QString::fromUtf8(
                QJsonDocument(QJsonObject {{"userName", name}, {"password", password}}).toJson()),
            m_server->url("/api/v1/login")});
    };
    struct Case
    {
        const char *name;
        Way attackerWay;
        Way ownerWay;
        const char *user;
        const char *password;
    };
    const QList<Case> cases = {
        {"Basic against Basic", Basic, Basic, "user1", "password1"},
        {"the login route against the login route", LoginRoute, LoginRoute, "user2", "password2"},
        {"the login route against Basic", LoginRoute, Basic, "user3", "password3"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const qint64 failuresBefore = throttle->recordedFailureCount();
        for (int i = 0; i < 8; ++i) {
            const CurlResult refused = attempt(testCase.attackerWay, attacker, testCase.user, "wrong");
            EXPECT_EQ(refused.status, 401) << i;
            EXPECT_TRUE(refused.headers("Set-Cookie").isEmpty()) << i;
        }
        // Five were checked; the attacker's right password is refused too, with the usual text.
        EXPECT_EQ(throttle->recordedFailureCount() - failuresBefore, 5);
        const CurlResult unchecked
            = attempt(testCase.attackerWay, attacker, testCase.user, testCase.password);
        EXPECT_EQ(unchecked.status, 401);
        EXPECT_EQ(json(unchecked).value("errorText").toString(),
            testCase.attackerWay == Basic ? QStringLiteral("Invalid password")
                                          : QStringLiteral("The username or password is invalid."));
        // The owner gets in on the first try from home.
        const CurlResult owner = attempt(testCase.ownerWay, home, testCase.user, testCase.password);
        EXPECT_EQ(owner.status, 200) << owner.body.toStdString();
        if (testCase.ownerWay == LoginRoute) {
            EXPECT_FALSE(loginCookieValue(owner).isEmpty());
        }
    }

    // Guessing across names from the attacker's address: user3 logged in from there now, user1
    // never did. Fifteen failures so far; user3's login takes its own five out of the address's
    // count, so 90 unknown names make a hundred.
    EXPECT_EQ(attempt(LoginRoute, attacker, "user3", "password3").status, 401);
    now += 30000;
    EXPECT_EQ(attempt(LoginRoute, attacker, "user3", "password3").status, 200);
    for (int i = 0; i < 89; ++i) {
        EXPECT_EQ(
            attempt(i % 2 == 0 ? Basic : LoginRoute, attacker, QStringLiteral("nobody%1").arg(i), "x").status,
            401)
            << i;
    }
    // One short of the hundred: user1 is still checked, and its right password gets in.
    EXPECT_EQ(throttle->recordedFailureCount(), 104);
    EXPECT_EQ(throttle->delayMillis(QStringLiteral("user1"), QHostAddress(attacker)), 0);
    EXPECT_EQ(attempt(LoginRoute, attacker, "nobody89", "x").status, 401);
    EXPECT_EQ(throttle->recordedFailureCount(), 105);
    EXPECT_EQ(attempt(LoginRoute, attacker, "user1", "password1").status, 401);
    EXPECT_EQ(attempt(Basic, attacker, "user1", "password1").status, 401);
    EXPECT_EQ(attempt(LoginRoute, attacker, "user3", "password3").status, 200);
    EXPECT_EQ(attempt(Basic, attacker, "user3", "password3").status, 200);
    EXPECT_EQ(attempt(Basic, home, "user1", "password1").status, 200);
    EXPECT_EQ(throttle->recordedFailureCount(), 105);
}
