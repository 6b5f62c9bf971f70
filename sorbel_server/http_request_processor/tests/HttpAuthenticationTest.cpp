/*
 * Checks which credentials the HTTP server accepts and what it answers to the rest. One test sends
 * a table of Authorization headers and session cookies to the status route and compares the whole
 * JSON body and the Set-Cookie headers. The other sends failing credentials by several ways and
 * searches the captured log for pieces of them. Each test gets its own server in its own temporary
 * folder, created in SetUp.
 */
#include "support/HttpTestServer.h"

#include "session/UserSession.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using http_test::CurlResult;
using http_test::HttpTestServer;

namespace {

class HttpAuthenticationTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server = std::make_unique<HttpTestServer>(m_folder.path()); }

    // A body that is not a JSON object gives an empty object, so a comparison fails instead of
    // crashing.
    static QJsonObject json(const CurlResult &result)
    {
        return QJsonDocument::fromJson(result.body).object();
    }
    // Takes "name:password" in plain form and encodes it as Basic authentication requires.
    static QString basic(const QByteArray &credentials)
    {
        return "Authorization: Basic " + QString::fromLatin1(credentials.toBase64());
    }
    static QString cookie(const QByteArray &hex)
    {
        return "Cookie: SorbelUserSessionId=" + QString::fromLatin1(hex);
    }

    // Declared before the server so that it is destroyed after it.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<HttpTestServer> m_server;
};

} // namespace

TEST_F(HttpAuthenticationTest, EveryWayAndEveryRefusalOnTheStatusRoute)
{
    m_server->createUser(1);
    m_server->createUser(2);
    // The password itself contains colons, so the server must split the Basic credentials at the
    // first colon only.
    m_server->createUser(3, false, "pa:ss:3");
    const QByteArray session1 = m_server->createSession(1)->userSessionId().toHex();
    const QByteArray token1 = m_server->createAccessToken(1).toHex();
    const QByteArray session2 = m_server->createSession(2)->userSessionId().toHex();
    const QByteArray token2 = m_server->createAccessToken(2).toHex();
    // Suspended only after the session and token were created, so both belong to a known user and
    // the refusals below come from the user's status.
    m_server->suspendUser(2);
    // Well-formed hex of 64 digits that matches no session or token: it passes the format check
    // and fails at the lookup, giving 401 where malformed hex gives 400.
    const QByteArray unknown = QByteArray(32, 'a').toHex();

    struct Case
    {
        const char *name;
        QStringList headers;
        int status;
        // The user id on success, the error text otherwise.
        QVariant expected;
    };
    // The Basic path puts the user name in quotes and the other ways do not, so the cases add the
    // name themselves.
    const QString suspended = "User status must be active for user ";
    // A cookie that cannot be parsed counts as no cookie, hence the same text as for a request
    // with nothing. When an Authorization header is present it alone decides: a valid cookie
    // beside it does not rescue an unsupported scheme or an unknown Bearer.
    const QList<Case> cases = {
        {"nothing", {}, 400, "The Authorization HTTP-header or SorbelUserSessionId cookie expected"},
        {"bearer alone", {"Authorization: Bearer"}, 400, "Malformed the Authorization HTTP-header value"},
        {"digest", {"Authorization: Digest abc"}, 400, "Unsupported Authorization scheme: Digest"},
        {"odd digits", {"Authorization: Bearer abc"}, 400, "The Bearer must be in hex format"},
        {"not hex", {"Authorization: Bearer zz"}, 400, "The Bearer must be in hex format"},
        {"session, lower-case scheme", {"Authorization: bearer " + session1}, 200, 1},
        {"session, upper-case digits", {"Authorization: Bearer " + session1.toUpper()}, 200, 1},
        {"access token", {"Authorization: Bearer " + token1}, 200, 1},
        {"no such session or token", {"Authorization: Bearer " + unknown}, 401,
            "Wrong Bearer, please renew Web API Access Token"},
        {"basic", {basic("user1:password1")}, 200, 1},
        {"password with colons", {basic("user3:pa:ss:3")}, 200, 3},
        {"no colon", {basic("user1")}, 401, "Invalid authentication parameters"},
        {"no such user", {basic("nobody:x")}, 401, "No such user \"nobody\""},
        {"wrong password", {basic("user1:password2")}, 401, "Invalid password"},
        {"suspended, basic", {basic("user2:password2")}, 401, suspended + "\"user2\""},
        {"suspended, session", {"Authorization: Bearer " + session2}, 401, suspended + "user2"},
        {"suspended, token", {"Authorization: Bearer " + token2}, 401, suspended + "user2"},
        {"suspended, cookie", {cookie(session2)}, 401, suspended + "user2"},
        {"cookie", {cookie(session1)}, 200, 1},
        {"bad cookie is ignored", {cookie("xyz")}, 400,
            "The Authorization HTTP-header or SorbelUserSessionId cookie expected"},
        {"header decides over the cookie", {"Authorization: Digest x", cookie(session1)}, 400,
            "Unsupported Authorization scheme: Digest"},
        {"failing header decides over the cookie", {"Authorization: Bearer " + unknown, cookie(session1)},
            401, "Wrong Bearer, please renew Web API Access Token"},
    };
    for (const Case &testCase : cases) {
        QStringList arguments = {m_server->url("/api/v1/status")};
        for (const QString &header : testCase.headers) {
            arguments << "-H" << header;
        }
        const CurlResult result = m_server->curl(arguments);
        EXPECT_EQ(result.status, testCase.status) << testCase.name;
        if (testCase.status == 200) {
            // Whole objects are compared, so an extra field in the answer fails the case too.
            EXPECT_EQ(json(result),
                QJsonObject({{"userId", testCase.expected.toLongLong()}, {"httpStatusCode", 200}}))
                << testCase.name;
            // A successful authentication gives the browser its HTTP session.
            EXPECT_TRUE(result.header("Set-Cookie").startsWith("SessionId=")) << testCase.name;
        } else {
            EXPECT_EQ(json(result),
                QJsonObject(
                    {{"errorText", testCase.expected.toString()}, {"httpStatusCode", testCase.status}}))
                << testCase.name;
            // A failed one leaves none.
            EXPECT_TRUE(result.headers("Set-Cookie").isEmpty()) << testCase.name;
        }
    }
}

