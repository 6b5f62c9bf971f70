// A listing whose messages are written much larger than they are stored: seven messages of
// 1 MiB of U+0001 (each unit written as the six bytes "\u0001") read with
// GET /api/v1/rooms/N/messages without a limit, beside the browser's newest-messages page
// (?direction=backward&limit=50 on a room of 1,000 ordinary messages) in the same run. Each
// request is made by a curl process of its own over TLS with a bearer token; the server runs
// on the benchmark's thread. Measured per kind: curl's time to the first byte and to the end,
// the answer's bytes, and the longest time the server's event loop did not come round while
// the request was served.
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "LoopStallSampler.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDateTime>
#include <QEventLoop>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace rest_large_listing_benchmark {

// Builds one server with two rooms, fetches a listing of each through curl in each iteration, and
// reports the two side by side as counters. The world is made once, on first use, and its rooms,
// server and session are then only read. A fetch runs a nested event loop on the server's own
// thread, so the loop that waits for curl also serves its request, while a sampler records how
// long that loop is held up. Times are averaged over the iterations, stalls keep the worst value,
// and sizes are those of the last round.
constexpr qint64 LargeListingReaderId = 1;
constexpr qint64 LargeListingControlRoomId = 11;
constexpr qint64 LargeListingPlainRoomId = 12;
// Seven messages of 1,048,576 units are 7,340,032 units; at six written bytes each they make
// 44,040,192 bytes, or 42 MiB, before the JSON around them.
constexpr int LargeListingControlMessages = 7;
constexpr int LargeListingControlUnits = 1024 * 1024;
constexpr int LargeListingPlainMessages = 1000;

struct LargeListingWorld : benchmark_support::BenchmarkServerWorld
{
    QByteArray token;

    // The order counts: the rooms are filled and committed before the server exists, the HTTP
    // processor is connected before the server listens, and the session comes after the server
    // because it is made in the server's pool.
    LargeListingWorld()
        : BenchmarkServerWorld(QStringLiteral("large-listing.db"), Sync::Off)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        engine->userEngine()->createUser(User(LargeListingReaderId, QStringLiteral("reader"),
            QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), now, now));
        // The one reader belongs to both rooms, so a single token serves both listings.
        for (const qint64 roomId : {LargeListingControlRoomId, LargeListingPlainRoomId}) {
            UserToRoomRelationSet members;
            members.insert(UserToRoomRelation(LargeListingReaderId, roomId, {}));
            engine->roomEngine()->createRoom(
                Room(roomId, RoomType::Public, QStringLiteral("room"), RoomProperties(), now, now), members);
        }
        for (int i = 0; i < LargeListingControlMessages; ++i) {
            // U+0001 takes one byte in UTF-8, but JSON does not allow a bare control character
            // inside a string, hence the sixfold growth when the text is written out.
            engine->textMessageEngine()->createTextMessage(LargeListingReaderId, LargeListingControlRoomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain,
                QString(LargeListingControlUnits, QChar(1)), TextMessageProperties());
        }
        for (int i = 0; i < LargeListingPlainMessages; ++i) {
            engine->textMessageEngine()->createTextMessage(LargeListingReaderId, LargeListingPlainRoomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain,
                QStringLiteral("a chat line of an ordinary length, number %1").arg(i),
                TextMessageProperties());
        }
        benchmark_support::commitTurn(storage);

        createServer(Dispatch::FromServer, benchmark_support::writeTlsFiles(folder));
        HttpRequestProcessor *http
            = HttpRequestProcessor::create(server.get(), processor, QString(), server.get());
        // Connected ahead of listen(), so that no connection can be announced while nothing
        // handles it.
        QObject::connect(server.get(), &SorbelServer::newHttpConnection, http,
            &HttpRequestProcessor::handleHttpConnection);
        listen();
        UserSession *session = server->userSessionPool()->createUserSession(LargeListingReaderId,
            UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
        // The session id is raw bytes; hex makes it fit for an Authorization header.
        token = session->userSessionId().toHex();
    }

    QString url(const QString &pathAndQuery) const
    {
        return QStringLiteral("https://127.0.0.1:%1").arg(server->listeningHostPort().port()) + pathAndQuery;
    }
};

LargeListingWorld &largeListingWorld()
{
    static LargeListingWorld instance;
    return instance;
}

struct LargeListingFetch
{
    // Stays false unless curl reported status 200. The numbers below are then still zero and must
    // not enter the sums.
    bool isOk = false;
    double firstByteMs = 0;
    double totalMs = 0;
    // The size of the body as curl counts it, without the headers.
    qint64 answerBytes = 0;
    qint64 longestStallMs = 0;
};

