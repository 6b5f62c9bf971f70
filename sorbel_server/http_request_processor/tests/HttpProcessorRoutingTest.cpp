/*
 * Sends requests to a test server and checks the decisions made around routing: host validation,
 * the redirect from plain text to TLS, switched-off interfaces, body framing and the origin rules
 * for cookies. Most requests go through the server's curl helper, whose result holds the exit
 * code, status, headers and body. Requests that need exact bytes are written to a socket by hand,
 * and the event loop must then be run for the answer to arrive. Tests that authenticate create
 * user 1 first, since their credentials refer to that account.
 */
#include "support/HttpTestServer.h"

#include "session/UserSession.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>

#include <gtest/gtest.h>

using http_test::CurlResult;
using http_test::HttpTestServer;

namespace {

// GoogleTest builds a new fixture object for each test, so users, sessions and switched options do
// not carry over from one test to the next.
class HttpProcessorRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server = std::make_unique<HttpTestServer>(m_folder.path()); }

    static QJsonObject json(const CurlResult &result)
    {
        // A body that is not a JSON object turns into an empty object, so a comparison with the
        // expected keys fails instead of crashing.
        return QJsonDocument::fromJson(result.body).object();
    }

    // The headers every answer of the processor carries.
    static void expectCommonHeaders(const CurlResult &result, const std::string &what)
    {
        // The values are compared as whole strings, so even a changed order of the listed names or
        // a missing space fails here.
        EXPECT_EQ(result.header("Access-Control-Allow-Headers"),
            "Authorization, Origin, X-Requested-With, Content-Type, Accept, X-Filter")
            << what;
        EXPECT_EQ(result.header("Access-Control-Allow-Methods"), "HEAD, GET, OPTIONS, POST, PUT, DELETE")
            << what;
        EXPECT_EQ(result.header("Cache-Control"), "private, max-age=0, s-maxage=0, no-cache, no-store")
            << what;
        EXPECT_EQ(result.header("X-Content-Type-Options"), "nosniff") << what;
    }

    // Sends the bytes over TLS and returns all that comes back until the server closes.
    QByteArray rawTlsExchange(const QByteArray &bytes) const
    {
        // The socket belongs to the calling thread, so its signals arrive only while one of the
        // waits below runs the event loop.
        QSslSocket socket;
        // With verification off, the handshake does not depend on the test machine trusting the
        // server's certificate.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port());
        QByteArray received;
        QObject::connect(&socket, &QSslSocket::readyRead, [&] { received += socket.readAll(); });
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return socket.isEncrypted(); }, 60000));
        socket.write(bytes);
        // The wait ends on disconnection, not on a complete answer. Use this helper only for
        // requests after which the server closes, because a connection kept alive would run into
        // the 60000 ms limit and fail.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 60000));
        // Picks up bytes still buffered in the socket that the readyRead handler has not taken.
        received += socket.readAll();
        return received;
    }

    // Declared before the server so that it is destroyed after it: the folder outlives the server
    // that was given its path.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<HttpTestServer> m_server;
};

} // namespace

