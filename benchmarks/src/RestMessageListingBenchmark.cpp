// The browser's busiest REST call: GET /api/v1/rooms/N/messages?direction=backward&limit=50 on
// a room of 10,000 messages, over one keep-alive TLS connection with a bearer token, through
// the HTTP kit, authentication, the route, the permission check, the text-message handler and
// the JSON forms; beside a bare TLS echo that reads a request of the same size and writes an
// answer of the same size, on the same thread, in the same run.
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDateTime>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace rest_message_listing_benchmark {

// Times one HTTP listing and one plain TLS round trip back to back in each iteration, then reports
// both rates and their ratio. The world holds a filled room, a server and a connected client on
// one thread, so waits go through spinUntil instead of blocking calls, which would hold up the
// serving side too. A listing writes the prepared request and feeds what arrives to AnswerReader
// until an answer is whole. The first listing, made before timing, fixes the size that the echo
// server sends and that later listings must match.
constexpr qint64 ReaderUserId = 1;
constexpr qint64 RoomId = 10;
constexpr int MessageCount = 10000;

using benchmark_support::spinUntil;

// Collects one HTTP/1.1 answer with a Content-Length from a keep-alive connection.
class AnswerReader
{
public:
    // Reads what has arrived; true once a whole answer is in (it is then taken out).
    bool readFrom(QSslSocket *socket)
    {
        // An answer may arrive in several pieces, so bytes gather here across calls; a false
        // return keeps them for the next call.
        m_buffer += socket->readAll();
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        // Header names are case-insensitive in HTTP, so the search runs on a lowercased copy and
        // the answer itself stays as received.
        const QByteArray head = m_buffer.left(headerEnd).toLower();
        const qsizetype lengthAt = head.indexOf("content-length:");
        // Without a Content-Length the end of the answer is unknown here, so it is never reported
        // as complete.
        if (lengthAt < 0)
            return false;
        const qsizetype lineEnd = head.indexOf("\r\n", lengthAt);
        // The name with its colon is 15 characters long. After "HTTP/1.1 200 OK" and its line
        // break, "content-length: 512" starts at 17 and ends at 36, so 4 characters are taken from
        // 32 and trimmed to "512". As the last header it has no line break left in the head, and
        // the head's size serves as its end.
        const qsizetype length
            = head.mid(lengthAt + 15, (lineEnd < 0 ? head.size() : lineEnd) - lengthAt - 15)
                  .trimmed()
                  .toLongLong();
        // The 4 is the blank-line separator: 120 bytes of headers and a body of 512 are complete
        // at 636 bytes.
        const qsizetype total = headerEnd + 4 + length;
        if (m_buffer.size() < total)
            return false;
        m_lastAnswer = m_buffer.left(total);
        // Bytes past this answer stay in the buffer as the start of the next one.
        m_buffer.remove(0, total);
        return true;
    }

    const QByteArray &lastAnswer() const { return m_lastAnswer; }

private:
    QByteArray m_buffer;
    QByteArray m_lastAnswer;
};

struct World : benchmark_support::BenchmarkServerWorld
{
    // Built once and sent unchanged each time, so that no timing includes putting it together; its
    // size also sets the size of the echo request.
    QByteArray request;
    std::unique_ptr<QSslSocket> client;
    AnswerReader reader;

    World()
        : BenchmarkServerWorld(QStringLiteral("listing.db"), Sync::Full)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        engine->userEngine()->createUser(User(ReaderUserId, QStringLiteral("reader"), QStringLiteral("hash"),
            UserStatus::Active, false, UserProperties(), now, now));
        UserToRoomRelationSet members;
        members.insert(UserToRoomRelation(ReaderUserId, RoomId, {}));
        engine->roomEngine()->createRoom(
            Room(RoomId, RoomType::Public, QStringLiteral("busy room"), RoomProperties(), now, now), members);
        for (int i = 0; i < MessageCount; ++i) {
            engine->textMessageEngine()->createTextMessage(ReaderUserId, RoomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain,
                QStringLiteral("a chat line of an ordinary length, number %1").arg(i),
                TextMessageProperties());
            // Commits after messages 1,000, 2,000 and so on, which keeps one transaction from
            // holding the whole room. The commit after the loop covers a count that is not a
            // multiple of 1,000.
            if (i % 1000 == 999)
                benchmark_support::commitTurn(storage);
        }
        benchmark_support::commitTurn(storage);

        createServer(Dispatch::FromServer, benchmark_support::writeTlsFiles(folder));
        HttpRequestProcessor *http
            = HttpRequestProcessor::create(server.get(), processor, QString(), server.get());
        QObject::connect(server.get(), &SorbelServer::newHttpConnection, http,
            &HttpRequestProcessor::handleHttpConnection);
        server->restartTcpUdpListeners();

        UserSession *session = server->userSessionPool()->createUserSession(ReaderUserId,
            UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
        // The empty line at the end completes the request, as a GET without a body needs no
        // length. Keep-alive asks the server to leave the connection open for the next listing.
        request = "GET /api/v1/rooms/" + QByteArray::number(RoomId)
            + "/messages?direction=backward&limit=50 HTTP/1.1\r\n"
              "Host: 127.0.0.1\r\n"
              "Connection: keep-alive\r\n"
              "Authorization: Bearer "
            + session->userSessionId().toHex()
            + "\r\n"
              "Accept: application/json\r\n"
              "\r\n";

        client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->listeningHostPort().port());
        // The handshake is finished here, so that no listing pays for it.
        spinUntil([this] { return client->isEncrypted(); });
    }

    // One listing over the kept connection; the size of the whole answer, or -1.
    qsizetype listOnce()
    {
        // One request is outstanding at a time; the next is written only after the answer to this
        // one was taken out or the wait gave up.
        client->write(request);
        if (!spinUntil([this] { return reader.readFrom(client.get()); }))
            return -1;
        // The size counts the status line and headers as well as the body, and -1 cannot be
        // mistaken for a size.
        return reader.lastAnswer().startsWith("HTTP/1.1 200") ? reader.lastAnswer().size() : -1;
    }
};

