/*
 * Builds the server side of a benchmark in layers: SQLite storage, a cache over it, the engine
 * over the cache, and the server over the engine. The constructor stops at the engine, so data can
 * be created before a server exists. createServer has to precede listen, which uses the server.
 */
#include "BenchmarkServerWorld.h"

#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"

#include <QDateTime>

namespace benchmark_support {

// Stands apart from BenchmarkServerWorld and makes no server. With a memberCount of 3 the users
// are member1 to member3, with ids 1 to 3; the folder must outlive the engine, whose database lies
// in it.
std::unique_ptr<engine_impl::EngineImpl> engineWithRoomOfMembers(
    const QTemporaryDir &folder, qint64 roomId, qint64 memberCount)
{
    auto *storage = new StorageImpl(folder.filePath(QStringLiteral("bench.db")));
    auto engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (qint64 userId = 1; userId <= memberCount; ++userId) {
        engine->userEngine()->createUser(User(userId, QStringLiteral("member%1").arg(userId),
            QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), now, now));
        members.insert(UserToRoomRelation(userId, roomId, {}));
    }
    engine->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("all"), RoomProperties(), now, now), members);
    return engine;
}

BenchmarkServerWorld::BenchmarkServerWorld(const QString &databaseName, Sync sync)
{
    ensureApplication();
    storage = new StorageImpl(folder.filePath(databaseName));
    // SQLite then no longer waits for the disk at a commit, which keeps disk latency out of the
    // timings at the price of durability.
    if (sync == Sync::Off)
        storage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
}

BenchmarkServerWorld::~BenchmarkServerWorld()
{
    // The server holds a plain pointer to the engine, so it has to go first.
    server.reset();
    engine.reset();
}

void BenchmarkServerWorld::createServer(Dispatch dispatch, const SslArgs &tlsFiles)
{
    createServer(dispatch, serverConfig(folder, tlsFiles));
}

void BenchmarkServerWorld::createServer(Dispatch dispatch, const SorbelServerConfig &config)
{
    server = std::make_unique<SorbelServer>(config, engine.get());
    processor = new NetworkMessageProcessor(server.get(), server.get());
    // With another value the processor exists but is not connected to the server's signal here.
    if (dispatch == Dispatch::FromServer) {
        QObject::connect(server.get(), &SorbelServer::networkMessage, processor,
            &NetworkMessageProcessor::onNetworkMessage);
    }
}

void BenchmarkServerWorld::createMembersWithPasswords(qint64 userCount)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 userId = 1; userId <= userCount; ++userId) {
        // User 3 is member3 with the password pw3, stored as a hash.
        engine->userEngine()->createUser(User(userId, QStringLiteral("member%1").arg(userId),
            User::hashPassword(QStringLiteral("pw%1").arg(userId)), UserStatus::Active, false,
            UserProperties(), now, now));
    }
    // Waits until the engine has no transaction open, so that these inserts do not run on into
    // what follows.
    spinUntil([&] { return !engine->hasOpenTransaction(); }, 120000, 1);
}

void BenchmarkServerWorld::listen()
{
    server->restartTcpUdpListeners();
    // connectFrameClient takes its port from this address, so clients can connect only once it is
    // set.
    spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
}

} // namespace benchmark_support
