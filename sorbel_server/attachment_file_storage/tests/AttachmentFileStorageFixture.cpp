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

void RecordingStorageOwner::sendToRoomMembers(qint64 roomId, const client_server_protocol::NetworkMessage &message)
{
    const auto &event = dynamic_cast<const client_server_protocol::AttachmentUploadProgressEvent &>(message);
    m_sent.append({ roomId, event.attachmentId(), event.numberOfBytesDone() });
}

void AttachmentFileStorageFixture::SetUp()
{
    ASSERT_TRUE(m_temp.isValid());
    auto *storageImpl = new StorageImpl(m_temp.filePath(QStringLiteral("storage/database.db")));
    storageImpl->database()->exec("PRAGMA synchronous = OFF");
    m_storage = StorageCache::create(storageImpl, nullptr);
    m_engine = std::make_unique<engine_impl::EngineImpl>(m_storage, nullptr);
    m_owner = std::make_unique<RecordingStorageOwner>();
    m_owner->m_folder = m_temp.filePath(QStringLiteral("storage/attachments"));
    m_owner->m_engine = m_engine.get();
    m_owner->m_timings.utcMillisClock = [this] { return m_now; };
    m_storage->userDao()->insertOrReplaceUser(User(1, QStringLiteral("user1"), QStringLiteral("hash"),
        UserStatus::Active, false, UserProperties(), 1000, 1000));
    m_storage->roomDao()->insertOrReplaceRoom(
        Room(1, RoomType::Public, QStringLiteral("room1"), RoomProperties(), 1000, 1000));
    m_storage->textMessageDao()->insertTextMessage(TextMessage(1, 1, 1, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("message"), TextMessageProperties(), 1000, 1000));
}

void AttachmentFileStorageFixture::TearDown()
{
    m_owner.reset();
    m_engine.reset();
}

Attachment AttachmentFileStorageFixture::addAttachment(
    qint64 attachmentId, qint64 fileSize, const QByteArray &checksum, AttachmentState state)
{
    const Attachment attachment(attachmentId, 1, 1, state, QStringLiteral("file%1.bin").arg(attachmentId), fileSize,
        checksum, AttachmentProperties(), 2000, 2000);
    m_storage->attachmentDao()->insertAttachment(attachment);
    return attachment;
}

AttachmentState AttachmentFileStorageFixture::stateOf(qint64 attachmentId)
{
    return m_engine->attachmentEngine()->attachmentByAttachmentId(attachmentId).attachmentState();
}

QByteArray AttachmentFileStorageFixture::fileBytes(qint64 attachmentId)
{
    QByteArray bytes;
    FileUtil::readAll(store()->attachmentFilePath(attachmentId), &bytes);
    return bytes;
}