TEST_F(HttpProcessorRoutingTest, AnswersBeforeRoutingAndUnknownPaths)
{
    struct Case
    {
        // An empty errorText means that only the status and the common headers are checked, not
        // the body.
        QStringList arguments;
        int status;
        QString errorText;
    };
    const QString port = QString::number(m_server->port());
    // A header given to curl as "Host:" with no value is left out of the request. The prefix
    // "/api/v" alone makes a path an API path: "/api/version" matches it and gets the 400 with a
    // JSON error, while "/API/v1/rooms" does not and gets a plain 404. A known path with an
    // unsupported method, such as GET on the login, is answered like an unknown path.
    const QList<Case> cases = {
        // A missing Host comes before the redirect, on a static path too.
        {{"-H", "Host:", m_server->url("/index.html", "http")}, 400, {}},
        {{"-H", "Host:", m_server->url("/api/v1/status")}, 400, {}},
        {{"-H", "Host: a b", m_server->url("/api/v1/status")}, 400, {}},
        {{"-H", "Host: evil.org/x", m_server->url("/api/v1/status")}, 400, {}},
        {{"-X", "OPTIONS", m_server->url("/api/v1/rooms")}, 204, {}},
        {{"-X", "OPTIONS", m_server->url("/anything")}, 204, {}},
        {{m_server->url("/api/version")}, 400, "Wrong request path"},
        {{m_server->url("/api/v1/nothing")}, 400, "Wrong request path"},
        {{"-X", "PUT", m_server->url("/api/v1/rooms/5/messages")}, 400, "Wrong request path"},
        {{"-X", "GET", m_server->url("/api/v1/login")}, 400, "Wrong request path"},
        // Not under "/api/v" (case matters): a static path, of the browser client's files.
        {{m_server->url("/API/v1/rooms")}, 404, {}},
        {{m_server->url("/")}, 200, {}},
        {{m_server->url("/static/js/x.js?v=2")}, 404, {}},
    };
    for (const Case &testCase : cases) {
        const CurlResult result = m_server->curl(testCase.arguments);
        const std::string what = testCase.arguments.join(' ').toStdString();
        // An HTTP error still counts as a completed transfer for curl, so the exit code is 0 for
        // the 400 and 404 rows too.
        EXPECT_EQ(result.exitCode, 0) << what << result.errors.toStdString();
        EXPECT_EQ(result.status, testCase.status) << what;
        expectCommonHeaders(result, what);
        if (!testCase.errorText.isEmpty()) {
            EXPECT_EQ(result.header("Content-Type"), "application/json") << what;
            // Comparing the whole object also catches an extra key in the error body.
            EXPECT_EQ(json(result),
                QJsonObject({{"errorText", testCase.errorText}, {"httpStatusCode", testCase.status}}))
                << what;
        }
    }

    // Plain text is redirected to the same target over TLS at the listen address.
    const CurlResult plain = m_server->curl({m_server->url("/api/v1/rooms?x=1", "http")});
    EXPECT_EQ(plain.status, 301);
    EXPECT_EQ(plain.header("Location"), "https://127.0.0.1:" + port + "/api/v1/rooms?x=1");
    EXPECT_EQ(plain.header("X-Content-Type-Options"), "nosniff");
    // The data option makes curl send a POST, so this covers a redirect for a request with a body,
    // its query kept.
    const CurlResult plainWithBody
        = m_server->curl({"--data-binary", "{}", m_server->url("/api/v1/login?a=b", "http")});
    EXPECT_EQ(plainWithBody.status, 301);
    EXPECT_EQ(plainWithBody.header("Location"), "https://127.0.0.1:" + port + "/api/v1/login?a=b");
}

TEST_F(HttpProcessorRoutingTest, SwitchedOffWebApiAndWebClientAbortTheConnection)
{
    m_server->createUser(1);
    const QString basic
        = "Authorization: Basic " + QString::fromLatin1(QByteArray("user1:password1").toBase64());
    // The first switch governs the API and the second the static files, as the two halves of this
    // test show. With the API off, even the unknown "/api/version" is cut off rather than answered
    // with the 400 of the routing test.
    m_server->setWebClientOptions(false, true);
    for (const QStringList &arguments : QList<QStringList> {
             {m_server->url("/api/version")},
             {m_server->url("/api/v1/status"), "-H", basic},
             {"--data-binary", R"({"userName": "user1", "password": "password1"})",
                 m_server->url("/api/v1/login")},
         }) {
        const CurlResult result = m_server->curl(arguments);
        EXPECT_NE(result.exitCode, 0) << arguments.join(' ').toStdString();
        // Status 0 together with a failed exit code means that curl received no HTTP answer at
        // all, not an error page.
        EXPECT_EQ(result.status, 0) << arguments.join(' ').toStdString();
    }
    // Static paths are still answered, and OPTIONS too.
    EXPECT_EQ(m_server->curl({m_server->url("/index.html")}).status, 200);
    EXPECT_EQ(m_server->curl({"-X", "OPTIONS", m_server->url("/api/v1/status")}).status, 204);

    m_server->setWebClientOptions(true, false);
    const CurlResult staticPath = m_server->curl({m_server->url("/index.html")});
    EXPECT_NE(staticPath.exitCode, 0);
    EXPECT_EQ(staticPath.status, 0);
    EXPECT_EQ(m_server->curl({m_server->url("/api/v1/status"), "-H", basic}).status, 200);
}

