#include "impl/EngineEventHandler.h"

#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentFileStorageOwner.h"
#include "ChatHistoryClearedEngineEvent.h"
#include "Engine.h"
#include "RoomDeletedEngineEvent.h"
#include "UserDeletedEngineEvent.h"
#include "impl/AttachmentFileStorageImpl.h"
#include "impl/AttachmentFileStorageUtil.h"

#include <QDebug>
#include <QFile>

namespace attachment_file_storage_impl {

EngineEventHandler::EngineEventHandler(AttachmentFileStorageImpl *store)
    : QObject(store)
    , m_store(store)
{
    connect(AttachmentFileStorageUtil::owner(store->owner())->engine(), &Engine::engineEvent, this,
        &EngineEventHandler::onEngineEvent);
}

void EngineEventHandler::onEngineEvent(const EngineEvent &event)
{
    switch (event.type().value()) {
    case EngineEventType::UserDeletedEngineEvent:
        handle(static_cast<const UserDeletedEngineEvent &>(event));
        break;
    case EngineEventType::RoomDeletedEngineEvent:
        handle(static_cast<const RoomDeletedEngineEvent &>(event));
        break;
    case EngineEventType::ChatHistoryClearedEngineEvent:
        handle(static_cast<const ChatHistoryClearedEngineEvent &>(event));
        break;
    case EngineEventType::AttachmentDeletedEngineEvent:
        handle(static_cast<const AttachmentDeletedEngineEvent &>(event));
        break;
    default:
        break;
    }
}

void EngineEventHandler::deleteFiles(qint64 attachmentId)
{
    // Ids are never reused, so the thumbnail of a deleted attachment can never be reached again.
    const QString path = m_store->attachmentFilePath(attachmentId);
    const bool thumbnailRemoved = QFile::remove(AttachmentFileStorageUtil::thumbnailFilePath(path));
    m_store->deleteAttachmentFile(attachmentId);
    // An attachment that had only a thumbnail leaves its folders to be removed here.
    if (thumbnailRemoved)
        AttachmentFileStorageUtil::removeEmptiedFolders(AttachmentFileStorageUtil::folderOf(path));
}

void EngineEventHandler::handle(const UserDeletedEngineEvent &event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds()) {
        deleteFiles(attachmentId);
        qDebug() << "Attachment file deleted for attachmentId:" << attachmentId;
    }
}

void EngineEventHandler::handle(const RoomDeletedEngineEvent &event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds())
        deleteFiles(attachmentId);
}

void EngineEventHandler::handle(const ChatHistoryClearedEngineEvent &event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds())
        deleteFiles(attachmentId);
}

void EngineEventHandler::handle(const AttachmentDeletedEngineEvent &event)
{
    deleteFiles(event.attachmentId());
}

} // namespace attachment_file_storage_impl
