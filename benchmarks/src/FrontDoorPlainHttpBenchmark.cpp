// The front door under plain HTTP peers (see FrontDoorBenchmarkSupport.h for the server, the
// clients and the counters).
//
// - PileUp: plain HTTP requests from 6 addresses at 7,500/s over two processes, kept open and
//   never read (each process keeps 9,000, closing the oldest), for 10 s. (The server answers
//   plain HTTP with a redirect to HTTPS and closes.)
// - Lingering: HTTP requests with "Connection: close" from 2 (or 16) addresses at 3,000/s
//   whose connections stay open 3 s after the answer, keeping the lingering table busy; the
//   honest client fetches a 64 KiB file over HTTPS 15 times, two late bytes after each request,
//   before (baseline) and during the attack: answers whole N of N.
// - PipelinedPlain: 8 plain connections of one address pipelining kept-alive requests for 30 s
//   and reading nothing (each opened again when the server closes it): the server's resident
//   memory beside the baseline's.

#include "BenchmarkSupport.h"
#include "FrontDoorBenchmarkSupport.h"
#include "SorbelServer.h"
#include "listener/TcpListener.h"
#include "ssl/impl/SocketLingerer.h"

#include <QElapsedTimer>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace front_door_benchmark {
namespace {

void BM_FrontDoorPileUp(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 seconds = 10;
    state.SetLabel("kept plain HTTP requests from 6 addresses at 7,500/s");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.isReady(state))
            break;
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorHostile first;
        FrontDoorHostile second;
        if (!first.start(QStringLiteral("pileup"), run.world.port(), FrontDoorPileUpAddresses, 3, 3750,
                seconds, 0, 2, 9000)
            || !second.start(QStringLiteral("pileup"), run.world.port(), FrontDoorPileUpAddresses + 3, 3,
                3750, seconds, 0, 2, 9000)) {
            state.SkipWithError("pile-up clients did not start");
            break;
        }
        FrontDoorAttackMeter meter(run.world.port(), listener);
        meter.startClock();
        QList<qint64> results[2];
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            first.go();
            second.go();
            results[0] = first.result();
            results[1] = second.result();
        });
        meter.stopClock();
        if (!attack.isValid() || results[0].isEmpty() || results[1].isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        meter.setCounters(state, run.baseline, attack);
        QList<qint64> total = results[0];
        for (qsizetype i = 0; i < total.size(); ++i)
            total[i] += results[1][i];
        frontDoorSetHostileCounters(state, "pileup_", total);
        state.counters["pileup_per_s"] = double(total[1]) / double(seconds);
        state.counters["pileup_peak_held"] = double(total[7]);
    }
}
BENCHMARK(BM_FrontDoorPileUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrontDoorLingering(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 addresses = state.range(0);
    const int fetches = 15;
    state.SetLabel(
        QStringLiteral("answered requests held open from %1 addresses at 3,000/s; 15 fetches of 64 KiB")
            .arg(addresses)
            .toStdString());
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.isReady(state))
            break;
        const QList<qint64> baseFetched = run.honest.fetch(fetches, "/big.js");
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorHostile linger;
        if (baseFetched.size() != 4
            || !linger.start(QStringLiteral("linger"), run.world.port(), FrontDoorLingerAddresses, addresses,
                3000, 600, 3000, 2, 0)) {
            state.SkipWithError("linger client did not start");
            break;
        }
        FrontDoorAttackMeter meter(run.world.port(), listener);
        meter.startClock();
        QList<qint64> result;
        QList<qint64> fetched;
        qint64 lingeringAtFetch = 0;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            linger.go();
            // The table fills in the first seconds.
            benchmark_support::runEventLoopFor(4000);
            lingeringAtFetch = qtaux_network_impl::SocketLingerer::lingeringCount();
            fetched = run.honest.fetch(fetches, "/big.js");
            linger.stop();
            result = linger.result();
        });
        meter.stopClock();
        if (!attack.isValid() || result.isEmpty() || fetched.size() != 4) {
            state.SkipWithError("a client gave no result");
            break;
        }
        meter.setCounters(state, run.baseline, attack);
        frontDoorSetHostileCounters(state, "linger_", result);
        state.counters["base_whole"] = double(baseFetched[0]);
        state.counters["attack_whole"] = double(fetched[0]);
        state.counters["fetches"] = double(fetched[1]);
        state.counters["attack_shortest_bytes"] = double(fetched[2]);
        state.counters["answer_bytes"] = double(fetched[3]);
        state.counters["lingering_at_fetch"] = double(lingeringAtFetch);
    }
}
BENCHMARK(BM_FrontDoorLingering)
    ->Arg(2)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The server's resident memory while 8 plain connections of one address pipeline kept-alive
// requests as fast as it takes them for 30 s and read nothing, beside the same time without
// them (the baseline phase of the honest client); connections it closes are opened again.
void BM_FrontDoorPipelinedPlain(benchmark::State &state)
{
    frontDoorPrepare(state);
    state.SetLabel("8 plain connections of one address pipelining unread requests for 30 s");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.isReady(state))
            break;
        const double baselineMiB = benchmark_support::residentMiB();
        FrontDoorHostile pipeline;
        if (!pipeline.start(QStringLiteral("pipeline"), run.world.port(), FrontDoorSteadyAddresses + 5000, 1,
                8, 30, 0, 1, 0)) {
            state.SkipWithError("pipeline client did not start");
            break;
        }
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorResourceSampler sampler(run.world.port(), listener);
        double peakMiB = baselineMiB;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> result;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            pipeline.go();
            while (clock.elapsed() < 30000) {
                benchmark_support::runEventLoopFor(500);
                peakMiB = std::max(peakMiB, benchmark_support::residentMiBNow());
            }
            result = pipeline.result();
        });
        const double elapsed = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || result.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        frontDoorSetAttackCounters(state, run.baseline, attack, sampler, elapsed);
        frontDoorSetHostileCounters(state, "pipeline_", result);
        state.counters["pipeline_requests_sent"] = double(result[4]);
        state.counters["base_rss_MiB"] = baselineMiB;
        state.counters["attack_peak_rss_MiB"] = peakMiB;
        state.counters["rss_growth_MiB"] = peakMiB - baselineMiB;
        state.counters["rss_after_MiB"] = benchmark_support::residentMiB();
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorPipelinedPlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace front_door_benchmark
