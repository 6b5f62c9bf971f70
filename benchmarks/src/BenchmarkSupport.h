#pragma once

#include "BenchmarkTimes.h"
#include "SslArgs.h"
#include "test_support/TestTlsCertificate.h"

#include <QSsl>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QSslConfiguration;
class QTemporaryDir;
class SorbelServerConfig;
class StorageImpl;

namespace benchmark_support {

// Creates the process's QCoreApplication on first use; it lives until the process ends.
void ensureApplication();

// The resident memory of the process in MiB, after returning freed heap pages to the system.
double residentMiB();
// The resident memory without giving freed pages back first: cheap enough to sample.
double residentMiBNow();

// The CPU time of the calling thread in nanoseconds.
qint64 threadCpuNs();

// The machine's load average over the last minute; -1 when it cannot be read.
double loadAverage();

// Runs the event loop for the time.
void runEventLoopFor(int ms);

// Runs the event loop in slices of at most sliceMs until the condition holds; false when
// timeoutMs passed first.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 20000, int sliceMs = 10);

// Runs the event loop until the storage has committed the turn's transaction.
void commitTurn(StorageImpl *storage);

// A self-signed P-256 certificate of 127.0.0.1 and its private key, for the TLS servers of the
// benchmarks, so that none has to make a key.
inline constexpr const char *CertificatePem = test_support::TestCertificatePem;
inline constexpr const char *PrivateKeyPem = test_support::TestPrivateKeyPem;

// A TLS server configuration with that certificate and key; peers are not verified.
QSslConfiguration serverTlsConfiguration();

// A TLS server configuration with a new key, made by openssl with the key arguments, and a
// self-signed certificate of 127.0.0.1; empty when openssl failed.
QSslConfiguration opensslTlsConfiguration(const QStringList &keyArguments, QSsl::KeyAlgorithm algorithm);
// The same with a P-256 key, made once.
const QSslConfiguration &opensslP256Configuration();

// That certificate and key written to "cert.pem" and "key.pem" in the folder, as the server's
// configuration names them.
SslArgs writeTlsFiles(const QTemporaryDir &folder);

// The server's configuration: listening on 127.0.0.1 (a port of the system's choice), its
// attachments in the folder; without TLS files the server makes its own certificate.
SorbelServerConfig serverConfig(const QTemporaryDir &folder, const SslArgs &tlsFiles = SslArgs());
// Lifts the limits of connections before login, which the benchmarks' clients would pass.
void raiseConnectionLimits(SorbelServerConfig *config);

// The benchmark loop of work that queues output: runs op once an iteration and, untimed after
// every batchSize iterations, drain() to let the queued work go.
template<typename State, typename Op, typename Drain>
void runInBatches(State &state, int batchSize, Op &&op, Drain &&drain)
{
    int inBatch = 0;
    for ([[maybe_unused]] auto _ : state) {
        op();
        if (++inBatch == batchSize) {
            state.PauseTiming();
            drain();
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace benchmark_support
