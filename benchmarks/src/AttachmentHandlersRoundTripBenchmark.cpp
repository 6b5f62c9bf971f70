// Attachments end to end: a 64 MiB file uploaded and downloaded in chunks of 1 MiB by a TLS
// frame client, through the server's connection, dispatch, permission check, the attachment
// handlers and the attachment file store, each chunk answered before the next is sent (as
// clients do); beside, in the same run, the same 64 chunks of 1 MiB through the file store's
// own calls (AttachmentFileStorage::appendAttachmentChunk and readAttachmentChunk), which is
// what the store's benchmark measures at its sizes. The counters give both in MiB/s and the
// ratio of the store's time to the round trips' time.
// The announced size is one byte larger than the upload, so no iteration starts a checksum
// verification; every upload starts again at offset 0, which truncates the file. The files
// live in the page cache: what is measured is the work around the system calls.
#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "BenchmarkFrameClient.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDateTime>
#include <QSslSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace attachment_handlers_round_trip_benchmark {

constexpr qint64 UserId = 1;
constexpr qint64 RoomId = 10;
constexpr qint64 ChunkSize = 1024 * 1024;
constexpr qint64 ChunkCount = 64;
constexpr qint64 FileSize = ChunkSize * ChunkCount;

using benchmark_support::spinUntil;

struct World : benchmark_support::BenchmarkServerWorld
{
    std::unique_ptr<QSslSocket> client;
    QByteArray clientBuffer;
    QByteArray chunk = QByteArray(int(ChunkSize), 'u');
    // Uploaded through the handlers, and the store's own baseline.
    qint64 frameAttachmentId = -1;
    qint64 storeAttachmentId = -1;
    int storeErrors = 0;

    World()
        : BenchmarkServerWorld(QStringLiteral("attachments.db"), Sync::Off)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        engine->userEngine()->createUser(User(UserId, QStringLiteral("uploader"), QStringLiteral("hash"),
            UserStatus::Active, false, UserProperties(), now, now));
        UserToRoomRelationSet members;
        members.insert(UserToRoomRelation(UserId, RoomId, {}));
        engine->roomEngine()->createRoom(
            Room(RoomId, RoomType::Public, QStringLiteral("room"), RoomProperties(), now, now), members);
        const qint64 messageId
            = engine->textMessageEngine()->createTextMessage(UserId, RoomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("files"), TextMessageProperties());
        frameAttachmentId = createUploadingAttachment(messageId);
        storeAttachmentId = createUploadingAttachment(messageId);
        benchmark_support::commitTurn(storage);

