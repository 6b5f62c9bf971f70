// Frame connections: resident memory per idle TLS connection (1,000 and 10,000 clients in a
// separate process), a reconnect storm of 1,000 TLS clients (self-signed RSA-4096 and P-384
// certificates), the round trip of a ping through the whole path beside a bare TLS echo of
// the same bytes, and 100,000 tiny frames taken from one read beside decoding the same
// payloads without framing.

#include "BenchmarkSupport.h"
#include "OpenFileLimit.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "impl/TcpFrameReader.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

// The server side on a thread of its own (its "main thread"): a TLS listener that hands
// every socket to a connection pool whose receiver answers pings, or, as the baseline,
// echoes every byte back on the listener's thread.
class TcpBenchServerThread : public QThread
{
public:
    enum class Kind { FrameConnections, BareTlsEcho };

    // The body runs after the members are initialised, so the new thread finds its configuration,
    // kind and settings ready. It then polls until run() stores the listening port, so port() can
    // be used as soon as the object exists.
    TcpBenchServerThread(
        const QSslConfiguration &configuration, Kind kind, const TcpConnectionSettings &settings = {})
        : m_configuration(configuration)
        , m_kind(kind)
        , m_settings(settings)
    {
        start();
        while (m_port == 0) {
            QThread::msleep(5);
        }
    }

    // quit() ends the event loop in run(), and wait() blocks until the server and pool on that
    // thread's stack are destroyed. Without the wait, their handlers could still write to members
    // of an object that is gone.
    ~TcpBenchServerThread() override
    {
        quit();
        wait();
    }

    quint16 port() const { return quint16(m_port.load()); }
    int connectionCount() const { return m_connectionCount; }

protected:
    void run() override
    {
        // Pool and server are created here rather than as members, so that they belong to this
        // thread and their handlers run in its event loop. The server is destroyed before the
        // pool, in reverse order of declaration.
        TcpConnectionPool pool(m_settings);
        QSslServer server;
        // The backlog has to be set before listen(), which reads it when the socket starts
        // listening.
        server.setListenBacklogSize(4096);
        // Thousands of clients arrive at once; the server's listener has 10 s for a socket too.
        server.setHandshakeTimeout(30000);
        server.setSslConfiguration(m_configuration);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
            while (server.hasPendingConnections()) {
                QTcpSocket *socket = server.nextPendingConnection();
                if (m_kind == Kind::BareTlsEcho) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        // The flush starts sending at once instead of leaving the bytes until
                        // control is back in the event loop, which would add to the measured round
                        // trip.
                        socket->write(socket->readAll());
                        socket->flush();
                    });
                    ++m_connectionCount;
                    // The count goes down first, then deletion is left to the event loop, because
                    // the socket is still emitting its signal while this handler runs.
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                        --m_connectionCount;
                        socket->deleteLater();
                    });
                } else {
                    // The server's own handlers must not touch the socket from this thread.
                    QObject::disconnect(socket, nullptr, &server, nullptr);
                    // The server is the parent of a pending socket and would delete it along with
                    // itself. Qt also refuses to move an object that has a parent to another
                    // thread, so the socket is released before the pool gets it.
                    socket->setParent(nullptr);
                    pool.createConnection(socket);
                }
            }
        });
        QObject::connect(&pool, &TcpConnectionPool::networkMessage, &pool,
            [](const NetworkMessage &message, TcpConnection *connection) {
                if (message.type() == NetworkMessageType::TcpPingRequest) {
                    const auto &ping = static_cast<const TcpPingRequest &>(message);
                    // Request id and client time are sent back unchanged, so the sender can match
                    // the answer to its ping; the server adds its own clock reading.
                    connection->sendToClientWithDeletion(new TcpPingResponse(ping.requestId(),
                        ping.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch()));
                }
            });
        // For frame connections the count is copied from the pool after each change, while the
        // echo kind counts by hand, since its sockets never reach the pool.
        QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
            [&] { m_connectionCount = pool.connectionCount(); });
        QObject::connect(&pool, &TcpConnectionPool::connectionDestroyed, &pool,
            [&] { m_connectionCount = pool.connectionCount(); });
        // Port 0 lets the system choose a free port. The chosen one is stored after listen() and
        // after the handlers are connected, because that store releases the waiting constructor
        // and clients may connect right after it.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        exec();
    }

