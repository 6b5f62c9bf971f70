#include "handlers/attachment/AttachmentsRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentSet.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/AttachmentsResponse.h"
#include "handlers/getters/AnswerSizeBudget.h"

namespace network_message_processor_impl {

AttachmentsRequestHandler::AttachmentsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentsRequestHandler::handle()
{
    const AttachmentSet attachments = server()->engine()->attachmentEngine()->attachmentsByAttachmentIds(
        FlatSet<qint64>(m_request.attachmentIds()));
    // The answer has no error form: it holds the attachments, in ascending id order, that fit
    // one frame, and the client asks again for the ids after the last one it got.
    return new client_server_protocol::AttachmentsResponse(
        m_request.requestId(), AnswerSizeBudget::fittingPart(attachments));
}

} // namespace network_message_processor_impl
