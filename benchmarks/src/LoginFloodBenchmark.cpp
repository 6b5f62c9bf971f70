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

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "LoginThrottle.h"
#include "LoopStallSampler.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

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

// The server over SQLite storage with "member1" (password "pw1") and a few more users.
struct LoginFloodWorld : benchmark_support::BenchmarkServerWorld
{
    LoginFloodWorld()
        : BenchmarkServerWorld(QStringLiteral("bench.db"), Sync::Full)
    {
        createMembersWithPasswords(10);
        // The production login policy: the flood meets the throttle as a deployed server has it.
        SorbelServerConfig config
            = benchmark_support::serverConfig(folder, benchmark_support::writeTlsFiles(folder));
        config.loginThrottleSettings = LoginThrottleSettings();
        createServer(Dispatch::FromServer, config);
        listen();
    }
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
        const QByteArray armed = benchmark_support::awaitClientLine(&client, "armed", LoginFloodTimeoutMs);
        if (armed != "armed") {
            state.SkipWithError(("client: " + armed).constData());
            break;
        }
        const double residentBefore = benchmark_support::residentMiB();
        const bool isPeakReset = loginFloodResetPeak();

        benchmark_support::LoopStallSampler stalls;
        stalls.start();
        client.write("go\n");
        const QByteArray result = benchmark_support::awaitClientLine(&client, "result", LoginFloodTimeoutMs);
        stalls.stop();
        const double peak = loginFloodPeakMiB();
        const QByteArray ping = benchmark_support::awaitClientLine(&client, "ping", 10000);
        const QByteArray relogin = benchmark_support::awaitClientLine(&client, "relogin", 30000);
        const QList<qint64> results = benchmark_support::clientLineNumbers(result);
        const QList<qint64> pings = benchmark_support::clientLineNumbers(ping);
        benchmark_support::endClient(&client);
        if (results.size() != 2 || pings.size() != 7) {
            state.SkipWithError(("client: " + result + " / " + ping).constData());
            break;
        }
        const LoginThrottle *throttle = LoginThrottle::of(world.server.get());
        state.SetIterationTime(double(results[1]) / 1e9);
        state.counters["frames"] = LoginFloodFrames;
        state.counters["answered"] = double(results[0]);
        state.counters["all_answered_ms"] = double(results[1]) / 1e6;
        benchmark_support::setPingCounters(state, pings, "flood");
        state.counters["rss_before_mib"] = residentBefore;
        state.counters["peak_rss_mib"] = isPeakReset ? peak : -1;
        state.counters["peak_growth_mib"] = isPeakReset ? peak - residentBefore : -1;
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["passwords_checked"] = double(throttle->recordedFailureCount());
        state.counters["peak_logins_under_way"] = throttle->peakPendingLoginCount();
        state.counters["member_relogin_ok"] = relogin == "relogin 1" ? 1 : 0;
    }
}
BENCHMARK(BM_LoginFlood)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