TEST_F(HttpProcessorRoutingTest, TheRedirectNamesTheServerWhateverTheHostField)
{
    // Neither the name nor the port of the field is used: the port is the one the connection
    // reached.
    const QString own = QStringLiteral("https://127.0.0.1:%1/api/v1/rooms?x=1").arg(m_server->port());
    // Each value differs from the server's own address in name, port or both, yet the expected
    // Location is the same for all four.
    for (const char *host : {"evil.example", "evil.example:8443", "[::1]:444", "127.0.0.1:1"}) {
        const CurlResult result = m_server->curl(
            {"-H", QStringLiteral("Host: ") + host, m_server->url("/api/v1/rooms?x=1", "http")});
        EXPECT_EQ(result.status, 301) << host;
        EXPECT_EQ(result.header("Location"), own) << host;
    }
    // A target that is not a path cannot carry the redirect elsewhere.
    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    QByteArray received;
    QObject::connect(&plain, &QTcpSocket::readyRead, [&] { received += plain.readAll(); });
    // An assertion, since writing to a socket that never connected would make the checks below
    // meaningless.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return plain.state() == QAbstractSocket::ConnectedState; }, 60000));
    plain.write("GET @evil.example/x HTTP/1.1\r\nHost: 127.0.0.1:8443\r\n\r\n");
    // Waits for the end of the head only, so the test does not need the server to close the
    // connection.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return received.contains("\r\n\r\n"); }, 60000));
    EXPECT_TRUE(received.startsWith("HTTP/1.1 301 ")) << received.toStdString();
    // The line breaks on both sides pin the complete header line, so nothing may follow the final
    // "/".
    EXPECT_TRUE(received.contains(
        QStringLiteral("\r\nLocation: https://127.0.0.1:%1/\r\n").arg(m_server->port()).toLatin1()))
        << received.toStdString();
}

TEST_F(HttpProcessorRoutingTest, HostNamesMayHoldUnderscores)
{
    m_server->createUser(1);
    const QString basic
        = "Authorization: Basic " + QString::fromLatin1(QByteArray("user1:password1").toBase64());
    const QString port = QString::number(m_server->port());
    // Only the Host field changes; curl still connects to the address in the URL, so none of these
    // names has to resolve. The last one has a leading underscore and no port.
    for (const QString &host : QStringList {"my_host:" + port, "chat_server.intra_net:" + port, "_x"}) {
        EXPECT_EQ(m_server->curl({"-H", "Host: " + host, m_server->url("/")}).status, 200)
            << host.toStdString();
        EXPECT_EQ(
            m_server->curl({"-H", "Host: " + host, "-H", basic, m_server->url("/api/v1/status")}).status, 200)
            << host.toStdString();
    }
    // Allowing underscores must not loosen the rest: a space in the name is still refused.
    EXPECT_EQ(m_server->curl({"-H", "Host: my host", m_server->url("/")}).status, 400);
}

