// Event streams of one member that never read: COUNT streams over ADDRESSES loopback source
// addresses, opened by a separate process, which read nothing after their upgrade while the
// server produces events for them without pause (a message posted in their room every 100 ms,
// each one sending the member two events of about 8 KiB, more than a send queue of the
// system holds in the time-out). Measured: the server's resident
// memory growth (its peak while the events run, and what it still holds after the output
// stall time-out, the default 60 s), the streams still open after the stall time-out, counted
// from the server's side and from the client's (the connections its system still holds as
// established, and those that still get an answer once it reads again), and an honest
// stream's view from a process of its own: the events delivered to it, their latency, and the
// round trips of its heartbeat pings (one a second). Beside it, in the same run: the honest
// baseline (the same count of streams, one member each, reading everything as browsers do),
// the hostile streams with the bounds lifted (no cap of streams per user or address, no
// shared output bounds, no stall time-out), as the server held them before, and the hostile
// streams without the caps of streams only, so that every one of them meets the stall
// time-out or the shared output bounds.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "BenchmarkTimes.h"
#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "NetworkMessageProcessor.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketSendQueue.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 UnreadStreamsBenchRoomId = 1;
constexpr int UnreadStreamsBenchMemberCount = 266;
// The member whose streams never read, the honest probe's member, and the poster.
constexpr qint64 UnreadStreamsBenchHostileUserId = 1;
constexpr qint64 UnreadStreamsBenchProbeUserId = 2;
constexpr qint64 UnreadStreamsBenchPosterUserId = UnreadStreamsBenchMemberCount;
constexpr int UnreadStreamsBenchPostIntervalMillis = 100;
constexpr int UnreadStreamsBenchTextSize = 8000;
// The probe's heartbeat.
constexpr int UnreadStreamsBenchPingIntervalMillis = 1000;

enum class UnreadStreamsBenchCase { Hostile = 0, Honest = 1, HostileUnbounded = 2, HostileUncapped = 3 };

int unreadStreamsBenchOpenCount(http_request_processor_impl::WebSocketServer *streams, qint64 userId)
{
    int open = 0;
    for (const auto *connection : streams->connections()) {
        open += !connection->isClosing() && connection->userSession() != nullptr
                && (userId < 0 || connection->userSession()->userId() == userId)
            ? 1
            : 0;
    }
    return open;
}

qint64 unreadStreamsBenchPendingBytes(http_request_processor_impl::WebSocketServer *streams)
{
    qint64 pending = 0;
    for (const auto *connection : streams->connections())
        pending += connection->pendingOutputBytes();
    return pending;
}

// What the system's send queues of the streams hold for their peers: memory of the server's
// machine that its resident size does not show.
qint64 unreadStreamsBenchSystemQueuedBytes(http_request_processor_impl::WebSocketServer *streams)
{
    qint64 queued = 0;
    for (const auto *connection : streams->connections()) {
        queued += http_request_processor_impl::WebSocketSendQueue::ofSocket(connection->tcpSocket())
                      .unacknowledgedBytes;
    }
    return queued;
}

double unreadStreamsBenchLoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1.0;
}

bool unreadStreamsBenchWriteCookies(const QString &path, const QList<UserSession *> &sessions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const UserSession *session : sessions)
        file.write(session->userSessionId().toHex() + '\n');
    return true;
}

