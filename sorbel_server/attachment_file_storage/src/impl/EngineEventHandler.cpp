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

#include <utility>

namespace attachment_file_storage_impl {

EngineEventHandler::EngineEventHandler(AttachmentFileStorageImpl *store)
    : QObject(store)
    , m_store(store)
{
    Engine *engine = AttachmentFileStorageUtil::owner(store->owner())->engine();
    m_engine = engine;
    connect(engine, &Engine::engineEvent, this, &EngineEventHandler::onEngineEvent);
    connect(engine, &Engine::transactionOutcome, this, &EngineEventHandler::onTransactionOutcome);
}

void EngineEventHandler::onTransactionOutcome(TransactionOutcome outcome)
{
    // Taken first: removing files announces nothing, but the list must not change under the loop.
    const QList<PendingDeletion> pending = std::exchange(m_pendingDeletions, {});
    if (outcome != TransactionOutcome::Committed)
        return; // the rows are back, and their files must stay with them
    for (const PendingDeletion &deletion : pending)
        deleteFiles(deletion);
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

void EngineEventHandler::scheduleDeletion(qint64 attachmentId, DeletionLog log)
{
    // A deletion is final only with the COMMIT of its turn; a write without a transaction
    // (none is open) is already final.
    const PendingDeletion deletion {attachmentId, log};
    if (m_engine->hasOpenTransaction())
        m_pendingDeletions.append(deletion);
    else
        deleteFiles(deletion);
}

void EngineEventHandler::deleteFiles(const PendingDeletion &deletion)
{
    const qint64 attachmentId = deletion.attachmentId;
    // Ids are never reused, so the thumbnail of a deleted attachment can never be reached again.
    const QString path = m_store->attachmentFilePath(attachmentId);
    const bool thumbnailRemoved = QFile::remove(AttachmentFileStorageUtil::thumbnailFilePath(path));
    m_store->deleteAttachmentFile(attachmentId);
    // An attachment that had only a thumbnail leaves its folders to be removed here.
    if (thumbnailRemoved)
        AttachmentFileStorageUtil::removeEmptiedFolders(AttachmentFileStorageUtil::folderOf(path));
    if (deletion.log == DeletionLog::Logged)
        qDebug() << "Attachment file deleted for attachmentId:" << attachmentId;
}

void EngineEventHandler::handle(const UserDeletedEngineEvent &event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds())
        scheduleDeletion(attachmentId, DeletionLog::Logged);
}

void EngineEventHandler::handle(const RoomDeletedEngineEvent &event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds())
        scheduleDeletion(attachmentId, DeletionLog::Quiet);
}

void EngineEventHandler::handle(const ChatHistoryClearedEngineEvent &event)
{
    for (const qint64 attachmentId : event.deletedAttachmentIds())
        scheduleDeletion(attachmentId, DeletionLog::Quiet);
}

void EngineEventHandler::handle(const AttachmentDeletedEngineEvent &event)
{
    scheduleDeletion(event.attachmentId(), DeletionLog::Quiet);
}

} // namespace attachment_file_storage_impl
