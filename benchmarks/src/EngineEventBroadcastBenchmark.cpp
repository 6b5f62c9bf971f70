// One new text message in a room of 1,000 members, each with a session whose connection is a
// TLS client of a separate process: the time from the engine call to each client's receipt
// of the event (the turn's COMMIT included, which releases it), as p50 and p99 over 100
// messages. Beside it, the plain baseline: the same event built once and sent to the same
// connections without the engine.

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
#include "TextMessageEngine.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "text_message/create/TextMessageCreatedEvent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int EventBenchMemberCount = 1000;
constexpr int EventBenchMessageCount = 100;
constexpr qint64 EventBenchRoomId = 1;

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
    for (auto _ : state) {
        for (int message = 0; message < EventBenchMessageCount; ++message) {
            const qint64 start = benchmark_support::nowNs();
            if (isBaseline) {
                connectionList.sendToAll(client_server_protocol::TextMessageCreatedEvent(prebuilt));
            } else {
                engine->textMessageEngine()->createTextMessage(1, EventBenchRoomId, 0,
                    TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello everybody"),
                    {});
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

    client.closeWriteChannel();
    client.waitForFinished(10000);
    server.reset();
    engine.reset();
}

} // namespace

BENCHMARK(BM_EngineEventBroadcastTextMessage)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
