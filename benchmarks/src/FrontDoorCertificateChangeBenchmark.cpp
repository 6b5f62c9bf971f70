// The front door while its certificate files change (see FrontDoorBenchmarkSupport.h for the
// server, the clients and the counters).
//
// - CertificateChange: HTTP requests sent in two parts 20 ms apart, from 20 addresses at
//   2,500/s, each answer read to its end; first for 10 s with no change, then for 22 s while
//   the certificate files change every 2 s (10 listener restarts): answers whole and cut.

#include "BenchmarkSupport.h"
#include "BenchmarkTimes.h"
#include "FrontDoorBenchmarkSupport.h"
#include "SorbelServer.h"
#include "SslCertificateManager.h"
#include "files/FileWatcher.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <benchmark/benchmark.h>

#include <utility>

namespace front_door_benchmark {
namespace {

// Writes the certificate files with the pair (the benchmarks' own certificate, or one made by
// openssl), later than before, and lets the watchers see them.
void frontDoorRewriteCertificate(FrontDoorWorld *world, bool isOther, int rewrite)
{
    QByteArray certificate(benchmark_support::CertificatePem);
    QByteArray key(benchmark_support::PrivateKeyPem);
    if (isOther) {
        const QSslConfiguration &other = benchmark_support::opensslP256Configuration();
        certificate = other.localCertificate().toPem();
        key = other.privateKey().toPem();
    }
    const QDateTime changedAt = QDateTime::currentDateTime().addSecs(60 * rewrite);
    for (const auto &[path, bytes] : {std::pair {world->tlsFiles.sslCertificatePath(), certificate},
             std::pair {world->tlsFiles.sslPrivateKeyPath(), key}}) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.setFileTime(changedAt, QFileDevice::FileModificationTime);
    }
    for (FileWatcher *watcher : world->server->sslCertificateManager()->findChildren<FileWatcher *>())
        watcher->service();
}

void BM_FrontDoorCertificateChange(benchmark::State &state)
{
    frontDoorPrepare(state);
    const int restarts = 10;
    const int restartIntervalMs = 2000;
    state.SetLabel("HTTP requests in two parts from 20 addresses at 2,500/s; 10 certificate changes");
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.isReady(state))
            break;
        int changes = 0;
        QObject::connect(run.world.server->sslCertificateManager(), &SslCertificateManager::changed,
            run.world.server.get(), [&changes] { ++changes; });
        FrontDoorResourceSampler sampler(run.world.port(), nullptr);
        // The same traffic with no change first.
        FrontDoorHostile quiet;
        if (!quiet.start(QStringLiteral("steady"), run.world.port(), FrontDoorSteadyAddresses, 20, 2500, 10,
                20, 2, 0)) {
            state.SkipWithError("steady client did not start");
            break;
        }
        quiet.go();
        const QList<qint64> quietResult = quiet.result();
        FrontDoorHostile steady;
        if (quietResult.isEmpty()
            || !steady.start(QStringLiteral("steady"), run.world.port(), FrontDoorSteadyAddresses, 20, 2500,
                qint64(restarts + 1) * restartIntervalMs / 1000, 20, 2, 0)) {
            state.SkipWithError("steady client did not start");
            break;
        }
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> result;
        // The longest time the main thread spent in one change (the reload and the restart).
        qint64 longestChangeNs = 0;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            steady.go();
            for (int rewrite = 1; rewrite <= restarts; ++rewrite) {
                benchmark_support::runEventLoopFor(restartIntervalMs);
                const qint64 changeStartNs = benchmark_support::nowNs();
                frontDoorRewriteCertificate(&run.world, rewrite % 2 == 1, rewrite);
                longestChangeNs = qMax(longestChangeNs, benchmark_support::nowNs() - changeStartNs);
            }
            result = steady.result();
        });
        const double elapsed = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || result.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        frontDoorSetAttackCounters(state, run.baseline, attack, sampler, elapsed);
        state.counters["main_cpu_pct"]
            = double(benchmark_support::threadCpuNs() - cpuBefore) / 1e9 / elapsed * 100;
        state.counters["restarts"] = changes;
        state.counters["restart_max_ms"] = double(longestChangeNs) / 1e6;
        state.counters["quiet_sent"] = double(quietResult[4]);
        state.counters["quiet_whole"] = double(quietResult[5]);
        state.counters["quiet_cut"] = double(quietResult[6]);
        state.counters["quiet_failed"] = double(quietResult[2]);
        state.counters["restart_sent"] = double(result[4]);
        state.counters["restart_whole"] = double(result[5]);
        state.counters["restart_cut"] = double(result[6]);
        state.counters["restart_failed"] = double(result[2]);
    }
}
BENCHMARK(BM_FrontDoorCertificateChange)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace front_door_benchmark
