/*
 * Sets up the two kinds of server the login benchmarks measure, both on one RSA-4096 certificate
 * that is made at first use and kept for the process. The whole server reads it from PEM files,
 * listens, and counts resumed handshakes as connections arrive. The echo servers run on a thread
 * with its own event loop: the constructor blocks until that thread has published a port, accepted
 * sockets then go through one shared echo routine, and the destructor ends the loop and joins the
 * thread.
 */
#include "LoginStormServers.h"

#include "BenchmarkSupport.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "listener/TcpListener.h"
#include "ssl/TlsServerContext.h"
#include "ssl/TlsServerSocket.h"

#include <QFile>
#include <QSslServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace benchmark_support {

namespace {

// Both QFile objects close as the function returns, which flushes the PEM text, so the returned
// paths name finished files by the time a server reads them.
SslArgs loginStormWriteTlsFiles(const QTemporaryDir &folder)
{
    QFile certificate(folder.filePath(QStringLiteral("cert.pem")));
    QFile key(folder.filePath(QStringLiteral("key.pem")));
    certificate.open(QIODevice::WriteOnly);
    key.open(QIODevice::WriteOnly);
    certificate.write(loginStormRsaConfiguration().localCertificate().toPem());
    key.write(loginStormRsaConfiguration().privateKey().toPem());
    return SslArgs(certificate.fileName(), key.fileName(), QByteArray());
}

// Takes each descriptor into a TlsServerSocket and starts its handshake.
class LoginStormDescriptorServer : public QTcpServer
{
public:
    LoginStormDescriptorServer(
        std::shared_ptr<TlsServerContext> context, std::function<void(QTcpSocket *)> echo)
        : m_context(std::move(context))
        , m_echo(std::move(echo))
    { }

protected:
    // Overriding this keeps the sockets out of QTcpServer's pending queue: the echo routine gets
    // each one directly. A socket that fails either step is deleted before it is counted.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new TlsServerSocket(this);
        if (!socket->adoptDescriptor(descriptor) || !socket->startServerEncryption(m_context)) {
            delete socket;
            return;
        }
        m_echo(socket);
    }

private:
    const std::shared_ptr<TlsServerContext> m_context;
    const std::function<void(QTcpSocket *)> m_echo;
};

} // namespace

const QSslConfiguration &loginStormRsaConfiguration()
{
    static const QSslConfiguration configuration
        = opensslTlsConfiguration({"-newkey", "rsa:4096"}, QSsl::Rsa);
    return configuration;
}

LoginStormWorld::LoginStormWorld(int userCount)
    : BenchmarkServerWorld(QStringLiteral("bench.db"), Sync::Full)
{
    createMembersWithPasswords(userCount);
    SorbelServerConfig config = serverConfig(folder, loginStormWriteTlsFiles(folder));
    // Lifted with the other limits before login: a slow machine must not drop the storm's
    // last sockets (with the default, a 10,000-login storm on 2 cores lost none).
    config.listenerSettings.detectionTimeoutMillis = LoginStormTimeoutMs;
    createServer(Dispatch::FromServer, config);
    listen();
    // Resumed handshakes, as the listener hands the connections over.
    if (auto *listener = server->findChild<TcpListener *>()) {
        // With the server as context object the lambda runs in the server's thread, so it can
        // count in a plain int, and the connection ends with the server.
        QObject::connect(
            listener, &TcpListener::newDataFrameConnection, server.get(), [this](QTcpSocket *socket) {
                if (const auto *tls = qobject_cast<const TlsServerSocket *>(socket);
                    tls != nullptr && tls->isSessionReused())
                    ++resumedHandshakes;
            });
    }
}

quint16 LoginStormWorld::port() const
{
    return server->listeningHostPort().port();
}

LoginStormEchoThread::LoginStormEchoThread(Kind kind)
    : m_kind(kind)
{
    // The thread may run before this body ends, which is why m_kind is set in the initialiser
    // list. Polling until the port is not 0 makes port() valid as soon as the object exists.
    start();
    while (m_port == 0)
        QThread::msleep(5);
}

LoginStormEchoThread::~LoginStormEchoThread()
{
    // The thread must end before the members go, as its socket handlers still change
    // m_connectionCount.
    quit();
    wait();
}

void LoginStormEchoThread::run()
{
    // Created here and not in the constructor, so that the server and its sockets belong to this
    // thread. It is destroyed here too, once exec() returns.
    std::unique_ptr<QTcpServer> server;
    const QSslConfiguration &configuration = loginStormRsaConfiguration();
    const std::shared_ptr<TlsServerContext> context
        = TlsServerContext::create(configuration.localCertificate(), configuration.privateKey());
    const bool peeks = m_kind == Kind::TlsServerSocketPeeked;
    auto echo = [this, peeks](QTcpSocket *socket) {
        ++m_connectionCount;
        // As the server's frame connections: a small answer goes out at once, not after the
        // peer's delayed acknowledgement of what went before it.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, peeks] {
            // The peeked bytes stay in the socket, so readAll() still echoes them.
            if (peeks)
                socket->peek(8);
            socket->write(socket->readAll());
        });
        // Bytes that came with the end of the handshake.
        if (socket->bytesAvailable() > 0)
            socket->write(socket->readAll());
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            --m_connectionCount;
            socket->deleteLater();
        });
    };
    if (m_kind == Kind::QtSslServer) {
        auto sslServer = std::make_unique<QSslServer>();
        sslServer->setHandshakeTimeout(LoginStormTimeoutMs);
        sslServer->setSslConfiguration(configuration);
        QSslServer *raw = sslServer.get();
        QObject::connect(raw, &QSslServer::pendingConnectionAvailable, raw, [raw, echo] {
            while (raw->hasPendingConnections())
                echo(raw->nextPendingConnection());
        });
        server = std::move(sslServer);
    } else {
        server = std::make_unique<LoginStormDescriptorServer>(context, echo);
    }
    // The backlog size must be set before listen(). Port 0 lets the system pick a free port, and
    // storing it in m_port releases the waiting constructor.
    server->setListenBacklogSize(4096);
    server->listen(QHostAddress::LocalHost, 0);
    m_port = server->serverPort();
    exec();
}

} // namespace benchmark_support
