/*
 * Provides the server side and the clients for tests that talk HTTP over real sockets. startServer
 * builds a test server and a listener for the chosen transport; accepted sockets pass through
 * handOver to the server, whose httpRequest signal leads to answer, where the path selects the
 * reply. Clients are either a raw socket or a separate process such as curl. Server and test share
 * one thread, so waiting for a client has to keep the event loop turning, or the server could not
 * answer.
 */
#include "HttpServerFixture.h"

#include "HttpMultipartPartDevice.h"
#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpSession.h"

#include "ssl/TlsServerContext.h"
#include "ssl/TlsServerSocket.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TlsTestListener.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

// Waits for the connection but does not report a failed one, so callers that depend on it should
// ask isConnected. A local address has to be bound before connecting; it decides which peer
// address the server sees.
HttpRawClient::HttpRawClient(quint16 port, bool tls, const QHostAddress &localAddress)
{
    if (tls) {
        auto *socket = new QSslSocket();
        if (!localAddress.isNull()) {
            socket->bind(localAddress);
        }
        // The test certificate is self-signed, so verifying it would end the handshake.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket.reset(socket);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        // The TCP connection is up before the handshake is over, so this waits for encryption and
        // not just for the connected state.
        test_support::runEventLoopUntil([socket] { return socket->isEncrypted(); });
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        if (!localAddress.isNull()) {
            m_socket->bind(localAddress);
        }
        m_socket->connectToHost(QHostAddress::LocalHost, port);
        test_support::runEventLoopUntil(
            [this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
    }
    // The lambda keeps a pointer to this client, so the client must stay where it is in memory as
    // long as its socket lives.
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] { collect(); });
}

bool HttpRawClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpRawClient::collect()
{
    m_received += m_socket->readAll();
}

void HttpRawClient::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
    // Flushing writes what the socket can take now, without waiting for the next turn of the event
    // loop.
    m_socket->flush();
}

// Returns all bytes received since the connection began, also after a timeout, so the caller has
// to check the content. Nothing is removed between calls: a text that was already in an earlier
// answer is found at once.
QByteArray HttpRawClient::waitFor(const QByteArray &text, int timeoutMs)
{
    test_support::runEventLoopUntil([this, &text] { return m_received.contains(text); }, timeoutMs);
    return m_received;
}

