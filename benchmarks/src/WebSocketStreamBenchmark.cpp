// One new text message in a room of 1,000 members, each following the room through a
// browser's WebSocket event stream opened by a separate process over TLS: the time from the
// engine call to each stream's receipt of the "TextMessagesCreated" frame (the JSON built for
// every stream, the turn's COMMIT that releases the frames, the writes), as p50 and p99 over
// 100 messages, and the time spent inside the engine call, where every stream builds its
// events. Beside it, the plain baseline: one frame text built once and sent to the same
// sockets without the engine, which is what a cache of the event's JSON could approach.

#include "AttachmentEngine.h"
#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "Engine.h"
#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "NetworkMessageProcessor.h"
#include "OpenFileLimit.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "TextMessageEngine.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "UnreadTextMessagesSummary.h"
#include "UserToRoomRelationEngine.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/JsonForms.h"
#include "impl/websockets/JsonEvent.h"
#include "impl/websockets/JsonEventBuilder.h"
#include "impl/websockets/JsonEventCache.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int StreamBenchMemberCount = 1000;
constexpr int StreamBenchMessageCount = 100;
constexpr qint64 StreamBenchRoomId = 1;

void BM_WebSocketStreamTextMessage(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const bool isBaseline = state.range(0) == 1;
    state.SetLabel(isBaseline ? "one prebuilt frame written to every stream"
                              : "engine call, JSON per stream, COMMIT, frames");

    QTemporaryDir folder;
    auto engine
        = benchmark_support::engineWithRoomOfMembers(folder, StreamBenchRoomId, StreamBenchMemberCount);

    auto server = std::make_unique<SorbelServer>(benchmark_support::serverConfig(folder), engine.get());
    auto *processor = new NetworkMessageProcessor(server.get(), server.get());
    auto *httpProcessor = new http_request_processor_impl::HttpRequestProcessorImpl(
        server.get(), processor, QString(), server.get());
    QObject::connect(server.get(), &SorbelServer::newWebSocketConnection, httpProcessor,
        &HttpRequestProcessor::handleWebSocketConnection);
    server->restartTcpUdpListeners();
    // The listener starts once the server has made its self-signed certificate.
    benchmark_support::spinUntil([&] { return !server->listeningHostPort().isNull(); }, 120000);
    benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);

    // One browser session per member, as the REST login makes them.
    QFile cookies(folder.filePath(QStringLiteral("cookies.txt")));
    cookies.open(QIODevice::WriteOnly);
    for (qint64 userId = 1; userId <= StreamBenchMemberCount; ++userId) {
        UserSession *session = server->userSessionPool()->createUserSession(userId,
            UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
        cookies.write(session->userSessionId().toHex() + '\n');
    }
    cookies.close();

    QProcess client;
    client.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_websocket_stream_bench_client"),
        {QString::number(server->listeningHostPort().port()), cookies.fileName()});
    http_request_processor_impl::WebSocketServer *streams = httpProcessor->webSocketServer();
    const bool ready = benchmark_support::waitForClientReady(
        &client, [&] { return streams->connections().size() == StreamBenchMemberCount; }, 120000);
    if (!ready) {
        state.SkipWithError("the client process did not open every stream");
        client.kill();
        client.waitForFinished();
        return;
    }
    benchmark_support::spinUntil([] { return false; }, 1000, 1);

    const QString prebuiltFrame = http_request_processor_impl::JsonEvent(
        http_request_processor_impl::JsonEventType::TextMessagesCreated,
        QJsonObject {{QStringLiteral("messages"),
            QJsonArray {QJsonObject {{"messageId", 1},
                {"text", "hello"}}}}}).toJson();
    std::vector<qint64> latencies;
    std::vector<qint64> callTimes;
    std::vector<qint64> commitTimes;
    for (auto _ : state) {
        for (int message = 0; message < StreamBenchMessageCount; ++message) {
            const qint64 start = benchmark_support::nowNs();
            if (isBaseline) {
                for (auto *connection : streams->connections())
                    connection->webSocket()->sendTextMessage(prebuiltFrame);
                callTimes.push_back(benchmark_support::nowNs() - start);
            } else {
                engine->textMessageEngine()->createTextMessage(1, StreamBenchRoomId, 0,
                    TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello everybody"),
                    {});
                callTimes.push_back(benchmark_support::nowNs() - start);
                benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);
                commitTimes.push_back(benchmark_support::nowNs() - start);
            }
            const std::vector<qint64> receipts = benchmark_support::readReceipts(&client, 30000);
            if (receipts.size() != size_t(StreamBenchMemberCount)) {
                state.SkipWithError("not every stream received the event");
                break;
            }
            for (const qint64 receipt : receipts)
                latencies.push_back(receipt - start);
        }
    }
    state.counters["p50_ms"] = double(benchmark_support::percentile(latencies, 0.50)) / 1e6;
    state.counters["p99_ms"] = double(benchmark_support::percentile(latencies, 0.99)) / 1e6;
    state.counters["call_p50_ms"] = double(benchmark_support::percentile(callTimes, 0.50)) / 1e6;
    // The turn's COMMIT, after which the frames leave: where the tail comes from on a busy disk.
    state.counters["commit_p99_ms"] = double(benchmark_support::percentile(commitTimes, 0.99)) / 1e6;

    client.closeWriteChannel();
    client.waitForFinished(10000);
    server.reset();
    engine.reset();
}

} // namespace

