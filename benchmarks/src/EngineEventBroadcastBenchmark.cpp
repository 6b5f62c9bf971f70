// One new text message in a room of 1,000 members, each with a session whose connection is a
// TLS client of a separate process: the time from the engine call to each client's receipt
// of the event (the turn's COMMIT included, which releases it), as p50 and p99 over 100
// messages. Beside it, the plain baseline: the same event built once and sent to the same
// connections without the engine. Both report the main thread's CPU time per recipient: of the
// engine call (storing, building the event, finding and holding it for every recipient), and of
// the baseline's hand-over of the event to every connection.
//
// And a 1 MiB room picture change to the same 1,000 members: the main thread's time in the
// engine call that stores it and hands its event to every connection, and the COMMIT's time,
// beside the one encoding of that event alone.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "Engine.h"
#include "EngineImpl.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "RoomPictureEngine.h"
#include "TextMessageEngine.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "room_picture/RoomPictureChangedEvent.h"
#include "serialization/ArgList.h"
#include "text_message/create/TextMessageCreatedEvent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int EventBenchMemberCount = 1000;
constexpr int EventBenchMessageCount = 100;
constexpr qint64 EventBenchRoomId = 1;

// The CPU time of the calling thread in nanoseconds.
qint64 eventBenchThreadCpuNs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A server on a room of 1,000 members, each member's session bound to one TLS connection of the
// client process.
struct EventBenchWorld
{
    QTemporaryDir folder;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    std::unique_ptr<SorbelServer> server;
    std::vector<TcpConnection *> connections;
    QProcess client;

    bool start()
    {
        engine = benchmark_support::engineWithRoomOfMembers(folder, EventBenchRoomId, EventBenchMemberCount);
        server = std::make_unique<SorbelServer>(benchmark_support::serverConfig(folder), engine.get());
        server->restartTcpUdpListeners();
        // The listener starts once the server has made its self-signed certificate.
        benchmark_support::spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
        benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);
        QObject::connect(server->tcpConnectionPool(), &TcpConnectionPool::connectionCreated, server.get(),
            [this](TcpConnection *connection) { connections.push_back(connection); });
        client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_engine_event_bench_client"),
            {QString::number(server->listeningHostPort().port()), QString::number(EventBenchMemberCount)});
        const bool ready = benchmark_support::waitForClientReady(
            &client, [&] { return connections.size() == size_t(EventBenchMemberCount); }, 60000);
        if (!ready || connections.size() != size_t(EventBenchMemberCount))
            return false;
        for (size_t index = 0; index < connections.size(); ++index) {
            UserSession *session = server->userSessionPool()->createUserSession(qint64(index) + 1,
                UserSession::newUserSessionId(), ClientType::Windows, QString(), QString(), QByteArray(), false);
            connections[index]->setClientProtocolVersion(21);
            connections[index]->setUserSessionId(session->userSessionId());
        }
        benchmark_support::spinUntil([] { return false; }, 2000, 1);
        return true;
    }

    // Until every connection has sent at least the given bytes more than the marks and has
    // nothing pending.
    bool waitForOutputWritten(const std::vector<qint64> &sentMarks, qint64 bytes, int timeoutMs)
    {
        return benchmark_support::spinUntil(
            [&] {
                for (size_t index = 0; index < connections.size(); ++index) {
                    const TcpConnectionStatistics &statistics = connections[index]->statistics();
                    if (statistics.bytesSent.load() < sentMarks[index] + bytes
                        || statistics.pendingOutputBytes.load() > 0)
                        return false;
                }
                return true;
            },
            timeoutMs, 5);
    }

    std::vector<qint64> sentMarks() const
    {
        std::vector<qint64> marks;
        for (TcpConnection *connection : connections)
            marks.push_back(connection->statistics().bytesSent.load());
        return marks;
    }

    ~EventBenchWorld()
    {
        client.closeWriteChannel();
        if (!client.waitForFinished(10000))
            client.kill();
        server.reset();
        engine.reset();
    }
};