// One request by a curl process of its own; the server's loop is sampled while it runs.
LargeListingFetch largeListingFetch(LargeListingWorld &world, const QString &pathAndQuery)
{
    QProcess curl;
    QEventLoop loop;
    // The wait must be an event loop: blocking in waitForFinished would stop the thread that has
    // to answer curl. The connection is made before the start, so the end of the process cannot be
    // missed.
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    benchmark_support::LoopStallSampler sampler;
    // The sampled span opens before curl is launched and closes after it has ended, so it takes in
    // the launch as well as the whole request.
    sampler.start();
    // The body goes to /dev/null, which leaves standard output to the single line of figures from
    // -w. The -k option accepts a certificate that no known authority has signed.
    curl.start(QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("-k"), QStringLiteral("--http1.1"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("-w"),
            QStringLiteral("%{http_code} %{time_starttransfer} %{time_total} %{size_download}"),
            QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(world.token),
            world.url(pathAndQuery)});
    loop.exec();
    sampler.stop();
    LargeListingFetch fetch;
    const QList<QByteArray> fields = curl.readAllStandardOutput().split(' ');
    // An output such as "200 0.012 0.034 5120" gives four fields. Without a response curl prints
    // 000 as the status, which is turned away here along with empty output.
    if (fields.size() != 4 || fields[0] != "200")
        return fetch;
    fetch.isOk = true;
    // curl reports seconds, so 0.012 becomes 12 ms.
    fetch.firstByteMs = fields[1].toDouble() * 1000.0;
    fetch.totalMs = fields[2].toDouble() * 1000.0;
    fetch.answerBytes = fields[3].toLongLong();
    fetch.longestStallMs = sampler.longestStallMs();
    return fetch;
}

void BM_RestLargeListingBesideNewestPage(benchmark::State &state)
{
    LargeListingWorld &world = largeListingWorld();
    const QString largePath = QStringLiteral("/api/v1/rooms/%1/messages").arg(LargeListingControlRoomId);
    const QString plainPath = QStringLiteral("/api/v1/rooms/%1/messages?direction=backward&limit=50")
                                  .arg(LargeListingPlainRoomId);
    double largeFirstByteMs = 0;
    double largeTotalMs = 0;
    double plainFirstByteMs = 0;
    double plainTotalMs = 0;
    qint64 largeStallMs = 0;
    qint64 plainStallMs = 0;
    qint64 largeBytes = 0;
    qint64 plainBytes = 0;
    for (auto _ : state) {
        // The two fetches run one after the other, never at once, so a stall belongs to the
        // listing that was being served.
        const LargeListingFetch large = largeListingFetch(world, largePath);
        const LargeListingFetch plain = largeListingFetch(world, plainPath);
        if (!large.isOk || !plain.isOk) {
            state.SkipWithError("a listing was not answered");
            // Leaving the loop early is allowed after SkipWithError; the counters are not set
            // then.
            return;
        }
        largeFirstByteMs += large.firstByteMs;
        largeTotalMs += large.totalMs;
        plainFirstByteMs += plain.firstByteMs;
        plainTotalMs += plain.totalMs;
        // The maximum keeps a single long stall visible: 3, 3 and 90 ms give 90, where a mean
        // would give 32.
        largeStallMs = std::max(largeStallMs, large.longestStallMs);
        plainStallMs = std::max(plainStallMs, plain.longestStallMs);
        largeBytes = large.answerBytes;
        plainBytes = plain.answerBytes;
    }
    const double iterations = double(state.iterations());
    state.counters["large_first_byte_ms"] = largeFirstByteMs / iterations;
    state.counters["large_total_ms"] = largeTotalMs / iterations;
    state.counters["large_answer_bytes"] = double(largeBytes);
    state.counters["large_longest_stall_ms"] = double(largeStallMs);
    state.counters["newest_page_first_byte_ms"] = plainFirstByteMs / iterations;
    state.counters["newest_page_total_ms"] = plainTotalMs / iterations;
    state.counters["newest_page_answer_bytes"] = double(plainBytes);
    state.counters["newest_page_longest_stall_ms"] = double(plainStallMs);
    // Both sums cover the same rounds, so their quotient equals that of the means: 240 ms against
    // 8 ms gives 30. A zero divisor yields 0.
    state.counters["ratio_first_byte_large_to_newest"]
        = plainFirstByteMs > 0 ? largeFirstByteMs / plainFirstByteMs : 0;
}
// Real time is used because part of the work is done in the curl process, which the CPU time of
// this thread does not include.
BENCHMARK(BM_RestLargeListingBesideNewestPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace rest_large_listing_benchmark
