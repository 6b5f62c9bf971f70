// Answers held until their turn's COMMIT: the round trip of a ping through TLS, the socket
// worker and the connection, answered on the server's main thread, without a write and with
// one write of a user through the engine per request, each with the answers passing the
// commit release gate and without it. Without a write the gate only asks whether a
// transaction is open; with one, the answer waits for the COMMIT of its turn (the storage's
// own durability settings, fsync included).

#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "User.h"
#include "UserEngine.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "release/CommitReleaseGate.h"
#include "serialization/DataFrame.h"

#include <QDateTime>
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

// The server on a thread of its own (its main thread): storage, engine, pool, and the gate when
// holding; its receiver writes a user per ping when asked to and answers.
class CommitBenchServerThread : public QThread
{
public:
    CommitBenchServerThread(bool writes, bool holds)
        : m_writes(writes)
        , m_holds(holds)
    {
        start();
        while (m_port == 0)
            QThread::msleep(5);
    }

    ~CommitBenchServerThread() override
    {
        quit();
        wait();
    }

    quint16 port() const { return quint16(m_port.load()); }

protected:
    void run() override
    {
        QTemporaryDir folder;
        auto *storage = new StorageImpl(folder.filePath(QStringLiteral("bench.db")));
        auto engine
            = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
        {
            TcpConnectionPool pool;
            std::unique_ptr<CommitReleaseGate> gate;
            if (m_holds)
                gate = std::make_unique<CommitReleaseGate>(engine.get(), &pool);
            QSslServer server;
            server.setSslConfiguration(benchmark_support::opensslP256Configuration());
            QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
                while (server.hasPendingConnections()) {
                    QTcpSocket *socket = server.nextPendingConnection();
                    socket->setParent(nullptr);
                    pool.createConnection(socket);
                }
            });
            qint64 nextName = 0;
            QObject::connect(&pool, &TcpConnectionPool::networkMessage, &pool,
                [&](const NetworkMessage &message, TcpConnection *connection) {
                    if (message.type() != NetworkMessageType::TcpPingRequest)
                        return;
                    if (m_writes) {
                        UserEngine *users = engine->userEngine();
                        users->createUser(User(users->nextUserId(), QStringLiteral("bench%1").arg(nextName++),
                            QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1000, 1000));
                    }
                    const auto &ping = static_cast<const TcpPingRequest &>(message);
                    connection->sendToClientWithDeletion(new TcpPingResponse(ping.requestId(),
                        ping.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch()));
                });
            server.listen(QHostAddress::LocalHost, 0);
            m_port = server.serverPort();
            exec();
            gate.reset();
        }
        engine.reset();
    }

private:
    const bool m_writes;
    const bool m_holds;
    std::atomic<int> m_port {0};
};

// Sends the bytes and waits until `answerSize` bytes came back.
bool commitBenchRoundTrip(QSslSocket *socket, const QByteArray &bytes, qsizetype answerSize)
{
    socket->write(bytes);
    socket->flush();
    qsizetype received = 0;
    while (received < answerSize) {
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(5000))
            return false;
        received += socket->readAll().size();
    }
    return true;
}

// Arguments: whether each request writes, whether answers pass the gate.
void BM_CommitReleaseRoundTrip(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    const bool writes = state.range(0) != 0;
    const bool holds = state.range(1) != 0;
    state.SetLabel(
        QStringLiteral("%1, %2")
            .arg(writes ? "one write per request" : "no write", holds ? "held to COMMIT" : "not held")
            .toStdString());
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    const QtMessageHandler previousHandler
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
              if (type != QtDebugMsg && type != QtInfoMsg)
                  fprintf(stderr, "%s\n", qPrintable(text));
          });
    {
        CommitBenchServerThread server(writes, holds);
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        if (!socket.waitForEncrypted(10000)) {
            state.SkipWithError("no TLS connection");
        } else {
            const QByteArray ping = DataFrame(TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray();
            const qsizetype answerSize
                = DataFrame(TcpPingResponse(1, 0, 0).toByteArray(false)).toByteArray().size();
            commitBenchRoundTrip(&socket, ping, answerSize);
            for (auto _ : state) {
                if (!commitBenchRoundTrip(&socket, ping, answerSize)) {
                    state.SkipWithError("a round trip failed");
                    break;
                }
            }
        }
        socket.disconnectFromHost();
    }
    qInstallMessageHandler(previousHandler);
}
BENCHMARK(BM_CommitReleaseRoundTrip)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
