/*
 * Builds a complete server on loopback over SQLite storage in a folder, for tests that connect to
 * it with real TLS clients. The constructor sets up storage, engine, certificate and options,
 * commits them, and only then wires the processors and starts the listeners. Writes are grouped in
 * transactions, so finishTurn runs the event loop until the open one has ended.
 */
#include "TlsRealPeerServer.h"

#include "support/HttpTestServer.h"

#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "NetworkMessageProcessor.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserEngine.h"
#include "WebClientOptions.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

namespace tls_real_peer {

// Resolved from this source file's path at build time, so the source tree must be present when the
// tests run.
QString tlsRealPeerFixturePath(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

// A missing file fails the test but still returns empty bytes.
QByteArray tlsRealPeerFixtureBytes(const QString &name)
{
    QFile file(tlsRealPeerFixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing test fixture " << name.toStdString();
    return file.readAll();
}

TlsRealPeerServer::TlsRealPeerServer(
    const QString &folder, const SslArgs &certificateFiles, const TcpListenerSettings &listenerSettings)
{
    const QString storageFolder = folder + QStringLiteral("/storage");
    QDir().mkpath(storageFolder);
    // The plain pointer is kept because finishTurn asks its database for the transaction state.
    m_storageImpl = new StorageImpl(storageFolder + QStringLiteral("/database.db"));
    // SQLite then does not wait for the disk to flush, which speeds up the tests' many writes.
    m_storageImpl->database()->exec("PRAGMA synchronous = OFF");
    m_engine
        = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(m_storageImpl, nullptr), nullptr);
    // The fixture pair as the server's own certificate, so that no key is made.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(
        tlsRealPeerFixtureBytes(QStringLiteral("server_certificate.pem")), QSsl::Pem);
    const QSslKey key(
        tlsRealPeerFixtureBytes(QStringLiteral("server_key.pem")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    EXPECT_FALSE(certificates.isEmpty());
    // The failed check above does not stop the constructor, and first() on an empty list would be
    // invalid.
    if (!certificates.isEmpty()) {
        m_engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            SelfSignedSslCertificateOptions(certificates.first().toPem(), key.toPem()));
    }
    m_engine->serverPropertyEngine()->setWebClientOptions(WebClientOptions(true, true));
    finishTurn();

    // Port 0 lets the system choose a free port; port() reports the one in use.
    SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), certificateFiles, false,
        storageFolder + QStringLiteral("/attachments"), 1800, 604800);
    config.listenerSettings = listenerSettings;
    m_server = std::make_unique<SorbelServer>(config, m_engine.get());
    http_test::wireHttpTestProcessors(m_server.get(), QString());
    m_server->restartTcpUdpListeners();
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

TlsRealPeerServer::~TlsRealPeerServer()
{
    // The server holds a plain pointer to the engine and so goes first; pending writes are then
    // committed while the storage still exists.
    m_server.reset();
    finishTurn();
    m_engine.reset();
}

Engine *TlsRealPeerServer::engine() const
{
    return m_engine.get();
}

quint16 TlsRealPeerServer::port() const
{
    return m_server->listeningHostPort().port();
}

QString TlsRealPeerServer::userName(qint64 userId)
{
    return QStringLiteral("user%1").arg(userId);
}

QString TlsRealPeerServer::password(qint64 userId)
{
    return QStringLiteral("password%1").arg(userId);
}

void TlsRealPeerServer::createUsers(qint64 firstId, qint64 lastId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Both ends are included: 1 to 3 makes three users.
    for (qint64 userId = firstId; userId <= lastId; ++userId) {
        m_engine->userEngine()->createUser(User(userId, userName(userId),
            User::hashPassword(password(userId)), UserStatus::Active, false, UserProperties(), now, now));
    }
    finishTurn();
}

void TlsRealPeerServer::finishTurn()
{
    // Gives up waiting after 30 seconds.
    test_support::runEventLoopUntil([this] { return !m_storageImpl->database()->isInTransaction(); }, 30000);
}

} // namespace tls_real_peer
