// Text messages end to end: create-message round trips from a TLS frame client through the
// server's connection, dispatch, permission check, engine and the COMMIT that releases the
// answer, beside a bare TLS echo of the same sizes in the same run; and the building of a
// bundle of 1,000 messages beside reading the same messages from the engine alone.
// With SORBEL_BENCH_SYNC_OFF set the database skips its fsync, which shows the share of the
// COMMIT's flush in a round trip.
#include "BenchmarkFrameClient.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/sync/TextMessageBundleRequest.h"
#include "text_message/sync/TextMessageBundleResponse.h"

#include <QCoreApplication>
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

namespace text_message_round_trip_benchmark {

constexpr qint64 UserId = 1;
constexpr qint64 RoomId = 10;
// The round trips write into RoomId, so this room keeps exactly the BundleSize messages the World
// constructor puts there, whichever benchmark runs first.
constexpr qint64 BundleRoomId = 20;
constexpr int BundleSize = 1000;

using benchmark_support::spinUntil;

// A bare TLS echo on its own thread: every byte read is written back.
class EchoThread : public QThread
{
public:
    quint16 port() const { return m_port.load(); }

protected:
    void run() override
    {
        // Built inside run() so that the server and its sockets belong to this thread and exec()
        // below delivers their signals; as a member it would belong to the thread that made the
        // EchoThread.
        QSslServer server;
        server.setSslConfiguration(benchmark_support::serverTlsConfiguration());
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server] {
            // Takes connections until none is pending, since several can be waiting by the time
            // the slot runs.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
        // Stored only after listen(), because the benchmark takes any non-zero value as leave to
        // connect.
        m_port.store(server.serverPort());
        exec();
    }

private:
    // Written by the echo thread and polled by the benchmark thread; 0 means not listening yet.
    std::atomic<quint16> m_port {0};
};

struct World : benchmark_support::BenchmarkServerWorld
{
    // Declared in the derived struct, so the socket is destroyed before the base's server.
    std::unique_ptr<QSslSocket> client;
    // Holds the start of a frame whose rest has not arrived, from one read to the next and from
    // one createOne() to the next.
    QByteArray clientBuffer;

    World()
        : BenchmarkServerWorld(QStringLiteral("messages.db"),
            qEnvironmentVariableIsSet("SORBEL_BENCH_SYNC_OFF") ? Sync::Off : Sync::Full)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        engine->userEngine()->createUser(User(UserId, QStringLiteral("writer"), QStringLiteral("hash"),
            UserStatus::Active, false, UserProperties(), now, now));
        for (const qint64 roomId : {RoomId, BundleRoomId}) {
            UserToRoomRelationSet members;
            members.insert(UserToRoomRelation(UserId, roomId, {}));
            engine->roomEngine()->createRoom(
                Room(roomId, RoomType::Public, QStringLiteral("room"), RoomProperties(), now, now), members);
        }
        // The messages are stored straight through the engine before there is a server, so no
        // client connection or request handler takes part in the seeding.
        for (int i = 0; i < BundleSize; ++i) {
            engine->textMessageEngine()->createTextMessage(UserId, BundleRoomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("a message of an ordinary length, %1").arg(i),
                TextMessageProperties());
        }
        benchmark_support::commitTurn(storage);

        createServer(Dispatch::FromServer, benchmark_support::writeTlsFiles(folder));
        server->restartTcpUdpListeners();
        // Connects only once the listeners are up. ReadByCaller leaves the incoming bytes to
        // createOne(), which has to see all of them for its count.
        client = benchmark_support::connectFrameClient(
            server.get(), UserId, benchmark_support::BenchmarkFrameClient::Incoming::ReadByCaller)
                     .socket;
    }

    // Sends the create request and waits for its response; the bytes that came back (the
    // created event and the response).
    qsizetype createOne(qint32 requestId)
    {
        const client_server_protocol::CreateTextMessageRequest request(requestId, RoomId, 0,
            TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello, a short chat line"),
            QByteArray());
        client->write(DataFrame(request.toByteArray(false)).toByteArray());
        // Counts raw decrypted bytes, frame headers included, because the echo is later made to
        // carry the same number.
        qsizetype received = 0;
        bool answered = false;
        spinUntil([&] {
            const QByteArray bytes = client->readAll();
            received += bytes.size();
            clientBuffer += bytes;
            // One read may bring the created event and the response together, or only part of a
            // frame, so whole frames are taken out until none is left.
            for (;;) {
                const DataFrame frame = DataFrame::readFrom(&clientBuffer, 64 * 1024 * 1024);
                if (frame.isNull())
                    break;
                std::unique_ptr<client_server_protocol::NetworkMessage> message(
                    client_server_protocol::NetworkMessage::createFromByteArray(frame.data()));
                // Only the response ends the wait; the created event just adds to the byte count.
                // The request id is not compared, so requests must be sent one at a time.
                if (message != nullptr
                    && message->type()
                        == client_server_protocol::NetworkMessageType::CreateTextMessageResponse)
                    answered = true;
            }
            return answered;
        });
        // -1 tells a wait that ran out from a real byte count, which is why callers test for a
        // value above 0.
        return answered ? received : -1;
    }
};

