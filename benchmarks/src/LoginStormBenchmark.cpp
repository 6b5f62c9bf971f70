// Logins over TLS against the whole server (listener, handshake threads, frame connections,
// the login handler and its session) on 127.0.0.1 with a self-signed RSA-4096 certificate
// file, the clients in a separate process:
//
// - Idle memory: the server's resident memory growth per logged-in connection of 1,000 and
//   10,000 different users, beside the same count of bare TLS sockets held by an echo server
//   (QSslServer, and our own TlsServerSocket with the same shared context the listener uses,
//   also with its first bytes looked at by peek() before they are read, as protocol detection
//   looks at them).
// - A storm of 1,000 and 10,000 logins of different users, all started at once with full
//   handshakes, then with resumed sessions (each client fetched a ticket with one handshake
//   before): logins per second, the median and longest wait of a client, the longest time the
//   main thread's loop did not come round (sampled by a 1 ms timer), and the ping round trips
//   of one logged-in client while the storm runs beside its round trips before. Beside the
//   rate, the machine's RSA-4096 signatures per second ("openssl speed"), on one thread and on
//   as many as the listener has handshake threads. And the main thread's CPU time per login.
//
// The client process can be pinned: SORBEL_BENCH_CLIENT_CPUS (a taskset list, e.g. "2-5") and
// SORBEL_BENCH_CLIENT_THREADS (default 4) are read from the environment.

#include "BenchmarkClientProcess.h"
#include "BenchmarkSupport.h"
#include "LoginStormServers.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using benchmark_support::LoginStormEchoThread;
using benchmark_support::loginStormRsaConfiguration;
using benchmark_support::LoginStormTimeoutMs;
using benchmark_support::LoginStormWorld;

// RSA-4096 signatures per second of "openssl speed" over 3 s, on `processes` processes (-multi)
// or, with 1, on one; 0 when openssl failed. Measured once per count and process.
double loginStormRsaSignsPerSecond(int processes)
{
    static std::map<int, double> measured;
    if (const auto found = measured.find(processes); found != measured.end())
        return found->second;
    QStringList arguments {"speed", "-seconds", "3"};
    if (processes > 1)
        arguments << "-multi" << QString::number(processes);
    arguments << "rsa4096";
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    double signsPerSecond = 0;
    if (openssl.waitForFinished(120000) && openssl.exitCode() == 0) {
        // The table's header names the columns after "rsa 4096 bits"; its row gives them.
        int column = -1;
        for (const QByteArray &line : openssl.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.contains("sign/s"))
                column = int(fields.indexOf("sign/s"));
            else if (column >= 0 && line.simplified().startsWith("rsa 4096 bits")
                && fields.size() > column + 3)
                signsPerSecond = fields[column + 3].toDouble();
        }
    }
    measured[processes] = signsPerSecond;
    return signsPerSecond;
}

// The client process, pinned when the environment says so.
void loginStormStartClient(QProcess *client, const QString &mode, quint16 port, int count)
{
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QByteArray threads = qgetenv("SORBEL_BENCH_CLIENT_THREADS");
    QStringList arguments {
        QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_login_storm_bench_client"), mode,
        QString::number(port), QString::number(count),
        threads.isEmpty() ? QStringLiteral("4") : QString::fromLatin1(threads)};
    const QByteArray cpus = qgetenv("SORBEL_BENCH_CLIENT_CPUS");
    if (cpus.isEmpty()) {
        const QString program = arguments.takeFirst();
        client->start(program, arguments);
        return;
    }
    client->start(QStringLiteral("taskset"), QStringList {"-c", QString::fromLatin1(cpus)} + arguments);
}

