// Request dispatch as the server runs it: messages handed to NetworkMessageProcessor::
// onNetworkMessage as a frame connection hands them over, over the real engine (storage cache
// over SQLite) and the server core with TLS clients on loopback. Room 1 has 50 members, each
// logged in with one frame connection; user 51 belongs to no room. Measured:
// - DispatchTypingRelay: a member's typing broadcast, permitted (the write-permission watcher)
//   and relayed to the other 49 members' connections;
//   WatcherCreateTextMessage: the permission watcher of that check alone;
//   TypingFanOutAlone: the same broadcast sent to the same 49 connections without dispatch
//   (the connection lookup of the room and the copies handed to the connections' workers);
// - DispatchDeniedRequest: the outsider's room deletion, denied (watcher, the Warning line,
//   the error response to its connection);
//   WatcherDeleteRoom: the permission watcher of that check alone.
// Log lines are dropped by the message handler (the console would dominate); the clients read
// and drop what arrives between timed batches.

#include "BenchmarkFrameClient.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "CreateTextMessagePermissionWatcher.h"
#include "DeleteRoomPermissionWatcher.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TypingStateBroadcast.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "room/DeleteRoomRequest.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QList>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace request_dispatch_benchmark {

constexpr qint64 roomId = 1;
constexpr qint64 memberCount = 50;
constexpr qint64 outsiderUserId = memberCount + 1;
constexpr int batchSize = 256;

using benchmark_support::BenchmarkFrameClient;

struct World : benchmark_support::BenchmarkServerWorld
{
    std::vector<BenchmarkFrameClient> clients; // members 1..50, then the outsider

    World()
        : BenchmarkServerWorld(QStringLiteral("dispatch.db"), Sync::Off)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UserToRoomRelationSet members;
        for (qint64 userId = 1; userId <= outsiderUserId; ++userId) {
            engine->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
                QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), now, now));
            if (userId <= memberCount)
                members.insert(UserToRoomRelation(userId, roomId, {}));
        }
        engine->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("fifty"), RoomProperties(), now, now), members);
        benchmark_support::commitTurn(storage);

        createServer(Dispatch::ByBenchmark);
        server->restartTcpUdpListeners();
        for (qint64 userId = 1; userId <= outsiderUserId; ++userId)
            clients.push_back(benchmark_support::connectFrameClient(
                server.get(), userId, BenchmarkFrameClient::Incoming::Dropped));
    }

    // What was sent so far reaches the clients, which drop it.
    void drain()
    {
        benchmark_support::spinUntil([] { return false; }, 5);
    }
};

World &world()
{
    static World instance;
    return instance;
}

void DispatchTypingRelay(benchmark::State &state)
{
    World &w = world();
    const client_server_protocol::TypingStateBroadcast typing(1, roomId, true, -1, -1);
    TcpConnection *sender = w.clients.front().connection;
    benchmark_support::runInBatches(
        state, batchSize, [&] { w.processor->onNetworkMessage(typing, sender); }, [&] { w.drain(); });
}

void WatcherCreateTextMessage(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        const CreateTextMessagePermissionWatcher watcher(roomId, false, 1, w.engine.get());
        benchmark::DoNotOptimize(watcher.permission());
    }
    state.SetItemsProcessed(state.iterations());
}

void TypingFanOutAlone(benchmark::State &state)
{
    World &w = world();
    const client_server_protocol::TypingStateBroadcast typing(1, roomId, true, -1, -1);
    const QByteArray senderSessionId = w.clients.front().connection->userSessionId();
    benchmark_support::runInBatches(
        state, batchSize,
        [&] {
            TcpConnectionList connections = TcpConnectionFinder(w.server.get()).connectionsByRoomId(roomId);
            connections.removeAllByUserSessionId(senderSessionId);
            connections.sendToAll(typing);
        },
        [&] { w.drain(); });
}

void DispatchDeniedRequest(benchmark::State &state)
{
    World &w = world();
    const client_server_protocol::DeleteRoomRequest request(1, roomId);
    TcpConnection *sender = w.clients.back().connection;
    benchmark_support::runInBatches(
        state, batchSize, [&] { w.processor->onNetworkMessage(request, sender); }, [&] { w.drain(); });
}

void WatcherDeleteRoom(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        const DeleteRoomPermissionWatcher watcher(roomId, outsiderUserId, w.engine.get());
        benchmark::DoNotOptimize(watcher.permission());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(DispatchTypingRelay);
BENCHMARK(WatcherCreateTextMessage);
BENCHMARK(TypingFanOutAlone);
BENCHMARK(DispatchDeniedRequest);
BENCHMARK(WatcherDeleteRoom);

} // namespace request_dispatch_benchmark