World &world()
{
    // Built on the first call and shared by the three benchmarks here. Each calls world() before
    // its loop, which keeps the seeding and the TLS handshake out of the measured time.
    static World instance;
    return instance;
}

void BM_CreateTextMessageRoundTripBesideBareTlsEcho(benchmark::State &state)
{
    World &w = world();
    qint32 requestId = 1000;
    // An untimed round trip that finds the size of the answer, which becomes the size of each
    // echo.
    const qsizetype answerSize = w.createOne(requestId++);
    if (answerSize <= 0) {
        state.SkipWithError("no answer to a create request");
        return;
    }
    EchoThread echo;
    echo.start();
    while (echo.port() == 0)
        QThread::msleep(1);
    QSslSocket echoClient;
    echoClient.setPeerVerifyMode(QSslSocket::VerifyNone);
    echoClient.connectToHostEncrypted(QStringLiteral("127.0.0.1"), echo.port());
    // Waits for the handshake here, so that the first timed echo does not pay for it.
    spinUntil([&echoClient] { return echoClient.isEncrypted(); });
    const QByteArray echoBytes(answerSize, 'e');

    double frameSeconds = 0;
    double echoSeconds = 0;
    for (auto _ : state) {
        // Both legs run in every iteration, so a change in the machine's load falls on both. The
        // library's own time covers their sum; these clock readings split it.
        const auto start = std::chrono::steady_clock::now();
        const bool frameOk = w.createOne(requestId++) > 0;
        const auto middle = std::chrono::steady_clock::now();
        echoClient.write(echoBytes);
        qsizetype echoed = 0;
        spinUntil([&] {
            echoed += echoClient.readAll().size();
            return echoed >= answerSize;
        });
        const auto end = std::chrono::steady_clock::now();
        if (!frameOk || echoed < answerSize) {
            state.SkipWithError("a round trip did not complete");
            // Leaves the loop and not the function, so that the echo thread is still stopped
            // below: destroying a QThread that is running aborts the program.
            break;
        }
        frameSeconds += std::chrono::duration<double>(middle - start).count();
        echoSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double iterations = double(state.iterations());
    state.counters["create_round_trips_per_s"] = frameSeconds > 0 ? iterations / frameSeconds : 0;
    state.counters["bare_tls_echo_per_s"] = echoSeconds > 0 ? iterations / echoSeconds : 0;
    // The share of a create round trip that the bare transport would take. With 2,000 iterations,
    // 1 s of creates and 0.1 s of echoes, the counters show 2,000 and 20,000 per second and a
    // ratio of 0.1.
    state.counters["ratio_create_to_echo"] = frameSeconds > 0 ? echoSeconds / frameSeconds : 0;
    echoClient.abort();
    echo.quit();
    echo.wait();
}
// Real time, because the echo works on another thread, whose CPU time the default measure of the
// calling thread leaves out.
BENCHMARK(BM_CreateTextMessageRoundTripBesideBareTlsEcho)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(3.0);

void BM_TextMessageBundleOfOneThousand(benchmark::State &state)
{
    World &w = world();
    const client_server_protocol::TextMessageBundleRequest request(1, {{BundleRoomId, 0}});
    for (auto _ : state) {
        RequestHandler *handler = w.processor->createRequestHandler(request, UserId, QByteArray());
        // The slot writes to this local by reference, so the answer has to come before the
        // iteration ends, within startAndDeleteLater().
        int size = 0;
        QObject::connect(handler, &RequestHandler::responseCreated, handler,
            [&size](client_server_protocol::Response *response) {
                size = int(static_cast<client_server_protocol::TextMessageBundleResponse *>(response)
                               ->textMessages()
                               .size());
                // The slot owns the response and frees it, so this deletion is part of the
                // measured time.
                delete response;
            });
        handler->startAndDeleteLater();
        benchmark::DoNotOptimize(size);
    }
    // No event loop turns in this function while it measures, so deferred deletions are carried
    // out here, outside the timed loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TextMessageBundleOfOneThousand)->Unit(benchmark::kMicrosecond);

// The baseline: the same 1,000 messages read from the engine by their ids.
void BM_TextMessageBundleBaselineEngineRead(benchmark::State &state)
{
    World &w = world();
    // The ids are collected once before the loop, so each iteration times only the reading of the
    // messages.
    const FlatSet<qint64> ids
        = w.engine->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(BundleRoomId).entityIds();
    for (auto _ : state) {
        const TextMessageSet messages
            = w.engine->textMessageEngine()->textMessagesByTextMessageIdsAndUserId(ids, UserId);
        benchmark::DoNotOptimize(messages.size());
    }
}
BENCHMARK(BM_TextMessageBundleBaselineEngineRead)->Unit(benchmark::kMicrosecond);

} // namespace text_message_round_trip_benchmark
