/*
 * Turns one uploaded file into a stored attachment through a chain of asynchronous steps, each
 * begun by the signal that ends the one before. The record is created first because its id gives
 * the path in the store; then the part is copied there, and the stored copy is hashed. The
 * record's state in the attachment engine is moved along with the steps. The record can be deleted
 * while a step runs, so the later steps look it up again by m_attachmentId instead of keeping a
 * copy.
 */
#include "impl/upload/CreateAttachmentRoutine.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "HttpMultipartPartDevice.h"
#include "SorbelServer.h"
#include "attachment/create/CreateAttachmentRequest.h"
#include "attachment/create/CreateAttachmentResponse.h"
#include "attachment/upload/AttachmentUploadProgressEvent.h"
#include "file_hash_calculator/FileHashCalculator.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/upload/AttachmentFileCopier.h"
#include "session/TcpConnectionFinder.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace http_request_processor_impl {

namespace {

// Builds a copy of the record with a new state and checksum and the current time as its last
// timestamp; the ids, name, size, properties and creation time are carried over. State and
// checksum thus reach the engine in one update.
Attachment createAttachmentRoutineChanged(
    const Attachment &attachment, const AttachmentState &state, const QByteArray &fileChecksum)
{
    return Attachment(attachment.attachmentId(), attachment.textMessageId(), attachment.roomId(), state,
        attachment.fileName(), attachment.fileSize(), fileChecksum, attachment.properties(),
        attachment.createdUtcMillis(), QDateTime::currentMSecsSinceEpoch());
}

} // namespace

CreateAttachmentRoutine::CreateAttachmentRoutine(HttpRequestHandler *handler,
    SorbelHttpRequestContext *context, qint64 roomId, qint64 textMessageId, const UploadedFile &uploadedFile)
    : CreateEntityRoutine(handler, context)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
    , m_uploadedFile(uploadedFile)
{ }

void CreateAttachmentRoutine::start()
{
    // The size is read from the part's file on disk, since the record has to carry it before any
    // byte is copied. A part without a device counts as 0 bytes.
    const qint64 fileSize
        = m_uploadedFile.m_device.isNull() ? 0 : QFileInfo(m_uploadedFile.m_device->fileName()).size();
    const client_server_protocol::CreateAttachmentRequest request(
        client_server_protocol::Request::nextRequestId(), m_roomId, m_textMessageId,
        m_uploadedFile.m_fileName, fileSize);
    runRequest(request);
}

Engine *CreateAttachmentRoutine::engine() const
{
    return context()->server()->engine();
}

QString CreateAttachmentRoutine::attachmentFilePath() const
{
    return AttachmentFileStorage::instance(context()->server())->attachmentFilePath(m_attachmentId);
}

void CreateAttachmentRoutine::onResponse(client_server_protocol::Response *response)
{
    // The routine owns the response here, so it is freed on every return below; the attachment is
    // copied out of it first.
    const std::unique_ptr<client_server_protocol::Response> owned(response);
    if (response->error().isError()) {
        reportError(JsonResponse(response->error()));
        return;
    }
    const Attachment created
        = static_cast<client_server_protocol::CreateAttachmentResponse *>(response)->attachment();
    // A response without an error can still carry no attachment, and without an id there is no
    // path to copy to.
    if (created.isNull()) {
        reportError(JsonResponse::internalServerError(QStringLiteral("Cannot create Attachment.")));
        return;
    }
    // Must be set before attachmentFilePath is called, which derives the target from it.
    m_attachmentId = created.attachmentId();
    // The declared SHA-1 is stored as the record's checksum now, and onHashFinished later compares
    // the computed one with it. It is empty when the client declared none.
    engine()->attachmentEngine()->updateAttachment(createAttachmentRoutineChanged(
        created, AttachmentState::UploadFromClientToServerInProgress, m_uploadedFile.m_declaredSha1));

    m_copier = new AttachmentFileCopier(m_uploadedFile.m_device->fileName(), attachmentFilePath(), this);
    connect(m_copier, &AttachmentFileCopier::finished, this, &CreateAttachmentRoutine::onCopyFinished);
    m_copier->start();
}