private:
    const QSslConfiguration m_configuration;
    const Kind m_kind;
    const TcpConnectionSettings m_settings;
    // Both values are written on the server's thread and read on the benchmark's, hence atomic. A
    // port of 0 means not listening yet, which is why it is held as an int and narrowed in port().
    std::atomic<int> m_port {0};
    std::atomic<int> m_connectionCount {0};
};

QString tcpBenchClientProgram()
{
    // The client program has to lie in the same directory as the benchmark's executable. Finding
    // that directory needs an application object, so callers run ensureApplication() first.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_tcp_connection_bench_client");
}

// Reads the client's standard output until a line starting with the word comes (or the time passes).
QByteArray tcpBenchWaitForLine(QProcess *client, const QByteArray &word, int timeoutMs)
{
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (client->canReadLine()) {
            const QByteArray line = client->readLine().trimmed();
            // A line starting with "failed" ends the wait too, so the caller gets the client's
            // reason at once instead of sitting out the time-out. Other lines are dropped.
            if (line.startsWith(word) || line.startsWith("failed")) {
                return line;
            }
            continue;
        }
        // Waiting in slices of 200 ms lets the loop check its deadline again. An exited client
        // ends the loop here, after its complete buffered lines were taken above.
        if (!client->waitForReadyRead(200) && client->state() == QProcess::NotRunning) {
            break;
        }
    }
    // Nothing is added to this array, so the caller sees an empty line on a time-out or an early
    // exit.
    return output;
}

void tcpBenchWaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    // A time-out is not reported: the wait just ends, and callers that need the result read the
    // count themselves. Sleeping here is no hindrance to the server, which has its own thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(20);
    }
}

