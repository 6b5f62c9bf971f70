/*
 * Reports upload progress to the members of the room, limited in rate per attachment. The first
 * report and the completing one pass, while those in between are held back as long as the
 * attachment has an entry in m_lastEventTimeByAttachmentId. The object is a child of its owner and
 * is obtained through instance(), so callers with the same owner share that table.
 */
#include "impl/AttachmentUploadProgressEventSender.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "AttachmentFileStorageOwner.h"
#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "attachment/upload/AttachmentUploadProgressEvent.h"
#include "impl/AttachmentFileStorageUtil.h"

#include <QDebug>

namespace attachment_file_storage_impl {

AttachmentUploadProgressEventSender *AttachmentUploadProgressEventSender::instance(QObject *owner)
{
    const QString name = QString::fromLatin1(staticMetaObject.className());
    // The object name is the lookup key: renaming the instance would make the next call create a
    // second one with its own table.
    auto *sender = owner->findChild<AttachmentUploadProgressEventSender *>(name, Qt::FindDirectChildrenOnly);
    if (sender == nullptr) {
        sender = new AttachmentUploadProgressEventSender(owner);
        sender->setObjectName(name);
    }
    return sender;
}

AttachmentUploadProgressEventSender::AttachmentUploadProgressEventSender(QObject *owner)
    : QObject(owner)
    , m_owner(owner)
{ }

void AttachmentUploadProgressEventSender::onAttachmentChunkAppended(qint64 attachmentId, qint64 numberOfUploadedBytes)
{
    AttachmentFileStorageOwner *owner = AttachmentFileStorageUtil::owner(m_owner);
    const Attachment attachment = owner->engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    // More bytes than the attachment's stated size cannot be valid progress, so nothing is sent.
    if (attachment.fileSize() < numberOfUploadedBytes) {
        qCritical() << "attachment.fileSize() < numberOfUploadedBytes";
        return;
    }
    // Completion bypasses the rate limit, so the final count is not held back. Removing the entry
    // lets a repeated upload of the same attachment report at once.
    if (attachment.fileSize() == numberOfUploadedBytes) {
        sendAttachmentUploadProgressEvent(attachmentId, numberOfUploadedBytes);
        m_lastEventTimeByAttachmentId.remove(attachmentId);
        return;
    }
    const AttachmentFileStorageTimings timings = owner->attachmentFileStorageTimings();
    const qint64 now = timings.nowUtcMillis();
    // Having an entry is what holds a report back; its age is not examined here but in the sweep
    // below.
    if (!m_lastEventTimeByAttachmentId.contains(attachmentId)) {
        m_lastEventTimeByAttachmentId.insert(attachmentId, now);
        sendAttachmentUploadProgressEvent(attachmentId, numberOfUploadedBytes);
    }
    // With an interval of 1000, an entry made at 5000 is kept at 6000 and dropped at 6001. The
    // sweep follows the test above, so the call that drops an entry sends nothing for it and the
    // next one does. It covers all attachments, so an abandoned upload's entry goes when another
    // upload reports.
    m_lastEventTimeByAttachmentId.removeIf(
        [&](const auto &entry) { return entry.value() + timings.progressIntervalMillis < now; });
}

void AttachmentUploadProgressEventSender::sendAttachmentUploadProgressEvent(qint64 attachmentId, qint64 numberOfBytesDone)
{
    AttachmentFileStorageOwner *owner = AttachmentFileStorageUtil::owner(m_owner);
    const Attachment attachment = owner->engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    // The room is found through the message that carries the attachment; if that message is gone,
    // no event is sent.
    const TextMessage textMessage =
        owner->engine()->textMessageEngine()->textMessageByTextMessageId(attachment.textMessageId());
    if (textMessage.isNull()) {
        qCritical() << "TextMessage not found by textMessageId=" << attachment.textMessageId();
        return;
    }
    owner->sendToRoomMembers(
        textMessage.roomId(), client_server_protocol::AttachmentUploadProgressEvent(attachmentId, numberOfBytesDone));
}

} // namespace attachment_file_storage_impl