        createServer(Dispatch::FromServer, benchmark_support::writeTlsFiles(folder));
        QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone, server.get(),
            [this](const client_server_protocol::AppendAttachmentChunkResponse &response) {
                if (response.attachmentId() == storeAttachmentId)
                    storeErrors += response.chunkError() != AppendAttachmentChunkError::NoError;
            });
        server->restartTcpUdpListeners();
        client = benchmark_support::connectFrameClient(
            server.get(), UserId, benchmark_support::BenchmarkFrameClient::Incoming::ReadByCaller)
                     .socket;
    }

    AttachmentFileStorage *store() const { return AttachmentFileStorage::instance(server.get()); }

    qint64 createUploadingAttachment(qint64 messageId)
    {
        const Attachment created = engine->attachmentEngine()->createAttachment(
            messageId, QStringLiteral("upload.bin"), FileSize + 1);
        engine->attachmentEngine()->updateAttachment(Attachment(created.attachmentId(),
            created.textMessageId(), created.roomId(), AttachmentState::UploadFromClientToServerInProgress,
            created.fileName(), created.fileSize(), QByteArray(20, 'x'), created.properties(),
            created.createdUtcMillis(), created.lastModifiedUtcMillis()));
        return created.attachmentId();
    }

    // Sends the request and waits for the response of its type and id; null when none came.
    std::unique_ptr<client_server_protocol::NetworkMessage> exchange(
        const client_server_protocol::Request &request,
        client_server_protocol::NetworkMessageType responseType)
    {
        client->write(DataFrame(request.toByteArray(false)).toByteArray());
        std::unique_ptr<client_server_protocol::NetworkMessage> answer;
        spinUntil([&] {
            clientBuffer += client->readAll();
            for (;;) {
                const DataFrame frame = DataFrame::readFrom(&clientBuffer, 64 * 1024 * 1024);
                if (frame.isNull())
                    break;
                std::unique_ptr<client_server_protocol::NetworkMessage> message(
                    client_server_protocol::NetworkMessage::createFromByteArray(frame.data()));
                if (message != nullptr && message->type() == responseType
                    && static_cast<client_server_protocol::Response *>(message.get())->requestId()
                        == request.requestId())
                    answer = std::move(message);
            }
            return answer != nullptr;
        });
        return answer;
    }

    bool uploadThroughHandlers()
    {
        for (qint64 index = 0; index < ChunkCount; ++index) {
            const auto answer = exchange(client_server_protocol::AppendAttachmentChunkRequest(
                                             qint32(index + 1), frameAttachmentId, index * ChunkSize, chunk),
                client_server_protocol::NetworkMessageType::AppendAttachmentChunkResponse);
            if (answer == nullptr
                || static_cast<client_server_protocol::AppendAttachmentChunkResponse *>(answer.get())
                        ->chunkError()
                    != AppendAttachmentChunkError::NoError)
                return false;
        }
        return true;
    }

    bool downloadThroughHandlers()
    {
        for (qint64 index = 0; index < ChunkCount; ++index) {
            const auto answer = exchange(client_server_protocol::AttachmentChunkRequest(qint32(index + 1),
                                             frameAttachmentId, index * ChunkSize, ChunkSize),
                client_server_protocol::NetworkMessageType::AttachmentChunkResponse);
            if (answer == nullptr
                || static_cast<client_server_protocol::AttachmentChunkResponse *>(answer.get())->data().size()
                    != ChunkSize)
                return false;
        }
        return true;
    }

    bool uploadThroughStore()
    {
        const int errorsBefore = storeErrors;
        for (qint64 index = 0; index < ChunkCount; ++index) {
            store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(
                qint32(index + 1), storeAttachmentId, index * ChunkSize, chunk));
        }
        return storeErrors == errorsBefore;
    }

    bool downloadThroughStore()
    {
        for (qint64 index = 0; index < ChunkCount; ++index) {
            const client_server_protocol::AttachmentChunkResponse response
                = store()->readAttachmentChunk(client_server_protocol::AttachmentChunkRequest(
                    1, storeAttachmentId, index * ChunkSize, ChunkSize));
            benchmark::DoNotOptimize(response.data().constData());
            if (response.data().size() != ChunkSize)
                return false;
        }
        return true;
    }
};

World &world()
{
    static World instance;
    return instance;
}

// One iteration: the file through the handlers over TLS, then the same through the store's calls.
void runBeside(benchmark::State &state, bool (World::*throughHandlers)(), bool (World::*throughStore)(),
    const char *handlersCounter, const char *storeCounter)
{
    World &w = world();
    double handlerSeconds = 0;
    double storeSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool handlersOk = (w.*throughHandlers)();
        const auto middle = std::chrono::steady_clock::now();
        const bool storeOk = (w.*throughStore)();
        const auto end = std::chrono::steady_clock::now();
        if (!handlersOk || !storeOk) {
            state.SkipWithError(handlersOk ? "a store call failed" : "a chunk round trip failed");
            break;
        }
        handlerSeconds += std::chrono::duration<double>(middle - start).count();
        storeSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double mebibytes = double(state.iterations()) * double(FileSize) / (1024.0 * 1024.0);
    state.counters[handlersCounter] = handlerSeconds > 0 ? mebibytes / handlerSeconds : 0;
    state.counters[storeCounter] = storeSeconds > 0 ? mebibytes / storeSeconds : 0;
    state.counters["ratio_store_to_handlers"] = handlerSeconds > 0 ? storeSeconds / handlerSeconds : 0;
}

void BM_AttachmentUpload64MiBThroughHandlersBesideStore(benchmark::State &state)
{
    runBeside(state, &World::uploadThroughHandlers, &World::uploadThroughStore, "handlers_upload_MiB_per_s",
        "store_upload_MiB_per_s");
}
BENCHMARK(BM_AttachmentUpload64MiBThroughHandlersBesideStore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AttachmentDownload64MiBThroughHandlersBesideStore(benchmark::State &state)
{
    World &w = world();
    // The files to read: one upload of each, when no upload has run before.
    if (!w.uploadThroughHandlers() || !w.uploadThroughStore()) {
        state.SkipWithError("the upload before the download failed");
        return;
    }
    runBeside(state, &World::downloadThroughHandlers, &World::downloadThroughStore,
        "handlers_download_MiB_per_s", "store_download_MiB_per_s");
}
BENCHMARK(BM_AttachmentDownload64MiBThroughHandlersBesideStore)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace attachment_handlers_round_trip_benchmark
