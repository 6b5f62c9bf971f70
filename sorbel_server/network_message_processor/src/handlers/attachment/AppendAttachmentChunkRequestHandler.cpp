/*
 * Checks that the attachment exists and is still being uploaded, hands the chunk to the file store
 * and stays alive until the store answers or is destroyed. Both endings clear one waiting flag
 * before they finalize, so a request gets a single answer. A request turned down by the first
 * checks is answered at once and never reaches the store.
 */
#include "handlers/attachment/AppendAttachmentChunkRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "SorbelServer.h"

#include <QDateTime>

namespace network_message_processor_impl {

AppendAttachmentChunkRequestHandler::AppendAttachmentChunkRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void AppendAttachmentChunkRequestHandler::startAndDeleteLater()
{
    const Attachment attachment
        = server()->engine()->attachmentEngine()->attachmentByAttachmentId(m_request.attachmentId());
    if (attachment.isNull()) {
        finishWith(AppendAttachmentChunkError::AttachmentNotFoundByAttachmentIdError);
        return;
    }
    if (attachment.attachmentState() != AttachmentState::UploadFromClientToServerInProgress) {
        finishWith(AppendAttachmentChunkError::WrongAttachmentStateError);
        return;
    }
    AttachmentFileStorage *store = AttachmentFileStorage::instance(server());
    // Every waiting handler hears every completion; the serial tells this handler's own. The
    // store may answer within the call, and writes the serial before it does.
    connect(store, &AttachmentFileStorage::appendAttachmentChunkDone, this,
        &AppendAttachmentChunkRequestHandler::onAppendAttachmentChunkDone);
    // A store that goes away (with the server) drops its queue unanswered.
    connect(store, &QObject::destroyed, this, &AppendAttachmentChunkRequestHandler::onStoreDestroyed);
    // Set before the call because an answer arriving within it would otherwise fail the waiting
    // check and be lost, leaving the handler undeleted.
    m_waiting = true;
    store->appendAttachmentChunk(m_request, &m_serial);
}

void AppendAttachmentChunkRequestHandler::onAppendAttachmentChunkDone(
    const client_server_protocol::AppendAttachmentChunkResponse &response, quint64 serial)
{
    if (!m_waiting || serial != m_serial)
        return;
    m_waiting = false;
    // finalize only schedules the deletion, so both connections are cut here to keep later store
    // signals from reaching a handler that has answered.
    disconnect(AttachmentFileStorage::instance(server()), nullptr, this, nullptr);
    if (response.chunkError() != AppendAttachmentChunkError::NoError) {
        AttachmentEngine *attachmentEngine = server()->engine()->attachmentEngine();
        // Read afresh, since the attachment may have changed or gone while the chunk was queued; a
        // state other than in progress is left as it is.
        Attachment attachment = attachmentEngine->attachmentByAttachmentId(m_request.attachmentId());
        if (!attachment.isNull()
            && attachment.attachmentState() == AttachmentState::UploadFromClientToServerInProgress) {
            attachment.setAttachmentState(AttachmentState::UploadFromClientToServerFailed);
            attachment.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
            attachmentEngine->updateAttachment(attachment);
        }
    }
    // finalize passes ownership on, so it needs a heap copy and not the signal's own argument.
    finalize(new client_server_protocol::AppendAttachmentChunkResponse(response));
}

void AppendAttachmentChunkRequestHandler::onStoreDestroyed()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    // Unlike a refused chunk, this leaves the attachment's state untouched.
    finalize(new client_server_protocol::AppendAttachmentChunkResponse(
        m_request.requestId(), m_request.attachmentId(), AppendAttachmentChunkError::UnknownError));
}

void AppendAttachmentChunkRequestHandler::finishWith(AppendAttachmentChunkError error)
{
    finalize(new client_server_protocol::AppendAttachmentChunkResponse(
        m_request.requestId(), m_request.attachmentId(), error));
}

} // namespace network_message_processor_impl