TEST_F(HttpProcessorRoutingTest, ABodyOnAMethodWithoutOneIsRefusedNotRunAsASecondRequest)
{
    m_server->createUser(1);
    const QByteArray basic = "Authorization: Basic " + QByteArray("user1:password1").toBase64() + "\r\n";
    // A complete logout request that travels as the body of the outer one. If the server left this
    // body unread on the connection, it would parse it as the next request and answer twice.
    const QByteArray hidden = "POST /api/v1/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic + "\r\n";
    for (const QByteArray method : {"GET", "HEAD", "DELETE", "OPTIONS"}) {
        SCOPED_TRACE(method.toStdString());
        const QByteArray received = rawTlsExchange(method + " /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + basic + "Content-Length: " + QByteArray::number(hidden.size()) + "\r\n\r\n" + hidden);
        EXPECT_TRUE(received.startsWith("HTTP/1.1 400 Bad Request\r\n")) << received.toStdString();
        // One status line means one answer. Since the helper returns on disconnection, the test
        // also requires the server to close after refusing.
        EXPECT_EQ(received.count("HTTP/1.1 "), 1) << received.toStdString();
    }
    // Both framings at once: the proxy in front may read the other one.
    const QByteArray both = rawTlsExchange("POST /api/v1/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic
        + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
    // The body "0\r\n\r\n" is exactly 5 bytes, so both framings agree on where it ends. The 400 is
    // thus for sending both fields, not for a mismatch between them.
    EXPECT_TRUE(both.startsWith("HTTP/1.1 400 Bad Request\r\n")) << both.toStdString();
    EXPECT_EQ(both.count("HTTP/1.1 "), 1) << both.toStdString();
    // This request carries no credentials and still gets 400, so the refusal does not depend on a
    // login.
    EXPECT_EQ(
        m_server->curl({"-X", "GET", "--data-binary", "x", m_server->url("/api/v1/status")}).status, 400);
}

TEST_F(HttpProcessorRoutingTest, CookieWritesMustComeFromTheServersOwnPagesAsJson)
{
    m_server->createUser(1);
    const QString cookie = "Cookie: SorbelUserSessionId="
        + QString::fromLatin1(m_server->createSession(1)->userSessionId().toHex());
    const QString bearer
        = "Authorization: Bearer " + QString::fromLatin1(m_server->createAccessToken(1).toHex());
    // Scheme, host and port all count: the table below has the same host and port with http, and
    // that is refused.
    const QString ownOrigin = "Origin: https://127.0.0.1:" + QString::number(m_server->port());
    const QString json = QStringLiteral("Content-Type: application/json");
    const QString login = R"({"userName": "user1", "password": "password1"})";
    struct Case
    {
        QStringList arguments;
        int status;
    };
    // The 403 rows fail on the Origin, the 415 rows on the content type. Where no type is given,
    // curl labels the data as a form, which is refused next to the cookie but accepted for the
    // final login, which has neither cookie nor Origin. The DELETE names a message this test never
    // creates, so the origin is judged without needing one.
    const QList<Case> cases = {
        {{"-X", "POST", "-H", cookie, "-H", "Origin: https://evil.example", m_server->url("/api/v1/logout")},
            403},
        {{"-X", "POST", "-H", cookie, "-H", "Origin: null", m_server->url("/api/v1/logout")}, 403},
        {{"-X", "POST", "-H", cookie, "-H", "Origin: http://127.0.0.1:" + QString::number(m_server->port()),
             m_server->url("/api/v1/logout")},
            403},
        {{"-X", "DELETE", "-H", cookie, "-H", "Origin: https://chat.example.evil",
             m_server->url("/api/v1/messages/1")},
            403},
        {{"-H", cookie, "-H", ownOrigin, "--data-binary", "{}", "-H", "Content-Type: text/plain",
             m_server->url("/api/v1/logout")},
            415},
        {{"-H", cookie, "--data-binary", "{}", m_server->url("/api/v1/logout")}, 415},
        // A login led by another site's page would sign the browser in as someone else.
        {{"-H", "Origin: https://evil.example", "-H", json, "--data-binary", login,
             m_server->url("/api/v1/login")},
            403},
        // Reading is not changed, nor are callers that bring their own credentials.
        {{"-H", cookie, "-H", "Origin: https://evil.example", m_server->url("/api/v1/status")}, 200},
        // Programs other than browsers send no Origin.
        {{"--data-binary", login, m_server->url("/api/v1/login")}, 200},
    };
    // The rows share one session and run in order, so a logout wrongly carried out would make the
    // later status row fail.
    for (const Case &c : cases) {
        const CurlResult result = m_server->curl(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.status, c.status) << what << result.body.toStdString();
        if (c.status == 403) {
            EXPECT_EQ(QJsonDocument::fromJson(result.body).object().value("errorText"), "Origin not allowed")
                << what;
        }
    }
    // The session outlived every refused logout; its own page ends it.
    EXPECT_EQ(m_server->curl({"-H", cookie, m_server->url("/api/v1/status")}).status, 200);
    EXPECT_EQ(m_server
                  ->curl({"-H", cookie, "-H", ownOrigin, "-H", json, "--data-binary", "{}",
                      m_server->url("/api/v1/logout")})
                  .status,
        200);
    // Only success is ruled out; the exact status for an ended session is left open.
    EXPECT_NE(m_server->curl({"-H", cookie, m_server->url("/api/v1/status")}).status, 200);
    // A caller with its own credentials is not held to a browser's rules.
    EXPECT_EQ(m_server
                  ->curl({"-H", bearer, "-H", "Origin: https://evil.example", "-H",
                      "Content-Type: text/plain", "--data-binary", "{}", m_server->url("/api/v1/logout")})
                  .status,
        200);
}