void BM_EngineEventBroadcastTextMessage(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const bool isBaseline = state.range(0) == 1;
    state.SetLabel(isBaseline ? "prebuilt event sent to the connections" : "engine call, COMMIT, broadcast");

    QTemporaryDir folder;
    auto engine = benchmark_support::engineWithRoomOfMembers(folder, EventBenchRoomId, EventBenchMemberCount);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    auto server = std::make_unique<SorbelServer>(benchmark_support::serverConfig(folder), engine.get());
    server->restartTcpUdpListeners();
    // The listener starts once the server has made its self-signed certificate.
    benchmark_support::spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
    benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);

    std::vector<TcpConnection *> connections;
    QObject::connect(server->tcpConnectionPool(), &TcpConnectionPool::connectionCreated, server.get(),
        [&](TcpConnection *connection) { connections.push_back(connection); });

    QProcess client;
    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_engine_event_bench_client"),
        {QString::number(server->listeningHostPort().port()), QString::number(EventBenchMemberCount)});
    const bool ready = benchmark_support::waitForClientReady(
        &client, [&] { return connections.size() == size_t(EventBenchMemberCount); }, 60000);
    if (!ready || connections.size() != size_t(EventBenchMemberCount)) {
        state.SkipWithError("the client process did not connect every member");
        client.kill();
        client.waitForFinished();
        return;
    }
    // The harness binds each connection to a session of its member, as a login does.
    for (size_t index = 0; index < connections.size(); ++index) {
        UserSession *session = server->userSessionPool()->createUserSession(qint64(index) + 1,
            UserSession::newUserSessionId(), ClientType::Windows, QString(), QString(), QByteArray(), false);
        connections[index]->setClientProtocolVersion(21);
        connections[index]->setUserSessionId(session->userSessionId());
    }
    benchmark_support::spinUntil([] { return false; }, 2000, 1);

    const TcpConnectionList connectionList(QList<TcpConnection *>(connections.begin(), connections.end()));
    const TextMessage prebuilt(1, 1, EventBenchRoomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QStringLiteral("hello everybody"), {}, now, now);
    std::vector<qint64> latencies;
    std::vector<qint64> commitTimes;
    qint64 mainThreadCpuNs = 0;
    for (auto _ : state) {
        for (int message = 0; message < EventBenchMessageCount; ++message) {
            const qint64 start = benchmark_support::nowNs();
            const qint64 cpuStart = eventBenchThreadCpuNs();
            if (isBaseline) {
                connectionList.sendToAll(client_server_protocol::TextMessageCreatedEvent(prebuilt));
                mainThreadCpuNs += eventBenchThreadCpuNs() - cpuStart;
            } else {
                engine->textMessageEngine()->createTextMessage(1, EventBenchRoomId, 0,
                    TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello everybody"),
                    {});
                // The call: the message stored, its event built, found its recipients and held
                // for each of them (the release after the COMMIT is the baseline's hand-over).
                mainThreadCpuNs += eventBenchThreadCpuNs() - cpuStart;
                benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);
                commitTimes.push_back(benchmark_support::nowNs() - start);
            }
            const std::vector<qint64> receipts = benchmark_support::readReceipts(&client, 20000);
            if (receipts.size() != size_t(EventBenchMemberCount)) {
                state.SkipWithError("not every member received the event");
                break;
            }
            for (const qint64 receipt : receipts)
                latencies.push_back(receipt - start);
        }
    }
    state.counters["p50_ms"] = double(benchmark_support::percentile(latencies, 0.50)) / 1e6;
    state.counters["p99_ms"] = double(benchmark_support::percentile(latencies, 0.99)) / 1e6;
    state.counters["commit_p50_ms"] = double(benchmark_support::percentile(commitTimes, 0.50)) / 1e6;
    state.counters["main_cpu_us_per_recipient"]
        = double(mainThreadCpuNs) / 1e3 / double(EventBenchMessageCount) / double(EventBenchMemberCount);

    client.closeWriteChannel();
    client.waitForFinished(10000);
    server.reset();
    engine.reset();
}

} // namespace

