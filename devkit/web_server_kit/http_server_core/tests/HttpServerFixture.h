#pragma once

#include <functional>

#include "HttpServer.h"
#include "HttpServerLimits.h"

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

class HttpRequestContext;

// The output of one run of a real client program.
struct HttpPeerResult
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// How the test server accepts connections: plain sockets, plain connections handed over
// as unencrypted QSslSockets, TLS by QSslSocket, or TLS by the server's own TLS socket
// (TlsServerSocket), handed over once encrypted, as the server core does.
enum class HttpTestTransport { Plain, PlainSslSocket, Tls, ServerTls };

// A raw client connection for byte-exact exchanges.
class HttpRawClient
{
public:
    // With a local address the client connects from it (any of 127.0.0.0/8 for a peer of its own).
    HttpRawClient(quint16 port, bool tls, const QHostAddress &localAddress = QHostAddress());

    bool isConnected() const;
    void send(const QByteArray &bytes);
    // Waits until what was received contains the text (or the time passes); returns it all.
    QByteArray waitFor(const QByteArray &text, int timeoutMs = 30000);
    // Waits until the server has closed the connection.
    bool waitClosed(int timeoutMs = 30000);
    QByteArray received() const { return m_received; }
    QTcpSocket *socket() const { return m_socket.get(); }

private:
    void collect();

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
};

// A kit server on 127.0.0.1 (plain or TLS) with a small test application:
//   /hello            "hello" as text/plain
//   /echo             the body; for multipart bodies one line per part: name|filename|size|sha1
//   /file?path=P&type=T   the file P with Content-Type T (default application/octet-stream)
//   /session          the session id
//   /status?code=N    an empty answer with status N
//   /redirect?code=N  a redirect to /hello with code N
//   /defer?ms=N&text=X   X as text/plain after N ms
//   /close            "bye" with "Connection: close"
//   /guarded          refused with 401 "no" as soon as its head is read
//   /bulk?ms=N&bytes=B&fill=C   B bytes of C after N ms
//   /held             not answered by the fixture
// A field "X-Account" names the request's account; a query item "reserve=B" tells the kit,
// with the head, that the answer takes B bytes.
//   /framing          no body, after setting its own Content-Length and Transfer-Encoding
// Requests the kit refuses itself are answered with {"httpStatusCode": N} as JSON.
class HttpServerFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    void startServer(HttpTestTransport transport = HttpTestTransport::Plain);
    quint16 port() const { return m_listener->serverPort(); }
    QString url(const QString &path) const;
    HttpPeerResult runCurl(const QStringList &arguments, int timeoutMs = 60000);
    HttpPeerResult runProcess(
        const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs = 60000);

    HttpServerLimits m_limits;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<QTcpServer> m_listener;
    bool m_isTls = false;
    int m_requestCount = 0;
    // readyRead signals of the server's sockets, counted after the kit has handled each one:
    // when it grows, the kit has read what had arrived.
    int m_serverReads = 0;
    // Called with each request as it reaches the application.
    std::function<void(HttpRequestContext *)> m_onRequest;

private:
    void handOver(QTcpSocket *socket);
    void answer(HttpRequestContext *context);
};

// A self-signed certificate for 127.0.0.1, made once with the openssl tool.
QSslConfiguration httpTestTlsConfiguration();
