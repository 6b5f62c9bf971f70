/*
 * Carries out one queued append of a chunk to an attachment's file, over several timer turns if a
 * write takes only part of the data. Each turn looks the attachment up again, writes what it can
 * and then either finishes or schedules the rest. When the chunk is complete, progress is
 * reported, and the chunk that reaches the end of the file starts the checksum verification. All
 * outcomes go through finish(), which answers with the serial and schedules the deletion.
 */
#include "impl/AppendAttachmentChunkRoutine.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "AttachmentFileStorageOwner.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "impl/AttachmentChecksumCalculator.h"
#include "impl/AttachmentFile.h"
#include "impl/AttachmentFilePool.h"
#include "impl/AttachmentFileStorageImpl.h"
#include "impl/AttachmentFileStorageUtil.h"
#include "impl/AttachmentUploadProgressEventSender.h"
#include "timers/GreenTimer.h"

#include <QDebug>

namespace attachment_file_storage_impl {

AppendAttachmentChunkRoutine::AppendAttachmentChunkRoutine(AttachmentFileStorageImpl *store,
    const client_server_protocol::AppendAttachmentChunkRequest &request, quint64 serial)
    : m_store(store)
    , m_serial(serial)
    , m_requestId(request.requestId())
    , m_attachmentId(request.attachmentId())
    , m_chunkOffset(request.chunkOffset())
    , m_chunkData(request.chunkData())
{ }

AppendAttachmentChunkRoutine::~AppendAttachmentChunkRoutine()
{
    emit isAboutToBeDestroyed(this);
}

void AppendAttachmentChunkRoutine::startAndDeleteLater()
{
    if (m_finished)
        return;
    Engine *engine = AttachmentFileStorageUtil::owner(m_store->owner())->engine();
    // Looked up afresh on each turn, because the attachment can be deleted or change state between
    // turns.
    const Attachment attachment = engine->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull()) {
        qDebug() << "The attachment was deleted during the upload process";
        finish(AppendAttachmentChunkError::AttachmentNotFoundByAttachmentIdError);
        return;
    }
    // A chunk queued behind the completing one must not rewrite a file under verification.
    if (attachment.attachmentState() != AttachmentState::UploadFromClientToServerInProgress) {
        finish(AppendAttachmentChunkError::WrongAttachmentStateError);
        return;
    }
    qint64 actuallyWritten = 0;
    const AppendAttachmentChunkError error = m_store->filePool()->attachmentFile(m_attachmentId)->writeAttachmentChunk(
        m_chunkOffset, m_chunkData, attachment.fileSize(), &actuallyWritten);
    if (error != AppendAttachmentChunkError::NoError) {
        finish(error);
        return;
    }
    // The offset and the data advance together: if 60 of 100 bytes at offset 1000 are written, the
    // next turn has 40 bytes at offset 1060. An empty chunk that is written without an error
    // counts as complete at once.
    const bool complete = actuallyWritten == m_chunkData.size();
    m_chunkData.remove(0, actuallyWritten);
    m_chunkOffset += actuallyWritten;
    if (complete) {
        onChunkDataHasWrittenCompletely();
        finish(AppendAttachmentChunkError::NoError);
        return;
    }
    // A zero-interval timer instead of a loop lets this call return between partial writes.
    auto *timer = new GreenTimer(this);
    timer->setInterval(0);
    timer->setSingleShot(true);
    connect(timer, &GreenTimer::timeout, this, &AppendAttachmentChunkRoutine::startAndDeleteLater);
    connect(timer, &GreenTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
}

// Runs after m_chunkOffset has moved past the chunk, so the offset is now the chunk's end. For a
// file of 1100 bytes, a chunk of 100 at offset 1000 ends at 1100 and is the completing one.
void AppendAttachmentChunkRoutine::onChunkDataHasWrittenCompletely()
{
    QObject *owner = m_store->owner();
    Engine *engine = AttachmentFileStorageUtil::owner(owner)->engine();
    const Attachment attachment = engine->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull()) {
        qCritical().noquote() << EngineErrorText::attachmentNotFoundByAttachmentId(m_attachmentId);
        return;
    }
    AttachmentUploadProgressEventSender::instance(owner)->onAttachmentChunkAppended(m_attachmentId, m_chunkOffset);
    if (m_chunkOffset == attachment.fileSize()) {
        // The state changes before the calculator starts, so chunks that are still queued are
        // refused by the state check in startAndDeleteLater().
        engine->attachmentEngine()->updateAttachmentState(
            m_attachmentId, AttachmentState::ChecksumVerificationOnServerSideInProgress);
        auto *calculator = new AttachmentChecksumCalculator(m_attachmentId, owner);
        calculator->start();
    }
}

void AppendAttachmentChunkRoutine::finish(AppendAttachmentChunkError error)
{
    // Set before the answer goes out, so that a start triggered by a receiver does nothing.
    // Deletion is deferred because callers further up the stack are still running in this object.
    m_finished = true;
    m_store->emitAppendAttachmentChunkDone(
        client_server_protocol::AppendAttachmentChunkResponse(m_requestId, m_attachmentId, error), m_serial);
    deleteLater();
}

} // namespace attachment_file_storage_impl
