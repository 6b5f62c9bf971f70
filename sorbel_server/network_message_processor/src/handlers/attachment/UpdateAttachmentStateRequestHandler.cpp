/*
 * Lets a client report the progress of an attachment, within limits. The stored state is tested
 * first and the requested one second, so an attachment that is ready for download refuses every
 * request, and one in another state takes any value that isSetOnlyByServer does not list. Only a
 * request that passes both tests changes the attachment, and its modification time moves with the
 * state.
 */
#include "handlers/attachment/UpdateAttachmentStateRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

#include <QDateTime>

namespace network_message_processor_impl {

// The states that the server alone reaches: its checksum verification and its outcomes. A
// client that could set them would publish an unverified file as ready for download.
static bool isSetOnlyByServer(AttachmentState state)
{
    switch (state.value()) {
    case AttachmentState::ChecksumVerificationOnServerSideInProgress:
    case AttachmentState::ChecksumVerificationOnServerSideMismatch:
    case AttachmentState::ChecksumVerificationOnServerSideFailed:
    case AttachmentState::ReadyForDownloadFromServerToClient:
        return true;
    // States not listed above, including any added later, count as open to clients, so a new state
    // reserved for the server needs its own case here.
    default:
        return false;
    }
}

UpdateAttachmentStateRequestHandler::UpdateAttachmentStateRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UpdateAttachmentStateRequestHandler::handle()
{
    AttachmentEngine *attachmentEngine = server()->engine()->attachmentEngine();
    Attachment attachment = attachmentEngine->attachmentByAttachmentId(m_request.attachmentId());
    if (attachment.isNull()) {
        return new client_server_protocol::UpdateAttachmentStateResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("Attachment not found by attachmentId.")));
    }
    if (attachment.attachmentState() == AttachmentState::ReadyForDownloadFromServerToClient) {
        return new client_server_protocol::UpdateAttachmentStateResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("AttachmentState is in it's final state.")));
    }
    const AttachmentState requested = m_request.attachmentState();
    // The current state plays no part in this test: no order between the client's states is
    // enforced, so a failed upload may go back to Initial, for instance.
    if (isSetOnlyByServer(requested)) {
        return new client_server_protocol::UpdateAttachmentStateResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("AttachmentState ") + requested.name()
                + QStringLiteral(" cannot be set by a client")));
    }
    attachment.setAttachmentState(requested);
    attachment.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    attachmentEngine->updateAttachment(attachment);
    return new client_server_protocol::UpdateAttachmentStateResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
