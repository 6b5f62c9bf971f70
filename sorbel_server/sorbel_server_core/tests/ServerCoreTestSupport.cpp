#include "ServerCoreTestSupport.h"

#include "EngineImpl.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "listener/TcpListener.h"
#include "test_support/EventLoopWaiter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

namespace server_core_test {

struct TestEngine::Private
{
    StorageImpl *storageImpl = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> engine;
};

TestEngine::TestEngine(const QString &folder)
    : d(std::make_unique<Private>())
{
    QDir().mkpath(folder);
    d->storageImpl = new StorageImpl(folder + QStringLiteral("/database.db"));
    d->storageImpl->database()->exec("PRAGMA synchronous = OFF");
    d->engine
        = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(d->storageImpl, nullptr), nullptr);
}

TestEngine::~TestEngine() = default;

Engine *TestEngine::engine() const
{
    return d->engine.get();
}

SQLiteDatabase *TestEngine::database() const
{
    return d->storageImpl->database();
}

void TestEngine::finishTurn()
{
    test_support::runEventLoopUntil([this] { return !d->storageImpl->database()->isInTransaction(); }, 30000);
}

QString fixturePath(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

QByteArray fixtureBytes(const QString &name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

SslCertificate fixtureCertificate(const QString &pairName)
{
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromData(fixtureBytes(pairName + QStringLiteral("_certificate.pem")), QSsl::Pem);
    const QSslKey key(
        fixtureBytes(pairName + QStringLiteral("_key.pem")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (certificates.isEmpty() || key.isNull())
        return SslCertificate();
    return SslCertificate(certificates.first(), key);
}

void storeSelfSigned(Engine *engine, const QString &pairName)
{
    const SslCertificate pair = fixtureCertificate(pairName);
    engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
        SelfSignedSslCertificateOptions(pair.certificate().toPem(), pair.privateKey().toPem()));
}

std::unique_ptr<TestEngine> engineWithStoredCertificate(const QString &storageFolder, const QString &pairName)
{
    auto engine = std::make_unique<TestEngine>(storageFolder);
    storeSelfSigned(engine->engine(), pairName);
    engine->finishTurn();
    return engine;
}

SorbelServerConfig loopbackServerConfig(const QString &storageFolder, const SslArgs &sslArgs)
{
    return SorbelServerConfig(HostPort(QStringLiteral("127.0.0.1"), 0), sslArgs, false,
        storageFolder + QStringLiteral("/attachments"), 1800, 604800);
}

std::unique_ptr<TcpListener> loopbackListener(const TcpListenerSettings &settings)
{
    const SslCertificate certificate = fixtureCertificate(QStringLiteral("server"));
    return std::make_unique<TcpListener>(HostPort(QStringLiteral("127.0.0.1"), 0), certificate.certificate(),
        certificate.privateKey(), nullptr, settings);
}

std::unique_ptr<QSslSocket> connectTls(quint16 port)
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return socket;
}

bool waitEncrypted(QSslSocket *socket, int timeoutMillis)
{
    return test_support::runEventLoopUntil(
               [socket] {
                   return socket->isEncrypted() || socket->state() == QAbstractSocket::UnconnectedState;
               },
               timeoutMillis)
        && socket->isEncrypted();
}

QSslCertificate presentedCertificate(quint16 port)
{
    const std::unique_ptr<QSslSocket> client = connectTls(port);
    if (!waitEncrypted(client.get()))
        return QSslCertificate();
    return client->peerCertificate();
}

} // namespace server_core_test
