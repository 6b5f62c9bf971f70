#include "support/HttpTestServer.h"

#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "HttpServerLimits.h"
#include "NetworkMessageProcessor.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "WebApiAccessTokens.h"
#include "WebClientOptions.h"
#include "diagnostics/PeerLogLimiter.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/SorbelHttpServer.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

namespace http_test {

namespace {

QByteArray httpTestFixtureBytes(const QString &name)
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../fixtures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing test fixture " << name.toStdString();
    return file.readAll();
}

} // namespace

QString CurlResult::header(const QString &name) const
{
    const QStringList values = headers(name);
    return values.isEmpty() ? QString() : values.first();
}

QStringList CurlResult::headers(const QString &name) const
{
    QStringList values;
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && QString::fromLatin1(line.left(colon)).compare(name, Qt::CaseInsensitive) == 0) {
            values.append(QString::fromLatin1(line.mid(colon + 1)).trimmed());
        }
    }
    return values;
}

HttpTestProcessors wireHttpTestProcessors(SorbelServer *server, const QString &webRootDir)
{
    HttpTestProcessors processors;
    processors.frames = new NetworkMessageProcessor(server, server);
    QObject::connect(
        server, &SorbelServer::networkMessage, processors.frames, &NetworkMessageProcessor::onNetworkMessage);
    processors.http = HttpRequestProcessor::create(server, processors.frames, webRootDir, server);
    QObject::connect(server, &SorbelServer::newHttpConnection, processors.http,
        &HttpRequestProcessor::handleHttpConnection);
    QObject::connect(server, &SorbelServer::newWebSocketConnection, processors.http,
        &HttpRequestProcessor::handleWebSocketConnection);
    return processors;
}

HttpTestServer::HttpTestServer(const QString &folder, const QString &webRootDir,
    const std::function<void(SorbelServerConfig &)> &configure)
{
    const QString storageFolder = folder + QStringLiteral("/storage");
    QDir().mkpath(storageFolder);
    m_storageImpl = new StorageImpl(storageFolder + QStringLiteral("/database.db"));
    m_storageImpl->database()->exec("PRAGMA synchronous = OFF");
    m_engine
        = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(m_storageImpl, nullptr), nullptr);
    // The server's certificate from the fixtures, so that no key is generated.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(
        httpTestFixtureBytes(QStringLiteral("server_certificate.pem")), QSsl::Pem);
    const QSslKey key(
        httpTestFixtureBytes(QStringLiteral("server_key.pem")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    EXPECT_FALSE(certificates.isEmpty());
    if (!certificates.isEmpty()) {
        m_engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            SelfSignedSslCertificateOptions(certificates.first().toPem(), key.toPem()));
    }
    m_engine->serverPropertyEngine()->setWebClientOptions(WebClientOptions(true, true));
    finishTurn();

    SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        storageFolder + QStringLiteral("/attachments"), 1800, 604800);
    // The tests open batches of connections from 127.0.0.1 that pass the limits of sockets in
    // protocol detection per address.
    config.listenerSettings.maxUndecidedSockets = 1000;
    config.listenerSettings.maxUndecidedSocketsPerAddress = config.listenerSettings.maxUndecidedSockets;
    // The tests' clients share the server's main thread: a TLS handshake advances only on that
    // thread's turns, which a loaded machine or a saturated disk stretches to tens of seconds,
    // so the limit of protocol detection is far away unless a test sets its own.
    config.listenerSettings.detectionTimeoutMillis = 600000;
    // A table of lines about peers of its own, as a server process has: the lines of earlier
    // tests (all from 127.0.0.1) do not use up this one's.
    const auto peerLines = std::make_shared<PeerLogLimiter>();
    config.listenerSettings.peerLogLimiter = peerLines;
    if (configure) {
        configure(config);
    }
    m_server = std::make_unique<SorbelServer>(config, m_engine.get());
    const HttpTestProcessors processors = wireHttpTestProcessors(m_server.get(), webRootDir);
    m_processor = processors.frames;
    m_httpRequestProcessor = processors.http;
    // The upload spool leaves a floor of its disk free (by default a tenth of the filesystem):
    // on a machine whose disk builds and other tests fill, that floor would refuse uploads with
    // 503. The tests' servers spool down to an empty disk unless a test sets its own floor.
    if (auto *impl
        = qobject_cast<http_request_processor_impl::HttpRequestProcessorImpl *>(m_httpRequestProcessor)) {
        HttpServerLimits limits = impl->httpServer()->limits();
        limits.spoolFreeSpaceFloor = 0;
        impl->httpServer()->setLimits(limits);
        impl->httpServer()->setPeerLogLimiter(peerLines);
        impl->webSocketServer()->setPeerLogLimiter(peerLines);
    }
    m_server->restartTcpUdpListeners();
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