void CreateAttachmentRoutine::onCopyFinished(bool isOk, const QString &errorString)
{
    // Once an outcome is reported, a late result must change neither the record nor the store.
    if (hasReported())
        return;
    AttachmentEngine *attachmentEngine = engine()->attachmentEngine();
    if (!isOk) {
        qCritical() << "Cannot copy the uploaded file of attachmentId=" << m_attachmentId << ":"
                    << errorString;
        // The failed state is set before the report, so whoever handles the error already finds it
        // in the engine. The detailed reason goes to the log only; the client gets a fixed text.
        attachmentEngine->updateAttachmentState(
            m_attachmentId, AttachmentState::UploadFromClientToServerFailed);
        reportError(JsonResponse::internalServerError(QStringLiteral("Attachment data read error")));
        return;
    }
    if (attachmentEngine->attachmentByAttachmentId(m_attachmentId).isNull()) {
        // Deleted during the copy: the store removed no file then, so the copy goes here.
        QFile::remove(attachmentFilePath());
        reportError(
            JsonResponse::internalServerError(QStringLiteral("Attachment not found by attachment ID")));
        return;
    }
    // Reached only when the whole file stands under its final name, so this state implies a
    // complete copy.
    attachmentEngine->updateAttachmentState(
        m_attachmentId, AttachmentState::ChecksumVerificationOnServerSideInProgress);
    // The stored file is hashed, not the uploaded part, so the checksum also covers the copying.
    m_hashCalculator = new FileHashCalculator(attachmentFilePath(), this);
    connect(m_hashCalculator, &FileHashCalculator::progress, this, &CreateAttachmentRoutine::onHashProgress);
    connect(m_hashCalculator, &FileHashCalculator::finished, this, &CreateAttachmentRoutine::onHashFinished);
    m_hashCalculator->startAndDeleteWhenFinished();
}

void CreateAttachmentRoutine::onHashProgress(qint64 bytesProcessed, qint64 bytesTotal)
{
    Q_UNUSED(bytesTotal)
    if (hasReported())
        return;
    // A record deleted during hashing ends the routine at the next progress signal, without
    // waiting for the whole file to be read.
    const Attachment attachment = engine()->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull()) {
        reportError(
            JsonResponse::internalServerError(QStringLiteral("Attachment not found by attachment ID")));
        return;
    }
    // The progress sent to the room is the number of bytes hashed so far, not the number received
    // or copied.
    TcpConnectionFinder(context()->server())
        .connectionsByRoomId(attachment.roomId())
        .sendToAll(client_server_protocol::AttachmentUploadProgressEvent(m_attachmentId, bytesProcessed));
}

void CreateAttachmentRoutine::onHashFinished(const QByteArray &result, const QString &errorString)
{
    if (hasReported())
        return;
    AttachmentEngine *attachmentEngine = engine()->attachmentEngine();
    const Attachment attachment = attachmentEngine->attachmentByAttachmentId(m_attachmentId);
    if (attachment.isNull()) {
        reportError(
            JsonResponse::internalServerError(QStringLiteral("Attachment not found by attachment ID")));
        return;
    }
    // An empty result is how a failed calculation shows; errorString then has the reason, which is
    // only logged.
    if (result.isEmpty()) {
        qCritical() << "Cannot compute the checksum of attachmentId=" << m_attachmentId << ":" << errorString;
        reportError(JsonResponse::internalServerError(QStringLiteral("Attachment hash calculation error")));
        return;
    }
    // With a declared SHA-1 only the state changes, as the record already holds that checksum. A
    // mismatch is not an error here: it is kept in the state and the routine still reports
    // finished, so a caller that cares must look at the state.
    if (!m_uploadedFile.m_declaredSha1.isEmpty()) {
        attachmentEngine->updateAttachmentState(m_attachmentId,
            result == attachment.fileChecksum() ? AttachmentState::ReadyForDownloadFromServerToClient
                                                : AttachmentState::ChecksumVerificationOnServerSideMismatch);
    } else {
        attachmentEngine->updateAttachment(createAttachmentRoutineChanged(
            attachment, AttachmentState::ReadyForDownloadFromServerToClient, result));
    }
    reportFinished();
}

void CreateAttachmentRoutine::stopWork()
{
    // Nothing of a running copy or hash reaches this routine after its report; both are
    // cancelled when the routine, their parent, goes (the report may come from inside their
    // own signals, so they are not deleted here).
    if (m_copier)
        m_copier->disconnect(this);
    // Null until hashing starts, and null again after the calculator has deleted itself, which the
    // QPointer notices.
    if (m_hashCalculator)
        m_hashCalculator->disconnect(this);
}

} // namespace http_request_processor_impl
