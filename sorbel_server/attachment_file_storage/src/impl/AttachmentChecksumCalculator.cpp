/*
 * Hashes the stored file of one attachment and turns the outcome into an attachment state. start()
 * launches a child hash calculator, whose progress goes to the members of the room and whose
 * result ends the verification. The object deletes itself after the result, when the attachment is
 * deleted or not found, or when the owner or the engine is destroyed. It therefore has to be
 * created on the heap, and a creator must not delete it or rely on a kept pointer.
 */
#include "impl/AttachmentChecksumCalculator.h"

#include "Attachment.h"
#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "AttachmentFileStorageOwner.h"
#include "Engine.h"
#include "attachment/upload/AttachmentUploadProgressEvent.h"
#include "file_hash_calculator/FileHashCalculator.h"
#include "impl/AttachmentFileStorageUtil.h"

#include <QDebug>

namespace attachment_file_storage_impl {

AttachmentChecksumCalculator::AttachmentChecksumCalculator(qint64 attachmentId, QObject *owner)
    : m_attachmentId(attachmentId)
    , m_owner(owner)
{
    Engine *engine = AttachmentFileStorageUtil::owner(owner)->engine();
    connect(engine, &Engine::engineEvent, this, &AttachmentChecksumCalculator::onEngineEvent);
    // Nothing waits for a running verification at a stop; its result must not reach an owner
    // or an engine that is gone.
    connect(owner, &QObject::destroyed, this, [this] { delete this; });
    connect(engine, &QObject::destroyed, this, [this] { delete this; });
}

void AttachmentChecksumCalculator::onEngineEvent(const EngineEvent &event)
{
    // The type is tested first because the cast is valid only for that kind of event.
    if (event.type() != EngineEventType::AttachmentDeletedEngineEvent
        || static_cast<const AttachmentDeletedEngineEvent &>(event).attachmentId() != m_attachmentId)
        return;
    // Cancelled at once: a result already on its way is dropped with the hash calculator, not
    // delivered before the deferred deletion.
    qDeleteAll(findChildren<FileHashCalculator *>(QString(), Qt::FindDirectChildrenOnly));
    // Deferred, as this runs inside the engine's own signal emission.
    deleteLater();
}

void AttachmentChecksumCalculator::start()
{
    const QString path = AttachmentFileStorage::instance(m_owner)->attachmentFilePath(m_attachmentId);
    // Being a direct child, the calculator is found by the cancellation in onEngineEvent and goes
    // away with this object.
    auto *calculator = new FileHashCalculator(path, this);
    connect(calculator, &FileHashCalculator::progress, this,
        &AttachmentChecksumCalculator::onFileHashCalculatorProgress);
    connect(calculator, &FileHashCalculator::finished, this,
        &AttachmentChecksumCalculator::onFileHashCalculatorFinished);
    // Started only after both connections exist, so no signal can be missed.
    calculator->startAndDeleteWhenFinished();
}

void AttachmentChecksumCalculator::onFileHashCalculatorProgress(qint64 bytesDone, qint64 bytesTotal)
{
    Q_UNUSED(bytesTotal)
    AttachmentFileStorageOwner *owner = AttachmentFileStorageUtil::owner(m_owner);
    const Attachment attachment
        = owner->engine()->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    // Looked up anew for each progress report, since the attachment may have gone since the last
    // one.
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << m_attachmentId;
        deleteLater();
        return;
    }
    owner->sendToRoomMembers(attachment.roomId(),
        client_server_protocol::AttachmentUploadProgressEvent(m_attachmentId, bytesDone));
}

void AttachmentChecksumCalculator::onFileHashCalculatorFinished(
    const QByteArray &checksum, const QString &errorString)
{
    // Scheduled first so that it covers each return below. The object stays usable until control
    // is back in the event loop.
    deleteLater();
    AttachmentEngine *attachmentEngine
        = AttachmentFileStorageUtil::owner(m_owner)->engine()->attachmentEngine();
    const Attachment attachment = attachmentEngine->attachmentByAttachmentId(m_attachmentId);
    // An empty checksum means that hashing failed, with the reason in errorString. This must come
    // before the comparison, or an attachment whose own checksum is empty would match and be
    // marked ready.
    if (checksum.isEmpty()) {
        qCritical().noquote() << errorString;
        // Without this the attachment would stay in verification for good.
        if (!attachment.isNull())
            attachmentEngine->updateAttachmentState(
                m_attachmentId, AttachmentState::ChecksumVerificationOnServerSideFailed);
        return;
    }
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << m_attachmentId;
        return;
    }
    // An exact comparison: the announced checksum has to be in the same form as the calculator's
    // result.
    if (checksum == attachment.fileChecksum()) {
        attachmentEngine->updateAttachmentState(
            m_attachmentId, AttachmentState::ReadyForDownloadFromServerToClient);
        return;
    }
    attachmentEngine->updateAttachmentState(
        m_attachmentId, AttachmentState::ChecksumVerificationOnServerSideMismatch);
    qCritical().noquote() << AttachmentState(AttachmentState::ChecksumVerificationOnServerSideMismatch).name()
                          << ":" << attachment.fileName() << ":"
                          << AttachmentFileStorage::instance(m_owner)->attachmentFilePath(m_attachmentId);
}

} // namespace attachment_file_storage_impl