bool HttpRawClient::waitClosed(int timeoutMs)
{
    return test_support::runEventLoopUntil(
        [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

// Makes a key and certificate on the first call and keeps the configuration for the rest of the
// process. On failure it records a test failure and returns the default configuration without a
// certificate; that result is kept as well, so later calls do not try again.
QSslConfiguration httpTestTlsConfiguration()
{
    static QSslConfiguration configuration = [] {
        QSslConfiguration result = QSslConfiguration::defaultConfiguration();
        static QTemporaryDir folder;
        QProcess openssl;
        // With -nodes the key file has no passphrase, so it can be read directly below. The key
        // type ec has to match QSsl::Ec there.
        openssl.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                "2", "-subj", "/CN=127.0.0.1", "-keyout", folder.filePath("key.pem"), "-out",
                folder.filePath("cert.pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            ADD_FAILURE() << "openssl could not make a certificate: "
                          << openssl.readAllStandardError().toStdString();
            return result;
        }
        QFile certificate(folder.filePath("cert.pem"));
        QFile key(folder.filePath("key.pem"));
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "certificate files missing";
            return result;
        }
        result.setLocalCertificate(QSslCertificate(certificate.readAll()));
        result.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        return result;
    }();
    return configuration;
}

// The order matters. The test's callback goes first, so no late request reaches a test that is
// ending; the listener goes before the server, because its handlers use m_server for each new
// connection. The short turn of the event loop lets queued events run.
void HttpServerFixture::TearDown()
{
    m_onRequest = nullptr;
    m_listener.reset();
    m_server.reset();
    test_support::runEventLoopFor(1);
}

namespace {

// Vets request heads as an application would before reading uploads: "/guarded" is refused
// with 401 before any body byte is read.
class HttpTestServer : public HttpServer
{
public:
    using HttpServer::HttpServer;

    bool acceptRequestHead(HttpRequestContext *context) override
    {
        // An application names the account of a request, and the size of an answer it knows
        // before making it, once it has read the head.
        const QString account = context->request()->headers().header("X-Account");
        if (!account.isEmpty()) {
            context->request()->setBudgetAccount(account);
        }
        // A request with ?reserve=5000 announces a body of 5000 bytes. This and the account come
        // before the path check, so they apply to /guarded as well.
        if (context->request()->queryItems().contains("reserve")) {
            context->response()->setBodyReservation(
                context->request()->queryItems().item("reserve").value().toLongLong());
        }
        if (context->request()->path() != "/guarded") {
            return true;
        }
        context->response()->setStatusCode(401);
        context->response()->setMessageBody(QByteArray("no"));
        return false;
    }

    // The body is built from the status already set on the response, so a 413 gives
    // {"httpStatusCode": 413}.
    void prepareRefusal(HttpRequestContext *context) override
    {
        HttpResponse *response = context->response();
        response->setContentType("application/json");
        response->setMessageBody(
            "{\"httpStatusCode\": " + QByteArray::number(response->statusCode().value()) + "}");
    }
};

// Hands every connection over as an unencrypted QSslSocket.
class HttpTestPlainSslServer : public QTcpServer
{
protected:
    // The base class would create a plain QTcpSocket here. Adding the QSslSocket to the pending
    // queue lets startServer fetch it with nextPendingConnection as usual.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor)) {
            addPendingConnection(socket);
        } else {
            delete socket;
        }
    }
};

// Accepts connections with the server's own TLS socket and hands each over once its
// handshake is done.
class HttpTestServerTlsListener : public QTcpServer
{
public:
    // The callback takes the place of the pending queue: sockets of this listener are never added
    // to it, so hasPendingConnections stays false. One TLS context is made here and shared by all
    // connections.
    HttpTestServerTlsListener(std::function<void(QTcpSocket *)> handOver)
        : m_handOver(std::move(handOver))
    {
        const QSslConfiguration configuration = httpTestTlsConfiguration();
        m_context = TlsServerContext::create(configuration.localCertificate(), configuration.privateKey());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new TlsServerSocket(this);
        // When the socket does not adopt the descriptor, it is closed here by hand. After adoption
        // the failure path below only deletes the socket.
        if (!socket->adoptDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        if (m_context == nullptr || m_context->isNull() || !socket->startServerEncryption(m_context)) {
            ADD_FAILURE() << "TLS did not start";
            delete socket;
            return;
        }
        connect(socket, &TlsServerSocket::encrypted, this, [this, socket] { m_handOver(socket); });
    }

private:
    std::function<void(QTcpSocket *)> m_handOver;
    std::shared_ptr<TlsServerContext> m_context;
};

} // namespace

// Call this once m_limits is set, since the server takes the limits when it is built. m_isTls
// decides the scheme that url gives, and both TLS transports set it.
void HttpServerFixture::startServer(HttpTestTransport transport)
{
    const bool tls = transport == HttpTestTransport::Tls;
    m_isTls = tls;
    m_server = std::make_unique<HttpTestServer>(m_limits);
    QObject::connect(m_server.get(), &HttpServer::httpRequest, m_server.get(),
        [this](HttpRequestContext *context) { answer(context); });
    if (tls) {
        auto *listener = new QSslServer();
        listener->setSslConfiguration(httpTestTlsConfiguration());
        test_support::keepSlowHandshakes(listener);
        m_listener.reset(listener);
        // QSslServer queues a connection only after its handshake, and this signal follows the
        // queueing. One signal may find several sockets waiting, hence the loop.
        QObject::connect(listener, &QSslServer::pendingConnectionAvailable, listener, [this, listener] {
            while (listener->hasPendingConnections()) {
                handOver(listener->nextPendingConnection());
            }
        });
    } else if (transport == HttpTestTransport::ServerTls) {
        m_isTls = true;
        m_listener
            = std::make_unique<HttpTestServerTlsListener>([this](QTcpSocket *socket) { handOver(socket); });
    } else {
        if (transport == HttpTestTransport::PlainSslSocket) {
            m_listener = std::make_unique<HttpTestPlainSslServer>();
        } else {
            m_listener = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_listener.get(), &QTcpServer::newConnection, m_listener.get(), [this] {
            while (m_listener->hasPendingConnections()) {
                handOver(m_listener->nextPendingConnection());
            }
        });
    }
    // Port 0 lets the system pick a free port, so tests can run side by side. A failed ASSERT
    // leaves only this function, not the test that called it.
    ASSERT_TRUE(m_listener->listen(QHostAddress::LocalHost, 0));
}

void HttpServerFixture::handOver(QTcpSocket *socket)
{
    m_server->handleIncomingConnection(socket);
    // Counts readyRead signals, not bytes. With the server as context object, counting ends when
    // the server is destroyed.
    QObject::connect(socket, &QTcpSocket::readyRead, m_server.get(), [this] { ++m_serverReads; });
}

QString HttpServerFixture::url(const QString &path) const
{
    // The path goes in last, so a sequence such as %20 in it cannot be taken for a place marker by
    // a later arg call.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_isTls ? "https" : "http").arg(port()).arg(path);
}

// Problems are recorded as test failures and a result is still returned: a default one if the
// program does not start, or whatever it had printed if it was killed at the timeout.
HttpPeerResult HttpServerFixture::runProcess(
    const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    HttpPeerResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << program.toStdString()
                      << " is missing: install it with scripts/install-dependencies.sh";
        return result;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Closing the input lets a program that reads to the end of it finish; QProcess first writes
    // what is still waiting.
    process.closeWriteChannel();
    // The server runs on this thread: keep its event loop turning while the peer works.
    const bool finished = test_support::runEventLoopUntil(
        [&process] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

HttpPeerResult HttpServerFixture::runCurl(const QStringList &arguments, int timeoutMs)
{
    // With -sS curl hides its progress meter but still prints errors, so empty error output means
    // no complaint. --http1.1 keeps it from negotiating HTTP/2 over TLS, and -k accepts the
    // self-signed certificate.
    return runProcess(
        QStringLiteral("curl"), QStringList({"-sS", "--http1.1", "-k"}) + arguments, QByteArray(), timeoutMs);
}

// The test's callback runs first, and the path is then handled as usual. A test that wants to give
// the answer itself therefore asks for /held, where nothing is sent.
void HttpServerFixture::answer(HttpRequestContext *context)
{
    ++m_requestCount;
    if (m_onRequest) {
        m_onRequest(context);
    }
    HttpRequest *request = context->request();
    HttpResponse *response = context->response();
    const QString path = request->path();
    const HttpQueryItems &query = request->queryItems();
    if (path == "/hello") {
        response->setContentType("text/plain");
        response->sendMessageBody("hello");
    } else if (path == "/framing") {
        // Framing fields are the kit's: these go.
        response->headers().addHeader("Content-Length", "99");
        response->headers().addHeader("Transfer-Encoding", "chunked");
        response->sendStatusCode(200);
    } else if (path == "/close") {
        response->headers().setHeader("Connection", "close");
        response->sendMessageBody("bye");
    } else if (path == "/echo") {
        if (!request->headers().isMultipart()) {
            response->sendMessageBody(request->body()->data());
            return;
        }
        QByteArray lines;
        // part gives a null result past the last index, which ends the loop. Each part becomes one
        // line: name, file name, size and hash.
        for (int i = 0; auto part = request->body()->part(i); ++i) {
            part->open(QIODevice::ReadOnly);
            const QByteArray content = part->readAll();
            lines += part->contentDispositionParameters().header("name").toUtf8() + '|'
                + part->contentDispositionParameters().header("filename").toUtf8() + '|'
                + QByteArray::number(content.size()) + '|'
                + QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex() + '\n';
        }
        response->sendMessageBody(lines);
    } else if (path == "/file") {
        const QString type = query.contains("type") ? query.item("type").value() : "application/octet-stream";
        response->setContentType(type);
        // The file is passed on even if it could not be opened; a closed device then gives a
        // response without a body.
        auto *file = new QFile(query.item("path").value());
        file->open(QIODevice::ReadOnly);
        response->setMessageBody(file);
    } else if (path == "/session") {
        HttpSession *session = context->session();
        response->sendMessageBody(session != nullptr ? session->id() : QByteArray());
    } else if (path == "/status") {
        response->sendStatusCode(query.item("code").value().toInt());
    } else if (path == "/redirect") {
        response->redirect("/hello", query.item("code").value().toInt());
    } else if (path == "/bulk") {
        // A large answer to a small request, made later as work done elsewhere is.
        const QPointer<HttpRequestContext> guarded = context;
        // The body is built now because the request may be gone when the timer fires. bytes=5 and
        // fill=x give xxxxx; fill needs at least one character, as at(0) requires.
        const QByteArray body(
            query.item("bytes").value().toInt(), query.item("fill").value().at(0).toLatin1());
        // The server as context object cancels the timer when it is destroyed. The guarded pointer
        // turns null if the context goes first, for instance before a long delay ends, and then
        // nothing is sent.
        QTimer::singleShot(query.item("ms").value().toInt(), m_server.get(), [guarded, body] {
            if (guarded) {
                guarded->response()->setContentType("text/plain");
                guarded->response()->sendMessageBody(body);
            }
        });
    } else if (path == "/held") {
        // Answered by the test itself, or never.
    } else if (path == "/defer") {
        // Different delays on several requests let a test have later ones ready before earlier
        // ones. The text is copied out of the query for the same reason as the body above.
        const QPointer<HttpRequestContext> guarded = context;
        const QString text = query.item("text").value();
        QTimer::singleShot(query.item("ms").value().toInt(), m_server.get(), [guarded, text] {
            if (guarded) {
                guarded->response()->setContentType("text/plain");
                guarded->response()->sendMessageBody(text.toUtf8());
            }
        });
    } else {
        response->sendStatusCode(404);
    }
}