// Runs the event loop for the time.
void loginStormWait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The CPU time of the calling thread in nanoseconds.
qint64 loginStormThreadCpuNs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void BM_LoginStormIdleMemory(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const int count = int(state.range(0));
    const int kind = int(state.range(1));
    const char *labels[] = {"logged-in frame connections of the server", "bare TLS sockets: QSslServer echo",
        "bare TLS sockets: TlsServerSocket echo",
        "bare TLS sockets: TlsServerSocket echo, first bytes peeked"};
    state.SetLabel(labels[kind]);
    if (loginStormRsaConfiguration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<LoginStormWorld> world;
        std::unique_ptr<LoginStormEchoThread> echo;
        if (kind == 0)
            world = std::make_unique<LoginStormWorld>(count);
        else
            echo = std::make_unique<LoginStormEchoThread>(LoginStormEchoThread::Kind(kind - 1));
        // A short spin lets the first allocations of the threads settle.
        loginStormWait(300);
        const double before = benchmark_support::residentMiB();
        QProcess client;
        loginStormStartClient(
            &client, kind == 0 ? "hold" : "bare", world ? world->port() : echo->port(), count);
        const QByteArray line = benchmark_support::awaitClientLine(&client, "ready", LoginStormTimeoutMs);
        const QList<qint64> numbers = benchmark_support::clientLineNumbers(line);
        if (numbers.size() != 2 || numbers[1] != 0) {
            state.SkipWithError(("client: " + line).constData());
            benchmark_support::endClient(&client);
            break;
        }
        loginStormWait(1000);
        const double after = benchmark_support::residentMiB();
        state.counters["kB_per_connection"] = (after - before) * 1024.0 / count;
        state.counters["held"]
            = double(world ? world->server->tcpConnectionPool()->connectionCount() : echo->connectionCount());
        if (world)
            state.counters["sessions"] = double(world->server->userSessionPool()->userSessionCount());
        state.counters["server_MiB"] = after;
        benchmark_support::endClient(&client);
    }
}
BENCHMARK(BM_LoginStormIdleMemory)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({1000, 3})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoginStorm(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const int count = int(state.range(0));
    const bool resumed = state.range(1) == 1;
    state.SetLabel(resumed ? "resumed sessions" : "full handshakes");
    if (loginStormRsaConfiguration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    // The listener makes one handshake thread per processor the process may run on.
    const int handshakeThreads = qMax(1, QThread::idealThreadCount());
    const double signsSingle = loginStormRsaSignsPerSecond(1);
    const double signsMulti
        = handshakeThreads > 1 ? loginStormRsaSignsPerSecond(handshakeThreads) : signsSingle;

    for (auto _ : state) {
        // One more user: the pinger.
        LoginStormWorld world(count + 1);
        QProcess client;
        loginStormStartClient(&client, resumed ? "resume" : "storm", world.port(), count);
        const QByteArray armed = benchmark_support::awaitClientLine(&client, "armed", LoginStormTimeoutMs);
        if (armed != "armed") {
            state.SkipWithError(("client: " + armed).constData());
            benchmark_support::endClient(&client);
            break;
        }
        world.resumedHandshakes = 0;

        benchmark_support::LoopStallSampler stalls;
        stalls.start();
        const qint64 mainCpuStartNs = loginStormThreadCpuNs();
        client.write("go\n");
        const QByteArray result = benchmark_support::awaitClientLine(&client, "result", LoginStormTimeoutMs);
        stalls.stop();
        const qint64 mainCpuNs = loginStormThreadCpuNs() - mainCpuStartNs;
        const QByteArray ping = benchmark_support::awaitClientLine(&client, "ping", 10000);
        const QList<qint64> results = benchmark_support::clientLineNumbers(result);
        const QList<qint64> pings = benchmark_support::clientLineNumbers(ping);
        if (results.size() != 5 || pings.size() != 7) {
            state.SkipWithError(("client: " + result).constData());
            benchmark_support::endClient(&client);
            break;
        }
        const double seconds = double(results[2]) / 1e9;
        const double loginsPerSecond = double(results[0]) / seconds;
        state.SetIterationTime(seconds);
        state.counters["logins"] = double(results[0]);
        state.counters["failed"] = double(results[1]);
        state.counters["logins_per_s"] = loginsPerSecond;
        state.counters["wait_p50_ms"] = double(results[3]) / 1e6;
        state.counters["wait_max_ms"] = double(results[4]) / 1e6;
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["main_cpu_us_per_login"]
            = double(mainCpuNs) / 1e3 / double(qMax<qint64>(1, results[0]));
        state.counters["stalls_over_50ms"] = stalls.stallsOver50Ms();
        benchmark_support::setPingCounters(state, pings, "storm");
        state.counters["resumed_handshakes"] = world.resumedHandshakes;
        state.counters["handshake_threads"] = handshakeThreads;
        state.counters["rsa4096_signs_per_s_1"] = signsSingle;
        state.counters["rsa4096_signs_per_s_multi"] = signsMulti;
        state.counters["logins_per_sign_multi"] = signsMulti > 0 ? loginsPerSecond / signsMulti : 0;
        benchmark_support::endClient(&client);
    }
}
BENCHMARK(BM_LoginStorm)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
