// Hostile peers of the web listener against the real server (TLS on loopback, the HTTP kit
// with its default limits, the web request processor, the engine over SQLite), each peer a
// client process that binds loopback source addresses of its own (127.0.x.y), beside the
// honest clients' figures without the attack in the same run:
//
//   BM_WebHostileMultipartCuts     every cut of eleven multipart bodies to /api/v1/share-files,
//                                  written in two pieces, the server having read the first
//                                  before the second leaves: the (shape, cut) pairs whose
//                                  status, answer or stored attachment differ from the answer
//                                  to one write (expected 0);
//   BM_WebHostileFourMembers/0     four accounts on four addresses each holding 16 posts of
//                                  8 MiB, 1 MiB short of their end (the bodies in memory);
//   BM_WebHostileFourMembers/N     four accounts on four addresses each uploading N MiB without
//                                  Content-Length and never its end (the spool);
//                                  both: the logins, posts or 10 KB uploads of a fifth address
//                                  answered, their worst time, and the resident memory;
//   BM_WebHostileUnreadAnswers     894 connections from 32 addresses that pipeline page GETs
//                                  without a login and read nothing: the resident memory they
//                                  cost, per connection;
//   BM_WebHostileOutputLimitClose  an event stream that pings without reading until it is
//                                  closed at its output limit: runs whose last frame, after
//                                  whole pongs, is the close frame with 1008.

#include "AttachmentEngine.h"
#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "HttpRequestContext.h"
#include "NetworkMessageProcessor.h"
#include "OpenFileLimit.h"
#include "PeakMemorySampler.h"
#include "RoomEngine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationSet.h"
#include "WebClientOptions.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/SorbelHttpServer.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace web_hostile_benchmark {

using benchmark_support::awaitClientLine;
using benchmark_support::clientLineNumbers;
using benchmark_support::spinUntil;

constexpr qint64 RoomId = 1;
constexpr qint64 MemberCount = 6;
// member5 is the honest member, member6 the uploader of the cut case.
constexpr qint64 HonestUserId = 5;
constexpr qint64 CutUserId = 6;

using benchmark_support::PeakMemorySampler;
using benchmark_support::residentMiBNow;

struct World : benchmark_support::BenchmarkServerWorld
{
    http_request_processor_impl::HttpRequestProcessorImpl *http = nullptr;
    QHash<qint64, QByteArray> tokens;
    quint16 port = 0;

    World()
        : BenchmarkServerWorld(QStringLiteral("hostile.db"), Sync::Off)
    {
        OpenFileLimit::raiseToHardLimit();
        createMembersWithPasswords(MemberCount);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UserToRoomRelationSet members;
        for (qint64 userId = 1; userId <= MemberCount; ++userId)
            members.insert(UserToRoomRelation(userId, RoomId, {}));
        engine->roomEngine()->createRoom(
            Room(RoomId, RoomType::Public, QStringLiteral("all"), RoomProperties(), now, now), members);
        engine->serverPropertyEngine()->setWebClientOptions(WebClientOptions(true, true));
        spinUntil([&] { return !engine->hasOpenTransaction(); }, 60000, 1);

        createServer(Dispatch::FromServer, benchmark_support::writeTlsFiles(folder));
        http = new http_request_processor_impl::HttpRequestProcessorImpl(
            server.get(), processor, QString(), server.get());
        QObject::connect(server.get(), &SorbelServer::newHttpConnection, http,
            &HttpRequestProcessor::handleHttpConnection);
        QObject::connect(server.get(), &SorbelServer::newWebSocketConnection, http,
            &HttpRequestProcessor::handleWebSocketConnection);
        listen();
        port = server->listeningHostPort().port();
        for (qint64 userId = 1; userId <= MemberCount; ++userId) {
            UserSession *session = server->userSessionPool()->createUserSession(userId,
                UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
            tokens.insert(userId, session->userSessionId().toHex());
        }
    }

    HttpServer *httpServer() const { return http->httpServer(); }

    QString spoolFolder() const
    {
        return QFileInfo(server->attachmentsFolder()).absolutePath() + QStringLiteral("/upload-spool");
    }
};

World &world()
{
    static World instance;
    return instance;
}

QString clientPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_web_hostile_bench_client");
}

