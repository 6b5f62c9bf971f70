// From a new connection's TCP connect to its first answer, against the whole server and against
// a bare TLS echo server (our TlsServerSocket, as the listener uses it) with the same
// self-signed RSA-4096 certificate, from the same client in a separate process, one connection
// at a time, the two interleaved: the server's connect-to-login (the frame handshake and the
// login sent as the client connects) beside the bare server's connect-to-echo of the same bytes.
// p50 and p90 of each, their ratio, and the share of each that the TLS handshake takes.
//
// The client process can be pinned: SORBEL_BENCH_CLIENT_CPUS (a taskset list, e.g. "2-5").

#include "BenchmarkClientProcess.h"
#include "BenchmarkSupport.h"
#include "LoginStormServers.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

using benchmark_support::LoginStormEchoThread;
using benchmark_support::LoginStormWorld;

constexpr int FirstAnswerTimeoutMs = 600000;

void BM_FirstAnswerBesideBareTls(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    const int samples = int(state.range(0));
    if (benchmark_support::loginStormRsaConfiguration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    for (auto _ : state) {
        LoginStormWorld world(samples);
        LoginStormEchoThread echo(LoginStormEchoThread::Kind::TlsServerSocket);
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments {
            QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_first_answer_bench_client"),
            QStringLiteral("interleave"), QString::number(world.port()), QString::number(echo.port()),
            QString::number(samples)};
        const QByteArray cpus = qgetenv("SORBEL_BENCH_CLIENT_CPUS");
        if (cpus.isEmpty())
            client.start(arguments.first(), arguments.mid(1));
        else
            client.start(
                QStringLiteral("taskset"), QStringList {"-c", QString::fromLatin1(cpus)} + arguments);
        const QByteArray line = benchmark_support::awaitClientLine(&client, "result", FirstAnswerTimeoutMs);
        const QList<qint64> numbers = benchmark_support::clientLineNumbers(line);
        if (numbers.size() != 7) {
            state.SkipWithError(("client: " + line).constData());
            benchmark_support::endClient(&client);
            break;
        }
        const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
        state.counters["login_p50_ms"] = ms(numbers[0]);
        state.counters["login_p90_ms"] = ms(numbers[1]);
        state.counters["bare_p50_ms"] = ms(numbers[2]);
        state.counters["bare_p90_ms"] = ms(numbers[3]);
        state.counters["p50_ratio"] = numbers[2] > 0 ? double(numbers[0]) / double(numbers[2]) : 0;
        state.counters["p90_ratio"] = numbers[3] > 0 ? double(numbers[1]) / double(numbers[3]) : 0;
        state.counters["login_tls_p50_ms"] = ms(numbers[4]);
        state.counters["bare_tls_p50_ms"] = ms(numbers[5]);
        state.counters["failed"] = double(numbers[6]);
        benchmark_support::endClient(&client);
    }
}
BENCHMARK(BM_FirstAnswerBesideBareTls)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