// The capture starts after the session is created, so it covers the four failing requests.
TEST_F(HttpAuthenticationTest, NoSecretReachesTheLog)
{
    m_server->createUser(1);
    const QByteArray session = m_server->createSession(1)->userSessionId().toHex();
    test_support::LogCapture log;
    // Keeps 63 real digits and spoils the last one, so parsing fails while the value still holds
    // nearly the entire session id. The Bearer request below does the same.
    m_server->curl({m_server->url("/api/v1/status"), "-H", cookie(session.left(63) + "z")});
    m_server->curl(
        {m_server->url("/api/v1/status"), "-H", "Authorization: Bearer " + session.left(63) + "z"});
    m_server->curl({m_server->url("/api/v1/status"), "-H", basic("user1:password1-secret-wrong")});
    m_server->curl({"--data-binary", R"({"userName": "user1", "password": "password1-secret"})",
        m_server->url("/api/v1/login")});
    // Shows that the capture works and that the parse failure was logged; with an empty log the
    // loop below would prove nothing.
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cannot parse userSessionIdHex:"));
    for (const test_support::CapturedLogLine &line : log.lines()) {
        // Looking for just the first 16 digits also catches an id that was cut short before
        // logging.
        EXPECT_FALSE(line.text.contains(QString::fromLatin1(session.left(16)))) << line.text.toStdString();
        // Both wrong passwords contain this word, so one search covers the Basic request and the
        // login route.
        EXPECT_FALSE(line.text.contains("secret")) << line.text.toStdString();
    }
}
