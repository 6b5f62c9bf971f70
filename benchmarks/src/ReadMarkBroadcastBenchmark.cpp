// One read-mark request over 1,000 messages of a room of 1,000 members, 100 of them connected
// over TLS from a separate client process that reads everything: the longest time the main
// thread's loop did not come round (sampled by a 1 ms timer) from the request to its answer and
// the commit of its last turn, and the bytes that the request made the server queue for the
// connections (the changed messages, whole, once per connection). Beside it, the plain
// baseline: the same 1,000 marks stored by one engine call in one turn, as a request did before
// its marks were sliced.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "OpenFileLimit.h"
#include "RequestHandler.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TextMessageEngine.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "core/TextMessageSerializer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int ReadMarkMemberCount = 1000;
constexpr int ReadMarkConnectedCount = 100;
constexpr int ReadMarkMessageCount = 1000;
constexpr qint64 ReadMarkRoomId = 1;
constexpr qint64 ReadMarkReaderId = 1;

void BM_ReadMarkBroadcast(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const bool isBaseline = state.range(0) == 1;
    state.SetLabel(isBaseline ? "all marks in one engine call" : "read-mark request");

    QTemporaryDir folder;
    auto engine = benchmark_support::engineWithRoomOfMembers(folder, ReadMarkRoomId, ReadMarkMemberCount);
    QList<qint64> ids;
    for (int i = 0; i < ReadMarkMessageCount; ++i) {
        ids.append(engine->textMessageEngine()->createTextMessage(2 + i % (ReadMarkMemberCount - 1), ReadMarkRoomId,
            0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("A message of an ordinary length, number %1").arg(i), {}));
    }
    benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 60000, 1);

    auto server = std::make_unique<SorbelServer>(benchmark_support::serverConfig(folder), engine.get());
    auto *processor = new NetworkMessageProcessor(server.get(), server.get());
    server->restartTcpUdpListeners();
    // The listener starts once the server has made its self-signed certificate.
    benchmark_support::spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
    std::vector<TcpConnection *> connections;
    QObject::connect(server->tcpConnectionPool(), &TcpConnectionPool::connectionCreated, server.get(),
        [&](TcpConnection *connection) { connections.push_back(connection); });
    QProcess client;
    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_engine_event_bench_client"),
        {QString::number(server->listeningHostPort().port()), QString::number(ReadMarkConnectedCount)});
    const bool ready = benchmark_support::waitForClientReady(
        &client, [&] { return connections.size() == size_t(ReadMarkConnectedCount); }, 60000);
    if (!ready) {
        state.SkipWithError("the client process did not connect every member");
        client.kill();
        client.waitForFinished();
        return;
    }
    QByteArray readerSessionId;
    for (size_t index = 0; index < connections.size(); ++index) {
        UserSession *session = server->userSessionPool()->createUserSession(qint64(index) + 1,
            UserSession::newUserSessionId(), ClientType::Windows, QString(), QString(), QByteArray(), false);
        connections[index]->setClientProtocolVersion(21);
        connections[index]->setUserSessionId(session->userSessionId());
        if (index == 0)
            readerSessionId = session->userSessionId();
    }
    benchmark_support::spinUntil([] { return false; }, 1000, 1);

    qint64 queuedBytes = 0;
    QObject::connect(engine.get(), &Engine::engineEvent, engine.get(), [&](const EngineEvent &event) {
        if (event.type() != EngineEventType::TextMessagesUpdatedEngineEvent)
            return;
        for (const TextMessage &message : static_cast<const TextMessagesUpdatedEngineEvent &>(event).textMessages())
            queuedBytes += client_server_protocol::TextMessageSerializer::toByteArray(message).size()
                * ReadMarkConnectedCount;
    });
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestStallMs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.elapsed();
        longestStallMs = std::max(longestStallMs, now - lastTick);
        lastTick = now;
    });
    std::vector<qint64> stalls;
    std::vector<qint64> bytes;
    for (auto _ : state) {
        queuedBytes = 0;
        longestStallMs = 0;
        // The ticker's first gap is not a stall of the request.
        lastTick = clock.elapsed();
        ticker.start(1);
        if (isBaseline) {
            QMap<qint64, qint64> marks;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (const qint64 id : ids)
                marks.insert(id, now);
            engine->textMessageEngine()->setTextMessageReadTimestamps(ReadMarkReaderId, marks);
        } else {
            RequestHandler *handler = processor->createRequestHandler(
                client_server_protocol::SetTextMessagesReadTimestampsRequest(1, ids, {}), ReadMarkReaderId,
                readerSessionId);
            QPointer<RequestHandler> alive(handler);
            QObject::connect(handler, &RequestHandler::responseCreated, handler,
                [](client_server_protocol::Response *response) { delete response; });
            handler->startAndDeleteLater();
            benchmark_support::spinUntil([&] { return alive.isNull(); }, 60000, 1);
        }
        benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 60000, 1);
        ticker.stop();
        stalls.push_back(longestStallMs);
        bytes.push_back(queuedBytes);
        // Let the client drain before the next round.
        benchmark_support::spinUntil([] { return false; }, 500, 1);
    }
    state.counters["longest_stall_ms"] = double(*std::max_element(stalls.begin(), stalls.end()));
    state.counters["queued_MiB"] = double(*std::max_element(bytes.begin(), bytes.end())) / (1024.0 * 1024.0);

    client.closeWriteChannel();
    client.waitForFinished(10000);
    server.reset();
    engine.reset();
}

} // namespace

BENCHMARK(BM_ReadMarkBroadcast)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
