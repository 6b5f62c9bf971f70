/*
 * Changes to attachment records are checked against the stored rows, written through the DAOs and
 * only then announced through engineEvent. A refused change is logged and leaves the rows as they
 * were, with no event sent. The rule behind the checks is that an attachment lies in the room of
 * its text message: creating or re-placing a given record verifies this, while the other paths
 * take the room from the message. State changes and bulk operations go through the single-record
 * methods, so they announce each record separately. The queries go straight to the attachment DAO.
 */
#include "AttachmentEngineImpl.h"

#include "AttachmentCreatedEngineEvent.h"
#include "AttachmentDao.h"
#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "AttachmentUploadTaskDao.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "Storage.h"
#include "TextMessageDao.h"

#include <QDateTime>
#include <QDebug>

namespace engine_impl {

AttachmentEngineImpl::AttachmentEngineImpl(Storage *storage, Engine *engine)
    : AttachmentEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

// Looks up the message the record names and compares the rooms: a record for room 5 whose message
// is stored in room 7 is refused. The reason is logged here, so callers simply return on false.
bool AttachmentEngineImpl::isPlacedOnStoredTextMessage(const Attachment &attachment)
{
    const TextMessage textMessage
        = m_storage->textMessageDao()->selectTextMessageByTextMessageId(attachment.textMessageId());
    if (textMessage.isNull()) {
        qCritical() << EngineErrorText::textMessageNotFoundByTextMessageId(attachment.textMessageId());
        return false;
    }
    if (textMessage.roomId() != attachment.roomId()) {
        qCritical() << "attachment.roomId() != textMessage.roomId()";
        return false;
    }
    return true;
}

// Takes a finished record that brings its own id, so an id already in use has to be refused before
// the insert. isNewlyCreated has no effect on what is stored; it is only handed on in the event.
void AttachmentEngineImpl::createAttachment(const Attachment &attachment, bool isNewlyCreated)
{
    AttachmentDao *dao = m_storage->attachmentDao();
    if (!dao->selectAttachmentByAttachmentId(attachment.attachmentId()).isNull()) {
        qCritical() << "Attachment already exists with attachmentId=" << attachment.attachmentId();
        return;
    }
    if (!isPlacedOnStoredTextMessage(attachment))
        return;
    dao->insertAttachment(attachment);
    AttachmentCreatedEngineEvent event(attachment, isNewlyCreated);
    emit engineEvent(event);
}

// Builds the record itself: the id comes from the DAO and the room from the message, which makes
// the placement check unnecessary. The checksum starts out empty. When the message is missing the
// result is the null attachment, which the caller has to test for.
Attachment AttachmentEngineImpl::createAttachment(
    qint64 textMessageId, const QString &fileName, qint64 fileSize)
{
    const TextMessage textMessage
        = m_storage->textMessageDao()->selectTextMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        qCritical() << "TextMessage not found by textMessageId=" << textMessageId;
        return Attachment();
    }
    AttachmentDao *dao = m_storage->attachmentDao();
    // One clock reading serves for both times, so a new record has equal creation and
    // last-modified times.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Attachment attachment(dao->nextAttachmentId(), textMessageId, textMessage.roomId(),
        AttachmentState::Initial, fileName, fileSize, QByteArray(), AttachmentProperties(), now, now);
    dao->insertAttachment(attachment);
    AttachmentCreatedEngineEvent event(attachment, true);
    emit engineEvent(event);
    return attachment;
}

void AttachmentEngineImpl::updateAttachment(const Attachment &attachment)
{
    AttachmentDao *dao = m_storage->attachmentDao();
    // Read before the write, as it is needed twice: to see whether the keys change, and as the old
    // record in the event.
    const Attachment stored = dao->selectAttachmentByAttachmentId(attachment.attachmentId());
    if (stored.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachment.attachmentId();
        return;
    }
    // A record that moves to another message or room keeps its row (and its stored file and
    // tasks): deleting it would make the file store remove the file. The new place must pass
    // the checks of a creation first; a refusal changes nothing.
    if (!attachment.hasSameDatabaseKeys(stored) && !isPlacedOnStoredTextMessage(attachment))
        return;
    dao->updateAttachment(attachment);
    AttachmentUpdatedEngineEvent event(attachment, stored);
    emit engineEvent(event);
}

void AttachmentEngineImpl::updateAttachmentState(qint64 attachmentId, const AttachmentState &attachmentState)
{
    const Attachment stored = attachmentByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    // Setting the state a record already has leaves its last-modified time alone and sends no
    // event.
    if (stored.attachmentState() == attachmentState) {
        qDebug() << "Nothing to do";
        return;
    }
    // The change is made on a copy of the whole record, so the other fields are written back as
    // they were read. The keys stay the same, so updateAttachment does not look up the message.
    Attachment changed = stored;
    changed.setAttachmentState(attachmentState);
    changed.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    updateAttachment(changed);
}

