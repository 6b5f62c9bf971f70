/*
 * Builds a whole server inside the test process and tears it down again. The constructor works
 * from the bottom up: storage, engine, certificate, configuration, server, processor, and the
 * listeners last. The helpers then write users, rooms and messages through the engine, while
 * sessions come from the server's pool. Everything runs on one event loop, so finishTurn is the
 * way to let an open storage transaction end before going on.
 */
#include "support/ProcessorTestServer.h"

#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

namespace processor_test {

static QByteArray processorTestFixtureBytes(const QString &name)
{
    // The path is built from this source file's compiled-in name, so the source tree must be there
    // when the tests run. A file that can't be opened fails the test but not the call, which then
    // returns an empty array.
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../fixtures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing test fixture " << name.toStdString();
    return file.readAll();
}

ProcessorTestServer::ProcessorTestServer(
    const QString &folder, const std::function<void(SorbelServerConfig &)> &configure)
{
    const QString storageFolder = folder + QStringLiteral("/storage");
    QDir().mkpath(storageFolder);
    // The plain pointer is kept beside the engine because database() and finishTurn reach the
    // storage directly.
    m_storageImpl = new StorageImpl(storageFolder + QStringLiteral("/database.db"));
    // SQLite then doesn't wait for writes to reach the disk, giving up durability on power loss
    // for speed.
    m_storageImpl->database()->exec("PRAGMA synchronous = OFF");
    m_engine
        = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(m_storageImpl, nullptr), nullptr);

    // The server's certificate from the fixtures, so that no key is generated.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(
        processorTestFixtureBytes(QStringLiteral("server_certificate.pem")), QSsl::Pem);
    const QSslKey key(
        processorTestFixtureBytes(QStringLiteral("server_key.pem")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    EXPECT_FALSE(certificates.isEmpty());
    // EXPECT_FALSE only records the failure and goes on, so this check keeps first() from being
    // called on an empty list.
    if (!certificates.isEmpty()) {
        m_engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            SelfSignedSslCertificateOptions(certificates.first().toPem(), key.toPem()));
    }
    // Lets a transaction opened by storing the certificate end before the server is built over the
    // engine.
    finishTurn();

    SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        storageFolder + QStringLiteral("/attachments"), 1800, 604800);
    // The tests' clients share the server's main thread: a TLS handshake advances only on that
    // thread's turns, which a loaded machine or a saturated disk stretches to tens of seconds,
    // so the limit of protocol detection is far away unless a test sets its own.
    config.listenerSettings.detectionTimeoutMillis = 600000;
    // Called after the defaults above are set, so a value the test chooses wins over them, the
    // detection limit included.
    if (configure)
        configure(config);
    m_server = std::make_unique<SorbelServer>(config, m_engine.get());
    m_processor = new NetworkMessageProcessor(m_server.get(), m_server.get());
    // Connected before the listeners start, so no client message can arrive while nothing is there
    // to process it.
    QObject::connect(m_server.get(), &SorbelServer::networkMessage, m_processor,
        &NetworkMessageProcessor::onNetworkMessage);
    m_server->restartTcpUdpListeners();
    // The configured port is 0, so a number other than 0 can only come from a listener that is
    // really bound.
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

ProcessorTestServer::~ProcessorTestServer()
{
    // The server goes first because it works on a plain pointer to the engine. The engine must
    // outlast finishTurn, which still asks the storage's database whether a transaction is open.
    m_server.reset();
    finishTurn();
    m_engine.reset();
}

Engine *ProcessorTestServer::engine() const
{
    return m_engine.get();
}

SQLiteDatabase *ProcessorTestServer::database() const
{
    return m_storageImpl->database();
}

UserSessionPool *ProcessorTestServer::pool() const
{
    return m_server->userSessionPool();
}

quint16 ProcessorTestServer::port() const
{
    return m_server->listeningHostPort().port();
}

void ProcessorTestServer::createUser(qint64 userId, bool isAdmin)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_engine->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
        QStringLiteral("hash"), UserStatus::Active, isAdmin, UserProperties(), now, now));
}

void ProcessorTestServer::createRoom(qint64 roomId, const QList<qint64> &memberIds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (const qint64 userId : memberIds)
        members.insert(UserToRoomRelation(userId, roomId, {}));
    m_engine->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
        members);
}

qint64 ProcessorTestServer::createTextMessage(qint64 userId, qint64 roomId, const QString &text)
{
    return m_engine->textMessageEngine()->createTextMessage(userId, roomId, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, text, TextMessageProperties());
}

UserSession *ProcessorTestServer::createSession(qint64 userId, const ClientType &clientType)
{
    // Each call asks for a new session id, so a test can call this repeatedly for one user, for
    // example to play several devices.
    return pool()->createUserSession(
        userId, UserSession::newUserSessionId(), clientType, QString(), QString(), QByteArray(), false);
}

void ProcessorTestServer::finishTurn()
{
    test_support::runEventLoopUntil([this] { return !m_storageImpl->database()->isInTransaction(); });
}

} // namespace processor_test
