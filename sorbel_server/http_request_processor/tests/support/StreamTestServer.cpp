#include "support/StreamTestServer.h"

#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "WebClientOptions.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <gtest/gtest.h>

namespace stream_test {

namespace {

// The server certificate of the request processing tests, so that no key is generated.
QByteArray streamTestFixtureBytes(const QString &name)
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath()
        + QStringLiteral("/../../../network_message_processor/tests/fixtures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing test fixture " << name.toStdString();
    return file.readAll();
}

} // namespace

StreamTestServer::StreamTestServer(const QString &folder, const QString &webRootDir)
{
    const QString storageFolder = folder + QStringLiteral("/storage");
    QDir().mkpath(storageFolder);
    m_storageImpl = new StorageImpl(storageFolder + QStringLiteral("/database.db"));
    m_storageImpl->database()->exec("PRAGMA synchronous = OFF");
    m_engine
        = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(m_storageImpl, nullptr), nullptr);
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(
        streamTestFixtureBytes(QStringLiteral("server_certificate.pem")), QSsl::Pem);
    const QSslKey key(
        streamTestFixtureBytes(QStringLiteral("server_key.pem")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    EXPECT_FALSE(certificates.isEmpty());
    if (!certificates.isEmpty()) {
        m_engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            SelfSignedSslCertificateOptions(certificates.first().toPem(), key.toPem()));
    }
    m_engine->serverPropertyEngine()->setWebClientOptions(WebClientOptions(true, true));
    finishTurn();

    const SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        storageFolder + QStringLiteral("/attachments"), 1800, 604800);
    m_server = std::make_unique<SorbelServer>(config, m_engine.get());
    m_processor = new NetworkMessageProcessor(m_server.get(), m_server.get());
    QObject::connect(m_server.get(), &SorbelServer::networkMessage, m_processor,
        &NetworkMessageProcessor::onNetworkMessage);
    m_httpRequestProcessor = new http_request_processor_impl::HttpRequestProcessorImpl(
        m_server.get(), m_processor, webRootDir, m_server.get());
    QObject::connect(m_server.get(), &SorbelServer::newHttpConnection, m_httpRequestProcessor,
        &HttpRequestProcessor::handleHttpConnection);
    QObject::connect(m_server.get(), &SorbelServer::newWebSocketConnection, m_httpRequestProcessor,
        &HttpRequestProcessor::handleWebSocketConnection);
    m_server->restartTcpUdpListeners();
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

StreamTestServer::~StreamTestServer()
{
    m_server.reset();
    finishTurn();
    m_engine.reset();
}

Engine *StreamTestServer::engine() const
{
    return m_engine.get();
}

SQLiteDatabase *StreamTestServer::database() const
{
    return m_storageImpl->database();
}

http_request_processor_impl::WebSocketServer *StreamTestServer::webSocketServer() const
{
    return m_httpRequestProcessor->webSocketServer();
}

quint16 StreamTestServer::port() const
{
    return m_server->listeningHostPort().port();
}

void StreamTestServer::createUser(qint64 userId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_engine->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
        User::hashPassword(QStringLiteral("password%1").arg(userId)), UserStatus::Active, false,
        UserProperties(), now, now));
    finishTurn();
}

void StreamTestServer::createRoom(qint64 roomId, const QList<qint64> &memberIds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (const qint64 userId : memberIds) {
        members.insert(UserToRoomRelation(userId, roomId, {}));
    }
    m_engine->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
        members);
    finishTurn();
}

qint64 StreamTestServer::createTextMessage(qint64 userId, qint64 roomId, const QString &text, qint64 parentId)
{
    const qint64 id = m_engine->textMessageEngine()->createTextMessage(userId, roomId, parentId,
        TextMessageType::Regular, TextMarkupType::TextPlain, text, TextMessageProperties());
    finishTurn();
    return id;
}

UserSession *StreamTestServer::createSession(qint64 userId)
{
    return m_server->userSessionPool()->createUserSession(
        userId, UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
}

void StreamTestServer::finishTurn()
{
    test_support::runEventLoopUntil([this] { return !m_storageImpl->database()->isInTransaction(); }, 5000);
}

StreamTestClient::StreamTestClient(quint16 port, const QString &cookieValue, const QString &origin)
    : m_socket(origin)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_socket.setSslConfiguration(configuration);
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
        [this](const QString &text) { m_events.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] { m_isClosed = true; });
    QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/v1/events").arg(port)));
    if (!cookieValue.isEmpty()) {
        request.setRawHeader("Cookie", "SorbelUserSessionId=" + cookieValue.toUtf8());
    }
    m_socket.open(request);
}

bool StreamTestClient::waitConnected(int timeoutMillis)
{
    return test_support::runEventLoopUntil(
               [this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_isClosed; },
               timeoutMillis)
        && m_socket.state() == QAbstractSocket::ConnectedState;
}

bool StreamTestClient::waitClosed(int timeoutMillis)
{
    return test_support::runEventLoopUntil([this] { return m_isClosed; }, timeoutMillis);
}

bool StreamTestClient::waitForEvents(int count, int timeoutMillis)
{
    return test_support::runEventLoopUntil([this, count] { return m_events.size() >= count; }, timeoutMillis);
}

bool StreamTestClient::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QList<QString> StreamTestClient::eventTypes() const
{
    QList<QString> types;
    for (const QJsonObject &event : m_events) {
        types.append(event.value(QStringLiteral("type")).toString());
    }
    return types;
}

QString streamCookieValue(UserSession *session)
{
    return QString::fromLatin1(session->userSessionId().toHex());
}

} // namespace stream_test