// The server runs in this process and the clients in another, so the growth in resident memory
// covers the server's side of the connections. The first argument is the number of clients, the
// second selects the kind: 0 for frame connections, 1 for the bare echo.
void BM_TcpConnectionIdleMemory(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const int count = int(state.range(0));
    // The baseline: the same TLS sockets held by the listener's thread, echoing the ping.
    const auto kind = state.range(1) == 0 ? TcpBenchServerThread::Kind::FrameConnections
                                          : TcpBenchServerThread::Kind::BareTlsEcho;
    state.SetLabel(state.range(1) == 0 ? "frame connections" : "bare TLS sockets");
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    // Opening 10,000 connections takes longer than the ping time-out of the first ones.
    TcpConnectionSettings settings;
    settings.pingTimeoutInMillis = 600000;
    for (auto _ : state) {
        TcpBenchServerThread server(benchmark_support::opensslP256Configuration(), kind, settings);
        // Taken once the server listens, so the thread and listener are part of the starting value
        // and not charged to the connections.
        const double before = benchmark_support::residentMiB();
        QElapsedTimer elapsed;
        elapsed.start();
        QProcess client;
        client.start(
            tcpBenchClientProgram(), {"hold", QString::number(server.port()), QString::number(count)});
        const QByteArray line = tcpBenchWaitForLine(&client, "ready", 180000);
        // The client can report ready before the server has counted its last sockets, so the count
        // is awaited separately.
        tcpBenchWaitFor([&] { return server.connectionCount() == count; }, 10000);
        QThread::msleep(500);
        const double after = benchmark_support::residentMiB();
        state.counters["held"] = server.connectionCount();
        // Growth in MiB times 1024, shared among the requested clients: 50 MiB for 1,000 clients
        // gives 51.2. The counter "held" tells how many were really connected.
        state.counters["kB_per_connection"] = (after - before) * 1024.0 / count;
        state.counters["server_MiB"] = after;
        state.counters["client_ms"] = double(elapsed.elapsed());
        // The figures stand when a few connections failed; the label says so.
        if (line != "ready") {
            state.SetLabel(("client: " + line).toStdString());
        }
        // Closing the channel gives the client end-of-file on its standard input. The server then
        // gets time to drop its connections before it is destroyed at the end of the iteration.
        client.closeWriteChannel();
        client.waitForFinished(60000);
        tcpBenchWaitFor([&] { return server.connectionCount() == 0; }, 30000);
    }
}
// Real time is used because the work is done by the server's thread and the client process, which
// the CPU time of the benchmark's thread would not show.
BENCHMARK(BM_TcpConnectionIdleMemory)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TcpConnectionReconnectStorm(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const bool rsa = state.range(0) == 0;
    // Both certificates are made on the first call, whichever argument it has, and kept for later
    // runs. Making the keys does not count, as the time is set by hand below.
    static const QSslConfiguration rsaConfiguration
        = benchmark_support::opensslTlsConfiguration({"-newkey", "rsa:4096"}, QSsl::Rsa);
    static const QSslConfiguration p384Configuration = benchmark_support::opensslTlsConfiguration(
        {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:secp384r1"}, QSsl::Ec);
    const QSslConfiguration &configuration = rsa ? rsaConfiguration : p384Configuration;
    state.SetLabel(rsa ? "self-signed RSA-4096" : "P-384 certificate file");
    if (configuration.localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    constexpr int ClientCount = 1000;
    for (auto _ : state) {
        TcpBenchServerThread server(configuration, TcpBenchServerThread::Kind::FrameConnections);
        QProcess client;
        client.start(
            tcpBenchClientProgram(), {"storm", QString::number(server.port()), QString::number(ClientCount)});
        const QByteArray line = tcpBenchWaitForLine(&client, "answered", 180000);
        client.waitForFinished(10000);
        // An empty line after a time-out, or one starting with "failed", ends the run with an
        // error instead of being read as a time of 0.
        if (!line.startsWith("answered ")) {
            state.SkipWithError(("client: " + line).constData());
            break;
        }
        // The prefix "answered " is 9 characters long, so "answered 2000" gives 2000 ms: an
        // iteration time of 2 s and 500 handshakes per second. The lower bound of 1 ms below keeps
        // the division from meeting a zero.
        const double milliseconds = line.mid(9).toDouble();
        state.SetIterationTime(milliseconds / 1000.0);
        state.counters["all_answered_ms"] = milliseconds;
        state.counters["handshakes_per_s"] = ClientCount * 1000.0 / qMax(1.0, milliseconds);
        tcpBenchWaitFor([&] { return server.connectionCount() == 0; }, 30000);
    }
}
BENCHMARK(BM_TcpConnectionReconnectStorm)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One blocking TLS client on the benchmark's thread.
struct TcpBenchBlockingClient
{
    explicit TcpBenchBlockingClient(quint16 port)
    {
        // The benchmark's certificate is signed by no authority the client knows, so verifying the
        // peer would fail the handshake.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        isConnected = socket.waitForEncrypted(10000);
    }

    // Sends the bytes and waits until `answerSize` bytes came back.
    bool roundTrip(const QByteArray &bytes, qsizetype answerSize)
    {
        socket.write(bytes);
        socket.flush();
        qsizetype received = 0;
        while (received < answerSize) {
            // Bytes already buffered are read without waiting, since waitForReadyRead() waits for
            // new data. The 5 s apply to each wait, not to the whole answer. Only the number of
            // bytes is checked, not their content.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000)) {
                return false;
            }
            received += socket.readAll().size();
        }
        return true;
    }

    QSslSocket socket;
    bool isConnected = false;
};

// Both exchanges take turns within one iteration, so a change in the machine's load touches them
// alike. Each is timed by its own clock readings, and the framework's time is the sum of the two.
void BM_TcpConnectionRoundTripBesideBareTlsEcho(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    TcpBenchServerThread frameServer(
        benchmark_support::opensslP256Configuration(), TcpBenchServerThread::Kind::FrameConnections);
    TcpBenchServerThread echoServer(
        benchmark_support::opensslP256Configuration(), TcpBenchServerThread::Kind::BareTlsEcho);
    TcpBenchBlockingClient frameClient(frameServer.port());
    TcpBenchBlockingClient echoClient(echoServer.port());
    if (!frameClient.isConnected || !echoClient.isConnected) {
        state.SkipWithError("no TLS connection");
        return;
    }
    const QByteArray ping = DataFrame(TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray();
    // The size comes from a response filled with zeros, so the wait relies on a real answer, with
    // its timestamps, being encoded to the same length.
    const qsizetype answerSize = DataFrame(TcpPingResponse(1, 0, 0).toByteArray(false)).toByteArray().size();
    // The echo gets bytes of the answer's size, so both exchanges move the same amount.
    const QByteArray echoBytes(answerSize, 'e');
    // One untimed trip first, so that the costs of a connection's first message stay out of the
    // figures.
    frameClient.roundTrip(ping, answerSize);

    double frameSeconds = 0;
    double echoSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool frameOk = frameClient.roundTrip(ping, answerSize);
        const auto middle = std::chrono::steady_clock::now();
        const bool echoOk = echoClient.roundTrip(echoBytes, answerSize);
        const auto end = std::chrono::steady_clock::now();
        if (!frameOk || !echoOk) {
            state.SkipWithError("a round trip failed");
            break;
        }
        frameSeconds += std::chrono::duration<double>(middle - start).count();
        echoSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // At least 1, so that a run stopped in its first iteration does not divide by zero. As an
    // example, 0.05 s over 1,000 iterations gives 50 microseconds.
    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["frame_path_us"] = frameSeconds / iterations * 1e6;
    state.counters["bare_tls_echo_us"] = echoSeconds / iterations * 1e6;
    // A value of 0.8 means the bare echo took 80% of the frame path's time.
    state.counters["ratio_echo_to_frame"] = frameSeconds > 0 ? echoSeconds / frameSeconds : 0;
}
BENCHMARK(BM_TcpConnectionRoundTripBesideBareTlsEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int TcpBenchTinyFrameCount = 100000;

QList<QByteArray> tcpBenchTinyPayloads()
{
    QList<QByteArray> payloads;
    for (int i = 0; i < TcpBenchTinyFrameCount; ++i) {
        payloads.append(TcpPingRequest(i, i, 0).toByteArray(false));
    }
    return payloads;
}

void BM_TcpFrameReaderTinyFramesInOneRead(benchmark::State &state)
{
    const QList<QByteArray> payloads = tcpBenchTinyPayloads();
    QByteArray read;
    for (const QByteArray &payload : payloads) {
        read += DataFrame(payload).toByteArray();
    }
    for (auto _ : state) {
        // A new reader for each iteration, so every pass starts without leftovers and takes the
        // same frames from one append.
        tcp_connection_impl::TcpFrameReader reader(64 * 1024);
        reader.append(read);
        int decoded = 0;
        for (;;) {
            const DataFrame frame = reader.takeFrame(DataFrame::DefaultMaxDataLength);
            // A null frame says that no further complete frame is buffered, which ends the pass.
            if (frame.isNull()) {
                break;
            }
            std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(frame.data()));
            decoded += message != nullptr;
        }
        reader.compact();
        // Lost or undecodable frames would make the pass look faster, so a wrong count turns the
        // result into an error.
        if (decoded != TcpBenchTinyFrameCount) {
            state.SkipWithError("frames lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * TcpBenchTinyFrameCount);
    state.SetBytesProcessed(state.iterations() * read.size());
}
BENCHMARK(BM_TcpFrameReaderTinyFramesInOneRead)->Unit(benchmark::kMillisecond);

// The counterpart to the frame reader: the same payloads, decoded the same way but without
// framing. Both report items per second, so the gap between them is the cost of framing.
void BM_TinyFramePayloadsBareDecode(benchmark::State &state)
{
    const QList<QByteArray> payloads = tcpBenchTinyPayloads();
    for (auto _ : state) {
        int decoded = 0;
        for (const QByteArray &payload : payloads) {
            std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(payload));
            decoded += message != nullptr;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * TcpBenchTinyFrameCount);
}
BENCHMARK(BM_TinyFramePayloadsBareDecode)->Unit(benchmark::kMillisecond);

} // namespace
