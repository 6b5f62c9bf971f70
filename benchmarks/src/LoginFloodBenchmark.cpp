// A flood of wrong logins against the whole server (listener, frame connections, the login
// handler and its throttle) beside a logged-in member who pings, the clients in a separate
// process: 100,000 LoginRequests with wrong passwords (every other one for the member's own
// name, the rest each for a name of its own), written at once over 100 TLS connections from 20
// loopback addresses (127.0.0.10 to 127.0.0.29, five connections each), while "member1" pings
// back to back from 127.0.0.1.
//
// Beside it, as the baseline of the same run, the same count of TcpPingRequests over the same
// connections (a frame of about the same size that needs no login check).
//
// Reported: the member's ping round trips before (idle) and during the flood (p50, p99, max),
// the time until every frame is answered, the server's resident memory before the flood and its
// peak during it (the process's high-water mark, reset before the flood), the longest time the
// main thread's loop did not come round (sampled by a 1 ms timer), how many passwords were
// checked, the most logins under way at once, and whether the member then logs in again at
// once from her own address.

#include "BenchmarkSupport.h"
#include "DroppedLogLines.h"
#include "EngineImpl.h"
#include "LoginThrottle.h"
#include "NetworkMessageProcessor.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int LoginFloodTimeoutMs = 600000;
constexpr int LoginFloodAddresses = 20;
constexpr int LoginFloodConnectionsPerAddress = 5;
constexpr int LoginFloodFrames = 100000;

// The process's peak resident memory (VmHWM) in MiB; resetPeak starts it anew from the current.
double loginFloodPeakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

bool loginFloodResetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The client's next line that starts with the word (or reports a failure); empty after the
// time-out or the client's end. The event loop turns meanwhile.
QByteArray loginFloodAwaitLine(QProcess *client, const QByteArray &word, int timeoutMs)
{
    QByteArray found;
    QEventLoop loop;
    auto readLines = [&] {
        while (found.isEmpty() && client->canReadLine()) {
            const QByteArray line = client->readLine().trimmed();
            if (line.startsWith(word) || line.startsWith("failed"))
                found = line;
        }
        if (!found.isEmpty())
            loop.quit();
    };
    QObject::connect(client, &QProcess::readyReadStandardOutput, &loop, readLines);
    QObject::connect(client, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    readLines();
    if (found.isEmpty() && client->state() != QProcess::NotRunning)
        loop.exec();
    return found;
}

QList<qint64> loginFloodNumbers(const QByteArray &line)
{
    QList<qint64> numbers;
    const QList<QByteArray> fields = line.split(' ');
    for (qsizetype index = 1; index < fields.size(); ++index)
        numbers.append(fields[index].toLongLong());
    return numbers;
}

// The server over SQLite storage with "member1" (password "pw1") and a few more users.
struct LoginFloodWorld
{
    LoginFloodWorld()
    {
        benchmark_support::ensureApplication();
        auto *storage = new StorageImpl(folder.filePath(QStringLiteral("bench.db")));
        engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 userId = 1; userId <= 10; ++userId) {
            engine->userEngine()->createUser(User(userId, QStringLiteral("member%1").arg(userId),
                User::hashPassword(QStringLiteral("pw%1").arg(userId)), UserStatus::Active, false,
                UserProperties(), now, now));
        }
        benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 120000, 1);
        // The production limits: five connections per address stay within them.
        const SorbelServerConfig config
            = benchmark_support::serverConfig(folder, benchmark_support::writeTlsFiles(folder));
        server = std::make_unique<SorbelServer>(config, engine.get());
        auto *processor = new NetworkMessageProcessor(server.get(), server.get());
        QObject::connect(server.get(), &SorbelServer::networkMessage, processor,
            &NetworkMessageProcessor::onNetworkMessage);
        server->restartTcpUdpListeners();
        benchmark_support::spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
    }

    ~LoginFloodWorld()
    {
        server.reset();
        engine.reset();
    }

    benchmark_support::DroppedLogLines droppedLogLines;
    QTemporaryDir folder;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    std::unique_ptr<SorbelServer> server;
};

void BM_LoginFlood(benchmark::State &state)
{
    const bool isLoginFlood = state.range(0) == 0;
    state.SetLabel(isLoginFlood ? "wrong logins" : "baseline: pings before login");
    for (auto _ : state) {
        LoginFloodWorld world;
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_login_flood_bench_client"),
            {isLoginFlood ? "login" : "ping", QString::number(world.server->listeningHostPort().port()),
                QString::number(LoginFloodAddresses), QString::number(LoginFloodConnectionsPerAddress),
                QString::number(LoginFloodFrames)});
        const QByteArray armed = loginFloodAwaitLine(&client, "armed", LoginFloodTimeoutMs);
        if (armed != "armed") {
            state.SkipWithError(("client: " + armed).constData());
            break;
        }
        const double residentBefore = benchmark_support::residentMiB();
        const bool isPeakReset = loginFloodResetPeak();

        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longestStallMs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            const qint64 now = clock.elapsed();
            longestStallMs = std::max(longestStallMs, now - lastTick);
            lastTick = now;
        });
        lastTick = clock.elapsed();
        ticker.start(1);
        client.write("go\n");
        const QByteArray result = loginFloodAwaitLine(&client, "result", LoginFloodTimeoutMs);
        ticker.stop();
        const double peak = loginFloodPeakMiB();
        const QByteArray ping = loginFloodAwaitLine(&client, "ping", 10000);
        const QByteArray relogin = loginFloodAwaitLine(&client, "relogin", 30000);
        const QList<qint64> results = loginFloodNumbers(result);
        const QList<qint64> pings = loginFloodNumbers(ping);
        client.closeWriteChannel();
        if (!client.waitForFinished(60000))
            client.kill();
        client.waitForFinished();
        if (results.size() != 2 || pings.size() != 7) {
            state.SkipWithError(("client: " + result + " / " + ping).constData());
            break;
        }
        const LoginThrottle *throttle = LoginThrottle::of(world.server.get());
        state.SetIterationTime(double(results[1]) / 1e9);
        state.counters["frames"] = LoginFloodFrames;
        state.counters["answered"] = double(results[0]);
        state.counters["all_answered_ms"] = double(results[1]) / 1e6;
        state.counters["idle_ping_p50_ms"] = double(pings[0]) / 1e6;
        state.counters["idle_ping_p99_ms"] = double(pings[1]) / 1e6;
        state.counters["idle_ping_max_ms"] = double(pings[2]) / 1e6;
        state.counters["flood_ping_p50_ms"] = double(pings[3]) / 1e6;
        state.counters["flood_ping_p99_ms"] = double(pings[4]) / 1e6;
        state.counters["flood_ping_max_ms"] = double(pings[5]) / 1e6;
        state.counters["flood_pings"] = double(pings[6]);
        state.counters["rss_before_mib"] = residentBefore;
        state.counters["peak_rss_mib"] = isPeakReset ? peak : -1;
        state.counters["peak_growth_mib"] = isPeakReset ? peak - residentBefore : -1;
        state.counters["longest_stall_ms"] = double(longestStallMs);
        state.counters["passwords_checked"] = double(throttle->recordedFailureCount());
        state.counters["peak_logins_under_way"] = throttle->peakPendingLoginCount();
        state.counters["member_relogin_ok"] = relogin == "relogin 1" ? 1 : 0;
    }
}
BENCHMARK(BM_LoginFlood)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