std::unique_ptr<QProcess> startClient(const QStringList &arguments)
{
    auto client = std::make_unique<QProcess>();
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->start(clientPath(), arguments);
    return client;
}

QString address(int index)
{
    return QStringLiteral("127.0.%1.%2").arg(index / 250).arg(index % 250 + 2);
}

// One honest round: "honest OK COUNT WORST_NS P50_NS" as numbers; empty when none came.
QList<qint64> honestRound(QProcess *honest)
{
    honest->write("go\n");
    return clientLineNumbers(awaitClientLine(honest, "honest", 90000));
}

// Whether the server's socket whose peer has that port holds no unread bytes in the kernel
// (or is closed already: the server took what it wanted of them).
bool serverHasReadFrom(quint16 peerPort)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::System | QDir::Files)) {
        const int fd = name.toInt();
        sockaddr_in peer {};
        socklen_t size = sizeof(peer);
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0 || peer.sin_family != AF_INET)
            continue;
        if (ntohs(peer.sin_port) != peerPort)
            continue;
        int unread = 0;
        return ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
    }
    return true;
}

// What an upload left: the newest message of the room and its attachments' names, sizes
// and checksums (empty when the upload made no message).
QByteArray storedOutcome(World &w, qint64 messageIdBefore)
{
    spinUntil([&] { return !w.engine->hasOpenTransaction(); }, 60000, 1);
    const TextMessage last = w.engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(RoomId);
    if (last.isNull() || last.textMessageId() == messageIdBefore)
        return QByteArray();
    QStringList attachments;
    for (const Attachment &attachment :
        w.engine->attachmentEngine()->attachmentsByTextMessageId(last.textMessageId()))
        attachments.append(attachment.fileName() + QLatin1Char(':') + QString::number(attachment.fileSize())
            + QLatin1Char(':') + QString::fromLatin1(attachment.fileChecksum().toHex()));
    attachments.sort();
    return last.text().toUtf8() + '|' + attachments.join(QLatin1Char(',')).toUtf8();
}

qint64 lastMessageId(World &w)
{
    const TextMessage last = w.engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(RoomId);
    return last.isNull() ? 0 : last.textMessageId();
}

// The status line and body of an answer (the head's other fields may carry times).
QByteArray answerVerdict(const QByteArray &answer)
{
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    return answer.left(answer.indexOf("\r\n")) + " / "
        + (headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4));
}

struct CutShape
{
    const char *name;
    QByteArray request;
};

std::vector<CutShape> cutShapes(const QByteArray &token)
{
    const QByteArray part = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nab\r\ncd";
    const QByteArray textPart = "--XyZ\r\nContent-Disposition: form-data; name=\"t\"\r\n"
                                "Content-Type: application/json\r\n\r\n{\"content\": \"two parts\"}";
    const QByteArray closed = part + "\r\n--XyZ--\r\n";
    const QByteArray unterminated = part + "\r\n--XyZ--";
    const QByteArray lonelyCr = part + "\r\n--XyZ--\r";
    const QByteArray epilogue = closed + "an epilogue\r\n";
    const QByteArray preamble = "a preamble\r\n" + closed;
    const QByteArray padded = part + "\r\n--XyZ-- \t\r\n";
    const QByteArray twoParts = textPart + "\r\n" + closed;
    auto upload = [&token](const QByteArray &body, qint64 length) {
        QByteArray head = "POST /api/v1/share-files?roomId=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Authorization: Bearer "
            + token + "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n";
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        return head + "\r\n" + body;
    };
    return {
        {"closed, no length", upload(closed, -1)},
        {"closed, with length", upload(closed, closed.size())},
        {"close delimiter without CRLF at the declared end", upload(unterminated, unterminated.size())},
        {"close delimiter with CR alone at the declared end", upload(lonelyCr, lonelyCr.size())},
        {"close delimiter without CRLF, no length, then a byte", upload(unterminated + "X", -1)},
        {"epilogue within the declared length", upload(epilogue, epilogue.size())},
        {"preamble, with length", upload(preamble, preamble.size())},
        {"padding after the close delimiter", upload(padded, padded.size())},
        {"declared end inside the close delimiter", upload(closed, unterminated.size() - 1)},
        {"two parts, with length", upload(twoParts, twoParts.size())},
        {"two parts, no length", upload(twoParts, -1)},
    };
}

