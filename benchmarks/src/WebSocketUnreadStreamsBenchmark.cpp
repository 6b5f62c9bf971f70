// Event streams of one member that never read: COUNT streams over ADDRESSES loopback source
// addresses, opened by a separate process, each sending 4 MiB of pings (whose pongs wait in
// the server, just under the 1008 output limit) and then reading nothing. Measured: the
// server's resident memory growth once the pings are in, the streams still open then, and,
// after the output stall time-out (the default, 60 s), the streams still open
// and the memory still held. Beside it, in the same run: the same count of honest streams (one
// member each, reading everything they are sent), and the hostile streams with the bounds
// lifted (no cap per user or address, no stall time-out), as the server held them before.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "NetworkMessageProcessor.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 UnreadStreamsBenchRoomId = 1;
constexpr int UnreadStreamsBenchMemberCount = 266;
constexpr qint64 UnreadStreamsBenchPingBytes = 4 * 1024 * 1024;

enum class UnreadStreamsBenchCase { Hostile = 0, Honest = 1, HostileUnbounded = 2 };

int unreadStreamsBenchOpenCount(http_request_processor_impl::WebSocketServer *streams)
{
    int open = 0;
    for (const auto *connection : streams->connections())
        open += connection->isClosing() ? 0 : 1;
    return open;
}

qint64 unreadStreamsBenchPendingBytes(http_request_processor_impl::WebSocketServer *streams)
{
    qint64 pending = 0;
    for (const auto *connection : streams->connections())
        pending += connection->pendingOutputBytes();
    return pending;
}

void BM_WebSocketUnreadStreams(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const int count = int(state.range(0));
    const int addresses = int(state.range(1));
    const auto kind = UnreadStreamsBenchCase(state.range(2));
    const char *labels[] = {"one member's streams that never read", "honest streams, one member each",
        "one member's streams that never read, bounds lifted"};
    state.SetLabel(labels[int(kind)]);

    QTemporaryDir folder;
    auto engine = benchmark_support::engineWithRoomOfMembers(
        folder, UnreadStreamsBenchRoomId, UnreadStreamsBenchMemberCount);
    SorbelServerConfig config = benchmark_support::serverConfig(folder);
    benchmark_support::raiseConnectionLimits(&config);
    auto server = std::make_unique<SorbelServer>(config, engine.get());
    auto *processor = new NetworkMessageProcessor(server.get(), server.get());
    auto *httpProcessor = new http_request_processor_impl::HttpRequestProcessorImpl(
        server.get(), processor, QString(), server.get());
    QObject::connect(server.get(), &SorbelServer::newWebSocketConnection, httpProcessor,
        &HttpRequestProcessor::handleWebSocketConnection);
    http_request_processor_impl::WebSocketServer *streams = httpProcessor->webSocketServer();
    http_request_processor_impl::WebSocketServerSettings settings = streams->settings();
    // The default time-out: the figure is the one a deployment sees.
    const int stallMillis = settings.outputStallTimeoutMillis;
    if (kind == UnreadStreamsBenchCase::HostileUnbounded) {
        settings.outputStallTimeoutMillis = 24 * 3600 * 1000;
        settings.maxStreamsPerAccount = 1000000;
        settings.maxStreamsPerPeer = 1000000;
    }
    streams->setSettings(settings);
    server->restartTcpUdpListeners();
    benchmark_support::spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
    benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);

    QFile cookies(folder.filePath(QStringLiteral("cookies.txt")));
    cookies.open(QIODevice::WriteOnly);
    UserSession *member = nullptr;
    for (int i = 0; i < count; ++i) {
        const bool isHonest = kind == UnreadStreamsBenchCase::Honest;
        if (member == nullptr || isHonest) {
            member = server->userSessionPool()->createUserSession(isHonest ? i + 1 : 1,
                UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
        }
        cookies.write(member->userSessionId().toHex() + '\n');
    }
    cookies.close();

    const double rssBefore = benchmark_support::residentMiB();
    QProcess client;
    client.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_websocket_stream_bench_client"),
        {QStringLiteral("flood"), QString::number(server->listeningHostPort().port()), cookies.fileName(),
            QString::number(addresses), QString::number(UnreadStreamsBenchPingBytes),
            kind == UnreadStreamsBenchCase::Honest ? QStringLiteral("1") : QStringLiteral("0")});
    for (auto _ : state) {
        const QByteArray ready = benchmark_support::awaitClientLine(&client, "ready", 300000);
        if (ready.isEmpty()) {
            state.SkipWithError("the client process did not send its pings");
            break;
        }
        // The pongs of the last pings are made once the server has read them: what waits
        // settles.
        qint64 pending = -1;
        benchmark_support::spinUntil(
            [&] {
                const qint64 now = unreadStreamsBenchPendingBytes(streams);
                const bool isSettled = now == pending;
                pending = now;
                return isSettled;
            },
            30000, 500);
        state.counters["streams_upgraded"] = double(benchmark_support::clientLineNumbers(ready).value(0));
        state.counters["open_after_pings"] = unreadStreamsBenchOpenCount(streams);
        state.counters["pending_MiB"] = double(pending) / 1048576.0;
        state.counters["rss_growth_MiB"] = benchmark_support::residentMiB() - rssBefore;
        // The stall time-out and its check, and the close time-out of what it closed.
        benchmark_support::spinUntil([] { return false; }, stallMillis + 7000, 100);
        state.counters["stall_timeout_s"] = stallMillis / 1000.0;
        state.counters["open_after_stall"] = unreadStreamsBenchOpenCount(streams);
        state.counters["rss_growth_after_stall_MiB"] = benchmark_support::residentMiB() - rssBefore;
    }
    benchmark_support::endClient(&client);
    server.reset();
    engine.reset();
}

} // namespace

BENCHMARK(BM_WebSocketUnreadStreams)
    ->Args({60, 1, 0})
    ->Args({60, 1, 1})
    ->Args({60, 1, 2})
    ->Args({266, 3, 0})
    ->Args({266, 3, 1})
    ->Args({266, 3, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
