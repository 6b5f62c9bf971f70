#include "support/HttpTestServer.h"

#include "SorbelServer.h"
#include "SorbelServerConfig.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using http_test::HttpTestServer;

namespace {

// Sends the bytes on a plain connection and returns all that comes back until the server
// closes, with the server's port written as PORT.
QByteArray plainRedirectExchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return socket.state() == QAbstractSocket::ConnectedState; }, 60000));
    socket.write(bytes);
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 60000))
        << bytes.toStdString();
    received += socket.readAll();
    return received.replace(":" + QByteArray::number(port) + "/", ":PORT/");
}

// The first answer of an exchange without its Connection field.
QByteArray plainRedirectFirstAnswerWithoutConnection(const QByteArray &received)
{
    const qsizetype end = received.indexOf("\r\n\r\n");
    QByteArray answer = end < 0 ? received : received.first(end + 4);
    const qsizetype field = answer.indexOf("\r\nConnection: ");
    if (field >= 0)
        answer.remove(field + 2, answer.indexOf("\r\n", field + 2) - field);
    return answer;
}

} // namespace

// A plain request whose answer is only the redirect (or the refusal without a Host) is
// answered where it is detected: the web server's thread never sees the connection, and the
// client receives the bytes the web server writes for it, apart from the Connection field:
// there, a connection gets one answer, which says "Connection: close", and is closed after it.
// A request with a body still goes to the web server.
TEST(PlainRedirectWhereDetectedTest, TheAnswerIsTheWebServersByteForByte)
{
    test_support::TemporaryFolder detectedFolder;
    test_support::TemporaryFolder webFolder;
    HttpTestServer detected(detectedFolder.path());
    HttpTestServer web(webFolder.path(), QString(),
        [](SorbelServerConfig &config) { config.listenerSettings.redirectsPlainHttpWhereDetected = false; });
    int detectedHandedOver = 0;
    int webHandedOver = 0;
    QObject::connect(detected.server(), &SorbelServer::newHttpConnection, [&] { ++detectedHandedOver; });
    QObject::connect(detected.server(), &SorbelServer::newWebSocketConnection, [&] { ++detectedHandedOver; });
    QObject::connect(web.server(), &SorbelServer::newHttpConnection, [&] { ++webHandedOver; });
    QObject::connect(web.server(), &SorbelServer::newWebSocketConnection, [&] { ++webHandedOver; });

    const QList<QByteArray> requests = {
        "GET /api/v1/rooms?x=1 HTTP/1.1\r\nHost: evil.example:8443\r\n\r\n",
        "HEAD /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET @evil.example/x HTTP/1.0\r\nHost: a\r\n\r\n",
        "GET / HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: a/b\r\n\r\n",
        "GET /stream HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
        // Kept alive: the web server answers each request; where detected, the first only.
        "GET /a HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n"
        "GET /b HTTP/1.1\r\nHost: x\r\nConnection: Keep-Alive\r\n\r\nGET /c HTTP/1.1\r\nHost: x\r\n\r\n",
    };
    for (const QByteArray &request : requests) {
        const QByteArray answer = plainRedirectExchange(detected.port(), request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 ")) << request.toStdString();
        EXPECT_EQ(answer.count("HTTP/1.1 "), 1) << request.toStdString();
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"))
            << request.toStdString();
        EXPECT_EQ(plainRedirectFirstAnswerWithoutConnection(answer),
            plainRedirectFirstAnswerWithoutConnection(plainRedirectExchange(web.port(), request)))
            << request.toStdString();
    }
    EXPECT_EQ(detectedHandedOver, 0);
    EXPECT_EQ(webHandedOver, requests.size());

    // The bytes themselves.
    EXPECT_EQ(plainRedirectExchange(detected.port(), requests.first()),
        "HTTP/1.1 301 Moved Permanently\r\n"
        "Access-Control-Allow-Headers: Authorization, Origin, X-Requested-With, Content-Type, Accept, "
        "X-Filter\r\n"
        "Access-Control-Allow-Methods: HEAD, GET, OPTIONS, POST, PUT, DELETE\r\n"
        "Cache-Control: private, max-age=0, s-maxage=0, no-cache, no-store\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Location: https://127.0.0.1:PORT/api/v1/rooms?x=1\r\n"
        "Connection: close\r\n"
        "Content-Length: 0\r\n"
        "\r\n");
    EXPECT_EQ(plainRedirectExchange(detected.port(), requests.last()),
        "HTTP/1.1 301 Moved Permanently\r\n"
        "Access-Control-Allow-Headers: Authorization, Origin, X-Requested-With, Content-Type, Accept, "
        "X-Filter\r\n"
        "Access-Control-Allow-Methods: HEAD, GET, OPTIONS, POST, PUT, DELETE\r\n"
        "Cache-Control: private, max-age=0, s-maxage=0, no-cache, no-store\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Location: https://127.0.0.1:PORT/a\r\n"
        "Connection: close\r\n"
        "Content-Length: 0\r\n"
        "\r\n");
    const QByteArray keptAliveByTheWebServer = plainRedirectExchange(web.port(), requests.last());
    EXPECT_EQ(
        keptAliveByTheWebServer.count("HTTP/1.1 301 Moved Permanently\r\nConnection: keep-alive\r\n"), 2);

    // With a body: the web server's, as before.
    const QByteArray withBody = "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
    const QByteArray answer = plainRedirectExchange(detected.port(), withBody);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 301 Moved Permanently\r\n")) << answer.toStdString();
    EXPECT_EQ(answer, plainRedirectExchange(web.port(), withBody));
    EXPECT_EQ(detectedHandedOver, 1);
}