void BM_WebHostileMultipartCuts(benchmark::State &state)
{
    World &w = world();
    const std::vector<CutShape> shapes = cutShapes(w.tokens.value(CutUserId));
    QFile shapesFile(w.folder.filePath(QStringLiteral("shapes.txt")));
    shapesFile.open(QIODevice::WriteOnly);
    for (const CutShape &shape : shapes)
        shapesFile.write(shape.request.toBase64() + '\n');
    shapesFile.close();
    auto client
        = startClient({QStringLiteral("cut"), QString::number(w.port), address(300), shapesFile.fileName()});
    if (!benchmark_support::waitForClientReady(
            client.get(), [] { return true; }, 60000)) {
        state.SkipWithError("the client did not start");
        return;
    }
    // One exchange: the answer's verdict and what it stored; empty when it did not end.
    auto exchange = [&](int shape, qsizetype cut, QByteArray *verdict) {
        const qint64 before = lastMessageId(w);
        client->write("x " + QByteArray::number(shape) + ' ' + QByteArray::number(cut) + '\n');
        // The client says when its first piece has left, or gives the answer at once when the
        // server answered and closed before it had (its other lines are only these two).
        QByteArray line = awaitClientLine(client.get(), "", 90000);
        if (line.startsWith("first")) {
            const quint16 peerPort = quint16(clientLineNumbers(line).value(0));
            if (!spinUntil([&] { return serverHasReadFrom(peerPort); }, 60000, 1))
                return false;
            QCoreApplication::processEvents();
            client->write("go\n");
            line = awaitClientLine(client.get(), "answer", 90000);
        }
        if (!line.startsWith("answer"))
            return false;
        const QList<QByteArray> fields = line.split(' ');
        const QByteArray answer = QByteArray::fromBase64(fields.value(1));
        if (answer.isEmpty())
            std::fprintf(stderr, "  cut %lld: no answer, socket error %s %s\n", qlonglong(cut),
                fields.value(2).constData(), fields.value(3).constData());
        // Nothing of the upload stays in the spool, whatever its verdict.
        spinUntil([&] { return QDir(w.spoolFolder()).entryList(QDir::Files).isEmpty(); }, 60000, 1);
        *verdict = answerVerdict(answer) + " / " + storedOutcome(w, before) + " / spool "
            + QByteArray::number(QDir(w.spoolFolder()).entryList(QDir::Files).size());
        return true;
    };
    qint64 pairs = 0;
    qint64 differing = 0;
    qint64 oneWriteNs = 0;
    qint64 oneWrites = 0;
    qint64 cutNs = 0;
    for (auto _ : state) {
        for (int shape = 0; shape < int(shapes.size()); ++shape) {
            const QByteArray &request = shapes[size_t(shape)].request;
            QByteArray whole;
            qint64 start = benchmark_support::nowNs();
            exchange(shape, request.size(), &whole);
            oneWriteNs += benchmark_support::nowNs() - start;
            ++oneWrites;
            std::fprintf(stderr, "shape %d (%s): %s\n", shape, shapes[size_t(shape)].name, whole.constData());
            for (qsizetype cut = request.indexOf("\r\n\r\n") + 4; cut < request.size(); ++cut) {
                QByteArray verdict;
                start = benchmark_support::nowNs();
                const bool ended = exchange(shape, cut, &verdict);
                cutNs += benchmark_support::nowNs() - start;
                ++pairs;
                if (!ended || verdict != whole) {
                    ++differing;
                    std::fprintf(stderr, "  cut %lld differs: %s\n", qlonglong(cut), verdict.constData());
                }
            }
        }
    }
    benchmark_support::endClient(client.get());
    state.counters["shapes"] = double(shapes.size());
    state.counters["cut_pairs"] = double(pairs);
    state.counters["differing_pairs"] = double(differing);
    state.counters["one_write_exchange_ms"]
        = oneWrites > 0 ? double(oneWriteNs) / double(oneWrites) / 1e6 : 0;
    state.counters["cut_exchange_ms"] = pairs > 0 ? double(cutNs) / double(pairs) / 1e6 : 0;
    state.counters["ratio_cut_to_one_write"]
        = oneWriteNs > 0 ? (double(cutNs) / double(pairs)) / (double(oneWriteNs) / double(oneWrites)) : 0;
}
BENCHMARK(BM_WebHostileMultipartCuts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The honest figures of a kind, before and during the attack, as counters.
void setHonestCounters(benchmark::State &state, const std::string &kind, const QList<qint64> &baseline,
    const QList<qint64> &during)
{
    if (baseline.size() < 4 || during.size() < 4) {
        state.SkipWithError("an honest round gave no figures");
        return;
    }
    state.counters[kind + "_baseline_ok"] = double(baseline[0]);
    state.counters[kind + "_baseline_worst_ms"] = double(baseline[2]) / 1e6;
    state.counters[kind + "_ok"] = double(during[0]);
    state.counters[kind + "_attempted"] = double(during[1]);
    state.counters[kind + "_worst_ms"] = double(during[2]) / 1e6;
    state.counters[kind + "_p50_ms"] = double(during[3]) / 1e6;
    state.counters[kind + "_worst_ratio"] = baseline[2] > 0 ? double(during[2]) / double(baseline[2]) : 0;
}

// Arg 0: the memory case; otherwise the spool case with uploads of that many MiB.
void BM_WebHostileFourMembers(benchmark::State &state)
{
    World &w = world();
    const qint64 spoolMiB = state.range(0);
    const bool isSpool = spoolMiB > 0;
    const QString honestAddress = address(40);
    const QByteArray honestToken = w.tokens.value(HonestUserId);
    std::vector<std::unique_ptr<QProcess>> honest;
    const QStringList kinds = isSpool ? QStringList {QStringLiteral("login"), QStringLiteral("upload")}
                                      : QStringList {QStringLiteral("login"), QStringLiteral("post")};
    const int counts[] = {13, isSpool ? 12 : 13};
    for (int k = 0; k < 2; ++k) {
        honest.push_back(startClient({QStringLiteral("honest"), kinds[k], QString::number(w.port),
            honestAddress, QString::fromLatin1(honestToken), QString::number(counts[k])}));
        if (!benchmark_support::waitForClientReady(
                honest.back().get(), [] { return true; }, 60000)) {
            state.SkipWithError("an honest client did not start");
            return;
        }
    }
    for (auto _ : state) {
        QList<QList<qint64>> baseline;
        for (auto &client : honest)
            baseline.append(honestRound(client.get()));
        const double rssBefore = benchmark_support::residentMiB();
        PeakMemorySampler peak;
        std::vector<std::unique_ptr<QProcess>> attackers;
        for (qint64 member = 1; member <= 4; ++member) {
            const QString token = QString::fromLatin1(w.tokens.value(member));
            attackers.push_back(isSpool
                    ? startClient({QStringLiteral("spool"), QString::number(w.port), address(int(member)),
                        token, QStringLiteral("1"), QString::number(spoolMiB * 1048576)})
                    : startClient(
                        {QStringLiteral("hold"), QString::number(w.port), address(int(member)), token,
                            QStringLiteral("16"), QString::number(8 * 1048576), QString::number(1048576)}));
        }
        for (auto &attacker : attackers)
            awaitClientLine(attacker.get(), "ready", 60000);
        // The attack has filled what it can once what the server holds stops growing.
        auto held
            = [&] { return isSpool ? w.httpServer()->spoolBytesInUse() : w.httpServer()->bodyMemoryInUse(); };
        qint64 last = -1;
        const qint64 fillStart = benchmark_support::nowNs();
        while (benchmark_support::nowNs() - fillStart < 120000000000LL) {
            spinUntil([] { return false; }, 2000);
            const qint64 now = held();
            if (now == last && benchmark_support::nowNs() - fillStart > 10000000000LL)
                break;
            last = now;
        }
        for (auto &attacker : attackers) {
            attacker->write("status\n");
            std::fprintf(stderr, "%s\n", awaitClientLine(attacker.get(), "status", 10000).constData());
        }
        const double fillSeconds = double(benchmark_support::nowNs() - fillStart) / 1e9;
        QList<QList<qint64>> during;
        for (auto &client : honest)
            during.append(honestRound(client.get()));
        state.counters["held_MiB"] = double(held()) / 1048576.0;
        state.counters["fill_s"] = fillSeconds;
        state.counters["rss_before_MiB"] = rssBefore;
        state.counters["rss_peak_MiB"] = peak.peakMiB();
        for (int k = 0; k < 2; ++k)
            setHonestCounters(state, kinds[k].toStdString(), baseline[k], during[k]);
        for (auto &attacker : attackers)
            benchmark_support::endClient(attacker.get());
        spinUntil([&] { return held() == 0; }, 120000);
    }
    for (auto &client : honest)
        benchmark_support::endClient(client.get());
}
BENCHMARK(BM_WebHostileFourMembers)
    ->Arg(0)
    ->Arg(2047)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WebHostileUnreadAnswers(benchmark::State &state)
{
    World &w = world();
    constexpr int Connections = 894;
    constexpr int Addresses = 32;
    // Arg 0: the same connections idle, without a request (what a connection costs by itself).
    const int RequestsPerConnection = int(state.range(0));
    auto honest = startClient({QStringLiteral("honest"), QStringLiteral("page"), QString::number(w.port),
        address(40), QStringLiteral("-"), QStringLiteral("13")});
    if (!benchmark_support::waitForClientReady(
            honest.get(), [] { return true; }, 60000)) {
        state.SkipWithError("the honest client did not start");
        return;
    }
    for (auto _ : state) {
        const QList<qint64> baseline = honestRound(honest.get());
        const double rssBefore = benchmark_support::residentMiB();
        const double heapBefore = double(mallinfo2().uordblks) / 1048576.0;
        PeakMemorySampler peak;
        auto attacker = startClient({QStringLiteral("pipeline"), QString::number(w.port),
            QStringLiteral("100"), QString::number(Addresses), QString::number(Connections),
            QString::number(RequestsPerConnection)});
        const QList<qint64> ready = clientLineNumbers(awaitClientLine(attacker.get(), "ready", 120000));
        // The answers pile up until every connection has paused: wait until the memory stays.
        double last = -1;
        for (int i = 0; i < 60; ++i) {
            spinUntil([] { return false; }, 2000);
            const double now = residentMiBNow();
            if (std::abs(now - last) < 1.0)
                break;
            last = now;
        }
        attacker->write("count\n");
        const QList<qint64> open = clientLineNumbers(awaitClientLine(attacker.get(), "open", 60000));
        const double rssDuring = benchmark_support::residentMiB();
        // What is allocated, apart from what the allocator keeps of memory freed meanwhile.
        state.counters["heap_growth_MiB"] = double(mallinfo2().uordblks) / 1048576.0 - heapBefore;
        // The answers made and not taken, and the requests held, by every connection.
        state.counters["unsent_answers_MiB"] = double(w.http->httpServer()->unsentAnswerBytes()) / 1048576.0;
        state.counters["requests_held"]
            = double(w.http->httpServer()->findChildren<HttpRequestContext *>().size());
        const QList<qint64> during = honestRound(honest.get());
        const int opened = ready.value(0);
        state.counters["connections_opened"] = double(opened);
        state.counters["connections_open_at_end"] = double(open.value(0));
        state.counters["rss_before_MiB"] = rssBefore;
        state.counters["rss_during_MiB"] = rssDuring;
        state.counters["rss_peak_MiB"] = peak.peakMiB();
        state.counters["rss_growth_MiB"] = rssDuring - rssBefore;
        state.counters["rss_peak_growth_MiB"] = peak.peakMiB() - rssBefore;
        state.counters["KiB_per_connection"] = opened > 0 ? (rssDuring - rssBefore) * 1024.0 / opened : 0;
        setHonestCounters(state, "page", baseline, during);
        benchmark_support::endClient(attacker.get());
    }
    benchmark_support::endClient(honest.get());
}
BENCHMARK(BM_WebHostileUnreadAnswers)
    ->Arg(64)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WebHostileOutputLimitClose(benchmark::State &state)
{
    World &w = world();
    constexpr int Runs = 3;
    auto honest = startClient({QStringLiteral("honest"), QStringLiteral("page"), QString::number(w.port),
        address(40), QStringLiteral("-"), QStringLiteral("13")});
    if (!benchmark_support::waitForClientReady(
            honest.get(), [] { return true; }, 60000)) {
        state.SkipWithError("the honest client did not start");
        return;
    }
    for (auto _ : state) {
        const QList<qint64> baseline = honestRound(honest.get());
        int closedWith1008 = 0;
        int wholePongs = 0;
        qint64 pongs = 0;
        QList<qint64> during;
        for (int run = 0; run < Runs; ++run) {
            auto flooder = startClient({QStringLiteral("ws"), QString::number(w.port), address(200 + run),
                QString::fromLatin1(w.tokens.value(1 + run))});
            awaitClientLine(flooder.get(), "ready", 60000);
            // The honest round runs while the first stream floods.
            if (run == 0)
                honest->write("go\n");
            // Once the stream is closing at its limit, the peer reads.
            auto *streams = w.http->webSocketServer();
            spinUntil(
                [&] {
                    for (auto *connection : streams->connections()) {
                        if (connection->isClosing())
                            return true;
                    }
                    return streams->connections().isEmpty();
                },
                300000, 1);
            flooder->write("read\n");
            const QList<qint64> result = clientLineNumbers(awaitClientLine(flooder.get(), "ws", 300000));
            if (run == 0)
                during = clientLineNumbers(awaitClientLine(honest.get(), "honest", 90000));
            std::fprintf(stderr, "run %d: last opcode %lld, close code %lld, pongs %lld, whole %lld\n", run,
                qlonglong(result.value(0, -1)), qlonglong(result.value(1)), qlonglong(result.value(2)),
                qlonglong(result.value(3)));
            if (result.value(0) == 8 && result.value(1) == 1008)
                ++closedWith1008;
            wholePongs += int(result.value(3));
            pongs = std::max(pongs, result.value(2));
            benchmark_support::endClient(flooder.get());
        }
        state.counters["runs"] = Runs;
        state.counters["closed_with_1008"] = closedWith1008;
        state.counters["runs_with_whole_pongs"] = wholePongs;
        state.counters["most_pongs_MiB"] = double(pongs) * 127.0 / 1048576.0;
        setHonestCounters(state, "page", baseline, during);
    }
    benchmark_support::endClient(honest.get());
}
BENCHMARK(BM_WebHostileOutputLimitClose)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace web_hostile_benchmark
