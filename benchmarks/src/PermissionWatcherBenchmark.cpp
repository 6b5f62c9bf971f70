// The permission check that request processing makes for every request, as the server runs it
// (a watcher built over the engine over the storage cache over the SQLite storage), beside the
// engine reads that the same check makes without a watcher. The database holds 1,000 users, all
// members of one public room (none an administrator or moderator, so the whole layer rule
// runs), and 100 attachments on 100 messages of that room. Measured:
// - WatcherCreateTextMessage: may member 500 write a top-level message into the room;
//   EngineReadsCreateTextMessage: the same reads (user, room, membership, basic public layer)
//   without a watcher; ResolverCreateTextMessage: the effective room permissions alone;
// - WatcherDownload100Attachments: may member 500 read the 100 attachments;
//   EngineReadsDownload100Attachments: the attachment and membership reads of each;
// - BasicPublicLayerRead: the server property read and decoding of the basic public layer,
//   which every room permission check of a public room makes once.
//
// The database is built once, on first use, in a temporary folder.

#include "Attachment.h"
#include "AttachmentDao.h"
#include "AttachmentEngine.h"
#include "BenchmarkSupport.h"
#include "CreateTextMessagePermissionWatcher.h"
#include "DownloadAttachmentPermissionWatcher.h"
#include "DroppedLogLines.h"
#include "EngineImpl.h"
#include "PermissionsResolver.h"
#include "Room.h"
#include "RoomDao.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "User.h"
#include "UserDao.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QList>
#include <QTemporaryDir>

#include <memory>

namespace permission_watcher_benchmark {

constexpr qint64 memberCount = 1'000;
constexpr qint64 roomId = 1;
constexpr qint64 requesterUserId = 500;
constexpr qint64 attachmentCount = 100;

using benchmark_support::commitTurn;

RoomPermissions allItems(const PermissionState &state)
{
    RoomPermissions permissions;
    for (int index = 0; index < RoomPermissions::ItemCount; ++index)
        permissions.item(index) = state;
    return permissions;
}

struct World
{
    // The storage reports its turns and cache saves at Debug; the rest passes.
    benchmark_support::DroppedLogLines droppedLogLines {benchmark_support::DroppedLogLines::Kept::AboveDebug};
    QTemporaryDir folder;
    // Owned by the engine through the storage cache.
    StorageImpl *storage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    QList<qint64> attachmentIds;

    World()
    {
        benchmark_support::ensureApplication();
        storage = new StorageImpl(folder.filePath(QStringLiteral("permissions.db")));
        storage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        populate();
        engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
        engine->serverPropertyEngine()->setBasicPublicRoomPermissions(allItems(PermissionState::Granted));
        commitTurn(storage);
    }

    ~World() { engine.reset(); }

    void populate()
    {
        for (qint64 userId = 1; userId <= memberCount; ++userId) {
            storage->userDao()->insertOrReplaceUser(
                User(storage->userDao()->nextUserId(), QStringLiteral("user%1").arg(userId),
                    QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1, 1));
        }
        // The room takes nudges away; members keep what the basic layer grants otherwise.
        RoomProperties roomProperties;
        roomProperties.m_specificRoomPermissions.m_canSendNudge = PermissionState::Denied;
        storage->roomDao()->insertOrReplaceRoom(Room(storage->roomDao()->nextRoomId(), RoomType::Public,
            QStringLiteral("everybody"), roomProperties, 1, 1));
        for (qint64 userId = 1; userId <= memberCount; ++userId) {
            storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        }
        commitTurn(storage);
        for (qint64 index = 0; index < attachmentCount; ++index) {
            const qint64 textMessageId = storage->textMessageDao()->nextTextMessageId();
            storage->textMessageDao()->insertTextMessage(TextMessage(textMessageId, 1 + index, roomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("with a file"),
                TextMessageProperties(), 1000 + index, 1000 + index));
            const qint64 attachmentId = storage->attachmentDao()->nextAttachmentId();
            storage->attachmentDao()->insertAttachment(Attachment(attachmentId, textMessageId, roomId,
                AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("file.bin"), 10,
                QByteArray(20, '\x5a'), AttachmentProperties(), 1000 + index, 1000 + index));
            attachmentIds.append(attachmentId);
        }
        commitTurn(storage);
    }
};

World &world()
{
    static World instance;
    return instance;
}

void WatcherCreateTextMessage(benchmark::State &state)
{
    Engine *engine = world().engine.get();
    for (auto _ : state) {
        const CreateTextMessagePermissionWatcher watcher(roomId, false, requesterUserId, engine);
        if (!watcher.permission().isGranted()) {
            state.SkipWithError("the member was refused");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WatcherCreateTextMessage)->Unit(benchmark::kMicrosecond);

void EngineReadsCreateTextMessage(benchmark::State &state)
{
    Engine *engine = world().engine.get();
    for (auto _ : state) {
        const User user = engine->userEngine()->userByUserId(requesterUserId);
        const Room room = engine->roomEngine()->roomByRoomId(roomId);
        const UserToRoomRelation relation
            = engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
                requesterUserId, roomId);
        const RoomPermissions basic = engine->serverPropertyEngine()->basicPublicRoomPermissions();
        if (user.isNull() || room.isNull() || relation.isNull()
            || basic.m_canSendTextMessagesInMainThread != PermissionState::Granted) {
            state.SkipWithError("a read failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineReadsCreateTextMessage)->Unit(benchmark::kMicrosecond);

void ResolverCreateTextMessage(benchmark::State &state)
{
    Engine *engine = world().engine.get();
    for (auto _ : state) {
        const RoomPermissions permissions
            = PermissionsResolver::effectiveRoomPermissions(requesterUserId, roomId, engine);
        if (permissions.m_canSendTextMessagesInMainThread != PermissionState::Granted
            || permissions.m_canSendNudge != PermissionState::Denied) {
            state.SkipWithError("unexpected permissions");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ResolverCreateTextMessage)->Unit(benchmark::kMicrosecond);

void BasicPublicLayerRead(benchmark::State &state)
{
    ServerPropertyEngine *properties = world().engine->serverPropertyEngine();
    for (auto _ : state) {
        const RoomPermissions basic = properties->basicPublicRoomPermissions();
        benchmark::DoNotOptimize(&basic);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BasicPublicLayerRead)->Unit(benchmark::kMicrosecond);

void WatcherDownload100Attachments(benchmark::State &state)
{
    World &instance = world();
    Engine *engine = instance.engine.get();
    for (auto _ : state) {
        const DownloadAttachmentPermissionWatcher watcher(instance.attachmentIds, requesterUserId, engine);
        if (!watcher.permission().isGranted()) {
            state.SkipWithError("the member was refused");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WatcherDownload100Attachments)->Unit(benchmark::kMicrosecond);

void EngineReadsDownload100Attachments(benchmark::State &state)
{
    World &instance = world();
    Engine *engine = instance.engine.get();
    for (auto _ : state) {
        for (const qint64 attachmentId : instance.attachmentIds) {
            const Attachment attachment = engine->attachmentEngine()->attachmentByAttachmentId(attachmentId);
            if (attachment.isNull()
                || engine->userToRoomRelationEngine()
                       ->userToRoomRelationByUserIdAndRoomId(requesterUserId, attachment.roomId())
                       .isNull()) {
                state.SkipWithError("a read failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineReadsDownload100Attachments)->Unit(benchmark::kMicrosecond);

} // namespace permission_watcher_benchmark