BENCHMARK(BM_WebSocketStreamTextMessage)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// Where the engine call's time goes: the events of one new message built for each of the
// room's 1,000 members, in parts. 0: all of it, each stream on its own; 1: the membership
// test alone; 2: the message's JSON alone (the same for every member: what a per-event cache
// would build once); 3: the room's JSON with the member's unread summary (per member by nature);
// 4: all of it with the members, the message's JSON and its frame text shared through the event
// cache, as the server runs it.
// One iteration serves the 1,000 members: its time in milliseconds is the microseconds per member.
void BM_WebSocketStreamEventBuilding(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    const int part = int(state.range(0));
    const char *labels[] = {"whole build per member", "membership test", "message JSON",
        "room JSON with unread summary", "whole build per member, sharing the event cache"};
    state.SetLabel(labels[part]);

    QTemporaryDir folder;
    auto engine
        = benchmark_support::engineWithRoomOfMembers(folder, StreamBenchRoomId, StreamBenchMemberCount);
    const qint64 messageId = engine->textMessageEngine()->createTextMessage(1, StreamBenchRoomId, 0,
        TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello everybody"), {});
    benchmark_support::spinUntil([&] { return !engine->hasOpenTransaction(); }, 10000, 1);
    const TextMessage message = engine->textMessageEngine()->textMessageByTextMessageId(messageId);
    TextMessageSet messages;
    messages.insert(message);
    const TextMessagesCreatedEngineEvent event(messages, true);

    std::vector<http_request_processor_impl::JsonEventBuilder> builders;
    http_request_processor_impl::JsonEventCache cache;
    for (qint64 userId = 1; userId <= StreamBenchMemberCount; ++userId) {
        builders.emplace_back(engine.get(), userId);
        if (part == 4)
            builders.back().setCache(&cache);
    }
    qint64 bytes = 0;
    // Stays empty: the room's name is made ready before the runs, as the server's turns would.
    QSet<qint64> roomsAwaitingNames;
    int unboundedUsers = std::numeric_limits<int>::max();
    RoomsDisplayNamesWatcher::instance(engine.get())
        ->prepareRoomDisplayName(StreamBenchRoomId, unboundedUsers);
    for (auto _ : state) {
        cache.clear();
        for (qint64 userId = 1; userId <= StreamBenchMemberCount; ++userId) {
            switch (part) {
            case 0:
                for (const auto &jsonEvent : builders[size_t(userId - 1)].build(event, &roomsAwaitingNames))
                    bytes += jsonEvent.toJson().size();
                break;
            case 4:
                for (const auto &jsonEvent : builders[size_t(userId - 1)].build(event, &roomsAwaitingNames))
                    bytes += cache.frameText(jsonEvent).size();
                break;
            case 1:
                bytes += engine->userToRoomRelationEngine()
                             ->userIdsByRoomId(StreamBenchRoomId)
                             .contains(userId);
                break;
            case 2:
                bytes += http_request_processor_impl::JsonEvent(
                    http_request_processor_impl::JsonEventType::TextMessagesCreated,
                    QJsonObject {{QStringLiteral("messages"),
                        QJsonArray {http_request_processor_impl::textMessageToJsonObject(message,
                            engine->attachmentEngine()->attachmentsByTextMessageId(messageId),
                            int(engine->textMessageEngine()
                                    ->discussionTextMessageIdsByTopLevelTextMessageId(messageId)
                                    .size()))}}})
                             .toJson()
                             .size();
                break;
            default: {
                const UnreadTextMessagesSummary summary
                    = engine->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(userId);
                const Room room = engine->roomEngine()->roomByRoomId(StreamBenchRoomId);
                bytes += http_request_processor_impl::JsonEvent(
                    http_request_processor_impl::JsonEventType::RoomUpdated,
                    QJsonObject {{QStringLiteral("room"),
                        http_request_processor_impl::roomToJsonObject(room,
                            engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
                                userId, StreamBenchRoomId),
                            RoomsDisplayNamesWatcher::instance(engine.get())
                                ->roomDisplayName(StreamBenchRoomId, userId),
                            summary.unreadTextMessageCount(StreamBenchRoomId),
                            engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(
                                StreamBenchRoomId))}})
                             .toJson()
                             .size();
                break;
            }
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    builders.clear();
    engine.reset();
}

} // namespace

BENCHMARK(BM_WebSocketStreamEventBuilding)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