HttpTestServer::~HttpTestServer()
{
    m_server.reset();
    finishTurn();
    m_engine.reset();
}

Engine *HttpTestServer::engine() const
{
    return m_engine.get();
}

quint16 HttpTestServer::port() const
{
    return m_server->listeningHostPort().port();
}

SQLiteDatabase *HttpTestServer::database() const
{
    return m_storageImpl->database();
}

QString HttpTestServer::userName(qint64 userId)
{
    return QStringLiteral("user%1").arg(userId);
}

QString HttpTestServer::password(qint64 userId)
{
    return QStringLiteral("password%1").arg(userId);
}

void HttpTestServer::createUser(qint64 userId, bool isAdmin, const QString &userPassword)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString passwordText = userPassword.isEmpty() ? password(userId) : userPassword;
    m_engine->userEngine()->createUser(User(userId, userName(userId), User::hashPassword(passwordText),
        UserStatus::Active, isAdmin, UserProperties(), now, now));
    finishTurn();
}

void HttpTestServer::suspendUser(qint64 userId)
{
    User user = m_engine->userEngine()->userByUserId(userId);
    user.setStatus(UserStatus::Suspended);
    {
        // Unannounced: the server would end the user's sessions a second later, and the tests
        // ask how a suspended user's still open session is refused, however slow the machine.
        const QSignalBlocker quiet(m_engine->userEngine());
        m_engine->userEngine()->updateUser(user);
    }
    finishTurn();
}

UserSession *HttpTestServer::createSession(qint64 userId, const ClientType &clientType)
{
    return m_server->userSessionPool()->createUserSession(
        userId, UserSession::newUserSessionId(), clientType, QString(), QString(), QByteArray(), false);
}

QByteArray HttpTestServer::createAccessToken(qint64 userId)
{
    QByteArray token(16, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(token.data()), 4);
    WebApiAccessTokens tokens = m_engine->serverPropertyEngine()->webApiAccessTokens();
    tokens.insert(WebApiAccessToken(userId, 0, QCryptographicHash::hash(token, QCryptographicHash::Sha1)));
    m_engine->serverPropertyEngine()->setWebApiAccessTokens(tokens);
    finishTurn();
    return token;
}

void HttpTestServer::setWebClientOptions(bool isWebApiEnabled, bool isWebClientEnabled)
{
    m_engine->serverPropertyEngine()->setWebClientOptions(
        WebClientOptions(isWebApiEnabled, isWebClientEnabled));
    finishTurn();
}

void HttpTestServer::finishTurn()
{
    test_support::runEventLoopUntil([this] { return !m_storageImpl->database()->isInTransaction(); }, 30000);
}

QString HttpTestServer::url(const QString &path, const QString &scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path);
}

CurlResult HttpTestServer::curl(const QStringList &arguments, int timeoutMs) const
{
    CurlResult result;
    QProcess process;
    process.start(QStringLiteral("curl"), QStringList({"-sS", "-k", "--http1.1", "-i"}) + arguments);
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << "curl is missing: install it with scripts/install-dependencies.sh";
        return result;
    }
    process.closeWriteChannel();
    // The server runs on this thread: its event loop turns while curl works.
    if (!test_support::runEventLoopUntil(
            [&process] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        ADD_FAILURE() << "curl did not finish";
    }
    result.exitCode = process.exitCode();
    result.errors = process.readAllStandardError();
    QByteArray output = process.readAllStandardOutput();
    // Interim answers ("100 Continue") come first, each with its own empty line.
    while (output.startsWith("HTTP/1.1 1")) {
        const qsizetype end = output.indexOf("\r\n\r\n");
        if (end < 0) {
            break;
        }
        output = output.mid(end + 4);
    }
    const qsizetype headEnd = output.indexOf("\r\n\r\n");
    result.head = headEnd >= 0 ? output.left(headEnd) : output;
    result.body = headEnd >= 0 ? output.mid(headEnd + 4) : QByteArray();
    const QList<QByteArray> statusLine = result.head.left(result.head.indexOf('\r')).split(' ');
    result.status = statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
    return result;
}

} // namespace http_test
