// A 256 MiB file downloaded from the HTTP kit over loopback TLS, whole and from its middle
// with "Range: bytes=N-", beside reading the same file with plain 16 KiB reads.

#include "BenchmarkSupport.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

// 268435456 bytes, a whole number of the 1 MiB blocks the set-up writes, so the file ends at
// exactly this size after 256 writes.
constexpr qint64 httpDownloadSize = 256 * 1048576;

// Holds the file and the TLS configuration shared by the benchmarks. The file lives only as long
// as folder, which removes its directory when destroyed. isValid turns true only after the file is
// written and a certificate is present.
struct HttpDownloadSetup
{
    QTemporaryDir folder;
    QString filePath;
    QSslConfiguration configuration;
    bool isValid = false;

    HttpDownloadSetup()
    {
        filePath = folder.filePath("download.bin");
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        QByteArray block(1048576, Qt::Uninitialized);
        // A fixed seed gives the same bytes in every run. The one block is written again and
        // again, so the content repeats each MiB; the fetch checks only the count.
        QRandomGenerator random(3);
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        for (qint64 written = 0; written < httpDownloadSize; written += block.size()) {
            file.write(block);
        }
        // Closing flushes QFile's buffer before others open the file by its path.
        file.close();
        configuration = benchmark_support::opensslP256Configuration();
        isValid = !configuration.localCertificate().isNull();
    }
};

// Built on the first call and kept until the process exits, so the 256 MiB are written once and
// outside the timed loops.
HttpDownloadSetup &httpDownloadSetup()
{
    static HttpDownloadSetup setup;
    return setup;
}

// Fetches the file on a blocking TLS socket of its own thread; the count of body bytes.
void httpDownloadFetch(
    quint16 port, QByteArray request, std::atomic<qint64> *received, std::atomic<bool> *done)
{
    // Created on the thread that uses it; the waitFor calls drive it without an event loop.
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted("127.0.0.1", port);
    qint64 total = 0;
    if (socket.waitForEncrypted(10000)) {
        socket.write(request);
        socket.waitForBytesWritten(10000);
        // Ends when the peer closes the connection or stays silent for 10 seconds. That last wait
        // is part of the measured time.
        while (socket.waitForReadyRead(10000)) {
            // Drops the decrypted bytes unparsed, so the count takes in the response head as well
            // as the body.
            total += socket.skip(socket.bytesAvailable());
        }
    }
    // Stored before done, so whoever sees done as true also sees the final count. After a failed
    // handshake it is 0.
    received->store(total);
    done->store(true);
}

// Serves the file from this thread's event loop while a client thread fetches it. A from of 0
// sends no Range header; 134217728 sends "Range: bytes=134217728-".
void httpDownloadRun(benchmark::State &state, qint64 from)
{
    benchmark_support::ensureApplication();
    HttpDownloadSetup &setup = httpDownloadSetup();
    if (!setup.isValid) {
        state.SkipWithError("no file or certificate");
        return;
    }
    HttpServer server;
    QObject::connect(&server, &HttpServer::httpRequest, [&setup](HttpRequestContext *context) {
        context->response()->setContentType("application/octet-stream");
        // On the heap, because the body device has to outlive this handler.
        auto *file = new QFile(setup.filePath);
        file->open(QIODevice::ReadOnly);
        context->response()->setMessageBody(file);
    });
    QSslServer listener;
    listener.setSslConfiguration(setup.configuration);
    // QSslServer queues a socket once its handshake is done, so the HTTP server is handed
    // connections that are already encrypted.
    QObject::connect(&listener, &QSslServer::pendingConnectionAvailable, [&listener, &server] {
        while (listener.hasPendingConnections()) {
            server.handleIncomingConnection(listener.nextPendingConnection());
        }
    });
    // Port 0 lets the system pick a free port, which fetch reads back with serverPort().
    listener.listen(QHostAddress::LocalHost, 0);
    QByteArray request("GET /file HTTP/1.1\r\n");
    if (from > 0) {
        request += "Range: bytes=" + QByteArray::number(from) + "-\r\n";
    }
    request += "\r\n";
    const qint64 expected = httpDownloadSize - from;
    const auto fetch = [&listener, &request] {
        std::atomic<qint64> received = 0;
        std::atomic<bool> done = false;
        std::thread client(httpDownloadFetch, listener.serverPort(), request, &received, &done);
        // The handshake and the response are handled on this thread, so events must keep running
        // until the client is done; joining straight away would leave the client waiting for a
        // server that cannot answer.
        while (!done.load()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // The client writes through pointers to the two atomics above, so it must end before they
        // go out of scope.
        client.join();
        return received.load();
    };
    // One untimed run first: the first TLS connection of the process pays for set-ups.
    fetch();
    for (auto _ : state) {
        if (fetch() < expected) {
            state.SkipWithError("the download is short");
        }
    }
    state.SetBytesProcessed(state.iterations() * expected);
}

void BM_HttpDownloadWholeFileOverTls(benchmark::State &state)
{
    httpDownloadRun(state, 0);
}
// Real time is used because the client works on another thread, whose CPU time the default measure
// would miss.
BENCHMARK(BM_HttpDownloadWholeFileOverTls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HttpDownloadRangeFromTheMiddleOverTls(benchmark::State &state)
{
    httpDownloadRun(state, httpDownloadSize / 2);
}
BENCHMARK(BM_HttpDownloadRangeFromTheMiddleOverTls)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_HttpDownloadBaselinePlainFileReads(benchmark::State &state)
{
    HttpDownloadSetup &setup = httpDownloadSetup();
    QByteArray buffer(16384, Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(setup.filePath);
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        qint64 total = 0;
        qint64 n = 0;
        // 268435456 / 16384 makes 16384 full reads, then one that returns 0 and ends the loop.
        // Unbuffered mode keeps QFile's own buffer out of the measure.
        while ((n = file.read(buffer.data(), buffer.size())) > 0) {
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * httpDownloadSize);
}
BENCHMARK(BM_HttpDownloadBaselinePlainFileReads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
