// The attachment file store's upload and download paths beside plain file input and output of
// the same sizes, in one run:
// - StoreUpload256MiB / PlainUpload256MiB: a 256 MiB file in chunks of 1 MiB. The store takes
//   each chunk through AttachmentFileStorage::appendAttachmentChunk (queue, attachment lookup,
//   the pooled unbuffered file with its flush, progress throttling, the answer); the plain
//   path writes the same chunks to an unbuffered QFile and flushes after each. Every
//   iteration starts again at offset 0, which truncates the file. The announced size is one
//   byte larger than the upload, so no iteration starts a checksum verification.
// - StoreReadChunk / PlainReadChunk: one read of 1,024,000 bytes (the clients' chunk size),
//   at offsets walking through the uploaded file; the store reads through
//   AttachmentFileStorage::readAttachmentChunk (pool, seek, read, response), the plain path
//   seeks and reads an open QFile.
// Both files live in the page cache after the first pass: what is measured is the work around
// the system calls, not the disk.

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "AttachmentFileStorageOwner.h"
#include "BenchmarkSupport.h"
#include "DroppedLogLines.h"
#include "EngineImpl.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "UserDao.h"
#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace attachment_file_storage_benchmark {

constexpr qint64 uploadChunkSize = 1024 * 1024;
constexpr qint64 uploadChunkCount = 256;
constexpr qint64 uploadSize = uploadChunkSize * uploadChunkCount;
constexpr qint32 readChunkSize = 1'024'000;
constexpr qint64 attachmentId = 1;

// The server object as the store sees it; progress events go nowhere.
class BenchmarkStorageOwner : public QObject, public AttachmentFileStorageOwner
{
public:
    QString attachmentsFolder() const override { return m_folder; }
    Engine *engine() const override { return m_engine; }
    void sendToRoomMembers(qint64, const client_server_protocol::NetworkMessage &) override { }

    QString m_folder;
    Engine *m_engine = nullptr;
};

struct StoreSetup
{
    // The storage reports its turns and cache saves at Debug; the rest passes.
    benchmark_support::DroppedLogLines droppedLogLines {benchmark_support::DroppedLogLines::Kept::AboveDebug};
    QTemporaryDir folder;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    std::unique_ptr<BenchmarkStorageOwner> owner;
    QByteArray chunk = QByteArray(int(uploadChunkSize), 'u');
    int errors = 0;

    StoreSetup()
    {
        benchmark_support::ensureApplication();
        auto *storage = new StorageImpl(folder.filePath(QStringLiteral("database.db")));
        storage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        Storage *cache = StorageCache::create(storage, nullptr);
        engine = std::make_unique<engine_impl::EngineImpl>(cache, nullptr);
        cache->userDao()->insertOrReplaceUser(User(1, QStringLiteral("uploader"), QStringLiteral("hash"),
            UserStatus::Active, false, UserProperties(), 1000, 1000));
        cache->roomDao()->insertOrReplaceRoom(
            Room(1, RoomType::Public, QStringLiteral("room"), RoomProperties(), 1000, 1000));
        cache->textMessageDao()->insertTextMessage(TextMessage(1, 1, 1, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("message"), TextMessageProperties(), 1000, 1000));
        engine->attachmentEngine()->createAttachment(
            Attachment(attachmentId, 1, 1, AttachmentState::UploadFromClientToServerInProgress,
                QStringLiteral("upload.bin"), uploadSize + 1, QByteArray(20, 'x'), AttachmentProperties(),
                1000, 1000),
            true);
        QCoreApplication::processEvents();
        owner = std::make_unique<BenchmarkStorageOwner>();
        owner->m_folder = folder.filePath(QStringLiteral("attachments"));
        owner->m_engine = engine.get();
        QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone, owner.get(),
            [this](const client_server_protocol::AppendAttachmentChunkResponse &response) {
                errors += response.chunkError() != AppendAttachmentChunkError::NoError;
            });
    }

    ~StoreSetup()
    {
        owner.reset();
        engine.reset();
    }

    AttachmentFileStorage *store() { return AttachmentFileStorage::instance(owner.get()); }

    void upload()
    {
        for (qint64 index = 0; index < uploadChunkCount; ++index) {
            store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(
                qint32(index), attachmentId, index * uploadChunkSize, chunk));
        }
    }

    QString plainFilePath() const { return folder.filePath(QStringLiteral("plain.bin")); }
};

StoreSetup &setup()
{
    static StoreSetup instance;
    return instance;
}

void StoreUpload256MiB(benchmark::State &state)
{
    StoreSetup &s = setup();
    for (auto _ : state)
        s.upload();
    if (s.errors != 0)
        state.SkipWithError("a chunk was refused");
    state.SetBytesProcessed(state.iterations() * uploadSize);
}
BENCHMARK(StoreUpload256MiB)->Unit(benchmark::kMillisecond);

void PlainUpload256MiB(benchmark::State &state)
{
    StoreSetup &s = setup();
    QFile file(s.plainFilePath());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        state.SkipWithError("cannot open the plain file");
        return;
    }
    for (auto _ : state) {
        file.resize(0);
        for (qint64 index = 0; index < uploadChunkCount; ++index) {
            file.seek(index * uploadChunkSize);
            if (file.write(s.chunk) != uploadChunkSize || !file.flush())
                state.SkipWithError("a plain write failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * uploadSize);
}
BENCHMARK(PlainUpload256MiB)->Unit(benchmark::kMillisecond);

// The read offsets walk through the file in steps of one chunk and start again at its end.
qint64 readOffset(qint64 index)
{
    return (index * readChunkSize) % (uploadSize - readChunkSize);
}

void StoreReadChunk(benchmark::State &state)
{
    StoreSetup &s = setup();
    s.upload();
    qint64 index = 0;
    for (auto _ : state) {
        const client_server_protocol::AttachmentChunkResponse response
            = s.store()->readAttachmentChunk(client_server_protocol::AttachmentChunkRequest(
                1, attachmentId, readOffset(index++), readChunkSize));
        if (response.data().size() != readChunkSize)
            state.SkipWithError("a chunk read came short");
        benchmark::DoNotOptimize(response.data().constData());
    }
    state.SetBytesProcessed(state.iterations() * readChunkSize);
}
BENCHMARK(StoreReadChunk)->Unit(benchmark::kMicrosecond);

void PlainReadChunk(benchmark::State &state)
{
    StoreSetup &s = setup();
    s.upload();
    QFile file(s.store()->attachmentFilePath(attachmentId));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        state.SkipWithError("cannot open the uploaded file");
        return;
    }
    qint64 index = 0;
    for (auto _ : state) {
        file.seek(readOffset(index++));
        const QByteArray data = file.read(readChunkSize);
        if (data.size() != readChunkSize)
            state.SkipWithError("a plain read came short");
        benchmark::DoNotOptimize(data.constData());
    }
    state.SetBytesProcessed(state.iterations() * readChunkSize);
}
BENCHMARK(PlainReadChunk)->Unit(benchmark::kMicrosecond);

} // namespace attachment_file_storage_benchmark