// Each record is handled by itself: a refused one is logged and the rest still go through. Those
// created here are announced with isNewlyCreated false, unlike the ones made by the overload that
// builds its own record.
void AttachmentEngineImpl::createOrUpdateAttachments(const AttachmentSet &attachments)
{
    for (const Attachment &attachment : attachments) {
        if (attachmentByAttachmentId(attachment.attachmentId()).isNull())
            createAttachment(attachment, false);
        else
            updateAttachment(attachment);
    }
}

void AttachmentEngineImpl::deleteAttachmentByAttachmentId(qint64 attachmentId)
{
    AttachmentDao *dao = m_storage->attachmentDao();
    const Attachment stored = dao->selectAttachmentByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    // The tasks refer to the row; they go silently.
    m_storage->attachmentUploadTaskDao()->deleteAttachmentUploadTaskByAttachmentId(attachmentId);
    m_storage->attachmentDownloadTaskDao()->deleteAttachmentDownloadTaskByAttachmentId(attachmentId);
    dao->deleteAttachmentByAttachmentId(attachmentId);
    // The message id comes from the record read before the deletion. No task event is sent for the
    // removed tasks, so a listener that follows tasks has to drop them on this event.
    AttachmentDeletedEngineEvent event(attachmentId, stored.textMessageId());
    emit engineEvent(event);
}

// The ids are collected before the first deletion, and each goes through the single deletion so
// that its tasks are removed and its event is sent.
void AttachmentEngineImpl::deleteAttachmentsByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range)
{
    const FlatSet<qint64> attachmentIds
        = m_storage->attachmentDao()
              ->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(roomId, range)
              .entityIds();
    for (const qint64 attachmentId : attachmentIds)
        deleteAttachmentByAttachmentId(attachmentId);
}

void AttachmentEngineImpl::moveAttachmentToAnotherTextMessage(qint64 attachmentId, qint64 textMessageId)
{
    AttachmentDao *dao = m_storage->attachmentDao();
    const Attachment stored = dao->selectAttachmentByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << EngineErrorText::attachmentNotFoundByAttachmentId(attachmentId);
        return;
    }
    const TextMessage textMessage
        = m_storage->textMessageDao()->selectTextMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        qCritical() << EngineErrorText::textMessageNotFoundByTextMessageId(textMessageId);
        return;
    }
    // The attachment follows the message, into its room if need be.
    const Attachment moved(stored.attachmentId(), textMessage.textMessageId(), textMessage.roomId(),
        stored.attachmentState(), stored.fileName(), stored.fileSize(), stored.fileChecksum(),
        stored.properties(), stored.createdUtcMillis(), QDateTime::currentMSecsSinceEpoch());
    // No placement check is needed, since the room was just taken from the message: an attachment
    // in room 3 moved to a message in room 8 is stored with room 8. Naming the message it is
    // already on still writes the row, renews the last-modified time and sends an event.
    dao->updateAttachment(moved);
    AttachmentUpdatedEngineEvent event(moved, stored);
    emit engineEvent(event);
}

Attachment AttachmentEngineImpl::attachmentByAttachmentId(qint64 attachmentId)
{
    return m_storage->attachmentDao()->selectAttachmentByAttachmentId(attachmentId);
}

AttachmentSet AttachmentEngineImpl::attachmentsByTextMessageId(qint64 textMessageId)
{
    return m_storage->attachmentDao()->selectAttachmentsByTextMessageId(textMessageId);
}

AttachmentSet AttachmentEngineImpl::attachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds)
{
    return m_storage->attachmentDao()->selectAttachmentsByAttachmentIds(attachmentIds);
}

// The pages are cut here from the map of the whole room, so a small page size does not make the
// read any smaller.
EntityPageList AttachmentEngineImpl::attachmentPagesByRoomId(qint64 roomId, int pageSize)
{
    return m_storage->attachmentDao()->selectAttachmentIdToLastModifiedMapByRoomId(roomId).toEntityPages(
        pageSize);
}

QByteArray AttachmentEngineImpl::attachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize)
{
    return m_storage->attachmentDao()->selectAttachmentSummaryChecksumByRoomId(roomId, pageSize);
}

EntityIdToLastModifiedMap AttachmentEngineImpl::attachmentIdToLastModifiedMapByRoomIdAndIdRange(
    qint64 roomId, const EntityIdRange &range)
{
    return m_storage->attachmentDao()->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(roomId, range);
}

EntityIdToLastModifiedMap AttachmentEngineImpl::attachmentIdToLastModifiedMapByRoomId(qint64 roomId)
{
    return m_storage->attachmentDao()->selectAttachmentIdToLastModifiedMapByRoomId(roomId);
}

qint64 AttachmentEngineImpl::attachmentCount()
{
    return m_storage->attachmentDao()->selectAttachmentCount();
}

} // namespace engine_impl
