// The standing of an address in detection, on a quiet server with the production limits: what
// an address's first act (a handshake it abandoned, one the server refused) costs a browser of
// it that opens six TLS connections at once right after, and what one client that abandons a
// handshake every 2 s costs an office behind the same address that logs in five at a time, on a
// quiet server and while short (1,000 addresses abandoning a ClientHello every 800 ms keep the
// places in detection full and the handshake threads busy). Each case measures its baseline
// first in the same run (no first act; no abandoning client), the clients in a process of their
// own (see FrontDoorBenchmarkClient.cpp).

#include "BenchmarkSupport.h"
#include "FrontDoorBenchmarkSupport.h"

#include <QElapsedTimer>

namespace {

using namespace front_door_benchmark;

void setStandingCounters(
    benchmark::State &state, const QList<qint64> &baseline, const QList<qint64> &measured)
{
    state.counters["baseline_done"] = double(baseline[0]);
    state.counters["baseline_attempted"] = double(baseline[1]);
    state.counters["done"] = double(measured[0]);
    state.counters["attempted"] = double(measured[1]);
    state.counters["failed"] = double(measured[1] - measured[0]);
    state.counters["baseline_failed"] = double(baseline[1] - baseline[0]);
    state.counters["done_ratio"] = frontDoorRatio(double(measured[0]), double(baseline[0]));
}

} // namespace

// Ten trials, each from a fresh address: its first act, 100 ms, then six TLS handshakes at once.
// Arg 0: a handshake it abandoned (a ClientHello whose answer it drops); arg 1: a handshake the
// server refused (a TLS 1.2 client offering only a cipher it does not take); arg 2: one the server
// refused with a protocol-version alert (a client offering TLS 1.0 alone). Baseline: no act.
void BM_FrontDoorBurstAfterFirstAct(benchmark::State &state)
{
    frontDoorPrepare(state);
    const QString act = state.range(0) == 0 ? QStringLiteral("abandon")
        : state.range(0) == 1               ? QStringLiteral("refused")
                                            : QStringLiteral("tls10");
    state.SetLabel(QStringLiteral("10 x (%1, then 6 handshakes at once)").arg(act).toStdString());
    for (auto _ : state) {
        FrontDoorWorld world;
        const QString port = QString::number(world.port());
        const QList<qint64> baseline = frontDoorClientRun(
            {QStringLiteral("burst"), port, QStringLiteral("none"), QStringLiteral("10")},
            FrontDoorTimeoutMs);
        QElapsedTimer clock;
        clock.start();
        const QList<qint64> measured = frontDoorClientRun(
            {QStringLiteral("burst"), port, act, QStringLiteral("10")}, FrontDoorTimeoutMs);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (baseline.isEmpty() || measured.isEmpty()) {
            state.SkipWithError("the client did not answer");
            break;
        }
        setStandingCounters(state, baseline, measured);
    }
}
BENCHMARK(BM_FrontDoorBurstAfterFirstAct)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// An office behind one address: ten rounds of 6 s, each five TLS handshakes at once, beside one
// client of the same address that abandons a handshake every 2 s. Baseline: without that client.
// Arg 0: on a quiet server; arg 1: while 1,000 addresses each reopen a connection every 800 ms
// that sends a whole ClientHello and reads nothing of the answer (the flood runs through the
// baseline as well).
void BM_FrontDoorOfficeBesideAnAbandoningClient(benchmark::State &state)
{
    frontDoorPrepare(state);
    const bool isShort = state.range(0) == 1;
    state.SetLabel(isShort ? "10 x 5 handshakes at once, beside a handshake abandoned every 2 s, while "
                             "1,000 addresses abandon a ClientHello every 800 ms"
                           : "10 x 5 handshakes at once, beside a handshake abandoned every 2 s");
    for (auto _ : state) {
        FrontDoorWorld world;
        const QString port = QString::number(world.port());
        FrontDoorHostile flood;
        if (isShort) {
            if (!flood.start(QStringLiteral("hello-reopen"), world.port(), FrontDoorSilentAddresses, 1000, 1,
                    600, 800, 2, 0)) {
                state.SkipWithError("the flood did not start");
                break;
            }
            flood.go();
            benchmark_support::runEventLoopFor(3000);
        }
        const QList<qint64> baseline
            = frontDoorClientRun({QStringLiteral("office"), port, QStringLiteral("10"), QStringLiteral("0")},
                4 * FrontDoorTimeoutMs);
        QElapsedTimer clock;
        clock.start();
        const QList<qint64> measured
            = frontDoorClientRun({QStringLiteral("office"), port, QStringLiteral("10"), QStringLiteral("1")},
                4 * FrontDoorTimeoutMs);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (isShort) {
            flood.stop();
            const QList<qint64> result = flood.result();
            if (!result.isEmpty())
                frontDoorSetHostileCounters(state, "flood_", result);
        }
        if (baseline.isEmpty() || measured.isEmpty()) {
            state.SkipWithError("the client did not answer");
            break;
        }
        setStandingCounters(state, baseline, measured);
    }
}
BENCHMARK(BM_FrontDoorOfficeBesideAnAbandoningClient)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
