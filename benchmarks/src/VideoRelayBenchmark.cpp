// The camera-video relays as the server runs them: one frame from one sender handed to
// NetworkMessageProcessor::onNetworkMessage as its frame connection hands it over, over the
// real engine and the server core with 51 TLS clients on loopback. Room 1 holds the sender
// and 50 receivers; the sender streams its camera to the room and every receiver watches it.
// Measured, per frame:
// - RelaySvcFrameTo50: a three-layer scalable frame (2, 6 and 20 KiB layers): permission,
//   receiver selection, each receiver's quality manager numbering its event, and a copy of
//   the event handed to each receiver's connection. Each receiver's unconfirmed deliveries
//   are given up between batches of 32 frames, so that none reaches the limit of 40;
// - RelayPlainFrameTo50: a plain 28 KiB frame, the same way without quality control;
// - CopySvcFrame50Times, CopyPlainFrame50Times: the baseline, the frame's bytes copied 50
//   times (what handing each receiver a frame of its own would cost at least).
// Log lines are dropped by the message handler; the clients read and drop what arrives
// between timed batches.

#include "BenchmarkFrameClient.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "SorbelVideoFrame.h"
#include "StorageImpl.h"
#include "SvcVideoFrame.h"
#include "SvcVideoFrameLayer.h"
#include "TcpConnection.h"
#include "UserEngine.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationSet.h"
#include "VideoCodingFormat.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "svc/SvcVideoQualityManager.h"
#include "video/TransmitSvcVideoFrameRequest.h"
#include "video/TransmitVideoFrameRequest.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSize>
#include <QSslSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace video_relay_benchmark {

constexpr qint64 roomId = 1;
constexpr qint64 senderUserId = 1;
constexpr qint64 receiverCount = 50;
constexpr int batchSize = 32;

SvcVideoFrame threeLayerFrame()
{
    return SvcVideoFrame(7, false,
        {SvcVideoFrameLayer(QSize(320, 180), 0, QByteArray(2 * 1024, 'a')),
            SvcVideoFrameLayer(QSize(640, 360), 1, QByteArray(6 * 1024, 'b')),
            SvcVideoFrameLayer(QSize(1280, 720), 2, QByteArray(20 * 1024, 'c'))},
        QSize(1280, 720));
}

SorbelVideoFrame plainFrame()
{
    return SorbelVideoFrame(VideoCodingFormat::H264, QByteArray(28 * 1024, 'p'), 0, false, 33, 1000, 1000,
        QSize(1, 1000), QByteArray());
}

using benchmark_support::BenchmarkFrameClient;

struct World : benchmark_support::BenchmarkServerWorld
{
    std::vector<BenchmarkFrameClient> clients; // the sender, then the receivers

    World()
        : BenchmarkServerWorld(QStringLiteral("video.db"), Sync::Off)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UserToRoomRelationSet members;
        for (qint64 userId = senderUserId; userId <= senderUserId + receiverCount; ++userId) {
            engine->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
                QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), now, now));
            members.insert(UserToRoomRelation(userId, roomId, {}));
        }
        engine->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("video"), RoomProperties(), now, now), members);
        benchmark_support::commitTurn(storage);

        createServer(Dispatch::ByBenchmark);
        server->restartTcpUdpListeners();
        for (qint64 userId = senderUserId; userId <= senderUserId + receiverCount; ++userId) {
            const bool isSender = userId == senderUserId;
            const UserIntercomSummary summary = isSender ? UserIntercomSummary(userId, {}, {}, {}, {roomId})
                                                         : UserIntercomSummary(userId, {}, {}, {roomId}, {});
            clients.push_back(benchmark_support::connectFrameClient(server.get(), userId,
                BenchmarkFrameClient::Incoming::Dropped,
                [&summary](UserSession *session) { session->setUserIntercomSummary(summary); }));
        }
        drain();
    }

    // What was sent so far reaches the clients, which drop it; the receivers' unconfirmed
    // deliveries are given up.
    void drain()
    {
        benchmark_support::spinUntil([] { return false; }, 5);
        for (BenchmarkFrameClient &client : clients)
            client.session->svcVideoQualityManager()->clearPendingDeliveries();
    }
};

World &world()
{
    static World instance;
    return instance;
}

void relay(benchmark::State &state, const client_server_protocol::NetworkMessage &request)
{
    World &w = world();
    TcpConnection *sender = w.clients.front().connection;
    benchmark_support::runInBatches(
        state, batchSize, [&] { w.processor->onNetworkMessage(request, sender); }, [&] { w.drain(); });
}

void RelaySvcFrameTo50(benchmark::State &state)
{
    relay(state, client_server_protocol::TransmitSvcVideoFrameRequest(2, threeLayerFrame()));
}

void RelayPlainFrameTo50(benchmark::State &state)
{
    relay(state, client_server_protocol::TransmitVideoFrameRequest(3, plainFrame()));
}

void CopySvcFrame50Times(benchmark::State &state)
{
    const SvcVideoFrame frame = threeLayerFrame();
    for (auto _ : state) {
        for (int i = 0; i < receiverCount; ++i) {
            for (const SvcVideoFrameLayer &layer : frame.layers()) {
                QByteArray copy(layer.encodedData().constData(), layer.encodedData().size());
                benchmark::DoNotOptimize(copy.data());
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void CopyPlainFrame50Times(benchmark::State &state)
{
    const SorbelVideoFrame frame = plainFrame();
    for (auto _ : state) {
        for (int i = 0; i < receiverCount; ++i) {
            QByteArray copy(frame.encodedData().constData(), frame.encodedData().size());
            benchmark::DoNotOptimize(copy.data());
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(RelaySvcFrameTo50);
BENCHMARK(CopySvcFrame50Times);
BENCHMARK(RelayPlainFrameTo50);
BENCHMARK(CopyPlainFrame50Times);

} // namespace video_relay_benchmark
