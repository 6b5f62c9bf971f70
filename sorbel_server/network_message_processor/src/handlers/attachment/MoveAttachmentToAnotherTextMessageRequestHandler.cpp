/*
 * Passes the attachment id and the target message id to the attachment engine, which does the
 * whole move, and answers with a default-built error. The handler itself looks up neither the
 * attachment nor the message, so the rules for a move belong to the engine.
 */
#include "handlers/attachment/MoveAttachmentToAnotherTextMessageRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

MoveAttachmentToAnotherTextMessageRequestHandler::MoveAttachmentToAnotherTextMessageRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *MoveAttachmentToAnotherTextMessageRequestHandler::handle()
{
    server()->engine()->attachmentEngine()->moveAttachmentToAnotherTextMessage(
        m_request.attachmentIdToBeMoved(), m_request.textMessageIdToMoveInto());
    return new client_server_protocol::MoveAttachmentToAnotherTextMessageResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
