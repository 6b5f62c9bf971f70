/*
 * Sets up a working engine over a fresh SQLite database in a temporary folder, with a recording
 * owner in the server's place. Rows go in through the DAOs, so a test can create an attachment in
 * a chosen state without going through an upload. The store reaches the engine, the folder and the
 * clock through the owner, which SetUp therefore fills before a test first calls store(). Chunk
 * answers are collected only after recordResponses(), which has to come before the appendChunk()
 * calls whose answers a test wants to see.
 */
#include "AttachmentFileStorageFixture.h"

#include "AttachmentDao.h"
#include "AttachmentEngine.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "UserDao.h"
#include "attachment/upload/AttachmentUploadProgressEvent.h"
#include "misc/FileUtil.h"

#include <QFileInfo>

void RecordingStorageOwner::sendToRoomMembers(
    qint64 roomId, const client_server_protocol::NetworkMessage &message)
{
    // A cast to a reference throws std::bad_cast when it fails, so a message of another type
    // cannot pass unnoticed.
    const auto &event = dynamic_cast<const client_server_protocol::AttachmentUploadProgressEvent &>(message);
    m_sent.append({roomId, event.attachmentId(), event.numberOfBytesDone()});
    m_trace.append(QStringLiteral("progress %1").arg(event.numberOfBytesDone()));
}

void AttachmentFileStorageFixture::SetUp()
{
    ASSERT_TRUE(m_temp.isValid());
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir())
        m_databaseFolder
            = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/attachment-file-storage-XXXXXX"));
    // Falls back to the test's own folder when there is no /dev/shm or no folder could be created
    // in it.
    const QString databasePath = m_databaseFolder != nullptr && m_databaseFolder->isValid()
        ? m_databaseFolder->filePath(QStringLiteral("database.db"))
        : m_temp.filePath(QStringLiteral("storage/database.db"));
    m_storageImpl = new StorageImpl(databasePath);
    // The database need not survive a power loss, so SQLite may skip its waits for the disk.
    m_storageImpl->database()->exec("PRAGMA synchronous = OFF");
    m_storage = StorageCache::create(m_storageImpl, nullptr);
    m_engine = std::make_unique<engine_impl::EngineImpl>(m_storage, nullptr);
    m_owner = std::make_unique<RecordingStorageOwner>();
    m_owner->m_folder = m_temp.filePath(QStringLiteral("storage/attachments"));
    m_owner->m_engine = m_engine.get();
    // The clock reads m_now at each call, so a test moves time by assigning m_now, even after the
    // store exists.
    m_owner->m_timings.utcMillisClock = [this] { return m_now; };
    addUser(1);
    addRoom(1);
    addTextMessage(1, 1, 1, 1000);
}

void AttachmentFileStorageFixture::TearDown()
{
    // The owner holds a plain pointer to the engine, so it goes first. Left to the destructor, the
    // order would be the reverse, because m_engine is declared after m_owner.
    m_owner.reset();
    m_engine.reset();
}

Attachment AttachmentFileStorageFixture::addAttachment(
    qint64 attachmentId, qint64 fileSize, const QByteArray &checksum, AttachmentState state)
{
    // The two ones are the message and the room that SetUp creates.
    const Attachment attachment(attachmentId, 1, 1, state, QStringLiteral("file%1.bin").arg(attachmentId),
        fileSize, checksum, AttachmentProperties(), 2000, 2000);
    m_storage->attachmentDao()->insertAttachment(attachment);
    return attachment;
}

Attachment AttachmentFileStorageFixture::addAttachmentToMessage(
    qint64 attachmentId, qint64 textMessageId, qint64 roomId, qint64 fileSize)
{
    // The checksum is 20 bytes long like a SHA-1 digest but is not computed from any content;
    // tests that verify an upload use addAttachment() with a real one.
    const Attachment attachment(attachmentId, textMessageId, roomId,
        AttachmentState::UploadFromClientToServerInProgress, QStringLiteral("file%1.bin").arg(attachmentId),
        fileSize, QByteArray(20, 'x'), AttachmentProperties(), 2000, 2000);
    m_storage->attachmentDao()->insertAttachment(attachment);
    return attachment;
}

void AttachmentFileStorageFixture::addUser(qint64 userId)
{
    // Adding the same id again replaces the row instead of failing.
    m_storage->userDao()->insertOrReplaceUser(User(userId, QStringLiteral("user%1").arg(userId),
        QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1000, 1000));
}

void AttachmentFileStorageFixture::addRoom(qint64 roomId)
{
    m_storage->roomDao()->insertOrReplaceRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), 1000, 1000));
}

void AttachmentFileStorageFixture::addTextMessage(
    qint64 textMessageId, qint64 userId, qint64 roomId, qint64 createdUtcMillis)
{
    m_storage->textMessageDao()->insertTextMessage(
        TextMessage(textMessageId, userId, roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("message"), TextMessageProperties(), createdUtcMillis, createdUtcMillis));
}

AttachmentState AttachmentFileStorageFixture::stateOf(qint64 attachmentId)
{
    return m_engine->attachmentEngine()->attachmentByAttachmentId(attachmentId).attachmentState();
}

QByteArray AttachmentFileStorageFixture::fileBytes(qint64 attachmentId)
{
    // The result of the read is ignored: a missing file and an empty one both give empty bytes, so
    // tests that must tell them apart also ask QFileInfo.
    QByteArray bytes;
    FileUtil::readAll(store()->attachmentFilePath(attachmentId), &bytes);
    return bytes;
}

QString AttachmentFileStorageFixture::thumbnailPath(qint64 attachmentId)
{
    // The suffix is spelled out here rather than taken from the store, so a change of the store's
    // naming shows up as a failing test.
    return store()->attachmentFilePath(attachmentId) + QStringLiteral("_thumb.png");
}

void AttachmentFileStorageFixture::recordResponses()
{
    // The store is also the context object, so the connection ends with it. A second call in one
    // test would record each answer twice.
    QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone, store(),
        [this](const client_server_protocol::AppendAttachmentChunkResponse &response) {
            m_responses.append(response);
        });
}

void AttachmentFileStorageFixture::appendChunk(
    qint32 requestId, qint64 attachmentId, qint64 chunkOffset, const QByteArray &chunkData)
{
    store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(
        requestId, attachmentId, chunkOffset, chunkData));
}

QList<int> AttachmentFileStorageFixture::responseErrors() const
{
    // Errors keep the order in which the answers arrived, which need not be told apart by request
    // id.
    QList<int> errors;
    for (const auto &response : m_responses)
        errors.append(response.chunkError().value());
    return errors;
}

bool AttachmentFileStorageFixture::isAnswered(qint32 requestId) const
{
    for (const auto &response : m_responses) {
        if (response.requestId() == requestId)
            return true;
    }
    return false;
}