void BM_WebSocketUnreadStreams(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const int count = int(state.range(0));
    const int addresses = int(state.range(1));
    const auto kind = UnreadStreamsBenchCase(state.range(2));
    const bool isHonest = kind == UnreadStreamsBenchCase::Honest;
    const char *labels[] = {"one member's streams that never read", "honest baseline, one member each",
        "one member's streams that never read, bounds lifted",
        "one member's streams that never read, no cap of streams"};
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
        settings.maxPendingOutputPerAccount = qint64(1) << 40;
        settings.maxPendingOutputPerPeer = qint64(1) << 40;
        settings.maxPendingOutputForServer = qint64(1) << 40;
    }
    if (kind == UnreadStreamsBenchCase::HostileUncapped) {
        // Every stream stays until the output bounds or the stall time-out end it.
        settings.maxStreamsPerAccount = 1000000;
        settings.maxStreamsPerPeer = 1000000;
    }
    streams->setSettings(settings);
    server->restartTcpUdpListeners();
    benchmark_support::spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
    benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);

    const auto newSession = [&](qint64 userId) {
        return server->userSessionPool()->createUserSession(userId, UserSession::newUserSessionId(),
            ClientType::Web, QString(), QString(), QByteArray(), false);
    };
    QList<UserSession *> sessions;
    UserSession *hostile = isHonest ? nullptr : newSession(UnreadStreamsBenchHostileUserId);
    for (int i = 0; i < count; ++i)
        sessions.append(isHonest ? newSession(i + 1) : hostile);
    const QString cookies = folder.filePath(QStringLiteral("cookies.txt"));
    const QString probeCookies = folder.filePath(QStringLiteral("probe.txt"));
    if (!unreadStreamsBenchWriteCookies(cookies, sessions)
        || !unreadStreamsBenchWriteCookies(probeCookies, {newSession(UnreadStreamsBenchProbeUserId)})) {
        state.SkipWithError("cannot write the cookies");
        return;
    }

    const double rssBefore = benchmark_support::residentMiB();
    const QString clientPath
        = QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_websocket_stream_bench_client");
    const QString port = QString::number(server->listeningHostPort().port());
    QProcess client;
    if (isHonest) {
        client.start(clientPath,
            {QStringLiteral("honest"), port, cookies, QString::number(addresses), QStringLiteral("2"),
                QStringLiteral("0")});
    } else {
        client.start(clientPath,
            {QStringLiteral("unread"), port, cookies, QString::number(addresses), QStringLiteral("2")});
    }
    // The honest probe: a browser of another member on an address of its own.
    QProcess probe;
    probe.start(clientPath,
        {QStringLiteral("honest"), port, probeCookies, QStringLiteral("1"), QStringLiteral("20"),
            QString::number(UnreadStreamsBenchPingIntervalMillis)});

    const QString padding(UnreadStreamsBenchTextSize, QLatin1Char('x'));
    int posted = 0;
    QTimer poster;
    poster.setInterval(UnreadStreamsBenchPostIntervalMillis);
    QObject::connect(&poster, &QTimer::timeout, [&] {
        // The posting time on the monotonic clock, for the honest streams' latency.
        engine->textMessageEngine()->createTextMessage(UnreadStreamsBenchPosterUserId,
            UnreadStreamsBenchRoomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("@ts=%1;").arg(benchmark_support::nowNs()) + padding, TextMessageProperties());
        ++posted;
    });
    double rssPeak = 0;
    qint64 pendingPeak = 0;
    qint64 systemQueuedPeak = 0;
    QTimer sampler;
    sampler.setInterval(1000);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        rssPeak = qMax(rssPeak, benchmark_support::residentMiBNow());
        pendingPeak = qMax(pendingPeak, unreadStreamsBenchPendingBytes(streams));
        systemQueuedPeak = qMax(systemQueuedPeak, unreadStreamsBenchSystemQueuedBytes(streams));
    });

    for (auto _ : state) {
        const QByteArray ready = benchmark_support::awaitClientLine(&client, "ready", 300000);
        const QByteArray probeReady = benchmark_support::awaitClientLine(&probe, "ready", 60000);
        if (ready.isEmpty() || probeReady.isEmpty()) {
            state.SkipWithError("a client process did not open its streams");
            break;
        }
        state.counters["streams_upgraded"] = double(benchmark_support::clientLineNumbers(ready).value(0));
        state.counters["open_server_at_start"] = unreadStreamsBenchOpenCount(streams, -1) - 1;
        client.write("start\n");
        probe.write("start\n");
        benchmark_support::awaitClientLine(&client, "started", 10000);
        benchmark_support::awaitClientLine(&probe, "started", 10000);

        // Events without pause through the stall time-out, the check after it and the close
        // time-out of what it closed.
        poster.start();
        sampler.start();
        benchmark_support::spinUntil([] { return false; }, stallMillis - 10000, 100);
        state.counters["open_server_10s_before_stall"] = unreadStreamsBenchOpenCount(streams, -1) - 1;
        benchmark_support::spinUntil([] { return false; }, 10000 + 7000, 100);
        poster.stop();
        sampler.stop();
        state.counters["stall_timeout_s"] = stallMillis / 1000.0;
        // Every stream but the probe's.
        state.counters["open_server_after_stall"] = unreadStreamsBenchOpenCount(streams, -1) - 1;
        state.counters["rss_growth_peak_MiB"] = rssPeak - rssBefore;
        state.counters["pending_peak_MiB"] = double(pendingPeak) / 1048576.0;
        state.counters["system_queued_peak_MiB"] = double(systemQueuedPeak) / 1048576.0;
        state.counters["system_queued_after_stall_MiB"]
            = double(unreadStreamsBenchSystemQueuedBytes(streams)) / 1048576.0;
        state.counters["rss_growth_after_stall_MiB"] = benchmark_support::residentMiB() - rssBefore;
        state.counters["load_average"] = unreadStreamsBenchLoadAverage();
        client.write("count\n");
        state.counters["established_client_after_stall"] = double(benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&client, "established", 30000))
                                                                      .value(0, -1));
        state.counters["messages_posted"] = posted;

        // What was posted last reaches the honest streams.
        benchmark_support::spinUntil([] { return false; }, 2000, 100);
        probe.write("report\n");
        const QList<qint64> report = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&probe, "report", 30000));
        state.counters["probe_open"] = double(report.value(0, -1));
        state.counters["probe_delivered_pct"] = 100.0 * double(report.value(1)) / qMax(1, posted);
        state.counters["probe_event_p50_ms"] = double(report.value(2)) / 1000.0;
        state.counters["probe_event_p99_ms"] = double(report.value(3)) / 1000.0;
        state.counters["probe_event_max_ms"] = double(report.value(4)) / 1000.0;
        state.counters["probe_pings"] = double(report.value(5));
        state.counters["probe_rtt_p50_ms"] = double(report.value(6)) / 1000.0;
        state.counters["probe_rtt_p99_ms"] = double(report.value(7)) / 1000.0;
        state.counters["probe_rtt_max_ms"] = double(report.value(8)) / 1000.0;
        if (isHonest) {
            client.write("report\n");
            const QList<qint64> honest = benchmark_support::clientLineNumbers(
                benchmark_support::awaitClientLine(&client, "report", 30000));
            state.counters["honest_delivered_pct"]
                = 100.0 * double(honest.value(1)) / qMax(1.0, double(posted) * double(count));
            state.counters["honest_event_p50_ms"] = double(honest.value(2)) / 1000.0;
            state.counters["honest_event_p99_ms"] = double(honest.value(3)) / 1000.0;
        }
        // From the client's side: the streams still served once they read again.
        client.write("probe\n");
        state.counters["open_client_after_stall"] = double(
            benchmark_support::clientLineNumbers(benchmark_support::awaitClientLine(&client, "open", 60000))
                .value(0, -1));
    }
    benchmark_support::endClient(&client);
    benchmark_support::endClient(&probe);
    server.reset();
    engine.reset();
}

} // namespace

BENCHMARK(BM_WebSocketUnreadStreams)
    ->Args({60, 1, 1})
    ->Args({60, 1, 0})
    ->Args({60, 1, 2})
    ->Args({266, 3, 1})
    ->Args({266, 3, 0})
    ->Args({266, 3, 2})
    ->Args({60, 1, 3})
    ->Args({266, 3, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