World &world()
{
    static World instance;
    return instance;
}

// On the benchmark's own thread, like the server: reads requests of a fixed size and answers
// each with a fixed number of bytes.
class SizedEchoServer
{
public:
    // The request size must be above zero, or the answering loop below would never end.
    SizedEchoServer(qsizetype requestSize, qsizetype answerSize)
        : m_requestSize(requestSize)
        , m_answer(answerSize, 'a')
    {
        m_server.setSslConfiguration(benchmark_support::serverTlsConfiguration());
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
            // The signal may find more than one connection waiting, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending += socket->readAll().size();
                    // Only bytes are counted, since reads need not match requests. With a size of
                    // 200, a read of 150 gives no answer and a following read of 250 makes 400,
                    // which gives two.
                    while (m_pending >= m_requestSize) {
                        m_pending -= m_requestSize;
                        socket->write(m_answer);
                    }
                });
            }
        });
        // Port 0 lets the system choose a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }

private:
    QSslServer m_server;
    qsizetype m_requestSize = 0;
    QByteArray m_answer;
    // Bytes received but not yet answered; below the request size whenever the answering loop has
    // ended.
    qsizetype m_pending = 0;
};

void BM_RestNewestMessagesPageBesideBareTlsEcho(benchmark::State &state)
{
    World &w = world();
    // This untimed listing provides the reference size and shows that the server answers before
    // anything is measured.
    const qsizetype answerSize = w.listOnce();
    if (answerSize <= 0) {
        state.SkipWithError("no answer to the listing");
        return;
    }
    // With equal sizes both ways, the two exchanges carry the same number of payload bytes over
    // TLS, and the difference in time is the work of the HTTP and server layers.
    SizedEchoServer echo(w.request.size(), answerSize);
    QSslSocket echoClient;
    echoClient.setPeerVerifyMode(QSslSocket::VerifyNone);
    echoClient.connectToHostEncrypted(QStringLiteral("127.0.0.1"), echo.port());
    spinUntil([&echoClient] { return echoClient.isEncrypted(); });
    const QByteArray echoRequest(w.request.size(), 'r');

    double restSeconds = 0;
    double echoSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Nothing writes to the room during the run, so each listing should return the same 50
        // messages; another size means a failed or different answer.
        const bool restOk = w.listOnce() == answerSize;
        const auto middle = std::chrono::steady_clock::now();
        echoClient.write(echoRequest);
        qsizetype echoed = 0;
        spinUntil([&] {
            // The answer may come in parts, so the wait ends on the byte count and not on the
            // first read.
            echoed += echoClient.readAll().size();
            return echoed >= answerSize;
        });
        const auto end = std::chrono::steady_clock::now();
        // Checked before the sums are touched, so a broken round adds no time to either side.
        if (!restOk || echoed != answerSize) {
            state.SkipWithError("an exchange did not complete");
            break;
        }
        restSeconds += std::chrono::duration<double>(middle - start).count();
        echoSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double iterations = double(state.iterations());
    state.counters["rest_listings_per_s"] = restSeconds > 0 ? iterations / restSeconds : 0;
    state.counters["bare_tls_echo_per_s"] = echoSeconds > 0 ? iterations / echoSeconds : 0;
    // Echo time over listing time equals the listing rate over the echo rate: 0.2 s against 0.8 s
    // gives 0.25, a quarter of the bare speed.
    state.counters["ratio_rest_to_echo"] = restSeconds > 0 ? echoSeconds / restSeconds : 0;
    state.counters["request_bytes"] = double(w.request.size());
    state.counters["answer_bytes"] = double(answerSize);
    echoClient.abort();
}
// The library picks the number of iterations to fill three seconds and may call the function
// several times; the world is then reused, while the echo server and its client are made anew.
BENCHMARK(BM_RestNewestMessagesPageBesideBareTlsEcho)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(3.0);

} // namespace rest_message_listing_benchmark