BENCHMARK(BM_EngineEventBroadcastTextMessage)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int PictureBenchRounds = 5;
constexpr qsizetype PictureBenchSize = 1024 * 1024;

void BM_EngineEventBroadcastRoomPictureChange(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    state.SetLabel("1 MiB room picture to 1,000 members: engine call; COMMIT; one encoding of the event");
    EventBenchWorld world;
    // The same change with nobody connected: the engine's own share of the call.
    std::vector<qint64> aloneTimes;
    {
        QTemporaryDir aloneFolder;
        auto alone = benchmark_support::engineWithRoomOfMembers(aloneFolder, EventBenchRoomId, EventBenchMemberCount);
        for (int round = 0; round < PictureBenchRounds; ++round) {
            const QByteArray image(PictureBenchSize, char('A' + round));
            const qint64 start = benchmark_support::nowNs();
            alone->roomPictureEngine()->createOrUpdateRoomPicture(EventBenchRoomId, image, RoomPictureProperties());
            aloneTimes.push_back(benchmark_support::nowNs() - start);
            benchmark_support::spinUntil([&] { return !alone->hasOpenTransaction(); }, 10000, 1);
        }
    }
    if (!world.start()) {
        state.SkipWithError("the client process did not connect every member");
        return;
    }
    std::vector<qint64> callTimes;
    std::vector<qint64> callCpuTimes;
    std::vector<qint64> commitTimes;
    std::vector<qint64> encodeTimes;
    for (auto _ : state) {
        for (int round = 0; round < PictureBenchRounds; ++round) {
            const QByteArray image(PictureBenchSize, char('a' + round));
            const std::vector<qint64> marks = world.sentMarks();
            const qint64 start = benchmark_support::nowNs();
            const qint64 cpuStart = eventBenchThreadCpuNs();
            world.engine->roomPictureEngine()->createOrUpdateRoomPicture(
                EventBenchRoomId, image, RoomPictureProperties());
            callCpuTimes.push_back(eventBenchThreadCpuNs() - cpuStart);
            const qint64 called = benchmark_support::nowNs();
            benchmark_support::spinUntil([&] { return !world.engine->hasOpenTransaction(); }, 10000, 1);
            const qint64 committed = benchmark_support::nowNs();
            callTimes.push_back(called - start);
            commitTimes.push_back(committed - called);

            const client_server_protocol::RoomPictureChangedEvent event(
                world.engine->roomPictureEngine()->roomPictureByRoomId(EventBenchRoomId));
            const qint64 encodeStart = benchmark_support::nowNs();
            benchmark::DoNotOptimize(event.toArgs().toByteArray());
            encodeTimes.push_back(benchmark_support::nowNs() - encodeStart);

            if (!world.waitForOutputWritten(marks, PictureBenchSize, 300000)) {
                state.SkipWithError("the members did not take the picture");
                break;
            }
        }
    }
    state.counters["engine_call_alone_p50_ms"] = double(benchmark_support::percentile(aloneTimes, 0.50)) / 1e6;
    state.counters["engine_call_p50_ms"] = double(benchmark_support::percentile(callTimes, 0.50)) / 1e6;
    state.counters["engine_call_cpu_p50_ms"] = double(benchmark_support::percentile(callCpuTimes, 0.50)) / 1e6;
    state.counters["engine_call_max_ms"] = double(*std::max_element(callTimes.begin(), callTimes.end())) / 1e6;
    state.counters["commit_p50_ms"] = double(benchmark_support::percentile(commitTimes, 0.50)) / 1e6;
    state.counters["one_encoding_p50_ms"] = double(benchmark_support::percentile(encodeTimes, 0.50)) / 1e6;
}

BENCHMARK(BM_EngineEventBroadcastRoomPictureChange)->Iterations(1)->Unit(benchmark::kMillisecond);
