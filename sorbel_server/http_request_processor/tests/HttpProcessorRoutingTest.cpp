#include "support/HttpTestServer.h"

#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using http_test::CurlResult;
using http_test::HttpTestServer;

namespace {

class HttpProcessorRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server = std::make_unique<HttpTestServer>(m_folder.path()); }

    static QJsonObject json(const CurlResult &result)
    {
        return QJsonDocument::fromJson(result.body).object();
    }

    // The headers every answer of the processor carries.
    static void expectCommonHeaders(const CurlResult &result, const std::string &what)
    {
        EXPECT_EQ(result.header("Access-Control-Allow-Headers"),
            "Authorization, Origin, X-Requested-With, Content-Type, Accept, X-Filter")
            << what;
        EXPECT_EQ(result.header("Access-Control-Allow-Methods"), "HEAD, GET, OPTIONS, POST, PUT, DELETE")
            << what;
        EXPECT_EQ(result.header("Cache-Control"), "private, max-age=0, s-maxage=0, no-cache, no-store")
            << what;
        EXPECT_EQ(result.header("X-Content-Type-Options"), "nosniff") << what;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<HttpTestServer> m_server;
};

} // namespace

TEST_F(HttpProcessorRoutingTest, AnswersBeforeRoutingAndUnknownPaths)
{
    struct Case
    {
        QStringList arguments;
        int status;
        QString errorText;
    };
    const QString port = QString::number(m_server->port());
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
        EXPECT_EQ(result.exitCode, 0) << what << result.errors.toStdString();
        EXPECT_EQ(result.status, testCase.status) << what;
        expectCommonHeaders(result, what);
        if (!testCase.errorText.isEmpty()) {
            EXPECT_EQ(result.header("Content-Type"), "application/json") << what;
            EXPECT_EQ(json(result),
                QJsonObject({{"errorText", testCase.errorText}, {"httpStatusCode", testCase.status}}))
                << what;
        }
    }

    // Plain text is redirected to the same address over TLS, the Host kept as sent.
    const CurlResult plain = m_server->curl({m_server->url("/api/v1/rooms?x=1", "http")});
    EXPECT_EQ(plain.status, 301);
    EXPECT_EQ(plain.header("Location"), "https://127.0.0.1:" + port + "/api/v1/rooms?x=1");
    EXPECT_EQ(plain.header("X-Content-Type-Options"), "nosniff");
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
    m_server->setWebClientOptions(false, true);
    for (const QStringList &arguments : QList<QStringList> {
             {m_server->url("/api/version")},
             {m_server->url("/api/v1/status"), "-H", basic},
             {"--data-binary", R"({"userName": "user1", "password": "password1"})",
                 m_server->url("/api/v1/login")},
         }) {
        const CurlResult result = m_server->curl(arguments);
        EXPECT_NE(result.exitCode, 0) << arguments.join(' ').toStdString();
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
