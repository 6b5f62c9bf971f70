// The front door under junk: connections that send bytes of no protocol, from many fresh
// addresses (see FrontDoorBenchmarkSupport.h for the server, the clients and the counters).
//
// - FreshAddresses: 80,000 connections at 4,000/s, each from an address of its own, each
//   sending 8 bytes of no protocol.
// - JunkStorm: junk connections from a fresh address each, as fast as six processes make them.
// - JunkDisposalCost: the process's CPU time per junk connection of the front door beside a
//   bare accept/read/close loop, the same client at the same rate against each; and the main
//   thread's share of it.
// - PeerLogBound: the lines that junk peers and peers with broken ClientHellos make the server
//   log in a minute, beside the connections that would each log one.

#include "BenchmarkSupport.h"
#include "FrontDoorBenchmarkSupport.h"
#include "diagnostics/PeerLogLimiter.h"
#include "listener/TcpListener.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace front_door_benchmark {
namespace {

void BM_FrontDoorFreshAddresses(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 count = 80000;
    const double rate = 4000;
    state.SetLabel("8 junk bytes from 80,000 fresh addresses at 4,000/s");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.isReady(state))
            break;
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorHostile junk;
        if (!junk.start(QStringLiteral("junk"), run.world.port(), FrontDoorJunkAddresses, count, rate,
                qint64(double(count) / rate), 0, 4, 0)) {
            state.SkipWithError("junk client did not start");
            break;
        }
        FrontDoorAttackMeter meter(run.world.port(), listener);
        meter.startClock();
        QList<qint64> result;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            junk.go();
            result = junk.result();
        });
        meter.stopClock();
        if (!attack.isValid() || result.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        meter.setCounters(state, run.baseline, attack);
        frontDoorSetHostileCounters(state, "junk_", result);
    }
}
BENCHMARK(BM_FrontDoorFreshAddresses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The honest logins while six processes open junk connections, each from a fresh address, as
// fast as they can.
void BM_FrontDoorJunkStorm(benchmark::State &state)
{
    frontDoorPrepare(state);
    constexpr int Processes = 6;
    const qint64 seconds = 10;
    state.SetLabel("junk from a fresh address each, six processes as fast as they can");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.isReady(state))
            break;
        const TcpListener *listener = run.world.server->tcpListener();
        std::vector<std::unique_ptr<FrontDoorHostile>> storm;
        bool isArmed = true;
        for (int i = 0; i < Processes && isArmed; ++i) {
            storm.push_back(std::make_unique<FrontDoorHostile>());
            isArmed = storm.back()->start(QStringLiteral("junk"), run.world.port(),
                FrontDoorStormAddresses + i * FrontDoorStormAddressesEach, 0, 1e9, seconds, 0, 2, 0);
        }
        if (!isArmed) {
            state.SkipWithError("junk clients did not start");
            break;
        }
        FrontDoorAttackMeter meter(run.world.port(), listener);
        meter.startClock();
        QList<qint64> total;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            for (const auto &junk : storm)
                junk->go();
            for (const auto &junk : storm) {
                const QList<qint64> result = junk->result();
                if (result.isEmpty()) {
                    total.clear();
                    return;
                }
                if (total.isEmpty())
                    total = QList<qint64>(result.size(), 0);
                for (qsizetype i = 0; i < result.size(); ++i)
                    total[i] += result[i];
            }
        });
        meter.stopClock();
        if (!attack.isValid() || total.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        meter.setCounters(state, run.baseline, attack);
        frontDoorSetHostileCounters(state, "junk_", total);
        state.counters["junk_per_s"] = double(total[1]) / double(seconds);
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorJunkStorm)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The CPU time of the whole process in nanoseconds.
qint64 frontDoorProcessCpuNs()
{
    timespec time {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The same junk connections (one client process, a fresh address each, at a fixed rate)
// disposed of by the server's front door and by a bare loop on one thread that accepts, reads
// and closes: the process's CPU time per connection of each, and their ratio.
void BM_FrontDoorJunkDisposalCost(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 seconds = 8;
    const double rate = 5000;
    state.SetLabel("CPU per junk connection: front door beside accept/read/close");
    for (auto _ : state) {
        // The bare loop, before the server exists.
        const int bare = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(bare, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || ::listen(bare, 4096) != 0
            || ::getsockname(bare, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ::close(bare);
            state.SkipWithError("the bare listener did not start");
            break;
        }
        std::atomic<bool> bareStop {false};
        std::atomic<qint64> bareClosed {0};
        std::thread bareLoop([&] {
            char bytes[64];
            while (!bareStop.load()) {
                const int connection = ::accept4(bare, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    continue;
                ::recv(connection, bytes, sizeof(bytes), 0);
                ::close(connection);
                ++bareClosed;
            }
        });
        FrontDoorHostile bareJunk;
        QList<qint64> bareResult;
        qint64 bareCpuNs = 0;
        if (bareJunk.start(QStringLiteral("junk"), ntohs(address.sin_port), FrontDoorStormAddresses, 0, rate,
                seconds, 0, 2, 0)) {
            const qint64 cpuBefore = frontDoorProcessCpuNs();
            bareJunk.go();
            bareResult = bareJunk.result();
            bareCpuNs = frontDoorProcessCpuNs() - cpuBefore;
        }
        bareStop = true;
        ::shutdown(bare, SHUT_RDWR);
        bareLoop.join();
        ::close(bare);

        FrontDoorWorld world;
        FrontDoorLogCounter logCounter;
        FrontDoorHostile junk;
        if (bareResult.isEmpty()
            || !junk.start(QStringLiteral("junk"), world.port(),
                FrontDoorStormAddresses + FrontDoorStormAddressesEach, 0, rate, seconds, 0, 2, 0)) {
            state.SkipWithError("a junk client did not run");
            break;
        }
        // The server at rest costs something too: measured over the same time first. The main
        // thread's share is told apart.
        qint64 cpuBefore = frontDoorProcessCpuNs();
        qint64 mainCpuBefore = benchmark_support::threadCpuNs();
        benchmark_support::runEventLoopFor(int(seconds * 1000));
        const qint64 idleCpuNs = frontDoorProcessCpuNs() - cpuBefore;
        const qint64 idleMainCpuNs = benchmark_support::threadCpuNs() - mainCpuBefore;
        cpuBefore = frontDoorProcessCpuNs();
        mainCpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        junk.go();
        const QList<qint64> result = junk.result();
        const qint64 serverCpuNs = frontDoorProcessCpuNs() - cpuBefore - idleCpuNs;
        const qint64 mainCpuNs = benchmark_support::threadCpuNs() - mainCpuBefore - idleMainCpuNs;
        if (result.isEmpty() || result[1] == 0 || bareResult[1] == 0) {
            state.SkipWithError("a junk client gave no result");
            break;
        }
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
        const double bareUs = double(bareCpuNs) / 1e3 / double(bareResult[1]);
        const double serverUs = double(serverCpuNs) / 1e3 / double(result[1]);
        state.counters["bare_connections"] = double(bareResult[1]);
        state.counters["bare_closed"] = double(bareClosed.load());
        state.counters["bare_cpu_us_per_conn"] = bareUs;
        state.counters["server_connections"] = double(result[1]);
        state.counters["server_closed_by_server"] = double(result[3]);
        state.counters["server_idle_cpu_ms"] = double(idleCpuNs) / 1e6;
        state.counters["server_cpu_us_per_conn"] = serverUs;
        state.counters["server_main_cpu_us_per_conn"] = double(mainCpuNs) / 1e3 / double(result[1]);
        state.counters["x_cpu_per_conn"] = frontDoorRatio(serverUs, bareUs);
    }
}
BENCHMARK(BM_FrontDoorJunkDisposalCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The lines that peers make the server log in a minute: 4,000 addresses sending junk and 4,000
// others sending a broken ClientHello, each about twice a minute, for two minutes of the
// process's log table (the windows start when its minute does). Beside the lines, the
// connections that would each have logged one line without the table; the bound is the table
// size, plus one summary per kind, plus one.
void BM_FrontDoorPeerLogBound(benchmark::State &state)
{
    frontDoorPrepare(state);
    constexpr qint64 PeersPerKind = 4000;
    constexpr int Minutes = 2;
    const double rate = double(PeersPerKind) * 2 / 60;
    state.SetLabel("lines about peers a minute beside the connections that would log one each");
    for (auto _ : state) {
        FrontDoorWorld world;
        FrontDoorLogCounter logCounter;
        FrontDoorHostile junk;
        FrontDoorHostile hellos;
        // A first round of the peers, up to a minute's wait for the table's, and the windows.
        const qint64 seconds = 30 + 60 + Minutes * 60 + 10;
        if (!junk.start(QStringLiteral("junk-repeat"), world.port(), FrontDoorLogJunkAddresses, PeersPerKind,
                rate, seconds, 0, 2, 0)
            || !hellos.start(QStringLiteral("hello-broken"), world.port(), FrontDoorLogHelloAddresses,
                PeersPerKind, rate, seconds, 0, 2, 0)) {
            state.SkipWithError("a hostile client did not run");
            break;
        }
        const std::shared_ptr<PeerLogLimiter> table = PeerLogLimiter::processWide();
        QElapsedTimer attack;
        attack.start();
        junk.go();
        hellos.go();
        // The peers' first round, then the windows of a minute from the start of the table's next
        // minute (a timer that wakes a little early is not yet in it).
        benchmark_support::runEventLoopFor(30000);
        benchmark_support::runEventLoopFor(int(table->millisToIntervalEnd()));
        if (table->millisToIntervalEnd() < 1000)
            benchmark_support::runEventLoopFor(int(table->millisToIntervalEnd()));
        QElapsedTimer clock;
        clock.start();
        qint64 mostLines = 0;
        for (int minute = 0; minute < Minutes; ++minute) {
            FrontDoorLogCounter::reset();
            benchmark_support::runEventLoopFor(int((minute + 1) * 60000 - clock.elapsed()));
            const qint64 lines = FrontDoorLogCounter::unknownProtocol.load()
                + FrontDoorLogCounter::tlsHandshakeFailed.load()
                + FrontDoorLogCounter::leftOutSummaries.load();
            const std::string name = "m" + std::to_string(minute + 1) + "_";
            state.counters[name + "unknown_protocol"] = double(FrontDoorLogCounter::unknownProtocol.load());
            state.counters[name + "tls_handshake_failed"]
                = double(FrontDoorLogCounter::tlsHandshakeFailed.load());
            state.counters[name + "summaries"] = double(FrontDoorLogCounter::leftOutSummaries.load());
            state.counters[name + "critical_and_warning"]
                = double(FrontDoorLogCounter::critical.load() + FrontDoorLogCounter::warning.load());
            state.counters[name + "peer_lines"] = double(lines);
            mostLines = qMax(mostLines, lines);
        }
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
        junk.stop();
        hellos.stop();
        const qint64 attackMs = attack.elapsed();
        const QList<qint64> junkResult = junk.result();
        const QList<qint64> helloResult = hellos.result();
        if (junkResult.isEmpty() || helloResult.isEmpty()) {
            state.SkipWithError("a hostile client gave no result");
            break;
        }
        // Without the table each of these connections logs a line: the baseline.
        const double connectionsPerMinute = double(junkResult[1] + helloResult[1]) / double(attackMs) * 60000;
        state.counters["baseline_lines_per_minute"] = connectionsPerMinute;
        state.counters["most_peer_lines_per_minute"] = double(mostLines);
        state.counters["bound"] = double(PeerLogLimiter::DefaultMaxEntries + 2 + 1);
        state.counters["x_lines"] = frontDoorRatio(double(mostLines), connectionsPerMinute);
    }
}
BENCHMARK(BM_FrontDoorPeerLogBound)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace front_door_benchmark
